// "地域图": the regional list drawn as a tile map of China and a ranked bar chart, for one
// keyword and one column. It follows the list (new rows, a merge, a sort, a filter redraw it),
// and a click on a tile or a bar selects that province's row in the list. On the regional
// page it is a pane beside the list (a splitter), so the selected row is always in sight.
#pragma once

#include <QWidget>
#include <functional>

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
    // The title, the map, the unknown names and the chart as one picture ("导出图片" saves
    // it): the title names the keyword, the column and the date range.
    QImage pictureImage();
    // "连衣裙 · 展现指数 · 2016-03-09 至 2016-03-15" (the dates when known).
    QString titleText() const;
    // The picture as "导出图片" saves it: drawn at a whole window's size even from a narrow
    // pane, so the saved picture reads well.
    QImage savedImage();
    // The date range of the rows shown, as the page's last run asked it ("" when unknown).
    void setDateRangeText(std::function<QString()> dates) { dates_ = std::move(dates); }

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
    std::function<QString()> dates_;
    regional::Picture picture_;
    std::vector<int> barRank_;  // bar index -> index into picture_.ranked
};

// Puts the button "地域图" on the regional page and the picture in a pane beside the list: the
// list moves into a splitter in its designed place, and the button shows or hides the pane.
RegionalPictureWindow* attachRegionalPicture(QWidget* page, lists::CheckListView* regionalList);

}  // namespace korvalo
