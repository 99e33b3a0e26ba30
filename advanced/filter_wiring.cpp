/*
 * Implements the filter and de-duplication job bodies and the named word lists beside the word
 * edit box. Each job takes a KeywordSnapshot of the keyword column through one readRows call,
 * works out on the worker which snapshot indices to drop, turns them into row ids with idsAt, and
 * hands those to removeRowsAndRenumber, which deletes and renumbers in one editRows call. Ids
 * rather than indices go to the removal, so rows are matched by identity, not position. The word
 * list buttons save and load lists under dataRoot and refill the name box after each save or
 * failed load.
 */
#include "advanced/filter_wiring.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <charconv>
#include <chrono>

#include "advanced/advanced_window.h"
#include "lists/check_list_view.h"
#include "lists/de_duplication.h"
#include "lists/keyword_filter.h"
#include "lists/named_word_lists.h"
#include "ui/form_layout.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo {
namespace {

// Column 1 holds the keyword; column 0 holds the running row number, which is rewritten after
// every removal.
constexpr int kKeywordColumn = 1;
constexpr int kNumberColumn = 0;

// Each index in rows must be below snapshot.ids.size(); there is no bounds check, so only indices
// computed from this same snapshot belong here.
std::vector<lists::RowId> idsAt(const KeywordSnapshot& snapshot, const std::vector<int>& rows) {
    std::vector<lists::RowId> ids;
    ids.reserve(rows.size());
    for (int row : rows) ids.push_back(snapshot.ids[row]);
    return ids;
}

}  // namespace

// Slices bytes at the stored end offsets, each view starting where the previous one ended:
// keywords "ab" and "c" give bytes "abc" and ends {2, 3}, hence views "ab" and "c". The views
// point into bytes, so they are only valid while this snapshot lives unchanged.
std::vector<std::string_view> KeywordSnapshot::keywords() const {
    std::vector<std::string_view> views;
    views.reserve(ends.size());
    std::uint32_t begin = 0;
    for (std::uint32_t end : ends) {
        views.emplace_back(bytes.data() + begin, end - begin);
        begin = end;
    }
    return views;
}

// Packs all keywords into one string rather than one allocation per row; the ends are 32-bit, so
// the total keyword bytes must fit in a uint32.
KeywordSnapshot snapshotKeywords(lists::CheckListView& list) {
    KeywordSnapshot snapshot;
    list.readRows([&](const lists::ListStore& store) {
        const int rows = store.rowCount();
        snapshot.ids.reserve(rows);
        snapshot.ends.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            snapshot.ids.push_back(store.rowId(r));
            snapshot.bytes.append(store.cell(r, kKeywordColumn));
            snapshot.ends.push_back(static_cast<std::uint32_t>(snapshot.bytes.size()));
        }
    });
    return snapshot;
}

RemovalResult removeRowsAndRenumber(lists::CheckListView& list,
                                    const std::vector<lists::RowId>& ids) {
    RemovalResult result;
    // Without removals only cells change, which spares the view a reset.
    const auto scope = ids.empty() ? lists::CheckListModel::EditScope::Cells
                                   : lists::CheckListModel::EditScope::Rows;
    // Removal and renumbering happen inside the same editRows call, so the numbers written match
    // the rows actually left; with no ids the call only rewrites the numbers.
    list.editRows(scope, [&](lists::ListStore& store) {
        result.removed = store.removeRows(ids);
        result.rowsLeft = store.rowCount();
        // Sixteen chars hold any int in decimal, so to_chars has room here; numbering starts at 1,
        // so row 0 gets "1" and row 4 gets "5".
        char number[16];
        for (int r = 0; r < result.rowsLeft; ++r) {
            const auto end = std::to_chars(number, number + sizeof number, r + 1).ptr;
            store.setCellText(r, kNumberColumn, std::string_view(number, end - number));
        }
    });
    return result;
}

void runKeywordFilter(JobContext& job) {
    if (job.cancelled()) return;
    // The word list is read once per run, after the lock: a run filters with the words it
    // started with.
    const WordMatcher matcher(filterWords(job.readInputs().keywords));
    // Without a list nothing is filtered, but the run still reports the filter as finished.
    if (lists::CheckListView* list = job.list()) {
        const KeywordSnapshot snapshot = snapshotKeywords(*list);
        const std::vector<int> doomed = keywordsToFilter(snapshot.keywords(), matcher);
        // A cancel during matching leaves every row in place; once removal starts, cancellation is
        // no longer checked.
        if (job.cancelled()) return;
        removeRowsAndRenumber(*list, idsAt(snapshot, doomed));
    }
    job.setStatus(filterFinishedStatus());
}

void runDeduplication(JobContext& job) {
    lists::CheckListView* list = job.list();
    // A cancelled run or a missing list returns without touching the status label.
    if (job.cancelled() || list == nullptr) return;
    const KeywordSnapshot snapshot = snapshotKeywords(*list);
    if (snapshot.ids.empty()) return;  // an empty list leaves the label as it is

    // The running count goes to the label at most every tenth of a second, not per row.
    using Clock = std::chrono::steady_clock;
    // shown starts at the current time, so the first progress text appears only after 100 ms; a
    // short run shows just the final count.
    Clock::time_point shown = Clock::now();
    const auto progress = [&](int rowsNow, int removed) {
        const Clock::time_point now = Clock::now();
        if (now - shown < std::chrono::milliseconds(100)) return;
        shown = now;
        job.setStatus(deduplicationStatus(rowsNow, removed));
    };
    const std::vector<int> repeats = repeatedKeywords(snapshot.keywords(), progress);
    // A cancelled run drops the computed repeats, keeps all rows and leaves the last progress text
    // on the label.
    if (job.cancelled()) return;
    const RemovalResult result = removeRowsAndRenumber(*list, idsAt(snapshot, repeats));
    // The final count is set outside the throttle, so it is always shown, even right after a
    // progress update.
    job.setStatus(deduplicationStatus(result.rowsLeft, result.removed));
}

void wireKeywordFilterAndDeduplication(AdvancedWindow& window,
                                       const std::filesystem::path& dataRoot) {
    window.setJob(JobKind::Filter, runKeywordFilter);
    window.setJob(JobKind::Deduplicate, runDeduplication);
    wireNamedWordLists(window, dataRoot);
}

namespace {

// Clearing an editable combo box also clears its edit text, so the typed text is saved first and
// restored with no item selected.
void fillWordListNames(QComboBox* names, const std::filesystem::path& dataRoot) {
    const QString typed = names->currentText();
    names->clear();
    for (const Text& name : wordListNames(dataRoot)) names->addItem(toQString(name));
    names->setCurrentIndex(-1);
    names->setEditText(typed);
}

// Each rule of the name check has its own message, so the one a name breaks is the one said.
QString wordListNameProblem(NameProblem problem) {
    switch (problem) {
        case NameProblem::Empty:
            return QStringLiteral("请输入词表名称");
        case NameProblem::TooLong: {
            // On the non-Windows branch the limit counts bytes: a limit of 255 would read as 85
            // Chinese characters or 255 letters.
            const auto most = static_cast<qulonglong>(maxWordListNameUnits());
#ifdef _WIN32
            return QStringLiteral("词表名称太长，最多%1个字").arg(most);
#else
            // UTF-8: a Chinese character takes three of the file system's bytes.
            return QStringLiteral("词表名称太长，最多%1个汉字或%2个字母、数字")
                .arg(most / 3)
                .arg(most);
#endif
        }
        case NameProblem::Dots:
            return QStringLiteral("词表名称不能是“.”或“..”，也不能以“.”结尾");
        case NameProblem::Separator:
            return QStringLiteral("词表名称不能含有“/”或“\\”");
        case NameProblem::Colon:
            return QStringLiteral("词表名称不能含有“:”");
        case NameProblem::DeviceName:
            return QStringLiteral(
                "词表名称不能是系统设备名（CON、PRN、AUX、NUL、COM1-COM9、LPT1-LPT9）");
        case NameProblem::ControlCharacter:
            return QStringLiteral("词表名称不能含有控制字符");
        case NameProblem::InvalidCharacter:
            return QStringLiteral("词表名称含有无法识别的字符");
        // None is not a problem and yields an empty string.
        case NameProblem::None:
            break;
    }
    return {};
}

// Done gives an empty string; read and write failures append the error text in brackets after the
// list name.
QString wordListProblem(const WordListResult& r, const QString& name) {
    switch (r.outcome) {
        case WordListOutcome::Done:
            return {};
        case WordListOutcome::BadName:
            return wordListNameProblem(r.nameProblem);
        case WordListOutcome::NotFound:
            return QStringLiteral("词表“%1”不存在").arg(name);
        case WordListOutcome::ReadFailed:
            return QStringLiteral("读取词表“%1”失败（%2）")
                .arg(name, QString::fromStdString(r.error));
        case WordListOutcome::WriteFailed:
            return QStringLiteral("保存词表“%1”失败（%2）")
                .arg(name, QString::fromStdString(r.error));
    }
    return {};
}

}  // namespace

void wireNamedWordLists(AdvancedWindow& window, const std::filesystem::path& dataRoot) {
    auto* words = window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框22"));
    QWidget* pageWidget = window.relatedList()->parentWidget();
    auto* page = dynamic_cast<ui::TabPage*>(pageWidget);
    if (!words || !page) return;

    auto* caption = new QLabel(QStringLiteral("词表名称："), page);
    page->design(caption, QRect(800, 84, 62, 20));
    auto* names = new QComboBox(page);
    names->setObjectName(QStringLiteral("wordListName"));
    names->setAccessibleName(QStringLiteral("词表名称"));
    names->setEditable(true);
    page->design(names, QRect(862, 82, 131, 22));
    auto* save = new QPushButton(QStringLiteral("保存词表"), page);
    save->setObjectName(QStringLiteral("saveWordList"));
    page->design(save, QRect(800, 108, 92, 26));
    auto* load = new QPushButton(QStringLiteral("载入词表"), page);
    load->setObjectName(QStringLiteral("loadWordList"));
    page->design(load, QRect(898, 108, 95, 26));
    fillWordListNames(names, dataRoot);

    // dataRoot is captured by value because the handler outlives this call; names and words are
    // children of the window's page, and the connection is tied to window.
    QObject::connect(save, &QPushButton::clicked, &window, [&window, dataRoot, names, words] {
        const QString name = names->currentText().trimmed();
        const Text gbkName = toText(name);
        const std::vector<Text> existing = wordListNames(dataRoot);
        // The overwrite question comes up only for a non-empty name whose trimmed form matches a
        // listed name; an empty name skips it and is left to saveWordList to judge.
        if (!name.isEmpty() &&
            std::find(existing.begin(), existing.end(), trim(gbkName)) != existing.end() &&
            !ui::seams().askYesNo(&window, QStringLiteral("词表“%1”已存在，是否覆盖？").arg(name)))
            return;
        const WordListResult r = saveWordList(dataRoot, gbkName, toCrLfText(words->toPlainText()));
        ui::seams().message(&window,
                            r.done() ? QStringLiteral("词表保存成功") : wordListProblem(r, name));
        // The names are refilled after every save, whether it succeeded or not, so a new list
        // shows up at once.
        fillWordListNames(names, dataRoot);
    });
    QObject::connect(load, &QPushButton::clicked, &window, [&window, dataRoot, names, words] {
        const QString name = names->currentText().trimmed();
        if (name.isEmpty()) {
            ui::seams().message(&window, QStringLiteral("请选择要载入的词表"));
            return;
        }
        const WordListResult r = loadWordList(dataRoot, toText(name));
        if (!r.done()) {
            ui::seams().message(&window, wordListProblem(r, name));
            // A failed load also refills the names, so a list that is no longer there drops out of
            // the box.
            fillWordListNames(names, dataRoot);
            return;
        }
        // Only the edit box changes; no job is started and the result lists stay as they are.
        words->setPlainText(toEditText(r.words));
        ui::seams().message(&window, QStringLiteral("加载完毕"));
    });
}

}  // namespace korvalo
