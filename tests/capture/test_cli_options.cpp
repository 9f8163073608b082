// The option table and parser of torimo-capture, the help built from it,
// the -i list reader, the message language rule, and the manual pages
// against the table. Messages are the English originals here: no catalogue
// is loaded in this process.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "cli_options.h"
#include "messages.h"

namespace {

// "name=value,value;name=..." of the parsed options, for one-line comparisons.
QString optionsOf(const cli::ParsedLine& line) {
    // Entries come out in the iteration order of line.options, and the expected strings follow it.
    // A flag without a value shows as "quiet=", and repeated values are joined with commas, as in
    // "input-file=-,more.txt".
    QStringList parts;
    for (auto it = line.options.cbegin(); it != line.options.cend(); ++it)
        parts << it.key() + "=" + it.value().join(',');
    return parts.join(';');
}

// One parse expectation: the command found, the operands in order, and the options in optionsOf
// form.
struct ParseCase {
    QStringList args;
    cli::Command command;
    QStringList operands;
    QString options;
};

// Options may be spelled short, bundled, attached ("-ilist.txt") or as "--name=value". They may
// stand before or after operands, and even before the command. "-i=x" keeps "=x" as the value,
// which is why the expected form is "input-file==x".
TEST(CliParse, OptionsStandAnywhereAfterTheCommand) {
    const QList<ParseCase> cases = {
        {{"scan", "http://a/", "http://b/", "file.html"}, cli::Scan, {"http://a/", "http://b/", "file.html"}, ""},
        {{"scan", "-i", "list.txt"}, cli::Scan, {}, "input-file=list.txt"},
        {{"scan", "-ilist.txt", "http://a/"}, cli::Scan, {"http://a/"}, "input-file=list.txt"},
        {{"scan", "--input-file=list.txt", "http://a/"}, cli::Scan, {"http://a/"}, "input-file=list.txt"},
        {{"scan", "--input-file", "-", "-i", "more.txt"}, cli::Scan, {}, "input-file=-,more.txt"},
        {{"scan", "http://a/", "-q"}, cli::Scan, {"http://a/"}, "quiet="},
        {{"save", "DIR", "--address-names", "http://a/"}, cli::Save, {"DIR", "http://a/"}, "address-names="},
        {{"save", "--address-names", "DIR"}, cli::Save, {"DIR"}, "address-names="},
        {{"save", "DIR", "http://a/", "-v"}, cli::Save, {"DIR", "http://a/"}, "verbose="},
        {{"-q", "save", "DIR"}, cli::Save, {"DIR"}, "quiet="},
        // "--" ends the options; a lone "-" is an operand.
        {{"save", "DIR", "--", "--address-names", "-q"}, cli::Save, {"DIR", "--address-names", "-q"}, ""},
        {{"save", "--", "-odd-folder"}, cli::Save, {"-odd-folder"}, ""},
        {{"save", "DIR", "-"}, cli::Save, {"DIR", "-"}, ""},
        {{"save", "DIR", "-vi", "list"}, cli::Save, {"DIR"}, "input-file=list;verbose="},
        {{"save", "DIR", "-i=x"}, cli::Save, {"DIR"}, "input-file==x"},
        {{"run", "http://h/a001.jpg", "-v", "http://h/a050.jpg"}, cli::Run, {"http://h/a001.jpg", "http://h/a050.jpg"}, "verbose="},
        {{"scan", "--details", "http://a/"}, cli::Scan, {"http://a/"}, "details="},
        {{"save", "DIR", "--min-width", "100", "--type=image,audio", "http://a/"}, cli::Save, {"DIR", "http://a/"},
         "min-width=100;type=image,audio"},
        // A value may look like an option: it is taken as it stands, and judged later.
        {{"save", "DIR", "--min-width", "-3"}, cli::Save, {"DIR"}, "min-width=-3"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const cli::ParsedLine line = cli::parse(c.args);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.operands, c.operands);
        EXPECT_EQ(optionsOf(line), c.options);
    }
}

// --help before the command still records that command. Help with an incomplete operand list, as
// in "run x -h", is not an error.
TEST(CliParse, HelpAndVersionNeedNoOperands) {
    const QList<std::pair<QStringList, cli::Command>> help = {
        {{"--help"}, cli::NoCommand}, {{"-h"}, cli::NoCommand},     {{"scan", "--help"}, cli::Scan},
        {{"save", "-h"}, cli::Save},  {{"run", "--help"}, cli::Run}, {{"--help", "run"}, cli::Run},
        {{"run", "x", "-h"}, cli::Run},
    };
    for (const auto& [args, command] : help) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const cli::ParsedLine line = cli::parse(args);
        EXPECT_EQ(line.error, "");
        EXPECT_TRUE(line.wantsHelp());
        EXPECT_EQ(line.command, command);
    }
    // -V is accepted after a command as well.
    for (const QStringList& args : QList<QStringList>{{"--version"}, {"-V"}, {"save", "-V"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const cli::ParsedLine line = cli::parse(args);
        EXPECT_EQ(line.error, "");
        EXPECT_TRUE(line.wantsVersion());
    }
}

// Each message names the first problem. A problem found earlier on the line wins over a later
// --help, and an empty DIR operand counts as missing.
TEST(CliParse, UsageErrorsNameWhatIsWrong) {
    const QList<std::pair<QStringList, QString>> cases = {
        {{}, "missing command"},
        {{"-q"}, "missing command"},
        {{"fetch", "http://h/"}, "unknown command 'fetch'"},
        {{"scan", "--bogus", "http://h/"}, "unrecognized option '--bogus'"},
        {{"scan", "http://h/", "--bogus=1"}, "unrecognized option '--bogus'"},
        {{"--bogus", "scan"}, "unrecognized option '--bogus'"},
        {{"scan", "-x", "http://h/"}, "invalid option -- 'x'"},
        {{"scan", "-qx", "http://h/"}, "invalid option -- 'x'"},
        {{"scan", "-i"}, "option '-i' requires an argument"},
        {{"scan", "--input-file"}, "option '--input-file' requires an argument"},
        {{"save", "DIR", "--quiet=yes"}, "option '--quiet' doesn't allow an argument"},
        {{"scan", "--address-names", "http://h/"}, "option '--address-names' is not used by scan"},
        {{"run", "-i", "list", "a", "b"}, "option '-i' is not used by run"},
        {{"scan", "--min-width", "5", "http://h/"}, "option '--min-width' is not used by scan"},
        {{"save", "DIR", "--details"}, "option '--details' is not used by save"},
        {{"scan"}, "scan needs at least one URL or -i FILE"},
        {{"scan", "-q"}, "scan needs at least one URL or -i FILE"},
        {{"save"}, "save needs the folder DIR"},
        {{"save", "--address-names"}, "save needs the folder DIR"},
        {{"save", ""}, "save needs the folder DIR"},
        {{"run"}, "run needs the first and the last address"},
        {{"run", "http://h/a001.jpg"}, "run needs the first and the last address"},
        {{"run", "a", "b", "c"}, "run needs the first and the last address"},
        {{"save", "DIR", "-q", "-v"}, "options '--quiet' and '--verbose' exclude each other"},
        // An error is reported even when help is asked for after it.
        {{"scan", "--bogus", "--help"}, "unrecognized option '--bogus'"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(cli::parse(args).error, error);
    }
}

// For each command, checks every option in the table against its help. The help must list the
// option exactly when the option's commands mask includes that command, list a short name as "
// -x, --", and show exit statuses 0, 1 and 2.
TEST(CliHelp, EachCommandListsItsOwnOptionsAndTheExitStatuses) {
    for (const cli::CommandSpec& c : cli::commandTable()) {
        SCOPED_TRACE(c.name);
        const QString help = cli::helpText(c.id);
        EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: torimo-capture %1 [OPTION]... ").arg(c.name)))
            << help.toStdString();
        for (const cli::OptionSpec& o : cli::optionTable()) {
            // "--all" must not be taken for the start of "--allow-file".
            const QRegularExpression named(QStringLiteral("--") + QRegularExpression::escape(o.longName) +
                                           (o.valueName ? QStringLiteral("=") : QStringLiteral("(?![\\w-])")));
            // Options taking a value must appear as "--name=". Flags must appear as "--name" not
            // followed by a word character or hyphen.
            const bool listed = help.contains(named);
            EXPECT_EQ(listed, bool(o.commands & c.id)) << o.longName;
            if (o.shortName && (o.commands & c.id)) {
                EXPECT_TRUE(help.contains(QStringLiteral("  -%1, --").arg(QLatin1Char(o.shortName)))) << o.longName;
            }
        }
        for (const char* status : {"  0  ", "  1  ", "  2  "}) EXPECT_TRUE(help.contains(status));
    }
    // The overall help must give each command with its operands and mention every option in the
    // table.
    const QString all = cli::helpText(cli::NoCommand);
    for (const cli::CommandSpec& c : cli::commandTable())
        EXPECT_TRUE(all.contains(QStringLiteral("torimo-capture %1 %2").arg(c.name, c.operands))) << c.name;
    for (const cli::OptionSpec& o : cli::optionTable()) EXPECT_TRUE(all.contains(QStringLiteral("--") + o.longName));
}

// Lines are trimmed, and empty lines and lines starting with "#" after trimming are dropped. CRLF
// endings and non-ASCII addresses are handled. A "#" later in a line stays part of the address.
TEST(CliInputList, OneAddressALineWithoutBlanksAndComments) {
    const QList<std::pair<QByteArray, QStringList>> cases = {
        {"", {}},
        {"\n\n  \r\n", {}},
        {"# found on 2026-12-12\n#http://h/x.jpg\n", {}},
        {"http://h/a.jpg", {"http://h/a.jpg"}},
        {"http://h/a.jpg\r\nhttp://h/b.jpg\r\n", {"http://h/a.jpg", "http://h/b.jpg"}},
        {"  http://h/a.jpg  \n\n\t# note\n http://h/写真.jpg\n", {"http://h/a.jpg", "http://h/写真.jpg"}},
        // A "#" inside an address is a fragment, not a comment.
        {"http://h/page.html#top\n", {"http://h/page.html#top"}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(cli::addressesFromText(text), expected);
    }
}

// Arguments are LC_ALL, LC_MESSAGES, LANG and LANGUAGE, in that order. LC_ALL wins over
// LC_MESSAGES, which wins over LANG. LANGUAGE decides by its first known entry, unless the locale
// is C or POSIX. Only the "ja" prefix counts, so "jv" does not.
TEST(MessageLanguage, JapaneseOnlyUnderAJapaneseLocale) {
    struct Case {
        QString lcAll, lcMessages, lang, language;
        bool japanese;
    };
    const QList<Case> cases = {
        {"", "", "", "", false},
        {"", "", "C", "", false},
        {"", "", "C.UTF-8", "", false},
        {"", "", "POSIX", "ja", false},  // the C locale ignores LANGUAGE
        {"", "", "ja_JP.UTF-8", "", true},
        {"", "", "ja_JP.eucJP", "", true},
        {"", "", "ja", "", true},
        {"", "", "en_US.UTF-8", "", false},
        {"C", "", "ja_JP.UTF-8", "", false},       // LC_ALL wins
        {"", "C.UTF-8", "ja_JP.UTF-8", "", false}, // then LC_MESSAGES
        {"", "ja_JP.UTF-8", "en_US.UTF-8", "", true},
        {"ja_JP.UTF-8", "en_US.UTF-8", "", "", true},
        {"", "", "en_GB.UTF-8", "ja:en", true},  // LANGUAGE chooses first
        {"", "", "ja_JP.UTF-8", "en_US:ja", false},
        {"", "", "ja_JP.UTF-8", "fr:de", true},  // nothing we know: the locale decides
        {"", "", "jv_ID.UTF-8", "", false},      // Javanese is not Japanese
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.lcAll + "|" + c.lcMessages + "|" + c.lang + "|" + c.language).toStdString());
        EXPECT_EQ(messages::wantsJapanese(c.lcAll, c.lcMessages, c.lang, c.language), c.japanese);
    }
}

// Reads a file from the source tree. An empty result on failure lets the ASSERT_FALSE below catch
// a missing manual page.
QString readSource(const QString& relative) {
    QFile f(QStringLiteral(TORIMO_SOURCE_DIR "/") + relative);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// roff writes a "-" of an option as "\-".
QString roff(const QString& text) { return QString(text).replace('-', "\\-"); }

// Both manual pages must name each command on a .B, .BR or .BI line (the name may be quoted),
// every long option with its hyphens escaped, and every short option. The exit-status section must
// list 0, 1 and 2.
TEST(CliManual, BothManualPagesDescribeEveryCommandOptionAndExitStatus) {
    for (const char* page : {"data/man/torimo-capture.1", "data/man/ja/torimo-capture.1"}) {
        SCOPED_TRACE(page);
        const QString man = readSource(page);
        ASSERT_FALSE(man.isEmpty());
        for (const cli::CommandSpec& c : cli::commandTable())
            EXPECT_TRUE(man.contains(QRegularExpression(QStringLiteral("^\\.B[RI]? \"?%1").arg(c.name),
                                                        QRegularExpression::MultilineOption)))
                << c.name;
        for (const cli::OptionSpec& o : cli::optionTable()) {
            EXPECT_TRUE(man.contains(roff(QStringLiteral("--") + o.longName))) << o.longName;
            if (o.shortName) {
                EXPECT_TRUE(man.contains(QStringLiteral("\\-%1").arg(QLatin1Char(o.shortName)))) << o.longName;
            }
        }
        // The status checks only look at text from the exit-status heading (English or Japanese)
        // onward.
        const QString statuses = man.mid(man.indexOf(QRegularExpression("^\\.SH (EXIT STATUS|終了ステータス)",
                                                                         QRegularExpression::MultilineOption)));
        for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n"}) EXPECT_TRUE(statuses.contains(status)) << status;
    }
}

}  // namespace
