// Cutting keywords into root words: a planted dictionary whose best cut is worked out by hand,
// the real dictionary on real-looking keywords, the seller's own words, and the cached
// compact form.
#include "insight/segmenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "book/atomic_file.h"
#include "insight/root_dictionary.h"
#include "text/code_page.h"

namespace korvalo::insight {
namespace {

namespace fs = std::filesystem;

// "a|b|c" in UTF-8: the expected cut.
std::string cutOf(const Segmenter& s, const char* keywordUtf8) {
    std::string out;
    for (const Text& w : s.segment(utf8ToGbk(keywordUtf8))) {
        if (!out.empty()) out += '|';
        out += gbkToUtf8(w);
    }
    return out;
}

std::vector<Text> gbkWords(std::initializer_list<const char*> utf8) {
    std::vector<Text> out;
    for (const char* w : utf8) out.push_back(utf8ToGbk(w));
    return out;
}

// Worked by hand (total 435): 南京市|长江大桥 = ln50 + ln40 - 2 ln435 = -4.55, against
// 南京|市|长江大桥 = -8.32 and 南京|市长|江|大桥 = -9.61.
const char* const kSmallDictionary =
    "南京 100 ns\n南京市 50 ns\n市长 80 n\n长江 60 ns\n长江大桥 40 ns\n大桥 60 n\n"
    "江 5 n\n大 10 a\n桥 10 n\n南 5 f\n京 5 n\n市 5 n\n长 5 a\n";

TEST(Segmenter, HighestSummedProbabilityWinsOnAPlantedDictionary) {
    auto table = std::make_shared<WordTable>(buildGeneralTable(kSmallDictionary));
    EXPECT_EQ(table->wordCount(), 13u);
    const Segmenter s(table, {});
    const struct {
        const char* keyword;
        const char* cut;
    } cases[] = {
        {"南京市长江大桥", "南京市|长江大桥"},
        {"南京大桥", "南京|大桥"},
        {"长江", "长江"},
        {"江大", "江|大"},
        {"", ""},
        {"南京 市长", "南京|市长"},     // a blank ends a word
        {"南京，长江！", "南京|长江"},  // so does punctuation, full-width or not
        {"未知词", "未|知|词"},         // unknown characters stand alone
    };
    for (const auto& c : cases) EXPECT_EQ(cutOf(s, c.keyword), c.cut) << c.keyword;
}

class RealDictionary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const fs::path source = findGeneralDictionary({});
        if (source.empty()) return;
        const FileRead text = readWholeFile(source);
        general_ = std::make_shared<WordTable>(buildGeneralTable(text.bytes));
    }
    void SetUp() override {
        if (!general_) GTEST_SKIP() << "python3-jieba's dict.txt is not installed";
    }
    static inline std::shared_ptr<const WordTable> general_;
};

TEST_F(RealDictionary, RealLookingKeywords) {
    EXPECT_GT(general_->wordCount(), 340000u);
    const Segmenter s(general_, {});
    const struct {
        const char* keyword;
        const char* cut;
    } cases[] = {
        {"连衣裙女夏", "连衣裙|女|夏"},
        {"2024新款连衣裙", "2024|新款|连衣裙"},
        {"夏季女装连衣裙", "夏季|女装|连衣裙"},
        {"iphone15手机壳", "IPHONE15|手机|壳"},  // letters and digits stay one word
        {"t恤女短袖", "T恤|女|短袖"},            // the dictionary's T恤, any letter case
        {"Ｔ恤女　纯棉", "T恤|女|纯棉"},         // full-width letter and space
        {"ＸＬ码加大", "XL|码|加大"},
        {"１.５米床单", "1.5|米|床单"},  // a decimal stays whole
        {"nike/耐克运动鞋", "NIKE|耐克|运动鞋"},
        {"儿童羽绒服 中长款", "儿童|羽绒服|中|长|款"},  // 中长款: a marketplace word
    };
    for (const auto& c : cases) EXPECT_EQ(cutOf(s, c.keyword), c.cut) << c.keyword;
}

TEST_F(RealDictionary, TheSellersWordsComeFirst) {
    const Segmenter plain(general_, {});
    const Segmenter seller(general_, gbkWords({"雪纺衫", "韩版", "ａ字裙", "小香风"}));
    EXPECT_EQ(seller.sellerWordCount(), 4u);
    const struct {
        const char* keyword;
        const char* withoutSeller;
        const char* withSeller;
    } cases[] = {
        {"韩版雪纺衫女", "韩|版|雪|纺|衫|女", "韩版|雪纺衫|女"},
        {"A字裙小香风外套", "A|字|裙|小|香风|外套", "A字裙|小香风|外套"},  // width and case
        {"雪纺连衣裙", "雪|纺|连衣裙", "雪|纺|连衣裙"},  // 雪纺衫 is not in it: no change
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutOf(plain, c.keyword), c.withoutSeller) << c.keyword;
        EXPECT_EQ(cutOf(seller, c.keyword), c.withSeller) << c.keyword;
    }
}

class DictionaryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("korvalo-insight-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(DictionaryFiles, CompactFormIsCachedAndRebuiltWhenTheSourceChanges) {
    const fs::path source = dir_ / "dict.txt";
    const fs::path cache = generalCacheFile(dir_);
    ASSERT_TRUE(writeWholeFileAtomically(source, kSmallDictionary));

    GeneralLoad first = loadGeneralDictionary(source, cache);
    ASSERT_TRUE(first.table);
    EXPECT_FALSE(first.fromCache);
    ASSERT_TRUE(fs::exists(cache));
    GeneralLoad second = loadGeneralDictionary(source, cache);
    ASSERT_TRUE(second.table);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(cutOf(Segmenter(second.table, {}), "南京市长江大桥"), "南京市|长江大桥");

    // A new word in the source: the cache no longer matches and the word counts.
    ASSERT_TRUE(
        writeWholeFileAtomically(source, std::string(kSmallDictionary) + "市长江 9000 n\n"));
    GeneralLoad third = loadGeneralDictionary(source, cache);
    ASSERT_TRUE(third.table);
    EXPECT_FALSE(third.fromCache);
    EXPECT_EQ(cutOf(Segmenter(third.table, {}), "南京市长江大桥"), "南京|市长江|大桥");

    // A damaged cache is rebuilt, never read.
    const FileRead good = readWholeFile(cache);
    ASSERT_TRUE(writeWholeFileAtomically(cache, good.bytes.substr(0, good.bytes.size() / 2)));
    GeneralLoad fourth = loadGeneralDictionary(source, cache);
    ASSERT_TRUE(fourth.table);
    EXPECT_FALSE(fourth.fromCache);
    EXPECT_EQ(cutOf(Segmenter(fourth.table, {}), "南京市长江大桥"), "南京|市长江|大桥");
}

TEST_F(DictionaryFiles, MissingSourceIsSaid) {
    GeneralLoad load = loadGeneralDictionary(dir_ / "none.txt", generalCacheFile(dir_));
    EXPECT_FALSE(load.table);
    EXPECT_FALSE(load.problem.empty());
}

TEST_F(DictionaryFiles, SellerWordsAreAddedOnceAsGbkLines) {
    // A file the seller wrote by hand: no line end at the end, a blank line, spaces around.
    ASSERT_TRUE(writeWholeFileAtomically(sellerWordFile(dir_), utf8ToGbk("韩版\r\n\r\n  雪纺衫 ")));
    EXPECT_EQ(readSellerWords(dir_), gbkWords({"韩版", "雪纺衫"}));

    EXPECT_EQ(addSellerWord(dir_, utf8ToGbk("T恤")).outcome, AddWordOutcome::Added);
    EXPECT_EQ(addSellerWord(dir_, utf8ToGbk(" ｔ恤 ")).outcome, AddWordOutcome::AlreadyThere);
    EXPECT_EQ(addSellerWord(dir_, utf8ToGbk("韩版")).outcome, AddWordOutcome::AlreadyThere);
    EXPECT_EQ(addSellerWord(dir_, "  ").outcome, AddWordOutcome::Empty);
    EXPECT_EQ(addSellerWord(dir_, utf8ToGbk("小香风")).outcome, AddWordOutcome::Added);
    EXPECT_EQ(readWholeFile(sellerWordFile(dir_)).bytes,
              utf8ToGbk("韩版\r\n\r\n  雪纺衫 \r\nT恤\r\n小香风\r\n"));

    // The added words count at the next cut, with no general dictionary at all.
    const Segmenter s(nullptr, readSellerWords(dir_));
    EXPECT_EQ(cutOf(s, "小香风t恤"), "小香风|T恤");
}

}  // namespace
}  // namespace korvalo::insight
