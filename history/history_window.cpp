/*
 * Shows the history store in four tabs: saved runs filtered by job, keyword and shop; one opened
 * run as a result list; a keyword's values across runs as a table and chart; and two runs of one
 * job compared key by key. Every store read goes through runOffTheWindowThread with a cancel that
 * calls cancelReads(), and its lastStatus() then goes to the service. runs_ matches the run list
 * row for row. allRuns_ holds the unfiltered listing and feeds runById, the compare boxes and the
 * keyword completions. reloadRuns refreshes both and runs again whenever the window is activated
 * after the service has saved more runs.
 */
#include "history/history_window.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <algorithm>
#include <cmath>
#include <functional>

#include "history/column_choice.h"
#include "history/history_lists.h"
#include "history/history_rows.h"
#include "history/history_service.h"
#include "history/series_chart.h"
#include "history/series_days.h"
#include "insight/root_analysis_window.h"
#include "insight/root_comparison_window.h"
#include "lists/check_list_view.h"
#include "lists/column_sort.h"
#include "lists/keyword_marks.h"
#include "lists/list_commands.h"
#include "lists/result_list_widgets.h"
#include "lists/trend_command.h"
#include "pictures/picture_export.h"
#include "pictures/regional_picture.h"
#include "text/code_page.h"
#include "text/numbers.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::history {
namespace {

using lists::CheckListView;
using lists::ResultListKind;

// The order here is the index order of the series and compare job boxes, and of the run list's job
// filter shifted by one for its "全部" item. seriesJob(), compareJob(), showTrendOf and
// compareCheckedRuns all index into or search this array, so reordering it changes what each box
// item means.
const HistoryJob kJobs[] = {HistoryJob::Regional, HistoryJob::Batch, HistoryJob::Related};

// Gives the job's display name for the boxes, the run list and captions; a stored number outside
// the three jobs gives an empty name.
QString jobName(HistoryJob job) {
    switch (job) {
        case HistoryJob::Regional:
            return QStringLiteral("地域透视");
        case HistoryJob::Batch:
            return QStringLiteral("关键词批量查询");
        case HistoryJob::Related:
            return QStringLiteral("直通车关键词获取");
    }
    return {};
}

// Gives the run list's and caption's word for how a run ended; a value outside the enum shows as
// empty.
QString endingName(RunEnding ending) {
    switch (ending) {
        case RunEnding::Finished:
            return QStringLiteral("完成");
        case RunEnding::Stopped:
            return QStringLiteral("已停止");
        case RunEnding::LoginExpired:
            return QStringLiteral("登录失效");
        case RunEnding::Closed:
            return QStringLiteral("已关闭");
    }
    return {};
}

// Picks the result-list kind used to show a stored run; a job number outside the enum falls back
// to the batch list.
ResultListKind listKindOf(HistoryJob job) {
    switch (job) {
        case HistoryJob::Regional:
            return ResultListKind::Regional;
        case HistoryJob::Batch:
            return ResultListKind::Batch;
        case HistoryJob::Related:
            return ResultListKind::Related;
    }
    return ResultListKind::Batch;
}

// Store filters and list cells take GBK Text, so every string typed or built in Qt passes through
// here first.
Text gbk(const QString& text) {
    return toText(text);
}

// Joins the typed-in keywords with a full-width comma for the run list, the captions and runLabel.
QString keywordsText(const RunInfo& info) {
    QStringList words;
    for (const Text& k : info.keywords) words << toQString(k);
    return words.join(QStringLiteral("，"));
}

// Gives the label used in the compare boxes and the root comparison window. For example, a batch
// run started "2016-03-10 09:30:00" with 30 characters of joined keywords and 120 rows gives the
// time, "关键词批量查询", the first 24 characters plus "…", and "（120行）".
QString runLabel(const RunInfo& info) {
    QString words = keywordsText(info);
    if (words.size() > 24) words = words.left(24) + QStringLiteral("…");
    return QStringLiteral("%1  %2  %3（%4行）")
        .arg(toQString(info.startedAt), jobName(info.job), words)
        .arg(info.rowCount);
}

// Creates the push button with an object name so it can be found by that name later.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

// Sets the object name, and the accessible name only when a purpose is given; returns the control
// so it can be assigned in one line.
template <class Control>
Control* named(Control* control, const char* name, const QString& purpose = {}) {
    control->setObjectName(QString::fromUtf8(name));
    if (!purpose.isEmpty()) control->setAccessibleName(purpose);
    return control;
}

// Gives the new value minus the old, rounded to six decimals so float noise does not show; it is
// empty when either cell held no number. For example, 12.5 to 13.1 gives 0.6 rather than a long
// tail of digits.
Text changeText(const std::optional<double>& from, const std::optional<double>& to) {
    if (!from || !to) return {};
    return numberText(std::round((*to - *from) * 1e6) / 1e6);
}

// Gives the change as a percent with two decimals, measured against the old value's magnitude so a
// negative base keeps the sign of the change. For example, 200 to 150 gives
// round(-50/200*10000)/100 = -25 followed by "%", and -4 to -2 gives 50. An old value of 0 gives
// empty, which avoids a division by zero.
Text changeRateText(const std::optional<double>& from, const std::optional<double>& to) {
    if (!from || !to || *from == 0) return {};
    return numberText(std::round((*to - *from) / std::fabs(*from) * 10000) / 100) + "%";
}

}  // namespace

// Builds the four pages in tab order. openRun, showTrendOf and compareCheckedRuns switch to tabs
// 1, 2 and 3 by index, so the order matters.
HistoryWindow::HistoryWindow(HistoryService& service, QWidget* parent)
    : QWidget(parent, Qt::Window), service_(service) {
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(QStringLiteral("历史数据"));
    resize(1020, 660);
    auto* layout = new QVBoxLayout(this);
    tabs_ = named(new QTabWidget(this), "historyTabs");
    layout->addWidget(tabs_);
    tabs_->addTab(buildRunsPage(), QStringLiteral("查询记录"));
    tabs_->addTab(buildRunPage(), QStringLiteral("查询结果"));
    tabs_->addTab(buildSeriesPage(), QStringLiteral("关键词走势"));
    tabs_->addTab(buildComparePage(), QStringLiteral("两次对比"));

    // A keyword's trend one click away from every list of keywords here.
    const auto compared = [this] { return comparedJob_; };
    // These trend commands are added only after the pages exist, because the lists they attach to
    // are made there. In the compare table the keyword is column 0 and the province column 1; the
    // word lists have no place column (-1). The job comes from comparedJob_, the job of the last
    // comparison, not from what the job box shows now.
    addTrendCommandTo(compareTable_, 0, 1, compared);
    addTrendCommandTo(addedWords_, 0, -1, compared);
    addTrendCommandTo(goneWords_, 0, -1, compared);
}

// A list without a context menu gets no command. The job function is called only when the command
// is chosen, so it reports the job current at that moment.
void HistoryWindow::addTrendCommandTo(lists::CheckListView* list, int keywordColumn,
                                      int placeColumn, std::function<HistoryJob()> job) {
    if (!list->contextMenu()) return;
    lists::addTrendCommand(
        list->contextMenu(), list, keywordColumn, placeColumn,
        [this, job = std::move(job)](const QString& keyword, const QString& place) {
            showTrendOf(job(), keyword, place);
        });
}

// An empty box reports index -1, which the clamp turns into 0, the regional job.
HistoryJob HistoryWindow::seriesJob() const {
    return kJobs[std::clamp(seriesJob_->currentIndex(), 0, 2)];
}

HistoryJob HistoryWindow::compareJob() const {
    return kJobs[std::clamp(compareJob_->currentIndex(), 0, 2)];
}

// Searches only the last unfiltered listing. The pointer stays valid only until the next
// reloadRuns replaces allRuns_.
const RunInfo* HistoryWindow::runById(RunId id) const {
    for (const RunInfo& info : allRuns_)
        if (info.id == id) return &info;
    return nullptr;
}

// While a reload has fallen back to the local file, every read goes there too, so opened and
// compared runs come from the same store that was listed. With history off it returns null after a
// message that tells whether the setting or a failure turned it off.
HistoryStore* HistoryWindow::storeOrSay() {
    if (HistoryStore* store = service_.store()) return listedFrom_ ? listedFrom_ : store;
    ui::seams().message(this,
                        service_.switchedOff()
                            ? QStringLiteral("历史记录已在设置中关闭。")
                            : QStringLiteral("历史数据不可用，本次运行不保存也不显示历史数据。"));
    return nullptr;
}

// A failure goes to the service, which turns history off for a damaged file and reports any other
// error.
void HistoryWindow::checkStatus(HistoryStore* store) {
    const HistoryStatus status = store->lastStatus();
    if (!status.ok()) service_.note(status);
}

QWidget* HistoryWindow::buildRunsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("任务："), page));
    jobFilter_ = named(new QComboBox(page), "runJobFilter", QStringLiteral("任务"));
    jobFilter_->addItem(QStringLiteral("全部"));
    for (HistoryJob job : kJobs) jobFilter_->addItem(jobName(job));
    bar->addWidget(jobFilter_);
    bar->addWidget(new QLabel(QStringLiteral("关键词："), page));
    keywordFilter_ = named(new QLineEdit(page), "runKeywordFilter", QStringLiteral("关键词"));
    bar->addWidget(keywordFilter_, 1);
    bar->addWidget(new QLabel(QStringLiteral("店铺："), page));
    shopFilter_ = named(new QComboBox(page), "runShopFilter", QStringLiteral("店铺"));
    shopFilter_->addItem(QStringLiteral("全部店铺"));
    shopFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(shopFilter_);
    auto* find = button(page, "findRunsButton", QStringLiteral("查找"));
    bar->addWidget(find);
    layout->addLayout(bar);

    // The column order here must match the cells that reloadRuns builds for each run.
    runList_ = historyTable(page, "runList", QStringLiteral("查询记录"),
                            {{QStringLiteral("编号"), 60},
                             {QStringLiteral("查询时间"), 140},
                             {QStringLiteral("任务"), 110},
                             {QStringLiteral("关键词"), 300},
                             {QStringLiteral("行数"), 70},
                             {QStringLiteral("结束方式"), 80},
                             {QStringLiteral("时间段"), 160},
                             {QStringLiteral("店铺"), 110},
                             {QStringLiteral("电脑"), 110},
                             {QStringLiteral("用户"), 80}});
    bindListCommands(runList_, this, runsRange_,
                     {QStringLiteral("全选"), QStringLiteral("全部取消选中"),
                      QStringLiteral("反选"), QStringLiteral("区间勾选")});
    layout->addWidget(runList_, 1);

    auto* actions = new QHBoxLayout;
    auto* open = button(page, "openRunButton", QStringLiteral("打开所选"));
    auto* compare = button(page, "compareCheckedButton", QStringLiteral("对比勾选的两次"));
    auto* remove = button(page, "deleteRunsButton", QStringLiteral("删除勾选"));
    actions->addWidget(open);
    actions->addWidget(compare);
    actions->addStretch(1);
    // Team mode: how many runs of this copy the team database does not have yet.
    waitingLabel_ = named(new QLabel(page), "waitingToSendLabel", QStringLiteral("等待上传"));
    actions->addWidget(waitingLabel_);
    actions->addStretch(1);
    actions->addWidget(remove);
    // Refreshes the waiting-to-send label every second, because the sender thread changes the
    // count without telling the window. The timer belongs to the page.
    auto* waitingTimer = new QTimer(page);
    connect(waitingTimer, &QTimer::timeout, this, &HistoryWindow::showWaitingToSend);
    waitingTimer->start(1000);
    layout->addLayout(actions);

    connect(find, &QPushButton::clicked, this, &HistoryWindow::reloadRuns);
    connect(keywordFilter_, &QLineEdit::returnPressed, this, &HistoryWindow::reloadRuns);
    connect(jobFilter_, &QComboBox::activated, this, &HistoryWindow::reloadRuns);
    connect(shopFilter_, &QComboBox::activated, this, &HistoryWindow::reloadRuns);
    // With no row selected, the first row is opened. List rows are built from runs_ in the same
    // order, so a row index is also an index into runs_.
    const auto openSelected = [this] {
        int row = runList_->selectedRow();
        if (row < 0 && runList_->rowCount() > 0) row = 0;
        if (row >= 0 && row < static_cast<int>(runs_.size())) openRun(runs_[row].id);
    };
    connect(open, &QPushButton::clicked, this, openSelected);
    connect(runList_, &QAbstractItemView::doubleClicked, this, openSelected);
    connect(compare, &QPushButton::clicked, this, &HistoryWindow::compareCheckedRuns);
    connect(remove, &QPushButton::clicked, this, &HistoryWindow::deleteCheckedRuns);
    return page;
}

QWidget* HistoryWindow::buildRunPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    // Plain text keeps keywords containing markup-like characters from being read as rich text.
    runCaption_ =
        named(new QLabel(QStringLiteral("请在“查询记录”中打开一次查询。"), page), "runCaption");
    runCaption_->setTextFormat(Qt::PlainText);
    bar->addWidget(runCaption_, 1);
    auto* exportRows = button(page, "runExportButton", QStringLiteral("导出到表格"));
    bar->addWidget(exportRows);
    layout->addLayout(bar);
    // openRun puts each newly created result list in this layout after the previous one is
    // scheduled for deletion.
    runListHolder_ = new QVBoxLayout;
    layout->addLayout(runListHolder_, 1);
    // There is nothing to export until a run has been opened.
    connect(exportRows, &QPushButton::clicked, this, [this] {
        if (runRows_) lists::exportList(runRows_, this);
    });
    return page;
}

QWidget* HistoryWindow::buildSeriesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("关键词："), page));
    seriesKeyword_ = named(new QLineEdit(page), "seriesKeyword", QStringLiteral("关键词"));
    seriesKeyword_->setPlaceholderText(QStringLiteral("输入关键词，可从查询过的词中选"));
    // Completes from the keywords of the stored runs, anywhere in the word.
    keywordCompleter_ = new QCompleter(new QStringListModel(this), this);
    keywordCompleter_->setCaseSensitivity(Qt::CaseInsensitive);
    keywordCompleter_->setFilterMode(Qt::MatchContains);
    keywordCompleter_->setMaxVisibleItems(12);
    seriesKeyword_->setCompleter(keywordCompleter_);
    bar->addWidget(seriesKeyword_, 1);
    bar->addWidget(new QLabel(QStringLiteral("任务："), page));
    seriesJob_ = named(new QComboBox(page), "seriesJob", QStringLiteral("任务"));
    for (HistoryJob job : kJobs) seriesJob_->addItem(jobName(job));
    // Index 1 in kJobs is the batch job, the default here and on the compare page.
    seriesJob_->setCurrentIndex(1);
    bar->addWidget(seriesJob_);
    bar->addWidget(new QLabel(QStringLiteral("数据列："), page));
    // The column this choice reports is passed to keywordSeries; its title heads the value column
    // and the chart.
    seriesColumn_ = new ColumnChoice(page, "seriesColumnGroup", "seriesColumn");
    bar->addWidget(seriesColumn_->groups());
    bar->addWidget(seriesColumn_->figures());
    provinceLabel_ = new QLabel(QStringLiteral("省份："), page);
    bar->addWidget(provinceLabel_);
    seriesProvince_ = named(new QComboBox(page), "seriesProvince", QStringLiteral("省份"));
    bar->addWidget(seriesProvince_);
    auto* draw = button(page, "drawSeriesButton", QStringLiteral("查看走势"));
    bar->addWidget(draw);
    layout->addLayout(bar);

    auto* body = new QHBoxLayout;
    // Column 2's title is replaced in showSeriesOfPlace with the chosen data column's name.
    seriesTable_ = historyTable(page, "seriesTable", QStringLiteral("关键词走势表"),
                                {{QStringLiteral("日期"), 110},
                                 {QStringLiteral("查询时间"), 80},
                                 {QStringLiteral("数值"), 100}});
    bindListCommands(seriesTable_, this, seriesRange_, tableCommands());
    seriesTable_->setFixedWidth(330);
    body->addWidget(seriesTable_);
    chart_ = named(new QChartView(page), "seriesChart", QStringLiteral("关键词走势图"));
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumWidth(400);
    body->addWidget(chart_, 1);
    layout->addLayout(body, 1);

    auto* exports = new QHBoxLayout;
    exports->addStretch(1);
    auto* exportTable = button(page, "seriesExportButton", QStringLiteral("导出表格"));
    auto* exportPicture = button(page, "chartExportButton", QStringLiteral("导出图片"));
    exports->addWidget(exportTable);
    exports->addWidget(exportPicture);
    layout->addLayout(exports);

    // Clears the points first so that a table and chart drawn for another job never stay on the
    // page. The province box is shown and filled only for regional runs, the completions are
    // narrowed to the new job, and the now empty series is shown.
    const auto jobChanged = [this] {
        const HistoryJob job = seriesJob();
        // What was drawn belongs to the other job: nothing stale stays on the page.
        seriesPoints_.clear();
        seriesColumn_->setJob(job);
        provinceLabel_->setVisible(job == HistoryJob::Regional);
        seriesProvince_->setVisible(job == HistoryJob::Regional);
        seriesProvince_->clear();
        if (job == HistoryJob::Regional) fillAllProvinces();
        fillKeywordCompletions();
        showSeriesOfPlace();
    };
    // Running this once at construction sets up the column choice and the province box before any
    // run is listed; the completions are empty until the first reload.
    jobChanged();
    // The box is wired by currentIndexChanged, not activated, so showTrendOf setting it from code
    // also clears stale points before it draws.
    connect(seriesJob_, &QComboBox::currentIndexChanged, this, jobChanged);
    connect(draw, &QPushButton::clicked, this, &HistoryWindow::drawSeries);
    // Another column of the keyword drawn: drawn again at once.
    connect(seriesColumn_, &ColumnChoice::changed, this, [this] {
        if (!seriesPoints_.empty()) drawSeries();
    });
    connect(seriesKeyword_, &QLineEdit::returnPressed, this, &HistoryWindow::drawSeries);
    connect(seriesProvince_, &QComboBox::activated, this, &HistoryWindow::showSeriesOfPlace);
    connect(exportTable, &QPushButton::clicked, this,
            [this] { lists::exportList(seriesTable_, this); });
    connect(exportPicture, &QPushButton::clicked, this, &HistoryWindow::exportChart);
    return page;
}

QWidget* HistoryWindow::buildComparePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("任务："), page));
    compareJob_ = named(new QComboBox(page), "compareJob", QStringLiteral("任务"));
    for (HistoryJob job : kJobs) compareJob_->addItem(jobName(job));
    compareJob_->setCurrentIndex(1);
    bar->addWidget(compareJob_);
    bar->addWidget(new QLabel(QStringLiteral("较早一次："), page));
    olderRun_ = named(new QComboBox(page), "olderRun", QStringLiteral("较早一次"));
    // Long run labels must not widen the window: the boxes show what fits.
    olderRun_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    olderRun_->setMinimumContentsLength(16);
    bar->addWidget(olderRun_, 1);
    bar->addWidget(new QLabel(QStringLiteral("较新一次："), page));
    newerRun_ = named(new QComboBox(page), "newerRun", QStringLiteral("较新一次"));
    newerRun_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    newerRun_->setMinimumContentsLength(16);
    bar->addWidget(newerRun_, 1);
    bar->addWidget(new QLabel(QStringLiteral("数据列："), page));
    compareColumn_ = new ColumnChoice(page, "compareColumnGroup", "compareColumn");
    compareColumn_->setJob(compareJob());
    bar->addWidget(compareColumn_->groups());
    bar->addWidget(compareColumn_->figures());
    auto* start = button(page, "compareButton", QStringLiteral("开始对比"));
    bar->addWidget(start);
    layout->addLayout(bar);
    compareCaption_ = named(new QLabel(page), "compareCaption");
    compareCaption_->setTextFormat(Qt::PlainText);
    layout->addWidget(compareCaption_);

    auto* body = new QHBoxLayout;
    compareTable_ = historyTable(page, "compareTable", QStringLiteral("对比结果"),
                                 {{QStringLiteral("关键词"), 200},
                                  {QStringLiteral("省份"), 80},
                                  {QStringLiteral("旧值"), 110},
                                  {QStringLiteral("新值"), 110},
                                  {QStringLiteral("变化"), 110},
                                  {QStringLiteral("变化率"), 110}});
    bindListCommands(compareTable_, this, compareRange_, tableCommands());
    QStyledItemDelegate* colours = changeColours(compareTable_);
    // Columns 4 and 5, the change and the change rate, get the colouring delegate.
    compareTable_->setItemDelegateForColumn(4, colours);
    compareTable_->setItemDelegateForColumn(5, colours);
    // Clicks on the keyword and province headers are left out here. kTitles is indexed by column
    // and gives the title handed to the sort in GBK, and the selected row is passed along.
    connect(compareTable_, &CheckListView::headerClicked, this, [this](int column) {
        if (column < 2) return;
        static const char* const kTitles[] = {"", "", "旧值", "新值", "变化", "变化率"};
        const int selected = compareTable_->selectedRow();
        compareTable_->editRows(
            lists::CheckListModel::EditScope::Rows, [&](lists::ListStore& store) {
                lists::sortOnHeaderClick(store, column, utf8ToGbk(kTitles[column]), selected);
            });
    });
    body->addWidget(compareTable_, 3);
    auto* words = new QVBoxLayout;
    addedCaption_ = new QLabel(QStringLiteral("新出现的词"), page);
    addedWords_ = historyTable(page, "addedWords", QStringLiteral("新出现的词"),
                               {{QStringLiteral("新出现的词"), 200}});
    goneCaption_ = new QLabel(QStringLiteral("消失的词"), page);
    goneWords_ = historyTable(page, "goneWords", QStringLiteral("消失的词"),
                              {{QStringLiteral("消失的词"), 200}});
    // Both word lists share one range state.
    bindListCommands(addedWords_, this, wordsRange_, tableCommands());
    bindListCommands(goneWords_, this, wordsRange_, tableCommands());
    words->addWidget(addedCaption_);
    words->addWidget(addedWords_, 1);
    words->addWidget(goneCaption_);
    words->addWidget(goneWords_, 1);
    body->addLayout(words, 1);
    layout->addLayout(body, 1);

    auto* exports = new QHBoxLayout;
    exports->addStretch(1);
    auto* exportTable = button(page, "compareExportButton", QStringLiteral("导出对比表"));
    exports->addWidget(exportTable);
    auto* byRoot = button(page, "compareRootsButton", QStringLiteral("按词根对比"));
    // Putting the button at index 0 places it left of the stretch, apart from the export button.
    exports->insertWidget(0, byRoot);
    connect(byRoot, &QPushButton::clicked, this, &HistoryWindow::compareChosenRunsByRoot);
    layout->addLayout(exports);

    // This is wired to activated, which fires only on a user's choice. compareCheckedRuns sets
    // this box from code, so it must call setJob and fillCompareRuns itself.
    connect(compareJob_, &QComboBox::activated, this, [this] {
        compareColumn_->setJob(compareJob());
        fillCompareRuns();
    });
    connect(start, &QPushButton::clicked, this, &HistoryWindow::compareChosenRuns);
    connect(exportTable, &QPushButton::clicked, this,
            [this] { lists::exportList(compareTable_, this); });
    return page;
}

// Each box keeps its chosen run by id; findData gives -1 when that run is no longer listed for the
// job.
void HistoryWindow::fillCompareRuns() {
    const HistoryJob job = compareJob();
    for (QComboBox* box : {olderRun_, newerRun_}) {
        const QVariant chosen = box->currentData();
        box->clear();
        for (const RunInfo& info : allRuns_)
            if (info.job == job) box->addItem(runLabel(info), info.id);
        box->setCurrentIndex(box->findData(chosen));
    }
    // Unless two runs of the job are chosen already: the two newest (listed newest first).
    if (olderRun_->currentIndex() < 0 || newerRun_->currentIndex() < 0 ||
        olderRun_->currentIndex() == newerRun_->currentIndex()) {
        // allRuns_ is newest first. For example, with runs 9, 7 and 4 of the job and nothing kept,
        // the newer box takes 9 and the older takes 7; with a single run the older box stays
        // empty.
        newerRun_->setCurrentIndex(newerRun_->count() > 0 ? 0 : -1);
        olderRun_->setCurrentIndex(olderRun_->count() > 1 ? 1 : -1);
    }
}

// Completions come from the unfiltered runs of the series job only. Keywords are trimmed, empties
// and duplicates dropped, and the rest sorted without regard to case.
void HistoryWindow::fillKeywordCompletions() {
    QStringList words;
    const HistoryJob job = seriesJob();
    for (const RunInfo& info : allRuns_)
        if (info.job == job)
            for (const Text& k : info.keywords) words << toQString(k).trimmed();
    words.removeAll(QString());
    words.removeDuplicates();
    words.sort(Qt::CaseInsensitive);
    static_cast<QStringListModel*>(keywordCompleter_->model())->setStringList(words);
}

// Adds every map province not already listed, then restores the previous choice, or the first item
// when that choice is gone.
void HistoryWindow::fillAllProvinces() {
    const QString chosen = seriesProvince_->currentText();
    for (const regional::ProvinceTile& tile : regional::provinceTiles()) {
        const QString name = QString::fromUtf8(tile.shortName);
        if (seriesProvince_->findText(name) < 0) seriesProvince_->addItem(name);
    }
    const int again = seriesProvince_->findText(chosen);
    seriesProvince_->setCurrentIndex(again >= 0 ? again : 0);
}

// Setting the job box fires jobChanged when the index actually changes, so provinces are refilled
// before the given province is added and chosen. The keyword and province are set before
// drawSeries reads them.
void HistoryWindow::showTrendOf(HistoryJob job, const QString& keyword, const QString& province) {
    for (int i = 0; i < 3; ++i)
        if (kJobs[i] == job) seriesJob_->setCurrentIndex(i);
    seriesKeyword_->setText(keyword);
    if (job == HistoryJob::Regional && !province.isEmpty()) {
        if (seriesProvince_->findText(province) < 0) seriesProvince_->addItem(province);
        seriesProvince_->setCurrentIndex(seriesProvince_->findText(province));
    }
    tabs_->setCurrentIndex(2);
    drawSeries();
}

// Runs are listed again only when the window becomes active and the service has saved runs since
// the last listing.
void HistoryWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        service_.savedCount() != listedSaves_)
        reloadRuns();
}

// The saved count is taken before the read, so a save that finishes during it leads to one more
// reload on the next activation. Resetting listedFrom_ makes storeOrSay return the service's
// store, so the team's server is tried first on every reload.
void HistoryWindow::reloadRuns() {
    listedSaves_ = service_.savedCount();
    listedFrom_ = nullptr;  // the team's server first, each time
    HistoryStore* store = storeOrSay();
    runs_.clear();
    if (store) {
        RunFilter filter;
        // Job filter item 0 is "全部", so item n stands for kJobs[n - 1].
        if (jobFilter_->currentIndex() > 0) filter.job = kJobs[jobFilter_->currentIndex() - 1];
        filter.keyword = gbk(keywordFilter_->text().trimmed());
        if (shopFilter_->currentIndex() > 0) filter.shop = gbk(shopFilter_->currentText());
        // With a filter set, the store is read a second time without one so that allRuns_ still
        // holds every run. Unfiltered, the one listing serves both.
        const bool filtered = filter.job || !filter.keyword.empty() || !filter.shop.empty();
        runOffTheWindowThread(
            [&] {
                runs_ = store->listRuns(filter);
                allRuns_ = filtered ? store->listRuns({}) : runs_;
            },
            [store] { store->cancelReads(); }, this);
        // The results and lastStatus() are read only after runOffTheWindowThread has returned.
        const HistoryError error = store->lastStatus().error;
        HistoryStore* local = service_.localStore();
        // In this fallback the server's error is not passed to note(), so no message box appears.
        // Only the local file's status is checked.
        if (service_.teamMode() && local &&
            (error == HistoryError::ConnectionLost || error == HistoryError::CannotOpen)) {
            // The team's server is away: this copy's own runs, from the local file, until it
            // is back (the sender has said so once; no box at every look).
            listedFrom_ = local;
            runOffTheWindowThread([&] {
                runs_ = local->listRuns(filter);
                allRuns_ = filtered ? local->listRuns({}) : runs_;
            });
            checkStatus(local);
        } else {
            checkStatus(store);
        }
    } else {
        allRuns_.clear();
    }
    // The shops to choose from: those of the runs listed without a shop chosen.
    if (shopFilter_->currentIndex() <= 0) {
        QStringList shops;
        for (const RunInfo& info : runs_)
            if (!shops.contains(toQString(info.shop))) shops << toQString(info.shop);
        shops.sort();
        shopFilter_->clear();
        shopFilter_->addItem(QStringLiteral("全部店铺"));
        shopFilter_->addItems(shops);
    }
    showWaitingToSend();
    std::vector<std::vector<Text>> rows;
    rows.reserve(runs_.size());
    for (const RunInfo& info : runs_) {
        QString dates = toQString(info.dateFrom);
        // A one-day range shows a single date; otherwise "from 至 to".
        if (info.dateTo != info.dateFrom) dates += QStringLiteral(" 至 ") + toQString(info.dateTo);
        QString job = jobName(info.job);
        if (info.mergeMode) job += QStringLiteral("（合并）");
        rows.push_back({countText(info.id), info.startedAt, gbk(job), gbk(keywordsText(info)),
                        countText(info.rowCount), gbk(endingName(info.ending)), gbk(dates),
                        info.shop, info.machine, info.user});
    }
    runList_->deleteAllRows();
    runList_->appendRows(rows);

    // Compare boxes and completions are refilled last because both read the new allRuns_.
    fillCompareRuns();
    fillKeywordCompletions();
}

// The send count is shown only in team mode. While the local file is listed, a notice comes first,
// joined to any count by "；"; with nothing to say the label is empty.
void HistoryWindow::showWaitingToSend() {
    const long long waiting = service_.teamMode() ? service_.waitingToSend() : 0;
    QString text =
        waiting > 0 ? QStringLiteral("%1次查询等待上传到团队数据库").arg(waiting) : QString();
    if (listedFrom_)
        text = QStringLiteral("团队数据库暂时无法连接，显示的是本机的查询记录") +
               (text.isEmpty() ? QString() : QStringLiteral("；") + text);
    waitingLabel_->setText(text);
}

// Lists built later do not pick these up here: openRun attaches the marks to each new result list
// when a source has been set.
void HistoryWindow::setKeywordMarks(lists::KeywordMarkSource* marks) {
    marks_ = marks;
    for (lists::CheckListView* list : {compareTable_, addedWords_, goneWords_})
        lists::attachKeywordMarks(list, 0, marks);
}

// Reads the whole run off the window thread. Nothing changes on the page when the read fails or
// the run is gone.
void HistoryWindow::openRun(RunId id) {
    HistoryStore* store = storeOrSay();
    if (!store) return;
    std::optional<SavedRun> run;
    runOffTheWindowThread([&] { run = store->openRun(id); }, [store] { store->cancelReads(); },
                          this);
    checkStatus(store);
    if (!run) return;

    const ResultListKind kind = listKindOf(run->info.job);
    // The previous result list is deleted later rather than at once, because the call may come
    // from one of its own signals.
    if (runRows_) runRows_->deleteLater();
    runRows_ = lists::createResultList(kind, this);
    runRows_->setObjectName(QStringLiteral("runResultList"));
    lists::connectResultList(runRows_, kind, resultRange_);
    QMenu* menu = bindListCommands(runRows_, this, resultRange_, resultCommands(kind));
    if (kind != ResultListKind::Regional) insight::addRootAnalysisItem(menu, runRows_, kind, this);
    openedJob_ = run->info.job;
    // In regional lists the keyword is column 7 and the province column 1; other lists have the
    // keyword in column 1 and no place column.
    addTrendCommandTo(runRows_, kind == ResultListKind::Regional ? 7 : 1,
                      kind == ResultListKind::Regional ? 1 : -1, [this] { return openedJob_; });
    // The titles stored with the run replace the list's defaults, so the columns read as they did
    // when the run was saved.
    for (int c = 0; c < static_cast<int>(run->columnTitles.size()); ++c)
        runRows_->setColumnTitle(c, run->columnTitles[c]);
    if (marks_)
        lists::attachKeywordMarks(runRows_, kind == ResultListKind::Regional ? 7 : 1, marks_);
    runRows_->appendRows(run->rows);
    runListHolder_->addWidget(runRows_);
    runCaption_->setText(
        QStringLiteral("%1  %2  关键词：%3  %4行  %5")
            .arg(toQString(run->info.startedAt), jobName(run->info.job), keywordsText(run->info))
            .arg(run->info.rowCount)
            .arg(endingName(run->info.ending)));
    tabs_->setCurrentIndex(1);
}

// Stops at the shorter of the list and runs_, and keeps the list's order, which is newest first.
std::vector<RunId> HistoryWindow::checkedRunIds() {
    std::vector<RunId> ids;
    for (int r = 0; r < runList_->rowCount() && r < static_cast<int>(runs_.size()); ++r)
        if (runList_->checkState(r) == 1) ids.push_back(runs_[r].id);
    return ids;
}

// Deletion asks for confirmation first. Whether it works or fails, the runs are listed again, so
// the list shows what the store now holds.
void HistoryWindow::deleteCheckedRuns() {
    const std::vector<RunId> ids = checkedRunIds();
    if (ids.empty()) {
        ui::seams().message(this, QStringLiteral("请先勾选要删除的查询记录"));
        return;
    }
    HistoryStore* store = storeOrSay();
    if (!store) return;
    if (!ui::seams().askYesNo(
            this,
            QStringLiteral("确定删除勾选的 %1 次查询记录吗？删除后无法恢复。").arg(ids.size())))
        return;
    HistoryStatus status;
    runOffTheWindowThread([&] { status = store->deleteRuns(ids); });
    if (!status.ok()) service_.note(status);
    reloadRuns();
}

void HistoryWindow::compareCheckedRuns() {
    std::vector<RunId> ids = checkedRunIds();
    if (ids.size() != 2) {
        ui::seams().message(this, QStringLiteral("请勾选同一任务的两次查询再对比"));
        return;
    }
    // runById looks in allRuns_, which also holds runs that a filter hides from the list.
    const RunInfo* newer = runById(ids[0]);
    const RunInfo* older = runById(ids[1]);
    if (!newer || !older || newer->job != older->job) {
        ui::seams().message(this, QStringLiteral("只能对比同一任务的两次查询"));
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (kJobs[i] == newer->job) compareJob_->setCurrentIndex(i);
    // Setting the box from code does not fire activated, so the column choice and the run boxes
    // are updated here directly.
    compareColumn_->setJob(newer->job);
    fillCompareRuns();
    // Listed newest first: the second checked is the older one.
    olderRun_->setCurrentIndex(olderRun_->findData(ids[1]));
    newerRun_->setCurrentIndex(newerRun_->findData(ids[0]));
    tabs_->setCurrentIndex(3);
    compareChosenRuns();
}

// Reads the keyword's points for every place at once; showSeriesOfPlace then picks out one
// province without reading the store again.
void HistoryWindow::drawSeries() {
    HistoryStore* store = storeOrSay();
    if (!store) return;
    const Text keyword = gbk(seriesKeyword_->text().trimmed());
    if (keyword.empty()) {
        ui::seams().message(this, QStringLiteral("请输入要查看的关键词"));
        return;
    }
    const HistoryJob job = seriesJob();
    const int column = seriesColumn_->column();
    runOffTheWindowThread([&] { seriesPoints_ = store->keywordSeries(job, keyword, column); },
                          [store] { store->cancelReads(); }, this);
    checkStatus(store);
    if (job == HistoryJob::Regional) {
        // The map's provinces are listed from the start; places the map lacks join them.
        for (const SeriesPoint& p : seriesPoints_)
            if (seriesProvince_->findText(toQString(p.place)) < 0)
                seriesProvince_->addItem(toQString(p.place));
        // When no province is chosen, the province of the first point is chosen so that something
        // is drawn.
        if (seriesProvince_->currentIndex() < 0 && !seriesPoints_.empty())
            seriesProvince_->setCurrentIndex(
                seriesProvince_->findText(toQString(seriesPoints_.front().place)));
    }
    showSeriesOfPlace();
    // The message comes after the page is shown, so an empty search also clears the table and
    // chart.
    if (seriesPoints_.empty())
        ui::seams().message(this, QStringLiteral("历史数据中没有这个关键词的记录"));
}

// Points are matched on place, which is "" outside regional runs. seriesByDay arranges them by
// day; a day without a point shows "无数据" and an empty value.
void HistoryWindow::showSeriesOfPlace() {
    const HistoryJob job = seriesJob();
    const Text place = job == HistoryJob::Regional ? gbk(seriesProvince_->currentText()) : Text();
    std::vector<SeriesPoint> points;
    for (const SeriesPoint& p : seriesPoints_)
        if (p.place == place) points.push_back(p);
    const std::vector<SeriesDay> days = seriesByDay(points);

    seriesTable_->setColumnTitle(2, gbk(seriesColumn_->title()));
    std::vector<std::vector<Text>> rows;
    for (const SeriesDay& day : days) {
        if (day.point)
            rows.push_back({day.date, day.point->startedAt.substr(11), day.point->shown});
        else
            rows.push_back({day.date, gbk(QStringLiteral("无数据")), ""});
    }
    seriesTable_->deleteAllRows();
    seriesTable_->appendRows(rows);

    QString title =
        seriesKeyword_->text().trimmed() + QStringLiteral(" · ") + seriesColumn_->title();
    if (!place.empty()) title += QStringLiteral(" · ") + toQString(place);
    QChart* chart = seriesChart(days, title);
    // The new chart is set before the old one is deleted.
    QChart* old = chart_->chart();
    chart_->setChart(chart);
    delete old;
}

void HistoryWindow::exportChart() {
    // Exports what the chart view shows, grabbed as an image.
    ui::exportPicture(this, chart_->grab().toImage());
}

// Returns copies, so the pair remains usable after a later reload replaces allRuns_. Equal
// pointers mean the same run was chosen in both boxes.
std::optional<std::pair<RunInfo, RunInfo>> HistoryWindow::chosenRunPair() {
    const RunInfo* olderRun = runById(olderRun_->currentData().toLongLong());
    const RunInfo* newerRun = runById(newerRun_->currentData().toLongLong());
    if (!olderRun || !newerRun || olderRun == newerRun) {
        ui::seams().message(this, QStringLiteral("请选择两次不同的查询"));
        return std::nullopt;
    }
    return std::pair(*olderRun, *newerRun);
}

void HistoryWindow::compareChosenRuns() {
    HistoryStore* store = storeOrSay();
    if (!store) return;
    const std::optional<std::pair<RunInfo, RunInfo>> chosen = chosenRunPair();
    if (!chosen) return;
    const RunInfo& older = chosen->first;
    const RunInfo& newer = chosen->second;
    if (older.job != newer.job) {
        ui::seams().message(this, QStringLiteral("只能对比同一任务的两次查询"));
        return;
    }
    // Set before the read so the trend commands on the compare lists use this comparison's job.
    comparedJob_ = older.job;
    const int column = compareColumn_->column();
    RunComparison result;
    runOffTheWindowThread([&] { result = store->compareRuns(older.id, newer.id, column); },
                          [store] { store->cancelReads(); }, this);
    checkStatus(store);

    std::vector<std::vector<Text>> rows;
    rows.reserve(result.rows.size());
    for (const ComparedRow& r : result.rows)
        rows.push_back({r.keyword, r.place, r.oldShown, r.newShown,
                        changeText(r.oldValue, r.newValue),
                        changeRateText(r.oldValue, r.newValue)});
    compareTable_->deleteAllRows();
    compareTable_->appendRows(rows);
    // A width of 0 hides the province column for batch and related runs.
    compareTable_->setListColumnWidth(1, older.job == HistoryJob::Regional ? 80 : 0);
    // The value titles are reset to plain text on each comparison, whatever the header sorting has
    // set.
    compareTable_->setColumnTitle(2, gbk(QStringLiteral("旧值")));
    compareTable_->setColumnTitle(3, gbk(QStringLiteral("新值")));

    // Only related runs show the added and gone word lists.
    const bool related = older.job == HistoryJob::Related;
    for (QWidget* w : {static_cast<QWidget*>(addedCaption_), static_cast<QWidget*>(goneCaption_),
                       static_cast<QWidget*>(addedWords_), static_cast<QWidget*>(goneWords_)})
        w->setVisible(related);
    const auto fillWords = [](CheckListView* list, const std::vector<RowKey>& keys) {
        std::vector<std::vector<Text>> words;
        words.reserve(keys.size());
        for (const RowKey& k : keys) words.push_back({k.keyword});
        list->deleteAllRows();
        list->appendRows(words);
    };
    fillWords(addedWords_, result.added);
    fillWords(goneWords_, result.gone);
    addedCaption_->setText(QStringLiteral("新出现的词（%1）").arg(result.added.size()));
    goneCaption_->setText(QStringLiteral("消失的词（%1）").arg(result.gone.size()));
    compareCaption_->setText(
        QStringLiteral("%1  对比  %2：%3，共 %4 个相同的%5")
            .arg(toQString(older.startedAt), toQString(newer.startedAt), compareColumn_->title())
            .arg(result.rows.size())
            .arg(older.job == HistoryJob::Regional ? QStringLiteral("关键词和省份")
                                                   : QStringLiteral("关键词")));
}

}  // namespace korvalo::history

namespace korvalo::history {

// Opens both runs whole and shows their rows side by side in a separate window grouped by root.
// Regional runs are refused, and the newer run is read only if the older one was.
void HistoryWindow::compareChosenRunsByRoot() {
    HistoryStore* store = storeOrSay();
    if (!store) return;
    const std::optional<std::pair<RunInfo, RunInfo>> chosen = chosenRunPair();
    if (!chosen) return;
    const RunInfo& older = chosen->first;
    const RunInfo& newer = chosen->second;
    if (older.job != newer.job || older.job == HistoryJob::Regional) {
        ui::seams().message(
            this, QStringLiteral(
                      "按词根对比只用于同一任务（关键词批量查询或直通车关键词获取）的两次查询"));
        return;
    }
    std::optional<SavedRun> before, after;
    runOffTheWindowThread([&] {
        before = store->openRun(older.id);
        if (before) after = store->openRun(newer.id);
    });
    checkStatus(store);
    if (!before || !after) return;
    // The new window is parented to this one and receives the rows by move.
    auto* window = new insight::RootComparisonWindow(std::move(before->rows),
                                                     std::move(after->rows), listKindOf(older.job),
                                                     runLabel(older), runLabel(newer), this);
    window->show();
    window->raise();
}

}  // namespace korvalo::history
