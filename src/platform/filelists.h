#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

// Gives every row of a list the height of a row of Japanese text, so that
// rows of Latin and of Japanese names are alike (the Japanese glyphs come
// from a fallback font with a taller line).
void evenRows(QListWidget* list);

// The drive list: the mounted volumes, by their root folder.
class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent = nullptr);
    QString Drive() const;
    // Selects a volume (or the volume that holds a folder). Emits Change when it changes.
    void setDrive(const QString& drive);
    void Refresh();
    // A volume that cannot be read is "not ready".
    static bool isReady(const QString& drive);
    // The mounted volume holding path (its root folder).
    static QString driveOf(const QString& path);

signals:
    void Change();

private:
    bool m_filling = false;
};

// The folder list: the path from the root to the current folder, then its
// sub-folders. Double-clicking (or Enter on) an item opens it.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);
    QString Path() const { return m_path; }
    // Opens a folder; false (and nothing changes) when it cannot be read.
    bool setPath(const QString& path);
    void Refresh();
    // Full path of item i.
    QString List(int i) const;
    int ListCount() const { return count(); }

signals:
    void Change();

private:
    void openItem(QListWidgetItem* item);
    QString m_path;
};

// The file list of one folder, filtered by a pattern such as "*.jpg;*.gif"
// (case-insensitive).
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    QString Path() const { return m_path; }
    void setPath(const QString& path);
    QString Pattern() const { return m_pattern; }
    void setPattern(const QString& pattern);
    void Refresh();
    QString FileName() const;  // the selected name, "" when none
    QString List(int i) const;
    int ListCount() const { return count(); }
    bool Selected(int i) const;

signals:
    void Click();
    void DblClick();

private:
    QString m_path;
    QString m_pattern = "*.*";
};
