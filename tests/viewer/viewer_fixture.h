#pragma once

// Shared by the image window tests: a folder of small generated pictures and
// pages, a stand-in main window, fake paint/imaging programs on PATH, and a
// real mouse click on a grid cell.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>

#include "gui.h"
#include "program.h"
#include "spread.h"
#include "stand_in_browser.h"

namespace viewertest {

// A temporary folder, made the process's current folder while it lives (the
// image windows start there).
class PictureFolder {
public:
    PictureFolder() : m_oldCurrent(QDir::currentPath()) {}
    ~PictureFolder() { QDir::setCurrent(m_oldCurrent); }

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.path() + "/" + name; }
    void makeCurrent() const { QDir::setCurrent(m_dir.path()); }

    // A picture of w x h in one colour, in the format the name's suffix says.
    void picture(const QString& name, int w = 40, int h = 30, QColor color = Qt::red) const {
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix == "gif") {
            gif(name, w, h, color);  // Qt reads GIF but does not write it
            return;
        }
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(color);
        img.save(file(name), suffix.toLatin1().constData());
    }
    // A one-colour GIF, LZW-coded with a clear code after every two pixels so
    // that every code stays three bits wide.
    void gif(const QString& name, int w, int h, QColor color) const {
        QByteArray out("GIF89a");
        const auto le16 = [&](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
        le16(w);
        le16(h);
        out.append(char(0x81)).append(char(0)).append(char(0));  // 4-entry colour table
        const QColor palette[4] = {color, Qt::black, Qt::white, Qt::gray};
        for (const QColor& c : palette) out.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
        out.append(char(0x2c));
        le16(0);
        le16(0);
        le16(w);
        le16(h);
        out.append(char(0)).append(char(2));  // no local table; LZW minimum code size 2
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        const auto code = [&](int c) {
            acc |= quint32(c) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int i = 0; i < w * h; ++i) {
            if (i % 2 == 0) code(4);  // clear
            code(0);
        }
        code(5);  // end of information
        if (bits > 0) data.append(char(acc & 0xff));
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            out.append(char(block.size())).append(block);
        }
        out.append(char(0)).append(char(0x3b));
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(out);
    }
    void pictures(int count, const QString& prefix = "p") const {
        for (int i = 0; i < count; ++i) picture(QStringLiteral("%1%2.jpg").arg(prefix).arg(i, 3, 10, QLatin1Char('0')));
    }
    void text(const QString& name, const QByteArray& body = "<html><body>page</body></html>") const {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(body);
    }
    QString subfolder(const QString& name) const {
        QDir(m_dir.path()).mkpath(name);
        return file(name);
    }

private:
    QTemporaryDir m_dir;
    QString m_oldCurrent;
};

// Fake programs on PATH (nothing else is on it while this lives): each writes
// its own name and its arguments, one a line, into <log folder>/<name>.log.
class FakePrograms {
public:
    explicit FakePrograms(const QStringList& names) : m_oldPath(qgetenv("PATH")) {
        for (const QString& name : names) {
            const QString script = m_bin.path() + "/" + name;
            QFile f(script);
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1/%2.log.tmp'\n"
                                   "/bin/mv '%1/%2.log.tmp' '%1/%2.log'\n")
                        .arg(m_logs.path(), name)
                        .toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_bin.path().toUtf8());
    }
    ~FakePrograms() { qputenv("PATH", m_oldPath); }

    // The arguments the program got, once it has run (empty list when it never ran).
    std::optional<QStringList> arguments(const QString& name, int waitMs = 5000) const {
        const QString log = m_logs.path() + "/" + name + ".log";
        if (!waitUntil([&] { return QFile::exists(log); }, waitMs)) return std::nullopt;
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    bool ran(const QString& name) const { return QFile::exists(m_logs.path() + "/" + name + ".log"); }

private:
    QTemporaryDir m_bin;
    QTemporaryDir m_logs;
    QByteArray m_oldPath;
};

// A real left click on a grid cell (1-based), as the user makes it.
inline void clickCell(Spread* grid, int col, int row) {
    const QModelIndex index = grid->model()->index(row - 1, col - 1);
    grid->scrollTo(index);
    const QPoint at = grid->visualRect(index).center();
    const QPoint global = grid->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QApplication::sendEvent(grid->viewport(), &release);
}

// The cell's text and kind and whether it holds a picture, leaving the
// grid's current cell where it was found.
struct CellView {
    QString text;
    int kind = 0;
    bool picture = false;
};
inline CellView cellAt(Spread* grid, int col, int row) {
    const int oldCol = grid->Col(), oldRow = grid->Row();
    grid->setCol(col);
    grid->setRow(row);
    CellView v{grid->Text(), grid->CellType(), !grid->TypePictPicture().isNull()};
    grid->setCol(oldCol);
    grid->setRow(oldRow);
    return v;
}

}  // namespace viewertest
