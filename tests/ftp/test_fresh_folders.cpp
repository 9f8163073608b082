// Every FTP test starts with working files and settings of its own, also
// when the whole suite runs in one process in any order: the working folder
// and our settings file are moved to a new temporary folder before each test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "workfile.h"

namespace {

class FreshFolders : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        m_dir = std::make_unique<QTemporaryDir>();
        const QString data = m_dir->path() + "/data", config = m_dir->path() + "/config";
        QDir().mkpath(data);
        QDir().mkpath(config);
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_dir.reset(); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders);
    return true;
}();

// The folders really are new for each test: what one test leaves, the next
// does not see. (Two tests, in either order.)
bool g_leftBehind = false;
void leaveAWorkingFile() {
    if (g_leftBehind) {
        EXPECT_FALSE(QFile::exists(workingFilePath("left-behind.tmp")));
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, "torimo", "torimo");
        EXPECT_FALSE(settings.contains("left-behind"));
    }
    QFile f(workingFilePath("left-behind.tmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "torimo", "torimo");
    settings.setValue("left-behind", true);
    settings.sync();
    g_leftBehind = true;
}

TEST(FreshWorkingFolders, FirstTestLeavesFiles) { leaveAWorkingFile(); }
TEST(FreshWorkingFolders, SecondTestLeavesFiles) { leaveAWorkingFile(); }

}  // namespace
