// Boxes and file dialogs go through the responder seam, so windows that ask
// questions can be tested; the filter text is turned into Qt's form.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "responder.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

TEST(CommonDialogFilter, WindowsFilterBecomesQtFilter) {
    const struct {
        QString windows;
        QString qt;
    } cases[] = {
        {"", ""},
        {QString::fromUtf8("テキスト|*.txt"), QString::fromUtf8("テキスト (*.txt)")},
        {QString::fromUtf8("画像|*.jpg;*.gif;*.bmp"), QString::fromUtf8("画像 (*.jpg *.gif *.bmp)")},
        // a description that shows its patterns shows them once
        {QString::fromUtf8("HTML ファイル (*.htm;*.html)|*.htm;*.html|すべてのファイル (*.*)|*.*"),
         QString::fromUtf8("HTML ファイル (*.htm *.html);;すべてのファイル (*)")},
        {QString::fromUtf8("PDF ファイル (*.pdf)|*.pdf"), QString::fromUtf8("PDF ファイル (*.pdf)")},
        // ... but not when they differ from the ones matched by
        {QString::fromUtf8("画像 (*.jpg)|*.jpg;*.gif"), QString::fromUtf8("画像 (*.jpg) (*.jpg *.gif)")},
        // parentheses in the middle of a description are its own text
        {QString::fromUtf8("文書 (古い形式) ファイル|*.doc"), QString::fromUtf8("文書 (古い形式) ファイル (*.doc)")},
        // a description without its pattern is left out
        {QString::fromUtf8("テキスト|*.txt|半端"), QString::fromUtf8("テキスト (*.txt)")},
    };
    for (const auto& c : cases) EXPECT_EQ(CommonDialog::toQtFilter(c.windows), c.qt) << c.windows.toStdString();
}

TEST(Boxes, MessageBoxesAreAnsweredByTheResponder) {
    ScriptedResponder responder;
    responder.answerMsgBox(vbNo);
    const QString question = QString::fromUtf8("アドレスの履歴をクリアーしてもよろしいですか？");
    EXPECT_EQ(MsgBox(question, vbYesNo + vbExclamation), vbNo);
    // nothing scripted: Yes for a question, OK for a notice
    EXPECT_EQ(MsgBox(question, vbYesNo + vbExclamation), vbYes);
    EXPECT_EQ(MsgBox(QString::fromUtf8("取込が終了しました。")), vbOK);
    EXPECT_EQ(MsgBox("x", vbOKOnly, QString::fromUtf8("題名")), vbOK);

    ASSERT_EQ(responder.questions().size(), 4u);
    const auto& q = responder.questions();
    EXPECT_EQ(q[0].kind, "msgbox");
    EXPECT_EQ(q[0].prompt, question);
    EXPECT_EQ(q[0].style, vbYesNo + vbExclamation);
    // without a title of its own a box carries the application's title
    EXPECT_EQ(q[0].title, QString::fromLatin1(kAppTitle));
    EXPECT_EQ(q[3].title, QString::fromUtf8("題名"));
    EXPECT_EQ(responder.prompts(), (QStringList{question, question, QString::fromUtf8("取込が終了しました。"), "x"}));
}

TEST(Boxes, InputBoxGivesTheTextOrEmptyOnCancel) {
    ScriptedResponder responder;
    responder.answerInput(QString::fromUtf8("新しいフォルダ"));
    responder.answerInput(std::nullopt);
    EXPECT_EQ(InputBox(QString::fromUtf8("フォルダ名"), {}, "def"), QString::fromUtf8("新しいフォルダ"));
    EXPECT_EQ(InputBox(QString::fromUtf8("フォルダ名"), {}, "def"), QString());
    EXPECT_EQ(InputBox("unscripted"), QString());
    ASSERT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.questions()[0].kind, "inputbox");
    EXPECT_EQ(responder.questions()[0].defaultText, "def");
    EXPECT_EQ(responder.questions()[0].title, QString::fromLatin1(kAppTitle));
}

TEST(Boxes, FileDialogsSetFileNameOnlyWhenChosen) {
    ScriptedResponder responder;
    CommonDialog dlg;
    dlg.Filter = QString::fromUtf8("HTML|*.htm;*.html");
    dlg.DialogTitle = QString::fromUtf8("名前を付けて保存");
    dlg.FileName = "index.html";

    responder.answerFile(QStringLiteral("/tmp/saved.html"));
    EXPECT_TRUE(dlg.ShowSave());
    EXPECT_EQ(dlg.FileName, "/tmp/saved.html");

    responder.answerFile(std::nullopt);
    EXPECT_FALSE(dlg.ShowOpen());
    EXPECT_EQ(dlg.FileName, "/tmp/saved.html");

    responder.answerFile(QString());  // an empty name counts as Cancel
    EXPECT_FALSE(dlg.ShowOpen());
    EXPECT_EQ(dlg.FileName, "/tmp/saved.html");

    ASSERT_EQ(responder.questions().size(), 3u);
    const auto& q = responder.questions();
    EXPECT_EQ(q[0].kind, "save");
    EXPECT_EQ(q[0].prompt, dlg.Filter);
    EXPECT_EQ(q[0].title, dlg.DialogTitle);
    EXPECT_EQ(q[0].defaultText, "index.html");
    EXPECT_EQ(q[1].kind, "open");
    EXPECT_EQ(q[1].defaultText, "/tmp/saved.html");
}
