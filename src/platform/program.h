#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class Inet;
class PageView;

// The favourites tables: 101 folder names, 101 x 101 entry texts
// ("name (address)"). An empty text is a free slot.
struct FavouritesStore {
    static constexpr int kSlots = 101;
    std::array<QString, kSlots> FolderName;
    std::array<std::array<QString, kSlots>, kSlots> FolderEntry;
    void clear() {
        for (auto& n : FolderName) n.clear();
        for (auto& row : FolderEntry)
            for (auto& e : row) e.clear();
    }
};

// What other windows may use of the main window.
class BrowserApi {
public:
    virtual ~BrowserApi() = default;
    virtual QWidget* window() = 0;
    virtual Inet* inet1() = 0;                 // Inet1: page sources and capture downloads
    virtual PageView* pageView() = 0;          // brwWebBrowser
    virtual void Sub_PSENT(const QVariant& psent, const QString& msg) = 0;
    virtual QString addressText() const = 0;   // Txt_Address
    virtual QString scratchText() const = 0;   // Cbo_Address2
    virtual void setScratchText(const QString& text) = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void Navigate(const QString& address) = 0;
    // Makes the main window visible and active.
    virtual void Show() = 0;
};

// The program-wide values and the single instances of the windows. Created
// in main() and handed to every window.
class Program : public QObject {
    Q_OBJECT
public:
    explicit Program(QObject* parent = nullptr);
    ~Program() override;

    // Program-wide values.
    QString StopFlag;                 // "1" = stop requested
    QPointer<QWidget> CaptureForm;    // Frm_Save or Frm_MSave
    FavouritesStore Favourites;
    // The address given on the command line: opened at start-up instead of
    // the home page when not empty.
    QString CommandLineAddress;

    // Windows by their form name ("Frm_Save", ...). A factory builds the
    // window when it is first needed (loaded, not shown).
    using FormFactory = std::function<QWidget*(Program&)>;
    void registerForm(const QString& name, FormFactory factory);
    bool hasForm(const QString& name) const;
    // Every registered window's name, sorted.
    QStringList formNames() const;
    // The one instance, created on first use; nullptr for an unknown name.
    QWidget* form(const QString& name);
    template <class T>
    T* formAs(const QString& name) { return qobject_cast<T*>(form(name)); }
    // The instance if it is loaded now, else nullptr.
    QWidget* loadedForm(const QString& name) const;
    // Loads if needed, shows modeless and brings forward.
    QWidget* showForm(const QString& name);

    // The main window; loaded anew (with its whole start-up) if it was closed.
    BrowserApi* browser();
    // The main window if it is loaded, without loading it.
    BrowserApi* loadedBrowser() const;

    // Long operations (the page scan, the download loops) hold a BusyScope
    // while they run: windows they use are not destroyed under them.
    class BusyScope {
    public:
        explicit BusyScope(Program& program) : m_program(program) { ++m_program.m_busy; }
        ~BusyScope() {
            if (--m_program.m_busy == 0) emit m_program.idle();
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        Program& m_program;
    };
    bool isBusy() const { return m_busy > 0; }

    // The page scan holds a ScanScope while it runs. Meanwhile the main
    // window's progress display shows the scan's progress and nothing else.
    class ScanScope {
    public:
        explicit ScanScope(Program& program) : m_program(program) {
            if (m_program.m_scans++ == 0) emit m_program.scanStarted();
        }
        ~ScanScope() { --m_program.m_scans; }
        ScanScope(const ScanScope&) = delete;
        ScanScope& operator=(const ScanScope&) = delete;

    private:
        Program& m_program;
    };
    bool isScanning() const { return m_scans > 0; }

    // Services that other folders provide to the main window.
    std::function<void()> Sub_Save;                        // the page scanner ("自動取込")
    std::function<void()> Sub_SaveAll;                     // the full media scan
    std::function<void(FavouritesStore&)> loadFavourites;  // start-up step 5

signals:
    // The last BusyScope has ended.
    void idle();
    // A page scan has begun.
    void scanStarted();
    // The favourites window has closed and written the store back (or
    // reported why it could not); the favourites menu is rebuilt from it.
    void favouritesSaved();

private:
    int m_busy = 0;
    int m_scans = 0;
    QHash<QString, FormFactory> m_factories;
    QHash<QString, QPointer<QWidget>> m_forms;
};

// The name the main window is registered under.
inline constexpr const char* kMainForm = "Frm_Browser";
