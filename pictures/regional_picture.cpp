/*
 * Maps province names to squares of a fixed 8 x 8 cartogram and turns the rows of the regional
 * list into a ranked picture for one keyword. buildPicture converts each GBK province to UTF-8,
 * finds its tile through tileOfProvince, sorts by value and gives out ranks and tile slots;
 * scalePosition and scaleColour then turn a value into a colour between the picture's minimum and
 * maximum. Only constant tables are kept.
 */
#include "pictures/regional_picture.h"

#include <algorithm>
#include <unordered_set>

#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo::regional {

namespace {

// An 8 x 8 grid cartogram: west to the left, north at the top, neighbours next to each other.
const std::vector<ProvinceTile> kTiles = {
    {"黑龙江", 0, 6},                                                                  //
    {"内蒙古", 1, 3}, {"北京", 1, 4}, {"吉林", 1, 6},                                  //
    {"新疆", 2, 0},   {"宁夏", 2, 2}, {"山西", 2, 3}, {"河北", 2, 4}, {"天津", 2, 5},  //
    {"辽宁", 2, 6},                                                                    //
    {"青海", 3, 1},   {"甘肃", 3, 2}, {"陕西", 3, 3}, {"河南", 3, 4}, {"山东", 3, 5},  //
    {"西藏", 4, 1},   {"四川", 4, 2}, {"重庆", 4, 3}, {"湖北", 4, 4}, {"安徽", 4, 5},  //
    {"江苏", 4, 6},   {"上海", 4, 7},                                                  //
    {"云南", 5, 2},   {"贵州", 5, 3}, {"湖南", 5, 4}, {"江西", 5, 5}, {"浙江", 5, 6},  //
    {"广西", 6, 3},   {"广东", 6, 4}, {"福建", 6, 5}, {"台湾", 6, 6},                  //
    {"海南", 7, 3},   {"澳门", 7, 4}, {"香港", 7, 5},
};

// What may follow a short name in a full official name.
constexpr std::string_view kFullNameEndings[] = {
    "省", "市", "自治区", "壮族自治区", "回族自治区", "维吾尔自治区", "特别行政区"};

// One blank is removed at a time from each end, either an ASCII space or tab (1 byte) or the
// 3-byte full-width space, so "\t北京 " becomes "北京".
std::string_view trimmed(std::string_view s) {
    auto blank = [](std::string_view t, bool front) {
        if (t.empty()) return 0;
        const char c = front ? t.front() : t.back();
        if (c == ' ' || c == '\t') return 1;
        const std::string_view wide = "\xE3\x80\x80";  // the full-width space in UTF-8
        if (t.size() >= 3 && (front ? t.substr(0, 3) : t.substr(t.size() - 3)) == wide) return 3;
        return 0;
    };
    for (int n; (n = blank(s, true)) > 0;) s.remove_prefix(n);
    for (int n; (n = blank(s, false)) > 0;) s.remove_suffix(n);
    return s;
}

}  // namespace

const std::vector<ProvinceTile>& provinceTiles() {
    return kTiles;
}
int tileRows() {
    return 8;
}
int tileColumns() {
    return 8;
}

// Tiles are tried in table order; a name matches when it equals the short name or is the short
// name followed by exactly one listed ending. Example: "广西壮族自治区" is "广西" plus "壮族自治区", so it
// returns 27; "北京市区" matches no ending and gives -1.
int tileOfProvince(std::string_view utf8Name) {
    const std::string_view name = trimmed(utf8Name);
    for (size_t i = 0; i < kTiles.size(); ++i) {
        const std::string_view shortName = kTiles[i].shortName;
        if (name == shortName) return static_cast<int>(i);
        if (name.size() > shortName.size() && name.substr(0, shortName.size()) == shortName) {
            const std::string_view rest = name.substr(shortName.size());
            for (std::string_view ending : kFullNameEndings)
                if (rest == ending) return static_cast<int>(i);
        }
    }
    return -1;
}

const std::vector<PictureColumn>& pictureColumns() {
    static const std::vector<PictureColumn> columns = {
        {2, "展现指数"}, {3, "点击指数"}, {4, "点击率"}, {5, "点击转化率"}, {6, "市场均价"}};
    return columns;
}

// A keyword is kept only the first time the set accepts it, so rows with keywords a, b, a give a,
// b.
std::vector<Text> keywordsOf(const std::vector<ListRow>& rows) {
    std::vector<Text> keywords;
    std::unordered_set<std::string_view> seen;
    for (const ListRow& row : rows)
        if (seen.insert(row.keyword).second) keywords.push_back(row.keyword);
    return keywords;
}

// Rows of another keyword, or whose province text was already seen, are skipped; the test is on
// the raw GBK text, so two spellings of one province both pass and are told apart later by tile.
// listRow keeps the row's index so the map and chart can select it.
Picture buildPicture(const std::vector<ListRow>& rows, const Text& keyword) {
    Picture picture;
    picture.rankOfTile.assign(kTiles.size(), -1);
    std::unordered_set<std::string_view> seenProvinces;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ListRow& row = rows[i];
        if (row.keyword != keyword || !seenProvinces.insert(row.province).second) continue;
        RankedValue entry;
        entry.province = gbkToUtf8(row.province);
        entry.shown = row.value;
        entry.value = numberOfText(row.value);
        entry.listRow = static_cast<int>(i);
        entry.tile = tileOfProvince(entry.province);
        picture.ranked.push_back(std::move(entry));
    }
    // The stable sort keeps list order among equal values: values 5, 9, 5 give 9 (rank 1), the
    // first 5 (rank 2), the second 5 (rank 3).
    std::stable_sort(picture.ranked.begin(), picture.ranked.end(),
                     [](const RankedValue& a, const RankedValue& b) { return a.value > b.value; });
    for (size_t i = 0; i < picture.ranked.size(); ++i) {
        RankedValue& entry = picture.ranked[i];
        entry.rank = static_cast<int>(i) + 1;
        // A name the map lacks, or a second spelling of a tile already taken, is listed
        // under the map rather than dropped.
        if (entry.tile >= 0 && picture.rankOfTile[entry.tile] < 0)
            picture.rankOfTile[entry.tile] = static_cast<int>(i);
        else
            picture.unknown.push_back(static_cast<int>(i));
    }
    // The order is descending, so the front holds the maximum and the back the minimum; with no
    // entries both stay 0.
    if (!picture.ranked.empty()) {
        picture.maximum = picture.ranked.front().value;
        picture.minimum = picture.ranked.back().value;
    }
    return picture;
}

// Each channel is interpolated and rounded by adding 0.5 before truncation: at t = 0.5, red is 222
// + (8 − 222) · 0.5 + 0.5 = 115.5, which becomes 115.
Rgb scaleColour(double t) {
    t = std::clamp(t, 0.0, 1.0);
    constexpr Rgb light{222, 235, 247};
    constexpr Rgb dark{8, 69, 148};
    auto mix = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
    return {mix(light.red, dark.red), mix(light.green, dark.green), mix(light.blue, dark.blue)};
}

// A span of zero or less (one province, or all equal) gives 1.0; minimum 10 and maximum 30 put a
// value of 20 at 0.5.
double scalePosition(const Picture& picture, double value) {
    const double span = picture.maximum - picture.minimum;
    if (span <= 0) return 1.0;
    return (value - picture.minimum) / span;
}

}  // namespace korvalo::regional
