#include "frm_save.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

#include "body_cache.h"
#include "controltable.h"
#include "dialogs.h"
#include "download.h"
#include "frm_ichiran.h"
#include "events.h"
#include "inet.h"
#include "pageview.h"
#include "program.h"
#include "save_list.h"
#include "textcodec.h"
#include "twips.h"

namespace {

using Kind = ControlKind;

const char* const kPickTip = "マウスでクリックして、選択します。複数選択のときは、マウスをドラッグしてください";
const char* const kMoveTip = "このボタンを押しますと、選択されたファイルが下に表示されます";

// The window's controls, as laid out at design time.
const ControlRow kControls[] = {
    {"Shape1", Kind::Box, "", "", 30, 4980, 11820, 1620},
    {"Label1", Kind::Label, "ソースの画像ファイル", "", 90, 90, 3000, 240},
    {"List1", Kind::List, "", kPickTip, 90, 330, 6285, 2040},
    {"Cmd_Move", Kind::ArrowButton, "", kMoveTip, 90, 2400, 555, 480},
    {"Label2", Kind::Label, "取込画像ファイル", "", 705, 2655, 1500, 240},
    {"Cmd_AllMove", Kind::Button, "全て追加", kMoveTip, 2280, 2430, 1290, 420},
    {"Cmd_Sort", Kind::Button, "並べ替え", kMoveTip, 3630, 2430, 1290, 420},
    {"Cmd_Clear", Kind::Button, "クリアー", kMoveTip, 4980, 2430, 1290, 420},
    {"List2", Kind::List, "", "ここに表示されていますファイルが保存対象となります", 90, 2910, 6285, 2040},
    {"List3", Kind::List, "", kPickTip, 90, 2910, 6285, 2040},
    {"Label6", Kind::Label, "画像(左の画像ファイルをクリックしてください)", "", 6480, 90, 5300, 240},
    {"brwWebBrowser", Kind::PageView, "", "左側の画像ファイル名をクリックしますと、その画像がここに表示されます",
     6480, 330, 5300, 4140},
    {"Cmd_Maximg", Kind::Button, "ソース画像の最大表示", "", 6480, 4530, 2400, 420},
    {"Cmd_Ichiran", Kind::Button, "一覧で選ぶ", "見つかったファイルを縮小画像の一覧で見て選びます", 8940, 4530,
     1500, 420},
    {"Label4", Kind::Label, "取込画像保存先フォルダ", "", 90, 5100, 1980, 240},
    {"Txt_Dir", Kind::Text, "", "", 2100, 5070, 5265, 300},
    {"Cmd_Dlog", Kind::Button, "フォルダ参照", "画像ファイルの保存先を変更する場合には、このボタンを押して下さい",
     7440, 5040, 1500, 360},
    {"Label5", Kind::Label, "取込画像数", "", 90, 5580, 1000, 240},
    {"Txt_Suu", Kind::Text, "", "", 1140, 5550, 825, 300},
    {"Chk_FileName", Kind::Check, "アドレスをファイル名に考慮する", "", 2100, 5550, 3900, 300},
    {"Chk_SkipSame", Kind::Check, "同じ内容のファイルは保存しない", "", 6120, 5550, 3900, 300},
    {"Cmd_Save", Kind::Button, "取込画像ファイルの保存", "取込画像ファイルの保存処理を実行します", 90, 6000, 2700,
     480},
    {"Label7", Kind::Label, "←このボタンを押すと保存処理が開始します", "", 2880, 6120, 4300, 240},
    {"Cmd_Cancel", Kind::Button, "取込処理の中断", "取込画像ファイルの保存処理を中断します", 7440, 6000, 2100,
     480},
    {"Cmd_Retuen", Kind::Button, "戻　る", "この画面を閉じる", 9660, 6000, 2100, 480},
};

constexpr int kFormWidth = 11900;
constexpr int kFormHeight = 6700;

}  // namespace

Frm_Save::Frm_Save(Program& program, QWidget* parent) : QWidget(parent, Qt::Window), m_program(program) {
    setObjectName(QStringLiteral("Frm_Save"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("画像ファイルの取込"));
    resize(twips(kFormWidth), twips(kFormHeight));
    buildControls();
    Form_Load();
}

Frm_Save::~Frm_Save() = default;

void Frm_Save::buildControls() {
    const QHash<QString, QWidget*> made = ::buildControls(this, kControls);
    if (auto* shape = qobject_cast<QFrame*>(made.value("Shape1"))) shape->setFrameShadow(QFrame::Sunken);
    auto get = [&made](const char* name) { return made.value(QString::fromLatin1(name)); };
    List1 = qobject_cast<QListWidget*>(get("List1"));
    List2 = qobject_cast<QListWidget*>(get("List2"));
    List3 = qobject_cast<QListWidget*>(get("List3"));
    Cmd_Move = qobject_cast<QPushButton*>(get("Cmd_Move"));
    Cmd_AllMove = qobject_cast<QPushButton*>(get("Cmd_AllMove"));
    Cmd_Sort = qobject_cast<QPushButton*>(get("Cmd_Sort"));
    Cmd_Clear = qobject_cast<QPushButton*>(get("Cmd_Clear"));
    Cmd_Maximg = qobject_cast<QPushButton*>(get("Cmd_Maximg"));
    Cmd_Ichiran = qobject_cast<QPushButton*>(get("Cmd_Ichiran"));
    brwWebBrowser = qobject_cast<PageView*>(get("brwWebBrowser"));
    Cmd_Save = qobject_cast<QPushButton*>(get("Cmd_Save"));
    Cmd_Cancel = qobject_cast<QPushButton*>(get("Cmd_Cancel"));
    Cmd_Dlog = qobject_cast<QPushButton*>(get("Cmd_Dlog"));
    Cmd_Retuen = qobject_cast<QPushButton*>(get("Cmd_Retuen"));
    Txt_Dir = qobject_cast<QLineEdit*>(get("Txt_Dir"));
    Txt_Suu = qobject_cast<QLineEdit*>(get("Txt_Suu"));
    Chk_FileName = qobject_cast<QCheckBox*>(get("Chk_FileName"));
    Chk_SkipSame = qobject_cast<QCheckBox*>(get("Chk_SkipSame"));
    Chk_SkipSame->setChecked(capture::rememberedSkipSame());
    connect(Chk_SkipSame, &QCheckBox::toggled, this, [](bool on) { capture::rememberSkipSame(on); });
    Label1 = qobject_cast<QLabel*>(get("Label1"));
    Label2 = qobject_cast<QLabel*>(get("Label2"));
    Label4 = qobject_cast<QLabel*>(get("Label4"));
    Label5 = qobject_cast<QLabel*>(get("Label5"));
    Label6 = qobject_cast<QLabel*>(get("Label6"));
    Label7 = qobject_cast<QLabel*>(get("Label7"));
    Shape1 = qobject_cast<QFrame*>(get("Shape1"));

    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { List1_Click(); });
    connect(List2, &QListWidget::itemSelectionChanged, this, [this] { List2_Click(); });
    connect(Cmd_Move, &QPushButton::clicked, this, [this] { Cmd_Move_Click(); });
    connect(Cmd_AllMove, &QPushButton::clicked, this, [this] { Cmd_AllMove_Click(); });
    connect(Cmd_Sort, &QPushButton::clicked, this, [this] { Cmd_Sort_Click(); });
    connect(Cmd_Clear, &QPushButton::clicked, this, [this] { Cmd_Clear_Click(); });
    connect(Cmd_Maximg, &QPushButton::clicked, this, [this] { Cmd_Maximg_Click(); });
    connect(Cmd_Ichiran, &QPushButton::clicked, this, [this] { Cmd_Ichiran_Click(); });
    connect(Cmd_Dlog, &QPushButton::clicked, this, [this] { Cmd_Dlog_Click(); });
    connect(Cmd_Save, &QPushButton::clicked, this, [this] { Cmd_Save_Click(); });
    connect(Cmd_Cancel, &QPushButton::clicked, this, [this] { Cmd_Cancel_Click(); });
    connect(Cmd_Retuen, &QPushButton::clicked, this, [this] { Cmd_Retuen_Click(); });
}

void Frm_Save::Form_Load() {
    Txt_Dir->setText(naming::withSlash(QDir::currentPath()));
    // List1 is empty now: there is nothing to preview yet.
    SaveState.clear();
    moveOutOfSight(List3);
}

void Frm_Save::Sub_リスト追加(const QString& 文字列) {
    // The set follows List1; should anything have changed the list behind
    // its back, it is rebuilt first.
    if (m_found.size() != List1->count()) {
        QStringList items;
        for (int i = 0; i < List1->count(); ++i) items << List1->item(i)->text();
        m_found.reset(items);
    }
    if (m_found.add(文字列)) List1->addItem(文字列);
}

void Frm_Save::previewSelected(QListWidget* list) {
    QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected()) {
        const QList<QListWidgetItem*> sel = list->selectedItems();
        item = sel.isEmpty() ? nullptr : sel.first();
    }
    if (item && !item->text().isEmpty()) brwWebBrowser->Navigate(item->text());
}

void Frm_Save::List1_Click() { previewSelected(List1); }

void Frm_Save::List2_Click() {
    // The download loop marks the entries it has done; that is no request to preview.
    if (m_downloading) return;
    previewSelected(List2);
}

void Frm_Save::addToSaveList(const QString& text) {
    List2->addItem(text);
    Txt_Suu->setText(savelist::numberText(savelist::vbVal(Txt_Suu->text()) + 1));
}

void Frm_Save::appendToSaveList(const QStringList& addresses) {
    for (const QString& a : addresses) addToSaveList(a);
}

void Frm_Save::noteFoundOn(const QString& address, const QString& page) {
    if (!page.isEmpty() && !m_foundOn.contains(address)) m_foundOn.insert(address, page);
}

QString Frm_Save::foundOn(const QString& address) const { return m_foundOn.value(address); }

void Frm_Save::Cmd_Ichiran_Click() {
    auto* grid = m_program.formAs<Frm_Ichiran>(QStringLiteral("Frm_Ichiran"));
    if (!grid) return;
    QStringList addresses;
    QStringList pages;
    for (int i = 0; i < List1->count(); ++i) {
        addresses << List1->item(i)->text();
        pages << foundOn(addresses.back());
    }
    m_program.showForm(QStringLiteral("Frm_Ichiran"));
    grid->load(addresses, pages);
}

void Frm_Save::Cmd_Move_Click() {
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->isSelected()) addToSaveList(List1->item(i)->text());
}

void Frm_Save::Cmd_AllMove_Click() {
    List2->clear();
    Txt_Suu->setText(QStringLiteral("0"));
    for (int i = 0; i < List1->count(); ++i) addToSaveList(List1->item(i)->text());
}

void Frm_Save::Cmd_Clear_Click() {
    List2->clear();
    Txt_Suu->setText(QStringLiteral("0"));
}

void Frm_Save::Cmd_Sort_Click() {
    setCursor(Qt::WaitCursor);
    List3->clear();
    QStringList sorted;
    for (int i = 0; i < List1->count(); ++i) {
        const QString text = List1->item(i)->text();
        const int at = savelist::sortedInsertPosition(sorted, text);
        sorted.insert(at, text);
        List3->insertItem(at, text);
    }
    {
        // Stepping the preview through every entry only to land on the
        // first would load each of them for nothing.
        const QSignalBlocker quiet(List1);
        List1->clear();
        for (int i = 0; i < List3->count(); ++i) List1->addItem(List3->item(i)->text());
    }
    // Selecting entry 0 previews it, as a click does.
    if (List1->count() > 0) List1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    List3->clear();
    unsetCursor();
}

void Frm_Save::Cmd_Maximg_Click() {
    // The full-size viewer is another folder's window; it is reached by name.
    if (!m_program.hasForm(QStringLiteral("Frm_IShow"))) return;
    QWidget* viewer = m_program.form(QStringLiteral("Frm_IShow"));
    if (!viewer) return;
    if (auto* box = viewer->findChild<QComboBox*>(QStringLiteral("Cbo_File"))) {
        box->clear();
        for (int i = 0; i < List1->count(); ++i) box->addItem(List1->item(i)->text());
        for (int i = 0; i < List1->count(); ++i) {
            if (List1->item(i)->isSelected()) {
                box->setCurrentIndex(i);
                break;
            }
        }
        if (box->currentText().isEmpty() && box->count() > 0) box->setCurrentIndex(0);
    }
    m_program.showForm(QStringLiteral("Frm_IShow"));
}

void Frm_Save::Cmd_Dlog_Click() {
    m_program.CaptureForm = this;
    m_program.showForm(QStringLiteral("Dialog"));
}

void Frm_Save::Cmd_Save_Click() {
    // One loop at a time: a second press while it runs would start a loop
    // inside the loop, writing every entry twice.
    if (m_downloading) return;
    // The main window (and its Inet1) stays alive while the loop uses it.
    const Program::BusyScope busy(m_program);
    m_downloading = true;
    m_failures = 0;
    m_failureList.clear();
    setCursor(Qt::WaitCursor);
    SaveState = QStringLiteral("0");

    if (!Txt_Dir->text().endsWith(QLatin1Char('/'))) Txt_Dir->setText(Txt_Dir->text() + QLatin1Char('/'));
    const QString folder = Txt_Dir->text();
    // The list as it stands when the button is pressed is what is saved.
    QList<capture::SaveEntry> entries;
    for (int i = 0; i < List2->count(); ++i) {
        const QString address = List2->item(i)->text();
        entries.push_back({address, foundOn(address)});
    }
    capture::SaveOptions options;
    options.addressNames = Chk_FileName->isChecked();
    options.skipSame = Chk_SkipSame->isChecked();
    if (BrowserApi* browser = m_program.browser())
        if (Inet* inet = browser->inet1()) options.limits = inet->limits;

    const QString idleLabel = Label7->text();
    QPointer<Frm_Save> self(this);
    capture::SaveHooks hooks;
    hooks.pump = [] { DoEvents(); };
    hooks.stopRequested = [&self] { return !self || self->SaveState == QLatin1String("1"); };
    hooks.entryDone = [&self](int index, const capture::EntryOutcome&) {
        // Every entry done stays marked.
        if (self && index < self->List2->count()) self->List2->item(index)->setSelected(true);
    };
    hooks.progress = [&self](const capture::SaveProgress& p) {
        if (self) self->Label7->setText(capture::progressText(p));
    };
    // What the found-files window fetched for its tiles is not fetched again.
    hooks.cached = [](const QString& address, QIODevice& out) {
        return capture::BodyCache::shared().writeTo(address, out);
    };
    const capture::SaveSummary summary = capture::saveAll(entries, folder, options, hooks);
    if (!self) return;
    Label7->setText(idleLabel);
    m_failures = summary.failed;
    m_failureList = summary.failures;

    unsetCursor();
    m_downloading = false;
    if (summary.stopped) {
        closeIfAsked();
        return;
    }
    SaveState.clear();
    if (closeIfAsked()) return;
    MsgBoxWithDetails(capture::endMessage(summary), vbExclamation, {}, capture::failureDetails(summary));
}

bool Frm_Save::closeIfAsked() {
    if (!m_closeWhenIdle) return false;
    m_closeWhenIdle = false;
    // Shown again meanwhile (a new scan): it stays.
    if (isVisible()) return false;
    close();
    return true;
}

void Frm_Save::Cmd_Cancel_Click() {
    if (SaveState != QLatin1String("0")) return;
    if (MsgBox(QStringLiteral("処理を中止しますか？"), vbYesNo + vbExclamation) == vbYes) {
        SaveState = QStringLiteral("1");
        unsetCursor();
    }
}

void Frm_Save::Cmd_Retuen_Click() { close(); }

void Frm_Save::closeEvent(QCloseEvent* event) {
    // Form_QueryUnload: the main window comes back.
    if (BrowserApi* browser = m_program.browser()) browser->Show();
    if (m_downloading) {
        // The loop still runs on this window's stack: stop it after the
        // entry under way and let it close the window on its way out.
        SaveState = QStringLiteral("1");
        m_closeWhenIdle = true;
        hide();
        event->ignore();
        return;
    }
    releaseFetchedFiles();
    event->accept();
}

void Frm_Save::releaseFetchedFiles() {
    // The found-files window works for this window's lists: it closes with
    // it and forgets what it learnt, so that a later opening fetches (and
    // keeps) its files again instead of the save downloading them twice.
    if (auto* grid = qobject_cast<Frm_Ichiran*>(m_program.loadedForm(QStringLiteral("Frm_Ichiran")))) {
        grid->close();
        grid->forget();
    }
    // The files kept for the save, in memory and in the temporary folder.
    capture::BodyCache::shared().clear();
}

// ---------------------------------------------------------------------------

namespace {

// Asks the page for what it shows. Computed styles are read for at most
// 20,000 elements, so a huge page answers in reasonable time.
const char* const kRenderedMediaScript = R"JS(
(function () {
  var out = [];
  function add(u) { if (u && typeof u === 'string') out.push(u); }
  var i, list = document.images;
  for (i = 0; i < list.length; ++i) add(list[i].currentSrc || list[i].src);
  list = document.querySelectorAll('video, audio');
  for (i = 0; i < list.length; ++i) {
    add(list[i].currentSrc || list[i].src);
    if (list[i].poster) add(list[i].poster);
    var sources = list[i].querySelectorAll('source');
    for (var j = 0; j < sources.length; ++j) add(sources[j].src);
  }
  var all = document.getElementsByTagName('*');
  var urlPattern = /url\(\s*(['"]?)(.*?)\1\s*\)/g;
  for (i = 0; i < all.length && i < 20000; ++i) {
    var bg = getComputedStyle(all[i]).backgroundImage;
    if (!bg || bg === 'none') continue;
    var m;
    urlPattern.lastIndex = 0;
    while ((m = urlPattern.exec(bg)) !== null) add(m[2]);
  }
  // What the page itself loaded as a picture, a sound or a video (not the
  // browser's own requests such as the site icon).
  var kinds = ['img', 'image', 'css', 'video', 'audio', 'input', 'object', 'embed'];
  if (window.performance && performance.getEntriesByType) {
    var entries = performance.getEntriesByType('resource');
    for (i = 0; i < entries.length; ++i)
      if (kinds.indexOf(entries[i].initiatorType) >= 0) add(entries[i].name);
  }
  return out;
})()
)JS";

// True when the address box names the page the view shows (a fragment or a
// missing final "/" on a bare host do not make it another page).
bool isShownPage(const QString& start, PageView* view) {
    if (!view) return false;
    const auto norm = [](const QString& a) {
        QUrl u = QUrl::fromUserInput(a);
        u.setFragment(QString());
        if (u.path().isEmpty()) u.setPath(QStringLiteral("/"));
        return u.adjusted(QUrl::NormalizePathSegments);
    };
    return !start.isEmpty() && norm(start) == norm(view->LocationURL());
}

}  // namespace

QStringList renderedPageMedia(PageView* pageView, int timeoutMs) {
    auto* web = qobject_cast<WebPageView*>(pageView);
    if (!web || !web->view() || !web->view()->page()) return {};
    QPointer<QWebEnginePage> page = web->view()->page();
    QEventLoop wait;
    QStringList result;
    bool answered = false;
    // The answer may come after we gave up; it then lands nowhere.
    auto alive = std::make_shared<bool>(true);
    page->runJavaScript(QString::fromUtf8(kRenderedMediaScript), [&, alive](const QVariant& v) {
        if (!*alive) return;
        result = v.toStringList();
        answered = true;
        wait.quit();
    });
    QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
    if (!answered) wait.exec();
    *alive = false;
    return result;
}

void runPageScan(Program& program, ScanKind kind) {
    // A second "自動取込" while a scan runs would interleave two scans over
    // the same lists; it is refused.
    if (program.isScanning()) return;
    BrowserApi* browser = program.browser();
    if (!browser) return;
    const Program::ScanScope scan(program);
    const Program::BusyScope busy(program);

    // Stage 0.
    program.StopFlag.clear();
    auto* form = program.formAs<Frm_Save>(QStringLiteral("Frm_Save"));
    if (!form) return;
    program.CaptureForm = form;
    browser->setBusyCursor(true);
    browser->setCaption(QStringLiteral("スクリプト分析中！"));
    const QString start = browser->addressText();

    // The main window may be closed and loaded anew while events run, so
    // every step asks the program for it again.
    auto main = [&program] { return program.browser(); };
    const QString scanning = QString::fromUtf8(kScanningCaption);

    // A long page has tens of thousands of keyword occurrences; letting
    // events run every few milliseconds keeps the windows just as live
    // without spending the scan in the event loop.
    QElapsedTimer sincePump;
    sincePump.start();
    const auto pumpEvents = [&sincePump] {
        if (sincePump.elapsed() < 5) return;
        DoEvents();
        sincePump.restart();
    };

    // Pages come several at a time through the transfer engine, with the
    // main window's limits; the walks still go one page after another.
    Inet* mainInet = browser->inet1();
    PageFetcher pageFetcher(pumpEvents, mainInet ? mainInet->limits : TransferLimits{});

    ScanHooks hooks;
    QHash<QString, QString> finalAddresses;
    QStringList overLimit;
    hooks.fetchText = [&](const QString& address) {
        const FetchResult r = pageFetcher.take(address);
        finalAddresses.insert(address, r.effectiveUrl);
        // A page past a transfer limit is skipped like any failed page, but
        // the user is told once the scan is over: it is not just missing.
        if (r.code == kTooLargeCode || r.code == kTooSlowCode)
            overLimit << QStringLiteral("%1（%2）").arg(address, r.reason);
        return r.ok ? decodePage(r.body, r.contentType) : QString();
    };
    hooks.prefetch = [&](const QStringList& addresses, const QString& referer) {
        pageFetcher.prefetch(addresses, referer);
    };
    hooks.finalAddress = [&](const QString& address) { return finalAddresses.value(address); };
    QString currentPage;  // the page being walked, remembered for each address found on it
    if (kind == ScanKind::Full) {
        hooks.renderedMedia = [&](const QString& startAddress) {
            currentPage = startAddress;  // what the page view shows was found on the start page
            BrowserApi* b = main();
            PageView* view = b ? b->pageView() : nullptr;
            return isShownPage(startAddress, view) ? renderedPageMedia(view) : QStringList();
        };
    }
    hooks.progress = [&](int percent, const QString& text) {
        if (BrowserApi* b = main()) b->Sub_PSENT(percent, text);
    };
    hooks.add = [&program, &currentPage](const QString& address) {
        if (auto* f = program.formAs<Frm_Save>(QStringLiteral("Frm_Save"))) {
            f->Sub_リスト追加(address);
            f->noteFoundOn(address, currentPage);
        }
    };
    hooks.stopRequested = [&program] {
        if (program.StopFlag != QLatin1String("1")) return false;
        const int answer = MsgBox(QStringLiteral("画像取込処理を中断しますか？"), vbYesNo + vbExclamation);
        program.StopFlag.clear();
        return answer == vbYes;
    };
    hooks.busy = [&] {
        BrowserApi* b = main();
        PageView* view = b ? b->pageView() : nullptr;
        return view && view->Busy();
    };
    hooks.pump = pumpEvents;
    hooks.idle = [] {
        QEventLoop wait;
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
    };
    hooks.beginPage = [&](const QString& address) {
        BrowserApi* b = main();
        if (!b) return address;
        b->setCaption(address + scanning);
        DoEvents();
        if ((b = main()) == nullptr) return address;
        b->setScratchText(address);
        const QString page = b->scratchText();
        b->setCaption(page + scanning);
        DoEvents();
        currentPage = page;
        return page;
    };

    PageScanner scanner(hooks, kind);
    const PageScanner::Outcome outcome = scanner.run(start);
    pageFetcher.cancel();

    // Finish (or the end after a confirmed stop, which leaves the progress).
    program.showForm(QStringLiteral("Frm_Save"));
    if (BrowserApi* b = main()) {
        b->setBusyCursor(false);
        PageView* view = b->pageView();
        b->setCaption(view ? view->LocationName() : QString());
        if (outcome == PageScanner::Outcome::Finished) b->Sub_PSENT(0, QString());
    }
    if (!overLimit.isEmpty()) {
        constexpr int kShown = 10;
        QString message = QStringLiteral("次のページは制限を超えたため読み込みませんでした。\n") +
                          overLimit.mid(0, kShown).join(QLatin1Char('\n'));
        if (overLimit.size() > kShown) message += QStringLiteral("\nほか %1 ページ").arg(overLimit.size() - kShown);
        MsgBox(message, vbExclamation);
    }
}
