/*
 * Shows a list of media addresses as tiles in an icon view, fetches each entry's data and filters
 * what is shown. TileModel holds the tiles, TileFilterModel hides those that media::passes
 * rejects, and TileDelegate paints each tile from the model's roles. Frm_Ichiran::load builds the
 * tile list, reusing settled tiles by address, and askMore keeps up to the fetcher's capacity of
 * requests in flight. Each answer goes through arrived, which hands complete bodies to a thread
 * pool; the pool keeps them in the shared body cache and shrinks pictures into thumbnails, and
 * keptAndMade stores the result on the window's thread. A generation counter, raised by stopWork
 * on every load, forget, close and destruction, makes answers that belong to an older list do
 * nothing.
 */
#include "frm_ichiran.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QUrl>

#include <algorithm>

#include "body_cache.h"
#include "controltable.h"
#include "frm_save.h"
#include "inet.h"
#include "program.h"
#include "thumbnails.h"
#include "twips.h"

namespace {

using Kind = ControlKind;

// The tip shared by both size boxes; applyFilter shows the same example forms in its error line
// when either box cannot be read.
const char* const kSizeTip = "500、12KB、1.5MB のように入力します";

// The window's controls (twips; the client area is 12000 x 8400). The tile
// view lies between the filters and the buttons and grows with the window.
const ControlRow kControls[] = {
    {"Label1", Kind::Label, "種類", "", 90, 90, 600, 240},
    {"Chk_Image", Kind::Check, "画像", "", 690, 60, 900, 300},
    {"Chk_Audio", Kind::Check, "音楽", "", 1590, 60, 900, 300},
    {"Chk_Video", Kind::Check, "動画", "", 2490, 60, 900, 300},
    {"Label2", Kind::Label, "最小の幅", "", 3600, 90, 900, 240},
    {"Txt_MinWidth", Kind::Text, "", "この幅（ピクセル）より小さい画像を隠します", 4500, 60, 900, 300},
    {"Label3", Kind::Label, "高さ", "", 5460, 90, 500, 240},
    {"Txt_MinHeight", Kind::Text, "", "この高さ（ピクセル）より小さい画像を隠します", 5960, 60, 900, 300},
    {"Label4", Kind::Label, "ピクセル", "", 6900, 90, 800, 240},
    {"Label5", Kind::Label, "サイズ", "", 7800, 90, 700, 240},
    {"Txt_MinSize", Kind::Text, "", kSizeTip, 8500, 60, 1100, 300},
    {"Label6", Kind::Label, "〜", "", 9640, 90, 300, 240},
    {"Txt_MaxSize", Kind::Text, "", kSizeTip, 9930, 60, 1100, 300},
    {"Label7", Kind::Label, "アドレスに含む文字", "", 90, 450, 1800, 240},
    {"Txt_Text", Kind::Text, "", "この文字を含むアドレスだけを表示します", 1900, 420, 3600, 300},
    {"Chk_Failed", Kind::Check, "取得できなかったものを隠す", "", 5700, 420, 3000, 300},
    {"Lbl_Count", Kind::Label, "", "", 8800, 450, 3100, 240},
    {"Lbl_Error", Kind::Label, "", "", 90, 780, 11800, 240},
    {"Cmd_Add", Kind::Button, "選択したファイルを保存対象に追加",
     "選んだファイルを取込画像ファイルの一覧に追加します", 90, 7860, 3900, 420},
    {"Cmd_Close", Kind::Button, "閉じる", "この画面を閉じる", 10200, 7860, 1700, 420},
};

// The form's designed size in twips; resizeEvent also uses kFormWidth to keep the close button
// 12000 - 10200 = 1800 twips from the right edge.
constexpr int kFormWidth = 12000;
constexpr int kFormHeight = 8400;
// The tile view starts under Lbl_Error (780 + 240 = 1020) and ends above the buttons at 7860 (1050
// + 6700 = 7750); resizeEvent moves the buttons only while they stay below kTilesTop.
constexpr int kTilesTop = 1050;
constexpr int kTilesHeight = 6700;

// One factory for every window of this kind, held in a function-local static so it exists on first
// use; when it is empty, the constructor makes an EngineMediaFetcher.
Frm_Ichiran::FetcherFactory& fetcherFactory() {
    static Frm_Ichiran::FetcherFactory factory;
    return factory;
}

QString fileNameOf(const QString& address) {
    QString name = address.section(QLatin1Char('/'), -1);
    return name.isEmpty() ? address : name;
}

}  // namespace

// ---------------------------------------------------------------------------

QVariant TileModel::data(const QModelIndex& index, int role) const {
    // Rows past the end answer an empty QVariant, as every unknown role does.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Tile& t = m_tiles[size_t(index.row())];
    const media::Entry& e = t.entry;
    switch (role) {
    case Qt::DisplayRole: return fileNameOf(e.address);
    case Qt::ToolTipRole:
        // The address, with the page on a second line when it is known.
        return e.page.isEmpty() ? e.address : e.address + QStringLiteral("\n") + e.page;
    case EntryRow: return index.row();
    case ThumbnailRole: return QVariant::fromValue(t.thumbnail);
    case SizeTextRole: return media::sizeText(e.size);
    case PixelsTextRole:
        // Pixel text appears only when a width is known; a width of zero gives an empty string,
        // which paint leaves out of the details line.
        return e.facts.width > 0 ? QStringLiteral("%1 × %2").arg(e.facts.width).arg(e.facts.height) : QString();
    case LengthTextRole: return media::durationText(e.facts.durationMs);
    case PageRole: return e.page;
    case StateRole: return int(e.state);
    case KindRole: return int(e.kind());
    case ReasonRole: return e.reason;
    default: return {};
    }
}

// Replaces all rows at once; the proxy passes modelReset on, and the window's count label listens
// for it.
void TileModel::reset(std::vector<Tile> tiles) {
    beginResetModel();
    m_tiles = std::move(tiles);
    endResetModel();
}

// Rows out of range are ignored. dataChanged makes the proxy, which filters dynamically, test this
// row again, so a tile can appear or vanish once its size or pixels arrive.
void TileModel::update(int row, Tile tile) {
    if (row < 0 || row >= rowCount()) return;
    m_tiles[size_t(row)] = std::move(tile);
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

// invalidateFilter runs filterAcceptsRow again over every source row.
void TileFilterModel::setFilter(const media::Filter& filter) {
    m_filter = filter;
    invalidateFilter();
}

// Without a source model, no row is shown. The static_cast relies on the source being a TileModel,
// which the window sets in its constructor.
bool TileFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* tiles = static_cast<const TileModel*>(sourceModel());
    return tiles && media::passes(tiles->tile(sourceRow).entry, m_filter);
}

// ---------------------------------------------------------------------------

QSize TileDelegate::pictureSize() { return QSize(152, 108); }

// Width is the picture plus the 6 pixels that paint insets on each side; height adds four font
// lines and 14 pixels. For example, with a 16-pixel line a tile is 164 x 186.
QSize TileDelegate::tileSize() {
    const int line = QFontMetrics(QApplication::font()).height();
    return QSize(pictureSize().width() + 12, pictureSize().height() + 4 * line + 14);
}

void TileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const bool selected = option.state & QStyle::State_Selected;

    // save/restore bracket the whole tile, because the selection fill and the card change the
    // render hints, pen, brush and font.
    painter->save();
    // A chosen tile is filled with the selection colour, whatever the style
    // does for icon views, so its texts stay readable.
    if (selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.brush(QPalette::Highlight));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
    // The inner area is 6 pixels in from the sides and 4 from the top and bottom; the picture
    // takes its top pictureSize().height() pixels.
    const QRect r = option.rect.adjusted(6, 4, -6, -4);
    const QRect picture(r.x(), r.y(), r.width(), pictureSize().height());
    const auto state = media::Entry::State(index.data(TileModel::StateRole).toInt());
    const auto kind = media::Kind(index.data(TileModel::KindRole).toInt());
    const QImage thumb = index.data(TileModel::ThumbnailRole).value<QImage>();
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // Secondary text colour; on a selected tile it takes the highlighted text colour so that it
    // stays readable on the fill.
    const QColor dim = selected ? text : option.palette.color(QPalette::PlaceholderText);

    // Draws a 40 x 40 standard icon, centred across, with its top 26 pixels above the picture's
    // centre, so the bottom of the picture area stays free for the under line.
    auto icon = [&](QStyle::StandardPixmap which) {
        const QPixmap pm = style->standardIcon(which, &opt, opt.widget).pixmap(40, 40);
        painter->drawPixmap(picture.center().x() - pm.width() / 2, picture.center().y() - 26, pm);
    };
    // Sound and video: a card with a large sign, drawn at any resolution.
    auto card = [&](const QString& sign) {
        // A 72 x 56 card, centred across and raised above the picture's centre for the same
        // reason.
        const QRectF box(picture.center().x() - 36, picture.center().y() - 40, 72, 56);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(dim, 1));
        painter->setBrush(option.palette.color(QPalette::AlternateBase));
        painter->drawRoundedRect(box, 6, 6);
        QFont big = option.font;
        big.setPixelSize(30);
        painter->setFont(big);
        // On a selected tile the sign uses the normal text colour, because the card is filled with
        // AlternateBase and not with the highlight.
        painter->setPen(selected ? option.palette.color(QPalette::Text) : text);
        painter->drawText(box, Qt::AlignCenter, sign);
        painter->setFont(option.font);
    };
    QString under;  // a line inside the picture area, under the type picture
    // The cases are checked in order: a failure wins over any thumbnail, and a thumbnail wins over
    // the pending text. Only an entry with neither falls to its kind's card or to the generic file
    // icon.
    if (state == media::Entry::State::Failed) {
        icon(QStyle::SP_MessageBoxWarning);
        under = index.data(TileModel::ReasonRole).toString();
    } else if (!thumb.isNull()) {
        // Scaled to fit the picture area with its aspect kept, but never enlarged, because
        // boundedTo caps it at the thumbnail's own size: a 100 x 50 thumbnail stays 100 x 50, and
        // a 300 x 300 one becomes 108 x 108. It is then centred.
        const QRect at(QPoint(0, 0), thumb.size().scaled(picture.size(), Qt::KeepAspectRatio).boundedTo(thumb.size()));
        painter->drawImage(QRect(picture.center() - at.center(), at.size()), thumb);
    } else if (state == media::Entry::State::Pending) {
        under = QStringLiteral("読込中…");
    } else if (kind == media::Kind::Audio) {
        card(QStringLiteral("♪"));
        under = index.data(TileModel::LengthTextRole).toString();
    } else if (kind == media::Kind::Video) {
        card(QStringLiteral("▶"));
        under = index.data(TileModel::LengthTextRole).toString();
    } else {
        icon(QStyle::SP_FileIcon);
    }
    const QFontMetrics fm(option.font);
    // The under line sits at the bottom of the picture area, red for a failure reason, and is cut
    // at the right when it is too long.
    if (!under.isEmpty()) {
        painter->setPen(state == media::Entry::State::Failed ? QColor(Qt::red) : dim);
        const QRect line(picture.x(), picture.bottom() - fm.height() - 2, picture.width(), fm.height());
        painter->drawText(line, Qt::AlignCenter, fm.elidedText(under, Qt::ElideRight, line.width()));
    }

    QStringList details;
    const QString size = index.data(TileModel::SizeTextRole).toString();
    if (!size.isEmpty()) details << size;
    const QString pixels = index.data(TileModel::PixelsTextRole).toString();
    if (!pixels.isEmpty()) details << pixels;
    const QString length = index.data(TileModel::LengthTextRole).toString();
    // Length is listed only for sound and video; a picture's length text is left out.
    if (!length.isEmpty() && kind != media::Kind::Image) details << length;
    const QString lines[] = {index.data(Qt::DisplayRole).toString(), details.join(QStringLiteral("  ")),
                             index.data(TileModel::PageRole).toString()};
    // Three lines follow under the picture: the name in the text colour, cut in the middle; the
    // details; and the page, cut on the left so that its end stays visible.
    int y = picture.bottom() + 4;
    for (int i = 0; i < 3; ++i) {
        painter->setPen(i == 0 ? text : dim);
        const QRect line(r.x(), y, r.width(), fm.height());
        painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                          fm.elidedText(lines[i], i == 2 ? Qt::ElideLeft : Qt::ElideMiddle, line.width()));
        y += fm.height();
    }
    painter->restore();
}

// ---------------------------------------------------------------------------

void Frm_Ichiran::setFetcherFactory(FetcherFactory factory) { fetcherFactory() = std::move(factory); }

Frm_Ichiran::Frm_Ichiran(Program& program, QWidget* parent) : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName(QStringLiteral("Frm_Ichiran"));
    setWindowTitle(QStringLiteral("取込ファイルの一覧"));
    // Every geometry in this window is stated in twips and turned into pixels with twips().
    resize(twips(kFormWidth), twips(kFormHeight));

    // buildControls returns the made widgets by name; get gives null for a name it lacks, and
    // qobject_cast gives null for a widget of another type.
    const QHash<QString, QWidget*> made = ::buildControls(this, kControls);
    auto get = [&made](const char* name) { return made.value(QString::fromLatin1(name)); };
    Chk_Image = qobject_cast<QCheckBox*>(get("Chk_Image"));
    Chk_Audio = qobject_cast<QCheckBox*>(get("Chk_Audio"));
    Chk_Video = qobject_cast<QCheckBox*>(get("Chk_Video"));
    Chk_Failed = qobject_cast<QCheckBox*>(get("Chk_Failed"));
    Txt_MinWidth = qobject_cast<QLineEdit*>(get("Txt_MinWidth"));
    Txt_MinHeight = qobject_cast<QLineEdit*>(get("Txt_MinHeight"));
    Txt_MinSize = qobject_cast<QLineEdit*>(get("Txt_MinSize"));
    Txt_MaxSize = qobject_cast<QLineEdit*>(get("Txt_MaxSize"));
    Txt_Text = qobject_cast<QLineEdit*>(get("Txt_Text"));
    Lbl_Count = qobject_cast<QLabel*>(get("Lbl_Count"));
    Lbl_Error = qobject_cast<QLabel*>(get("Lbl_Error"));
    Cmd_Add = qobject_cast<QPushButton*>(get("Cmd_Add"));
    Cmd_Close = qobject_cast<QPushButton*>(get("Cmd_Close"));

    // All three kinds start shown; Chk_Failed starts unchecked.
    for (QCheckBox* type : {Chk_Image, Chk_Audio, Chk_Video}) type->setChecked(true);
    // Width and height accept only whole numbers from 0 to 1000000. The size boxes have no
    // validator and are read by media::parseSize instead.
    for (QLineEdit* pixels : {Txt_MinWidth, Txt_MinHeight}) pixels->setValidator(new QIntValidator(0, 1000000, pixels));
    Lbl_Error->setStyleSheet(QStringLiteral("color: #c00000"));
    Lbl_Error->hide();

    // Made here and not from the table, so that it can fill the space between the filters and the
    // buttons, with 90 twips on each side.
    Lst_Tiles = new QListView(this);
    Lst_Tiles->setObjectName(QStringLiteral("Lst_Tiles"));
    Lst_Tiles->setGeometry(twips(90), twips(kTilesTop), twips(kFormWidth - 180), twips(kTilesHeight));
    Lst_Tiles->setViewMode(QListView::IconMode);
    Lst_Tiles->setResizeMode(QListView::Adjust);
    Lst_Tiles->setMovement(QListView::Static);
    // Uniform sizes and a fixed grid (a tile plus 6 pixels) let the view lay out without asking
    // each tile, and batches of 200 keep a long list from stalling the window.
    Lst_Tiles->setUniformItemSizes(true);
    Lst_Tiles->setGridSize(TileDelegate::tileSize() + QSize(6, 6));
    Lst_Tiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Lst_Tiles->setSelectionRectVisible(true);
    Lst_Tiles->setLayoutMode(QListView::Batched);
    Lst_Tiles->setBatchSize(200);
    Lst_Tiles->setItemDelegate(new TileDelegate(Lst_Tiles));
    // The view shows the proxy, so every index it gives must pass through mapToSource before
    // m_model.tile is used.
    m_filtered.setSourceModel(&m_model);
    m_filtered.setDynamicSortFilter(true);
    Lst_Tiles->setModel(&m_filtered);

    // The margins between the window and the view, and between the buttons' top and the window's
    // bottom, are taken once at the designed size; resizeEvent keeps them constant.
    m_mgnWidth = toTwips(width()) - toTwips(Lst_Tiles->width());
    m_mgnHeight = toTwips(height()) - toTwips(Lst_Tiles->height());
    m_mgnButtonsTop = toTwips(height()) - toTwips(Cmd_Add->y());

    // Every edit to a filter control applies the whole filter again.
    for (QCheckBox* box : {Chk_Image, Chk_Audio, Chk_Video, Chk_Failed})
        connect(box, &QCheckBox::toggled, this, [this] { applyFilter(); });
    for (QLineEdit* box : {Txt_MinWidth, Txt_MinHeight, Txt_MinSize, Txt_MaxSize, Txt_Text})
        connect(box, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(Cmd_Add, &QPushButton::clicked, this, [this] { Cmd_Add_Click(); });
    connect(Cmd_Close, &QPushButton::clicked, this, [this] { Cmd_Close_Click(); });
    connect(Lst_Tiles, &QListView::doubleClicked, this, [this](const QModelIndex& i) { Lst_Tiles_DblClick(i); });
    // The count label follows every change in the proxy's row count.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_filtered, signal, this, [this] { updateCount(); });
    connect(&m_filtered, &QAbstractItemModel::modelReset, this, [this] { updateCount(); });
    connect(&m_filtered, &QAbstractItemModel::layoutChanged, this, [this] { updateCount(); });

    // One core is the window's and its transfers'; the others decode.
    m_decoders.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    // The same time limits as the capture window's downloads.
    TransferLimits limits;
    // The default limits stay in force unless a loaded browser with an Inet supplies its own.
    if (BrowserApi* browser = m_program.loadedBrowser())
        if (Inet* inet = browser->inet1()) limits = inet->limits;
    // A factory set through setFetcherFactory wins; otherwise the engine fetcher is made. Either
    // way the window is its parent.
    m_fetcher = fetcherFactory() ? fetcherFactory()(this) : std::make_unique<EngineMediaFetcher>(this, limits);
    // Shows the count of an empty list before any load.
    updateCount();
}

// stopWork runs first, so that workers which have not yet checked m_workingFor return without
// decoding, which makes the wait below shorter.
Frm_Ichiran::~Frm_Ichiran() {
    stopWork();
    // A decoder still at work posts to this window: it ends before the window does.
    m_decoders.waitForDone();
}

void Frm_Ichiran::load(const QStringList& addresses, const QStringList& pages) {
    stopWork();
    // What an earlier opening learnt is kept; failed entries are tried
    // again, and so are those whose file or picture the close left unmade.
    QHash<QString, int> known;
    // Maps each address to its old row; QHash::insert replaces, so of two equal addresses the
    // later row is the one reused.
    for (int i = 0; i < m_model.rowCount(); ++i) known.insert(m_model.tile(i).entry.address, i);
    std::vector<TileModel::Tile> tiles;
    tiles.reserve(size_t(addresses.size()));
    for (int i = 0; i < addresses.size(); ++i) {
        TileModel::Tile tile;
        const auto old = known.constFind(addresses[i]);
        // Only settled tiles are copied; any other entry starts again from a default Tile.
        if (old != known.constEnd() && m_model.tile(*old).settled)
            tile = m_model.tile(*old);
        tile.entry.address = addresses[i];
        // A page is set only when one is given and not empty; a reused tile otherwise keeps the
        // page it had.
        if (i < pages.size() && !pages[i].isEmpty()) tile.entry.page = pages[i];
        tiles.push_back(std::move(tile));
    }
    // After the reset the scan restarts at row 0, and askMore passes over rows that are no longer
    // Pending.
    m_model.reset(std::move(tiles));
    m_next = 0;
    askMore();
    updateCount();
}

void Frm_Ichiran::forget() {
    stopWork();
    // A worker still keeping a file would keep it past the forgetting.
    m_decoders.waitForDone();
    // With the model empty, the next load finds nothing to reuse.
    m_model.reset({});
    m_next = 0;
    updateCount();
}

void Frm_Ichiran::stopWork() {
    // Answers and results carry the generation they were asked under and are dropped when it no
    // longer matches; m_workingFor is the atomic copy that the workers read.
    ++m_generation;
    m_workingFor = m_generation;
    if (m_fetcher) m_fetcher->cancelAll();
    // Files that arrived are still kept; their pictures are not made.
    m_asked = 0;
    m_decoding = 0;
}

void Frm_Ichiran::askMore() {
    if (!m_fetcher) return;
    const quint64 generation = m_generation;
    // At most capacity() requests are outstanding. Each arrived frees a slot and calls askMore
    // again, so the list is walked from front to back, and m_next passes rows that are not Pending
    // without asking.
    while (m_asked < m_fetcher->capacity() && m_next < m_model.rowCount()) {
        const int row = m_next++;
        const media::Entry& e = m_model.tile(row).entry;
        if (e.state != media::Entry::State::Pending) continue;
        MediaRequest request;
        request.address = e.address;
        request.referer = e.page;
        // Pictures come whole for their thumbnails; of sound and video the
        // first bytes tell the length and the transfer tells the size.
        request.headOnly = media::kindOfAddress(e.address) != media::Kind::Image;
        ++m_asked;
        // The callback captures the row and the generation, so that an answer for a stopped list
        // is recognised and ignored.
        m_fetcher->fetch(request, [this, row, generation](const MediaReply& reply) { arrived(row, generation, reply); });
    }
    // allArrived is emitted when nothing is in flight and every row has been passed; for a list
    // with nothing to fetch, this happens during load itself.
    if (!working() && m_next >= m_model.rowCount()) emit allArrived();
}

void Frm_Ichiran::arrived(int row, quint64 generation, const MediaReply& reply) {
    if (generation != m_generation) return;  // an answer for a list that is gone
    // Decremented only for the current generation, matching the zeroing in stopWork.
    --m_asked;
    // The tile is changed as a copy and written back through update, so the views are told.
    TileModel::Tile tile = m_model.tile(row);
    takeReply(tile.entry, reply);
    // Only an ok and complete reply goes to the workers. Any other reply is settled here only when
    // its entry ended Done; otherwise the tile stays unsettled, and the next load tries it again.
    const bool keep = reply.ok && reply.complete;
    const bool picture = keep && tile.entry.kind() == media::Kind::Image;
    tile.settled = !keep && tile.entry.state == media::Entry::State::Done;
    if (keep) {
        // Kept whole, so that saving this entry does not fetch it again, and
        // a picture made small for its tile: both beside the window's thread
        // (keeping may move an older file to the disk), which meanwhile keeps
        // the transfers going and the window answering.
        const qreal dpr = devicePixelRatioF();
        const QByteArray body = reply.body;
        const QString address = tile.entry.address;
        // Counted until keptAndMade runs, so working() stays true meanwhile.
        ++m_decoding;
        m_decoders.start([this, row, generation, address, body, dpr, picture] {
            // The body is put in the cache before the generation check, so a file that arrived is
            // kept even when its list was stopped.
            capture::BodyCache::shared().put(address, body);
            if (m_workingFor.load() != generation) return;  // closed or loaded anew meanwhile
            QImage small;
            if (picture) {
                // Made at the tile's picture size times dpr, for example 304 x 216 pixels at a
                // ratio of 2.
                small = thumbs::fromBytes(body, TileDelegate::pictureSize() * dpr);
                // Tiles hold small pictures only, three bytes a pixel when there is no transparency.
                if (!small.isNull() && !small.hasAlphaChannel()) small = small.convertToFormat(QImage::Format_RGB888);
                // The image carries the ratio, so that its logical size matches the tile's picture
                // area when it is drawn.
                small.setDevicePixelRatio(dpr);
            }
            // The result goes back through a queued call, so that the model is touched only on the
            // window's thread.
            QMetaObject::invokeMethod(
                this, [this, row, generation, small, picture] { keptAndMade(row, generation, small, picture); },
                Qt::QueuedConnection);
        });
    }
    // The tile is updated at once, so its state and size show before its thumbnail arrives.
    m_model.update(row, std::move(tile));
    updateCount();
    // The answer freed a slot, so the next row can be asked for.
    askMore();
}

void Frm_Ichiran::keptAndMade(int row, quint64 generation, const QImage& thumbnail, bool picture) {
    // A stale result is dropped; stopWork has already zeroed m_decoding for its generation.
    if (generation != m_generation) return;
    --m_decoding;
    TileModel::Tile tile = m_model.tile(row);
    if (picture) tile.thumbnail = thumbnail;
    // Now settled, so a later load reuses this tile rather than fetching it again.
    tile.settled = true;
    m_model.update(row, std::move(tile));
    // Same end test as in askMore: the last thumbnail to come back may be what ends the work.
    if (!working() && m_next >= m_model.rowCount()) emit allArrived();
}

// Counts over every row, whether it is shown or hidden.
int Frm_Ichiran::pendingCount() const {
    int n = 0;
    for (int i = 0; i < m_model.rowCount(); ++i)
        if (m_model.tile(i).entry.state == media::Entry::State::Pending) ++n;
    return n;
}

// Walks the proxy, which has no sort column and so keeps the source order.
QStringList Frm_Ichiran::shownAddresses() const {
    QStringList out;
    for (int i = 0; i < m_filtered.rowCount(); ++i)
        out << m_model.tile(m_filtered.mapToSource(m_filtered.index(i, 0)).row()).entry.address;
    return out;
}

void Frm_Ichiran::applyFilter() {
    media::Filter f;
    f.images = Chk_Image->isChecked();
    f.audio = Chk_Audio->isChecked();
    f.video = Chk_Video->isChecked();
    f.hideFailed = Chk_Failed->isChecked();
    // toInt gives 0 for empty text, which sets no minimum.
    f.minWidth = Txt_MinWidth->text().toInt();
    f.minHeight = Txt_MinHeight->text().toInt();
    f.text = Txt_Text->text().trimmed();
    // A negative result means the text could not be read; it is clamped to 0 below and shows the
    // red line.
    const qint64 minSize = media::parseSize(Txt_MinSize->text());
    const qint64 maxSize = media::parseSize(Txt_MaxSize->text());
    // A size that cannot be read sets no bound, and says so.
    f.minSize = std::max<qint64>(0, minSize);
    f.maxSize = std::max<qint64>(0, maxSize);
    const bool bad = minSize < 0 || maxSize < 0;
    Lbl_Error->setText(bad ? QStringLiteral("サイズは 500、12KB、1.5MB のように入力してください") : QString());
    Lbl_Error->setVisible(bad);
    // The count is refreshed explicitly after the filter changes.
    m_filtered.setFilter(f);
    updateCount();
}

void Frm_Ichiran::updateCount() {
    Lbl_Count->setText(QStringLiteral("表示 %1 / 全 %2 件").arg(shownCount()).arg(totalCount()));
}

// Only shown entries can be selected; hidden entries with a matching address are skipped.
// ClearAndSelect replaces the whole selection.
void Frm_Ichiran::selectAddresses(const QStringList& addresses) {
    QItemSelection chosen;
    for (int i = 0; i < m_filtered.rowCount(); ++i) {
        const QModelIndex at = m_filtered.index(i, 0);
        if (addresses.contains(m_model.tile(m_filtered.mapToSource(at).row()).entry.address)) chosen.select(at, at);
    }
    Lst_Tiles->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

void Frm_Ichiran::Cmd_Add_Click() {
    // In list order, whatever order they were clicked in, as the move button
    // of the capture window goes down its list.
    std::vector<int> rows;
    // The selected proxy indexes are mapped to model rows; sorting and unique then give list
    // order, with each row once.
    for (const QModelIndex& at : Lst_Tiles->selectionModel()->selectedIndexes())
        rows.push_back(m_filtered.mapToSource(at).row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList chosen;
    for (const int row : rows) chosen << m_model.tile(row).entry.address;
    // With nothing chosen, the capture window is not called.
    if (chosen.isEmpty()) return;
    // When formAs yields no capture window, nothing is added.
    if (auto* save = m_program.formAs<Frm_Save>(QStringLiteral("Frm_Save"))) save->appendToSaveList(chosen);
}

void Frm_Ichiran::Lst_Tiles_DblClick(const QModelIndex& index) {
    if (!index.isValid()) return;
    const media::Entry& e = m_model.tile(m_filtered.mapToSource(index).row()).entry;
    // Only pictures that did not fail open the viewer.
    if (e.kind() != media::Kind::Image || e.state == media::Entry::State::Failed) return;
    // The full-size viewer, as the capture window opens it, on this entry.
    if (!m_program.hasForm(QStringLiteral("Frm_IShow"))) return;
    QWidget* viewer = m_program.form(QStringLiteral("Frm_IShow"));
    if (!viewer) return;
    // The combo gets every entry of the model, shown or hidden, in list order; findText picks the
    // first exact, case-sensitive match.
    if (auto* box = viewer->findChild<QComboBox*>(QStringLiteral("Cbo_File"))) {
        box->clear();
        for (int i = 0; i < m_model.rowCount(); ++i) box->addItem(m_model.tile(i).entry.address);
        box->setCurrentIndex(box->findText(e.address, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    m_program.showForm(QStringLiteral("Frm_IShow"));
}

void Frm_Ichiran::Cmd_Close_Click() { close(); }

void Frm_Ichiran::closeEvent(QCloseEvent* event) {
    // Closing stops every transfer; what arrived stays for the next opening.
    stopWork();
    // The window is accepted without being deleted, so its tiles stay for the next load.
    event->accept();
}

void Frm_Ichiran::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The constructor's resize comes before Lst_Tiles exists, and this guard covers that call.
    if (!Lst_Tiles) return;
    const int w = toTwips(width()) - m_mgnWidth;
    const int h = toTwips(height()) - m_mgnHeight;
    // The view is resized only while both sizes stay positive.
    if (w > 0 && h > 0) Lst_Tiles->resize(twips(w), twips(h));
    const int top = toTwips(height()) - m_mgnButtonsTop;
    // The buttons follow the bottom edge only while their top stays below the tile view's top.
    if (top > kTilesTop) {
        Cmd_Add->move(Cmd_Add->x(), twips(top));
        // The close button keeps its 1800-twip distance from the right edge; at a width of 14000
        // twips it sits at 12200.
        Cmd_Close->move(twips(toTwips(width()) - (kFormWidth - 10200)), twips(top));
    }
}
