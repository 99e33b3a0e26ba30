// The window "词根分析" driven offscreen on lists the simulator filled: opened from the
// advanced window's context menus, roots ranked by opportunity, filter and minimum count,
// keywords checked in the source list, export, the seller's dictionary, the batch list's
// traffic kinds, and two runs compared by root.
#include "insight/root_analysis_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <filesystem>
#include <fstream>

#include "advanced/root_analysis_wiring.h"
#include "book/atomic_file.h"
#include "insight/root_comparison_window.h"
#include "insight/root_dictionary.h"
#include "insight/root_words.h"
#include "queries/test_query_fixture.h"
#include "text/numbers.h"

namespace korvalo::testing {
namespace {

namespace fs = std::filesystem;
using insight::RootAnalysisWindow;

class RootAnalysisWindowTest : public QueryJobsTest {
  protected:
    void SetUp() override {
        if (insight::findGeneralDictionary({}).empty())
            GTEST_SKIP() << "python3-jieba's dict.txt is not installed";
        folder = fs::temp_directory_path() /
                 ("korvalo-insight-window-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        insight::setRootWordPlaces(folder, {});
        QueryJobsTest::SetUp();
        wireRootAnalysis(*window);
    }
    void TearDown() override {
        QueryJobsTest::TearDown();
        insight::setRootWordPlaces({}, {});
        fs::remove_all(folder);
    }

    RootAnalysisWindow* open(QMenu* from) {
        menu(from, "词根分析");
        auto* w = window->findChild<RootAnalysisWindow*>();
        EXPECT_NE(w, nullptr);
        if (w) waitShown(w);
        return w;
    }
    void waitShown(RootAnalysisWindow* w) {
        bool shown = false;
        const QMetaObject::Connection c =
            QObject::connect(w, &RootAnalysisWindow::analysisShown, w, [&] { shown = true; });
        EXPECT_TRUE(pumpUntil([&] { return shown; }, 20000));
        QObject::disconnect(c);
    }
    // The root table's row of `rootUtf8`, or -1.
    static int rowOf(lists::CheckListView* table, const std::string& rootUtf8) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (cell(table, r, 0) == rootUtf8) return r;
        return -1;
    }
    static double number(lists::CheckListView* list, int row, int column) {
        return numberOfText(list->cellText(row, column));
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

    fs::path folder;
};

TEST_F(RootAnalysisWindowTest, RelatedRunRankedCheckedAndExported) {
    configure("relatedWords=400");
    runRelated("连衣裙");
    lists::CheckListView* source = window->relatedList();
    ASSERT_EQ(source->rowCount(), 400);

    // Every context-menu item of the Part stays as it was; the analysis comes after them.
    QStringList items;
    for (QAction* a : window->relatedMenu()->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({"清空关键词", "全选关键词", "区间选择关键词", "反选关键词",
                                  "复制勾选关键词", "", "词根分析"}));

    RootAnalysisWindow* w = open(window->relatedMenu());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("词根分析"));
    lists::CheckListView* roots = w->rootTable();
    ASSERT_GT(roots->rowCount(), 5);
    EXPECT_EQ(cell(roots, 0, 9), "100");
    for (int r = 1; r < roots->rowCount(); ++r)
        EXPECT_GE(number(roots, r - 1, 9), number(roots, r, 9)) << r;

    // The seed is in every keyword: its row adds the whole list up.
    const int seed = rowOf(roots, "连衣裙");
    ASSERT_GE(seed, 0);
    EXPECT_EQ(number(roots, seed, 1), 400);
    double impressions = 0, clicks = 0;
    for (int r = 0; r < 400; ++r) {
        impressions += number(source, r, 2);
        clicks += number(source, r, 3);
    }
    EXPECT_DOUBLE_EQ(number(roots, seed, 2), impressions);
    EXPECT_NEAR(number(roots, seed, 3), clicks, 0.006);

    // A header click sorts by that column, down first, then up; the title carries the arrow.
    roots->headerClicked(1);
    EXPECT_EQ(cell(roots, 0, 0), "连衣裙");
    EXPECT_EQ(gbkToUtf8(roots->columnTitle(1)), "关键词数↓");
    EXPECT_EQ(gbkToUtf8(roots->columnTitle(9)), "机会分");
    roots->headerClicked(1);
    for (int r = 1; r < roots->rowCount(); ++r)
        EXPECT_LE(number(roots, r - 1, 1), number(roots, r, 1)) << r;
    roots->headerClicked(9);

    // Filter box and minimum count.
    auto* filter = w->findChild<QLineEdit*>(QStringLiteral("rootFilter"));
    auto* least = w->findChild<QSpinBox*>(QStringLiteral("minKeywords"));
    filter->setText(QStringLiteral("款"));
    ASSERT_GT(roots->rowCount(), 0);
    for (int r = 0; r < roots->rowCount(); ++r)
        EXPECT_NE(cell(roots, r, 0).find("款"), std::string::npos) << cell(roots, r, 0);
    filter->clear();
    const int atTwo = roots->rowCount();
    least->setValue(401);
    EXPECT_EQ(roots->rowCount(), 0);
    least->setValue(2);
    EXPECT_EQ(roots->rowCount(), atTwo);

    // Choosing the root 女 checks exactly its keywords in the source list and lists them.
    const int women = rowOf(roots, "女");
    ASSERT_GE(women, 0);
    roots->setCheckState(women, 1);
    const int held = static_cast<int>(number(roots, women, 1));
    for (int r = 0; r < 10; ++r) source->setCheckState(r, 1);  // older checks go
    const int checked = w->checkKeywordsInSource();
    EXPECT_EQ(checked, held);
    int seen = 0;
    for (int r = 0; r < source->rowCount(); ++r) {
        if (source->checkState(r) != 1) continue;
        ++seen;
        EXPECT_NE(cell(source, r, 1).find("女"), std::string::npos) << cell(source, r, 1);
    }
    EXPECT_EQ(seen, held);
    w->rootTable()->userCheckChanged(women, 1);
    EXPECT_EQ(w->keywordTable()->rowCount(), held);

    // Only the checked rows, when chosen: the 女 keywords just checked.
    auto* scope = w->findChild<QComboBox*>(QStringLiteral("rowScope"));
    scope->setCurrentIndex(1);
    scope->activated(1);
    waitShown(w);
    EXPECT_EQ(static_cast<int>(w->analysedKeywords().size()), held);
    EXPECT_EQ(number(roots, rowOf(roots, "女"), 1), held);
    scope->setCurrentIndex(0);
    scope->activated(0);
    waitShown(w);
    EXPECT_EQ(w->analysedKeywords().size(), 400u);

    // The root table exports as tab text and as a workbook.
    QString chosen, chosenFilter;
    ui::seams().saveFile = [&](QWidget*, const ui::SaveDialogRequest&) {
        return ui::SaveDialogResult{chosen, chosenFilter};
    };
    chosen = QString::fromStdString((folder / "roots.xls").string());
    w->findChild<QPushButton*>(QStringLiteral("exportRootsButton"))->click();
    const FileRead text = readWholeFile(folder / "roots.xls");
    EXPECT_EQ(text.bytes.rfind(gbk("词根\t关键词数\t展现指数\t"), 0), 0u);
    EXPECT_NE(text.bytes.find(gbk("\n连衣裙\t400\t")), std::string::npos);
    chosen = QString::fromStdString((folder / "roots.xlsx").string());
    w->findChild<QPushButton*>(QStringLiteral("exportRootsButton"))->click();
    EXPECT_EQ(readWholeFile(folder / "roots.xlsx").bytes.rfind("PK", 0), 0u);
    EXPECT_EQ(messages, (std::vector<std::string>{"导出成功", "导出成功"}));

    // 雪纺 is no word of the general dictionary (雪|纺); once the seller adds it, it is one.
    ASSERT_GE(rowOf(roots, "纺"), 0);
    EXPECT_LT(rowOf(roots, "雪纺"), 0);
    w->addDictionaryWord(QStringLiteral("雪纺"));
    waitShown(w);
    EXPECT_GE(rowOf(roots, "雪纺"), 0);
    EXPECT_LT(rowOf(roots, "纺"), 0);
    EXPECT_EQ(readWholeFile(insight::sellerWordFile(folder)).bytes, gbk("雪纺\r\n"));
    delete w;
}

TEST_F(RootAnalysisWindowTest, BatchListFiguresOfTheChosenTrafficKind) {
    runBatch("新款连衣裙\n夏季连衣裙");
    lists::CheckListView* source = window->batchList();
    ASSERT_EQ(source->rowCount(), 2);
    QStringList items;
    for (QAction* a : window->batchMenu()->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({"清空", "暂停", "开始", "结束", "全选", "反选", "复制勾选",
                                  "区间勾选数据", "", "词根分析"}));

    RootAnalysisWindow* w = open(window->batchMenu());
    ASSERT_NE(w, nullptr);
    auto* traffic = w->findChild<QComboBox*>(QStringLiteral("trafficKind"));
    EXPECT_TRUE(traffic->isVisible());
    lists::CheckListView* roots = w->rootTable();
    // 点击指数 of 站内 is column 4, of 无线 column 25.
    const struct {
        int kind;
        int clicksColumn;
    } kinds[] = {{0, 4}, {1, 11}, {2, 18}, {3, 25}};
    // A second request while one runs: the window does not wait, and what it shows at the
    // end follows the controls as they stood last (PC).
    traffic->setCurrentIndex(1);
    w->analyse();
    traffic->setCurrentIndex(2);
    w->analyse();
    waitShown(w);
    EXPECT_NEAR(number(roots, rowOf(roots, "连衣裙"), 3),
                number(source, 0, 18) + number(source, 1, 18), 0.006);
    for (const auto& k : kinds) {
        traffic->setCurrentIndex(k.kind);
        traffic->activated(k.kind);
        waitShown(w);
        const int seed = rowOf(roots, "连衣裙");
        ASSERT_GE(seed, 0);
        EXPECT_NEAR(number(roots, seed, 3),
                    number(source, 0, k.clicksColumn) + number(source, 1, k.clicksColumn), 0.006)
            << k.kind;
    }
    delete w;
}

TEST_F(RootAnalysisWindowTest, TwoRunsComparedByRoot) {
    const auto related = [](const char* keyword, const char* clicks) {
        return std::vector<Text>{"1", gbk(keyword), "100", clicks, "1", "1", "1", "1"};
    };
    insight::RootComparisonWindow w({related("夏季连衣裙", "10"), related("夏季女装", "50")},
                                    {related("新款连衣裙", "70"), related("夏季女装", "20")},
                                    lists::ResultListKind::Related, "A", "B");
    lists::CheckListView* t = w.table();
    ASSERT_EQ(t->rowCount(), 4);
    // 词根, 旧/新关键词数, 旧/新点击指数, 变化, 旧/新展现指数 (and the two scores).
    std::vector<std::string> first = row(t, 0);
    first.resize(8);
    EXPECT_EQ(first, (std::vector<std::string>{"新款", "0", "1", "0", "70", "70", "0", "100"}));
    EXPECT_EQ(cell(t, 1, 0), "连衣裙");
    EXPECT_EQ(cell(t, 1, 5), "60");
    EXPECT_EQ(cell(t, 3, 0), "夏季");
    EXPECT_EQ(cell(t, 3, 5), "-40");
}

}  // namespace
}  // namespace korvalo::testing
