/*
 * Draws the tile map and makes it clickable. setPicture stores a picture and a column title, and
 * every paint and mouse event reads only that stored copy. tileSide fits the grid and the legend
 * into the widget. tileRect and legendBar place the grid and the legend from that side length.
 * Painting, the hover tooltip and clicks all look up tiles through tileRect, so drawing and
 * hit-testing always agree. A click on a tile with data emits that entry's list row.
 */
#include "pictures/regional_tile_map.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/qt_text.h"

namespace korvalo {

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 3;
constexpr int kLegendHeight = 44;

QColor colourOf(const regional::Rgb& rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

}  // namespace

RegionalTileMap::RegionalTileMap(QWidget* parent) : QWidget(parent) {
    // Tracking lets mouseMoveEvent fire while no button is held, so tooltips follow the pointer.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("地域图"));
    setMinimumSize(360, 400);
    // One -1 per tile, meaning no data, so paintEvent and the mouse handlers can index rankOfTile
    // before the first setPicture; each later picture must keep this length.
    picture_.rankOfTile.assign(regional::provinceTiles().size(), -1);
}

void RegionalTileMap::setPicture(const regional::Picture& picture, const QString& columnTitle) {
    picture_ = picture;
    columnTitle_ = columnTitle;
    update();
}

int RegionalTileMap::tileSide() const {
    // The side is the smaller of the width share and the height share, with the legend's height
    // reserved below the grid. At 360 by 400, across is 344 divided by the column count and down
    // is 348 divided by the row count; it never drops below 16, even if the grid then overflows.
    const int across = (width() - 2 * kMargin) / regional::tileColumns();
    const int down = (height() - 2 * kMargin - kLegendHeight) / regional::tileRows();
    return std::max(16, std::min(across, down));
}

QRect RegionalTileMap::tileRect(int tile) const {
    const auto& tiles = regional::provinceTiles();
    // An out-of-range index gives an empty rect, which contains no point, so tileAt never matches
    // it.
    if (tile < 0 || tile >= static_cast<int>(tiles.size())) return {};
    const int side = tileSide();
    const int gridWidth = side * regional::tileColumns();
    // Centres the grid across, but never closer than the margin to the left edge.
    const int left = std::max(kMargin, (width() - gridWidth) / 2);
    // Each tile is shifted by half the gap and shrunk by the whole gap, which leaves kGap pixels
    // between neighbours.
    return QRect(left + tiles[tile].column * side + kGap / 2, kMargin + tiles[tile].row * side,
                 side - kGap, side - kGap);
}

QRect RegionalTileMap::legendBar() const {
    const int side = tileSide();
    const int gridWidth = side * regional::tileColumns();
    const int left = std::max(kMargin, (width() - gridWidth) / 2);
    // The bar sits 6 pixels under the last tile row and is 12 high; it is at least 60 wide on tiny
    // grids.
    const int top = kMargin + side * regional::tileRows() + 6;
    return QRect(left, top, std::max(60, gridWidth - kGap), 12);
}

void RegionalTileMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const auto& tiles = regional::provinceTiles();
    QFont nameFont = font();
    const int side = tileSide();
    // Names use a fifth of the side and values a sixth, with floors of 9 and 8 pixels so small
    // tiles stay readable.
    nameFont.setPixelSize(std::max(9, side / 5));
    QFont valueFont = nameFont;
    valueFont.setPixelSize(std::max(8, side / 6));
    for (int t = 0; t < static_cast<int>(tiles.size()); ++t) {
        const QRect box = tileRect(t);
        const int rank = picture_.rankOfTile[t];
        QColor fill = colourOf(regional::kNoDataColour);
        QString value = QStringLiteral("无数据");
        if (rank >= 0) {
            const regional::RankedValue& entry = picture_.ranked[rank];
            // scalePosition places the value between the picture's lowest and highest, and
            // scaleColour turns that position into the tile's colour.
            fill = colourOf(regional::scaleColour(regional::scalePosition(picture_, entry.value)));
            value = toQString(entry.shown);
        }
        painter.fillRect(box, fill);
        // Dark tiles get white writing, light ones black.
        painter.setPen(fill.lightness() < 128 ? Qt::white : Qt::black);
        const QRect upper(box.left(), box.top() + 2, box.width(), box.height() / 2 - 2);
        const QRect lower(box.left(), box.top() + box.height() / 2, box.width(),
                          box.height() / 2 - 2);
        painter.setFont(nameFont);
        painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom,
                         QString::fromUtf8(tiles[t].shortName));
        painter.setFont(valueFont);
        painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, value);
    }

    // Legend: the scale from the lowest to the highest value.
    const QRect bar = legendBar();
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    // Five stops sampled from the same scaleColour as the tiles, so the legend matches their
    // colours.
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0})
        gradient.setColorAt(t, colourOf(regional::scaleColour(t)));
    painter.fillRect(bar, gradient);
    painter.setPen(palette().windowText().color());
    painter.setFont(font());
    const QRect labels(bar.left(), bar.bottom() + 2, bar.width(), 18);
    // With no ranked values there is no range to label, so the bounds and the title are not drawn.
    if (picture_.ranked.empty()) {
        painter.drawText(labels, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("列表中没有数据"));
        return;
    }
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("低 %1").arg(picture_.minimum));
    painter.drawText(labels, Qt::AlignHCenter | Qt::AlignTop, columnTitle_);
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("高 %1").arg(picture_.maximum));
}

int RegionalTileMap::tileAt(const QPoint& pos) const {
    const int count = static_cast<int>(regional::provinceTiles().size());
    for (int t = 0; t < count; ++t)
        if (tileRect(t).contains(pos)) return t;
    return -1;
}

void RegionalTileMap::mouseMoveEvent(QMouseEvent* event) {
    const int tile = tileAt(event->position().toPoint());
    if (tile < 0) {
        QToolTip::hideText();
        return;
    }
    const QString name = QString::fromUtf8(regional::provinceTiles()[tile].shortName);
    const int rank = picture_.rankOfTile[tile];
    QString tip;
    if (rank < 0) {
        tip = QStringLiteral("%1：无数据").arg(name);
    } else {
        const regional::RankedValue& entry = picture_.ranked[rank];
        // The tooltip gives the entry's province name, the value as shown, and its rank out of the
        // number of ranked provinces.
        tip = QStringLiteral("%1\n%2：%3\n排名：%4 / %5")
                  .arg(QString::fromStdString(entry.province), columnTitle_, toQString(entry.shown))
                  .arg(entry.rank)
                  .arg(picture_.ranked.size());
    }
    QToolTip::showText(event->globalPosition().toPoint(), tip, this);
}

void RegionalTileMap::mousePressEvent(QMouseEvent* event) {
    const int tile = tileAt(event->position().toPoint());
    // Only left clicks count; tiles without data emit nothing.
    if (tile < 0 || event->button() != Qt::LeftButton) return;
    const int rank = picture_.rankOfTile[tile];
    if (rank >= 0) emit provinceClicked(picture_.ranked[rank].listRow);
}

}  // namespace korvalo
