// The tile map of China: one square per provincial-level division, coloured on a sequential
// scale, with the short name and the value in each tile and a legend below.
#pragma once

#include <QWidget>

#include "pictures/regional_picture.h"

namespace korvalo {

class RegionalTileMap : public QWidget {
    Q_OBJECT
  public:
    explicit RegionalTileMap(QWidget* parent = nullptr);

    void setPicture(const regional::Picture& picture, const QString& columnTitle);
    // The square of a tile in widget coordinates (for drawing, hovering and tests).
    QRect tileRect(int tile) const;
    // The legend's colour bar; its left end is the lowest value, its right end the highest.
    QRect legendBar() const;
    QSize sizeHint() const override { return {520, 520}; }

  signals:
    // A click on a tile with data: the row of that province in the regional list.
    void provinceClicked(int listRow);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    int tileAt(const QPoint& pos) const;
    int tileSide() const;

    regional::Picture picture_;
    QString columnTitle_;
};

}  // namespace korvalo
