/*
 * Builds the platform's login URLs, pulls the session token out of the login-info reply, and
 * replaces the shared session cookie and token in one step. completeLogin reads the browser
 * cookies, sends them with the login-info request, takes the token from the reply, and on success
 * reads the cookies again.
 */
#include "login/login_completion.h"

#include <mutex>

#include "login/session.h"
#include "text/text_cuts.h"
#include "web/cookie_text.h"
#include "web/http_request.h"

namespace korvalo {
namespace {

std::string_view withoutTrailingSlash(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return url;
}

}  // namespace

Text browserCookieRead(const CookieStore& store, std::string_view platformUrl) {
    Text plain = store.cookies(platformUrl, false);
    const Text full = store.cookies(platformUrl, true);
    return mergeCookieLists(plain, full);
}

Text loginInfoUrl(std::string_view platformUrl) {
    return Text(withoutTrailingSlash(platformUrl)) + "/bpenv/getLoginUserInfo.htm";
}

Text loginPageUrl(std::string_view platformUrl) {
    return Text(withoutTrailingSlash(platformUrl)) + "/#!/login";
}

Text sessionTokenOf(std::string_view loginInfoReply) {
    return textBetween(loginInfoReply, "\",\"token\":\"", "\",\"");
}

LoginInfoRequest scriptedLoginInfoRequest(CookieStore& store, std::stop_token cancel) {
    // The lambda holds `store` by reference, so the store must outlive the returned request.
    return [&store, cancel](const Text& url, Text& cookie) {
        return scriptedHttpRequestText(url, "", "", cookie, nullptr, nullptr, nullptr, false, 0,
                                       nullptr, {}, cancel, store);
    };
}

bool completeLogin(std::string_view platformUrl, const CookieStore& store,
                   const LoginInfoRequest& request) {
    SessionState& s = sessionState();
    // Held across the request too: no job request may use a half-replaced session.
    std::lock_guard guard(s.sessionLock);
    s.sessionCookie = browserCookieRead(store, platformUrl);
    // The cookie goes by reference, so the request may change s.sessionCookie before it is read
    // again below.
    const Text reply = request(loginInfoUrl(platformUrl), s.sessionCookie);
    s.sessionToken.clear();
    s.sessionToken = sessionTokenOf(reply);
    // On failure the token stays empty and the cookie keeps whatever the request left in it.
    if (s.sessionToken.empty() || s.sessionCookie.empty()) return false;
    // The browser's cookies again, replacing what the request merged in.
    s.sessionCookie = browserCookieRead(store, platformUrl);
    return true;
}

}  // namespace korvalo
