// The login window "登陆直通车": the platform's login page in an embedded browser and the
// button "登录成功点我". It runs in the login browser process, so the browser engine is paid
// for only while the seller logs in and a browser crash never reaches the seller's lists.
//
// The window reports the browser's cookies for the platform host (HttpOnly ones included) as
// the browser reports them, and the button press; the program does the login completion and
// answers with the cookies its request stored and the end of the attempt. The window never
// logs, shows or writes the session cookie.
#pragma once

#include <QDialog>
#include <QSet>
#include <QUrl>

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
    explicit LoginWindow(const QString& platformUrl, QWidget* parent = nullptr);
    ~LoginWindow() override;

    QWebEngineView* browser() const { return view_; }
    QPushButton* loginButton() const { return loginButton_; }

    // The browser keeps this platform cookie too (what the login-info request stored).
    void keepCookie(const QByteArray& name, const QByteArray& value, bool httpOnly);
    // The attempt started by the button is over: the button works again.
    void finishAttempt();
    // Closes once every cookie handed to keepCookie is in the browser (or a second passed),
    // so the persistent profile keeps the session for the next run.
    void closeWhenCookiesKept();

  signals:
    void pageLoaded(bool ok);
    void cookieSeen(const QByteArray& name, const QByteArray& value, bool httpOnly);
    void cookieGone(const QByteArray& name);
    // "登录成功点我" pressed; the button stays disabled until finishAttempt().
    void loginPressed();

  private:
    void onCookieAdded(const QNetworkCookie& cookie);
    void onCookieRemoved(const QNetworkCookie& cookie);
    bool belongsToPlatform(const QNetworkCookie& cookie) const;

    QUrl platform_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    QSet<QByteArray> awaitedCookies_;  // handed to keepCookie, not yet reported back
    bool closing_ = false;
};

}  // namespace korvalo
