/*
 * Shows a window that groups the keywords of a result list by root, scores the roots and lists the
 * keywords that hold the chosen roots. analyse copies the source list; a worker thread reads the
 * figures and runs the segmenter, then posts keywordRows_ and analysis_ back to the window thread,
 * where showAnalysis scores the roots and fills both tables. fillRootTable keeps shown_, which
 * maps each root-table row to its index in analysis_.roots. chosenRoots, the keyword table and the
 * checking of source rows all reach roots through shown_, so they rely on the last fill matching
 * the table. Adding a dictionary word starts a new analysis.
 */
#include "insight/root_analysis_window.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "insight/insight_widgets.h"
#include "insight/root_dictionary.h"
#include "insight/root_words.h"
#include "lists/check_list_view.h"
#include "lists/list_commands.h"
#include "lists/result_list_widgets.h"
#include "text/numbers.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo::insight {
namespace {

using lists::CheckListView;
using lists::ResultListKind;

// The column order is shared with sortKey's cases, the width array and the cells built in
// fillRootTable; sortBy rejects any column past its size.
const QStringList kRootTitles = {QStringLiteral("词根"),           QStringLiteral("关键词数"),
                                 QStringLiteral("展现指数"),       QStringLiteral("点击指数"),
                                 QStringLiteral("点击率"),         QStringLiteral("点击转化率"),
                                 QStringLiteral("市场均价"),       QStringLiteral("竞争度"),
                                 QStringLiteral("每百元预计成交"), QStringLiteral("机会分")};

// Gives the numeric key for columns 1 to 9. The caller compares column 0 (the root text) itself,
// and column 9 falls to the default case.
double sortKey(const RootRow& r, int column) {
    switch (column) {
        case 1:
            return r.keywordCount;
        case 2:
            return r.impressions;
        case 3:
            return r.clicks;
        case 4:
            return r.clickRate;
        case 5:
            return r.conversion;
        case 6:
            return r.price;
        case 7:
            return r.competition;
        case 8:
            return r.scored.ordersPerHundred;
        default:
            return r.scored.score;
    }
}

// The keywords of the chosen roots listed in the lower table, best first.
constexpr std::size_t kKeywordRowsShown = 2000;

}  // namespace

// alive_ is shared with each posted result, so a result that arrives after destruction can tell
// that the window is gone.
RootAnalysisWindow::RootAnalysisWindow(CheckListView* source, ResultListKind kind, QWidget* parent)
    : QWidget(parent, Qt::Window),
      source_(source),
      kind_(kind),
      alive_(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("词根分析"));
    setWindowTitle(QStringLiteral("词根分析"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 700);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("分析："), this));
    scope_ = named(new QComboBox(this), "rowScope", QStringLiteral("分析的关键词"));
    scope_->addItems({QStringLiteral("全部关键词"), QStringLiteral("勾选的关键词")});
    // Defaults the scope to the checked keywords when the source has any checked row; the loop
    // stops at the first one, and a check state of 1 means checked.
    bool anyChecked = false;
    if (source_)
        source_->readRows([&](const lists::ListStore& store) {
            for (int r = 0; r < store.rowCount() && !anyChecked; ++r)
                anyChecked = store.checkState(r) == 1;
        });
    scope_->setCurrentIndex(anyChecked ? 1 : 0);
    bar->addWidget(scope_);
    // The traffic choice is shown only for batch lists, but its index goes to every analysis.
    traffic_ = addTrafficChoice(bar, this, kind_ == ResultListKind::Batch);
    bar->addWidget(new QLabel(QStringLiteral("筛选词根："), this));
    filter_ = named(new QLineEdit(this), "rootFilter", QStringLiteral("筛选词根"));
    filter_->setPlaceholderText(QStringLiteral("词根中含有的字"));
    filter_->setClearButtonEnabled(true);
    bar->addWidget(filter_, 1);
    bar->addWidget(new QLabel(QStringLiteral("最少关键词数："), this));
    minKeywords_ = named(new QSpinBox(this), "minKeywords", QStringLiteral("最少关键词数"));
    minKeywords_->setRange(1, 1000000);
    // Roots with fewer keywords than this are not listed by fillRootTable; the value is also
    // passed to scoreRoots.
    minKeywords_->setValue(2);
    bar->addWidget(minKeywords_);
    auto* again = button(this, "reanalyseButton", QStringLiteral("重新分析"));
    bar->addWidget(again);
    layout->addLayout(bar);

    auto* formula =
        named(new QLabel(QString::fromUtf8(opportunityFormulaText()), this), "formulaLabel");
    formula->setTextFormat(Qt::PlainText);
    formula->setWordWrap(true);
    formula->setStyleSheet(QStringLiteral("color: #555;"));
    layout->addWidget(formula);

    auto* split = new QSplitter(Qt::Vertical, this);
    std::vector<std::pair<QString, int>> rootColumns;
    // One width per entry of kRootTitles, read by the same index, so the two must grow together.
    const int widths[] = {140, 70, 100, 100, 70, 80, 80, 80, 110, 70};
    for (int i = 0; i < kRootTitles.size(); ++i) rootColumns.push_back({kRootTitles[i], widths[i]});
    roots_ = table(split, "rootTable", QStringLiteral("词根"), rootColumns);
    keywords_ = table(split, "rootKeywordTable", QStringLiteral("含所选词根的关键词"),
                      {{QStringLiteral("关键词"), 220},
                       {QStringLiteral("展现指数"), 100},
                       {QStringLiteral("点击指数"), 100},
                       {QStringLiteral("点击转化率"), 80},
                       {QStringLiteral("市场均价"), 80},
                       {QStringLiteral("竞争度"), 80},
                       {QStringLiteral("每百元预计成交"), 110},
                       {QStringLiteral("机会分"), 70}});
    split->addWidget(roots_);
    split->addWidget(keywords_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    auto* actions = new QHBoxLayout;
    auto* check = button(this, "checkSourceButton", QStringLiteral("在列表中勾选这些关键词"));
    check->setToolTip(QStringLiteral("在原列表中只勾选含所选词根的关键词，再用列表的复制、导出"));
    auto* exportRoots = button(this, "exportRootsButton", QStringLiteral("导出词根表"));
    dictionaryWord_ = named(new QLineEdit(this), "dictionaryWord", QStringLiteral("词根词典的词"));
    dictionaryWord_->setPlaceholderText(QStringLiteral("要加入词根词典的词"));
    auto* addWord = button(this, "addWordButton", QStringLiteral("加入词根词典"));
    status_ = named(new QLabel(this), "insightStatus");
    status_->setTextFormat(Qt::PlainText);
    actions->addWidget(check);
    actions->addWidget(exportRoots);
    actions->addSpacing(24);
    actions->addWidget(dictionaryWord_);
    actions->addWidget(addWord);
    actions->addSpacing(24);
    actions->addWidget(status_, 1);
    layout->addLayout(actions);

    // The root table gets the shared list commands and then its own two items after a separator;
    // the keyword table gets only the shared ones.
    QMenu* menu = tableMenu(roots_, this);
    menu->addSeparator();
    QAction* checkItem = menu->addAction(QStringLiteral("在列表中勾选含这些词根的关键词"));
    QAction* addItem = menu->addAction(QStringLiteral("加入词根词典"));
    tableMenu(keywords_, this);

    roots_->horizontalHeader()->setToolTip(QString::fromUtf8(opportunityFormulaText()));
    connect(roots_, &CheckListView::headerClicked, this, &RootAnalysisWindow::sortBy);
    // Checking or unchecking roots changes what chosenRoots returns, so the keyword table is
    // rebuilt.
    connect(roots_, &CheckListView::userCheckChanged, this, [this] { fillKeywordTable(); });
    // chosenRoots prefers checked roots over the selection, so while any root is checked the
    // dictionary field takes the first checked one.
    connect(roots_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        const std::vector<Text> chosen = chosenRoots();
        if (!chosen.empty()) dictionaryWord_->setText(toQString(chosen.front()));
        fillKeywordTable();
    });
    // The filter only narrows what is listed; it triggers no rescoring and no new analysis.
    connect(filter_, &QLineEdit::textChanged, this, [this] { fillRootTable(); });
    // The new least count is passed to scoreRoots before the refill, as showAnalysis does.
    connect(minKeywords_, &QSpinBox::valueChanged, this, [this] {
        scoreRoots(analysis_.roots, minKeywords_->value());
        fillRootTable();
    });
    connect(again, &QPushButton::clicked, this, &RootAnalysisWindow::analyse);
    // activated fires only on a user's choice, so the setCurrentIndex above starts no extra
    // analysis.
    connect(scope_, &QComboBox::activated, this, &RootAnalysisWindow::analyse);
    connect(traffic_, &QComboBox::activated, this, &RootAnalysisWindow::analyse);
    const auto checkInSource = [this] {
        if (chosenRoots().empty()) {
            ui::seams().message(this, QStringLiteral("请先勾选或选中词根"));
            return;
        }
        if (!source_) {
            ui::seams().failure(this, QStringLiteral("原来的列表已经关闭"));
            return;
        }
        const int n = checkKeywordsInSource();
        say(QStringLiteral("已在列表中勾选 %1 个关键词").arg(n));
    };
    connect(check, &QPushButton::clicked, this, checkInSource);
    connect(checkItem, &QAction::triggered, this, checkInSource);
    connect(exportRoots, &QPushButton::clicked, this, [this] { lists::exportList(roots_, this); });
    const auto addTyped = [this] { addDictionaryWord(dictionaryWord_->text()); };
    connect(addWord, &QPushButton::clicked, this, addTyped);
    connect(dictionaryWord_, &QLineEdit::returnPressed, this, addTyped);
    // With nothing chosen, the typed word is added. Each word that is added calls analyse; after
    // the first call, the later ones only set analyseAgain_, and afterAnalysis_ keeps the note of
    // the last added word.
    connect(addItem, &QAction::triggered, this, [this] {
        const std::vector<Text> chosen = chosenRoots();
        if (chosen.empty()) {
            addDictionaryWord(dictionaryWord_->text());
            return;
        }
        for (const Text& root : chosen) addDictionaryWord(toQString(root));
    });

    // The first analysis starts as soon as the window is built.
    analyse();
}

// The flag turns false before the join, so a result posted but not yet delivered is dropped; the
// join waits for a worker that is still running.
RootAnalysisWindow::~RootAnalysisWindow() {
    *alive_ = false;
    if (worker_.joinable()) worker_.join();
}

void RootAnalysisWindow::say(const QString& text) {
    status_->setText(text);
}

void RootAnalysisWindow::analyse() {
    // One analysis at a time; a request meanwhile runs when it ends, with the controls as
    // they stand then (the window never waits for the worker).
    if (analysing_) {
        analyseAgain_ = true;
        return;
    }
    analysing_ = true;
    if (worker_.joinable()) worker_.join();  // it has posted its result: ends at once
    // The window thread only copies the list (one buffer); reading the figures and cutting
    // the keywords happen on the worker.
    auto snapshot = std::make_shared<lists::ListStore>();
    // The copy taken under readRows gives the worker a list of its own, independent of later
    // changes to the source.
    if (source_) source_->readRows([&](const lists::ListStore& store) { *snapshot = store; });
    const bool checkedOnly = scope_->currentIndex() == 1;
    // max turns a current index of -1 (no item) into 0.
    const auto traffic = static_cast<TrafficKind>(std::max(0, traffic_->currentIndex()));
    say(QStringLiteral("正在分析……"));
    setCursor(Qt::BusyCursor);
    // self becomes null if the window is deleted, and alive_ turns false in the destructor; the
    // callback checks both before touching the window.
    QPointer<RootAnalysisWindow> self(this);
    std::shared_ptr<bool> alive = alive_;
    const ResultListKind kind = kind_;
    // The worker touches only the captured copies, never the window's members.
    worker_ = std::thread([self, alive, snapshot, kind, traffic, checkedOnly] {
        auto input = std::make_shared<std::vector<KeywordFigures>>(
            keywordFigures(*snapshot, kind, traffic, checkedOnly));
        // The copied rows are released once the figures are read, before the segmentation runs.
        snapshot->clearRows();
        SegmenterLoad load = currentSegmenter();
        auto result = std::make_shared<RootAnalysis>();
        // Without a segmenter the result stays empty, and load.problem is reported in the
        // callback.
        if (load.segmenter) *result = analyseRoots(*input, *load.segmenter);
        // Back to the window thread; the window may be gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [self, alive, input, result, problem = load.problem] {
                if (!*alive || !self) return;
                self->unsetCursor();
                self->analysing_ = false;
                // A request made during this run wins: this result is dropped, and analyse starts
                // again with the controls as they are now.
                if (self->analyseAgain_) {
                    self->analyseAgain_ = false;
                    self->analyse();
                    return;
                }
                // On a problem, the previous keywordRows_ and analysis_ stay shown.
                if (!problem.empty()) {
                    self->say(QString::fromStdString(problem));
                    ui::seams().failure(self, QString::fromStdString(problem));
                    return;
                }
                // The results are moved in only on the window thread, where every reader of them
                // runs.
                self->keywordRows_ = std::move(*input);
                self->analysis_ = std::move(*result);
                self->showAnalysis();
            },
            Qt::QueuedConnection);
    });
}

void RootAnalysisWindow::showAnalysis() {
    scoreRoots(analysis_.roots, minKeywords_->value());
    fillRootTable();
    fillKeywordTable();
    QString text = QStringLiteral("%1 个关键词，%2 个词根")
                       .arg(keywordRows_.size())
                       .arg(analysis_.roots.size());
    // The note set by a dictionary addition is shown once, in front of the counts, and then
    // cleared.
    if (!afterAnalysis_.isEmpty()) text = afterAnalysis_ + QStringLiteral("；") + text;
    afterAnalysis_.clear();
    say(text);
    emit analysisShown();
}

void RootAnalysisWindow::fillRootTable() {
    // The needle is folded the same way as the keywords, so typing t finds roots spelled with T.
    const Text needle = gbk(filter_->text().trimmed());
    const Text foldedNeedle = foldKeyword(needle);
    const int least = minKeywords_->value();
    // shown_ is rebuilt here, and the table is refilled below in the same order, so table row r
    // stays tied to shown_[r].
    shown_.clear();
    for (std::size_t i = 0; i < analysis_.roots.size(); ++i) {
        const RootRow& r = analysis_.roots[i];
        if (r.keywordCount < least) continue;
        if (!foldedNeedle.empty() && korvalo::find(r.root, foldedNeedle, 1) == kNotFound) continue;
        shown_.push_back(i);
    }
    const auto& roots = analysis_.roots;
    const int column = sortColumn_;
    const bool down = sortDescending_;
    // stable_sort keeps roots with equal keys in analysis order. Column 0 compares the root text;
    // every other column compares its sortKey.
    std::stable_sort(shown_.begin(), shown_.end(), [&](std::size_t a, std::size_t b) {
        if (column == 0)
            return down ? roots[b].root < roots[a].root : roots[a].root < roots[b].root;
        const double x = sortKey(roots[a], column), y = sortKey(roots[b], column);
        return down ? x > y : x < y;
    });
    std::vector<std::vector<Text>> rows;
    rows.reserve(shown_.size());
    for (std::size_t i : shown_) {
        const RootRow& r = roots[i];
        rows.push_back({r.root, countText(r.keywordCount), figure(r.impressions, 0),
                        figure(r.clicks, 2), figure(r.clickRate, 2), figure(r.conversion, 2),
                        figure(r.price, 2), figure(r.competition, 1),
                        figure(r.scored.ordersPerHundred, 3), figure(r.scored.score, 1)});
    }
    // The sort column's title gets ↓ or ↑ to show the direction.
    for (int c = 0; c < kRootTitles.size(); ++c) {
        QString title = kRootTitles[c];
        if (c == sortColumn_) title += sortDescending_ ? QStringLiteral("↓") : QStringLiteral("↑");
        roots_->setColumnTitle(c, gbk(title));
    }
    roots_->deleteAllRows();
    roots_->appendRows(rows);
}

std::vector<Text> RootAnalysisWindow::chosenRoots() {
    std::vector<Text> chosen;
    // Checked rows of the root table, or the selected row when none is checked. count is bounded
    // by both rowCount and shown_, so a row without a matching shown_ entry is skipped.
    const int count = std::min<int>(roots_->rowCount(), static_cast<int>(shown_.size()));
    for (int r = 0; r < count; ++r)
        if (roots_->checkState(r) == 1) chosen.push_back(analysis_.roots[shown_[r]].root);
    if (chosen.empty()) {
        const int r = roots_->selectedRow();
        if (r >= 0 && r < count) chosen.push_back(analysis_.roots[shown_[r]].root);
    }
    return chosen;
}

// The analysed keywords that hold any of the chosen roots, in their list order.
static std::vector<std::uint32_t> keywordsOf(const RootAnalysis& a,
                                             const std::vector<Text>& roots) {
    // The set holds views into the roots argument, which outlives it. Sorting and unique drop
    // keywords held by several chosen roots and leave the indices in ascending order.
    std::unordered_set<std::string_view> wanted(roots.begin(), roots.end());
    std::vector<std::uint32_t> out;
    for (const RootRow& r : a.roots)
        if (wanted.count(r.root)) out.insert(out.end(), r.keywords.begin(), r.keywords.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void RootAnalysisWindow::fillKeywordTable() {
    std::vector<std::uint32_t> order = keywordsOf(analysis_, chosenRoots());
    // Best opportunities first; the table lists the best ones only, so that choosing a root
    // every keyword holds does not stall the window (the source list takes them all).
    const auto better = [&](std::uint32_t a, std::uint32_t b) {
        const double x = analysis_.keywordScores[a].score, y = analysis_.keywordScores[b].score;
        // Equal scores fall back to the lower index, which keeps the order stable.
        return x != y ? x > y : a < b;
    };
    // Example: with 5,000 matching keywords, only the best 2,000 are put in order and listed, and
    // the status line names both counts; the rest of order stays unsorted.
    const std::size_t shown = std::min<std::size_t>(order.size(), kKeywordRowsShown);
    std::partial_sort(order.begin(), order.begin() + shown, order.end(), better);
    std::vector<std::vector<Text>> rows;
    rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint32_t k = order[i];
        const KeywordFigures& f = keywordRows_[k];
        const Scored& s = analysis_.keywordScores[k];
        rows.push_back({f.keyword, figure(f.impressions, 0), figure(f.clicks, 2),
                        figure(f.conversion, 2), figure(f.price, 2), figure(f.competition, 1),
                        figure(s.ordersPerHundred, 3), figure(s.score, 1)});
    }
    keywords_->deleteAllRows();
    keywords_->appendRows(rows);
    // When every keyword is listed, the status line is left as it was.
    if (order.size() > shown)
        say(QStringLiteral("所选词根共有 %1 个关键词，下表列出机会分最高的 %2 个；"
                           "“在列表中勾选这些关键词”勾选全部")
                .arg(order.size())
                .arg(shown));
}

int RootAnalysisWindow::checkKeywordsInSource() {
    if (!source_) return 0;
    std::unordered_set<lists::RowId> ids;
    // The analysed keywords are matched to source rows by the rowId copied in the snapshot.
    for (std::uint32_t k : keywordsOf(analysis_, chosenRoots())) ids.insert(keywordRows_[k].rowId);
    int checked = 0;
    source_->editRows(lists::CheckListModel::EditScope::CheckStates, [&](lists::ListStore& store) {
        // Every source row is set: rows that hold a chosen root become checked and all others
        // unchecked, so earlier checks are replaced; the count is the number of rows checked.
        for (int r = 0; r < store.rowCount(); ++r) {
            const bool hold = ids.count(store.rowId(r)) > 0;
            store.setCheckState(r, hold ? 1 : 0);
            checked += hold;
        }
    });
    return checked;
}

void RootAnalysisWindow::addDictionaryWord(const QString& word) {
    const std::filesystem::path folder = rootWordDataFolder();
    // Only an Added outcome starts a new analysis, and its note is kept for showAnalysis; the word
    // is trimmed for the messages only.
    const AddWordResult result = addSellerWord(folder, gbk(word));
    switch (result.outcome) {
        case AddWordOutcome::Added:
            afterAnalysis_ = QStringLiteral("已加入词根词典：%1").arg(word.trimmed());
            analyse();
            return;
        case AddWordOutcome::AlreadyThere:
            say(QStringLiteral("词根词典里已经有：%1").arg(word.trimmed()));
            return;
        case AddWordOutcome::Empty:
            ui::seams().message(this, QStringLiteral("请输入要加入词根词典的词"));
            return;
        case AddWordOutcome::Busy:
            ui::seams().failure(this, QStringLiteral("数据文件夹正被另一个程序使用，请稍后再试"));
            return;
        case AddWordOutcome::Failed:
            ui::seams().failure(
                this,
                QStringLiteral("无法写入词根词典：%1").arg(QString::fromStdString(result.error)));
            return;
    }
}

void RootAnalysisWindow::sortBy(int column) {
    if (column < 0 || column >= kRootTitles.size()) return;
    // A new column starts descending, except the root text, which starts ascending; clicking the
    // same column again flips the direction.
    if (column == sortColumn_) {
        sortDescending_ = !sortDescending_;
    } else {
        sortColumn_ = column;
        sortDescending_ = column != 0;
    }
    fillRootTable();
}

void addRootAnalysisItem(QMenu* menu, CheckListView* list, ResultListKind kind, QWidget* owner) {
    menu->addSeparator();
    QAction* action = menu->addAction(QStringLiteral("词根分析"));
    action->setObjectName(QStringLiteral("词根分析"));
    // Each trigger opens a new window parented to owner; WA_DeleteOnClose deletes the window when
    // it closes.
    QObject::connect(action, &QAction::triggered, owner, [list, kind, owner] {
        auto* window = new RootAnalysisWindow(list, kind, owner);
        window->show();
        window->raise();
    });
}

}  // namespace korvalo::insight
