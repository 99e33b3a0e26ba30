// The login window "登陆直通车": the platform's login page in an embedded browser and the
// button "登录成功点我" that turns the browser's session into the program's session.
//
// The browser engine starts only when this window is created. Its cookies for the platform
// host (HttpOnly ones included) are copied into the process-wide cookie store as the browser
// reports them; after the login-info request, what the request stored goes back to the
// browser. The session token and cookie are never logged, shown or written by this window.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <map>
#include <thread>

#include "text/text.h"
#include "web/cookie_store.h"

class QNetworkCookie;
class QPushButton;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace korvalo {

class LoginWindow : public QDialog {
    Q_OBJECT
  public:
    // `platformUrl`: scheme + host (+ port) of the ad platform.
    LoginWindow(const Text& platformUrl, CookieStore& store, QWidget* parent = nullptr);
    ~LoginWindow() override;

    QWebEngineView* browser() const { return view_; }
    QPushButton* loginButton() const { return loginButton_; }

  signals:
    // The login succeeded ("登录成功 " was shown); the window closes right after.
    void loggedIn();
    // A login completion has finished, successfully or not (for tests and busy cursors).
    void loginAttemptFinished(bool success);

  private:
    void onCookieAdded(const QNetworkCookie& cookie);
    void onCookieRemoved(const QNetworkCookie& cookie);
    bool belongsToPlatform(const QNetworkCookie& cookie) const;
    void startLoginCompletion();
    void finishLoginCompletion(bool success);
    void writeBackToBrowser();

    Text platformUrl_;
    QUrl platform_;
    CookieStore& store_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    std::map<Text, Text> browserCookies_;  // the platform's cookies as the browser holds them
    std::jthread completion_;
};

}  // namespace korvalo
