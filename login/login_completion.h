// What happens when the user presses "登录成功点我": the browser's cookies for the platform
// host become the session cookie, the login-info request yields the session token, and on
// success the cookie is read again. Token and cookie are replaced under the session lock.
#pragma once

#include <functional>
#include <stop_token>
#include <string_view>

#include "text/text.h"
#include "web/cookie_store.h"

namespace korvalo {

// The browser's cookies for the platform: the plain list (no HttpOnly) and the full list
// (HttpOnly included) of the store, merged with the full list first, without size limit.
Text browserCookieRead(const CookieStore& store, std::string_view platformUrl);

// platform URL (scheme + host [+ port]) + "/bpenv/getLoginUserInfo.htm".
Text loginInfoUrl(std::string_view platformUrl);
// platform URL + "/#!/login".
Text loginPageUrl(std::string_view platformUrl);

// The token between the first `","token":"` and the first `","` behind it; empty when
// either is missing.
Text sessionTokenOf(std::string_view loginInfoReply);

// Sends the login-info request (GET, no body, the cookie by reference) and returns the body.
using LoginInfoRequest = std::function<Text(const Text& url, Text& cookie)>;
// The scripted HTTP request over `store`, aborted when `cancel` is requested.
LoginInfoRequest scriptedLoginInfoRequest(CookieStore& store, std::stop_token cancel = {});

// Runs the login completion and returns true when both token and cookie were obtained. The
// old token is discarded first, also when the new one is empty.
bool completeLogin(std::string_view platformUrl, const CookieStore& store,
                   const LoginInfoRequest& request);

}  // namespace korvalo
