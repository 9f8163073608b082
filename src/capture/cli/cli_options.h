#pragma once

// The command line of torimo-capture, as wget and curl read theirs: a
// command, then options anywhere among its operands ("--" ends them),
// long options as --name, --name=VALUE or --name VALUE, short ones as -x,
// -xVALUE, -x VALUE, and flags bundled (-qv). Every option is one row of
// a table; a new option is a new row, read back by its long name.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace cli {

inline constexpr const char* kProgram = "torimo-capture";
// Translation context of every message of the command line (tr() below).
inline constexpr const char* kContext = "cli";

enum Command : unsigned { NoCommand = 0, Scan = 1, Save = 2, Run = 4, AllCommands = Scan | Save | Run };

struct CommandSpec {
    const char* name;
    Command id;
    const char* operands;  // shown after the name in the synopsis, e.g. "DIR [URL]..."
    const char* summary;   // English; translated in kContext
    int minOperands;
    int maxOperands;  // -1: any number
};

struct OptionSpec {
    const char* longName;   // without the leading "--"
    char shortName;         // 0: none
    const char* valueName;  // nullptr: a flag; else the placeholder in the help ("FILE")
    unsigned commands;      // the commands that take it
    const char* help;       // English; translated in kContext
};

// The commands and every option, in the order the help lists them.
const QList<CommandSpec>& commandTable();
const QList<OptionSpec>& optionTable();

// The command line as read. A usage error leaves `error` set (translated)
// and the rest as far as it got.
struct ParsedLine {
    Command command = NoCommand;
    QStringList operands;                // in the order given
    QMap<QString, QStringList> options;  // long name → each value given (a flag: one empty value per use)
    QString error;

    bool has(const char* longName) const { return options.contains(QLatin1String(longName)); }
    QStringList values(const char* longName) const { return options.value(QLatin1String(longName)); }
    // The last value given, or an empty string.
    QString value(const char* longName) const {
        const QStringList v = values(longName);
        return v.isEmpty() ? QString() : v.last();
    }
    bool wantsHelp() const { return has("help"); }
    bool wantsVersion() const { return has("version"); }
};

// Reads the arguments after the program name. --help and --version are
// answered before the operands are counted, so `scan --help` is no error.
ParsedLine parse(const QStringList& args);

// The help of one command, or of the whole program for NoCommand; ends
// with the exit statuses.
QString helpText(Command command);
// "torimo-capture: <problem>" and a pointer to --help, for standard error.
QString usageErrorText(const QString& problem, Command command);
QString versionText();

// Addresses of an -i list: one a line; surrounding blanks trimmed, empty
// lines and lines starting with "#" skipped.
QStringList addressesFromText(const QByteArray& text);
// The address of one line of such a list, or an empty string to skip it.
QString addressFromLine(const QByteArray& line);

QString tr(const char* source);

}  // namespace cli
