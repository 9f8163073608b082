#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

#include "dialogs.h"

// Answers message boxes, input boxes and file dialogs from a script and
// records every question. Installed for its lifetime.
// With nothing scripted: message boxes answer vbYes for Yes/No questions and
// vbOK otherwise; input boxes and file dialogs answer Cancel.
class ScriptedResponder : public DialogResponder {
public:
    ScriptedResponder() { setDialogResponder(this); }
    ~ScriptedResponder() override { setDialogResponder(nullptr); }

    struct Question {
        QString kind;   // "msgbox", "inputbox", "open", "save"
        QString prompt; // the prompt, or the dialog's filter for file dialogs
        int style = 0;
        QString title;
        QString defaultText; // input box default or proposed file name
    };

    void answerMsgBox(int answer) { m_msg.push_back(answer); }
    void answerInput(std::optional<QString> text) { m_input.push_back(std::move(text)); }
    void answerFile(std::optional<QString> path) { m_file.push_back(std::move(path)); }

    const std::vector<Question>& questions() const { return m_questions; }
    QStringList prompts() const;
    void clear() { m_questions.clear(); }

    int msgBox(const QString& prompt, int style, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    std::optional<QString> fileDialog(bool save, const QString& title, const QString& filter,
                                      const QString& fileName) override;

private:
    std::deque<int> m_msg;
    std::deque<std::optional<QString>> m_input;
    std::deque<std::optional<QString>> m_file;
    std::vector<Question> m_questions;
};
