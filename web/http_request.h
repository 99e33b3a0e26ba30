// The scripted HTTP request: one synchronous exchange with the ad platform that keeps the
// caller's cookie text, the reply's cookies and the system cookie store in step.
#pragma once

#include <stop_token>
#include <string_view>

#include "text/text.h"
#include "web/cookie_store.h"
#include "web/cookie_text.h"

namespace korvalo {

// Sent when the caller gives no header lines (five lines; the URL itself is the Referer).
Text defaultHeaderBlock(std::string_view url);

// The exchange. Arguments, in order: the URL; the method (upper-cased, empty = GET); the text
// body; the caller's cookie text (in and out: the store's cookies for the URL's cookie domain
// merged with it go out as the Cookie header, and the reply's cookies are merged back into
// it); out: the cookies the reply sets, "a=1; b=2; "; in and out: the header lines (when empty,
// the default block is used and stored back); out: the reply's Location, or all its header
// lines when it has none; no redirect (else redirects are followed within the same scheme,
// host and port only, and a redirect elsewhere comes back as the reply); the time-out in
// seconds for each wait: connecting, then every stretch without a byte moving (0 or less: 15;
// -1: 60 s to connect and 30 s per wait); out: the reply's header lines, CR LF separated;
// a byte body sent instead of the text body when not empty. `cancel` aborts the exchange when
// stop is requested. Out arguments given as null are not written.
//
// Returns the reply's body bytes, or empty bytes when the exchange fails, a body over the size
// cap included (then the response headers are empty too). Reply cookies count only when they
// may be set for the replying host and hold no CR, LF or zero byte; such items never go out
// either. The cookie text is written back into `store` under the URL's cookie domain. Never
// throws.
Bytes scriptedHttpRequest(std::string_view url, std::string_view method, std::string_view body,
                          Text& cookieText, Text* responseCookies = nullptr,
                          Text* headerLines = nullptr, Text* location = nullptr,
                          bool noRedirect = false, int timeoutSeconds = 0,
                          Text* responseHeaders = nullptr, std::string_view byteBody = {},
                          std::stop_token cancel = {}, CookieStore& store = systemCookieStore());

// The same, with the body taken as text (up to its first zero byte).
Text scriptedHttpRequestText(std::string_view url, std::string_view method, std::string_view body,
                             Text& cookieText, Text* responseCookies = nullptr,
                             Text* headerLines = nullptr, Text* location = nullptr,
                             bool noRedirect = false, int timeoutSeconds = 0,
                             Text* responseHeaders = nullptr, std::string_view byteBody = {},
                             std::stop_token cancel = {}, CookieStore& store = systemCookieStore());

}  // namespace korvalo
