// Folder and file lists on a real temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

#include "filelists.h"
#include "gui.h"

// Lets gtest print QString values in failure messages as quoted UTF-8 text instead of as raw
// bytes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Prints a list as { "a" "b" }, so a failed comparison shows every name on both sides.
static void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{";
    for (const QString& s : l) *os << " \"" << s.toStdString() << "\"";
    *os << " }";
}

namespace {

// Each test gets a fresh temporary folder holding six one-byte files and three sub-folders, one of
// which has a sub-folder of its own.
class FileListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary folder could not be made, every path below would point nowhere, so the
        // test stops here.
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        // The mixed-case extensions JPG, jpg and Gif test case-insensitive matching, "noext" has
        // no dot, and the Japanese name tests non-ASCII names.
        for (const char* name : {"a.JPG", "b.jpg", "c.Gif", "d.txt", "noext", "写真.jpeg"}) {
            QFile f(root + "/" + QString::fromUtf8(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        // mkpath makes sub1 and sub1/deeper in one call; deeper is only listed once sub1 is
        // opened.
        ASSERT_TRUE(QDir(root).mkpath("sub1/deeper"));
        ASSERT_TRUE(QDir(root).mkpath("Sub2"));
        ASSERT_TRUE(QDir(root).mkpath("画像"));
    }

    // Collects the rows in display order through ListCount and List, so a test can compare the
    // whole list at once.
    static QStringList items(const FileListBox& box) {
        QStringList out;
        for (int i = 0; i < box.ListCount(); ++i) out << box.List(i);
        return out;
    }
    // The same walk for a folder list.
    static QStringList items(const DirListBox& box) {
        QStringList out;
        for (int i = 0; i < box.ListCount(); ++i) out << box.List(i);
        return out;
    }

    // QTemporaryDir replaces XXXXXX with a unique suffix and removes the folder and its contents
    // when the fixture is destroyed.
    QTemporaryDir dir{testHome() + "/lists-XXXXXX"};
    QString root;
};

}  // namespace

TEST_F(FileListsTest, FileListFiltersCaseInsensitively) {
    const struct {
        QString pattern;
        QStringList files;
    } cases[] = {
        {"*.jpg;*.gif", {"a.JPG", "b.jpg", "c.Gif"}},
        {"*.JPG", {"a.JPG", "b.jpg"}},
        {"*.jpeg", {QString::fromUtf8("写真.jpeg")}},
        {"*.txt", {"d.txt"}},
        {"*.*", {"a.JPG", "b.jpg", "c.Gif", "d.txt", "noext", QString::fromUtf8("写真.jpeg")}},
        {"*.mp3", {}},
    };
    // One box is reused for every pattern, so "*.*" after "*.txt" only passes if setPattern lists
    // the folder again rather than filtering the rows it already shows.
    FileListBox box;
    box.setPath(root);
    for (const auto& c : cases) {
        box.setPattern(c.pattern);
        // folders never appear among the files
        EXPECT_EQ(items(box), c.files) << c.pattern.toStdString();
    }
    // A missing folder empties the list instead of keeping the names from the last folder.
    box.setPath(root + "/no-such-folder");
    EXPECT_EQ(box.ListCount(), 0);
}

TEST_F(FileListsTest, FileListSelection) {
    FileListBox box;
    // The pattern is set before the path here, the reverse of the order in the test above.
    box.setPattern("*.jpg");
    box.setPath(root);
    ASSERT_EQ(box.ListCount(), 2);
    // With no current row, FileName is empty.
    EXPECT_EQ(box.FileName(), QString());
    // Row 1 is b.jpg: "*.jpg" also matches a.JPG, which comes first.
    box.setCurrentRow(1);
    EXPECT_EQ(box.FileName(), "b.jpg");
    EXPECT_TRUE(box.Selected(1));
    EXPECT_FALSE(box.Selected(0));
}

TEST_F(FileListsTest, FolderListShowsThePathAndSubFolders) {
    DirListBox box;
    // Counts Change signals: one for each path the box accepts.
    QSignalSpy changes(&box, &DirListBox::Change);
    // "sub1/.." must be normalised, so that Path equals root exactly.
    ASSERT_TRUE(box.setPath(root + "/sub1/.."));
    EXPECT_EQ(box.Path(), root);
    EXPECT_EQ(changes.count(), 1);

    const QStringList all = items(box);
    // the way down from "/" to the folder itself, then its sub-folders
    QStringList expected{"/"};
    QString acc;
    // Adds each ancestor in turn: for a root of "/tmp/x" this gives "/tmp", then "/tmp/x".
    for (const QString& part : root.split('/', Qt::SkipEmptyParts)) expected << (acc += "/" + part);
    // sub1 comes before Sub2, so sub-folders are sorted without regard to case; a case-sensitive
    // order would put "Sub2" first.
    expected << root + "/sub1" << root + "/Sub2" << root + QString::fromUtf8("/画像");
    EXPECT_EQ(all, expected);

    // opening a sub-folder lists its own sub-folders
    ASSERT_TRUE(box.setPath(root + "/sub1"));
    // sub1 has only one sub-folder, and it comes last, after the way down from "/".
    EXPECT_EQ(box.List(box.ListCount() - 1), root + "/sub1/deeper");
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(FileListsTest, UnreadableFolderIsRefused) {
    DirListBox box;
    ASSERT_TRUE(box.setPath(root));
    const QStringList before = items(box);

    // An empty path, a missing folder and a regular file must all be refused.
    QStringList refused = {root + "/no-such-folder", root + "/d.txt", ""};
    const QString locked = root + "/locked";
    if (geteuid() != 0) {  // root reads any folder
        ASSERT_TRUE(QDir(root).mkdir("locked"));
        // With no permission bits set, an ordinary user cannot list the folder.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        refused << locked;
    }
    for (const QString& path : refused) {
        EXPECT_FALSE(box.setPath(path)) << path.toStdString();
        EXPECT_EQ(box.Path(), root) << path.toStdString();
    }
    EXPECT_EQ(items(box), before);
    // Gives the owner back full rights, so that QTemporaryDir can delete the locked folder
    // afterwards.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DriveList, RootIsAReadyDrive) {
    DriveListBox box;
    EXPECT_GE(box.findText("/"), 0);
    EXPECT_TRUE(DriveListBox::isReady("/"));
    EXPECT_FALSE(DriveListBox::isReady("/no/such/volume"));
    // driveOf must return a prefix of the path it is given.
    const QString drive = DriveListBox::driveOf(testHome());
    EXPECT_TRUE(testHome().startsWith(drive)) << drive.toStdString();
}

TEST(EvenRows, LatinAndJapaneseRowsAreEquallyHigh) {
    const struct {
        const char* first;
        const char* second;
    } cases[] = {
        {"photo.jpg", "写真.jpg"},
        {"写真.jpg", "photo.jpg"},
        {"abc", "ｶﾀｶﾅ"},
    };
    for (const auto& c : cases) {
        FileListBox list;
        // The list is shown and events are run so that rows get laid out; visualItemRect gives
        // meaningful heights only after layout.
        list.resize(300, 200);
        list.addItem(QString::fromUtf8(c.first));
        list.addItem(QString::fromUtf8(c.second));
        list.show();
        QCoreApplication::processEvents();
        const int first = list.visualItemRect(list.item(0)).height();
        EXPECT_EQ(list.visualItemRect(list.item(1)).height(), first) << c.first << " / " << c.second;
        // ... and high enough for the Japanese line.
        const QRect japanese = list.fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), 0, QString::fromUtf8("写真"));
        EXPECT_GE(first, japanese.height()) << c.first;
    }
}
