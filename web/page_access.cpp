#include "web/page_access.h"

#include <map>
#include <string>
#include <vector>

#include "text/code_page.h"
#include "text/text_cuts.h"
#include "web/cookie_text.h"
#include "web/curl_easy.h"
#include "web/curl_exchange.h"
#include "web/regex_object.h"
#include "web/reply_cookies.h"
#include "web/settings.h"

namespace korvalo {

namespace {

struct DefaultLine {
    const char* line;
    const char* test;
    bool ignoreCase;
};

constexpr DefaultLine kDefaultLines[] = {
    {"User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n",
     "User-Agent: ", true},
    {"Accept: text/html, application/xhtml+xml, */*\r\n", "Accept: ", true},
    {"Accept-Encoding: gbk, GB2312\r\n", "Accept-Encoding: ", true},
    {"Accept-Language: zh-cn\r\n", "Accept-Language: ", true},
    {"Content-Type: application/x-www-form-urlencoded\r\n", "Content-Type:", false},
    {"Cache-Control: no-cache\r\n", "Cache-Control: ", true},
};

const char* const kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// Fails the routine with numbered error `number`.
struct Failure {
    int number;
};

void check(bool ok, int number) {
    if (!ok) throw Failure{number};
}

// The header text as curl lines. A later line replaces an earlier one of the same name; a
// line that is not "name: value", or that hides a line break, cannot be added.
bool headerListOf(std::string_view text, CurlHeaderList& list) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::map<std::string, std::size_t> indexOfName;
    for (const Text& line : split(text, "\r\n")) {
        if (line.empty()) continue;
        const auto colon = line.find(':');
        if (colon == Text::npos || colon == 0) return false;
        if (line.find_first_of("\r\n") != Text::npos) return false;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        const std::string key = toLower(name);
        if (auto it = indexOfName.find(key); it != indexOfName.end()) {
            lines[it->second] = {std::move(name), std::move(value)};
        } else {
            indexOfName.emplace(key, lines.size());
            lines.emplace_back(std::move(name), std::move(value));
        }
    }
    for (const auto& [name, value] : lines) {
        if (!list.append(curlHeaderLine(name, value))) return false;
    }
    return list.append("Expect:");
}

// Basic credentials for the server or the proxy, set only when both parts are given (curl
// copies the texts).
bool setBasicCredentials(CURL* h, std::string_view user, std::string_view password,
                         CURLoption scheme, CURLoption userOption, CURLoption passwordOption) {
    if (user.empty() || password.empty()) return true;
    const std::string userText(user), passwordText(password);
    return curl_easy_setopt(h, scheme, long(CURLAUTH_BASIC)) == CURLE_OK &&
           curl_easy_setopt(h, userOption, userText.c_str()) == CURLE_OK &&
           curl_easy_setopt(h, passwordOption, passwordText.c_str()) == CURLE_OK;
}

int errorOfFailedExchange(const CurlReply& reply, std::size_t bodySize) {
    switch (reply.code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return 701;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return 703;
        default:
            break;
    }
    if (reply.headComplete) return 713;
    if (!reply.connected) return 703;
    if (!reply.headStarted &&
        (reply.code == CURLE_SEND_ERROR || std::size_t(reply.bytesSent) < bodySize))
        return 711;
    return 712;
}

// Steps 2 to 15 of one fetch; numbered failures are thrown as Failure and caught by the caller
// before anything escapes. Returns false when the reply's head cannot be read.
bool fetch(const PageAccessArgs& a, CurlReply& reply, Text& statusText) {
    check(curlReady(), 700);

    CURLU* parts = curl_url();
    check(parts != nullptr, 701);
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> ownedParts(parts, curl_url_cleanup);
    const std::string urlText(a.url);
    check(curl_url_set(parts, CURLUPART_URL, urlText.c_str(), 0) == CURLUE_OK, 701);
    char* scheme = nullptr;
    check(curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK, 701);
    const bool httpScheme =
        std::string_view(scheme) == "http" || std::string_view(scheme) == "https";
    curl_free(scheme);
    check(httpScheme, 701);

    // What the handle points to must outlive it.
    const Bytes body(a.body);
    CurlHeaderList headers;
    CurlEasy easy = newCurlEasy();
    check(easy != nullptr, 702);
    CURL* h = easy.get();
    if (!a.proxyAddress.empty()) {
        const std::string proxy(a.proxyAddress);
        check(curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK, 702);
    }

    const char* verb = "GET";
    if (a.method == 1) verb = "POST";
    if (a.method == 2) verb = "HEAD";
    if (a.method == 3) verb = "PUT";
    check(curl_easy_setopt(h, CURLOPT_CURLU, parts) == CURLE_OK && setCurlMethod(h, verb, body),
          704);

    // Each wait (connecting, then every stretch without a byte moving) has the time-out; a
    // reply that keeps arriving is read to its end.
    CurlLimits limits;
    limits.connectMs = limits.idleMs =
        a.timeoutSeconds <= 0 ? 30000L : long(a.timeoutSeconds) * 1000L;
    limits.maxBodyBytes = maxReplyBytes();

    check(setBasicCredentials(h, a.userName, a.password, CURLOPT_HTTPAUTH, CURLOPT_USERNAME,
                              CURLOPT_PASSWORD) &&
              setBasicCredentials(h, a.proxyUserName, a.proxyPassword, CURLOPT_PROXYAUTH,
                                  CURLOPT_PROXYUSERNAME, CURLOPT_PROXYPASSWORD),
          707);
    // curl keeps no cookies of its own on our handles, so there is nothing to switch off
    // when the caller leaves the cookie text out.

    // Cookies and credentials never follow a redirect to another scheme, host or port: such a
    // reply is handed back as it came.
    limits.redirects = a.noRedirect ? Redirects::None : Redirects::SameOrigin;

    const Text headerText =
        pageRequestHeaders(a.headerLines, a.cookieText != nullptr ? *a.cookieText : Text());
    check(headerListOf(headerText, headers) &&
              curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK,
          710);

    reply = performCurl(h, limits, a.cancel);
    // A body beyond the cap is no page at all, not a cut one.
    check(!reply.tooLarge, 713);
    if (reply.code != CURLE_OK || !reply.headComplete) {
        const int number =
            errorOfFailedExchange(reply, std::string_view(verb) == "HEAD" ? 0 : body.size());
        if (number != 713) throw Failure{number};
        // A body that breaks off is kept as far as it came.
        statusText = pageErrorMessage(713);
    }
    return reply.headComplete;
}

}  // namespace

Text pageErrorMessage(int number) {
    static const std::map<int, const char*> messages = {
        {700,
         "700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!"},  // 当前系统不支持WinHttp服务!
        {701, "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!"},  // 解析URL地址失败!
        {702,
         "702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!"},  // 创建WinHttp会话失败!
        {703,
         "703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!"},  // 创建WinHttp连接失败!
        {704,
         "704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!"},  // 创建WinHttp请求失败!
        {705,
         "705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!"},  // 设置超时时间失败!
        {707,
         "707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!"},  // 设置代理凭证失败!
        {708,
         "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3"
         "Cookies\xCA\xA7\xB0\xDC!"},  // 禁止自动设置Cookies失败!
        {709, "709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!"},  // 重定向设置失败!
        {710, "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!"},  // 设置协议头失败!
        {711, "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!"},  // 发送请求失败!
        {712, "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!"},  // 服务器未响应!
        {713, "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!"},  // 读取数据失败!
    };
    const auto it = messages.find(number);
    return it == messages.end() ? Text() : Text(it->second);
}

Text pageRequestHeaders(std::string_view headerLines, std::string_view cookieText) {
    Text text(headerLines);
    for (const DefaultLine& d : kDefaultLines) {
        if (find(text, d.test, 1, d.ignoreCase) == kNotFound) text += d.line;
    }
    // An item holding a line break or zero byte never goes out.
    const Text sendable = withoutUnsendableCookies(cookieText);
    if (!sendable.empty() && find(text, "Cookie: ", 1, true) == kNotFound) {
        text += "Cookie: ";
        text += sendable;
        text += "\r\n";
    }
    return text;
}

Text declaredCharset(std::string_view pageText) {
    RegexObject regex;
    regex.execute(kCharsetPattern, pageText.substr(0, 1024));
    return regex.subMatchText(1, 1);
}

Text accessPage(const PageAccessArgs& a) {
    Text statusText;
    Text result;
    try {
        CurlReply reply;
        bool headRead = false;
        try {
            headRead = fetch(a, reply, statusText);
        } catch (const Failure& failure) {
            statusText = pageErrorMessage(failure.number);
        }
        if (headRead) {
            Text head = replace(reply.head, "Set-Cookie", "Set-Cookie", -1, true);
            const auto firstEnd = head.size() >= 10 ? head.find("\r\n", 9) : Text::npos;
            statusText = firstEnd == Text::npos ? Text() : head.substr(9, firstEnd - 9);

            Text responseCookies;
            Text location;
            const std::string replyHost =
                hostOfUrl(reply.url.empty() ? std::string(a.url) : reply.url);
            for (const Text& line : split(head, "\r\n")) {
                // Cookies that do not count for the replying host are left out.
                if (line.find("Set-Cookie") != Text::npos && replyCookieCounts(line, replyHost)) {
                    const Text item = line.find(';') != Text::npos
                                          ? textBetween(line, "Set-Cookie:", ";")
                                          : replace(line, "Set-Cookie:", "", -1, true);
                    responseCookies += trim(item);
                    responseCookies += "; ";
                }
                if (line.size() >= 10 && find(line.substr(0, 10), "Location: ", 1, true) == 1)
                    location = line.substr(10);
            }
            if (responseCookies.ends_with("; ")) responseCookies.resize(responseCookies.size() - 2);
            if (a.cookieText != nullptr) {
                mergeCookieLists(*a.cookieText, responseCookies);
                *a.cookieText = withoutUnsendableCookies(*a.cookieText);
            }

            result = textOfBytes(reply.body);
            const Text charset = declaredCharset(result);
            Text decoded;
            if (!charset.empty() && charsetToGbk(reply.body, charset, decoded))
                result = textOfBytes(decoded);

            if (a.responseHeaders != nullptr) *a.responseHeaders = std::move(head);
            if (a.responseCookies != nullptr) *a.responseCookies = std::move(responseCookies);
            if (a.location != nullptr) *a.location = std::move(location);
            if (a.bodyBytes != nullptr) *a.bodyBytes = std::move(reply.body);
        }
    } catch (...) {
        result.clear();
    }
    if (a.statusText != nullptr) *a.statusText = statusText;
    return result;
}

Text accessPage(std::string_view url, int method, std::string_view body, Text* cookieText,
                Text* responseCookies, std::string_view headerLines, Text* responseHeaders,
                bool noRedirect, std::string_view userName, std::string_view password,
                std::string_view proxyAddress, std::string_view proxyUserName,
                std::string_view proxyPassword, int timeoutSeconds, Text* location,
                Text* statusText, Bytes* bodyBytes) {
    return accessPage(PageAccessArgs{url, method, body, cookieText, responseCookies, headerLines,
                                     responseHeaders, noRedirect, userName, password, proxyAddress,
                                     proxyUserName, proxyPassword, timeoutSeconds, location,
                                     statusText, bodyBytes});
}

}  // namespace korvalo
