#include "viewer_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

QString foldDoubledSeparators(QString path) {
    // Folding pair by pair, like the clean-up of a root folder's "//".
    int p;
    while ((p = path.indexOf(QLatin1String("//"))) >= 0) path.remove(p, 1);
    return path;
}

QString Sub_FixPath(const QString& folder, const QString& name) {
    return foldDoubledSeparators(folder + QLatin1Char('/') + name);
}

bool matchesFilePattern(const QString& name, const QString& pattern) {
    if (name.isEmpty()) return false;
    const QStringList parts = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString wildcard = part.trimmed();
        if (wildcard.isEmpty()) continue;
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(wildcard),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch()) return true;
    }
    return false;
}

bool fileIsPresent(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

int speedToInterval(const QString& speedText) {
    // Input methods hand over full-width digits and points; NFKC makes them ASCII.
    const QString text = speedText.normalized(QString::NormalizationForm_KC).trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    const double seconds = QLocale::c().toDouble(text, &ok);
    if (!ok || std::isnan(seconds) || seconds <= 0) return 0;
    const double ms = seconds * 1000.0;
    if (ms >= kMaxTimerInterval) return kMaxTimerInterval;
    return static_cast<int>(std::nearbyint(ms));  // the default mode rounds halves to even
}

QString columnItemText(int i) {
    return QLatin1Char(' ') + QString::number(i) + QStringLiteral(" 列");
}

int columnCountOf(const QString& itemText) {
    int i = 0;
    while (i < itemText.size() && itemText.at(i).isSpace()) ++i;
    int value = 0;
    bool any = false;
    while (i < itemText.size() && itemText.at(i) >= QLatin1Char('0') && itemText.at(i) <= QLatin1Char('9')) {
        value = value * 10 + (itemText.at(i).unicode() - '0');
        if (value > 1000) value = 1000;
        any = true;
        ++i;
    }
    return any && value >= 1 ? value : 1;
}

int sheetRowCount(int files, int cols) {
    if (files <= 0) files = 0;
    if (cols < 1) cols = 1;
    return static_cast<int>(std::nearbyint(static_cast<double>(files) / cols + 1.0));
}

SheetCell sheetCellFor(int k, int cols) {
    if (cols < 1) cols = 1;
    if (k < 1) k = 1;
    return {(k - 1) % cols + 1, (k - 1) / cols + 1};
}

SheetGeometry sheetGeometry(double gridWidthTwips, int cols) {
    if (cols < 1) cols = 1;
    const double w = (gridWidthTwips - 350.0) / cols;
    return {w - 10.0, w * 0.8};
}

namespace {

// The one table of external programs, in the order they are tried. The
// imaging button tries its own programs first; both buttons then try the
// paint programs (the paint program was the last resort of both), and the
// desktop's opener comes last.
struct ProgramRow {
    const char* name;
    bool imaging;  // tried by the imaging button
    bool paint;    // tried by the paint button
};
constexpr ProgramRow kPrograms[] = {
    {"gthumb", true, false},
    {"eog", true, false},
    {"ristretto", true, false},
    {"kolourpaint", true, true},
    {"pinta", true, true},
    {"gimp", true, true},
    {"xdg-open", true, true},
};

}  // namespace

QStringList externalProgramOrder(ExternalProgram which) {
    QStringList order;
    for (const ProgramRow& row : kPrograms)
        if (which == ExternalProgram::Imaging ? row.imaging : row.paint) order << QString::fromLatin1(row.name);
    return order;
}

QString findOnPath(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

QString quoteArgument(const QString& argument) {
    // QProcess::splitCommand keeps blanks inside double quotes and reads three
    // quotes in a row as one literal quote.
    QString quoted = argument;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList externalProgramCommands(ExternalProgram which, const QString& path, const ProgramFinder& finder) {
    QStringList commands;
    for (const QString& name : externalProgramOrder(which)) {
        const QString found = finder ? finder(name) : QString();
        if (found.isEmpty()) continue;
        if (path.isEmpty() && name == QLatin1String("xdg-open")) continue;  // the opener needs a file
        QString line = quoteArgument(found);
        if (!path.isEmpty()) line += QLatin1Char(' ') + quoteArgument(path);
        commands << line;
    }
    return commands;
}
