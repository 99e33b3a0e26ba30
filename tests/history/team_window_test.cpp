// The team as the seller sees it: the dialog "数据存储" keeps the shop and the team database's
// address (never a password), and the history window of one copy lists every copy's runs from
// a real PostgreSQL server with a shop filter, and says how many of its runs wait to be sent.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <random>

#include "history/history_service.h"
#include "history/history_window.h"
#include "history/store_settings.h"
#include "history/store_settings_dialog.h"
#include "history_test_runs.h"
#include "lists/check_list_view.h"
#include "throwaway_postgres.h"
#include "ui/ui_seams.h"

namespace korvalo::history {
namespace {

namespace fs = std::filesystem;

class TeamWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("korvalo-team-window-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        saved = ui::seams();
        ui::seams().message = [this](QWidget*, const QString& text) {
            said.push_back(text.toStdString());
        };
    }
    void TearDown() override {
        ui::seams() = saved;
        fs::remove_all(root);
    }
    // Saves the widget's picture when KORVALO_SHOTS names a folder (to look at by eye).
    static void shoot(QWidget* w, const char* name) {
        QApplication::processEvents();  // the layout's last changes
        if (const char* shots = std::getenv("KORVALO_SHOTS"))
            w->grab().save(QString::fromUtf8(shots) + "/" + name + ".png");
    }

    fs::path root;
    ui::Seams saved;
    std::vector<std::string> said;
};

TEST_F(TeamWindow, StoreSettingsKeepShopAndAddressButNeverAPassword) {
    HistoryService service(root / "a", true, {}, std::string());
    StoreSettingsDialog dialog(service);
    dialog.show();
    auto* shop = dialog.findChild<QLineEdit*>(QStringLiteral("shopNameEdit"));
    auto* server = dialog.findChild<QLineEdit*>(QStringLiteral("teamServerEdit"));
    ASSERT_TRUE(shop && server);
    EXPECT_EQ(shop->placeholderText(), QStringLiteral("未命名店铺"));
    shop->setText(QStringLiteral("旗舰店"));
    server->setText(QStringLiteral("postgresql://seller:secret@db.example.com/korvalo"));
    shoot(&dialog, "store-settings");
    EXPECT_FALSE(dialog.save());
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("不能写密码"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "a" / kStoreSettingsFileName));

    server->setText(QStringLiteral("postgresql://seller@db.example.com/korvalo"));
    EXPECT_TRUE(dialog.save());
    const StoreSettings kept = readStoreSettings(root / "a");
    EXPECT_EQ(gbkToUtf8(kept.shop), "旗舰店");
    EXPECT_EQ(kept.server, "postgresql://seller@db.example.com/korvalo");
    EXPECT_EQ(gbkToUtf8(service.shop()), "旗舰店");  // the next run is saved under it
    EXPECT_NE(said.back().find("下次启动"), std::string::npos);
    // The next start reads the shop back.
    EXPECT_EQ(gbkToUtf8(HistoryService(root / "a", false, {}).shop()), "旗舰店");
}

TEST_F(TeamWindow, OneCopyListsTheTeamsRunsAndWhatWaitsToBeSent) {
    testing::ThrowawayPostgres* server = testing::ThrowawayPostgres::shared();
    ASSERT_NE(server, nullptr) << testing::ThrowawayPostgres::why();
    const std::string uri = server->newDatabase();
    HistoryService front(root / "a", true, {}, uri), back(root / "b", true, {}, uri);
    front.setShop(utf8ToGbk("一号店"));
    back.setShop(utf8ToGbk("二号店"));
    front.save(testing::generatedRelatedRun(1, 20));
    back.save(testing::generatedRelatedRun(2, 20));
    back.save(testing::generatedRelatedRun(3, 20));
    ASSERT_TRUE(front.waitSent(30) && back.waitSent(30));

    HistoryWindow window(front);
    window.resize(1100, 600);
    window.show();
    window.reloadRuns();
    auto* runs = window.findChild<lists::CheckListView*>(QStringLiteral("runList"));
    ASSERT_EQ(runs->rowCount(), 3);
    auto* shops = window.findChild<QComboBox*>(QStringLiteral("runShopFilter"));
    ASSERT_EQ(shops->count(), 3);  // 全部店铺, 一号店, 二号店
    EXPECT_EQ(shops->itemText(2), QStringLiteral("二号店"));
    shoot(&window, "team-history");
    shops->setCurrentIndex(2);
    window.reloadRuns();
    ASSERT_EQ(runs->rowCount(), 2);
    EXPECT_EQ(gbkToUtf8(runs->cellText(0, 7)), "二号店");

    // A copy whose server is away keeps its run and says it waits.
    HistoryService away(
        root / "b", true, {},
        "postgresql://korvalo@127.0.0.1:" + std::to_string(server->port()) + "/no_such_database");
    away.save(testing::generatedRelatedRun(4, 20));
    away.waitIdle();
    HistoryWindow awayWindow(away);
    awayWindow.show();
    awayWindow.reloadRuns();
    // b's own two runs were sent by `back` from the same folder; the new one waits.
    const QString waiting =
        awayWindow.findChild<QLabel*>(QStringLiteral("waitingToSendLabel"))->text();
    EXPECT_EQ(waiting, QStringLiteral("团队数据库暂时无法连接，显示的是本机的查询记录；"
                                      "1次查询等待上传到团队数据库"));
    shoot(&awayWindow, "team-history-waiting");
    // Meanwhile the window shows the runs of this copy's own file, and opens them from there.
    auto* local = awayWindow.findChild<lists::CheckListView*>(QStringLiteral("runList"));
    ASSERT_EQ(local->rowCount(), 3);
    const RunId newest = away.localStore()->listRuns({})[0].id;
    awayWindow.openRun(newest);
    EXPECT_EQ(
        awayWindow.findChild<lists::CheckListView*>(QStringLiteral("runResultList"))->rowCount(),
        20);
}

// Another program holds the runs table locked, so reading the team's runs waits: after a moment
// a box with "取消" comes up, and "取消" ends the read at once instead of at the time-out.
TEST_F(TeamWindow, AWaitingServerReadCanBeCancelled) {
    testing::ThrowawayPostgres* server = testing::ThrowawayPostgres::shared();
    ASSERT_NE(server, nullptr) << testing::ThrowawayPostgres::why();
    const std::string uri = server->newDatabase();
    HistoryService copy(root / "a", true, {}, uri);
    copy.save(testing::generatedRelatedRun(1, 20));
    ASSERT_TRUE(copy.waitSent(30));

    const fs::path locked = root / "locked";
    FILE* other = popen(("psql -q '" + uri + "' > /dev/null").c_str(), "w");
    ASSERT_NE(other, nullptr);
    std::fprintf(other, "BEGIN;\nLOCK TABLE runs IN ACCESS EXCLUSIVE MODE;\n\\! touch '%s'\n",
                 locked.c_str());
    std::fflush(other);
    for (int i = 0; i < 500 && !fs::exists(locked); ++i) QTest::qWait(20);
    ASSERT_TRUE(fs::exists(locked));

    HistoryWindow window(copy);
    window.show();
    bool boxShown = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QProgressDialog*>(w);
                box && box->objectName() == QStringLiteral("historyReadProgress") &&
                box->isVisible()) {
                boxShown = true;
                shoot(box, "team-history-cancel");
                box->findChild<QPushButton*>()->click();  // "取消"
            }
    });
    press.start(100);
    QElapsedTimer took;
    took.start();
    window.reloadRuns();
    press.stop();
    EXPECT_TRUE(boxShown);
    EXPECT_LT(took.elapsed(), 5000);  // the statement time-out is 30 s
    EXPECT_EQ(window.findChild<lists::CheckListView*>(QStringLiteral("runList"))->rowCount(), 0);
    std::fprintf(other, "ROLLBACK;\n");
    pclose(other);

    // A server that takes the connection and never answers: "取消" stops the connecting too.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
    HistoryService mute(
        root / "b", true, {},
        "postgresql://korvalo@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/korvalo");
    HistoryWindow muteWindow(mute);
    muteWindow.show();
    boxShown = false;
    press.start(100);
    took.restart();
    muteWindow.reloadRuns();
    press.stop();
    EXPECT_TRUE(boxShown);
    EXPECT_LT(took.elapsed(), 5000);  // the connection time-out is 10 s
    close(silent);
}

}  // namespace
}  // namespace korvalo::history
