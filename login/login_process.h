// The login window as the program sees it: the login browser process (korvalo-login), started
// when the seller opens the login window, and the login completion when "登录成功点我" is
// pressed there. The browser's platform cookies arrive over the pipe into the cookie store as
// the browser reports them; after the login-info request, what the request stored goes back
// to the browser. The program itself never links the browser engine.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <map>
#include <thread>

#include "login/login_pipe.h"
#include "text/text.h"
#include "web/cookie_store.h"

class QWidget;

namespace korvalo {

// korvalo-login beside the running program.
QString defaultLoginProgram();

class LoginProcess : public QObject {
    Q_OBJECT
  public:
    // `owner`: the window that messages belong to and the login window stays above.
    LoginProcess(QString program, Text platformUrl, CookieStore& store, QWidget* owner);
    // Cancels a running completion and ends the browser process (a short grace, then kill).
    ~LoginProcess() override;

    // Starts the browser process; says so and returns false when it cannot be started.
    bool start();
    // Brings the login window to the front.
    void raise();
    // The browser process id while it runs, else 0.
    qint64 processId() const;

  signals:
    void pageLoaded(bool ok);
    // The browser now holds (or dropped) this platform cookie.
    void browserCookieChanged(const QByteArray& name);
    // A login completion has finished, successfully or not.
    void loginAttemptFinished(bool success);
    // The login succeeded ("登录成功 " was shown); the login window closes right after.
    void loggedIn();
    // The login window is gone (closed, logged in, or the browser ended unexpectedly).
    void ended();

  private:
    void readMessages();
    void handle(const loginpipe::Message& message);
    void send(const loginpipe::Message& message);
    void startLoginCompletion();
    void finishLoginCompletion(bool success);
    void writeBackToBrowser();
    void processEnded(bool unexpectedly);

    QString program_;
    Text platformUrl_;
    CookieStore& store_;
    QPointer<QWidget> owner_;
    QProcess process_;
    loginpipe::LineReader reader_;
    std::map<Text, Text> browserCookies_;  // the platform's cookies as the browser holds them
    std::jthread completion_;
    bool closeRequested_ = false;
    bool endReported_ = false;
};

}  // namespace korvalo
