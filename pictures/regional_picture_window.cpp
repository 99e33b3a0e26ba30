/*
 * Shows the regional list as a picture: keyword and value-column choices, a tile map with
 * provinces the map lacks listed under it, and a horizontal bar chart of the ranking. refresh
 * rereads the list and rebuilds all of it; model changes only restart a 50 ms single-shot timer,
 * so a burst of changes ends in one refresh. Clicking a tile or bar selects and scrolls to that
 * list row. Export draws a title strip above a grab of the picture area, using a full-size copy
 * drawn off the screen when the window is narrow. attachRegionalPicture puts the list and this
 * panel side by side in a splitter with a toggle button.
 */
#include "pictures/regional_picture_window.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "lists/check_list_view.h"
#include "pictures/picture_export.h"
#include "pictures/regional_tile_map.h"
#include "ui/form_layout.h"
#include "ui/qt_text.h"
#include "ui/ui_seams.h"

namespace korvalo {

namespace {

// The value column is not fixed here; it comes from the column combo's item data.
constexpr int kProvinceColumn = 1;
constexpr int kKeywordColumn = 7;

// Rows are read in list order, so an index into the result equals the list's row number, which
// listRow and selectListRow depend on.
std::vector<regional::ListRow> readList(lists::CheckListView* list, int valueColumn) {
    std::vector<regional::ListRow> rows;
    list->readRows([&](const lists::ListStore& store) {
        const int count = store.rowCount();
        rows.reserve(count);
        for (int r = 0; r < count; ++r)
            rows.push_back({Text(store.cell(r, kProvinceColumn)), Text(store.cell(r, valueColumn)),
                            Text(store.cell(r, kKeywordColumn))});
    });
    return rows;
}

}  // namespace

RegionalPictureWindow::RegionalPictureWindow(lists::CheckListView* list, QWidget* parent)
    : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("regionalPictureWindow"));
    setWindowTitle(QStringLiteral("地域图"));
    // Only a top-level window sizes itself; inside the splitter the layout decides.
    if (!parent) resize(1040, 640);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("关键词："), this));
    keywords_ = new QComboBox(this);
    keywords_->setObjectName(QStringLiteral("regionalPictureKeyword"));
    keywords_->setAccessibleName(QStringLiteral("关键词"));
    keywords_->setMinimumWidth(120);
    keywords_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    keywords_->setMinimumContentsLength(8);
    top->addWidget(keywords_);
    top->addSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("数据列："), this));
    columns_ = new QComboBox(this);
    columns_->setObjectName(QStringLiteral("regionalPictureColumn"));
    columns_->setAccessibleName(QStringLiteral("数据列"));
    // Each item carries its list column as data, which refresh reads back through currentData.
    for (const regional::PictureColumn& c : regional::pictureColumns())
        columns_->addItem(QString::fromUtf8(c.title), c.listColumn);
    top->addWidget(columns_);
    top->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("导出图片"), this);
    save->setObjectName(QStringLiteral("regionalPictureExport"));
    top->addWidget(save);

    pictureArea_ = new QWidget(this);
    auto* body = new QHBoxLayout(pictureArea_);
    auto* left = new QVBoxLayout;
    map_ = new RegionalTileMap(pictureArea_);
    left->addWidget(map_, 1);
    unknown_ = new QLabel(pictureArea_);
    unknown_->setObjectName(QStringLiteral("regionalPictureUnknown"));
    unknown_->setTextFormat(Qt::PlainText);
    unknown_->setWordWrap(true);
    left->addWidget(unknown_);
    body->addLayout(left, 1);

    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chartView_ = new QChartView(chart_, pictureArea_);
    chartView_->setObjectName(QStringLiteral("regionalPictureChart"));
    chartView_->setAccessibleName(QStringLiteral("排名图"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumWidth(220);
    body->addWidget(chartView_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pictureArea_, 1);

    // Many list changes in a row (a job adding provinces) become one redraw.
    redrawSoon_ = new QTimer(this);
    redrawSoon_->setSingleShot(true);
    redrawSoon_->setInterval(50);
    connect(redrawSoon_, &QTimer::timeout, this, &RegionalPictureWindow::refresh);
    // Every model signal only restarts the timer, and restarting a running single-shot timer moves
    // the refresh to 50 ms after the latest change. The combos refresh directly, as each
    // activation is one user choice.
    auto later = [this] { redrawSoon_->start(); };
    QAbstractItemModel* model = list_->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, later);
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::layoutChanged, this, later);
    connect(keywords_, &QComboBox::activated, this, &RegionalPictureWindow::refresh);
    connect(columns_, &QComboBox::activated, this, &RegionalPictureWindow::refresh);
    connect(map_, &RegionalTileMap::provinceClicked, this, &RegionalPictureWindow::selectListRow);
    connect(save, &QPushButton::clicked, this, &RegionalPictureWindow::exportPicture);
    refresh();
}

void RegionalPictureWindow::refresh() {
    // Stopping the timer drops a pending redraw that this call already covers.
    redrawSoon_->stop();
    const int valueColumn = columns_->currentData().toInt();
    const std::vector<regional::ListRow> rows = readList(list_, valueColumn);

    // The keyword choice follows the list, keeping the chosen keyword while it is there.
    const QString chosen = keywords_->currentText();
    QStringList names;
    for (const Text& keyword : regional::keywordsOf(rows)) names << toQString(keyword);
    QStringList shown;
    for (int i = 0; i < keywords_->count(); ++i) shown << keywords_->itemText(i);
    // The combo is rebuilt only when the keyword list differs, so a changed value leaves the
    // user's choice untouched. After a rebuild the previous keyword is chosen again if present,
    // else the first, else -1 for an empty list; chosen "b" with new names "a, c" selects "a".
    if (names != shown) {
        keywords_->clear();
        keywords_->addItems(names);
        const int again = names.indexOf(chosen);
        keywords_->setCurrentIndex(again >= 0 ? again : (names.isEmpty() ? -1 : 0));
    }

    picture_ = regional::buildPicture(rows, toText(keywords_->currentText()));
    const QString title = columns_->currentText();
    map_->setPicture(picture_, title);

    QStringList unknown;
    // Each unknown index points into ranked, so the line shows the UTF-8 name and the cell as the
    // list shows it.
    for (int i : picture_.unknown) {
        const regional::RankedValue& entry = picture_.ranked[i];
        unknown << QStringLiteral("%1 %2").arg(QString::fromStdString(entry.province),
                                               toQString(entry.shown));
    }
    unknown_->setText(unknown.isEmpty() ? QString()
                                        : QStringLiteral("地图上没有的地区：") +
                                              unknown.join(QStringLiteral("，")));
    redrawChart(title);
}

void RegionalPictureWindow::redrawChart(const QString& columnTitle) {
    // removeAxis hands each axis back to the caller, so it is deleted here; barRank_ is cleared
    // before the early return so hovers and clicks on an empty chart find no bar.
    chart_->removeAllSeries();
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    chart_->setTitle(columnTitle.isEmpty() ? QString() : columnTitle + QStringLiteral("排名"));
    barRank_.clear();
    if (picture_.ranked.empty()) return;

    // Large figures count in 万 so the scale's few labels fit a narrow pane.
    const double largest = std::max(std::fabs(picture_.minimum), std::fabs(picture_.maximum));
    // Example: largest 25000 gives unit 1e4, a bar of 2.5 and the title 单位：万; largest 9999 keeps
    // unit 1.
    const double unit = largest >= 1e4 ? 1e4 : 1;
    // Horizontal bars are laid out from the bottom up: the highest goes last so it is on top.
    auto* values = new QBarSet(columnTitle);
    values->setColor(QColor(8, 69, 148));
    QStringList categories;
    // barRank_[k] is the ranked index of bar k, so bar 0 is the lowest entry and the top bar the
    // highest; with three entries barRank_ is 2, 1, 0.
    for (int i = static_cast<int>(picture_.ranked.size()) - 1; i >= 0; --i) {
        const regional::RankedValue& entry = picture_.ranked[i];
        *values << entry.value / unit;
        categories << QString::fromStdString(entry.province);
        barRank_.push_back(i);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(values);
    series->setBarWidth(0.7);
    chart_->addSeries(series);
    auto* names = new QBarCategoryAxis;
    names->append(categories);
    QFont small = names->labelsFont();
    small.setPixelSize(10);  // 34 provinces must fit one above the other
    names->setLabelsFont(small);
    names->setTruncateLabels(false);
    chart_->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    auto* scale = new QValueAxis;
    // The scale starts at 0 unless the minimum is negative and ends at the maximum, or at 1 when
    // nothing is above zero so the range is never empty; applyNiceNumbers then rounds the ends to
    // the four ticks.
    scale->setRange(std::min(0.0, picture_.minimum / unit),
                    picture_.maximum > 0 ? picture_.maximum / unit : 1);
    scale->setLabelFormat(QStringLiteral("%g"));
    scale->setTickCount(4);
    scale->applyNiceNumbers();
    if (unit > 1) scale->setTitleText(QStringLiteral("单位：万"));
    chart_->addAxis(scale, Qt::AlignBottom);
    series->attachAxis(scale);
    connect(values, &QBarSet::hovered, this, &RegionalPictureWindow::showBarTip);
    // A clicked bar index goes through barRank_ to its ranked entry and list row; an index outside
    // barRank_ is ignored.
    connect(values, &QBarSet::clicked, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(barRank_.size()))
            selectListRow(picture_.ranked[barRank_[index]].listRow);
    });
}

void RegionalPictureWindow::showBarTip(bool on, int index) {
    // Leaving a bar, or an index outside barRank_, hides the tip; otherwise the rank is shown
    // against the count of ranked provinces, as in 排名：3 / 31.
    if (!on || index < 0 || index >= static_cast<int>(barRank_.size())) {
        QToolTip::hideText();
        return;
    }
    const regional::RankedValue& entry = picture_.ranked[barRank_[index]];
    QToolTip::showText(QCursor::pos(), QStringLiteral("%1\n%2：%3\n排名：%4 / %5")
                                           .arg(QString::fromStdString(entry.province),
                                                columns_->currentText(), toQString(entry.shown))
                                           .arg(entry.rank)
                                           .arg(picture_.ranked.size()));
}

void RegionalPictureWindow::selectListRow(int row) {
    // A negative row is ignored.
    if (row < 0) return;
    list_->setSelectedRow(row);
    list_->scrollToRow(row);
}

// The keyword (when chosen), the column and the dates (when a dates_ callback is set and returns
// text) are joined with " · ", as in "手机 · 点击率".
QString RegionalPictureWindow::titleText() const {
    QStringList parts;
    if (!keywords_->currentText().isEmpty()) parts << keywords_->currentText();
    parts << columns_->currentText();
    if (dates_) {
        const QString dates = dates_();
        if (!dates.isEmpty()) parts << dates;
    }
    return parts.join(QStringLiteral(" · "));
}

// The grab's device pixel ratio is carried into the image, and the title rectangle is sized in
// logical units by dividing the body width by that ratio; the title sits 8 units in from each
// side, centred vertically in a white strip of the bold 18-pixel font's height plus 16.
QImage RegionalPictureWindow::pictureImage() {
    const QImage body = pictureArea_->grab().toImage();
    // The saved picture says what it shows: a title strip above the map and the chart.
    QFont font = this->font();
    font.setPixelSize(18);
    font.setBold(true);
    const int titleHeight = QFontMetrics(font).height() + 16;
    QImage image(body.width(), body.height() + titleHeight, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(body.devicePixelRatio());
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(32, 32, 32));
    const qreal ratio = body.devicePixelRatio();
    painter.drawText(QRectF(8, 0, body.width() / ratio - 16, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, titleText());
    painter.drawImage(QPointF(0, titleHeight), body);
    painter.end();
    return image;
}

QImage RegionalPictureWindow::savedImage() {
    constexpr QSize kSavedSize(1040, 800);
    // A window at least 1040 wide is saved as shown; a narrower one is redrawn in an off-screen
    // copy at 1040 x 800, so the export does not depend on the pane's width.
    if (width() >= kSavedSize.width()) return pictureImage();
    // A copy of the same choices, drawn off the screen at the full size.
    RegionalPictureWindow copy(list_);
    copy.setAttribute(Qt::WA_DontShowOnScreen);
    copy.dates_ = dates_;
    // The order matters: the column is set before the first refresh so the keyword combo fills
    // from that column's rows, and only then can the keyword be found (findText gives -1 when it
    // is absent). The second refresh draws that choice at full size, and sendPostedEvents delivers
    // pending layout and resize events before the grab.
    copy.columns_->setCurrentIndex(columns_->currentIndex());
    copy.refresh();
    copy.keywords_->setCurrentIndex(copy.keywords_->findText(keywords_->currentText()));
    copy.resize(kSavedSize);
    copy.show();
    copy.refresh();
    QCoreApplication::sendPostedEvents();
    return copy.pictureImage();
}

void RegionalPictureWindow::exportPicture() {
    // The picture is built at the moment of export, so it matches the current choices and list.
    ui::exportPicture(this, savedImage());
}

RegionalPictureWindow* attachRegionalPicture(QWidget* page, lists::CheckListView* regionalList) {
    auto* button = new QPushButton(QStringLiteral("地域图"), page);
    button->setObjectName(QStringLiteral("regionalPictureButton"));
    button->setGeometry(576, 40, 88, 28);
    button->setToolTip(QStringLiteral("在列表右侧显示或隐藏地域图"));

    // The list moves into a splitter in its own place; the picture is the splitter's second
    // pane, hidden until asked for, so it never covers the rows it selects.
    auto* splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName(QStringLiteral("regionalSplitter"));
    splitter->setChildrenCollapsible(false);
    // The splitter takes the list's geometry before the list moves into it, so the pair fills
    // exactly the list's old place.
    splitter->setGeometry(regionalList->geometry());
    // Only a ui::TabPage has takePlace run; on another page the splitter just keeps the list's
    // geometry.
    if (auto* tabPage = dynamic_cast<ui::TabPage*>(page))
        tabPage->takePlace(regionalList, splitter);
    splitter->addWidget(regionalList);
    auto* picture = new RegionalPictureWindow(regionalList, splitter);
    splitter->addWidget(picture);
    // Extra width goes to the picture pane, not the list.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    picture->hide();
    splitter->show();

    QObject::connect(button, &QPushButton::clicked, page, [button, splitter, picture] {
        if (picture->isVisible()) {
            picture->hide();
            button->setText(QStringLiteral("地域图"));
            return;
        }
        // Refreshed before showing so the first frame shown matches the list.
        picture->refresh();
        picture->show();
        // The list keeps its number, province and first figures in sight; the rest is the
        // picture's, and the handle moves it.
        const int listWidth = std::min(400, splitter->width() / 2);
        splitter->setSizes({listWidth, splitter->width() - listWidth});
        button->setText(QStringLiteral("隐藏地域图"));
    });
    return picture;
}

}  // namespace korvalo
