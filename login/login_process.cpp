#include "login/login_process.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>

#include "login/login_completion.h"
#include "ui/ui_seams.h"

namespace korvalo {
namespace {

// How long the browser gets to close by itself when the program ends.
constexpr int kCloseGraceMs = 400;

// name=value items of a cookie text, in order.
std::vector<std::pair<Text, Text>> cookieItems(const Text& text) {
    std::vector<std::pair<Text, Text>> items;
    for (const QByteArray& item : QByteArray::fromStdString(text).split(';')) {
        const QByteArray trimmed = item.trimmed();
        const qsizetype eq = trimmed.indexOf('=');
        if (eq > 0)
            items.emplace_back(trimmed.left(eq).toStdString(), trimmed.mid(eq + 1).toStdString());
    }
    return items;
}

}  // namespace

QString defaultLoginProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvalo-login");
}

LoginProcess::LoginProcess(QString program, Text platformUrl, CookieStore& store, QWidget* owner)
    : QObject(owner),
      program_(std::move(program)),
      platformUrl_(std::move(platformUrl)),
      store_(store),
      owner_(owner) {
    // The pipe carries only messages. The browser's own complaints come over a channel of their
    // own and go where the program's go (nowhere for a windowed program on Windows, which has
    // no console): the login program always has a standard error to send stray output to, and
    // is never stopped by a full channel that nobody reads.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &LoginProcess::readMessages);
    connect(&process_, &QProcess::readyReadStandardError, this, [this] {
        const QByteArray complaints = process_.readAllStandardError();
        std::fwrite(complaints.constData(), 1, std::size_t(complaints.size()), stderr);
    });
    connect(&process_, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                processEnded(status != QProcess::NormalExit || (exitCode != 0 && !closeRequested_));
            });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) processEnded(true);
    });
}

LoginProcess::~LoginProcess() {
    if (completion_.joinable()) {
        completion_.request_stop();  // aborts the request in flight
        completion_.join();
    }
    process_.disconnect(this);
    if (process_.state() != QProcess::NotRunning) {
        send({std::string(loginpipe::kClose), {}});
        process_.closeWriteChannel();
        if (!process_.waitForFinished(kCloseGraceMs)) {
            process_.kill();
            process_.waitForFinished(kCloseGraceMs);
        }
    }
}

bool LoginProcess::start() {
    QStringList arguments{QString::fromStdString(platformUrl_)};
    if (owner_) arguments << QString::number(owner_->window()->winId());
    process_.start(program_, arguments);
    if (!process_.waitForStarted()) return false;  // errorOccurred has said so
    return true;
}

void LoginProcess::raise() {
    send({std::string(loginpipe::kRaise), {}});
}

qint64 LoginProcess::processId() const {
    return process_.state() == QProcess::NotRunning ? 0 : process_.processId();
}

void LoginProcess::readMessages() {
    reader_.feed(process_.readAllStandardOutput().toStdString());
    while (auto line = reader_.nextLine())
        if (auto message = loginpipe::decode(*line)) handle(*message);
    if (reader_.broken()) process_.kill();  // not our browser speaking any more
}

void LoginProcess::handle(const loginpipe::Message& m) {
    if (m.kind == loginpipe::kLoaded && m.fields.size() == 1) {
        emit pageLoaded(m.fields[0] == "1");
    } else if (m.kind == loginpipe::kCookie && m.fields.size() == 3) {
        browserCookies_[m.fields[0]] = m.fields[1];
        store_.setCookie(platformUrl_, m.fields[0], m.fields[1], m.fields[2] == "1");
        emit browserCookieChanged(QByteArray::fromStdString(m.fields[0]));
    } else if (m.kind == loginpipe::kCookieGone && m.fields.size() == 1) {
        browserCookies_.erase(m.fields[0]);
        store_.removeCookie(platformUrl_, m.fields[0]);
        emit browserCookieChanged(QByteArray::fromStdString(m.fields[0]));
    } else if (m.kind == loginpipe::kLoginPressed) {
        startLoginCompletion();
    }
}

void LoginProcess::send(const loginpipe::Message& message) {
    if (process_.state() != QProcess::Running) return;
    const std::string line = loginpipe::encode(message);
    process_.write(line.data(), qint64(line.size()));
}

void LoginProcess::startLoginCompletion() {
    if (completion_.joinable()) return;  // one completion at a time
    // The request runs off the window thread so the windows keep painting; the result comes
    // back as a queued call, dropped if this object is gone by then.
    completion_ = std::jthread([this](std::stop_token cancel) {
        const bool success =
            completeLogin(platformUrl_, store_, scriptedLoginInfoRequest(store_, cancel));
        if (cancel.stop_requested()) return;
        QMetaObject::invokeMethod(
            this, [this, success] { finishLoginCompletion(success); }, Qt::QueuedConnection);
    });
}

void LoginProcess::finishLoginCompletion(bool success) {
    if (completion_.joinable()) completion_.join();
    writeBackToBrowser();
    emit loginAttemptFinished(success);
    if (!success) {
        ui::seams().message(owner_, QStringLiteral("登录失败 请检查"));
        // Only now: the button must not start another attempt under the open message.
        send({std::string(loginpipe::kAttemptDone), {}});
        return;
    }
    ui::seams().message(owner_, QStringLiteral("登录成功 "));
    closeRequested_ = true;
    emit loggedIn();
    send({std::string(loginpipe::kClose), {}});
}

void LoginProcess::writeBackToBrowser() {
    // The cookies the request stored for the platform that the browser lacks or holds with
    // another value go back to the browser, so both keep the same session.
    std::map<Text, bool> plain;
    for (const auto& [name, value] : cookieItems(store_.cookies(platformUrl_, false)))
        plain[name] = true;
    for (const auto& [name, value] : cookieItems(store_.cookies(platformUrl_, true))) {
        const auto known = browserCookies_.find(name);
        if (known != browserCookies_.end() && known->second == value) continue;
        send({std::string(loginpipe::kCookie), {name, value, plain.count(name) ? "0" : "1"}});
    }
}

void LoginProcess::processEnded(bool unexpectedly) {
    if (endReported_) return;
    endReported_ = true;
    if (completion_.joinable()) {
        completion_.request_stop();
        completion_.join();
    }
    if (unexpectedly && !closeRequested_) {
        ui::seams().message(owner_, process_.error() == QProcess::FailedToStart
                                        ? QStringLiteral("无法打开登录窗口")
                                        : QStringLiteral("登录窗口意外关闭，请重新打开"));
    }
    emit ended();
}

}  // namespace korvalo
