// Rules of the about window: finding the system-information program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "about_rules.h"

namespace {

// Points PATH at one folder for the lifetime of the object.
class PathOverride {
public:
    // Saves the current PATH before replacing it with the single folder; the destructor puts the
    // saved value back.
    explicit PathOverride(const QString& path) : m_old(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~PathOverride() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

// Writes a small shell script. Without `executable` it gets only owner read and write, so it
// exists on PATH but must be skipped. A failing ASSERT leaves only this helper, not the test.
void makeProgram(const QString& dir, const QString& name, bool executable) {
    QFile f(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) perms |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    ASSERT_TRUE(f.setPermissions(perms));
}

}  // namespace

TEST(SystemInfoProgram, FirstCandidateOnPathWins) {
    const struct {
        const char* what;
        QStringList executables;
        QStringList notExecutable;
        const char* expected;  // "" = none
    } cases[] = {
        {"nothing on PATH", {}, {}, ""},
        {"one program", {"ksysguard"}, {}, "ksysguard"},
        {"preference order", {"xfce4-taskmanager", "gnome-system-monitor", "hardinfo"}, {}, "hardinfo"},
        {"a file without execute permission is skipped", {"xfce4-taskmanager"}, {"hardinfo"}, "xfce4-taskmanager"},
        {"only a non-executable file", {}, {"gnome-system-monitor"}, ""},
        {"unrelated programs", {"sysinfo32", "top"}, {}, ""},
    };
    // Each case gets a fresh temporary folder, so files from one case cannot decide another.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : c.executables) makeProgram(dir.path(), name, true);
        for (const QString& name : c.notExecutable) makeProgram(dir.path(), name, false);
        // Declared after `dir`, so it is destroyed first and PATH is restored before the folder is
        // deleted.
        PathOverride path(dir.path());
        // An empty `expected` means no program should be found, giving a null QString; otherwise
        // the full path inside the folder, e.g. dir/hardinfo in "preference order".
        const QString expected = *c.expected ? dir.filePath(QString::fromLatin1(c.expected)) : QString();
        EXPECT_EQ(findSystemInfoProgram(), expected) << c.what;
    }
}

TEST(SystemInfoProgram, CommandLineKeepsThePathWhole) {
    const char* paths[] = {
        "/usr/bin/hardinfo",
        "/opt/my tools/system monitor",
        "/home/user/\"quoted\" dir/gnome-system-monitor",
        "/home/ユーザー/bin/hardinfo",
    };
    for (const char* p : paths) {
        const QString path = QString::fromUtf8(p);
        // Must come back as one argument, so "/opt/my tools/system monitor" is not split into
        // three.
        EXPECT_EQ(QProcess::splitCommand(quotedCommandLine(path)), QStringList{path}) << p;
    }
}

TEST(AboutTexts, TitleSpacesTheProductName) {
    // One space between letters: six letters, five spaces.
    EXPECT_EQ(aboutTitleText(QStringLiteral("Torimo")), QStringLiteral("T o r i m o"));
    EXPECT_EQ(aboutCaption(QStringLiteral("Torimo")), QStringLiteral("Torimoのﾊﾞｰｼﾞｮﾝ情報"));
    // Exactly three lines, that is, two newlines.
    EXPECT_EQ(aboutDescriptionText().split(QLatin1Char('\n')).size(), 3);
    EXPECT_TRUE(aboutDisclaimerText().contains(kSupportAddress));
    EXPECT_TRUE(aboutDisclaimerText().endsWith(QStringLiteral(" よりﾒｰﾙでお知らせ下さい！ ")));
}
