// The report request of the query jobs, with what they need to tell an answer from a failed
// exchange: the status code of the reply and, when no reply came, why. It sends exactly what
// the scripted HTTP request sends for a report (POST, the default header block, the session
// cookie in and out, redirects followed, 15 s limit).
#pragma once

#include <stop_token>
#include <string_view>

#include "text/text.h"
#include "web/cookie_store.h"

namespace korvalo {

enum class ExchangeFailure {
    None,          // a reply came (any status)
    NoConnection,  // the platform could not be reached
    TimedOut,      // no reply, or the reply stopped arriving, within the time limit
    Cancelled,     // the program is closing
    OtherHost,     // a redirect ended on another host: its reply is not taken
    Broken,        // any other fault of the exchange (reply cut off, protocol error)
};

struct ReportReply {
    Bytes body;  // the reply body; empty unless failure is None
    int status = 0;
    ExchangeFailure failure = ExchangeFailure::None;
};

// One POST of `body` to `url` with the cookie text (in and out) kept in step with `store`.
ReportReply exchangeReport(std::string_view url, std::string_view body, Text& cookieText,
                           std::stop_token cancel = {}, CookieStore& store = systemCookieStore());

// The same under the session lock, the body being prefix + the session token + suffix.
ReportReply sendReport(const Text& url, const Text& bodyPrefix, const Text& bodySuffix,
                       std::stop_token cancel);

}  // namespace korvalo
