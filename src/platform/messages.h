#pragma once

#include <QString>

// Command-line messages of torimo and torimo-capture: written in English,
// shown in Japanese under a Japanese locale. The windows' own texts are
// Japanese in every locale and do not go through here.
namespace messages {

// Whether the locale settings ask for Japanese messages. Follows the C
// library's order: LC_ALL, then LC_MESSAGES, then LANG decide the locale; a
// locale other than C/POSIX lets LANGUAGE (a ":"-separated list) choose first.
bool wantsJapanese(const QString& lcAll, const QString& lcMessages, const QString& lang,
                   const QString& language);

// Picks the language from this process's environment and loads the
// Japanese catalogue when wanted. Call once, early in main(); safe before
// any QCoreApplication exists.
void load();
bool japanese();

// The translation of `source` in `context`, or `source` itself.
QString translate(const char* context, const char* source);

}  // namespace messages
