#include "adplatform/login_window.h"

#include <QNetworkCookie>
#include <QPushButton>
#include <QSet>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "adplatform/login_completion.h"
#include "app/ui_seams.h"

namespace korvalo {
namespace {

// One named, persistent profile: the browser keeps the seller's platform login across runs,
// like a system browser would.
const QString kProfileName = QStringLiteral("korvalo-platform");

Text bytesText(const QByteArray& bytes) {
    return Text(bytes.constData(), bytes.size());
}

// name=value items of a cookie text, in order.
QList<QPair<QByteArray, QByteArray>> cookieItems(const Text& text) {
    QList<QPair<QByteArray, QByteArray>> items;
    for (const QByteArray& item : QByteArray::fromStdString(text).split(';')) {
        const QByteArray trimmed = item.trimmed();
        const qsizetype eq = trimmed.indexOf('=');
        if (eq > 0) items.append({trimmed.left(eq), trimmed.mid(eq + 1)});
    }
    return items;
}

}  // namespace

LoginWindow::LoginWindow(const Text& platformUrl, CookieStore& store, QWidget* parent)
    : QDialog(parent),
      platformUrl_(platformUrl),
      platform_(QUrl(QString::fromStdString(platformUrl))),
      store_(store) {
    setObjectName(QStringLiteral("登陆直通车"));
    setWindowTitle(QStringLiteral("登陆直通车"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The designed frame is 1281 x 598 at 50,50; this is its client area.
    setGeometry(50, 50, 1265, 552);

    profile_ = new QWebEngineProfile(kProfileName, this);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    QWebEngineCookieStore* cookies = profile_->cookieStore();
    connect(cookies, &QWebEngineCookieStore::cookieAdded, this, &LoginWindow::onCookieAdded);
    connect(cookies, &QWebEngineCookieStore::cookieRemoved, this, &LoginWindow::onCookieRemoved);
    cookies->loadAllCookies();

    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("超文本浏览框1"));
    view_->setAccessibleDescription(QStringLiteral("超文本浏览框1"));
    view_->setAccessibleName(QStringLiteral("直通车登录页"));
    page_ = new QWebEnginePage(profile_, view_);
    view_->setPage(page_);
    // Full width, so the page's own scroll bar stays visible.
    view_->setGeometry(0, 0, 1265, 488);

    loginButton_ = new QPushButton(QStringLiteral("登录成功点我"), this);
    loginButton_->setObjectName(QStringLiteral("按钮1"));
    loginButton_->setAccessibleDescription(QStringLiteral("按钮1"));
    loginButton_->setGeometry(456, 504, 352, 40);
    connect(loginButton_, &QPushButton::clicked, this, &LoginWindow::startLoginCompletion);

    view_->load(QUrl(QString::fromStdString(loginPageUrl(platformUrl_))));
}

LoginWindow::~LoginWindow() {
    if (completion_.joinable()) {
        completion_.request_stop();  // aborts the request in flight
        completion_.join();
    }
    // No cookie news may reach this half-destroyed window; the page must go before its
    // profile.
    profile_->cookieStore()->disconnect(this);
    delete view_;
    view_ = nullptr;
    delete profile_;
    profile_ = nullptr;
}

bool LoginWindow::belongsToPlatform(const QNetworkCookie& cookie) const {
    const QString host = platform_.host().toLower();
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
    const bool hostMatches =
        domain.isEmpty() || domain == host || host.endsWith(QLatin1Char('.') + domain);
    const bool pathMatches = cookie.path().isEmpty() || cookie.path() == QLatin1String("/");
    const bool schemeMatches = !cookie.isSecure() || platform_.scheme() == QLatin1String("https");
    return hostMatches && pathMatches && schemeMatches;
}

void LoginWindow::onCookieAdded(const QNetworkCookie& cookie) {
    if (!belongsToPlatform(cookie)) return;
    const Text name = bytesText(cookie.name());
    const Text value = bytesText(cookie.value());
    browserCookies_[name] = value;
    store_.setCookie(platformUrl_, name, value, cookie.isHttpOnly());
}

void LoginWindow::onCookieRemoved(const QNetworkCookie& cookie) {
    if (!belongsToPlatform(cookie)) return;
    const Text name = bytesText(cookie.name());
    browserCookies_.erase(name);
    store_.removeCookie(platformUrl_, name);
}

void LoginWindow::startLoginCompletion() {
    if (completion_.joinable()) return;  // one completion at a time
    loginButton_->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // The request runs off the window thread so the window keeps painting; the result comes
    // back as a queued call, dropped if the window is gone by then.
    completion_ = std::jthread([this](std::stop_token cancel) {
        const bool success =
            completeLogin(platformUrl_, store_, scriptedLoginInfoRequest(store_, cancel));
        if (cancel.stop_requested()) return;
        QMetaObject::invokeMethod(
            this, [this, success] { finishLoginCompletion(success); }, Qt::QueuedConnection);
    });
}

void LoginWindow::finishLoginCompletion(bool success) {
    if (completion_.joinable()) completion_.join();
    unsetCursor();
    loginButton_->setEnabled(true);
    writeBackToBrowser();
    emit loginAttemptFinished(success);
    if (!success) {
        ui::seams().message(this, QStringLiteral("登录失败 请检查"));
        return;
    }
    ui::seams().message(this, QStringLiteral("登录成功 "));
    emit loggedIn();
    close();
}

void LoginWindow::writeBackToBrowser() {
    // The cookies the request stored for the platform that the browser lacks or holds with
    // another value go back to the browser, so both keep the same session.
    QSet<QByteArray> plainNames;
    for (const auto& [name, value] : cookieItems(store_.cookies(platformUrl_, false)))
        plainNames.insert(name);
    QWebEngineCookieStore* browserStore = profile_->cookieStore();
    for (const auto& [name, value] : cookieItems(store_.cookies(platformUrl_, true))) {
        const auto known = browserCookies_.find(bytesText(name));
        if (known != browserCookies_.end() && known->second == bytesText(value)) continue;
        QNetworkCookie cookie(name, value);
        cookie.setPath(QStringLiteral("/"));
        cookie.setHttpOnly(!plainNames.contains(name));
        browserStore->setCookie(cookie, platform_);
    }
}

}  // namespace korvalo
