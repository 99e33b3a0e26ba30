// A real login against the platform simulator. The login window runs in the login browser
// process (korvalo-login) and is driven from outside on the X display, as a seller does: the
// page loads, the form is filled in and sent, "登录成功点我" turns the browser's session into
// the program's across the pipe. The window itself is also checked in this process.
#include <gtest/gtest.h>
#include <signal.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <mutex>

#include "advanced/advanced_window.h"
#include "app/main_window.h"
#include "app/platform_wiring.h"
#include "login/login_process.h"
#include "login/login_window.h"
#include "login/session.h"
#include "tools/simulator.h"
#include "ui/ui_seams.h"
#include "web/cookie_store.h"
#include "x_desktop.h"

namespace korvalo {
namespace {

using testing::XDesktop;

// The login window's title, used both to check the window and to find it on the X display.
const QString kLoginTitle = QStringLiteral("登陆直通车");

// Pins the date the main window and the platform wiring receive, so runs do not depend on the real
// clock.
class FixedClock final : public Clock {
  public:
    LocalDateTime now() const override { return {2016, 3, 10, 9, 30, 0}; }
};

// Returns the top-level widget of type T whose objectName equals the UTF-8 name, or nullptr; used
// to tell whether the advanced window "高级功能" has been opened.
template <class T>
T* topLevel(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->objectName() == QString::fromUtf8(objectName))
            return t;
    return nullptr;
}

// True when the program's own cookie store holds cookie2 for the simulator's host; with
// includeHttpOnly false it must be absent, since cookie2 is HttpOnly.
bool sessionCookieInStore(bool includeHttpOnly) {
    return systemCookieStore().cookies("http://127.0.0.1", includeHttpOnly).find("cookie2=") !=
           Text::npos;
}

// Each test gets a fresh simulator, a throw-away browser profile, captured messages, and an empty
// session and cookie store.
class LoginEndToEnd : public testing::DesktopSuite {
  protected:
    void SetUp() override {
        // The browser profile and its cookies live in a throw-away place.
        ASSERT_TRUE(home.isValid());
        // The XDG paths must be set before any browser starts, so its profile and cookies land in
        // the temporary directory.
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        // The simulator starts before its address is exported, because the platform URL variable
        // is sim.baseUrl().
        ASSERT_TRUE(sim.start());
        qputenv("KORVALO_PLATFORM_URL", QByteArray::fromStdString(sim.baseUrl()));
        // The seams are kept for TearDown; message and failure both append to messages, so tests
        // compare the exact texts a seller would see.
        saved = ui::seams();
        ui::seams().message = [this](QWidget*, const QString& text) { messages << text; };
        ui::seams().failure = ui::seams().message;
        {
            std::lock_guard guard(sessionState().sessionLock);
            sessionState().sessionToken.clear();
            sessionState().sessionCookie.clear();
        }
        systemCookieStore().clear();
    }
    void TearDown() override {
        // The main window is destroyed before the seams are restored, so anything reported while
        // it closes still goes to messages.
        mainWindow.reset();
        ui::seams() = saved;
        qunsetenv("KORVALO_PLATFORM_URL");
    }

    void openMainWindow() {
        mainWindow = std::make_unique<ui::MainWindow>(clock, std::filesystem::path());
        // Wires the platform with the real login program, so 按钮2 starts a separate login browser
        // process.
        connectPlatform(*mainWindow, clock, {}, QStringLiteral(KORVALO_LOGIN_PROGRAM));
        mainWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
    }

    QPushButton* mainButton2() {
        return mainWindow->findChild<QPushButton*>(QStringLiteral("按钮2"));
    }

    // 按钮2 starts the login process; its page has loaded when this returns it.
    LoginProcess* openLoginWindow() {
        QTest::mouseClick(mainButton2(), Qt::LeftButton);
        LoginProcess* login = mainWindow->findChild<LoginProcess*>();
        if (!login) return nullptr;
        // The spy catches only pageLoaded emitted after this point; 60 s covers the browser's
        // start, and a false first argument (the page did not load) also gives nullptr.
        QSignalSpy loaded(login, &LoginProcess::pageLoaded);
        if (!loaded.wait(60000) || !loaded.first().first().toBool()) return nullptr;
        return login;
    }

    // Presses "登录成功点我" in the login window, from outside.
    bool pressLoginButton(LoginProcess* login, unsigned long window, bool expected) {
        QSignalSpy finished(login, &LoginProcess::loginAttemptFinished);
        // Clicks the point 632, 524 inside the login window, where the test expects 登录成功点我 to be.
        XDesktop::click(window, 456 + 176, 504 + 20);
        // True only if loginAttemptFinished arrives within 20 s with a result equal to expected,
        // so a press meant to fail is checked as strictly as one meant to succeed.
        return finished.wait(20000) && finished.first().first().toBool() == expected;
    }

    QTemporaryDir home;
    sim::Simulator sim;
    FixedClock clock;
    ui::Seams saved;
    QStringList messages;
    std::unique_ptr<ui::MainWindow> mainWindow;
};

// LoginWindow runs in this process without the pipe, so its signals are checked directly.
TEST_F(LoginEndToEnd, LoginWindowShowsTheLoginPageAndReportsTheBrowsersCookies) {
    LoginWindow window(QString::fromStdString(sim.baseUrl() + "/"));
    QSignalSpy loaded(&window, &LoginWindow::pageLoaded);
    QSignalSpy cookies(&window, &LoginWindow::cookieSeen);
    QSignalSpy pressed(&window, &LoginWindow::loginPressed);
    window.show();
    ASSERT_TRUE(loaded.wait(60000));
    ASSERT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(window.windowTitle(), kLoginTitle);
    EXPECT_EQ(window.loginButton()->text(), QStringLiteral("登录成功点我"));
    EXPECT_EQ(window.loginButton()->objectName(), QStringLiteral("按钮1"));
    EXPECT_EQ(window.browser()->objectName(), QStringLiteral("超文本浏览框1"));
    // The base URL passed with a trailing slash becomes the address plus /#!/login.
    EXPECT_EQ(window.browser()->url().toString(),
              QString::fromStdString(sim.baseUrl() + "/#!/login"));

    bool sent = false;
    // The form is filled and submitted by script; the trailing true gives the callback a value,
    // and sent only marks that the script ran.
    window.browser()->page()->runJavaScript(
        "document.getElementById('username').value='seller';"
        "document.getElementById('password').value='secret';"
        "document.getElementById('loginForm').submit(); true;",
        [&](const QVariant&) { sent = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent; }, 20000));
    // Searches every cookieSeen emission for one whose argument 0 is the name and whose argument
    // 2, the HttpOnly flag, matches.
    auto seen = [&](const char* name, bool httpOnly) {
        for (const QList<QVariant>& args : cookies)
            if (args[0].toByteArray() == name && args[2].toBool() == httpOnly) return true;
        return false;
    };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return seen("cookie2", true) && seen("_tb_token_", false); }, 20000))
        << "the session cookies (cookie2 HttpOnly) were not reported";

    // A cookie handed back by the program reaches the browser's store.
    window.keepCookie("sim_visit", "abc", false);
    // keepCookie writes into the browser's store, and that change comes back as cookieSeen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen("sim_visit", false); }, 5000));

    QTest::mouseClick(window.loginButton(), Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    // The button stays disabled until finishAttempt, so a second press cannot start another
    // attempt.
    EXPECT_FALSE(window.loginButton()->isEnabled()) << "one attempt at a time";
    window.finishAttempt();
    EXPECT_TRUE(window.loginButton()->isEnabled());
}

// Drives the real login process from outside: a press that must fail, a real form login, then a
// press that must succeed.
TEST_F(LoginEndToEnd, FailsBeforeLoggingInThenSucceedsAfterTheFormIsSent) {
    ASSERT_TRUE(desktop->ready()) << "no window manager";
    openMainWindow();
    LoginProcess* login = openLoginWindow();
    ASSERT_NE(login, nullptr) << "the simulator's login page did not load";
    // QPointer becomes null if the LoginProcess is deleted, so alive shows that the failed press
    // left the login running.
    QPointer<LoginProcess> alive(login);
    const unsigned long window = XDesktop::findWindow(kLoginTitle);
    ASSERT_NE(window, 0u) << "no window titled 登陆直通车";
    // Gives the window 300 ms after it is found before the first click.
    QTest::qWait(300);

    // Pressed before logging in: no cookie, no token, the window stays.
    ASSERT_TRUE(pressLoginButton(login, window, false));
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录失败 请检查")});
    EXPECT_TRUE(alive && XDesktop::windowShown(kLoginTitle));
    EXPECT_EQ(mainWindow->loginStateCaption(), QStringLiteral("登陆直通车解锁高级功能"));
    EXPECT_EQ(topLevel<AdvancedWindow>("高级功能"), nullptr);

    // 按钮2 again brings the open login window forward instead of starting a second one.
    QTest::mouseClick(mainButton2(), Qt::LeftButton);
    // Still one LoginProcess: the second click did not start another.
    EXPECT_EQ(mainWindow->findChildren<LoginProcess*>().size(), 1);

    // The seller logs in inside the browser: the first field, the second, Enter.
    XDesktop::click(window, 600, 30);
    XDesktop::key(QStringLiteral("Tab"));
    XDesktop::type(QStringLiteral("seller"));
    XDesktop::key(QStringLiteral("Tab"));
    XDesktop::type(QStringLiteral("secret"));
    XDesktop::key(QStringLiteral("Return"));
    // Waits up to 20 s for the browser's cookies to reach the program's store; cookie2 must be
    // listed only when HttpOnly cookies are included.
    ASSERT_TRUE(QTest::qWaitFor([] { return sessionCookieInStore(true); }, 20000))
        << "the HttpOnly session cookie never reached the program's store";
    EXPECT_FALSE(sessionCookieInStore(false)) << "cookie2 is HttpOnly";

    messages.clear();
    // What the login-info reply sets goes back to the browser too.
    QSignalSpy browserCookies(login, &LoginProcess::browserCookieChanged);
    QSignalSpy ended(login, &LoginProcess::ended);
    ASSERT_TRUE(pressLoginButton(login, window, true));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& args : browserCookies)
                if (args.first().toByteArray() == "sim_visit") return true;
            return false;
        },
        3000));
    // Exactly one message, trailing space included, since the failure message was cleared above.
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录成功 ")});

    Text token, cookie;
    {
        // Both fields are copied under one lock, so they come from the same login.
        std::lock_guard guard(sessionState().sessionLock);
        token = sessionState().sessionToken;
        cookie = sessionState().sessionCookie;
    }
    EXPECT_FALSE(token.empty());
    // The simulator accepts the stored token and finds its session cookies in the stored header,
    // and the login-info request was a GET.
    EXPECT_TRUE(sim.state().isValidToken(token));
    EXPECT_TRUE(sim.state().cookieHeaderHasSession(cookie)) << "both session cookies are kept";
    const auto info = sim.state().lastRequest("/bpenv/getLoginUserInfo.htm");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->method, "GET");

    EXPECT_EQ(mainWindow->loginStateCaption(), QStringLiteral("已登录直通车"));
    AdvancedWindow* advanced = topLevel<AdvancedWindow>("高级功能");
    ASSERT_NE(advanced, nullptr);
    EXPECT_TRUE(advanced->isVisible());
    // ended may have fired before this line, so the count is checked before waiting.
    EXPECT_TRUE(ended.count() > 0 || ended.wait(5000)) << "the login process ended";
    EXPECT_TRUE(QTest::qWaitFor([] { return !XDesktop::windowShown(kLoginTitle); }, 5000))
        << "login window closed";

    // Logged in, 按钮2 brings up the advanced window without a login window.
    advanced->hide();
    QTest::mouseClick(mainButton2(), Qt::LeftButton);
    EXPECT_TRUE(advanced->isVisible());
    EXPECT_EQ(mainWindow->findChild<LoginProcess*>(), nullptr);
}

// A SIGKILL to the browser process must end the LoginProcess with one message, keep the main
// window open and still allow a fresh login window.
TEST_F(LoginEndToEnd, ABrowserCrashLeavesTheProgramAndALaterLoginWorking) {
    ASSERT_TRUE(desktop->ready()) << "no window manager";
    openMainWindow();
    LoginProcess* login = openLoginWindow();
    ASSERT_NE(login, nullptr);
    QSignalSpy ended(login, &LoginProcess::ended);
    ASSERT_EQ(::kill(pid_t(login->processId()), SIGKILL), 0);
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录窗口意外关闭，请重新打开")});
    EXPECT_TRUE(mainWindow->isVisible());

    // A new login window opens and works.
    messages.clear();
    // The ended LoginProcess may remain a child for a moment; waiting until it is gone keeps
    // openLoginWindow from finding it instead of the new one.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return mainWindow->findChild<LoginProcess*>() == nullptr; }, 2000));
    LoginProcess* again = openLoginWindow();
    ASSERT_NE(again, nullptr);
    const unsigned long window = XDesktop::findWindow(kLoginTitle);
    ASSERT_NE(window, 0u);
    QTest::qWait(300);
    // The new window has no login yet, so its press is expected to fail with the usual message.
    EXPECT_TRUE(pressLoginButton(again, window, false));
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录失败 请检查")});
}

}  // namespace
}  // namespace korvalo
