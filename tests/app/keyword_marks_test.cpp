// The result lists meet the book: a product chosen in the main window, a related job against
// the simulator, marks on the rows whose keywords the book holds, the switch that hides deleted
// keywords, the commands that add checked rows to the book, book changes made elsewhere, and
// the named word lists of the filter.
#include "lists/keyword_marks.h"

#include <QDir>
#include <QHelpEvent>
#include <QToolTip>
#include <future>
#include <thread>

#include "advanced/filter_wiring.h"
#include "app/keyword_marks_wiring.h"
#include "app/main_window.h"
#include "book/record_store.h"
#include "book/store_fixture.h"
#include "lists/book_commands.h"
#include "lists/keyword_mark_source.h"
#include "lists/list_commands.h"
#include "lists/result_list_widgets.h"
#include "queries/test_query_fixture.h"
#include "ui/clickable_label.h"
#include "ui/form_layout.h"

namespace korvalo::testing {
namespace {

using lists::CheckListView;

// Builds a related-words reply body holding one entry per word. Every entry has the same figures,
// and its competition is its index. For {"a", "b"} the result is two entries with competition "0"
// and "1".
std::string relatedReply(const std::vector<std::string>& words) {
    std::string out = R"({"code":"200","msg":"","result":{"relatedWords":[)";
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A comma goes before every entry but the first.
        out += i ? "," : "";
        out += R"({"word":")" + platformText(words[i]) +
               R"(","impression":"10","click":"20","ctr":"100","cvr":"7","avgPrice":"55",)"
               R"("competition":")" +
               std::to_string(i) + "\"}";
    }
    return out + "]}}";
}

class KeywordMarksTest : public QueryJobsTest {
  protected:
    void SetUp() override {
        QueryJobsTest::SetUp();
        // Every yes/no question is answered yes. Clipboard writes are kept in `clipboard`, and
        // every save dialog answers with `exportPath`, which exportNow sets before each export.
        ui::seams().askYesNo = [](QWidget*, const QString&) { return true; };
        ui::seams().setClipboardText = [this](const QString& text) { clipboard = text; };
        ui::seams().saveFile = [this](QWidget*, const ui::SaveDialogRequest&) {
            return ui::SaveDialogResult{exportPath, {}};
        };
        // The book of plan 女装 / product 123, written as the main window writes it.
        RecordStore store(root.path(), bookClock);
        ASSERT_TRUE(store.createPlan(G("女装")).done());
        ASSERT_TRUE(store.createProductId(G("女装"), "123").done());
        ASSERT_TRUE(store.createProductId(G("女装"), "456").done());
        ASSERT_TRUE(store.addKeywords(G("女装"), "123", G("连衣裙女\r\nabc鞋\r\n旧款")).done());
        // The clock is moved before the deletion, so 旧款 is recorded as deleted at 2016-3-1 8:00,
        // which the tooltip test reads back.
        bookClock.time = {2016, 3, 1, 8, 0, 0};
        ASSERT_TRUE(store.deleteKeywords(G("女装"), "123", G("旧款")).done());
        ASSERT_TRUE(store.recordGoodKeywords(G("女装"), "123", G("春男装")).done());

        // The main window opens on the same folder, so the product chosen there selects this book.
        // The marks follow that choice.
        mainWindow = std::make_unique<ui::MainWindow>(clock, root.path());
        marks = keywordMarksOf(*mainWindow, clock);
        wireKeywordMarks(*window, marks);
        wireKeywordFilterAndDeduplication(*window, root.path());
        // Drops any messages raised while the windows were built.
        messages.clear();
    }

    void TearDown() override {
        QueryJobsTest::TearDown();
        mainWindow.reset();
    }

    // Chooses plan and product in the main window as the user does.
    void choose(const char* plan, const char* productId) {
        // Qt emits activated() only for user interaction, so the helper emits it itself after
        // setCurrentIndex, as a real choice would.
        emit mainWindow->findChild<ui::ClickableLabel*>(QStringLiteral("图片框1"))->leftPressed();
        auto* plans = mainWindow->findChild<QComboBox*>(QStringLiteral("组合框1"));
        plans->setCurrentIndex(plans->findText(QString::fromUtf8(plan)));
        emit plans->activated(plans->currentIndex());
        auto* products = mainWindow->findChild<QComboBox*>(QStringLiteral("组合框2"));
        products->setCurrentIndex(products->findText(QString::fromUtf8(productId)));
        emit products->activated(products->currentIndex());
    }

    CheckListView* list() { return window->relatedList(); }
    QCheckBox* hideSwitch(CheckListView* of) {
        // Each result list has its own switch on its page. The walk goes up to the enclosing
        // TabPage and searches by object name there.
        QWidget* page = of->parentWidget();
        while (page && !dynamic_cast<ui::TabPage*>(page)) page = page->parentWidget();
        return page->findChild<QCheckBox*>(QStringLiteral("hideDeletedKeywords"));
    }
    lists::KeywordMarkDelegate* delegate(CheckListView* of, int column) {
        return qobject_cast<lists::KeywordMarkDelegate*>(of->itemDelegateForColumn(column));
    }
    // The badge state of each row's keyword: "" none, else 投 / 删 plus 优.
    std::vector<std::string> marksOf(CheckListView* of, int column = 1) {
        std::vector<std::string> out;
        for (int r = 0; r < of->rowCount(); ++r) {
            const KeywordState* s =
                delegate(of, column)->stateAt(of->listModel()->index(r, column));
            std::string m;
            if (s && s->status == KeywordStatus::Placed) m = "投";
            if (s && s->status == KeywordStatus::Deleted) m = "删";
            if (s && s->good) m += "优";
            out.push_back(m);
        }
        return out;
    }
    std::vector<std::string> keywords(CheckListView* of) {
        std::vector<std::string> out;
        for (int r = 0; r < of->rowCount(); ++r) out.push_back(cell(of, r, 1));
        return out;
    }
    // Points the save seam at root/name, exports, and returns the written bytes.
    std::string exportNow(CheckListView* of, const char* name) {
        exportPath = QString::fromStdU16String((root.path() / name).u16string());
        EXPECT_TRUE(lists::exportList(of, window.get()));
        return readBytes(root.path() / name);
    }
    void runRelated() {
        type("编辑框21", "男装");
        click("按钮34");
        waitForJobs();
    }
    std::filesystem::path book(const char* product, const Text& file) {
        return root.path() / U("女装") / product / pathComponent(file);
    }

    TempFolder root;
    FixedClock bookClock;
    std::unique_ptr<ui::MainWindow> mainWindow;
    lists::KeywordMarkSource* marks = nullptr;
    QString clipboard;
    QString exportPath;
};

const std::vector<std::string> kWords = {"连衣裙女", "旧款", "ABC鞋", "春男装", "新词", "旧款"};

TEST_F(KeywordMarksTest, RelatedRowsAreMarkedAgainstTheChosenProduct) {
    fixReply(kRelatedPath, "男装", relatedReply(kWords));
    runRelated();
    // kWords holds 旧款 twice, and ABC鞋 in a different case from the book's abc鞋.
    ASSERT_EQ(keywords(list()), kWords);
    // Nothing chosen yet: no marks.
    EXPECT_EQ(marksOf(list()), std::vector<std::string>(6, ""));

    choose("女装", "123");
    // ABC鞋 is marked 投 although the book holds abc鞋, and both 旧款 rows are marked 删.
    EXPECT_EQ(marksOf(list()), (std::vector<std::string>{"投", "删", "投", "优", "", "删"}));

    // The tooltip says which state and since when.
    list()->resize(700, 300);
    list()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list()));
    const QRect cellRect = list()->visualRect(list()->listModel()->index(1, 1));
    // A tooltip event sent at the center of row 1's keyword cell, the first 旧款.
    QHelpEvent help(QEvent::ToolTip, cellRect.center(),
                    list()->viewport()->mapToGlobal(cellRect.center()));
    QCoreApplication::sendEvent(list()->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("旧款\n已删除，删除于2016年3月1日8时"));
    EXPECT_EQ(delegate(list(), 1)->describe(list()->listModel()->index(0, 1)),
              QStringLiteral("连衣裙女\n已投放（正常），自2016年2月10日19时36分39秒起"));

    // Another product of the same plan has another book.
    choose("女装", "456");
    // Product 456's book is empty, so no row carries a mark.
    EXPECT_EQ(marksOf(list()), std::vector<std::string>(6, ""));

    // Marks are painting only: the export with marks equals the one without, byte for byte.
    const std::string unmarked = exportNow(list(), "unmarked.xls");
    choose("女装", "123");
    const std::string marked = exportNow(list(), "marked.xls");
    EXPECT_EQ(marked, unmarked);
    EXPECT_NE(marked.find(G("旧款")), std::string::npos);
}

TEST_F(KeywordMarksTest, HideDeletedActsOnWhatIsShownAndBringsRowsBack) {
    fixReply(kRelatedPath, "男装", relatedReply(kWords));
    choose("女装", "123");
    runRelated();
    // Row 1 (旧款) is checked; it keeps that check while hidden.
    list()->setCheckState(1, 1);  // a hidden row keeps its check
    const std::string before = exportNow(list(), "before.xls");

    EXPECT_EQ(hideSwitch(list())->text(), QStringLiteral("隐藏已删除关键词"));
    hideSwitch(list())->click();
    // Both 旧款 rows are hidden, so 4 of 6 rows remain, and the switch text counts the 2.
    EXPECT_EQ(keywords(list()), (std::vector<std::string>{"连衣裙女", "ABC鞋", "春男装", "新词"}));
    EXPECT_EQ(list()->rowCount(), 4);
    EXPECT_EQ(hideSwitch(list())->text(), QStringLiteral("隐藏已删除关键词（已隐藏2个）"));
    // Saves a picture only when that environment variable names a folder.
    if (const QString dir = qEnvironmentVariable("KORVALO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        window->tabs()->setCurrentIndex(3);
        pump();
        window->grab().save(QDir(dir).filePath(QStringLiteral("hide-switch.png")));
    }
    // The serial column is renumbered over the shown rows, 1 to 4.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(cell(list(), r, 0), std::to_string(r + 1));
    lists::checkAll(list());
    lists::copyCheckedRows(list(), window.get());
    // Only shown rows are checked and copied, each followed by \r\n.
    EXPECT_EQ(clipboard, QStringLiteral("连衣裙女\r\nABC鞋\r\n春男装\r\n新词\r\n"));
    const std::string shown = exportNow(list(), "shown.xls");
    EXPECT_EQ(shown.find(G("旧款")), std::string::npos);
    // Unchecks only shown rows; hidden row 1 stays checked, as the end of the test confirms.
    lists::uncheckAll(list());

    // A keyword deleted elsewhere (another copy of the program) hides its row too.
    RecordStore other(root.path(), bookClock);
    // A second store deletes ABC鞋 on disk. The list then drops that row without any call from the
    // test, so the test waits for it.
    ASSERT_TRUE(other.deleteKeywords(G("女装"), "123", G("ABC鞋")).done());
    ASSERT_TRUE(pumpUntil([&] { return list()->rowCount() == 3; }));
    EXPECT_EQ(keywords(list()), (std::vector<std::string>{"连衣裙女", "春男装", "新词"}));
    EXPECT_EQ(hideSwitch(list())->text(), QStringLiteral("隐藏已删除关键词（已隐藏3个）"));

    hideSwitch(list())->click();
    // Unhiding brings all six rows back in their first order, renumbered 1 to 6. The export then
    // matches the one taken before hiding.
    EXPECT_EQ(keywords(list()), kWords);
    EXPECT_EQ(hideSwitch(list())->text(), QStringLiteral("隐藏已删除关键词"));
    for (int r = 0; r < 6; ++r) EXPECT_EQ(cell(list(), r, 0), std::to_string(r + 1));
    EXPECT_EQ(list()->checkState(1), 1);
    EXPECT_EQ(list()->checkState(0), 0);
    EXPECT_EQ(exportNow(list(), "after.xls"), before);
}

TEST_F(KeywordMarksTest, CheckedRowsGoToTheBookAsTheMainWindowAddsThem) {
    fixReply(kRelatedPath, "男装", relatedReply(kWords));
    runRelated();
    list()->setCheckState(4, 1);  // 新词
    list()->setCheckState(2, 1);  // ABC鞋
    QMenu* menu = window->relatedMenu();

    // Without a chosen product: the main window's message, nothing written.
    this->menu(menu, "加入关键词记录");
    // With no product chosen the command writes nothing and only reports.
    EXPECT_EQ(messages, (std::vector<std::string>{"请选择计划和宝贝id"}));

    choose("女装", "123");
    const std::string bookBefore = readBytes(book("123", kKeywordFileName));
    const std::string logBefore = readBytes(book("123", kLogFileName));
    messages.clear();
    this->menu(menu, "加入关键词记录");
    EXPECT_EQ(messages, (std::vector<std::string>{"关键词添加成功"}));
    EXPECT_EQ(readBytes(book("123", kKeywordFileName)),
              bookBefore + G("\r\nABC鞋------正常\r\n新词------正常"));
    const std::string log = readBytes(book("123", kLogFileName));
    ASSERT_GT(log.size(), logBefore.size());
    EXPECT_EQ(log.substr(logBefore.size()),
              G("\r\n2016年3月10日9时30分          关键词添加成功\r\nABC鞋\r\n新词"));
    // The marks follow at once.
    EXPECT_EQ(marksOf(list())[4], "投");

    this->menu(menu, "记为优质关键词");
    // The good list keeps 春男装 and adds the two checked keywords.
    EXPECT_EQ(readBytes(book("123", kGoodKeywordFileName)), G("\r\n春男装\r\nABC鞋\r\n新词"));
    EXPECT_EQ(marksOf(list())[4], "投优");

    list()->setCheckState(2, 0);
    list()->setCheckState(4, 0);
    messages.clear();
    this->menu(menu, "加入关键词记录");
    // With nothing checked, the same command only asks for a check.
    EXPECT_EQ(messages, (std::vector<std::string>{"请先勾选需要加入的关键词"}));
}

// The keywords the book commands take: checked rows only, merged regional cells cut into their
// keywords, empty ones left out, each keyword once as the book compares them.
TEST(CheckedKeywords, CheckedRowsMergedCellsAndRepeats) {
    lists::ListStore store(lists::resultListColumns(lists::ResultListKind::Regional));
    const char* cells[][2] = {{"1", "a---B"}, {"1", "b"}, {"0", "c"}, {"1", ""}, {"1", "A---d"}};
    for (const auto& [checked, keyword] : cells) {
        // The keyword sits in the eighth cell, column 7, of the regional layout.
        store.appendRow({"", "", "", "", "", "", "", keyword});
        store.setCheckState(store.rowCount() - 1, checked[0] == '1');
    }
    // With "---", checked cells are cut into their keywords. The unchecked c and the empty cell
    // are dropped. Repeats are dropped in a way that treats letter case as equal: "A" matches "a"
    // and "b" matches "B", leaving a, B, d.
    EXPECT_EQ(lists::checkedKeywords(store, 7, "---"), (std::vector<Text>{"a", "B", "d"}));
    // Without a separator whole cells are kept, and none of the three repeats another.
    EXPECT_EQ(lists::checkedKeywords(store, 7), (std::vector<Text>{"a---B", "b", "A---d"}));
}

TEST_F(KeywordMarksTest, BatchAndRegionalListsAreMarkedToo) {
    choose("女装", "123");
    type("编辑框9", "旧款\nabc鞋");
    click("按钮10");
    waitForJobs();
    ASSERT_EQ(window->batchList()->rowCount(), 2);
    EXPECT_EQ(marksOf(window->batchList()), (std::vector<std::string>{"删", "投"}));

    // While a batch run still writes its rows, nothing is taken out; hiding follows its end.
    std::promise<void> locked, release;
    std::thread job([&] {
        // Holds the batch run lock as a running batch would, so the hide request has to wait for
        // it.
        std::lock_guard running(queryRunControl().batchRunLock);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    hideSwitch(window->batchList())->click();
    // Pumps for 400 ms to show that the rows stay while the lock is held.
    pumpUntil([] { return false; }, 400);
    EXPECT_EQ(window->batchList()->rowCount(), 2);
    release.set_value();
    job.join();
    EXPECT_TRUE(pumpUntil([&] { return window->batchList()->rowCount() == 1; }));
    EXPECT_EQ(keywords(window->batchList()), (std::vector<std::string>{"abc鞋"}));

    type("编辑框8", "旧款");
    click("按钮8");
    waitForJobs();
    CheckListView* regional = window->regionalList();
    ASSERT_GT(regional->rowCount(), 0);
    // The regional keyword is in column 7. Every row came from the deleted 旧款, so all of them are
    // marked 删, and hiding empties the list.
    EXPECT_EQ(marksOf(regional, 7), std::vector<std::string>(regional->rowCount(), "删"));
    hideSwitch(regional)->click();
    EXPECT_EQ(regional->rowCount(), 0);
    hideSwitch(regional)->click();
    EXPECT_GT(regional->rowCount(), 0);
}

TEST_F(KeywordMarksTest, NamedWordListsAreSavedAndLoaded) {
    type("编辑框22", "品牌\n竞品词");
    auto* name = control<QComboBox>("wordListName");
    name->setEditText(QStringLiteral("品牌词"));
    click("saveWordList");
    EXPECT_EQ(messages, (std::vector<std::string>{"词表保存成功"}));
    const auto file = root.path() / U(".词表") / U("品牌词.txt");
    // The word list is saved under the hidden folder ".词表" in the book root, with lines joined by
    // \r\n.
    EXPECT_EQ(readBytes(file), G("品牌\r\n竞品词"));
    // The plan list never shows the folder.
    RecordStore store(root.path(), clock);
    EXPECT_EQ(store.plans(), (std::vector<Text>{G("女装")}));

    type("编辑框22", "别的");
    name->setEditText(QStringLiteral("品牌词"));
    click("loadWordList");
    EXPECT_EQ(control<QPlainTextEdit>("编辑框22")->toPlainText(), QStringLiteral("品牌\n竞品词"));
    // A saved name is offered first in the name combo.
    EXPECT_EQ(name->findText(QStringLiteral("品牌词")), 0);

    messages.clear();
    name->setEditText(QStringLiteral("../x"));
    click("saveWordList");
    name->setEditText(QStringLiteral("没有"));
    click("loadWordList");
    // Both the name containing ".." and the unknown name are refused with a message each, in call
    // order.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("词表名称不能"), std::string::npos);
    EXPECT_EQ(messages[1], "词表“没有”不存在");
}

}  // namespace
}  // namespace korvalo::testing
