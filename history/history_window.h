// The window "历史数据": the kept runs (filter, open, delete, pick two to compare), an opened
// run in a check-box result list with the list commands of the advanced window, a keyword
// over time (table and line chart) and two runs of one job compared. "查看走势" on the rows of
// its lists (and of the advanced window's) opens the keyword's trend. Reads of the database
// run off the window thread while the window keeps painting.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "history/history_store.h"
#include "lists/list_commands.h"

class QChartView;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace korvalo::lists {
class CheckListView;
class KeywordMarkSource;
}  // namespace korvalo::lists

namespace korvalo::history {

class ColumnChoice;
class HistoryService;

class HistoryWindow : public QWidget {
    Q_OBJECT
  public:
    explicit HistoryWindow(HistoryService& service, QWidget* parent = nullptr);

    // Reads the run list again (after a run was saved, or when the window is brought up).
    void reloadRuns();
    // Opens a run into the result page.
    void openRun(RunId id);
    // The series page for `keyword` as its controls stand.
    void drawSeries();
    // The compare page for the runs chosen in its two boxes.
    void compareChosenRuns();
    // The two runs chosen on the compare page, by root word, in the window "词根分析".
    void compareChosenRunsByRoot();
    // The two runs chosen on the compare page (older, newer), or empty after saying why not.
    std::optional<std::pair<RunInfo, RunInfo>> chosenRunPair();
    // The series page for `keyword` of `job` (and `province` for regional runs), drawn.
    void showTrendOf(HistoryJob job, const QString& keyword, const QString& province = {});

    // Marks the keywords of the opened run and of the comparison against the book chosen in
    // the main window, as on the advanced window's lists.
    void setKeywordMarks(lists::KeywordMarkSource* marks);

    QTabWidget* tabs() const { return tabs_; }
    QChartView* chartView() const { return chart_; }

  protected:
    // Coming back to the window lists the runs saved meanwhile.
    void changeEvent(QEvent* event) override;

  private:
    QWidget* buildRunsPage();
    QWidget* buildRunPage();
    QWidget* buildSeriesPage();
    QWidget* buildComparePage();
    HistoryJob seriesJob() const;
    HistoryJob compareJob() const;
    // The compare page's run boxes: runs of its job only, the two newest chosen.
    void fillCompareRuns();
    // The keywords the series page completes: those typed into the runs of its job.
    void fillKeywordCompletions();
    // Every province of the map, before the first draw of a regional series.
    void fillAllProvinces();
    const RunInfo* runById(RunId id) const;
    // "查看走势" on a list of this window: the keyword's series for `job`.
    void addTrendCommandTo(lists::CheckListView* list, int keywordColumn, int placeColumn,
                           std::function<HistoryJob()> job);
    void showSeriesOfPlace();
    void deleteCheckedRuns();
    void compareCheckedRuns();
    std::vector<RunId> checkedRunIds();
    void exportChart();
    void showWaitingToSend();
    // The store, or null after telling the user why there is none.
    HistoryStore* storeOrSay();
    // Passes a failed read on to the service (which tells the user).
    void checkStatus(HistoryStore* store);

    HistoryService& service_;
    lists::KeywordMarkSource* marks_ = nullptr;
    RangeCheckState runsRange_, resultRange_, seriesRange_, compareRange_, wordsRange_;
    std::vector<RunInfo> runs_;     // as listed, newest first
    std::vector<RunInfo> allRuns_;  // every run, newest first (completion, comparison)
    HistoryJob openedJob_ = HistoryJob::Batch;
    // The local file when the team's server was away at the last listing (its runs, ids and
    // reads come from there until the next listing); else null.
    HistoryStore* listedFrom_ = nullptr;
    long long listedSaves_ = -1;  // the service's saved count when the runs were listed

    QTabWidget* tabs_ = nullptr;
    QComboBox* jobFilter_ = nullptr;
    QLineEdit* keywordFilter_ = nullptr;
    QComboBox* shopFilter_ = nullptr;
    QLabel* waitingLabel_ = nullptr;
    lists::CheckListView* runList_ = nullptr;

    QLabel* runCaption_ = nullptr;
    QVBoxLayout* runListHolder_ = nullptr;
    lists::CheckListView* runRows_ = nullptr;

    QComboBox* seriesJob_ = nullptr;
    QLineEdit* seriesKeyword_ = nullptr;
    ColumnChoice* seriesColumn_ = nullptr;
    QCompleter* keywordCompleter_ = nullptr;
    QLabel* provinceLabel_ = nullptr;
    QComboBox* seriesProvince_ = nullptr;
    lists::CheckListView* seriesTable_ = nullptr;
    QChartView* chart_ = nullptr;
    std::vector<SeriesPoint> seriesPoints_;

    QComboBox* olderRun_ = nullptr;
    QComboBox* newerRun_ = nullptr;
    QComboBox* compareJob_ = nullptr;
    ColumnChoice* compareColumn_ = nullptr;
    HistoryJob comparedJob_ = HistoryJob::Batch;
    QLabel* compareCaption_ = nullptr;
    lists::CheckListView* compareTable_ = nullptr;
    QLabel* addedCaption_ = nullptr;
    QLabel* goneCaption_ = nullptr;
    lists::CheckListView* addedWords_ = nullptr;
    lists::CheckListView* goneWords_ = nullptr;
};

}  // namespace korvalo::history
