// The regional picture: the values of one column of the regional list for one keyword, placed
// on a tile map of China and ranked. Pure logic (no Qt): the windows draw what this computes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace korvalo::regional {

// One square of the tile map: a provincial-level division at its familiar place.
struct ProvinceTile {
    const char* shortName;  // UTF-8, as the platform writes it (北京, 内蒙古, 广西, ...)
    int row;
    int column;
};

const std::vector<ProvinceTile>& provinceTiles();
int tileRows();
int tileColumns();

// The tile of a province name (UTF-8) as the platform writes it; a full official name
// (北京市, 广西壮族自治区, ...) is taken too. -1 when the map does not know the name.
int tileOfProvince(std::string_view utf8Name);

// The columns the picture can show: 展现指数, 点击指数, 点击率, 点击转化率, 市场均价.
struct PictureColumn {
    int listColumn;
    const char* title;  // UTF-8
};
const std::vector<PictureColumn>& pictureColumns();

// One row of the regional list as the picture reads it.
struct ListRow {
    Text province;  // GBK, column 1
    Text value;     // GBK, the chosen column's cell as shown
    Text keyword;   // GBK, column 7
};

// A province with a value, in rank order.
struct RankedValue {
    std::string province;  // UTF-8
    Text shown;            // the cell as the list shows it (GBK)
    double value = 0;
    int listRow = -1;
    int tile = -1;  // -1: a name the map does not know
    int rank = 0;   // 1 = highest
};

struct Picture {
    std::vector<RankedValue> ranked;  // every province of the keyword, highest first
    std::vector<int> rankOfTile;      // per tile: index into `ranked`, -1 without data
    std::vector<int> unknown;         // indexes into `ranked` of names the map lacks
    double minimum = 0;
    double maximum = 0;
};

// The keywords of the list (column 7) in order of first appearance, each once.
std::vector<Text> keywordsOf(const std::vector<ListRow>& rows);

// The picture of `keyword`'s rows. A province listed twice counts at its first row. Equal
// values keep the list's order. A cell that is not a number counts as 0, as everywhere.
Picture buildPicture(const std::vector<ListRow>& rows, const Text& keyword);

// The sequential colour scale: t in [0, 1] from light (lowest) to dark (highest).
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};
Rgb scaleColour(double t);
// Where a value stands on the scale of a picture (all equal: the dark end).
double scalePosition(const Picture& picture, double value);
inline constexpr Rgb kNoDataColour{208, 208, 208};

}  // namespace korvalo::regional
