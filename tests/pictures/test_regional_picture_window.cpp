// "地域图" drawn offscreen: tile colours, legend, unknown names, clicks selecting list rows, and
// every province the simulator sends placed on the map after a real regional run.
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>

#include "lists/result_list_widgets.h"
#include "pictures/regional_picture_window.h"
#include "pictures/regional_tile_map.h"
#include "queries/test_query_fixture.h"

namespace korvalo::testing {
namespace {

QColor colourOf(const regional::Rgb& rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

class RegionalPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.resize(1010, 450);
        list = lists::createResultList(lists::ResultListKind::Regional, &host);
        list->setGeometry(0, 0, 1004, 440);
        // 展现指数 (column 2): 广东 highest, 上海 lowest, 其他 unknown to the map.
        for (auto [province, impression] :
             {std::pair{"北京", "10"}, {"上海", "5"}, {"广东", "20"}, {"其他", "7"}})
            list->appendRow({"1", gbk(province), gbk(impression), "1", "1.0%", "1.0%", "1.0", "a"});
        list->appendRow({"5", gbk("西藏"), "99", "1", "1.0%", "1.0%", "1.0", "b"});
        picture = std::make_unique<RegionalPictureWindow>(list);
        picture->resize(1040, 640);
        picture->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picture.get()));
    }

    QColor tileColour(const char* province) {
        const QImage image = picture->tileMap()->grab().toImage();
        const QRect box = picture->tileMap()->tileRect(regional::tileOfProvince(province));
        return image.pixelColor(box.topLeft() + QPoint(2, 2));  // a corner, clear of the text
    }

    QWidget host;
    lists::CheckListView* list = nullptr;
    std::unique_ptr<RegionalPictureWindow> picture;
};

TEST_F(RegionalPictureTest, TilesAreColouredOnTheScaleAndUnknownNamesListed) {
    EXPECT_EQ(picture->keywordChoice()->count(), 2);
    EXPECT_EQ(picture->keywordChoice()->currentText(), QStringLiteral("a"));
    EXPECT_EQ(picture->columnChoice()->currentText(), QStringLiteral("展现指数"));

    EXPECT_EQ(tileColour("广东"), colourOf(regional::scaleColour(1)));
    EXPECT_EQ(tileColour("上海"), colourOf(regional::scaleColour(0)));
    EXPECT_EQ(tileColour("北京"), colourOf(regional::scaleColour((10.0 - 5) / (20 - 5))));
    EXPECT_EQ(tileColour("西藏"), colourOf(regional::kNoDataColour));  // keyword b only

    const QImage image = picture->tileMap()->grab().toImage();
    const QRect bar = picture->tileMap()->legendBar();
    EXPECT_EQ(image.pixelColor(bar.left(), bar.center().y()), colourOf(regional::scaleColour(0)));
    EXPECT_EQ(image.pixelColor(bar.right(), bar.center().y()), colourOf(regional::scaleColour(1)));

    EXPECT_TRUE(picture->unknownNames()->text().contains(QStringLiteral("其他 7")));

    // The ranked chart: highest on top (horizontal bars are laid out from the bottom).
    auto* series = static_cast<QHorizontalBarSeries*>(picture->chartView()->chart()->series()[0]);
    QBarSet* values = series->barSets()[0];
    ASSERT_EQ(values->count(), 4);
    EXPECT_EQ(values->at(3), 20);
    EXPECT_EQ(values->at(0), 5);
}

TEST_F(RegionalPictureTest, FollowsTheListAndTheChoices) {
    list->setCellText(1, 2, "30");  // 上海 now the highest
    QTest::qWait(120);
    EXPECT_EQ(tileColour("上海"), colourOf(regional::scaleColour(1)));

    picture->keywordChoice()->setCurrentIndex(1);
    emit picture->keywordChoice()->activated(1);
    EXPECT_EQ(tileColour("西藏"), colourOf(regional::scaleColour(1)));
    EXPECT_EQ(tileColour("广东"), colourOf(regional::kNoDataColour));

    list->deleteAllRows();
    QTest::qWait(120);
    EXPECT_EQ(picture->keywordChoice()->count(), 0);
    EXPECT_TRUE(picture->picture().ranked.empty());
}

TEST_F(RegionalPictureTest, ClickingATileOrABarSelectsTheProvinceRow) {
    const QRect box = picture->tileMap()->tileRect(regional::tileOfProvince("北京"));
    QTest::mouseClick(picture->tileMap(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(list->selectedRow(), 0);

    auto* series = static_cast<QHorizontalBarSeries*>(picture->chartView()->chart()->series()[0]);
    emit series->barSets()[0]->clicked(3);  // the top bar: 广东
    EXPECT_EQ(list->selectedRow(), 2);

    // A tile without data selects nothing.
    QTest::mouseClick(picture->tileMap(), Qt::LeftButton, {},
                      picture->tileMap()->tileRect(regional::tileOfProvince("西藏")).center());
    EXPECT_EQ(list->selectedRow(), 2);
}

TEST_F(RegionalPictureTest, ExportsThePictureAsPng) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("地域图"));
    ui::Seams saved = ui::seams();
    std::vector<QString> told;
    ui::seams().saveFile = [&](QWidget*, const ui::SaveDialogRequest& request) {
        EXPECT_EQ(request.defaultSuffix, QStringLiteral("png"));
        return ui::SaveDialogResult{path, request.nameFilters.value(0)};
    };
    ui::seams().message = [&](QWidget*, const QString& text) { told.push_back(text); };
    ui::seams().failure = ui::seams().message;
    picture->findChild<QPushButton*>(QStringLiteral("regionalPictureExport"))->click();
    ui::seams() = saved;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], QStringLiteral("导出成功"));
    QImage saved_image(path + QStringLiteral(".png"));
    ASSERT_FALSE(saved_image.isNull());
    EXPECT_EQ(saved_image.size(), picture->pictureImage().size());
}

// Every province name the simulator sends has its tile.
TEST_F(QueryJobsTest, RegionalRunPlacesEveryProvinceOnTheMap) {
    RegionalPictureWindow picture(window->regionalList());
    type("编辑框8", "连衣裙");
    click("按钮8");
    waitForJobs();
    ASSERT_EQ(window->regionalList()->rowCount(), 34);
    QTest::qWait(120);
    EXPECT_EQ(picture.picture().ranked.size(), 34u);
    EXPECT_TRUE(picture.picture().unknown.empty());
    EXPECT_EQ(picture.unknownNames()->text(), QString());
}

// On the regional page the picture is a pane beside the list, never over it: a click on a tile
// selects that province's row and the row is in sight; the saved picture carries its title.
TEST_F(QueryJobsTest, PicturePaneSitsBesideTheListWithTheClickedRowInSight) {
    type("编辑框8", "连衣裙");
    click("按钮8");
    waitForJobs();
    lists::CheckListView* list = window->regionalList();
    ASSERT_EQ(list->rowCount(), 34);
    auto* picture = window->findChild<RegionalPictureWindow*>();
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->isVisible());
    auto* button = control<QPushButton>("regionalPictureButton");
    button->click();
    pump();
    ASSERT_TRUE(picture->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("隐藏地域图"));
    EXPECT_TRUE(picture->isWindow() == false);

    // Side by side inside the advanced window: the list left, the picture right, no overlap.
    const QRect listPlace(list->mapTo(window.get(), QPoint(0, 0)), list->size());
    const QRect picturePlace(picture->mapTo(window.get(), QPoint(0, 0)), picture->size());
    EXPECT_FALSE(listPlace.intersects(picturePlace));
    EXPECT_LE(listPlace.right(), picturePlace.left());
    EXPECT_TRUE(window->rect().contains(picturePlace));
    EXPECT_GE(list->width(), 250);  // number, province and the first figures in sight
    EXPECT_GE(picture->tileMap()->width(), 200);

    // The province of the last row: clicking its tile selects and shows that row.
    const int last = list->rowCount() - 1;
    const QString province = QString::fromStdString(cell(list, last, 1));
    const int tile = regional::tileOfProvince(province.toStdString());
    ASSERT_GE(tile, 0) << province.toStdString();
    list->scrollToRow(0);
    QTest::mouseClick(picture->tileMap(), Qt::LeftButton, {},
                      picture->tileMap()->tileRect(tile).center());
    pump();
    EXPECT_EQ(list->selectedRow(), last);
    const QRect row = list->visualRect(list->model()->index(last, 1));
    EXPECT_TRUE(list->viewport()->rect().contains(row)) << "the selected row is in sight";
    EXPECT_TRUE(list->isVisible());
    if (const QString dir = qEnvironmentVariable("KORVALO_SCREENSHOT_DIR"); !dir.isEmpty())
        window->grab().save(QDir(dir).filePath(QStringLiteral("regional-pane.png")));

    // The picture saved names the keyword, the column and the run's dates.
    EXPECT_EQ(picture->titleText(), QStringLiteral("连衣裙 · 展现指数 · 2016-3-9"));
    const QImage shown = picture->pictureImage();
    EXPECT_GT(shown.height(), picture->tileMap()->height());
    // Saved from the narrow pane, the picture is drawn at a whole window's width.
    const QImage image = picture->savedImage();
    EXPECT_GE(image.width(), 1000);
    EXPECT_GT(image.width(), shown.width());
    if (const QString dir = qEnvironmentVariable("KORVALO_SCREENSHOT_DIR"); !dir.isEmpty())
        image.save(QDir(dir).filePath(QStringLiteral("regional-picture.png")));

    // Hidden again, the list has the page's width back.
    button->click();
    pump();
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(list->width(), 1004);
}

}  // namespace
}  // namespace korvalo::testing
