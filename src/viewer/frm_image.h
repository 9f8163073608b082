#pragma once

#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <deque>
#include <memory>
#include <vector>

class DirListBox;
class DriveListBox;
class FileListBox;
class Program;
class QComboBox;
class QLabel;
class QPushButton;
class Spread;

// The image list "画像ビューアー＆印刷": every picture of a folder laid out
// as a sheet a chosen number of columns wide, which can be stopped, printed
// with a header naming the folder, and opened in the paint or imaging program.
class Frm_Image : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Image(Program& program, QWidget* parent = nullptr);
    ~Frm_Image() override;

    // Event handlers, named after their controls.
    void Drive1_Change();
    void Dir1_Change();
    void Cbo_Row_Change();
    void Cmd_Refresh_Click();
    void Cmd_Stop_Click();
    void Cmd_Print_Click();
    void Cmd_Imging_Click();
    void Cmd_Paint_Click();
    void OKButton_Click();

    QString Flg_Listing() const { return m_flgListing; }
    QString Flg_Stop() const { return m_flgStop; }
    // True while a layout places pictures.
    bool isLayingOut() const { return m_layoutRunning; }
    // The number of pictures the running (or last) layout placed.
    int placedCount() const { return static_cast<int>(m_placed.size()); }
    // Layouts that ran to their end or were stopped.
    int layoutsEnded() const { return m_layoutsEnded; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void layOut();
    struct Decoding;
    // Starts decoding the next files of a layout on the worker pool, so that
    // a few are always ready ahead of the one being placed.
    void decodeAhead(Decoding& run, int upTo);
    void endDecoding();
    void placePicture(int k, int cols, const QString& path, const QPixmap& picture);
    void reflowPlaced(int cols);
    void startProgram(bool imaging);
    QSize cellPictureSize() const;

    Program& m_program;

    QLabel* Label1 = nullptr;
    DriveListBox* Drive1 = nullptr;
    QLabel* Label2 = nullptr;
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* Cbo_Row = nullptr;
    QPushButton* Cmd_Print = nullptr;
    QPushButton* Cmd_Imging = nullptr;
    QPushButton* Cmd_Paint = nullptr;
    QPushButton* Cmd_Stop = nullptr;
    QPushButton* Cmd_Refresh = nullptr;
    Spread* SS_IMGList = nullptr;
    QPushButton* OKButton = nullptr;
    QLabel* IMG = nullptr;

    // Margins taken at load, in twips.
    int m_mgnWidth = 0;
    int m_mgnHeight = 0;
    int m_mgnOKTop = 0;
    int m_mgnOKLeft = 0;
    QString m_flgListing;
    QString m_flgStop;

    // The running layout: what it has placed so far (in order), for how many
    // files and how many columns, so that a column change while it runs can
    // move the placed pictures instead of losing them.
    struct Placed {
        QString path;
        QPixmap picture;
    };
    std::vector<Placed> m_placed;
    bool m_layoutRunning = false;
    int m_layoutFiles = 0;
    int m_layoutCols = 0;
    int m_layoutGeneration = 0;
    int m_layoutsEnded = 0;
    bool m_loaded = false;

    // The files of the running layout being decoded on the pool, in list
    // order. Workers get a path and a size only and hand back an image; they
    // never touch the window. A layout that ends, is stopped or superseded
    // cancels what has not started, and its results are never placed.
    struct Ahead {
        QString path;
        bool present = false;  // a file gone from the folder is not decoded
        QFuture<QImage> picture;
    };
    struct Decoding {
        int submitted = 0;  // files handed to the pool so far
        std::deque<Ahead> ahead;
        void cancel();
    };
    std::shared_ptr<Decoding> m_decoding;
    QThreadPool m_decoders;
};
