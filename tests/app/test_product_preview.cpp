// The product preview in the main window, against the platform simulator over loopback: the
// chosen product's picture in 图片框3, failures that empty it, a newer choice winning over an
// older fetch, closing during a fetch, and the page buttons opening the product page.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/main_window.h"
#include "app/plan_window.h"
#include "app/product_preview.h"
#include "book/store_fixture.h"
#include "tools/product_pictures.h"
#include "tools/simulator.h"
#include "ui/ui_seams.h"

namespace korvalo::ui {
namespace {

using namespace korvalo::testing;
using namespace std::chrono_literals;

struct Shown {
    QString id;
    bool hasPicture;
    bool operator==(const Shown&) const = default;
};

std::string pngOfSize(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class ProductPreviewTest : public ::testing::Test {
  protected:
    sim::Simulator simulator;
    TempFolder temp;
    FixedClock clock;
    Seams saved = seams();
    QStringList messages;
    QStringList openedUrls;
    std::unique_ptr<MainWindow> window;
    ProductPreview* preview = nullptr;
    std::vector<Shown> shown;

    void SetUp() override {
        ASSERT_TRUE(simulator.start());
        seams().message = [this](QWidget*, const QString& text) { messages << text; };
        seams().failure = seams().message;
        seams().openUrl = [this](const QString& url) { openedUrls << url; };
        window = std::make_unique<MainWindow>(clock, temp.path());
        window->show();
    }
    void TearDown() override {
        window.reset();
        seams() = saved;
    }

    void attach(ProductPreview* p) {
        preview = p;
        QObject::connect(preview, &ProductPreview::pictureShown,
                         [this](const QString& id, bool has) {
                             shown.push_back({id, has});
                         });
    }
    void attachToSimulator() { attach(new ProductPreview(window.get(), simulator.baseUrl())); }

    QComboBox* productIds() { return window->findChild<QComboBox*>(QStringLiteral("组合框2")); }
    QLabel* pictureBox() { return window->productPictureBox(); }

    void offer(const QStringList& ids) {
        productIds()->clear();
        productIds()->addItems(ids);
        productIds()->setCurrentIndex(-1);
    }
    // Chooses an offered id the way the keyboard does, so the box reports the user's choice.
    void choose(const QString& id) {
        QComboBox* combo = productIds();
        const int index = combo->findText(id);
        ASSERT_GE(index, 0) << id.toStdString();
        combo->setFocus();
        if (combo->currentIndex() < 0) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), index);
    }
    bool waitShown(std::size_t count, int ms = 5000) {
        return QTest::qWaitFor([&] { return shown.size() >= count; }, ms);
    }
    // The colour in the middle of the shown picture, 0xRRGGBB.
    std::uint32_t shownColour() {
        const QImage image = pictureBox()->pixmap().toImage();
        return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFFu;
    }
};

TEST_F(ProductPreviewTest, ChosenProductShowsItsPictureFittedFromTheItemSetting) {
    const QByteArray savedSetting = qgetenv("KORVALO_ITEM_URL");
    qputenv("KORVALO_ITEM_URL", QByteArray::fromStdString(simulator.baseUrl()));
    attach(new ProductPreview(window.get()));
    qputenv("KORVALO_ITEM_URL", savedSetting);

    offer({"1001", "  558822  "});
    choose("1001");
    ASSERT_TRUE(waitShown(1));
    EXPECT_EQ(shown.back(), (Shown{"1001", true}));
    const QPixmap picture = pictureBox()->pixmap();
    ASSERT_FALSE(picture.isNull());
    // 240 x 180 into the box (inside its frame): the width fills it, the aspect stays 4:3.
    EXPECT_LE(picture.width(), 200);
    EXPECT_LE(picture.height(), 200);
    EXPECT_GE(picture.width(), 196);
    EXPECT_NEAR(double(picture.width()) / picture.height(), 4.0 / 3.0, 0.02);
    EXPECT_EQ(shownColour(), sim::pictureColor("1001"));

    // Blanks around the id never reach the URL.
    choose("  558822  ");
    ASSERT_TRUE(waitShown(2));
    EXPECT_EQ(shown.back(), (Shown{"558822", true}));
    EXPECT_EQ(simulator.state().lastRequest("/item.htm")->query, "&id=558822");
    EXPECT_EQ(shownColour(), sim::pictureColor("558822"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ProductPreviewTest, FailuresSayNoPictureInTheBoxWithoutAMessage) {
    struct Case {
        const char* what;
        std::string itemUrl;
        QString id;
        QString boxText;
    } cases[] = {
        {"page without the picture tag", simulator.baseUrl(), "nopic", kNoPictureText},
        {"tag without the thumbnail suffix", simulator.baseUrl(), "noend", kNoPictureText},
        {"unreachable host", "http://127.0.0.1:" + std::to_string(sim::closedLoopbackPort()),
         "1001", kNoPictureText},
        {"blank id: nothing asked, nothing said", simulator.baseUrl(), "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        delete preview;
        attach(new ProductPreview(window.get(), c.itemUrl));
        QPixmap earlier(50, 50);
        earlier.fill(Qt::green);
        pictureBox()->setPixmap(earlier);
        offer({"1002", c.id});
        choose(c.id);
        ASSERT_TRUE(waitShown(1));
        EXPECT_FALSE(shown.back().hasPicture);
        EXPECT_TRUE(pictureBox()->pixmap().isNull());
        EXPECT_EQ(pictureBox()->text(), c.boxText);
    }
    EXPECT_TRUE(messages.isEmpty());

    // The text gives way to the next product's picture.
    delete preview;
    attachToSimulator();
    offer({"nopic", "1001"});
    choose("nopic");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictureBox()->text() == kNoPictureText; }, 5000));
    choose("1001");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictureBox()->pixmap().isNull(); }, 5000));
    EXPECT_TRUE(pictureBox()->text().isEmpty());
}

TEST_F(ProductPreviewTest, PictureBytesAreFittedOrRefused) {
    const QSize box(200, 200);
    struct Case {
        const char* what;
        std::string bytes;
        QSize expected;  // invalid: nothing to show
    } cases[] = {
        {"empty bytes", "", QSize()},
        {"not a picture", "<html>not found</html>", QSize()},
        {"truncated picture", sim::productPicturePng("1001").substr(0, 60), QSize()},
        {"small picture keeps its size", sim::productPicturePng("1001", true), QSize(50, 50)},
        {"wide picture", sim::productPicturePng("1001"), QSize(200, 150)},
        {"tall picture", pngOfSize(180, 400), QSize(90, 200)},
        {"exactly the box", pngOfSize(200, 200), QSize(200, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = fittedPicture(c.bytes, box);
        EXPECT_EQ(image.isNull(), !c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(image.size(), c.expected);
        }
    }
}

TEST_F(ProductPreviewTest, NewerChoiceWinsOverASlowerOlderFetch) {
    attachToSimulator();
    offer({"1001", "1002"});
    // Product pages answer after 3 s until the switch is turned off again.
    sim::ReplySwitches slow;
    slow.delayMs = 3000;
    simulator.state().setSwitches(slow);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    choose("1001");
    QTest::qWait(300);  // the slow request is in the simulator now
    simulator.state().setSwitches({});
    choose("1002");
    ASSERT_TRUE(waitShown(1));
    EXPECT_LT(sinceFirst.elapsed(), 2500) << "the newer fetch waited for the older one";
    // The superseded fetch was cancelled rather than left to run out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->runningFetches() == 0; }, 1000));
    QTest::qWait(std::max<int>(0, 3500 - int(sinceFirst.elapsed())));
    EXPECT_EQ(shown, (std::vector<Shown>{{"1002", true}}));
    EXPECT_EQ(shownColour(), sim::pictureColor("1002"));
}

TEST_F(ProductPreviewTest, OlderFetchFinishingLastNeverReplacesTheNewerPicture) {
    // A fetch that does not heed its stop request: the older result still arrives last.
    std::promise<void> releaseOlder;
    std::shared_future<void> olderReleased = releaseOlder.get_future().share();
    attach(new ProductPreview(window.get(), "http://unused.invalid",
                              [olderReleased](const Text& id, std::stop_token) -> Bytes {
                                  if (id == "1001") olderReleased.wait();
                                  return sim::productPicturePng(id);
                              }));
    offer({"1001", "1002"});
    choose("1001");
    choose("1002");
    ASSERT_TRUE(waitShown(1));
    releaseOlder.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->runningFetches() == 0; }, 2000));
    QTest::qWait(100);  // anything the older fetch queued has been handled by now
    EXPECT_EQ(shown, (std::vector<Shown>{{"1002", true}}));
    EXPECT_EQ(shownColour(), sim::pictureColor("1002"));
}

TEST_F(ProductPreviewTest, OlderResultAlreadyOnItsWayIsDroppedForTheNewerChoice) {
    attach(new ProductPreview(
        window.get(), "http://unused.invalid",
        [](const Text& id, std::stop_token) -> Bytes { return sim::productPicturePng(id); }));
    offer({"1001", "1002"});
    choose("1001");
    // The older fetch finishes and queues its picture while the window is busy (no events
    // handled), then the newer choice comes before the queue is worked off.
    QElapsedTimer busy;
    busy.start();
    while (preview->runningFetches() > 0 && busy.elapsed() < 2000) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(preview->runningFetches(), 0);
    choose("1002");
    ASSERT_TRUE(waitShown(1));
    QTest::qWait(50);
    EXPECT_EQ(shown, (std::vector<Shown>{{"1002", true}}));
    EXPECT_EQ(shownColour(), sim::pictureColor("1002"));
}

TEST_F(ProductPreviewTest, ClosingDuringAFetchEndsPromptly) {
    attachToSimulator();
    sim::ReplySwitches slow;
    slow.delayMs = 10000;
    simulator.state().setSwitches(slow);
    offer({"1001"});
    choose("1001");
    QTest::qWait(200);
    ASSERT_EQ(preview->runningFetches(), 1);
    QElapsedTimer closing;
    closing.start();
    window->close();
    window.reset();  // the preview goes with its window
    EXPECT_LT(closing.elapsed(), 2000);
    QTest::qWait(50);  // nothing queued for the gone window is delivered
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ProductPreviewTest, PageButtonsOpenTheProductPageWithTheIdEncoded) {
    attachToSimulator();
    const QString base = QString::fromStdString(simulator.baseUrl());
    offer({"  宝贝 1&x=2  ", "   "});

    choose("  宝贝 1&x=2  ");
    QTest::mousePress(window->findChild<QLabel*>(QStringLiteral("图片框2")), Qt::LeftButton);
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls.last(), base + "/item.htm?&id=%E5%AE%9D%E8%B4%9D%201%26x%3D2");

    choose("   ");  // nothing but blanks: no page
    QTest::mousePress(window->findChild<QLabel*>(QStringLiteral("图片框2")), Qt::LeftButton);
    EXPECT_EQ(openedUrls.size(), 1);

    // The plan window's button opens the id typed or chosen there.
    window->openPlanWindow();
    PlanWindow* plans = window->planWindow();
    ASSERT_NE(plans, nullptr);
    plans->findChild<QComboBox*>(QStringLiteral("组合框2"))->setEditText(QStringLiteral("778899"));
    QTest::mousePress(plans->findChild<QLabel*>(QStringLiteral("图片框1")), Qt::LeftButton);
    ASSERT_EQ(openedUrls.size(), 2);
    EXPECT_EQ(openedUrls.last(), base + "/item.htm?&id=778899");
    EXPECT_TRUE(messages.isEmpty());
}

}  // namespace
}  // namespace korvalo::ui
