#include "responder.h"

QStringList ScriptedResponder::prompts() const {
    QStringList out;
    for (const auto& q : m_questions) out << q.prompt;
    return out;
}

int ScriptedResponder::msgBox(const QString& prompt, int style, const QString& title) {
    m_questions.push_back({QStringLiteral("msgbox"), prompt, style, title, {}});
    if (!m_msg.empty()) {
        const int answer = m_msg.front();
        m_msg.pop_front();
        return answer;
    }
    // The button part of the style is its low 4 bits; 3 = Yes/No/Cancel.
    const int buttons = style & 0xF;
    return (buttons == vbYesNo || buttons == 3) ? vbYes : vbOK;
}

std::optional<QString> ScriptedResponder::inputBox(const QString& prompt, const QString& title,
                                                   const QString& defaultText) {
    m_questions.push_back({QStringLiteral("inputbox"), prompt, 0, title, defaultText});
    if (m_input.empty()) return std::nullopt;
    // Moved out as a plain text and a flag: GCC 12 warns (wrongly) about a
    // copied optional<QString> at -O2.
    const bool given = m_input.front().has_value();
    const QString text = m_input.front().value_or(QString());
    m_input.pop_front();
    if (!given) return std::nullopt;
    return text;
}

std::optional<QString> ScriptedResponder::fileDialog(bool save, const QString& title,
                                                     const QString& filter,
                                                     const QString& fileName) {
    m_questions.push_back({save ? QStringLiteral("save") : QStringLiteral("open"), filter, 0,
                           title, fileName});
    if (m_file.empty()) return std::nullopt;
    // Moved out as a plain text and a flag: GCC 12 warns (wrongly) about a
    // copied optional<QString> at -O2.
    const bool given = m_file.front().has_value();
    const QString text = m_file.front().value_or(QString());
    m_file.pop_front();
    if (!given) return std::nullopt;
    return text;
}
