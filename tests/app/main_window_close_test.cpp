// Closing the main window from outside, as a window manager does (WM_DELETE_WINDOW through
// openbox), ends the real program within a second in every state: before any login, with the
// login window open or minimised, logged in and idle, with a query running and with one
// paused. The login browser process goes with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "history/sqlite_history_store.h"
#include "tools/simulator.h"
#include "x_desktop.h"

namespace korvalo {
namespace {

using testing::XDesktop;

const QString kMainTitle = QStringLiteral("Korvalo--直通车数据整合软件");
const QString kLoginTitle = QStringLiteral("登陆直通车");
const QString kAdvancedTitle = QStringLiteral("高级功能-涉及抓取直通车数据");
const QString kMessageTitle = QStringLiteral("信息：");

// Places inside the windows (client coordinates; the main window's form sits below its menu
// bar; the advanced window's pages are placed from the top of their tab control).
constexpr int kButton2X = 872 + 80, kButton2Y = 24 + 12 + 12;
constexpr int kRefreshPlansX = 536 + 20, kRefreshPlansY = 24 + 19 + 16;  // 图片框1
constexpr int kLoginButtonX = 456 + 176, kLoginButtonY = 504 + 20;
constexpr int kRegionalKeywordsX = 7 + 140, kRegionalKeywordsY = 8 + 36 + 18;
constexpr int kRegionalStartX = 307 + 56, kRegionalStartY = 8 + 34 + 20;
constexpr int kBatchTabX = 125, kBatchTabY = 20;  // "关键词批量查询"
constexpr int kBatchListX = 4 + 500, kBatchListY = 8 + 136 + 200;

// The real program on the test's X display, a simulator for its platform, and the steps of
// a seller's session driven from outside.
template <class Suite>
class ProgramDriver : public Suite {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(sim.start());
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        if (loginPid > 0) ::kill(pid_t(loginPid), SIGKILL);
    }

    // Starts the real program; returns its main window.
    unsigned long startProgram() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVALO_PLATFORM_URL"), QString::fromStdString(sim.baseUrl()));
        env.insert(QStringLiteral("KORVALO_ITEM_URL"), QString::fromStdString(sim.baseUrl()));
        env.insert(QStringLiteral("KORVALO_DATA_DIR"), home.filePath(QStringLiteral("shuju")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        QDir().mkpath(home.filePath(QStringLiteral("shuju")));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(KORVALO_PROGRAM), {});
        if (!program.waitForStarted()) return 0;
        const unsigned long window = XDesktop::findWindow(kMainTitle, 30000);
        QTest::qWait(500);  // painted and idle
        return window;
    }

    // The login browser process the program started, once it runs.
    qint64 loginProcess() {
        QProcess children;
        children.start(QStringLiteral("pgrep"),
                       {QStringLiteral("-P"), QString::number(program.processId()),
                        QStringLiteral("korvalo-login")});
        children.waitForFinished();
        return QString::fromUtf8(children.readAllStandardOutput()).trimmed().toLongLong();
    }

    // 按钮2 opens the login window; returns it once its page has been served.
    unsigned long openLoginWindow(unsigned long mainWindow) {
        const std::size_t pagesBefore = sim.state().requestCount("/");
        XDesktop::click(mainWindow, kButton2X, kButton2Y);
        const unsigned long window = XDesktop::findWindow(kLoginTitle, 60000);
        if (!QTest::qWaitFor([&] { return sim.state().requestCount("/") > pagesBefore; }, 60000))
            return 0;
        QTest::qWait(1500);  // rendered
        loginPid = loginProcess();
        return window;
    }

    // A whole login from outside; true once the advanced window is up.
    bool logIn(unsigned long mainWindow) {
        const unsigned long login = openLoginWindow(mainWindow);
        if (login == 0) return false;
        XDesktop::click(login, 600, 30);
        XDesktop::key(QStringLiteral("Tab"));
        XDesktop::type(QStringLiteral("seller"));
        XDesktop::key(QStringLiteral("Tab"));
        XDesktop::type(QStringLiteral("secret"));
        XDesktop::key(QStringLiteral("Return"));
        if (!QTest::qWaitFor([&] { return sim.state().requestCount("/login") > 0; }, 20000))
            return false;
        QTest::qWait(1500);  // the cookies have reached the program
        XDesktop::click(login, kLoginButtonX, kLoginButtonY);
        const unsigned long box = XDesktop::findWindow(kMessageTitle, 20000);
        if (box == 0) return false;
        XDesktop::key(QStringLiteral("Return"));  // "登录成功 "
        return XDesktop::findWindow(kAdvancedTitle, 10000) != 0;
    }

    // Closes the main window as the window manager does; the milliseconds until the program
    // ended, or -1 when it was still running after 3 s.
    qint64 closeAndTime(unsigned long mainWindow) {
        QElapsedTimer closing;
        closing.start();
        XDesktop::requestClose(mainWindow);
        if (!program.waitForFinished(3000)) return -1;
        return closing.elapsed();
    }

    void expectEndedCleanly(qint64 ms) {
        EXPECT_GE(ms, 0) << "the program ignored the close";
        EXPECT_LE(ms, 1000) << "the program took too long to end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        if (loginPid > 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(loginPid), 0) != 0; }, 1000))
                << "the login browser outlived the program";
        }
    }

    QTemporaryDir home;
    sim::Simulator sim;
    QProcess program;
    qint64 loginPid = 0;
};

// With a window manager (openbox), as on a seller's desktop.
class MainWindowClose : public ProgramDriver<testing::DesktopSuite> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(desktop->ready()) << "no window manager";
        ProgramDriver::SetUp();
    }
};

// With no window manager at all: the close request goes straight to the main window.
using CloseWithoutWindowManager = ProgramDriver<::testing::Test>;

TEST_F(MainWindowClose, BeforeAnyLogin) {
    const unsigned long main = startProgram();
    ASSERT_NE(main, 0u);
    expectEndedCleanly(closeAndTime(main));
}

TEST_F(MainWindowClose, WithTheLoginWindowOpenOrMinimised) {
    for (bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "open");
        const unsigned long main = startProgram();
        ASSERT_NE(main, 0u);
        const unsigned long login = openLoginWindow(main);
        ASSERT_NE(login, 0u);
        ASSERT_GT(loginPid, 0);
        if (minimised) {
            XDesktop::minimize(login);
            QTest::qWait(300);
        }
        expectEndedCleanly(closeAndTime(main));
        loginPid = 0;
    }
}

TEST_F(MainWindowClose, LoggedInIdleWithAQueryRunningAndWithAQueryPaused) {
    enum class State { Idle, Running, Paused };
    for (State state : {State::Idle, State::Running, State::Paused}) {
        SCOPED_TRACE(state == State::Idle      ? "idle"
                     : state == State::Running ? "running"
                                               : "paused");
        const unsigned long main = startProgram();
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(logIn(main)) << "the login from outside did not get through";
        const unsigned long advanced = XDesktop::findWindow(kAdvancedTitle);
        const char* path = "/report/getAreaPerspective.htm";
        if (state == State::Paused) {
            XDesktop::click(advanced, kBatchTabX, kBatchTabY);
            path = "/report/getNetworkPerspective.htm";
            QTest::qWait(300);
        }
        if (state != State::Idle) {
            // Three keywords, 3 s apart (the page's default delay).
            XDesktop::click(advanced, kRegionalKeywordsX, kRegionalKeywordsY);
            for (const char* keyword : {"shoes", "boots", "hats"}) {
                XDesktop::type(QString::fromUtf8(keyword));
                XDesktop::key(QStringLiteral("Return"));
            }
            XDesktop::click(advanced, kRegionalStartX, kRegionalStartY);
            ASSERT_TRUE(QTest::qWaitFor([&] { return sim.state().requestCount(path) > 0; }, 10000))
                << "the query did not start";
        }
        if (state == State::Running) {
            // The platform stalls: the second request is in flight when the window closes.
            sim::ReplySwitches stalled;
            stalled.delayMs = 20000;
            sim.state().setSwitches(stalled);
            QTest::qWait(4000);
        }
        if (state == State::Paused) {
            // Paused from the batch list's context menu (清空, 暂停, ...); the job stops at
            // its next pause point, within one 3 s delay, and sends nothing more.
            XDesktop::click(advanced, kBatchListX, kBatchListY, 3);
            QTest::qWait(300);
            XDesktop::key(QStringLiteral("Down"));
            XDesktop::key(QStringLiteral("Down"));
            XDesktop::key(QStringLiteral("Return"));
            QTest::qWait(4500);
            const std::size_t before = sim.state().requestCount(path);
            QTest::qWait(4500);
            ASSERT_EQ(sim.state().requestCount(path), before) << "the query did not pause";
        }
        expectEndedCleanly(closeAndTime(main));
        sim.state().setSwitches({});
    }
}

// As it was found: no window manager, the close request sent straight to the main window
// after a login, with the advanced window shown and a regional run waiting on a 10 s reply.
// The fault came and went from run to run, so the close is tried several times over, at
// different moments of the wait; each must end the program within a second.
TEST_F(CloseWithoutWindowManager, LoggedInWithARegionalRunWaitingOnASlowReply) {
    for (const int waitMs : {100, 400, 1000, 1500, 2500, 4000}) {
        SCOPED_TRACE(waitMs);
        sim.state().setSwitches({});
        const unsigned long main = startProgram();
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(logIn(main)) << "the login from outside did not get through";
        const unsigned long advanced = XDesktop::findWindow(kAdvancedTitle);
        ASSERT_NE(advanced, 0u);
        sim::ReplySwitches slow;
        slow.delayMs = 10000;
        sim.state().setSwitches(slow);
        XDesktop::click(advanced, kRegionalKeywordsX, kRegionalKeywordsY);
        XDesktop::type(QStringLiteral("shoes"));
        XDesktop::click(advanced, kRegionalStartX, kRegionalStartY);
        QTest::qWait(waitMs);  // the request is out, its reply 10 s away
        ASSERT_EQ(program.state(), QProcess::Running);

        QElapsedTimer closing;
        closing.start();
        ASSERT_TRUE(XDesktop::sendDeleteWindow(main));
        expectEndedCleanly(program.waitForFinished(3000) ? closing.elapsed() : -1);
        loginPid = 0;

        // The run cut short is in the history, as closing left it.
        history::SqliteHistoryStore store(
            home.filePath(QStringLiteral("shuju/history.sqlite3")).toStdU16String());
        const std::vector<history::RunInfo> runs = store.listRuns({});
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.front().ending, history::RunEnding::Closed);
        EXPECT_EQ(runs.front().keywords, std::vector<Text>{"shoes"});
    }
}

// A message box holds the program modal (the plan list's "刷新完毕"); the close request sent
// straight to the main window still ends the program.
TEST_F(CloseWithoutWindowManager, WithAMessageBoxOpen) {
    const unsigned long main = startProgram();
    ASSERT_NE(main, 0u);
    XDesktop::click(main, kRefreshPlansX, kRefreshPlansY);
    ASSERT_NE(XDesktop::findWindow(kMessageTitle, 5000), 0u);
    QElapsedTimer closing;
    closing.start();
    ASSERT_TRUE(XDesktop::sendDeleteWindow(main));
    expectEndedCleanly(program.waitForFinished(3000) ? closing.elapsed() : -1);
}

// A worker held where no abort reaches it: another program holds the data folder's database
// locked, so the run's first write waits for it. The close still ends the program within a
// second.
TEST_F(CloseWithoutWindowManager, WithAWorkerWaitingOnALockedDataFile) {
    const unsigned long main = startProgram();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(logIn(main)) << "the login from outside did not get through";
    const unsigned long advanced = XDesktop::findWindow(kAdvancedTitle);
    ASSERT_NE(advanced, 0u);
    sqlite3* other = nullptr;
    const QByteArray file = home.filePath(QStringLiteral("shuju/history.sqlite3")).toUtf8();
    ASSERT_EQ(sqlite3_open(file.constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    XDesktop::click(advanced, kRegionalKeywordsX, kRegionalKeywordsY);
    XDesktop::type(QStringLiteral("shoes"));
    XDesktop::click(advanced, kRegionalStartX, kRegionalStartY);
    QTest::qWait(800);
    EXPECT_EQ(sim.state().requestCount("/report/getAreaPerspective.htm"), 0u)
        << "the run did not wait for the locked file";

    QElapsedTimer closing;
    closing.start();
    ASSERT_TRUE(XDesktop::sendDeleteWindow(main));
    expectEndedCleanly(program.waitForFinished(3000) ? closing.elapsed() : -1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

}  // namespace
}  // namespace korvalo
