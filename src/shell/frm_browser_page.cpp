#include "frm_browser.h"

#include <QPlainTextEdit>

#include "inet.h"
#include "page_rules.h"
#include "pageview.h"
#include "textcodec.h"

// Page open, save and source view of the main window.

namespace {

// Hourglass for the lifetime of a command, also when it returns early.
class BusyCursor {
public:
    explicit BusyCursor(BrowserApi& browser) : m_browser(browser) { m_browser.setBusyCursor(true); }
    ~BusyCursor() { m_browser.setBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    BrowserApi& m_browser;
};

// A download that answered with an error status counts as failed even when
// the server sent an error page along.
bool fetchFailed(const Inet& inet, const QByteArray& body) {
    if (body.isEmpty()) return true;
    const FetchResult& r = inet.lastResult();
    return r.code != 0 || r.httpStatus >= 400;
}

}  // namespace

void Frm_Browser::openPage() {
    CommonDialog1.parent = this;
    CommonDialog1.Filter = pageOpenFilter();
    CommonDialog1.FilterIndex = 1;
    if (!CommonDialog1.ShowOpen()) return;
    brwWebBrowser->Navigate(CommonDialog1.FileName);
    setCaption(brwWebBrowser->LocationName());
}

void Frm_Browser::savePage() {
    CommonDialog1.parent = this;
    CommonDialog1.Filter = pageSaveFilter();
    CommonDialog1.FilterIndex = 1;
    CommonDialog1.FileName = proposedSaveName(brwWebBrowser->LocationURL());
    if (!CommonDialog1.ShowSave()) return;
    const QString path = CommonDialog1.FileName;

    // Closing the window meanwhile hides it; it goes once this command is done.
    const Program::BusyScope busy(m_program);
    bool saved = false;
    {
        BusyCursor busy(*this);
        // The page is fetched again as bytes and kept exactly as served, so
        // pages in any charset survive the save; it streams into the file,
        // so a page of any size never sits in memory whole.
        const QString address = Txt_Address->text();
        saved = writeSavedPageFrom(path, [this, &address](QFileDevice& file) {
            return Inet1->OpenURLToFile(address, &file) && Inet1->ResponseCode == 0 &&
                   Inet1->lastResult().httpStatus < 400;
        });
    }
    if (saved)
        MsgBox(saveDoneMessage(), vbExclamation);
    else
        MsgBox(kSaveFailedMessage, vbExclamation);
}

void Frm_Browser::Cmd_Source_Click() {
    // Closing the window meanwhile hides it; it goes once this command is done.
    const Program::BusyScope busy(m_program);
    QString text;
    {
        BusyCursor busy(*this);
        const QByteArray body = Inet1->OpenURL(brwWebBrowser->LocationURL(), 1);
        // A failed fetch shows an empty source rather than an error page.
        if (!fetchFailed(*Inet1, body))
            text = sourceDisplayText(decodePage(body, Inet1->lastResult().contentType));
    }
    QWidget* form = m_program.form(QStringLiteral("Frm_Source"));
    if (!form) return;
    if (auto* box = form->findChild<QPlainTextEdit*>(QStringLiteral("Txt_Source")))
        box->setPlainText(text);
    form->setWindowTitle(brwWebBrowser->LocationName() + QStringLiteral("のソースリスト"));
    m_program.showForm(QStringLiteral("Frm_Source"));
}

void Frm_Browser::Inet1_StateChanged(int State) {
    DoEvents();
    constexpr int icResponseCompleted = 12;
    if (State != icResponseCompleted) return;
    // Nobody reads this response; drain it so the control is free again.
    while (!Inet1->GetChunk(1024, 0).isEmpty()) {
    }
}
