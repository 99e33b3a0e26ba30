/*
 * Builds the advanced features window: a tab control with four pages laid out at designed
 * tab-control coordinates, a status label, a return button, and context menus bound to list
 * commands. Start buttons call startJob or startBatchJob, which look up the body registered
 * through setJob and pass it to launch. launch attaches the kind's run lock, a JobSurface and the
 * finished-text flag before handing the run to the runner. Workers reach the window only through
 * calls_: status texts and messages are posted without waiting, while input reads and the login
 * caption run on the window thread and are waited for.
 */
#include "advanced/advanced_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "lists/result_list_widgets.h"
#include "pictures/regional_picture_window.h"
#include "queries/pause_control.h"
#include "queries/run_control.h"
#include "ui/form_layout.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo {
namespace {

using lists::CheckListView;
using lists::ResultListKind;
using ui::place;
using ui::TabPage;

// Index 0 of the dates and index 1 of the delays are the defaults chosen below; jobs receive the
// chosen index as dateChoice or delayChoice.
const QStringList kDateItems = {QStringLiteral("昨天"), QStringLiteral("前天"),
                                QStringLiteral("过去一周")};
const QStringList kDelayItems = {QStringLiteral("无延时"), QStringLiteral("延时3秒"),
                                 QStringLiteral("延时5秒")};

// Drop-down lists that cannot be typed into, first date and second delay item chosen.
QComboBox* dateCombo(TabPage* page, const char* name, const QRect& rect) {
    auto* combo = place<QComboBox>(page, name, rect);
    combo->addItems(kDateItems);
    combo->setCurrentIndex(0);
    combo->setAccessibleName(QStringLiteral("获取时间段"));
    page->design(combo, rect);
    return combo;
}

QComboBox* delayCombo(TabPage* page, const char* name, const QRect& rect) {
    auto* combo = place<QComboBox>(page, name, rect);
    combo->addItems(kDelayItems);
    combo->setCurrentIndex(1);
    combo->setAccessibleName(QStringLiteral("延时"));
    page->design(combo, rect);
    return combo;
}

// Places a control on a page and registers its rectangle with the page. The text is set only for
// controls that have setText and only when it is not empty, so group boxes and edits go through
// the same helper.
template <class Control>
Control* onPage(TabPage* page, const char* name, const QRect& rect, const QString& text = {}) {
    auto* control = place<Control>(page, name, rect);
    if constexpr (requires { control->setText(text); }) {
        if (!text.isEmpty()) control->setText(text);
    }
    page->design(control, rect);
    return control;
}

QPlainTextEdit* keywordBox(TabPage* page, const char* name, const QRect& rect,
                           const QString& purpose) {
    auto* edit = onPage<QPlainTextEdit>(page, name, rect);
    edit->setAccessibleName(purpose);
    // Tab moves focus out of the box instead of inserting a tab character among the keywords.
    edit->setTabChangesFocus(true);
    return edit;
}

QToolButton* exportButton(TabPage* page, const char* name, const QRect& rect) {
    auto* button = onPage<QToolButton>(page, name, rect);
    button->setIcon(ui::exportIcon());
    button->setIconSize(QSize(44, 44));
    button->setAutoRaise(true);
    button->setAccessibleName(QStringLiteral("导出到表格"));
    button->setToolTip(QStringLiteral("导出到表格"));
    return button;
}

// The text of a multi-line edit box with CR LF line ends, as the jobs split it.
Text editText(const QPlainTextEdit* edit) {
    QString text = edit->toPlainText();
    // For example, "a\nb" becomes "a\r\nb".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return toText(text);
}

QMenu* contextMenu(QWidget* owner, const QString& title, const QStringList& items) {
    auto* menu = new QMenu(title, owner);
    menu->setObjectName(title);
    // Each action is named after its text; bindListCommands later looks up the command by that
    // text.
    for (const QString& item : items) menu->addAction(item)->setObjectName(item);
    return menu;
}

CheckListView* resultList(TabPage* page, ResultListKind kind, const QRect& rect,
                          RangeCheckState& range) {
    // The same range state is passed here and to the menu commands bound later for this list, so
    // both work on one shared state.
    CheckListView* list = lists::createResultList(kind, page);
    lists::connectResultList(list, kind, range);
    page->design(list, rect);
    return list;
}

}  // namespace

AdvancedWindow::AdvancedWindow(const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), runner_(clock) {
    setObjectName(QStringLiteral("高级功能"));
    setWindowTitle(QStringLiteral("高级功能-涉及抓取直通车数据"));
    // The designed frame is 1030 x 687 at 50,50; this is its client area.
    setGeometry(50, 50, 1022, 640);

    // The tab control starts 8 pixels down; page rectangles below are given in this control's
    // coordinates, not the page area's.
    tabs_ = place<QTabWidget>(this, "高级选择夹4", QRect(0, 8, 1016, 584));
    const QString titles[] = {QStringLiteral("地域透视"), QStringLiteral("关键词批量查询"),
                              QStringLiteral("标准推广计划"), QStringLiteral("直通车关键词获取")};
    TabPage* pages[4];
    // Pages are added in title order, so page(index) and the build calls below use indexes 0 to 3
    // in that order.
    for (int i = 0; i < 4; ++i) {
        pages[i] = new TabPage(tabs_, titles[i]);
        tabs_->addTab(pages[i], titles[i]);
    }
    buildRegionalPage(pages[0]);
    buildBatchPage(pages[1]);
    buildStandardPlanPage(pages[2]);
    buildRelatedPage(pages[3]);

    status_ = place<QLabel>(this, "透明标签5", QRect(6, 600, 712, 32));
    status_->setText(toQString(jobtext::readyStatus()));
    // Plain text keeps status texts from ever being read as rich text.
    status_->setTextFormat(Qt::PlainText);

    auto* back = place<QPushButton>(this, "按钮2", QRect(856, 600, 160, 24));
    back->setText(QStringLiteral("返回主页"));
    // Does nothing until setReturnToMain supplies a callback.
    connect(back, &QPushButton::clicked, this, [this] {
        if (bringUpMainWindow_) bringUpMainWindow_();
    });

    // Must follow the page builders: bindListCommands reads the lists they created, the menus
    // built here and the export buttons by name.
    buildMenus();
    bindListCommands();
}

AdvancedWindow::~AdvancedWindow() {
    // Jobs are stopped while every member still exists, because workers post to this window and
    // wait on it.
    shutdownJobs();
}

void AdvancedWindow::buildRegionalPage(QWidget* widget) {
    // The cast holds because the constructor passes only TabPage objects.
    auto* page = static_cast<TabPage*>(widget);
    regionalKeywords_ =
        keywordBox(page, "编辑框8", QRect(7, 36, 280, 36), QStringLiteral("关键词"));
    auto* start =
        onPage<QPushButton>(page, "按钮8", QRect(307, 34, 112, 40), QStringLiteral("开始查询"));
    connect(start, &QPushButton::clicked, this, [this] { startJob(JobKind::Regional); });
    onPage<QLabel>(page, "透明标签42", QRect(10, 102, 64, 16), QStringLiteral("获取时间段："));
    regionalDates_ = dateCombo(page, "组合框12", QRect(83, 101, 104, 20));
    regionalDelays_ = delayCombo(page, "组合框15", QRect(200, 101, 104, 20));
    exportButton(page, "图形按钮11", QRect(498, 40, 55, 55));
    onPage<QLabel>(page, "透明标签45", QRect(496, 102, 64, 16), QStringLiteral("导出到表格"));
    mergeMode_ = onPage<QCheckBox>(page, "选择框2", QRect(576, 102, 104, 24),
                                   QStringLiteral("自动合并数据"));
    regionalList_ =
        resultList(page, ResultListKind::Regional, QRect(4, 136, 1004, 440), regionalRange_);
    attachRegionalPicture(page, regionalList_);
}

void AdvancedWindow::buildBatchPage(QWidget* widget) {
    auto* page = static_cast<TabPage*>(widget);
    batchKeywords_ = keywordBox(page, "编辑框9", QRect(7, 36, 280, 36), QStringLiteral("关键词"));
    auto* start =
        onPage<QPushButton>(page, "按钮10", QRect(307, 34, 112, 40), QStringLiteral("开始查询"));
    // The batch start goes through startBatchJob, which refuses an empty keyword box and resets
    // pause and stop before starting.
    connect(start, &QPushButton::clicked, this, [this] { startBatchJob(); });
    onPage<QLabel>(page, "透明标签43", QRect(9, 103, 64, 16), QStringLiteral("获取时间段："));
    batchDates_ = dateCombo(page, "组合框13", QRect(82, 102, 104, 20));
    batchDelays_ = delayCombo(page, "组合框14", QRect(206, 102, 104, 20));
    exportButton(page, "图形按钮9", QRect(474, 40, 55, 55));
    onPage<QLabel>(page, "透明标签44", QRect(472, 102, 64, 16), QStringLiteral("导出到表格"));
    auto* group = onPage<QGroupBox>(page, "分组框4", QRect(562, 36, 144, 80));
    group->setTitle(QStringLiteral("选择数据"));
    struct Box {
        const char* name;
        QRect rect;
        const char* text;
    };
    const Box boxes[] = {{"选择框3", QRect(15, 24, 56, 16), "站内"},
                         {"选择框4", QRect(15, 48, 56, 16), "站外"},
                         {"选择框5", QRect(80, 27, 56, 16), "无线"},
                         {"选择框6", QRect(81, 49, 56, 16), "PC"}};
    batchList_ = resultList(page, ResultListKind::Batch, QRect(4, 136, 1004, 440), batchRange_);
    // Each box shows or hides the seven columns of its traffic group.
    const int firstColumns[] = {2, 9, 23, 16};
    // The column order follows the boxes: 站内 2, 站外 9, 无线 23 and PC 16, which match kInSiteColumn,
    // kOffSiteColumn, kWirelessColumn and kPcColumn.
    for (int i = 0; i < 4; ++i) {
        const Box& b = boxes[i];
        // The boxes are children of the group box and use its coordinates; they are not registered
        // with the page.
        auto* box = place<QCheckBox>(group, b.name, b.rect);
        box->setText(QString::fromUtf8(b.text));
        box->setChecked(true);
        const int first = firstColumns[i];
        // Unchecking sets the group's seven columns to width 0 (first 9 hides columns 9 to 15);
        // checking sets them back to 120, not to any earlier width.
        connect(box, &QCheckBox::clicked, this, [this, first](bool checked) {
            for (int c = first; c < first + 7; ++c)
                batchList_->setListColumnWidth(c, checked ? 120 : 0);
        });
    }
}

void AdvancedWindow::buildStandardPlanPage(QWidget* widget) {
    auto* page = static_cast<TabPage*>(widget);
    // Shown as designed; nothing is bound to these controls.
    onPage<QPushButton>(page, "按钮11", QRect(592, 63, 112, 40), QStringLiteral("更新数据"));
    auto* plans = new CheckListView({}, page);
    plans->setObjectName(QStringLiteral("超级列表框7"));
    plans->setAccessibleDescription(QStringLiteral("超级列表框7"));
    plans->setAccessibleName(QStringLiteral("标准推广计划"));
    page->design(plans, QRect(4, 136, 712, 392));
}

void AdvancedWindow::buildRelatedPage(QWidget* widget) {
    auto* page = static_cast<TabPage*>(widget);
    relatedKeywords_ =
        keywordBox(page, "编辑框21", QRect(8, 42, 280, 36), QStringLiteral("关键词"));
    auto* start =
        onPage<QPushButton>(page, "按钮34", QRect(308, 38, 112, 40), QStringLiteral("开始查询"));
    connect(start, &QPushButton::clicked, this, [this] { startJob(JobKind::Related); });
    onPage<QLabel>(page, "透明标签37", QRect(9, 110, 64, 16), QStringLiteral("获取时间段："));
    relatedDates_ = dateCombo(page, "组合框26", QRect(82, 109, 104, 20));
    relatedDelays_ = delayCombo(page, "组合框27", QRect(199, 109, 104, 20));
    exportButton(page, "图形按钮1", QRect(451, 40, 55, 55));
    onPage<QLabel>(page, "透明标签1", QRect(449, 102, 64, 16), QStringLiteral("导出到表格"));
    onPage<QLabel>(page, "透明标签38", QRect(555, 48, 88, 24));
    relatedList_ =
        resultList(page, ResultListKind::Related, QRect(3, 142, 765, 426), relatedRange_);
    auto* group = onPage<QGroupBox>(page, "分组框12", QRect(777, 138, 216, 430));
    group->setTitle(QStringLiteral("删除词表及操作"));
    // readInputs returns this box's text for both the filter and the deduplicate kind.
    wordList_ = place<QPlainTextEdit>(group, "编辑框22", QRect(6, 22, 200, 358));
    wordList_->setAccessibleName(QStringLiteral("删除词表"));
    wordList_->setTabChangesFocus(true);
    auto* filter = place<QPushButton>(group, "按钮36", QRect(5, 381, 96, 40));
    filter->setText(QStringLiteral("筛选"));
    // Filter and deduplicate share filterLock through runLockOf's default branch.
    connect(filter, &QPushButton::clicked, this, [this] { startJob(JobKind::Filter); });
    auto* dedup = place<QPushButton>(group, "按钮35", QRect(109, 382, 96, 40));
    dedup->setText(QStringLiteral("去重"));
    connect(dedup, &QPushButton::clicked, this, [this] { startJob(JobKind::Deduplicate); });
}

void AdvancedWindow::buildMenus() {
    regionalMenu_ = contextMenu(this, QStringLiteral("地域透视"),
                                {QStringLiteral("复制勾选数据"), QStringLiteral("全选数据"),
                                 QStringLiteral("全部取消选中"), QStringLiteral("区间勾选")});
    batchMenu_ =
        contextMenu(this, QStringLiteral("关键词批量查询"),
                    {QStringLiteral("清空"), QStringLiteral("暂停"), QStringLiteral("开始"),
                     QStringLiteral("结束"), QStringLiteral("全选"), QStringLiteral("反选"),
                     QStringLiteral("复制勾选"), QStringLiteral("区间勾选数据")});
    relatedMenu_ = contextMenu(this, QStringLiteral("直通车关键词获取"),
                               {QStringLiteral("清空关键词"), QStringLiteral("全选关键词"),
                                QStringLiteral("区间选择关键词"), QStringLiteral("反选关键词"),
                                QStringLiteral("复制勾选关键词")});
    // The actions are indexed by the item order above: 1 is 暂停, 2 is 开始 and 3 is 结束. Reordering
    // the items would bind the wrong ones.
    const QList<QAction*> batch = batchMenu_->actions();
    connect(batch[1], &QAction::triggered, this, [] { requestPause(); });
    connect(batch[2], &QAction::triggered, this, [] { requestResume(); });
    connect(batch[3], &QAction::triggered, this, [] { requestStop(); });
}

void AdvancedWindow::bindListCommands() {
    struct Binding {
        CheckListView* list;
        QMenu* menu;
        RangeCheckState* range;
        const char* exportButton;
    };
    const Binding bindings[] = {
        {regionalList_, regionalMenu_, &regionalRange_, "图形按钮11"},
        {batchList_, batchMenu_, &batchRange_, "图形按钮9"},
        {relatedList_, relatedMenu_, &relatedRange_, "图形按钮1"},
    };
    // An item gets a command only where listCommandFor returns one; items without one stay
    // unconnected here.
    for (const Binding& b : bindings) {
        CheckListView* list = b.list;
        RangeCheckState* range = b.range;
        list->setContextMenu(b.menu);
        for (QAction* action : b.menu->actions()) {
            const QString item = action->text();
            const std::function<void()> command = lists::listCommandFor(item, list, this, *range);
            if (command) connect(action, &QAction::triggered, this, command);
        }
        // Found by the object names given in the page builders, so those names must match.
        auto* exportButton = findChild<QToolButton*>(QString::fromUtf8(b.exportButton));
        connect(exportButton, &QToolButton::clicked, this,
                [this, list] { lists::exportList(list, this); });
    }
}

void AdvancedWindow::setJob(JobKind kind, JobBody body, JobBody beforeLock) {
    // A later call for the same kind replaces the earlier registration.
    jobs_[static_cast<int>(kind)] = {std::move(body), std::move(beforeLock)};
}

void AdvancedWindow::setReturnToMain(std::function<void()> bringUpMainWindow) {
    bringUpMainWindow_ = std::move(bringUpMainWindow);
}

void AdvancedWindow::setLoginCaptionSetter(std::function<void(const Text&)> setter) {
    setLoginCaption_ = std::move(setter);
}

void AdvancedWindow::setStatusText(const Text& text) {
    // Not waited for: the worker goes on while the label catches up, texts in call order.
    calls_.post([this, text] {
        status_->setText(toQString(text));
        emit statusTextShown(status_->text());
    });
}

// Runs work later on the window thread without waiting for it.
void AdvancedWindow::postToWindow(std::function<void()> work) {
    calls_.post(std::move(work));
}

// Called from a worker: the controls are read on the window thread while the worker waits. Kinds
// without date or delay controls leave those fields at their defaults.
JobInputs AdvancedWindow::readInputs(JobKind kind) {
    JobInputs inputs;
    calls_.runAndWait([&] {
        switch (kind) {
            case JobKind::Regional:
                inputs.keywords = editText(regionalKeywords_);
                inputs.dateChoice = regionalDates_->currentIndex();
                inputs.delayChoice = regionalDelays_->currentIndex();
                inputs.mergeMode = mergeMode_->isChecked();
                break;
            case JobKind::Batch:
                inputs.keywords = editText(batchKeywords_);
                inputs.dateChoice = batchDates_->currentIndex();
                inputs.delayChoice = batchDelays_->currentIndex();
                break;
            case JobKind::Related:
                inputs.keywords = editText(relatedKeywords_);
                inputs.dateChoice = relatedDates_->currentIndex();
                inputs.delayChoice = relatedDelays_->currentIndex();
                break;
            case JobKind::Filter:
            case JobKind::Deduplicate:
                inputs.keywords = editText(wordList_);
                break;
        }
    });
    return inputs;
}

JobSurface AdvancedWindow::surfaceFor(JobKind kind) {
    JobSurface surface;
    // Inputs are read when the job asks for them, so a run sees the controls as they are at that
    // moment, not at the click.
    surface.readInputs = [this, kind] { return readInputs(kind); };
    surface.setStatus = [this](const Text& text) { setStatusText(text); };
    surface.setLoginCaption = [this](const Text& text) {
        // Waits for the window thread, so the caption is set before the job goes on.
        calls_.runAndWait([&] {
            if (setLoginCaption_) setLoginCaption_(text);
        });
    };
    switch (kind) {
        case JobKind::Regional:
            surface.list = regionalList_;
            break;
        case JobKind::Batch:
            surface.list = batchList_;
            break;
        // The filter and deduplicate kinds fall here and work on the related keyword list.
        default:
            surface.list = relatedList_;
            break;
    }
    surface.showMessage = [this](const Text& text) {
        // Not waited for, so a job never hangs on the box; none pops up while closing.
        calls_.post([this, text] {
            if (!closing_) ui::seams().message(this, toQString(text));
        });
    };
    return surface;
}

// Filter and deduplicate both take filterLock; every other kind has its own run lock.
std::mutex& AdvancedWindow::runLockOf(JobKind kind) const {
    QueryRunControl& s = queryRunControl();
    switch (kind) {
        case JobKind::Regional:
            return s.regionalRunLock;
        case JobKind::Batch:
            return s.batchRunLock;
        case JobKind::Related:
            return s.relatedRunLock;
        default:
            return s.filterLock;
    }
}

// Kinds with no registered body are ignored.
void AdvancedWindow::startJob(JobKind kind) {
    const RegisteredJob& registered = jobs_[static_cast<int>(kind)];
    if (!registered.body) return;
    JobStart start;
    start.beforeLock = registered.beforeLock;
    start.body = registered.body;
    launch(kind, std::move(start));
}

void AdvancedWindow::startRunOf(JobKind kind, JobBody body) {
    // Batch runs started here also get fresh pause and stop flags, and no step runs before the
    // lock.
    if (kind == JobKind::Batch) resetPauseAndStop();
    JobStart start;
    start.body = std::move(body);
    launch(kind, std::move(start));
}

void AdvancedWindow::launch(JobKind kind, JobStart start) {
    start.runLock = &runLockOf(kind);
    // Only regional and batch runs get "数据处理完毕" from the runner; the others set their own final
    // status.
    start.writesFinishedText = kind == JobKind::Regional || kind == JobKind::Batch;
    start.surface = surfaceFor(kind);
    // Every run goes past the hook, whatever started it (the history keeps them all).
    if (jobStartHook_) jobStartHook_(kind, start);
    runner_.start(std::move(start));
}

QString AdvancedWindow::statusText() const {
    return status_->text();
}

QWidget* AdvancedWindow::page(int index) const {
    return tabs_->widget(index);
}

void AdvancedWindow::startBatchJob() {
    // Only an empty box is refused; text made only of blanks or line breaks still starts a run.
    if (batchKeywords_->toPlainText().isEmpty()) {
        ui::seams().message(this, QStringLiteral("请您输入需要查询的关键词"));
        return;
    }
    // The flags are reset first so that a 暂停 or 结束 left from an earlier run does not carry into
    // this one.
    resetPauseAndStop();
    startJob(JobKind::Batch);
}

void AdvancedWindow::shutdownJobs() {
    // Set first, so messages that running jobs post are no longer shown.
    closing_ = true;
    // While waiting, the callback processes events for up to 5 ms per call, so the calls workers
    // post or wait on can complete and the workers can finish.
    runner_.shutdown([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
}

}  // namespace korvalo
