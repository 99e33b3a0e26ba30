#include "queries/report_exchange.h"

#include <string>

#include "login/session.h"
#include "text/text_cuts.h"
#include "web/curl_easy.h"
#include "web/curl_exchange.h"
#include "web/http_request.h"
#include "web/reply_cookies.h"
#include "web/settings.h"

namespace korvalo {
namespace {

// The Location header of a head's lines; empty when there is none.
Text locationOf(std::string_view headerText) {
    for (const Text& line : split(headerText, "\r\n")) {
        if (line.size() < 9 || toLower(line.substr(0, 9)) != "location:") continue;
        return trim(line.substr(9));
    }
    return {};
}

int statusOfHead(std::string_view head) {
    const auto space = head.find(' ');
    if (space == std::string_view::npos) return 0;
    int status = 0;
    for (std::size_t i = space + 1; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
        status = status * 10 + (head[i] - '0');
    return status;
}

ExchangeFailure failureOf(CURLcode code, bool connected) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return connected ? ExchangeFailure::TimedOut : ExchangeFailure::NoConnection;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
            return ExchangeFailure::NoConnection;
        case CURLE_ABORTED_BY_CALLBACK:
            return ExchangeFailure::Cancelled;
        default:
            return ExchangeFailure::Broken;
    }
}

}  // namespace

ReportReply exchangeReport(std::string_view url, std::string_view body, Text& cookieText,
                           std::stop_token cancel, CookieStore& store) {
    ReportReply result;
    result.failure = ExchangeFailure::Broken;
    try {
        const Bytes sent(body);
        CurlHeaderList headers;
        CurlEasy easy = newCurlEasy();
        if (!easy) return result;
        CURL* h = easy.get();
        const std::string urlText(url);
        bool ok = curl_easy_setopt(h, CURLOPT_URL, urlText.c_str()) == CURLE_OK;
        // As the scripted request: 15 s per wait, the reply cap, redirects only within the
        // platform's own origin, so neither the token nor the cookie ever leaves it.
        CurlLimits limits;
        limits.maxBodyBytes = maxReplyBytes();
        limits.redirects = Redirects::SameOrigin;

        const Text domain = cookieDomainOf(url);
        mergeStoredCookies(store, domain, cookieText);
        if (!cookieText.empty())
            ok = ok && headers.append(curlHeaderLine("Cookie", " " + cookieText));
        for (const Text& line : split(defaultHeaderBlock(url), "\r\n")) {
            const auto colon = line.find(':');
            ok =
                ok && headers.append(curlHeaderLine(line.substr(0, colon), line.substr(colon + 1)));
        }
        ok = ok && headers.append("Expect:");
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
        ok = ok && setCurlMethod(h, "POST", sent);
        if (!ok) return result;

        CurlReply reply = performCurl(h, limits, cancel);
        if (reply.code != CURLE_OK || !reply.headComplete) {
            // A reply over the cap is an unreadable one.
            result.failure =
                reply.tooLarge ? ExchangeFailure::Broken : failureOf(reply.code, reply.connected);
            return result;
        }
        const std::string headerText = headerLinesOfHead(reply.head);
        result.status = statusOfHead(reply.head);
        // A redirect to another place was not followed: it says nothing about this platform,
        // and the run treats it as the platform sending the seller elsewhere.
        if (result.status >= 300 && result.status < 400) {
            const Text location = locationOf(headerText);
            if (!location.empty() && location.find("://") != Text::npos &&
                !sameOrigin(reply.url, location)) {
                result.status = 0;
                result.failure = ExchangeFailure::OtherHost;
                return result;
            }
        }
        result.failure = ExchangeFailure::None;
        result.body = std::move(reply.body);

        Text setCookies = responseCookiesOf(headerText, hostOfUrl(reply.url));
        mergeCookieText(cookieText, setCookies);
        storeExchangedCookies(store, domain, setCookies, cookieText);
        return result;
    } catch (...) {
        result = {};
        result.failure = ExchangeFailure::Broken;
        return result;
    }
}

ReportReply sendReport(const Text& url, const Text& bodyPrefix, const Text& bodySuffix,
                       std::stop_token cancel) {
    return withSession([&](const Text& token, Text& cookie) {
        // The body is built from the token as it stands when the request goes out.
        return exchangeReport(url, bodyPrefix + token + bodySuffix, cookie, std::move(cancel));
    });
}

}  // namespace korvalo
