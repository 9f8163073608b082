#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QWebEngineView;

// The embedded page view. Windows only talk to this interface; the real one
// is WebPageView (Chromium through Qt WebEngine), tests may install a stand-in.
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr) : QWidget(parent) {}

    // An http, https, ftp or file address, or a local file path.
    virtual void Navigate(const QString& address) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void GoSearch() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    virtual QString LocationURL() const = 0;
    virtual QString LocationName() const = 0;
    // True from the start of a load to its end.
    virtual bool Busy() const = 0;

    static PageView* create(QWidget* parent);
    using Factory = std::function<PageView*(QWidget*)>;
    static void setFactory(Factory factory);  // an empty factory restores the real one

    // Turns what the user typed or a window passed into the URL to load.
    static QString toUrlText(const QString& address);

signals:
    // A load has begun.
    void DownloadBegin();
    // How far the load under way is, 0 to 100.
    void ProgressChange(int percent);
    // A load ended (successfully or not).
    void DownloadComplete();
    // A navigation reached its target; the address is the one now shown.
    void NavigateComplete2(const QString& address);
};

class WebPageView : public PageView {
    Q_OBJECT
public:
    explicit WebPageView(QWidget* parent = nullptr);

    void Navigate(const QString& address) override;
    void GoBack() override;
    void GoForward() override;
    void GoSearch() override;
    void Refresh() override;
    void Stop() override;
    QString LocationURL() const override;
    QString LocationName() const override;
    bool Busy() const override { return m_busy; }

    QWebEngineView* view() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineView* m_view = nullptr;
    bool m_busy = false;
};

// Must run before QApplication is created: registers the home site's scheme
// and switches Chromium's sandbox off when running as root.
void prepareWebEngine();
// Installs the home site's scheme handler on the default profile (after
// QApplication), and shares the page view's session with the transfers.
void installHomeSiteHandler();
// The transfers send the page view's User-Agent and the cookies of its
// cookie store, followed as they change. Called by installHomeSiteHandler.
void shareSessionWithTransfers();
