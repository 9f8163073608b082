#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>

#include "forms.h"
#include "frm_browser.h"
#include "gui.h"
#include "inet.h"
#include "test_server.h"

namespace {

// Closing the main window while a command waits on its transfer control
// must not destroy the window under that command.
TEST(BrowserClose, WindowOutlivesADownloadThatIsWaiting) {
    TestHttpServer server;
    server.start();
    Program program;
    registerShellForms(program);
    QPointer<Frm_Browser> w = dynamic_cast<Frm_Browser*>(program.browser());
    ASSERT_TRUE(w);
    w->Show();

    bool returned = false;
    bool aliveAfterReturn = false;
    QTimer::singleShot(0, w, [&] {
        Frm_Browser* self = w;
        Program::BusyScope busy(program);
        QTimer::singleShot(300, self, [&] { w->close(); });
        self->Inet1->OpenURL(server.qurl("/slow?bytes=40&ms=50"), 1);
        aliveAfterReturn = !w.isNull();
        // The command goes on using the window after its download.
        self->Sub_PSENT(100, "1");
        aliveAfterReturn = aliveAfterReturn && !w.isNull();
        returned = true;
    });
    ASSERT_TRUE(waitUntil([&] { return returned; }, 15000));
    EXPECT_TRUE(aliveAfterReturn);
    // Once nothing uses it any more, the closed window goes.
    EXPECT_TRUE(waitUntil([&] { return w.isNull(); }, 5000));
}

}  // namespace
