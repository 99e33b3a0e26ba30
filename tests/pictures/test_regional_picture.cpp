// The regional picture's logic: province names to tiles, ranking, the colour scale.
#include <gtest/gtest.h>

#include <set>

#include "pictures/regional_picture.h"
#include "text/code_page.h"

namespace korvalo::regional {
namespace {

// Converts a UTF-8 literal to GBK for list cells; the expected tile names stay in UTF-8.
Text gbk(const char* utf8) {
    return utf8ToGbk(utf8);
}

// Each tile lies inside the grid, no two share a place or a short name, and there are 34.
TEST(RegionalPicture, TilesAreDistinctPlacesOnTheGrid) {
    std::set<std::pair<int, int>> places;
    std::set<std::string> names;
    for (const ProvinceTile& t : provinceTiles()) {
        EXPECT_GE(t.row, 0);
        EXPECT_LT(t.row, tileRows());
        EXPECT_GE(t.column, 0);
        EXPECT_LT(t.column, tileColumns());
        EXPECT_TRUE(places.insert({t.row, t.column}).second) << t.shortName;
        EXPECT_TRUE(names.insert(t.shortName).second) << t.shortName;
    }
    EXPECT_EQ(provinceTiles().size(), 34u);  // 34 provincial-level divisions
}

// Names match after spaces are trimmed and full official forms such as 北京市 or 广西壮族自治区 are
// shortened; a name that is only a prefix, carries other trailing text or is no province gives -1.
TEST(RegionalPicture, NamesAsThePlatformWritesThem) {
    struct Case {
        const char* name;
        const char* tile;  // nullptr: unknown
    } cases[] = {
        {"北京", "北京"},
        {"内蒙古", "内蒙古"},
        {"广西", "广西"},
        {"新疆", "新疆"},
        {" 黑龙江 ", "黑龙江"},
        {"北京市", "北京"},
        {"广西壮族自治区", "广西"},
        {"香港特别行政区", "香港"},
        {"河北省", "河北"},
        {"其他", nullptr},
        {"", nullptr},
        {"北", nullptr},
        {"北京人", nullptr},
        {"海外", nullptr},
    };
    for (const Case& c : cases) {
        const int tile = tileOfProvince(c.name);
        if (!c.tile) {
            EXPECT_EQ(tile, -1) << c.name;
        } else {
            ASSERT_GE(tile, 0) << c.name;
            EXPECT_STREQ(provinceTiles()[tile].shortName, c.tile) << c.name;
        }
    }
}

TEST(RegionalPicture, RanksOneKeywordHighestFirstAndListsUnknownNames) {
    const std::vector<ListRow> rows = {
        {gbk("北京"), "5.0%", "a"},   {gbk("上海"), "7.5%", "a"}, {gbk("北京"), "9.0%", "b"},
        {gbk("其他"), "6.1%", "a"},   {gbk("广东"), "abc", "a"},  {gbk("北京"), "1.0%", "a"},
        {gbk("北京市"), "2.0%", "a"},
    };
    EXPECT_EQ(keywordsOf(rows), (std::vector<Text>{"a", "b"}));

    // For keyword a: 北京's first row, 5.0%, counts and its 1.0% is ignored; 北京市 is ranked on its
    // own at 2.0%; 广东's abc counts as 0, which sets the minimum and puts it last while it still
    // shows abc.
    const Picture p = buildPicture(rows, "a");
    std::vector<std::string> order;
    for (const RankedValue& r : p.ranked) order.push_back(r.province + "=" + r.shown);
    // A province's first row counts; a cell that is no number counts as 0.
    EXPECT_EQ(order, (std::vector<std::string>{"上海=7.5%", "其他=6.1%", "北京=5.0%", "北京市=2.0%",
                                               "广东=abc"}));
    EXPECT_EQ(p.maximum, 7.5);
    EXPECT_EQ(p.minimum, 0.0);
    // listRow is the index in rows (北京's first row is 0), and ranks count from 1, so 北京 is third.
    EXPECT_EQ(p.ranked[2].listRow, 0);
    EXPECT_EQ(p.ranked[2].rank, 3);
    // Unknown names and a second spelling of a taken tile are listed, not dropped.
    ASSERT_EQ(p.unknown.size(), 2u);
    EXPECT_EQ(p.ranked[p.unknown[0]].province, "其他");
    EXPECT_EQ(p.ranked[p.unknown[1]].province, "北京市");
    // rankOfTile holds an index into ranked, 2 for 北京, and -1 for a tile without a row such as 西藏.
    EXPECT_EQ(p.rankOfTile[tileOfProvince("北京")], 2);
    EXPECT_EQ(p.rankOfTile[tileOfProvince("西藏")], -1);

    EXPECT_TRUE(buildPicture(rows, "none").ranked.empty());
}

// scaleColour clamps its argument to 0..1; scalePosition maps a value into minimum..maximum, here
// (4 - 2) / (6 - 2) = 0.5.
TEST(RegionalPicture, ColourScaleRunsFromLightToDark) {
    const Rgb light = scaleColour(0), dark = scaleColour(1);
    EXPECT_GT(light.red + light.green + light.blue, dark.red + dark.green + dark.blue);
    EXPECT_EQ(scaleColour(-3), light);
    EXPECT_EQ(scaleColour(7), dark);
    Picture p;
    p.minimum = 2;
    p.maximum = 6;
    EXPECT_DOUBLE_EQ(scalePosition(p, 4), 0.5);
    // With minimum equal to maximum, every value takes the dark end, 1.0.
    p.minimum = p.maximum = 3;  // all equal: the dark end
    EXPECT_DOUBLE_EQ(scalePosition(p, 3), 1.0);
}

}  // namespace
}  // namespace korvalo::regional
