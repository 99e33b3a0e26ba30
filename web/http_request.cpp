#include "web/http_request.h"

#include <new>
#include <string>
#include <vector>

#include "text/text_cuts.h"
#include "web/curl_easy.h"
#include "web/curl_exchange.h"
#include "web/reply_cookies.h"
#include "web/settings.h"

namespace korvalo {

namespace {

struct HeaderLine {
    std::string name;
    std::string value;
};

// One line when there is no CR LF, else every CR LF piece that holds ":"; the name is what
// stands before the first ":", the value all behind it, neither trimmed. Pieces with an empty
// name or a lone CR or LF cannot be set and are skipped.
std::vector<HeaderLine> requestHeaderLines(std::string_view text) {
    std::vector<Text> pieces;
    if (text.find("\r\n") == std::string_view::npos) {
        pieces.emplace_back(text);
    } else {
        pieces = split(text, "\r\n");
    }
    std::vector<HeaderLine> lines;
    for (const Text& piece : pieces) {
        const auto colon = piece.find(':');
        if (colon == Text::npos || colon == 0) continue;
        // A lone line break would smuggle in a header of its own.
        if (piece.find_first_of("\r\n") != Text::npos) continue;
        lines.push_back({piece.substr(0, colon), piece.substr(colon + 1)});
    }
    return lines;
}

Text locationOf(std::string_view headerText) {
    Text location;
    for (const Text& line : split(headerText, "\r\n")) {
        if (line.find("Location:") == Text::npos) continue;
        location = trim(replace(line, "Location:", "", 1, true));
    }
    return location;
}

}  // namespace

Text defaultHeaderBlock(std::string_view url) {
    Text block = "Referer: ";
    block += url;
    block +=
        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE "
        "9.0; Windows NT 6.1; Trident/5.0)\r\nContent-Type: application/x-www-form-urlencoded";
    return block;
}

Bytes scriptedHttpRequest(std::string_view url, std::string_view method, std::string_view body,
                          Text& cookieText, Text* responseCookies, Text* headerLines,
                          Text* location, bool noRedirect, int timeoutSeconds,
                          Text* responseHeaders, std::string_view byteBody, std::stop_token cancel,
                          CookieStore& store) {
    try {
        // What the handle points to must outlive it.
        const Bytes sent(byteBody.empty() ? body : byteBody);
        CurlHeaderList headers;
        CurlEasy easy = newCurlEasy();
        if (!easy) return {};
        CURL* h = easy.get();

        Text verb = toUpper(method);
        if (verb.empty()) verb = "GET";

        // A failing option leaves the exchange to fail, as a failing member call would.
        CurlLimits limits;
        if (timeoutSeconds == -1) {
            // The request object's own limits: a minute to connect, half a minute per wait.
            limits.connectMs = 60000;
            limits.idleMs = 30000;
        } else {
            limits.connectMs = limits.idleMs =
                timeoutSeconds <= 0 ? 15000L : long(timeoutSeconds) * 1000L;
        }
        limits.maxBodyBytes = maxReplyBytes();
        // The session's token and cookies never leave the host they were sent to.
        limits.redirects = noRedirect ? Redirects::None : Redirects::SameOrigin;
        const std::string urlText(url);
        bool ok = curl_easy_setopt(h, CURLOPT_URL, urlText.c_str()) == CURLE_OK;

        Text localHeaderLines;
        Text& lines = headerLines != nullptr ? *headerLines : localHeaderLines;
        if (lines.empty()) lines = defaultHeaderBlock(url);

        // Cookies out: the store's cookies for this domain, with the caller's merged in.
        const Text domain = cookieDomainOf(url);
        mergeStoredCookies(store, domain, cookieText);

        if (!cookieText.empty())
            ok = ok && headers.append(curlHeaderLine("Cookie", " " + cookieText));
        for (const HeaderLine& line : requestHeaderLines(lines))
            ok = ok && headers.append(curlHeaderLine(line.name, line.value));
        // Bodies go out at once, without waiting for a 100-continue.
        ok = ok && headers.append("Expect:");
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;

        ok = ok && setCurlMethod(h, verb, sent);

        CurlReply reply;
        if (ok) reply = performCurl(h, limits, cancel);
        const bool exchanged = ok && reply.code == CURLE_OK && reply.headComplete;
        Bytes replyBody = exchanged ? std::move(reply.body) : Bytes();
        const Text headerText = exchanged ? headerLinesOfHead(reply.head) : Text();
        if (responseHeaders != nullptr) *responseHeaders = headerText;

        const Text replyCookies =
            responseCookiesOf(headerText, hostOfUrl(reply.url.empty() ? urlText : reply.url));
        Text setCookies = replyCookies;
        Text foundLocation = locationOf(headerText);
        mergeCookieText(cookieText, setCookies);

        storeExchangedCookies(store, domain, setCookies, cookieText);

        if (responseCookies != nullptr) *responseCookies = replyCookies;
        if (foundLocation.empty()) foundLocation = headerText;
        if (location != nullptr) *location = foundLocation;
        return replyBody;
    } catch (...) {
        return {};
    }
}

Text scriptedHttpRequestText(std::string_view url, std::string_view method, std::string_view body,
                             Text& cookieText, Text* responseCookies, Text* headerLines,
                             Text* location, bool noRedirect, int timeoutSeconds,
                             Text* responseHeaders, std::string_view byteBody,
                             std::stop_token cancel, CookieStore& store) {
    // Cut in place: a large reply is not copied once more.
    Bytes reply = scriptedHttpRequest(url, method, body, cookieText, responseCookies, headerLines,
                                      location, noRedirect, timeoutSeconds, responseHeaders,
                                      byteBody, std::move(cancel), store);
    if (const auto zero = reply.find('\0'); zero != Bytes::npos) reply.resize(zero);
    return reply;
}

}  // namespace korvalo
