/*
 * Shows the platform's login page in an embedded browser under one persistent named profile, and
 * reports that profile's cookie additions and removals for the platform host as cookieSeen and
 * cookieGone. Cookies passed to keepCookie go into the same store and wait in awaitedCookies_
 * until the store reports them added, which lets closeWhenCookiesKept close the window once all
 * have arrived. The button disables itself on press until finishAttempt.
 */
#include "login/login_window.h"

#include <QNetworkCookie>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace korvalo {
namespace {

// One named, persistent profile: the browser keeps the seller's platform login across runs,
// like a system browser would.
const QString kProfileName = QStringLiteral("korvalo-platform");

QString withoutTrailingSlash(QString url) {
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

}  // namespace

LoginWindow::LoginWindow(const QString& platformUrl, QWidget* parent)
    : QDialog(parent), platform_(QUrl(withoutTrailingSlash(platformUrl))) {
    setObjectName(QStringLiteral("登陆直通车"));
    setWindowTitle(QStringLiteral("登陆直通车"));
    // The designed frame is 1281 x 598 at 50,50; this is its client area.
    setGeometry(50, 50, 1265, 552);

    // The cookie signals are connected before loadAllCookies, so the cookies restored from the
    // persistent profile are reported through onCookieAdded as well.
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
    connect(view_, &QWebEngineView::loadFinished, this, &LoginWindow::pageLoaded);

    loginButton_ = new QPushButton(QStringLiteral("登录成功点我"), this);
    loginButton_->setObjectName(QStringLiteral("按钮1"));
    loginButton_->setAccessibleDescription(QStringLiteral("按钮1"));
    loginButton_->setGeometry(456, 504, 352, 40);
    connect(loginButton_, &QPushButton::clicked, this, [this] {
        loginButton_->setEnabled(false);
        setCursor(Qt::BusyCursor);
        emit loginPressed();
    });

    view_->load(QUrl(withoutTrailingSlash(platformUrl) + QStringLiteral("/#!/login")));
}

LoginWindow::~LoginWindow() {
    // No cookie news may reach this half-destroyed window; the page must go before its
    // profile.
    profile_->cookieStore()->disconnect(this);
    // page_ is a child of view_, so this delete removes the page before the profile is deleted.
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
    emit cookieSeen(cookie.name(), cookie.value(), cookie.isHttpOnly());
    // Only the report that empties the awaited set after a close was requested closes the window,
    // ahead of the one-second timer.
    if (awaitedCookies_.remove(cookie.name()) && closing_ && awaitedCookies_.isEmpty()) close();
}

void LoginWindow::onCookieRemoved(const QNetworkCookie& cookie) {
    if (!belongsToPlatform(cookie)) return;
    emit cookieGone(cookie.name());
}

// No domain is set on the cookie; platform_ is passed as its origin, and the name is recorded as
// awaited before the store is asked, so its later report finds it in the set.
void LoginWindow::keepCookie(const QByteArray& name, const QByteArray& value, bool httpOnly) {
    QNetworkCookie cookie(name, value);
    cookie.setPath(QStringLiteral("/"));
    cookie.setHttpOnly(httpOnly);
    awaitedCookies_.insert(name);
    profile_->cookieStore()->setCookie(cookie, platform_);
}

void LoginWindow::finishAttempt() {
    unsetCursor();
    loginButton_->setEnabled(true);
}

// The timer closes the window after one second even if some awaited cookie is never reported back.
void LoginWindow::closeWhenCookiesKept() {
    closing_ = true;
    if (awaitedCookies_.isEmpty()) {
        close();
        return;
    }
    QTimer::singleShot(1000, this, &QWidget::close);
}

}  // namespace korvalo
