// The plan/product folders, the keyword book and the operation log, byte for byte.
#include "book/record_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <csignal>
#include <string>

#include "store_fixture.h"

namespace korvalo {
namespace {

using namespace korvalo::testing;
namespace fs = std::filesystem;

// The time stamp the store writes while the fixture clock is left unchanged. Every log entry and
// delete record here that is made without setting clock.time expects exactly these bytes.
const std::string kTime =
    "2016\xc4\xea"
    "2\xd4\xc2"
    "10\xc8\xd5"
    "19\xca\xb1"
    "36\xb7\xd6"
    "39\xc3\xeb";
const std::string kPlaced = "------\xd5\xfd\xb3\xa3";  // ------正常
// Ten spaces stand between the time and the message in every log entry.
const std::string kGap(10, ' ');

// Each test gets a fresh temporary data root, a fixed clock and a store on them. store is declared
// after temp and clock because members are built in declaration order, and its initializer reads
// both.
class RecordStoreTest : public ::testing::Test {
  protected:
    TempFolder temp;
    FixedClock clock;
    RecordStore store{temp.path(), clock};
    // The store takes plan names as G gives them, while the folders on disk are reached through U
    // of the same text, as productFolder shows.
    const Text plan = G("计划A");
    const Text product = "123";

    fs::path productFolder() const { return temp.path() / U("计划A") / "123"; }
    fs::path bookFile() const { return productFolder() / U("关键词.txt"); }
    fs::path logFile() const { return productFolder() / U("操作日志.txt"); }

    // An ASSERT failure inside this void helper only leaves the helper; the calling test goes on
    // running.
    void makeProduct() {
        ASSERT_TRUE(store.createPlan(plan).done());
        ASSERT_TRUE(store.createProductId(plan, product).done());
    }
};

TEST_F(RecordStoreTest, CreateWritesFoldersAndLogEntriesInTheBookFormat) {
    makeProduct();
    EXPECT_EQ(store.plans(), std::vector<Text>{plan});
    // Leading ASCII spaces and a trailing full-width space are trimmed, so the lookup still
    // reaches 计划A.
    EXPECT_EQ(store.productIds(G("  计划A　")), std::vector<Text>{"123"});
    // Creating a plan writes one entry to the plan folder's own log: CRLF, time, gap, the plan's
    // name, then the same creation message the next check spells with G.
    EXPECT_EQ(readBytes(temp.path() / U("计划A") / U("操作日志.txt")),
              "\r\n" + kTime + kGap + "\xbc\xc6\xbb\xae\x41---\xb4\xb4\xbd\xa8\xb3\xc9\xb9\xa6");
    EXPECT_EQ(readBytes(logFile()),
              "\r\n" + kTime + kGap + "123---\xb4\xb4\xbd\xa8\xb3\xc9\xb9\xa6");

    // Creating again changes no folder and logs once more.
    ASSERT_TRUE(store.createProductId(plan, " 123 ").done());
    // A second create of " 123 " is trimmed to the existing id and appends a second entry. Each
    // entry begins with CRLF, so the file never ends with a line break.
    EXPECT_EQ(readBytes(logFile()), "\r\n" + kTime + kGap + "123" + G("---创建成功") + "\r\n" +
                                        kTime + kGap + "123" + G("---创建成功"));
}

TEST_F(RecordStoreTest, AddKeywordsAppendsOneRecordPerLineAndLogsTheTypedText) {
    makeProduct();
    clock.time = {2016, 5, 3, 8, 5, 0};
    // Split on CRLF this is "a", "", "B b", "". The blank middle line becomes a record with an
    // empty keyword (kPlaced alone), while the empty piece after the final CRLF gives no record.
    const Text typed = "a\r\n\r\nB b\r\n";
    ASSERT_TRUE(store.addKeywords(plan, product, typed).done());
    EXPECT_EQ(readBytes(bookFile()), "\r\na" + kPlaced + "\r\n" + kPlaced + "\r\nB b" + kPlaced);
    const std::string addTime =
        "2016\xc4\xea"
        "5\xd4\xc2"
        "3\xc8\xd5"
        "8\xca\xb1"
        "5\xb7\xd6";
    // The clock's seconds are zero and the stamp stops after the minutes, as addTime shows. The
    // log keeps the typed text as it was typed, trailing CRLF included.
    EXPECT_TRUE(
        readBytes(logFile()).ends_with("\r\n" + addTime + kGap +
                                       "\xb9\xd8\xbc\xfc\xb4\xca\xcc\xed\xbc\xd3\xb3\xc9\xb9\xa6"
                                       "\r\n" +
                                       typed));

    // Nothing is checked against existing records: a second add gives a second record.
    ASSERT_TRUE(store.addKeywords(plan, product, "a").done());
    // The placed view lists the keyword of every placed record, each preceded by CRLF: the empty
    // one and both "a" records are there.
    ViewResult placed = store.view(plan, product, BookView::PlacedKeywords);
    EXPECT_EQ(placed.text, "\r\na\r\n\r\nB b\r\na");
}

TEST_F(RecordStoreTest, DeletingMarksExactKeywordsOfAGbkBookWithOneTime) {
    makeProduct();
    writeBytes(bookFile(), fixture("keyword_book_gbk.txt"));
    clock.time = {2016, 5, 3, 8, 5, 0};
    // "abc" should reach the record ABC despite its case. The blank line and the keyword with no
    // record must not upset the others.
    const Text typed = G("连衣裙\r\nabc\r\n\r\n不存在");
    ASSERT_TRUE(store.deleteKeywords(plan, product, typed).done());
    // Both 连衣裙 records carry the same time; ABC keeps its case; xabc is untouched.
    EXPECT_EQ(readBytes(bookFile()), fixture("keyword_book_gbk_after_delete.txt"));
    // The log holds the typed text as it was given, including the blank line and the unknown
    // keyword.
    EXPECT_TRUE(readBytes(logFile()).ends_with(G("关键词删除成功") + "\r\n" + typed));

    // Both views are read from the rewritten book in its record order, so 连衣裙 shows twice in the
    // deleted view.
    EXPECT_EQ(store.view(plan, product, BookView::PlacedKeywords).text, G("\r\nxabc\r\n女装"));
    EXPECT_EQ(store.view(plan, product, BookView::DeletedKeywords).text,
              G("\r\n连衣裙\r\n连衣裙 夏\r\nABC\r\n连衣裙"));

    // Deleting again, or deleting what has no record, leaves the book as it was but logs.
    const std::string before = readBytes(bookFile());
    // The clock has not moved, and the whole file is compared byte for byte, so any rewrite that
    // changed a record would show.
    ASSERT_TRUE(store.deleteKeywords(plan, product, G("连衣裙\r\nnothing")).done());
    EXPECT_EQ(readBytes(bookFile()), before);
    EXPECT_TRUE(
        readBytes(logFile()).ends_with(G("关键词删除成功") + "\r\n" + G("连衣裙\r\nnothing")));
}

TEST_F(RecordStoreTest, DeletingManyKeywordsFromALongBookIsQuick) {
    // A pasted list of thousands of keywords against a book of tens of thousands of records
    // must not hold the window for seconds.
    makeProduct();
    Text added, deleted, expected;
    // 40000 placed records. Every eighth one is then deleted in upper case, 5000 in all, so each
    // must be matched with ASCII case folded.
    for (int i = 0; i < 40000; ++i) added += "kw" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 40000; i += 8) {
        deleted += "KW" + std::to_string(i) + "\r\n";
        expected += "\r\nkw" + std::to_string(i);
    }
    ASSERT_TRUE(store.addKeywords(plan, product, added).done());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(store.deleteKeywords(plan, product, deleted).done());
    // A generous bound for 5000 lookups against 40000 records; matching each typed keyword by a
    // scan of the whole book would come far closer to it.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    // The deleted view keeps book order, which is ascending i, the same order expected was built
    // in.
    EXPECT_EQ(store.view(plan, product, BookView::DeletedKeywords).text, expected);
}

TEST_F(RecordStoreTest, AKeywordHoldingAStatusWordShowsInThatView) {
    makeProduct();
    // 删除线 holds the deleted status word as text, and the record is placed.
    ASSERT_TRUE(store.addKeywords(plan, product, G("删除线")).done());
    // The keyword shows in both views, so views pick records by the status text they contain
    // rather than by the record's own status field.
    EXPECT_EQ(store.view(plan, product, BookView::DeletedKeywords).text, G("\r\n删除线"));
    EXPECT_EQ(store.view(plan, product, BookView::PlacedKeywords).text, G("\r\n删除线"));
}

TEST_F(RecordStoreTest, AZeroByteInTheBookSurvivesRewritesAndEndsOnlyTheViews) {
    makeProduct();
    // The zero byte and "junk" sit between two records; the string is built with an explicit
    // length so the zero is kept.
    const std::string book = "\r\nx" + kPlaced + std::string("\0junk", 5) + "\r\ny" + kPlaced;
    writeBytes(bookFile(), book);
    ASSERT_TRUE(store.addKeywords(plan, product, "z").done());
    // Adding appends after the whole file, so the bytes after the zero byte survive.
    EXPECT_EQ(readBytes(bookFile()), book + "\r\nz" + kPlaced);
    ASSERT_TRUE(store.deleteKeywords(plan, product, "y").done());
    // The delete rewrite keeps the zero byte and junk too and marks y with the fixture time. Only
    // y changes.
    EXPECT_EQ(readBytes(bookFile()), "\r\nx" + kPlaced + std::string("\0junk", 5) + "\r\ny------" +
                                         G("删除") + "------" + kTime + "\r\nz" + kPlaced);
    // A view stops at the zero byte, so only x is listed even though y and z follow it.
    EXPECT_EQ(store.view(plan, product, BookView::PlacedKeywords).text, "\r\nx");
}

TEST_F(RecordStoreTest, GoodKeywordsNotesAndViewsOfMissingFiles) {
    makeProduct();
    // With no good-keyword file the view is empty text and still counts as done.
    EXPECT_EQ(store.view(plan, product, BookView::GoodKeywords).text, "");
    EXPECT_TRUE(store.view(plan, product, BookView::PlacedKeywords).result.done());

    // Each line is trimmed of ASCII and full-width spaces and appended with CRLF before it. A
    // second call adds to the same file rather than replacing it.
    ASSERT_TRUE(store.recordGoodKeywords(plan, product, G("　好词1\r\n好词2 ")).done());
    ASSERT_TRUE(store.recordGoodKeywords(plan, product, "x").done());
    EXPECT_EQ(readBytes(productFolder() / U("优质关键词.txt")), G("\r\n好词1\r\n好词2\r\nx"));
    EXPECT_EQ(store.view(plan, product, BookView::GoodKeywords).text, G("\r\n好词1\r\n好词2\r\nx"));

    // The note is trimmed too; its entry is CRLF, time, gap, a fixed prefix and the note.
    ASSERT_TRUE(store.addLogNote(plan, product, G(" 调价　")).done());
    const std::string log = readBytes(logFile());
    EXPECT_TRUE(log.ends_with("\r\n" + kTime + kGap +
                              "\xa3\xa8\xc8\xd5\xd6\xbe\xb1\xb8\xd7\xa2\xa3\xa9" + G("调价")));
    // The log view returns the log file's bytes whole.
    EXPECT_EQ(store.view(plan, product, BookView::Log).text, log);
}

TEST_F(RecordStoreTest, RefusalsComeBeforeAnyChange) {
    makeProduct();
    // An empty plan or product is refused as NeedPlanAndProduct, for views as well as changes.
    EXPECT_EQ(store.addKeywords("", product, "a").outcome, StoreOutcome::NeedPlanAndProduct);
    EXPECT_EQ(store.view(plan, "", BookView::Log).result.outcome, StoreOutcome::NeedPlanAndProduct);
    // Empty text is refused as NothingToDo. The book file's absence afterwards shows that no
    // refusal wrote anything.
    EXPECT_EQ(store.addKeywords(plan, product, "").outcome, StoreOutcome::NothingToDo);
    EXPECT_EQ(store.deleteKeywords(plan, product, "").outcome, StoreOutcome::NothingToDo);
    EXPECT_EQ(store.addLogNote(plan, product, "").outcome, StoreOutcome::NothingToDo);
    EXPECT_EQ(store.createPlan("").outcome, StoreOutcome::NothingToDo);
    EXPECT_FALSE(fs::exists(bookFile()));
}

TEST_F(RecordStoreTest, ListingKeepsOnlyVisibleFolders) {
    makeProduct();
    // A dot-named folder and a loose file in the root must not be listed as plans.
    fs::create_directory(temp.path() / ".hidden");
    writeBytes(temp.path() / "loose.txt", "x");
    ASSERT_TRUE(store.createPlan(G("空计划")).done());
    EXPECT_EQ(store.plans(), (std::vector<Text>{G("计划A"), G("空计划")}));
    EXPECT_TRUE(store.productIds(G("空计划")).empty());  // only its log is inside
    // A plan with no folder lists no product ids and is not an error.
    EXPECT_TRUE(store.productIds(G("没有的计划")).empty());
}

TEST_F(RecordStoreTest, ProductUnderAMissingPlanCreatesNothing) {
    // The plan's folder is checked before anything is made.
    StoreResult r = store.createProductId(G("没有的计划"), "9");
    EXPECT_EQ(r.outcome, StoreOutcome::MissingPlan);
    // The lock file is the only entry left in the root, so the store makes it in the data root
    // even for a change it then refuses.
    EXPECT_EQ(entriesIn(temp.path()), std::vector<fs::path>{DataFolderLock::kFileName});
    // Without the data root even a plan cannot be made, and that is said.
    RecordStore rootless{temp.path() / "gone", clock};
    // The store does not create a missing data root: the plan fails as CreateFailed and no folder
    // appears.
    EXPECT_EQ(rootless.createPlan("p").outcome, StoreOutcome::CreateFailed);
    EXPECT_FALSE(fs::exists(temp.path() / "gone"));
}

TEST_F(RecordStoreTest, DeleteRemovesOnlyFoldersInsideTheStore) {
    makeProduct();
    ASSERT_TRUE(store.addKeywords(plan, product, "a").done());
    // A name with no folder, or naming the plan's log file, deletes nothing.
    EXPECT_TRUE(store.deleteProductId(plan, "404").done());
    // A name that is a file rather than a folder removes nothing; the plan's log survives.
    EXPECT_TRUE(store.deleteProductId(plan, G("操作日志.txt")).done());
    EXPECT_TRUE(fs::exists(temp.path() / U("计划A") / U("操作日志.txt")));

    // The leading space is trimmed, so the real folder 123 goes and its plan stays.
    ASSERT_TRUE(store.deleteProductId(plan, " 123").done());
    EXPECT_FALSE(fs::exists(productFolder()));
    EXPECT_TRUE(fs::exists(temp.path() / U("计划A")));

    // A plan that is a link to a folder elsewhere: deleting its product ids is refused,
    // deleting the plan removes the link only.
    TempFolder elsewhere;
    fs::create_directory(elsewhere.path() / "77");
    std::error_code linkError;
    // The error_code form is used so that a system unable to make links reports it instead of
    // throwing.
    fs::create_directory_symlink(elsewhere.path(), temp.path() / "linked", linkError);
#ifndef _WIN32
    ASSERT_FALSE(linkError) << linkError.message();
#endif
    // Windows makes links only with a privilege (Wine not at all); without one this part is
    // left out.
    if (!linkError) {
        // Deleting a product under a plan that is a link is refused as DeleteFailed, so nothing in
        // the linked folder is removed.
        EXPECT_EQ(store.deleteProductId("linked", "77").outcome, StoreOutcome::DeleteFailed);
        // Deleting the linked plan removes the link itself, and the folder it points to keeps its
        // 77.
        EXPECT_TRUE(store.deletePlan("linked").done());
        EXPECT_TRUE(fs::exists(elsewhere.path() / "77"));
    }

    // Deleting the last real plan leaves no plans at all; the lock file and the removed link do
    // not count.
    ASSERT_TRUE(store.deletePlan(plan).done());
    EXPECT_TRUE(store.plans().empty());
}

TEST_F(RecordStoreTest, NamesThatCouldLeaveTheStoreAreRefused) {
    // A folder beside the data root that a careless name could reach.
    fs::create_directories(temp.path() / "root" / "plan" / "p");
    fs::create_directory(temp.path() / "victim");
    // The store's root is one level down, so ".." and "../victim" would reach temp.path() and
    // victim.
    RecordStore inner{temp.path() / "root", clock};
    // Each name is tried as plan and as product, for create, delete and add. All must be refused
    // as BadName before touching anything.
    for (const char* name : {"..", ".", "../victim", "..\\victim", "a/b", "C:", "c:\\x", "CON",
                             "nul.txt", "Com1", "LPT9.log", "a\tb", "   ", "\xa1\xa1", "x."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(inner.deletePlan(name).outcome, StoreOutcome::BadName);
        EXPECT_EQ(inner.createPlan(name).outcome, StoreOutcome::BadName);
        StoreResult product = inner.deleteProductId("plan", name);
        EXPECT_EQ(product.outcome, StoreOutcome::BadName);
        // badName says which of the two names was at fault; here only the product was bad.
        EXPECT_EQ(product.badName, NameKind::Product);
        EXPECT_EQ(inner.addKeywords(name, "p", "k").outcome, StoreOutcome::BadName);
    }
    EXPECT_TRUE(fs::exists(temp.path() / "victim"));
    EXPECT_TRUE(fs::exists(temp.path() / "root" / "plan" / "p"));
    // No log was written in the root's parent, so not even a log entry left the store.
    EXPECT_FALSE(fs::exists(temp.path() / U("操作日志.txt")));
}

TEST_F(RecordStoreTest, NamesTheFileSystemCannotHoldAreRefusedBeforeAnythingIsMade) {
    makeProduct();
    // One folder name holds 255 UTF-8 bytes here, 255 UTF-16 units on Windows.
#ifdef _WIN32
    const int tooMany = 256;
#else
    // The first count of three-byte characters past 255 bytes.
    const int tooMany = 86;
#endif
    Text tooLong;
    for (int i = 0; i < tooMany; ++i) tooLong += G("连");
    const auto before = entriesIn(temp.path());
    // The other three are a lone lead byte before "/", a newline and ":". These bytes don't form a
    // character, so the second byte is judged on its own.
    for (const Text& name : {tooLong, Text("\x81/"), Text("\x81\n"), Text("\x81:")}) {
        SCOPED_TRACE(name.size());
        EXPECT_EQ(store.createPlan(name).outcome, StoreOutcome::BadName);
        EXPECT_EQ(store.createProductId(plan, name).outcome, StoreOutcome::BadName);
        EXPECT_EQ(store.addKeywords(plan, name, "k").outcome, StoreOutcome::BadName);
        EXPECT_EQ(store.addKeywords(name, product, "k").outcome, StoreOutcome::BadName);
        EXPECT_EQ(store.view(name, product, BookView::Log).result.outcome, StoreOutcome::BadName);
        EXPECT_EQ(store.deletePlan(name).outcome, StoreOutcome::BadName);
    }
    // checkPlan reports which kind of problem a name has, here the length.
    EXPECT_EQ(store.checkPlan(tooLong).nameProblem, NameProblem::TooLong);
    // The root and the plan folder hold just what makeProduct made, so every refusal came before
    // any change.
    EXPECT_EQ(entriesIn(temp.path()), before);
    EXPECT_EQ(entriesIn(temp.path() / U("计划A")),
              (std::vector<fs::path>{"123", U("操作日志.txt")}));
}

TEST_F(RecordStoreTest, APlanThatLinksToItselfIsAFailureNotACrash) {
    makeProduct();
    std::error_code linked;
    // A relative link named loop that points at loop, so resolving it never ends.
    fs::create_directory_symlink("loop", temp.path() / "loop", linked);
    if (linked) GTEST_SKIP() << "this system makes no links";
    // Every operation on the looping plan must report this same reason in its error.
    const std::string loopReason = "链接层数过多，可能指向自身";
    // Each StoreResult is computed while the array is initialized, so the calls run in the listed
    // order, one after the other, against the same link.
    struct Case {
        const char* what;
        StoreResult result;
        StoreOutcome outcome;
    } cases[] = {
        {"create plan", store.createPlan("loop"), StoreOutcome::CreateFailed},
        {"create product", store.createProductId("loop", "1"), StoreOutcome::CreateFailed},
        {"add", store.addKeywords("loop", "1", "k"), StoreOutcome::ReadFailed},
        {"delete keywords", store.deleteKeywords("loop", "1", "k"), StoreOutcome::ReadFailed},
        {"good keywords", store.recordGoodKeywords("loop", "1", "k"), StoreOutcome::ReadFailed},
        {"note", store.addLogNote("loop", "1", "n"), StoreOutcome::WriteFailed},
        {"view", store.view("loop", "1", BookView::Log).result, StoreOutcome::ReadFailed},
        {"delete product", store.deleteProductId("loop", "1"), StoreOutcome::DeleteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.outcome, c.outcome);
        EXPECT_EQ(c.result.error, loopReason);
    }
    // Listing the looping plan gives no ids rather than failing.
    EXPECT_TRUE(store.productIds("loop").empty());
    // The link itself can be deleted like any plan; what it points to stays.
    EXPECT_TRUE(store.deletePlan("loop").done());
    // symlink_status looks at the link itself; following it would only meet the loop again.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "loop")));
    // Deleting the loop removed the link only; the real product folder elsewhere in the root
    // remains.
    EXPECT_TRUE(fs::exists(productFolder()));
}

TEST(StoreNames, ProblemsByKind) {
    struct Case {
        const char* name;
        NameProblem problem;
    } cases[] = {
        {"", NameProblem::Empty},
        {".", NameProblem::Dots},
        {"..", NameProblem::Dots},
        {"...", NameProblem::Dots},
        {"a/b", NameProblem::Separator},
        {"a\\b", NameProblem::Separator},
        {"D:", NameProblem::Colon},
        {"a:stream", NameProblem::Colon},
        {"con", NameProblem::DeviceName},
        {"PRN.txt", NameProblem::DeviceName},
        {"aux .x", NameProblem::DeviceName},
        {"COM9", NameProblem::DeviceName},
        {"lpt1", NameProblem::DeviceName},
        {"a\x01", NameProblem::ControlCharacter},
        {"a\x7f", NameProblem::ControlCharacter},
        // A lead byte does not hide the byte after it unless the two make a character.
        {"\x81/", NameProblem::Separator},
        {"\x81\n", NameProblem::ControlCharacter},
        {"\x81:", NameProblem::Colon},
        {"\xb0\xa1\x81/x", NameProblem::Separator},
        {"ab\x81", NameProblem::InvalidCharacter},
        {"\x81"
         "1",
         NameProblem::InvalidCharacter},
        {"\xff", NameProblem::InvalidCharacter},
#ifdef _WIN32
        {"a\xaa\xa1", NameProblem::None},  // user-defined area: Windows names it (private use)
#else
        {"a\xaa\xa1", NameProblem::InvalidCharacter},  // user-defined area: no Unicode name here
#endif
        // Allowed: ordinary names, and trail bytes that have the value of "\" (昞盶).
        {"COM0", NameProblem::None},
        {"CONSOLE", NameProblem::None},
        {"LPT10", NameProblem::None},
        {".x", NameProblem::None},
        {"a.b", NameProblem::None},
        {"\x95\x5c\xb1\x5c", NameProblem::None},
        {"\x81\x5c", NameProblem::None},  // 乗
        {"123456789012", NameProblem::None},
    };
    // storeNameProblem is checked directly, with no store or folder involved.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storeNameProblem(c.name), c.problem);
    }
}

TEST(StoreNames, LengthAsTheFileSystemCountsIt) {
    // 85 Chinese characters are 255 bytes in UTF-8, 86 are 258: one folder name holds 255.
    // Windows counts UTF-16 units instead: 255 characters of any kind.
    struct Case {
        Text name;
        NameProblem problem;
    } cases[] = {
#ifdef _WIN32
        {Text(255, 'a'), NameProblem::None},
        {Text(256, 'a'), NameProblem::TooLong},
        {[] {
             Text t;
             for (int i = 0; i < 255; ++i) t += G("啊");
             return t;
         }(),
         NameProblem::None},
        {[] {
             Text t;
             for (int i = 0; i < 256; ++i) t += G("啊");
             return t;
         }(),
         NameProblem::TooLong},
#else
        {Text(255, 'a'), NameProblem::None},
        {Text(256, 'a'), NameProblem::TooLong},
        {[] {
             Text t;
             for (int i = 0; i < 85; ++i) t += G("啊");
             return t;
         }(),
         NameProblem::None},
        {[] {
             Text t;
             for (int i = 0; i < 86; ++i) t += G("啊");
             return t;
         }(),
         NameProblem::TooLong},
        {G("啊") + Text(253, 'a'), NameProblem::TooLong},  // 3 + 253 bytes
#endif
    };
    // Each name is checked by its byte count as the trace; on this system 85 three-byte characters
    // are 255 bytes and fit, 86 are 258 and do not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        EXPECT_EQ(storeNameProblem(c.name), c.problem);
    }
}

#ifndef _WIN32
// Disk full is brought about with a POSIX file size limit.
TEST_F(RecordStoreTest, AFailedWriteKeepsTheOldBookAndIsReported) {
    makeProduct();
    // The book is made larger than the 2048-byte limit set below, so any full copy of it runs into
    // the limit.
    writeBytes(bookFile(), fixture("keyword_book_gbk.txt") + std::string(4000, 'x'));
    const std::string before = readBytes(bookFile());

    // Disk full: the file size limit stops the temporary copy part way.
    std::signal(SIGXFSZ, SIG_IGN);
    // The old limits are saved so the test can restore them after the two writes.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 2048;
    // Only the soft limit is lowered. With SIGXFSZ ignored, a write past it fails with an error
    // instead of ending the process.
    setrlimit(RLIMIT_FSIZE, &small);
    StoreResult added = store.addKeywords(plan, product, "new");
    StoreResult deleted = store.deleteKeywords(plan, product, "ABC");
    // The limit is restored before any check, so test output and later tests are not held to 2048
    // bytes.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(added.outcome, StoreOutcome::WriteFailed);
    EXPECT_FALSE(added.error.empty());
    EXPECT_EQ(deleted.outcome, StoreOutcome::WriteFailed);
    // Both failed writes left the book exactly as it was.
    EXPECT_EQ(readBytes(bookFile()), before);
    // Any dot-named entry left in the product folder counts as a leftover, so a failed write must
    // not leave such a file behind.
    std::vector<std::string> leftovers;
    for (auto& entry : fs::directory_iterator(productFolder()))
        if (entry.path().filename().string().starts_with(".")) leftovers.push_back(entry.path());
    EXPECT_TRUE(leftovers.empty());
}
#endif

TEST_F(RecordStoreTest, UnwritableOrUnreadablePlacesAreReported) {
    makeProduct();
    // The log cannot be written (a folder stands in its place): the keywords are kept, the
    // missing log entry is reported.
    fs::remove(logFile());
    // A folder takes the log's name, so the log cannot be opened for writing.
    fs::create_directory(logFile());
    // The keywords are still written; only the log entry is missing, and that is reported as
    // LogWriteFailed rather than as success.
    EXPECT_EQ(store.addKeywords(plan, product, "k").outcome, StoreOutcome::LogWriteFailed);
    EXPECT_EQ(readBytes(bookFile()), "\r\nk" + kPlaced);
    // A note is nothing but a log write, so here it fails as WriteFailed.
    EXPECT_EQ(store.addLogNote(plan, product, "n").outcome, StoreOutcome::WriteFailed);
    EXPECT_EQ(store.view(plan, product, BookView::Log).result.outcome, StoreOutcome::ReadFailed);

    // A book that cannot be read is never replaced by a shorter one.
    fs::remove(bookFile());
    // A folder with a file inside takes the book's name, so the book cannot be read.
    fs::create_directory(bookFile());
    writeBytes(bookFile() / "inside", "keep");
    // The add stops at ReadFailed and does not write a new book in the folder's place; the file
    // inside stays.
    EXPECT_EQ(store.addKeywords(plan, product, "k").outcome, StoreOutcome::ReadFailed);
    EXPECT_EQ(readBytes(bookFile() / "inside"), "keep");

    // The product "folder" is a file: nothing can be written under it.
    writeBytes(temp.path() / U("计划A") / "file", "x");
    // A product whose name is a file gives WriteFailed, and the file's content is kept.
    EXPECT_EQ(store.addKeywords(plan, "file", "k").outcome, StoreOutcome::WriteFailed);
    EXPECT_EQ(readBytes(temp.path() / U("计划A") / "file"), "x");
    writeBytes(temp.path() / "planfile", "y");
    // A plan that is a file is not a plan folder, so creating a product under it is MissingPlan,
    // and the file is untouched.
    EXPECT_EQ(store.createProductId("planfile", "1").outcome, StoreOutcome::MissingPlan);
    EXPECT_EQ(readBytes(temp.path() / "planfile"), "y");
}

}  // namespace
}  // namespace korvalo
