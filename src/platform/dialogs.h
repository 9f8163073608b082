#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Message box buttons and icons, and the answers, numbered as on Windows.
enum MsgBoxStyle {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};
enum MsgBoxResult { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };

// The one seam every box and file dialog goes through. A test installs a
// responder that records each question and answers it, so no test ever waits
// on a modal box.
class DialogResponder {
public:
    virtual ~DialogResponder() = default;
    virtual int msgBox(const QString& prompt, int style, const QString& title) = 0;
    // nullopt = Cancel.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
    // nullopt = Cancel. `save` tells the save dialog from the open one.
    virtual std::optional<QString> fileDialog(bool save, const QString& title,
                                              const QString& filter, const QString& fileName) = 0;
};
// Installs a responder (nullptr restores the real boxes). Not owned.
void setDialogResponder(DialogResponder* responder);
DialogResponder* dialogResponder();

// The window a box belongs to: the modal dialog or window that is active
// now (nullptr when none is).
QWidget* askingWindow();

// The application's title, shown on boxes without a title of their own.
inline constexpr const char* kAppTitle = "Torimo";

int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = {});
// A message box whose `details` (when not empty) the user can open from it
// (the box's "Show Details..." button). A test's responder sees the prompt.
int MsgBoxWithDetails(const QString& prompt, int style, const QString& title, const QString& details);
// The typed text, or "" on Cancel (as the Windows input box).
QString InputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {});

// The common file dialog. Filter is in the Windows form "text|pattern|text|pattern".
class CommonDialog {
public:
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    QString DialogTitle;
    QString InitDir;
    QWidget* parent = nullptr;

    // Both return false when the user cancelled; FileName is then unchanged.
    bool ShowOpen();
    bool ShowSave();

    // "text|*.a;*.b|..." -> "text (*.a *.b);;..."
    static QString toQtFilter(const QString& filter);

private:
    bool show(bool save);
};
