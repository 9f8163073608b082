/*
 * Implements three list controls over the local file system. DriveListBox fills a combo with mount
 * roots. DirListBox shows the chain from / down to its folder, then its subfolders, each item
 * carrying its full path. FileListBox lists the matching files of its path. Setting a path or
 * pattern re-reads the disk at once through Refresh.
 */
#include "filelists.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

class EvenRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the default hint's width and takes the taller of its height and the height the style
    // gives the same item showing sample text in Latin, kana and kanji.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem sample = option;
        initStyleOption(&sample, index);
        sample.text = QStringLiteral("Aあ漢");
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        size.setHeight(std::max(size.height(), style->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), widget).height()));
        return size;
    }
};

}  // namespace

void evenRows(QListWidget* list) {
    if (list) list->setItemDelegate(new EvenRowDelegate(list));
}

// ---------------------------------------------------------------- drives

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    Refresh();
    // Refresh clears and refills the list, which moves the index; m_filling keeps those moves from
    // emitting Change.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_filling) emit Change();
    });
}

void DriveListBox::Refresh() {
    m_filling = true;
    // The previous choice is reselected by its text after refilling. If it has vanished, the first
    // root in sorted order is taken.
    const QString current = currentText();
    clear();
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid()) continue;
        const QString root = v.rootPath();
        // Kernel pseudo file systems are not places for pictures.
        if (root.startsWith("/proc") || root.startsWith("/sys") || root.startsWith("/dev")) continue;
        // A root reported by several mounts appears once.
        if (!roots.contains(root)) roots << root;
    }
    // / is always offered, whatever mountedVolumes returns.
    if (!roots.contains("/")) roots.prepend("/");
    std::sort(roots.begin(), roots.end());
    addItems(roots);
    const int i = findText(current);
    setCurrentIndex(i >= 0 ? i : 0);
    m_filling = false;
}

QString DriveListBox::Drive() const { return currentText(); }

void DriveListBox::setDrive(const QString& drive) {
    QString root = driveOf(drive);
    int i = findText(root);
    // A root that is not in the list, such as one for a volume mounted after the last Refresh, is
    // appended.
    if (i < 0) {
        addItem(root);
        i = count() - 1;
    }
    if (i != currentIndex()) setCurrentIndex(i);
}

bool DriveListBox::isReady(const QString& drive) {
    const QStorageInfo info(drive);
    // The volume must be ready, and the path itself must be a directory the process can read and
    // enter.
    if (!info.isValid() || !info.isReady()) return false;
    const QFileInfo fi(drive);
    return fi.isDir() && fi.isReadable() && fi.isExecutable();
}

QString DriveListBox::driveOf(const QString& path) {
    const QStorageInfo info(path);
    // A path that QStorageInfo cannot resolve falls back to /.
    if (info.isValid()) return info.rootPath();
    return "/";
}

// ---------------------------------------------------------------- folders

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
    evenRows(this);
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemDoubleClicked, this, &DirListBox::openItem);
    connect(this, &QListWidget::itemActivated, this, &DirListBox::openItem);
}

void DirListBox::openItem(QListWidgetItem* item) {
    if (!item) return;
    const QString path = item->data(Qt::UserRole).toString();
    // Items store paths that are already cleaned, so activating the open folder, or a second
    // signal from the same gesture, does nothing.
    if (path != m_path) setPath(path);
}

bool DirListBox::setPath(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.isDir() || !fi.isReadable() || !fi.isExecutable()) return false;
    QDir probe(fi.absoluteFilePath());
    if (!probe.exists()) return false;
    // The stored path is absolute and cleaned, so "/a/b/" and "/a/x/../b" compare equal. Refresh
    // runs even when the path is unchanged, so the subfolders are re-read.
    const QString clean = QDir::cleanPath(fi.absoluteFilePath());
    const bool changed = clean != m_path;
    m_path = clean;
    Refresh();
    if (changed) emit Change();
    return true;
}

void DirListBox::Refresh() {
    clear();
    if (m_path.isEmpty()) return;
    // The way down from the root, each level indented one step further.
    QStringList parts = m_path.split('/', Qt::SkipEmptyParts);
    QString acc = "/";
    int depth = 0;
    // Folder pictures from the style: emoji would need a colour font.
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto addLevel = [&](const QString& label, const QString& full, bool open) {
        auto* it = new QListWidgetItem(open ? openIcon : closedIcon, QString(depth * 2, ' ') + label, this);
        it->setData(Qt::UserRole, full);
        ++depth;
    };
    addLevel("/", "/", true);
    for (const QString& p : parts) {
        // The first step avoids producing "//home".
        acc = acc == "/" ? "/" + p : acc + "/" + p;
        addLevel(p, acc, true);
    }
    // The last level of the chain, the open folder, becomes current before the subfolders are
    // added.
    setCurrentRow(count() - 1);
    QDir dir(m_path);
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& s : subs) {
        auto* it = new QListWidgetItem(closedIcon, QString(depth * 2, ' ') + s, this);
        it->setData(Qt::UserRole, m_path == "/" ? "/" + s : m_path + "/" + s);
    }
}

QString DirListBox::List(int i) const {
    const QListWidgetItem* it = item(i);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

// ---------------------------------------------------------------- files

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    evenRows(this);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { emit Click(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { emit DblClick(); });
}

void FileListBox::setPath(const QString& path) {
    m_path = path;
    Refresh();
}

void FileListBox::setPattern(const QString& pattern) {
    m_pattern = pattern;
    Refresh();
}

void FileListBox::Refresh() {
    clear();
    if (m_path.isEmpty()) return;
    QDir dir(m_path);
    QStringList filters;
    for (const QString& p : m_pattern.split(';', Qt::SkipEmptyParts)) filters << p.trimmed();
    // "*.jpg; *.gif" becomes {"*.jpg", "*.gif"}. An empty pattern, or one containing "*.*",
    // becomes "*", so names without a dot are listed too.
    if (filters.isEmpty() || filters.contains("*.*")) filters = {"*"};
    dir.setNameFilters(filters);
    // Folders are left out, and so are hidden files, since QDir::Hidden is not set.
    dir.setFilter(QDir::Files | QDir::System);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    // QDir's name filters are case-insensitive unless asked otherwise.
    addItems(dir.entryList());
}

QString FileListBox::FileName() const {
    const QListWidgetItem* it = currentItem();
    // A current item that is not selected does not count, so an empty string means nothing is
    // chosen.
    return (it && it->isSelected()) ? it->text() : QString();
}

QString FileListBox::List(int i) const {
    const QListWidgetItem* it = item(i);
    return it ? it->text() : QString();
}

bool FileListBox::Selected(int i) const {
    const QListWidgetItem* it = item(i);
    return it && it->isSelected();
}
