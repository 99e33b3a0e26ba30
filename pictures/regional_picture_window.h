// "地域图": the regional list drawn as a tile map of China and a ranked bar chart, for one
// keyword and one column. It follows the list (new rows, a merge, a sort, a filter redraw it),
// and a click on a tile or a bar selects that province's row in the list.
#pragma once

#include <QWidget>

#include "pictures/regional_picture.h"

class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QTimer;

namespace korvalo {

namespace lists {
class CheckListView;
}
class RegionalTileMap;

class RegionalPictureWindow : public QWidget {
    Q_OBJECT
  public:
    explicit RegionalPictureWindow(lists::CheckListView* list, QWidget* parent = nullptr);

    // Reads the list again and redraws (the window does this by itself when the list changes).
    void refresh();
    // The map, the unknown names and the chart as one picture (what "导出图片" saves).
    QImage pictureImage();

    RegionalTileMap* tileMap() const { return map_; }
    QChartView* chartView() const { return chartView_; }
    QComboBox* keywordChoice() const { return keywords_; }
    QComboBox* columnChoice() const { return columns_; }
    QLabel* unknownNames() const { return unknown_; }
    const regional::Picture& picture() const { return picture_; }

  private:
    void selectListRow(int row);
    void showBarTip(bool on, int index);
    void redrawChart(const QString& columnTitle);
    void exportPicture();

    lists::CheckListView* list_;
    QComboBox* keywords_;
    QComboBox* columns_;
    RegionalTileMap* map_;
    QLabel* unknown_;
    QChart* chart_;
    QChartView* chartView_;
    QWidget* pictureArea_;
    QTimer* redrawSoon_;
    regional::Picture picture_;
    std::vector<int> barRank_;  // bar index -> index into picture_.ranked
};

// Puts the button "地域图" on the regional page; it opens (and raises) the picture window.
void attachRegionalPicture(QWidget* page, lists::CheckListView* regionalList);

}  // namespace korvalo
