#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "media_facts.h"
#include "media_fetcher.h"

class Program;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// The found addresses as tiles: each entry with what is known of it so far
// and its small picture (kept at tile size only).
class TileModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        EntryRow = Qt::UserRole + 1,  // the row in this model (for the filter and the window)
        ThumbnailRole,                // QImage, null until there is one
        SizeTextRole,                 // "12.3 KB"
        PixelsTextRole,               // "640 × 480"
        LengthTextRole,               // "1:05"
        PageRole,
        StateRole,                    // int(media::Entry::State)
        KindRole,                     // int(media::Kind)
        ReasonRole,
    };
    struct Tile {
        media::Entry entry;
        QImage thumbnail;
        // Nothing left to do for it: done, with its file kept and its
        // picture made (when it has them).
        bool settled = false;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_tiles.size()); }
    QVariant data(const QModelIndex& index, int role) const override;

    void reset(std::vector<Tile> tiles);
    const Tile& tile(int row) const { return m_tiles[size_t(row)]; }
    // Replaces a tile's data and tells the views.
    void update(int row, Tile tile);

private:
    std::vector<Tile> m_tiles;
};

// The filters over the tiles; re-applied to a tile whenever its data changes.
class TileFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setFilter(const media::Filter& filter);
    const media::Filter& filter() const { return m_filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    media::Filter m_filter;
};

// Paints one tile: the picture (or a type picture), then name, size,
// dimensions or length, and the page it was found on.
class TileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QSize tileSize();
    static QSize pictureSize();
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return tileSize(); }
};

// "取込ファイルの一覧": the capture window's source list as tiles with
// thumbnails, sizes, dimensions and types, filters above them, and a button
// that hands the chosen entries to the save list.
class Frm_Ichiran : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Ichiran(Program& program, QWidget* parent = nullptr);
    ~Frm_Ichiran() override;

    // The transfers come from here (a test or the engine may put another in).
    using FetcherFactory = std::function<std::unique_ptr<MediaFetcher>(QObject* parent)>;
    static void setFetcherFactory(FetcherFactory factory);  // empty restores the default

    // Shows `addresses` (the source list, in order; `pages` beside them, may
    // be shorter) and starts fetching what is not known yet. Entries known
    // from an earlier opening keep their data.
    void load(const QStringList& addresses, const QStringList& pages = {});
    // Stops the work and forgets every entry: the next load fetches all of
    // them again (their files are no longer kept for the save).
    void forget();

    // Handlers.
    void Cmd_Add_Click();
    void Cmd_Close_Click();
    void Lst_Tiles_DblClick(const QModelIndex& index);

    int totalCount() const { return m_model.rowCount(); }
    int shownCount() const { return m_filtered.rowCount(); }
    // Addresses shown now, in list order.
    QStringList shownAddresses() const;
    const media::Entry& entry(int row) const { return m_model.tile(row).entry; }
    const QImage& thumbnail(int row) const { return m_model.tile(row).thumbnail; }
    // Entries whose data has not arrived yet.
    int pendingCount() const;
    // True while transfers are asked for and not yet answered, or pictures
    // that arrived are still being made into thumbnails.
    bool working() const { return m_asked > 0 || m_decoding > 0; }
    MediaFetcher* fetcher() const { return m_fetcher.get(); }
    // Selects the entries with these addresses (as a click would).
    void selectAddresses(const QStringList& addresses);

    QListView* Lst_Tiles = nullptr;
    QCheckBox* Chk_Image = nullptr;
    QCheckBox* Chk_Audio = nullptr;
    QCheckBox* Chk_Video = nullptr;
    QCheckBox* Chk_Failed = nullptr;
    QLineEdit* Txt_MinWidth = nullptr;
    QLineEdit* Txt_MinHeight = nullptr;
    QLineEdit* Txt_MinSize = nullptr;
    QLineEdit* Txt_MaxSize = nullptr;
    QLineEdit* Txt_Text = nullptr;
    QLabel* Lbl_Count = nullptr;
    QLabel* Lbl_Error = nullptr;
    QPushButton* Cmd_Add = nullptr;
    QPushButton* Cmd_Close = nullptr;

signals:
    // Every entry has its data (or has failed).
    void allArrived();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFilter();
    void updateCount();
    void askMore();
    void arrived(int row, quint64 generation, const MediaReply& reply);
    void keptAndMade(int row, quint64 generation, const QImage& thumbnail, bool picture);
    void stopWork();

    Program& m_program;
    TileModel m_model;
    TileFilterModel m_filtered;
    std::unique_ptr<MediaFetcher> m_fetcher;
    int m_next = 0;   // the next row to ask for
    int m_asked = 0;  // asked and not answered
    // Thumbnails are made off the window's thread, in arrival order.
    QThreadPool m_decoders;
    int m_decoding = 0;  // handed to the workers (kept, decoded), not yet back
    quint64 m_generation = 0;  // a new load or a close makes older answers stale
    std::atomic<quint64> m_workingFor{0};  // m_generation, as the workers read it
    int m_mgnWidth = 0;
    int m_mgnHeight = 0;
    int m_mgnButtonsTop = 0;
};
