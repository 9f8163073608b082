/*
 * Routes message boxes, input boxes and the open and save file dialogs either to an installed
 * DialogResponder or to the matching Qt dialog owned by askingWindow(). Each entry point checks
 * the responder first, so installing one replaces the real boxes at once. CommonDialog converts
 * its Windows-form filter for QFileDialog and writes FileName back only when a non-empty name is
 * returned.
 */
#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

namespace {
// A function-local static holds the responder, initialised on first use; the pointer is only
// stored here and never deleted.
DialogResponder*& responderSlot() {
    static DialogResponder* r = nullptr;
    return r;
}
}  // namespace

void setDialogResponder(DialogResponder* responder) { responderSlot() = responder; }
DialogResponder* dialogResponder() { return responderSlot(); }

QWidget* askingWindow() {
    // A window that asks twice in a row is not active for a moment after its
    // first box closed: the second box still belongs to it.
    static QPointer<QWidget> last;
    // Falls back in this order: the modal dialog, the active window, the window of the focused
    // widget, then the last window found while it is still visible. QPointer empties itself if
    // that window is deleted.
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    if (!w && QApplication::focusWidget()) w = QApplication::focusWidget()->window();
    if (!w && last && last->isVisible()) w = last;
    if (w) last = w;
    return w;
}

int MsgBox(const QString& prompt, int style, const QString& title) {
    return MsgBoxWithDetails(prompt, style, title, {});
}

int MsgBoxWithDetails(const QString& prompt, int style, const QString& title, const QString& details) {
    const QString caption = title.isEmpty() ? QString::fromLatin1(kAppTitle) : title;
    // The responder gets the resolved caption rather than an empty title, and never sees the
    // details.
    if (auto* r = dialogResponder()) return r->msgBox(prompt, style, caption);

    // A child of the asking window: centred over it, minimised with it, and
    // a dialog to the window manager rather than a window of its own.
    QMessageBox box(askingWindow());
    if (!details.isEmpty()) box.setDetailedText(details);
    box.setWindowTitle(caption);
    box.setText(prompt);
    // The high bits choose the icon and the low three bits choose the buttons. For
    // vbQuestion|vbYesNo = 36, 36 & 0x70 = 32 gives the question icon and 36 & 0x7 = 4 gives Yes
    // and No.
    switch (style & 0x70) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (style & 0x7) {
        case vbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case vbOKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case 3: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Any answer other than Yes, No or Cancel, Ok included, maps to vbOK.
    switch (box.exec()) {
        case QMessageBox::Yes: return vbYes;
        case QMessageBox::No: return vbNo;
        case QMessageBox::Cancel: return vbCancel;
        default: return vbOK;
    }
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    const QString caption = title.isEmpty() ? QString::fromLatin1(kAppTitle) : title;
    // A responder's nullopt becomes an empty string, the same result as Cancel in the real box.
    if (auto* r = dialogResponder()) return r->inputBox(prompt, caption, defaultText).value_or(QString());
    bool ok = false;
    const QString text = QInputDialog::getText(askingWindow(), caption, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}

QString CommonDialog::toQtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    static const QRegularExpression shownList(QStringLiteral("\\s*\\(([^()]*)\\)\\s*$"));
    // Parts are read in pairs of text then patterns, and a trailing text with no pattern is
    // dropped. "HTML (*.htm;*.html)|*.htm;*.html|All|*.*" gives "HTML (*.htm *.html);;All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(separators, Qt::SkipEmptyParts);
        // A description that already shows its patterns ("HTML (*.htm;*.html)")
        // shows them once, in the form the dialog matches by.
        QString text = parts[i];
        const auto shown = shownList.match(text);
        if (shown.hasMatch() && shown.captured(1).split(separators, Qt::SkipEmptyParts) == patterns)
            text.truncate(shown.capturedStart());
        // "*.*" would hide files without a dot on Linux.
        patterns.replaceInStrings(QRegularExpression(QStringLiteral("^\\*\\.\\*$")), QStringLiteral("*"));
        out << text + " (" + patterns.join(' ') + ")";
    }
    return out.join(";;");
}

bool CommonDialog::ShowOpen() { return show(false); }

bool CommonDialog::ShowSave() { return show(true); }

bool CommonDialog::show(bool save) {
    std::optional<QString> chosen;
    if (auto* r = dialogResponder()) {
        // The responder receives the filter in its Windows form, unconverted.
        chosen = r->fileDialog(save, DialogTitle, Filter, FileName);
    } else {
        const QString filter = toQtFilter(Filter);
        // FilterIndex counts from 1; an index outside the list yields an empty string, so no
        // filter is preselected.
        QString selected = filter.split(";;").value(FilterIndex - 1);
        QString name;
        QWidget* owner = parent ? parent : askingWindow();
        if (save) {
            QString start = FileName;
            // InitDir applies only when FileName is a bare name, because a name that contains a
            // folder already says where to start.
            if (!InitDir.isEmpty() && !FileName.contains('/')) start = InitDir + "/" + FileName;
            name = QFileDialog::getSaveFileName(owner, DialogTitle, start, filter, &selected);
        } else {
            name = QFileDialog::getOpenFileName(owner, DialogTitle, FileName.isEmpty() ? InitDir : FileName,
                                                filter, &selected);
        }
        if (!name.isEmpty()) chosen = name;
    }
    // An empty or absent answer leaves FileName as it was.
    if (!chosen || chosen->isEmpty()) return false;
    FileName = *chosen;
    return true;
}
