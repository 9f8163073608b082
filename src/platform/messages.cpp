/*
 * Decides from the locale environment whether command-line messages appear in Japanese and, if so,
 * keeps one QTranslator loaded from the bundled catalogue. translate looks each English source
 * text up in that translator and falls back to the source. Until load succeeds, japanese reports
 * false and translate returns English.
 */
#include "messages.h"

#include <QByteArray>
#include <QTranslator>

#include <cstdlib>

namespace messages {
namespace {

// Matches "ja" alone or followed by a territory, codeset or modifier, as in "ja_JP.UTF-8" or
// "ja@x"; "jav" does not match.
bool isJapaneseName(const QString& name) {
    return name == QLatin1String("ja") || name.startsWith(QLatin1String("ja_")) ||
           name.startsWith(QLatin1String("ja.")) || name.startsWith(QLatin1String("ja@"));
}

QTranslator* g_translator = nullptr;

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

}  // namespace

bool wantsJapanese(const QString& lcAll, const QString& lcMessages, const QString& lang,
                   const QString& language) {
    QString locale = lcAll;
    if (locale.isEmpty()) locale = lcMessages;
    if (locale.isEmpty()) locale = lang;
    // Example: LC_ALL empty and LC_MESSAGES "C.UTF-8" gives false even when LANGUAGE is "ja".
    if (locale.isEmpty() || locale == QLatin1String("C") || locale.startsWith(QLatin1String("C.")) ||
        locale == QLatin1String("POSIX"))
        return false;
    for (const QString& choice : language.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The first language of the list that we know wins; English is the built-in one.
        if (isJapaneseName(choice)) return true;
        if (choice == QLatin1String("en") || choice.startsWith(QLatin1String("en_"))) return false;
    }
    return isJapaneseName(locale);
}

void load() {
    if (g_translator) return;
    if (!wantsJapanese(env("LC_ALL"), env("LC_MESSAGES"), env("LANG"), env("LANGUAGE"))) return;
    auto* t = new QTranslator;
    // On a failed load the translator is deleted and g_translator stays null, so a later load call
    // tries again.
    if (t->load(QStringLiteral(":/i18n/torimo_ja.qm")))
        g_translator = t;
    else
        delete t;
}

bool japanese() { return g_translator != nullptr; }

QString translate(const char* context, const char* source) {
    if (g_translator) {
        const QString t = g_translator->translate(context, source);
        // An empty translation falls back to the English source.
        if (!t.isEmpty()) return t;
    }
    return QString::fromUtf8(source);
}

}  // namespace messages
