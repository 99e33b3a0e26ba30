// A real login through the embedded browser against the platform simulator: the page loads,
// the form is submitted, "登录成功点我" turns the browser's session into the program's.
#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <mutex>

#include "adplatform/advanced_window.h"
#include "adplatform/login_window.h"
#include "adplatform/platform_wiring.h"
#include "app/main_window.h"
#include "app/shared_state.h"
#include "app/ui_seams.h"
#include "tools/simulator.h"
#include "web/cookie_store.h"

namespace korvalo {
namespace {

// Pins today, so any date text built from the clock is the same on every run of the test.
class FixedClock final : public Clock {
  public:
    LocalDateTime now() const override { return {2016, 3, 10, 9, 30, 0}; }
};

// Finds an open top-level widget of type T by object name; null when none matches, which the test
// uses to check that the advanced window is not open.
template <class T>
T* topLevel(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->objectName() == QString::fromUtf8(objectName))
            return t;
    return nullptr;
}

class LoginEndToEnd : public ::testing::Test {
  protected:
    // The environment points the browser profile, its cache and the platform address at throw-away
    // places and the simulator before the main window is built.
    void SetUp() override {
        // The browser profile and its cookies live in a throw-away place.
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        // The simulator must be listening before its base URL can be handed on.
        ASSERT_TRUE(sim.start());
        qputenv("KORVALO_PLATFORM_URL", QByteArray::fromStdString(sim.baseUrl()));
        // The seams are saved for TearDown; message and failure both record their text into
        // messages, so the test compares texts instead of facing dialogs.
        saved = ui::seams();
        ui::seams().message = [this](QWidget*, const QString& text) { messages << text; };
        ui::seams().failure = ui::seams().message;
        {
            // The session is emptied under its lock, so each test starts logged out.
            std::lock_guard guard(sharedState().sessionLock);
            sharedState().sessionToken.clear();
            sharedState().sessionCookie.clear();
        }
        systemCookieStore().clear();
        mainWindow = std::make_unique<ui::MainWindow>(clock);
        connectPlatform(*mainWindow, clock);
        mainWindow->show();
    }
    // The window is destroyed while the recording seams are still in place, then the saved seams
    // are restored.
    void TearDown() override {
        mainWindow.reset();
        ui::seams() = saved;
        qunsetenv("KORVALO_PLATFORM_URL");
    }

    QPushButton* mainButton2() {
        return mainWindow->findChild<QPushButton*>(QStringLiteral("按钮2"));
    }

    // Clicks 按钮2 and waits up to 60 s for the browser's load; null when no login window appeared,
    // the load timed out or it reported failure.
    LoginWindow* openLoginWindow() {
        QTest::mouseClick(mainButton2(), Qt::LeftButton);
        LoginWindow* login = mainWindow->findChild<LoginWindow*>();
        if (!login) return nullptr;
        QSignalSpy loaded(login->browser(), &QWebEngineView::loadFinished);
        if (!loaded.wait(60000) || !loaded.first().first().toBool()) return nullptr;
        return login;
    }

    // True only when an attempt finished within 20 s with the expected outcome.
    bool pressLoginButton(LoginWindow* login, bool expected) {
        QSignalSpy finished(login, &LoginWindow::loginAttemptFinished);
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        return finished.wait(20000) && finished.first().first().toBool() == expected;
    }

    // runJavaScript answers asynchronously; this waits up to 20 s for the callback and returns its
    // value, or an invalid QVariant when none came.
    QVariant runScript(QWebEnginePage* page, const QString& script) {
        QVariant result;
        bool done = false;
        page->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000)) << "script ran";
        return result;
    }

    QTemporaryDir home;
    sim::Simulator sim;
    FixedClock clock;
    ui::Seams saved;
    QStringList messages;
    std::unique_ptr<ui::MainWindow> mainWindow;
};

TEST_F(LoginEndToEnd, FailsBeforeLoggingInThenSucceedsAfterTheFormIsSent) {
    LoginWindow* login = openLoginWindow();
    ASSERT_NE(login, nullptr) << "the simulator's login page did not load";
    QPointer<LoginWindow> alive(login);
    EXPECT_EQ(login->windowTitle(), QStringLiteral("登陆直通车"));
    EXPECT_EQ(login->loginButton()->text(), QStringLiteral("登录成功点我"));
    EXPECT_TRUE(login->browser()->url().toString().endsWith(QStringLiteral("/#!/login")));
    // With the browser's cookies deleted the first press finds no session; the 200 ms wait gives
    // the deletion time to settle.
    login->browser()->page()->profile()->cookieStore()->deleteAllCookies();
    QTest::qWait(200);
    login->grab().save(QStringLiteral("/tmp/korvalo-login-window.png"));

    // Pressed before logging in: no cookie, no token, the window stays.
    ASSERT_TRUE(pressLoginButton(login, false));
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录失败 请检查")});
    EXPECT_TRUE(alive && alive->isVisible());
    EXPECT_EQ(mainWindow->loginStateCaption(), QStringLiteral("登陆直通车解锁高级功能"));
    EXPECT_EQ(topLevel<AdvancedWindow>("高级功能"), nullptr);

    // The user logs in inside the browser.
    QSignalSpy loaded(login->browser(), &QWebEngineView::loadFinished);
    // The load spy exists before the form is submitted, so the load the submit causes cannot be
    // missed.
    runScript(login->browser()->page(),
              "document.getElementById('username').value='seller';"
              "document.getElementById('password').value='secret';"
              "document.getElementById('loginForm').submit(); true;");
    ASSERT_TRUE(loaded.wait(30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            // Passing true includes HttpOnly cookies: cookie2 must show here and must be absent
            // from the call that passes false.
            return systemCookieStore().cookies("http://127.0.0.1", true).find("cookie2=") !=
                   Text::npos;
        },
        10000))
        << "the HttpOnly session cookie never reached the program's store";
    EXPECT_EQ(systemCookieStore().cookies("http://127.0.0.1", false).find("cookie2="), Text::npos)
        << "cookie2 is HttpOnly";

    messages.clear();
    // What the login-info reply sets goes back to the browser too.
    QSignalSpy browserCookies(login->browser()->page()->profile()->cookieStore(),
                              &QWebEngineCookieStore::cookieAdded);
    // The same button now succeeds because the browser holds the session.
    ASSERT_TRUE(pressLoginButton(login, true));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Every cookieAdded emitted since the spy was set is searched for the cookie the
            // login-info reply sets.
            for (const QList<QVariant>& args : browserCookies)
                if (args.first().value<QNetworkCookie>().name() == "sim_visit") return true;
            return false;
        },
        3000));
    EXPECT_EQ(messages, QStringList{QStringLiteral("登录成功 ")});

    // Token and cookie are copied under the session lock, then checked against the simulator's own
    // records.
    Text token, cookie;
    {
        std::lock_guard guard(sharedState().sessionLock);
        token = sharedState().sessionToken;
        cookie = sharedState().sessionCookie;
    }
    EXPECT_FALSE(token.empty());
    EXPECT_TRUE(sim.state().isValidToken(token));
    EXPECT_TRUE(sim.state().cookieHeaderHasSession(cookie)) << "both session cookies are kept";
    // The login-info request must have reached the simulator as a GET.
    const auto info = sim.state().lastRequest("/bpenv/getLoginUserInfo.htm");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->method, "GET");

    EXPECT_EQ(mainWindow->loginStateCaption(), QStringLiteral("已登录直通车"));
    AdvancedWindow* advanced = topLevel<AdvancedWindow>("高级功能");
    ASSERT_NE(advanced, nullptr);
    EXPECT_TRUE(advanced->isVisible());
    // The login window goes away after a success; the QPointer turns null once it is deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000)) << "login window closed";

    // Logged in, 按钮2 brings up the advanced window without a login window.
    advanced->hide();
    // With the session in place, 按钮2 must only show the hidden advanced window again.
    QTest::mouseClick(mainButton2(), Qt::LeftButton);
    EXPECT_TRUE(advanced->isVisible());
    EXPECT_EQ(mainWindow->findChild<LoginWindow*>(), nullptr);
}

}  // namespace
}  // namespace korvalo
