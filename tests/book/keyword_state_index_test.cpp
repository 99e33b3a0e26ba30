// The book's word on each keyword: placed, deleted, good and since when, read from books as
// the record store writes them (and as older versions left them).
#include "book/keyword_state_index.h"

#include <gtest/gtest.h>

#include "book/record_store.h"
#include "store_fixture.h"

namespace korvalo::testing {
namespace {

// The separator handed to build and to loadKeywordStateIndex; every record line below uses the
// same six dashes between keyword, status word and time.
const Text kSep = "------";

// Builds a book in the store's layout: each line passed through G and preceded, not followed, by
// CRLF, so records({"a", "b"}) gives "\r\na\r\nb" and an empty list gives an empty book.
Text records(std::initializer_list<const char*> lines) {
    Text out;
    for (const char* line : lines) out += "\r\n" + G(line);
    return out;
}

// One row of the table: the three book files given to build, the keyword asked for in UTF-8 (put
// through G before the lookup), and the expected status, good flag and since time, which is
// compared in UTF-8 after gbkToUtf8; an empty since means no time is expected.
struct Case {
    const char* what;
    Text keywordFile;
    Text goodFile;
    Text log;
    const char* asked;  // UTF-8
    KeywordStatus status;
    bool good;
    const char* since;  // UTF-8
};

TEST(KeywordStateIndex, TableOfCases) {
    // A single add entry as the store writes it: CRLF, time, a gap of spaces, the add message,
    // then the typed keywords one per line. Only "good and placed" uses it, where it gives 连衣裙 its
    // since time.
    const Text addLog = G("\r\n2016年2月10日19时36分39秒          关键词添加成功\r\n连衣裙\r\nAbc");
    // The since time follows the log. In "deleted then re-added" the add at 2016年3月5日10时30分 lists
    // x and abc on separate lines after the delete entry, so abc takes that time. In "placed since
    // the first add" the repeat add of ABC leaves the first time. In "a note in the log" a note
    // naming abc gives no time at all.
    const Case cases[] = {
        {"exact placed",
         records({"连衣裙------正常"}),
         {},
         {},
         "连衣裙",
         KeywordStatus::Placed,
         false,
         ""},
        {"not in the book",
         records({"连衣裙------正常"}),
         {},
         {},
         "连衣裙女",
         KeywordStatus::None,
         false,
         ""},
        {"part of a keyword is not the keyword",
         records({"x连衣裙------正常"}),
         {},
         {},
         "连衣裙",
         KeywordStatus::None,
         false,
         ""},
        {"ASCII case ignored",
         records({"ABC鞋------正常"}),
         {},
         {},
         "abc鞋",
         KeywordStatus::Placed,
         false,
         ""},
        {"only ASCII is folded",  // Ａ (full width) is not A
         records({"Ａbc------正常"}),
         {},
         {},
         "ａbc",
         KeywordStatus::None,
         false,
         ""},
        {"deleted, with its time",
         records({"abc------删除------2016年3月1日8时"}),
         {},
         {},
         "ABC",
         KeywordStatus::Deleted,
         false,
         "2016年3月1日8时"},
        {"deleted then re-added is placed",
         records({"abc------删除------2016年3月1日8时", "abc------正常"}),
         {},
         G("\r\n2016年2月1日          关键词添加成功\r\nabc"
           "\r\n2016年3月1日8时          关键词删除成功\r\nabc"
           "\r\n2016年3月5日10时30分          关键词添加成功\r\nx\r\nabc"),
         "abc",
         KeywordStatus::Placed,
         false,
         "2016年3月5日10时30分"},
        {"placed since the first add, not a later repeat",
         records({"abc------正常", "abc------正常"}),
         {},
         G("\r\n2016年2月1日          关键词添加成功\r\nabc"
           "\r\n2016年2月9日          关键词添加成功\r\nABC"),
         "abc",
         KeywordStatus::Placed,
         false,
         "2016年2月1日"},
        {"deleted twice: the later time",
         records({"a------删除------2016年1月1日", "a------删除------2016年2月2日"}),
         {},
         {},
         "a",
         KeywordStatus::Deleted,
         false,
         "2016年2月2日"},
        {"good only", {}, G("\r\n  好词 \r\n别的词"), {}, "好词", KeywordStatus::None, true, ""},
        {"good and placed", records({"连衣裙------正常"}), G("\r\n连衣裙"), addLog, "连衣裙",
         KeywordStatus::Placed, true, "2016年2月10日19时36分39秒"},
        {"a note in the log is no add",
         records({"abc------正常"}),
         {},
         G("\r\n2016年2月10日          （日志备注）abc\r\nabc"),
         "abc",
         KeywordStatus::Placed,
         false,
         ""},
        {"a keyword holding the status word",
         records({"正常------正常"}),
         {},
         {},
         "正常",
         KeywordStatus::Placed,
         false,
         ""},
        {"a zero byte inside the book ends nothing",
         G("\r\na------正常") + std::string(1, '\0') + G("\r\nb------删除------2016年1月1日"),
         {},
         {},
         "b",
         KeywordStatus::Deleted,
         false,
         "2016年1月1日"},
        {"empty keyword record is not a keyword",
         records({"------正常"}),
         {},
         {},
         "",
         KeywordStatus::None,
         false,
         ""},
    };
    // Each case builds its own index from its own three files, so no case sees another's records.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeywordStateIndex index =
            KeywordStateIndex::build(c.keywordFile, c.goodFile, c.log, kSep);
        const KeywordState* state = index.find(G(c.asked));
        // A keyword the book knows nothing of may be left out of the index or kept with a blank
        // entry; both are accepted, so the index is free to choose.
        if (c.status == KeywordStatus::None && !c.good) {
            EXPECT_TRUE(state == nullptr || (state->status == KeywordStatus::None && !state->good));
            continue;
        }
        // ASSERT rather than EXPECT, because the checks below dereference state.
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->status, c.status);
        EXPECT_EQ(state->good, c.good);
        // since is held as book bytes, so it is converted before it is compared with the UTF-8
        // expectation.
        EXPECT_EQ(gbkToUtf8(state->since), c.since);
    }
}

// A trail byte with a letter's value is never folded: "\x81\x41" (a GBK character whose
// trail byte is 'A') and "\x81\x61" are two different characters.
TEST(KeywordStateIndex, TrailBytesAreNotFolded) {
    // Both are a lead byte followed by a trail byte; if folding treated the trail byte as a
    // letter, the two would meet as one key.
    const Text upper = "\x81\x41";
    const Text lower = "\x81\x61";
    const KeywordStateIndex index =
        KeywordStateIndex::build("\r\n" + upper + kSep + G("正常"), {}, {}, kSep);
    EXPECT_NE(index.find(upper), nullptr);
    EXPECT_EQ(index.find(lower), nullptr);
    // Folding lowers ASCII letters that stand alone ('A', 'B', 'Z') but steps over the whole
    // two-byte character, so its 'A'-valued trail byte stays as it is.
    EXPECT_EQ(foldKeyword("AB\x81\x41Z"), "ab\x81\x41z");
}

// The book as the record store leaves it after the main window's operations.
TEST(KeywordStateIndex, ReadsWhatTheRecordStoreWrote) {
    TempFolder root;
    FixedClock clock;
    RecordStore store(root.path(), clock);
    ASSERT_TRUE(store.createPlan(G("计划")).done());
    ASSERT_TRUE(store.createProductId(G("计划"), "123").done());
    // The first add runs at the fixture clock's starting time, giving 连衣裙, ABC and 女装 their
    // placed-since time.
    ASSERT_TRUE(store.addKeywords(G("计划"), "123", G("连衣裙\r\nABC\r\n女装")).done());
    // The clock is moved before each change so that the delete and the re-add carry times that can
    // be told apart.
    clock.time = {2016, 3, 1, 8, 0, 0};
    ASSERT_TRUE(store.deleteKeywords(G("计划"), "123", G("abc")).done());
    clock.time = {2016, 3, 2, 9, 5, 0};
    // abc was deleted in between, so this add becomes its since time. 女装 was never deleted, so its
    // first add stands.
    ASSERT_TRUE(store.addKeywords(G("计划"), "123", G("女装\r\nabc")).done());
    ASSERT_TRUE(store.recordGoodKeywords(G("计划"), "123", G("连衣裙")).done());

    // The plan name is given with spaces around it and is still found, so the folder lookup trims
    // the name as the store does.
    const auto folder = productBookFolder(root.path(), G(" 计划 "), "123");
    ASSERT_TRUE(folder.has_value());
    // Reads the book, the good-keyword file and the log from the product folder and builds the
    // index from them.
    const KeywordStateIndex index = loadKeywordStateIndex(*folder, kSep);
    const KeywordState* dress = index.find(G("连衣裙"));
    ASSERT_NE(dress, nullptr);
    EXPECT_EQ(dress->status, KeywordStatus::Placed);
    EXPECT_TRUE(dress->good);
    EXPECT_EQ(gbkToUtf8(dress->since), "2016年2月10日19时36分39秒");
    // Asked in mixed case, it still finds the abc records, because lookup folds ASCII case.
    const KeywordState* abc = index.find("Abc");
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->status, KeywordStatus::Placed);  // deleted, then added again
    EXPECT_EQ(gbkToUtf8(abc->since), "2016年3月2日9时5分");
    const KeywordState* women = index.find(G("女装"));
    ASSERT_NE(women, nullptr);
    EXPECT_EQ(gbkToUtf8(women->since), "2016年2月10日19时36分39秒");  // never deleted

    // A change shows in the stamp; names the store refuses give no folder.
    const BookStamp before = bookStamp(*folder);
    // Any add rewrites the book, so the stamp taken before the add must differ after it.
    ASSERT_TRUE(store.addKeywords(G("计划"), "123", "x").done());
    EXPECT_NE(bookStamp(*folder), before);
    // ".." and an empty product id are names the store refuses, so no folder is given for them.
    EXPECT_FALSE(productBookFolder(root.path(), "..", "123").has_value());
    EXPECT_FALSE(productBookFolder(root.path(), G("计划"), "").has_value());
}

TEST(KeywordStateIndex, MarksManyKeywordsInOrder) {
    const KeywordStateIndex index = KeywordStateIndex::build(
        records({"a------正常", "b------删除------2016年1月1日"}), {}, {}, kSep);
    // One result per asked keyword, in the asked order: "B" folds to the deleted b, "c" has no
    // record and gives null, "A" folds to the placed a.
    const std::vector<const KeywordState*> marks = markKeywords(index, {"B", "c", "A"});
    ASSERT_EQ(marks.size(), 3u);
    ASSERT_NE(marks[0], nullptr);
    EXPECT_EQ(marks[0]->status, KeywordStatus::Deleted);
    EXPECT_EQ(marks[1], nullptr);
    ASSERT_NE(marks[2], nullptr);
    EXPECT_EQ(marks[2]->status, KeywordStatus::Placed);
}

}  // namespace
}  // namespace korvalo::testing
