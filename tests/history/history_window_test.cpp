// The history end to end: batch and related runs against the platform simulator are saved as
// they end, the window opened from the main window's menu lists them, opens one byte for byte,
// draws a keyword's series with its gaps and compares two runs.
#include "history/history_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <filesystem>
#include <fstream>

#include "advanced/history_wiring.h"
#include "advanced/run_recording.h"
#include "book/record_store.h"
#include "history/history_service.h"
#include "history/series_chart.h"
#include "history/sqlite_history_store.h"
#include "history_test_runs.h"
#include "lists/keyword_marks.h"
#include "queries/test_query_fixture.h"

namespace korvalo::testing {
namespace {

namespace fs = std::filesystem;
using history::HistoryJob;

std::string networkReply(const std::string& impressionInside, const std::string& ctrOutside) {
    const std::string item = R"(,"impressionRate":"12","impression":")";
    return R"({"code":"200","msg":"","result":[{"networkType":")" + platformText("站内") + "\"" +
           item + impressionInside +
           R"(","click":"30","ctr":"250","cvr":"100","avgPrice":"123","competition":"9"},)" +
           R"({"networkType":")" + platformText("站外") + "\"" + item +
           R"(500","click":"30","ctr":")" + ctrOutside +
           R"(","cvr":"100","avgPrice":"123","competition":"9"}]})";
}

std::string relatedReply(const std::vector<std::string>& words) {
    std::string out = R"({"code":"200","msg":"","result":{"relatedWords":[)";
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i ? ",{" : "{") + std::string(R"("word":")") + platformText(words[i]) +
               R"(","impression":")" + std::to_string(100 * (i + 1)) +
               R"(","click":"250","ctr":"523","cvr":"100","avgPrice":"123","competition":"7"})";
    return out + "]}}";
}

class HistoryWindowTest : public QueryJobsTest {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("korvalo-history-window-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        QueryJobsTest::SetUp();
        service = std::make_unique<history::HistoryService>(
            folder, true, [this](const Text& m) { historyMessages.push_back(gbkToUtf8(m)); });
        ASSERT_NE(service->store(), nullptr);
        mainWindow = std::make_unique<QMainWindow>();
        entry = new history::HistoryEntry(*mainWindow, *service);
        entry->attach(*window);
        ui::seams().askYesNo = [this](QWidget*, const QString& q) {
            questions.push_back(q.toStdString());
            return true;
        };
    }
    void TearDown() override {
        mainWindow.reset();  // the history window with it
        QueryJobsTest::TearDown();
        service.reset();
        fs::remove_all(folder);
    }

    void runBatch(const std::string& keywords) {
        type("编辑框9", keywords);
        click("按钮10");
        waitForJobs();
    }
    void runRelated(const std::string& seeds) {
        type("编辑框21", seeds);
        click("按钮34");
        waitForJobs();
    }
    history::HistoryWindow* openFromMenu() {
        for (QAction* menu : mainWindow->menuBar()->actions())
            if (menu->text() == QStringLiteral("历史数据"))
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == QStringLiteral("查看历史数据")) item->trigger();
        return entry->window();
    }
    template <class T>
    T* in(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static std::vector<std::vector<Text>> rowsOf(lists::CheckListView* list, int from = 0) {
        std::vector<std::vector<Text>> rows;
        for (int r = from; r < list->rowCount(); ++r) {
            std::vector<Text>& cells = rows.emplace_back();
            for (int c = 0; c < list->columnCount(); ++c) cells.push_back(list->cellText(r, c));
        }
        return rows;
    }

    fs::path folder;
    std::unique_ptr<history::HistoryService> service;
    std::unique_ptr<QMainWindow> mainWindow;
    history::HistoryEntry* entry = nullptr;
    std::vector<std::string> historyMessages;
    std::vector<std::string> questions;
};

TEST_F(HistoryWindowTest, RunsAreKeptAndTheWindowOpensSeriesAndComparesThem) {
    // An older batch run of the same keyword, three days before the simulated today.
    std::vector<Text> older(30, "1");
    older[1] = gbk("连衣裙");
    older[3] = "700";
    ASSERT_TRUE(
        service->store()->saveRun(runOf(HistoryJob::Batch, "2016-03-07 09:00:00", {older})).ok());

    fixReply(kNetworkPath, "连衣裙", networkReply("1000", "200"));
    fixReply(kNetworkPath, "羽绒服", networkReply("400", "300"));
    runBatch("连衣裙\n羽绒服");
    fixReply(kRelatedPath, "男装", relatedReply({"男装 春", "男装 夏季", "<b>男装</b>外套"}));
    runRelated("男装");
    const auto relatedRows = rowsOf(window->relatedList());
    // The second batch run moves the figures; the list keeps the first run's rows above.
    fixReply(kNetworkPath, "连衣裙", networkReply("1500", "150"));
    fixReply(kNetworkPath, "羽绒服", networkReply("300", "300"));
    runBatch("连衣裙\n羽绒服");
    lists::CheckListView* batch = window->batchList();
    ASSERT_EQ(batch->rowCount(), 4);
    const auto secondBatchRows = rowsOf(batch, 2);

    history::HistoryWindow* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto* runs = in<lists::CheckListView>(w, "runList");
    ASSERT_EQ(runs->rowCount(), 4);  // newest first
    EXPECT_EQ(cell(runs, 0, 2), "关键词批量查询");
    EXPECT_EQ(cell(runs, 0, 4), "2");  // this run's rows only
    EXPECT_EQ(cell(runs, 0, 5), "完成");
    EXPECT_EQ(cell(runs, 1, 2), "直通车关键词获取");
    EXPECT_EQ(cell(runs, 1, 3), "男装");
    EXPECT_EQ(cell(runs, 1, 6), "2016-3-9");

    // Filter by job.
    in<QComboBox>(w, "runJobFilter")->setCurrentIndex(3);
    in<QPushButton>(w, "findRunsButton")->click();
    ASSERT_EQ(runs->rowCount(), 1);
    in<QComboBox>(w, "runJobFilter")->setCurrentIndex(0);
    in<QPushButton>(w, "findRunsButton")->click();

    // The related run opens byte for byte as its list showed it.
    runs->setSelectedRow(1);
    in<QPushButton>(w, "openRunButton")->click();
    auto* opened = in<lists::CheckListView>(w, "runResultList");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(rowsOf(opened), relatedRows);
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    // The list commands work on it as on the advanced window.
    auto* checkAll = in<QAction>(w, "全选关键词");
    ASSERT_NE(checkAll, nullptr);
    checkAll->trigger();
    EXPECT_EQ(opened->checkState(2), 1);

    // 连衣裙's impressions (in-site) over time: 03-07, two missing days, 03-10.
    in<QLineEdit>(w, "seriesKeyword")->setText(QStringLiteral("连衣裙"));
    in<QComboBox>(w, "seriesJob")->setCurrentIndex(1);
    // The columns come grouped: traffic kind, then figure.
    auto* group = in<QComboBox>(w, "seriesColumnGroup");
    auto* column = in<QComboBox>(w, "seriesColumn");
    EXPECT_EQ(group->count(), 4);
    EXPECT_EQ(column->count(), 7);
    group->setCurrentIndex(group->findText(QStringLiteral("站内")));
    column->setCurrentIndex(column->findText(QStringLiteral("展现指数")));
    ASSERT_EQ(column->currentData().toInt(), 3);
    in<QPushButton>(w, "drawSeriesButton")->click();
    auto* series = in<lists::CheckListView>(w, "seriesTable");
    ASSERT_EQ(series->rowCount(), 4);
    EXPECT_EQ(cell(series, 0, 0), "2016-03-07");
    EXPECT_EQ(cell(series, 0, 2), "700");
    EXPECT_EQ(cell(series, 1, 2), "");
    EXPECT_EQ(cell(series, 2, 1), "无数据");
    EXPECT_EQ(series->cellText(3, 2), secondBatchRows[0][3]);  // the day's later run
    int lines = 0, points = 0;
    for (QAbstractSeries* s : w->chartView()->chart()->series())
        if (auto* line = qobject_cast<QLineSeries*>(s)) {
            ++lines;
            points += line->count();
        }
    EXPECT_EQ(lines, 2);  // the gap splits the line
    EXPECT_EQ(points, 2);

    // The table exports like the lists (tab text), the chart as a PNG picture.
    QString chosen;
    ui::seams().saveFile = [&](QWidget*, const ui::SaveDialogRequest&) {
        return ui::SaveDialogResult{chosen, {}};
    };
    chosen = QString::fromStdString((folder / "series.xls").string());
    in<QPushButton>(w, "seriesExportButton")->click();
    std::ifstream exported(folder / "series.xls", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(exported)), {});
    EXPECT_EQ(text.rfind(gbk("日期\t"), 0), 0u);
    EXPECT_NE(text.find("2016-03-07\t"), std::string::npos);
    chosen = QString::fromStdString((folder / "series").string());
    in<QPushButton>(w, "chartExportButton")->click();
    const QImage picture(QString::fromStdString((folder / "series.png").string()));
    EXPECT_EQ(picture.size(), w->chartView()->size());
    EXPECT_EQ(messages, (std::vector<std::string>{"导出成功", "导出成功"}));

    // The two batch runs compared: check both, compare.
    runs->setCheckState(0, 1);
    runs->setCheckState(2, 1);
    in<QPushButton>(w, "compareCheckedButton")->click();
    EXPECT_EQ(w->tabs()->currentIndex(), 3);
    auto* compare = in<lists::CheckListView>(w, "compareTable");
    auto* compareGroup = in<QComboBox>(w, "compareColumnGroup");
    compareGroup->setCurrentIndex(compareGroup->findText(QStringLiteral("站内")));
    auto* compareColumn = in<QComboBox>(w, "compareColumn");
    compareColumn->setCurrentIndex(compareColumn->findText(QStringLiteral("展现指数")));
    ASSERT_EQ(compareColumn->currentData().toInt(), 3);
    in<QPushButton>(w, "compareButton")->click();
    ASSERT_EQ(compare->rowCount(), 2);
    const auto firstBatchRows = rowsOf(batch, 0);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(compare->cellText(r, 0), secondBatchRows[r][1]);
        EXPECT_EQ(compare->cellText(r, 2), firstBatchRows[r][3]);
        EXPECT_EQ(compare->cellText(r, 3), secondBatchRows[r][3]);
        const double change =
            numberOfText(secondBatchRows[r][3]) - numberOfText(firstBatchRows[r][3]);
        EXPECT_DOUBLE_EQ(numberOfText(compare->cellText(r, 4)), change);
    }
    // Sorted by the change, largest first.
    emit compare->headerClicked(4);
    EXPECT_GE(numberOfText(compare->cellText(0, 4)), numberOfText(compare->cellText(1, 4)));

    // Deleting asks first, then the run is gone.
    runs->setCheckState(0, 0);
    runs->setCheckState(2, 0);
    runs->setCheckState(3, 1);
    in<QPushButton>(w, "deleteRunsButton")->click();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(runs->rowCount(), 3);
    EXPECT_TRUE(historyMessages.empty());
}

TEST_F(HistoryWindowTest, LoginExpiryEndsTheRunAndIsRecorded) {
    configure("expireAfter=2");
    runBatch("a\nb\nc");
    service->waitIdle();
    const std::vector<history::RunInfo> runs = service->store()->listRuns({});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ending, history::RunEnding::LoginExpired);
    EXPECT_EQ(runs[0].rowCount, 1);
    EXPECT_EQ(runs[0].keywords, (std::vector<Text>{"a", "b", "c"}));
    EXPECT_EQ(runs[0].startedAt, "2016-03-10 09:30:00");
}

// A regional run in merge mode, started twice: each run keeps its own rows (the list is
// cleared at every start), its date range and the merge option; the button on the advanced
// window opens the history.
TEST_F(HistoryWindowTest, RegionalRunsKeepTheirRowsProvincesAndMergeOption) {
    control<QComboBox>("组合框12")->setCurrentIndex(2);  // "过去一周"
    control<QCheckBox>("选择框2")->setChecked(true);
    type("编辑框8", "连衣裙\n羽绒服");
    for (int run = 0; run < 2; ++run) {
        click("按钮8");
        waitForJobs();
    }
    const auto shown = rowsOf(window->regionalList());
    ASSERT_FALSE(shown.empty());
    service->waitIdle();
    const std::vector<history::RunInfo> runs = service->store()->listRuns({});
    ASSERT_EQ(runs.size(), 2u);
    for (const history::RunInfo& info : runs) {
        EXPECT_TRUE(info.mergeMode);
        EXPECT_EQ(info.dateFrom, "2016-3-3");
        EXPECT_EQ(info.dateTo, "2016-3-9");
        EXPECT_EQ(service->store()->openRun(info.id)->rows, shown);
    }
    // One province of one keyword: a point per run, carrying the province.
    const std::vector<history::SeriesPoint> points =
        service->store()->keywordSeries(HistoryJob::Regional, shown[0][7], 2);
    ASSERT_EQ(points.size(), 2u * shown.size());
    EXPECT_EQ(points[0].place, shown[0][1]);
    EXPECT_EQ(points[0].shown, shown[0][2]);

    control<QPushButton>("historyButton")->click();
    ASSERT_NE(entry->window(), nullptr);
    EXPECT_TRUE(entry->window()->isVisible());
    EXPECT_EQ(in<lists::CheckListView>(entry->window(), "runList")->rowCount(), 2);
}

// With KORVALO_SCREENSHOT_DIR set, the window is saved there as history-<name>.png.
void shoot(QWidget* w, const char* name) {
    const QString dir = qEnvironmentVariable("KORVALO_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    w->grab().save(QDir(dir).filePath(QStringLiteral("history-%1.png").arg(name)));
}

// Right-clicks a row of a list and picks "查看走势" from the menu that pops up.
void trendFromRow(lists::CheckListView* list, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 1));
    emit list->customContextMenuRequested(rect.center());
    QMenu* menu = list->contextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* trend = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("查看走势")) trend = a;
    ASSERT_NE(trend, nullptr);
    menu->hide();
    trend->trigger();
}

// "查看走势" on a result row opens that keyword's trend for the row's job; the trend page
// completes keywords, lists provinces before any draw, and the comparison starts from the
// two newest runs of its job.
TEST_F(HistoryWindowTest, TrendIsOneClickAwayFromEveryResultRow) {
    fixReply(kNetworkPath, "连衣裙", networkReply("1000", "200"));
    fixReply(kNetworkPath, "羽绒服", networkReply("40000", "300"));
    runBatch("连衣裙\n羽绒服");
    runRelated("男装");
    fixReply(kNetworkPath, "羽绒服", networkReply("52000", "300"));
    runBatch("羽绒服");
    service->waitIdle();

    // From the advanced window's batch list: its third row is the second run's 羽绒服.
    lists::CheckListView* batch = window->batchList();
    ASSERT_EQ(batch->rowCount(), 3);
    trendFromRow(batch, 2);
    history::HistoryWindow* w = entry->window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->tabs()->currentIndex(), 2);
    EXPECT_EQ(in<QLineEdit>(w, "seriesKeyword")->text(), QStringLiteral("羽绒服"));
    EXPECT_EQ(in<QComboBox>(w, "seriesJob")->currentText(), QStringLiteral("关键词批量查询"));
    auto* series = in<lists::CheckListView>(w, "seriesTable");
    ASSERT_EQ(series->rowCount(), 1);  // both runs on the simulated day: its later one
    EXPECT_TRUE(historyMessages.empty());

    // Large figures count in 万 on the chart; a dot tells its date and value.
    auto* group = in<QComboBox>(w, "seriesColumnGroup");
    auto* column = in<QComboBox>(w, "seriesColumn");
    group->setCurrentIndex(group->findText(QStringLiteral("站内")));
    column->setCurrentIndex(column->findText(QStringLiteral("展现指数")));
    w->drawSeries();
    QChart* chart = w->chartView()->chart();
    QValueAxis* values = nullptr;
    QDateTimeAxis* dates = nullptr;
    for (QAbstractAxis* axis : chart->axes()) {
        if (auto* v = qobject_cast<QValueAxis*>(axis)) values = v;
        if (auto* d = qobject_cast<QDateTimeAxis*>(axis)) dates = d;
    }
    ASSERT_TRUE(values && dates);
    EXPECT_EQ(values->titleText(), QStringLiteral("单位：万"));
    QScatterSeries* dots = nullptr;
    for (QAbstractSeries* s : chart->series())
        if (auto* d = qobject_cast<QScatterSeries*>(s)) dots = d;
    ASSERT_NE(dots, nullptr);
    ASSERT_EQ(dots->count(), 1);
    const QPointF dot = dots->at(0);
    EXPECT_DOUBLE_EQ(dot.y(), numberOfText(cell(series, 0, 2)) / 10000);
    EXPECT_GT(dot.x(), dates->min().toMSecsSinceEpoch());  // never on the edge
    EXPECT_LT(dot.x(), dates->max().toMSecsSinceEpoch());
    EXPECT_LT(dot.y(), values->max());
    emit dots->hovered(dot, true);  // the mouse over the dot
    EXPECT_EQ(QToolTip::text(), QStringLiteral("2016-03-10\n") + toQString(series->cellText(0, 2)) +
                                    QStringLiteral("（%1万）").arg(dot.y(), 0, 'f', 2));
    emit dots->hovered(dot, false);
    history::SeriesDay day;
    day.date = "2016-03-10";
    day.point = history::SeriesPoint{1, "2016-03-10 09:30:00", "", 52000.0, "52000"};
    EXPECT_EQ(history::seriesPointTip(day), QStringLiteral("2016-03-10\n52000（5.20万）"));
    shoot(w, "trend");

    // From an opened related run in the history window itself.
    auto* runs = in<lists::CheckListView>(w, "runList");
    ASSERT_EQ(runs->rowCount(), 3);
    runs->setSelectedRow(1);
    in<QPushButton>(w, "openRunButton")->click();
    auto* opened = in<lists::CheckListView>(w, "runResultList");
    ASSERT_GT(opened->rowCount(), 0);
    const std::string word = cell(opened, 0, 1);
    trendFromRow(opened, 0);
    EXPECT_EQ(w->tabs()->currentIndex(), 2);
    EXPECT_EQ(in<QLineEdit>(w, "seriesKeyword")->text().toStdString(), word);
    EXPECT_EQ(in<QComboBox>(w, "seriesJob")->currentText(), QStringLiteral("直通车关键词获取"));
    EXPECT_EQ(series->rowCount(), 1);

    // The keyword box completes from the runs of the chosen job.
    in<QComboBox>(w, "seriesJob")->setCurrentIndex(1);
    QCompleter* completer = in<QLineEdit>(w, "seriesKeyword")->completer();
    ASSERT_NE(completer, nullptr);
    completer->setCompletionPrefix(QStringLiteral("绒"));
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("羽绒服"));
    // A regional trend has its provinces listed before the first draw; the related series
    // drawn before is gone with the change of job.
    in<QComboBox>(w, "seriesJob")->setCurrentIndex(0);
    EXPECT_EQ(series->rowCount(), 0);
    EXPECT_GE(in<QComboBox>(w, "seriesProvince")->count(), 31);
    EXPECT_GE(in<QComboBox>(w, "seriesProvince")->findText(QStringLiteral("广东")), 0);

    // The comparison starts from the two newest batch runs and lists only batch runs.
    auto* older = in<QComboBox>(w, "olderRun");
    auto* newer = in<QComboBox>(w, "newerRun");
    EXPECT_EQ(in<QComboBox>(w, "compareJob")->currentText(), QStringLiteral("关键词批量查询"));
    ASSERT_EQ(newer->count(), 2);
    EXPECT_EQ(newer->currentData().toLongLong(), service->store()->listRuns({})[0].id);
    EXPECT_EQ(older->currentData().toLongLong(), service->store()->listRuns({})[2].id);
    w->compareChosenRuns();
    auto* compare = in<lists::CheckListView>(w, "compareTable");
    ASSERT_EQ(compare->rowCount(), 1);
    EXPECT_EQ(cell(compare, 0, 0), "羽绒服");
    w->tabs()->setCurrentIndex(3);
    shoot(w, "compare");
    EXPECT_LE(w->width(), 1100);  // long run labels never widen the window
    // ... and a compared row opens its trend too.
    in<QLineEdit>(w, "seriesKeyword")->clear();
    trendFromRow(compare, 0);
    EXPECT_EQ(in<QLineEdit>(w, "seriesKeyword")->text(), QStringLiteral("羽绒服"));
    EXPECT_EQ(w->tabs()->currentIndex(), 2);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// With KORVALO_HISTORY=off nothing is written and the window says why it is empty.
TEST_F(HistoryWindowTest, HistorySwitchedOffSaysSoAndKeepsNothing) {
    const fs::path elsewhere = folder / "off";
    fs::create_directories(elsewhere);
    history::HistoryService off(elsewhere, false, {});
    QMainWindow main;
    auto* offEntry = new history::HistoryEntry(main, off);
    offEntry->attach(*window);  // replaces the recording of the enabled history
    runBatch("a");
    ASSERT_NE(offEntry->open(), nullptr);
    EXPECT_EQ(in<lists::CheckListView>(offEntry->window(), "runList")->rowCount(), 0);
    EXPECT_EQ(messages.back(), "历史记录已在设置中关闭。");
    EXPECT_FALSE(fs::exists(elsewhere / history::kHistoryFileName));
    service->waitIdle();
    EXPECT_TRUE(service->store()->listRuns({}).empty());
}

}  // namespace
}  // namespace korvalo::testing

namespace korvalo::testing {
namespace {

// An opened run carries the marks of the book chosen in the main window, as the advanced
// window's lists do; the cells stay as the run saved them.
TEST_F(HistoryWindowTest, OpenedRunsCarryTheBooksMarks) {
    const fs::path book = folder / "book";
    fs::create_directories(book);
    {
        RecordStore store(book, clock);
        ASSERT_TRUE(store.createPlan(gbk("女装")).done());
        ASSERT_TRUE(store.createProductId(gbk("女装"), "123").done());
        ASSERT_TRUE(store.addKeywords(gbk("女装"), "123", gbk("男装 春")).done());
    }
    lists::KeywordMarkSource marks(clock, book);
    marks.setBook(QStringLiteral("女装"), QStringLiteral("123"));
    entry->setKeywordMarks(&marks);

    fixReply(kRelatedPath, "男装", relatedReply({"男装 春", "男装 夏季"}));
    runRelated("男装");
    const auto shown = rowsOf(window->relatedList());
    history::HistoryWindow* w = openFromMenu();
    ASSERT_NE(w, nullptr);
    auto* runs = in<lists::CheckListView>(w, "runList");
    ASSERT_EQ(runs->rowCount(), 1);
    runs->setSelectedRow(0);
    in<QPushButton>(w, "openRunButton")->click();
    auto* opened = in<lists::CheckListView>(w, "runResultList");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(rowsOf(opened), shown);
    auto* delegate = qobject_cast<lists::KeywordMarkDelegate*>(opened->itemDelegateForColumn(1));
    ASSERT_NE(delegate, nullptr);
    int marked = 0;
    for (int r = 0; r < opened->rowCount(); ++r) {
        const KeywordState* state = delegate->stateAt(opened->listModel()->index(r, 1));
        if (state) {
            ++marked;
            EXPECT_EQ(cell(opened, r, 1), "男装 春");
        }
    }
    EXPECT_EQ(marked, 1);
}

}  // namespace
}  // namespace korvalo::testing
