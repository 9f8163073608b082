// The Delete key in the program's lists: wherever a window has a button that
// deletes the chosen entry of a list, Delete in that list presses it. A
// button that empties a whole list ("クリアー") is never pressed by a key:
// one keystroke must not throw away a list the user gathered.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include "all_forms.h"
#include "fakes.h"
#include "gui.h"
#include "program.h"
#include "responder.h"

namespace {

struct ListKeys : ::testing::Test {
    FakeFactories fakes;
    ScriptedResponder responder;
    Program program;

    void SetUp() override {
        registerAllForms(program);
        program.browser()->Show();
    }
};

QString bare(QString caption) {
    caption.remove(QChar(0x3000)).remove(' ').remove('&');
    return caption;
}

TEST_F(ListKeys, DeleteInAListPressesItsRemoveButton) {
    const struct {
        const char* form;
        const char* list;
        const char* button;
    } cases[] = {
        {"Frm_Okiniiri", "List1", "Cmd_FDel"},
        {"Frm_Okiniiri", "List2", "Cmd_URL_Del"},
        {"Frm_InterD", "List1", "Cmd_Del"},
        {"Frm_InterD", "File1", "Cmd_FDel"},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.form) + "/" + c.list;
        SCOPED_TRACE(where);
        QWidget* window = program.showForm(QString::fromLatin1(c.form));
        ASSERT_NE(window, nullptr);
        auto* list = window->findChild<QListWidget*>(QString::fromLatin1(c.list));
        auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(button, nullptr);
        // The button's own work would ask a question first: only its press is seen.
        QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
        list->addItems({"https://example.com/a.jpg", "https://example.com/b.jpg"});
        list->setCurrentRow(list->count() - 1);
        QSignalSpy clicks(button, &QAbstractButton::clicked);

        // Other keys, and Delete with a modifier, leave the list alone.
        QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyClick(list, Qt::Key_Backspace);
        EXPECT_EQ(clicks.count(), 0);

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(clicks.count(), 1);
        window->hide();
    }
}

TEST_F(ListKeys, EveryRemoveButtonBesideAListAnswersDelete) {
    int buttons = 0;
    for (const QString& name : program.formNames()) {
        QWidget* window = program.form(name);
        ASSERT_NE(window, nullptr) << name.toStdString();
        const auto lists = window->findChildren<QListWidget*>();
        if (lists.isEmpty()) continue;
        QStringList named;
        for (const QListWidget* l : lists) named << l->property("deleteButton").toString();
        for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            const QString caption = bare(b->text());
            if (caption.startsWith(QStringLiteral("クリア"))) {
                EXPECT_FALSE(named.contains(b->objectName()))
                    << name.toStdString() << "/" << b->objectName().toStdString() << " empties a list on one key";
                continue;
            }
            if (!caption.contains(QStringLiteral("削除"))) continue;
            ++buttons;
            EXPECT_TRUE(named.contains(b->objectName()))
                << name.toStdString() << "/" << b->objectName().toStdString() << " (" << caption.toStdString()
                << ") is not pressed by Delete in any list";
        }
    }
    EXPECT_GE(buttons, 4);
}

}  // namespace
