// "筛选" and "去重" as the user meets them: words typed into 编辑框22, rows in the related
// keyword list 超级列表框13, the buttons clicked, the status label 透明标签5 read back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <thread>

#include "advanced/advanced_window.h"
#include "advanced/filter_wiring.h"
#include "lists/check_list_view.h"
#include "queries/run_control.h"
#include "text/code_page.h"
#include "ui/qt_text.h"

namespace korvalo {
namespace {

class FixedClock final : public Clock {
  public:
    LocalDateTime now() const override { return {2016, 3, 10, 9, 30, 0}; }
};

class ListThinningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<AdvancedWindow>(clock);
        wireKeywordFilterAndDeduplication(*window, {});
        list = window->findChild<lists::CheckListView*>(QStringLiteral("超级列表框13"));
        words = window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框22"));
        filterButton = window->findChild<QPushButton*>(QStringLiteral("按钮36"));
        dedupButton = window->findChild<QPushButton*>(QStringLiteral("按钮35"));
        status = window->findChild<QLabel*>(QStringLiteral("透明标签5"));
        ASSERT_TRUE(list && words && filterButton && dedupButton && status);
    }

    // Rows as a query leaves them: a serial number (deliberately off), the keyword, figures.
    void addRows(const std::vector<const char*>& keywords) {
        int n = 70;
        for (const char* k : keywords)
            list->appendRow(
                {std::to_string(n++), utf8ToGbk(k), "10", "0.5", "1.2", "0.3", "2.5", "high"});
    }
    void click(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        window->runner().waitIdle([] { QCoreApplication::processEvents(); });
        QCoreApplication::processEvents();  // the label's queued text
    }
    std::vector<std::string> column(int c) {
        std::vector<std::string> cells;
        for (int r = 0; r < list->rowCount(); ++r) cells.push_back(gbkToUtf8(list->cellText(r, c)));
        return cells;
    }
    std::vector<std::string> numbersUpTo(int n) {
        std::vector<std::string> numbers;
        for (int i = 1; i <= n; ++i) numbers.push_back(std::to_string(i));
        return numbers;
    }
    QString statusText() const { return status->text(); }

    FixedClock clock;
    std::unique_ptr<AdvancedWindow> window;
    lists::CheckListView* list = nullptr;
    QPlainTextEdit* words = nullptr;
    QPushButton* filterButton = nullptr;
    QPushButton* dedupButton = nullptr;
    QLabel* status = nullptr;
};

TEST_F(ListThinningTest, FilterRemovesRowsWithAWordRenumbersAndKeepsChecks) {
    addRows({"品牌连衣裙", "连衣裙", "大品牌女装", "ABC鞋"});
    list->setCheckState(1, 1);
    words->setPlainText(QStringLiteral("abc\n品牌"));
    click(filterButton);
    EXPECT_EQ(column(1), (std::vector<std::string>{"连衣裙", "ABC鞋"}));
    EXPECT_EQ(column(0), numbersUpTo(2));
    EXPECT_EQ(list->checkState(0), 1);
    EXPECT_EQ(list->checkState(1), 0);
    EXPECT_EQ(column(2), (std::vector<std::string>{"10", "10"}));  // the rest of a row stays
    EXPECT_EQ(statusText(), QStringLiteral("筛选完毕"));
}

TEST_F(ListThinningTest, FilterWordListLines) {
    struct Case {
        QString wordList;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        // An empty line between two words is an empty word: every non-empty keyword goes.
        {QStringLiteral("zz\n\nyy"), {""}},
        // A final line break adds no word; an empty list removes nothing.
        {QStringLiteral("zz\n"), {"a女装", "", "b鞋"}},
        {QString(), {"a女装", "", "b鞋"}},
        // Words stand as typed: " 鞋" with its space catches nothing here.
        {QStringLiteral(" 鞋"), {"a女装", "", "b鞋"}},
    };
    for (const Case& c : cases) {
        list->deleteAllRows();
        addRows({"a女装", "", "b鞋"});
        words->setPlainText(c.wordList);
        click(filterButton);
        EXPECT_EQ(column(1), c.left) << c.wordList.toStdString();
        EXPECT_EQ(column(0), numbersUpTo(static_cast<int>(c.left.size())));
        EXPECT_EQ(statusText(), QStringLiteral("筛选完毕"));
    }
}

TEST_F(ListThinningTest, DeDuplicationKeepsFirstOfEqualKeywordsOnly) {
    addRows({"a", "b", "a", "ab", "连衣裙女", "连衣裙", "", "连衣裙", ""});
    list->setCheckState(3, 1);
    click(dedupButton);
    EXPECT_EQ(column(1), (std::vector<std::string>{"a", "b", "ab", "连衣裙女", "连衣裙", ""}));
    EXPECT_EQ(column(0), numbersUpTo(6));
    EXPECT_EQ(list->checkState(2), 1);  // "ab" kept its check
    EXPECT_EQ(statusText(), QStringLiteral("提示:共6/去除3"));

    // The short example, and a second run that finds nothing more.
    list->deleteAllRows();
    addRows({"a", "b", "a", "ab"});
    click(dedupButton);
    EXPECT_EQ(statusText(), QStringLiteral("提示:共3/去除1"));
    click(dedupButton);
    EXPECT_EQ(statusText(), QStringLiteral("提示:共3/去除0"));
    EXPECT_EQ(column(0), numbersUpTo(3));
}

TEST_F(ListThinningTest, EmptyList) {
    click(dedupButton);  // writes nothing
    EXPECT_EQ(statusText(), QStringLiteral("直通车工具已准备好为您工作。。。"));
    words->setPlainText(QStringLiteral("x"));
    click(filterButton);
    EXPECT_EQ(statusText(), QStringLiteral("筛选完毕"));
    EXPECT_EQ(list->rowCount(), 0);
}

// Both routines wait for the filter lock, which the related keyword job also takes around its
// row writes: while someone holds it, the list is left alone.
TEST_F(ListThinningTest, RunsWaitForTheFilterLock) {
    addRows({"a", "a", "b"});
    words->setPlainText(QStringLiteral("b"));
    std::unique_lock held(queryRunControl().filterLock);
    QTest::mouseClick(filterButton, Qt::LeftButton);
    QTest::mouseClick(dedupButton, Qt::LeftButton);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(window->runner().runningCount(), 2u);
    held.unlock();
    window->runner().waitIdle([] { QCoreApplication::processEvents(); });
    EXPECT_EQ(column(1), (std::vector<std::string>{"a"}));
}

// Rows a writer adds between the snapshot and the removal are never taken for others: removal
// goes by row identity, and the renumbering covers every row present at the end.
TEST_F(ListThinningTest, RemovalByIdentityLeavesLaterRowsAlone) {
    addRows({"x", "x", "y"});
    const KeywordSnapshot snapshot = snapshotKeywords(*list);
    list->deleteRow(0);
    addRows({"x"});
    const RemovalResult result = removeRowsAndRenumber(*list, {snapshot.ids[1]});
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.rowsLeft, 2);
    EXPECT_EQ(column(1), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(column(0), numbersUpTo(2));
}

}  // namespace
}  // namespace korvalo
