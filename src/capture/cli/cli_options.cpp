/*
 * Holds the command and option tables and everything that reads them. parse walks the arguments
 * once and stores each option under its long name with the spelling used. It then checks the
 * options against the command, answers help and version, and counts the operands. The help text is
 * built from the same rows, so a new row reaches both the parser and the help. Table strings are
 * only marked with QT_TRANSLATE_NOOP and go through tr when shown, in the context kContext.
 */
#include "cli_options.h"

#include <QByteArray>
#include <QtGlobal>

#include "messages.h"
#include "torimo_version.h"

namespace cli {

// Every message goes through messages::translate in this one context, so the marked table strings
// and the literal messages below are looked up alike.
QString tr(const char* source) { return messages::translate(kContext, source); }

const QList<CommandSpec>& commandTable() {
    // The table is built once, on the first call. parse checks each command's minimum in its own
    // switch case, and the maximum through maxOperands.
    static const QList<CommandSpec> table = {
        {"scan", Scan, QT_TRANSLATE_NOOP("cli", "[URL]..."),
         QT_TRANSLATE_NOOP("cli",
                           "Collects the addresses of images, music and videos from each URL (or page file),\n"
                           "its frames and the pages it links to (one level), and prints them one a line\n"
                           "in the order found, each address once."),
         0, -1},
        {"save", Save, QT_TRANSLATE_NOOP("cli", "DIR [URL]..."),
         QT_TRANSLATE_NOOP("cli",
                           "Saves each URL (without URLs and -i, each line of standard input) into the\n"
                           "folder DIR and prints \"OK<tab>URL<tab>FILE\", \"NG<tab>URL<tab>REASON\" or, for\n"
                           "a file that does not meet the conditions, \"SKIP<tab>URL\".\n"
                           "An existing file is never overwritten: a.jpg becomes a(1).jpg ... a(100).jpg."),
         1, -1},
        {"run", Run, QT_TRANSLATE_NOOP("cli", "FIRST LAST"),
         QT_TRANSLATE_NOOP("cli",
                           "Prints the addresses of the numbered run from the first picture FIRST to the\n"
                           "last picture LAST, one a line, in the order of the numbered-run window."),
         2, 2},
    };
    return table;
}

const QList<OptionSpec>& optionTable() {
    // `commands` is a bitmask of Command values. parse refuses an option whose bits miss the
    // chosen command, and one command's help lists only the rows that share its bit. A row without
    // valueName is a flag.
    static const QList<OptionSpec> table = {
        {"input-file", 'i', QT_TRANSLATE_NOOP("cli", "FILE"), Scan | Save,
         QT_TRANSLATE_NOOP("cli", "read addresses from FILE (\"-\": standard input), one a line;\n"
                                  "empty lines and lines starting with \"#\" are skipped")},
        {"all", 0, nullptr, Scan,
         QT_TRANSLATE_NOOP("cli", "the full media scan: every picture, sound and video a current browser\n"
                                  "shows or links (png, webp, svg, mp4, webm, ...), srcset, CSS url(...)")},
        {"details", 0, nullptr, Scan,
         QT_TRANSLATE_NOOP("cli", "fetch each file and print address, bytes, width, height, type and\n"
                                  "the page it was found on, tab-separated (unknown values empty)")},
        {"address-names", 0, nullptr, Save,
         QT_TRANSLATE_NOOP("cli", "take the address into the file name (photo_a.jpg)")},
        {"skip-same", 0, nullptr, Save,
         QT_TRANSLATE_NOOP("cli", "do not save a file whose bytes equal those of a file of the same\n"
                                  "base name already in DIR (a.jpg, a(1).jpg ...); printed as SAME")},
        {"referer", 0, QT_TRANSLATE_NOOP("cli", "URL"), Save,
         QT_TRANSLATE_NOOP("cli", "send URL as Referer (\"auto\": the folder of each address)")},
        {"cookies", 0, QT_TRANSLATE_NOOP("cli", "FILE"), Scan | Save,
         QT_TRANSLATE_NOOP("cli", "send the cookies of FILE (Netscape cookies.txt, as curl and wget read it)")},
        {"user-agent", 0, QT_TRANSLATE_NOOP("cli", "TEXT"), Scan | Save,
         QT_TRANSLATE_NOOP("cli", "send TEXT as User-Agent (default: the page view's)")},
        {"per-host", 0, QT_TRANSLATE_NOOP("cli", "N"), Scan | Save,
         QT_TRANSLATE_NOOP("cli", "at most N connections to one server at once (1 to 8; default 4)")},
        {"allow-file", 0, nullptr, Save,
         QT_TRANSLATE_NOOP("cli", "also save file: addresses (files of this computer); a list from\n"
                                  "a page may otherwise not make us copy a local file")},
        // Conditions of save: a file that does not meet them is not saved,
        // printed as SKIP and not counted as a failure.
        {"min-width", 0, QT_TRANSLATE_NOOP("cli", "N"), Save,
         QT_TRANSLATE_NOOP("cli", "save only pictures at least N pixels wide")},
        {"min-height", 0, QT_TRANSLATE_NOOP("cli", "N"), Save,
         QT_TRANSLATE_NOOP("cli", "save only pictures at least N pixels high")},
        {"min-size", 0, QT_TRANSLATE_NOOP("cli", "SIZE"), Save,
         QT_TRANSLATE_NOOP("cli", "save only files of at least SIZE (500, 12KB, 1.5MB)")},
        {"max-size", 0, QT_TRANSLATE_NOOP("cli", "SIZE"), Save,
         QT_TRANSLATE_NOOP("cli", "save only files of at most SIZE")},
        {"type", 0, QT_TRANSLATE_NOOP("cli", "TYPES"), Save,
         QT_TRANSLATE_NOOP("cli", "save only these types: image, audio, video (comma-separated)")},
        {"quiet", 'q', nullptr, AllCommands,
         QT_TRANSLATE_NOOP("cli", "no progress, notes or summary on standard error")},
        {"verbose", 'v', nullptr, AllCommands,
         QT_TRANSLATE_NOOP("cli", "one line on standard error for each page and file, also on a terminal")},
        {"help", 'h', nullptr, AllCommands, QT_TRANSLATE_NOOP("cli", "print this help and exit")},
        {"version", 'V', nullptr, AllCommands, QT_TRANSLATE_NOOP("cli", "print the version and exit")},
    };
    return table;
}

namespace {

const CommandSpec* findCommand(const QString& name) {
    for (const CommandSpec& c : commandTable())
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

const CommandSpec* findCommand(Command id) {
    for (const CommandSpec& c : commandTable())
        if (c.id == id) return &c;
    return nullptr;
}

const OptionSpec* findLong(const QString& name) {
    for (const OptionSpec& o : optionTable())
        if (name == QLatin1String(o.longName)) return &o;
    return nullptr;
}

const OptionSpec* findShort(QChar c) {
    // Rows with shortName 0 are skipped, so they never match a letter.
    for (const OptionSpec& o : optionTable())
        if (o.shortName != 0 && c == QLatin1Char(o.shortName)) return &o;
    return nullptr;
}

// How the user wrote the option, for messages: "-i" or "--input-file".
QString spelled(const OptionSpec& o, bool asShort) {
    return asShort ? QStringLiteral("-") + QLatin1Char(o.shortName) : QStringLiteral("--") + QLatin1String(o.longName);
}

// An option as it was met, kept until the command is known. Options may come before the command,
// so the check that an option belongs to it waits until after the loop, and its message quotes the
// spelling the user typed.
struct Seen {
    const OptionSpec* option;
    QString spelling;
};

}  // namespace

ParsedLine parse(const QStringList& args) {
    ParsedLine line;
    QList<Seen> seen;
    bool optionsEnded = false;
    // Only the first problem is kept, and the loop condition also stops at the first one.
    auto fail = [&](const QString& problem) {
        if (line.error.isEmpty()) line.error = problem;
    };

    for (int i = 0; i < args.size() && line.error.isEmpty(); ++i) {
        const QString& a = args.at(i);
        // A lone "-" is an operand because the word must be longer than one character. After "--"
        // every word is an operand, a second "--" included.
        const bool isOption = !optionsEnded && a.size() > 1 && a.startsWith(QLatin1Char('-'));
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!isOption) {
            // The first non-option word names the command. For example, "-q scan a b" gives Scan
            // with the operands a and b, and an unknown first word ends parsing.
            if (line.command == NoCommand) {
                const CommandSpec* c = findCommand(a);
                if (!c) {
                    fail(tr("unknown command '%1'").arg(a));
                    break;
                }
                line.command = c->id;
            } else {
                line.operands << a;
            }
            continue;
        }

        if (a.startsWith(QLatin1String("--"))) {
            const int eq = a.indexOf(QLatin1Char('='));
            const QString name = a.mid(2, eq < 0 ? -1 : eq - 2);
            const OptionSpec* o = findLong(name);
            const QString shown = QStringLiteral("--") + name;
            if (!o) {
                fail(tr("unrecognized option '%1'").arg(eq < 0 ? a : shown));
                break;
            }
            QString value;
            if (o->valueName) {
                if (eq >= 0) {
                    value = a.mid(eq + 1);
                } else if (i + 1 < args.size()) {
                    // The next argument is taken as the value even when it starts with '-', so
                    // "--referer -x" sends "-x".
                    value = args.at(++i);
                } else {
                    fail(tr("option '%1' requires an argument").arg(shown));
                    break;
                }
            } else if (eq >= 0) {
                fail(tr("option '%1' doesn't allow an argument").arg(shown));
                break;
            }
            // Each use appends, so a repeated option keeps all its values in order, and a flag
            // gets one empty string per use.
            line.options[QLatin1String(o->longName)] << value;
            seen << Seen{o, shown};
            continue;
        }

        // One or more short options: flags bundle, the first that takes a
        // value takes the rest of the word or the next argument.
        for (int k = 1; k < a.size(); ++k) {
            // For example, "-qv" records quiet and verbose, and "-qiFILE" records quiet, then
            // input-file with "FILE". In "-qi list" the value "list" comes from the next argument.
            // A letter that takes a value ends the word, so nothing after it is read as a flag.
            const OptionSpec* o = findShort(a.at(k));
            if (!o) {
                fail(tr("invalid option -- '%1'").arg(a.at(k)));
                break;
            }
            const QString shown = spelled(*o, true);
            QString value;
            if (o->valueName) {
                if (k + 1 < a.size()) {
                    value = a.mid(k + 1);
                } else if (i + 1 < args.size()) {
                    value = args.at(++i);
                } else {
                    fail(tr("option '%1' requires an argument").arg(shown));
                    break;
                }
                line.options[QLatin1String(o->longName)] << value;
                seen << Seen{o, shown};
                break;
            }
            line.options[QLatin1String(o->longName)] << value;
            seen << Seen{o, shown};
        }
    }
    // On a usage error the line is returned as far as it got, with `error` set.
    if (!line.error.isEmpty()) return line;

    // An option of another command is an error for this one (known only now,
    // as options may come before the command).
    if (line.command != NoCommand) {
        // This check comes before help and version, so "scan --help --skip-same" is still an
        // error.
        for (const Seen& s : seen)
            if (!(s.option->commands & line.command)) {
                fail(tr("option '%1' is not used by %2").arg(s.spelling, QLatin1String(findCommand(line.command)->name)));
                return line;
            }
    }
    // Help and version need no command and no operand count: "--help" alone returns NoCommand with
    // no error.
    if (line.wantsHelp() || line.wantsVersion()) return line;

    if (line.command == NoCommand) {
        fail(tr("missing command"));
        return line;
    }
    // The check holds however each option was spelled, since options are stored by long name.
    if (line.has("quiet") && line.has("verbose")) {
        fail(tr("options '--quiet' and '--verbose' exclude each other"));
        return line;
    }
    const CommandSpec* c = findCommand(line.command);
    switch (line.command) {
    case Scan:
        // For scan, -i with no operands is enough. Save needs a non-empty first operand as DIR,
        // and run needs exactly two.
        if (line.operands.isEmpty() && !line.has("input-file")) fail(tr("scan needs at least one URL or -i FILE"));
        break;
    case Save:
        if (line.operands.isEmpty() || line.operands.first().isEmpty()) fail(tr("save needs the folder DIR"));
        break;
    case Run:
        if (line.operands.size() != 2) fail(tr("run needs the first and the last address"));
        break;
    default:
        break;
    }
    // This check runs only when no earlier error is set. The message quotes the first operand past
    // the maximum.
    if (line.error.isEmpty() && c->maxOperands >= 0 && line.operands.size() > c->maxOperands)
        fail(tr("too many arguments for %1: '%2'").arg(QLatin1String(c->name), line.operands.at(c->maxOperands)));
    return line;
}

namespace {

// Each row is the left column, such as "  -i, --input-file=FILE" (23 characters), padded to column
// 26 and followed by the first help line. Later help lines start at column 26 under it. Rows
// without a short name start with six spaces, so the long names line up. A left column of 25
// characters or more, which a longer translated placeholder can give, gets a line of its own, and
// the help starts on the next line.
QString optionLines(unsigned commands) {
    QString out;
    for (const OptionSpec& o : optionTable()) {
        if (!(o.commands & commands)) continue;
        QString left = o.shortName ? QStringLiteral("  -%1, ").arg(QLatin1Char(o.shortName)) : QStringLiteral("      ");
        left += QStringLiteral("--") + QLatin1String(o.longName);
        if (o.valueName) left += QLatin1Char('=') + tr(o.valueName);
        const QStringList help = tr(o.help).split(QLatin1Char('\n'));
        constexpr int kColumn = 26;
        for (int i = 0; i < help.size(); ++i) {
            QString row = i == 0 ? left : QString();
            if (row.size() >= kColumn - 1) {
                out += row + QLatin1Char('\n');
                row.clear();
            }
            out += row.leftJustified(kColumn) + help.at(i) + QLatin1Char('\n');
        }
    }
    return out;
}

QString exitStatusText() {
    return tr("Exit status:\n"
              "  0  everything succeeded\n"
              "  1  something failed (a page or file could not be fetched or saved, or interrupted)\n"
              "  2  usage error\n");
}

// Every line of the summary gets four spaces in front and a newline after, the last line included.
QString indented(const QString& text) {
    QString out;
    for (const QString& l : text.split(QLatin1Char('\n'))) out += QStringLiteral("    ") + l + QLatin1Char('\n');
    return out;
}

}  // namespace

// No row has the id NoCommand or AllCommands, so findCommand returns nullptr for both and both
// give the help of the whole program.
QString helpText(Command command) {
    const QString program = QLatin1String(kProgram);
    QString out;
    if (const CommandSpec* c = findCommand(command)) {
        out += tr("Usage: %1 %2 [OPTION]... %3\n").arg(program, QLatin1String(c->name), tr(c->operands));
        out += tr(c->summary) + QStringLiteral("\n\n");
        out += tr("Options:\n") + optionLines(c->id) + QLatin1Char('\n');
        out += exitStatusText();
        return out;
    }
    out += tr("Usage: %1 COMMAND [OPTION]... [ARGUMENT]...\n").arg(program);
    out += tr("Scans pages for media addresses and saves files without a window; options may\n"
              "stand anywhere after the command, and \"--\" ends them.\n\n");
    out += tr("Commands:\n");
    for (const CommandSpec& c : commandTable()) {
        out += QStringLiteral("  %1 %2 %3 [OPTION]...\n").arg(program, QLatin1String(c.name), tr(c.operands));
        out += indented(tr(c.summary));
    }
    out += QLatin1Char('\n') + tr("Options:\n") + optionLines(AllCommands) + QLatin1Char('\n');
    out += tr("\"%1 COMMAND --help\" shows the options of one command.\n\n").arg(program);
    out += exitStatusText();
    return out;
}

QString usageErrorText(const QString& problem, Command command) {
    const QString program = QLatin1String(kProgram);
    QString hint = program;
    // When the command is known, the hint points at its own help, e.g. "Try 'torimo-capture save
    // --help'".
    if (const CommandSpec* c = findCommand(command)) hint += QLatin1Char(' ') + QLatin1String(c->name);
    return QStringLiteral("%1: %2\n").arg(program, problem) +
           tr("Usage: %1 COMMAND [OPTION]... [ARGUMENT]...\n").arg(program) +
           tr("Try '%1 --help' for more information.\n").arg(hint);
}

QString versionText() { return QStringLiteral("%1 (Torimo) %2\n").arg(QLatin1String(kProgram), QLatin1String(TORIMO_VERSION)); }

QString addressFromLine(const QByteArray& line) {
    // Trimming comes before the '#' test, so "  # note" is skipped. It also removes the '\r' of a
    // CRLF line.
    const QString address = QString::fromUtf8(line).trimmed();
    if (address.isEmpty() || address.startsWith(QLatin1Char('#'))) return {};
    return address;
}

QStringList addressesFromText(const QByteArray& text) {
    QStringList out;
    // A final newline leaves an empty last piece, which addressFromLine turns into a skip.
    for (const QByteArray& line : text.split('\n')) {
        const QString a = addressFromLine(line);
        if (!a.isEmpty()) out << a;
    }
    return out;
}

}  // namespace cli
