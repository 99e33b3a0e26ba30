/*
 * Tests accessPage, the page-fetch call that takes either a struct of named options or a long
 * positional list, against the local simulator. It covers the six default header lines and how
 * caller lines displace them, method numbers, cookie collection and merging into the caller's
 * text, redirects, decoding of the page by its declared charset, the numbered failure messages,
 * partial bodies, large and empty replies, cancellation, credentials and proxying. Unlike the
 * scripted request, no cookie store is involved, so cookies go out only from the caller's text.
 * After a failure, outputs of the later steps keep their earlier values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/web/simulator_fixture.h"
#include "text/code_page.h"
#include "web/page_access.h"

using namespace korvalo;
using korvalo::test::Headers;
using korvalo::test::secondsSince;

namespace {

using PageAccess = korvalo::test::SimulatorTest;

// These are the exact lines, in order, that a plain request sends when the caller passes none.
// Unlike the scripted request's defaults, they include Accept-Encoding and Cache-Control and have
// no Referer.
const Headers kDefaultLines = {
    {"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept", "text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding", "gbk, GB2312"},
    {"Accept-Language", "zh-cn"},
    {"Content-Type", "application/x-www-form-urlencoded"},
    {"Cache-Control", "no-cache"},
};

// The sample texts of the simulator's charset pages, in GBK.
Text sampleText(bool traditional) {
    // A converted page must contain this text wrapped in <p>, whatever charset it was served in.
    return utf8ToGbk(traditional ? "淘寶直通車關鍵詞：連衣裙" : "淘宝直通车关键词：连衣裙");
}

}  // namespace

TEST_F(PageAccess, PlainGetCarriesExactlyTheSixDefaultLines) {
    Text status, headers, location = "x";
    Bytes body;
    const Text page = accessPage({.url = sim->url("/echo?q=1"),
                                  .responseHeaders = &headers,
                                  .location = &location,
                                  .statusText = &status,
                                  .bodyBytes = &body});
    EXPECT_TRUE(page.starts_with("GET /echo?q=1 HTTP/1.1\r\n")) << page;
    EXPECT_EQ(sentHeaders("/echo"), kDefaultLines);
    EXPECT_EQ(status, "200 OK");
    // Unlike the scripted call, the reported header text starts with the status line and ends with
    // the blank line.
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_TRUE(headers.ends_with("\r\n\r\n"));
    // location starts as "x" and is emptied when the reply has no Location.
    EXPECT_EQ(location, "");
    // For a plain ASCII echo, the decoded page and the raw bytes are equal.
    EXPECT_EQ(body, page);
}

TEST_F(PageAccess, AUrlWithoutPathRequestsTheRoot) {
    // A base URL, alone or followed directly by a query, requests the path "/".
    accessPage({.url = sim->baseUrl()});
    accessPage({.url = sim->baseUrl() + "?x=1"});
    const auto requests = sim->state().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/");
    EXPECT_EQ(requests[1].path, "/");
    EXPECT_EQ(requests[1].query, "x=1");
}

TEST_F(PageAccess, DefaultLinesGiveWayToTheCallersByTheirTestStrings) {
    // A lower-case User-Agent suppresses the default one; a lower-case Content-Type does not
    // (its test is exact), and then the default replaces it as a header of the same name.
    accessPage({.url = sim->url("/echo"),
                .headerLines = "user-agent: mine\r\ncontent-type: text/plain\r\nX-Extra: 1\r\n"});
    const Headers expected = {
        {"user-agent", "mine"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"X-Extra", "1"},
        {"Accept", "text/html, application/xhtml+xml, */*"},
        {"Accept-Encoding", "gbk, GB2312"},
        {"Accept-Language", "zh-cn"},
        {"Cache-Control", "no-cache"},
    };
    EXPECT_EQ(sentHeaders("/echo"), expected);
    // With no caller lines, the six defaults are returned, each ending in CRLF, and the Cookie
    // line is appended last when cookie text is given.
    EXPECT_EQ(pageRequestHeaders("", "a=1; b=2"),
              "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; "
              "Trident/5.0)\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: "
              "gbk, GB2312\r\nAccept-Language: zh-cn\r\nContent-Type: "
              "application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\nCookie: a=1; "
              "b=2\r\n");
}

TEST_F(PageAccess, MethodNumbersChooseTheVerb) {
    // 0, 1, 2 and 3 choose GET, POST, HEAD and PUT. A number outside them, such as 7, falls back
    // to GET.
    const std::pair<int, const char*> cases[] = {{0, "GET"}, {1, "POST"}, {3, "PUT"}, {7, "GET"}};
    for (const auto& [method, verb] : cases) {
        Text status;
        const Text page = accessPage({.url = sim->url("/echo"),
                                      .method = method,
                                      .body = method == 0 ? "" : "k=v",
                                      .statusText = &status});
        auto r = sim->state().lastRequest("/echo");
        ASSERT_TRUE(r) << method;
        EXPECT_EQ(r->method, verb) << method;
        EXPECT_EQ(status, "200 OK") << method;
        if (method == 1 || method == 3) {
            EXPECT_EQ(r->body, "k=v");
        }
    }
    Text status;
    Bytes body = "x";
    // A HEAD reply has no body, so the page is empty and bodyBytes, which was seeded with "x", is
    // cleared.
    EXPECT_EQ(
        accessPage(
            {.url = sim->url("/echo"), .method = 2, .statusText = &status, .bodyBytes = &body}),
        "");
    EXPECT_EQ(sim->state().lastRequest("/echo")->method, "HEAD");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(body, "");
}

TEST_F(PageAccess, ReplyCookiesAreCollectedAndMergedIntoTheCallersText) {
    Text cookie = "keep=1; b=old";
    Text replyCookies, headers;
    accessPage({.url = sim->url("/cookies?c=b%3Dnew%3B%20Path%3D%2F&c=whole%3Dvalue&lc=low%3D1%3B"
                                "%20HttpOnly&c=gone%3Ddeleted%3B%20Path%3D%2F"),
                .cookieText = &cookie,
                .responseCookies = &replyCookies,
                .responseHeaders = &headers});
    // Unlike the scripted call, the cookie given through lc is collected too. Entries are joined
    // by "; " with nothing after the last one.
    EXPECT_EQ(replyCookies, "b=new; whole=value; gone=deleted; low=1");
    EXPECT_NE(headers.find("\r\nSet-Cookie: low=1; HttpOnly\r\n"), Text::npos) << headers;
    // The header text shows the lc cookie under Set-Cookie and contains no lower-case set-cookie
    // at all.
    EXPECT_EQ(headers.find("set-cookie"), Text::npos);
    // The merge puts the reply cookies first in reply order and drops the one set to deleted. It
    // then appends the caller cookies the reply did not replace, so keep=1 moves to the end.
    EXPECT_EQ(cookie, "b=new; whole=value; low=1; keep=1");
    // The request itself carried the caller's text exactly as given, with no trailing semicolon
    // added.
    EXPECT_EQ(sim->state().lastRequest("/cookies")->header("Cookie"), "keep=1; b=old");
}

TEST_F(PageAccess, WithoutCookieTextNoCookieGoesOut) {
    Text replyCookies;
    accessPage({.url = sim->url("/cookies?c=a%3D1"), .responseCookies = &replyCookies});
    EXPECT_EQ(replyCookies, "a=1");
    accessPage({.url = sim->url("/echo")});
    // Nothing keeps a=1, so a later call without cookie text sends no Cookie header.
    EXPECT_FALSE(sim->state().lastRequest("/echo")->hasHeader("Cookie"));
}

TEST_F(PageAccess, RedirectsReportTheirLocationWhenNotFollowed) {
    Text status, location;
    Text page = accessPage({.url = sim->url("/redirect?to=/echo%3Fafter"),
                            .noRedirect = true,
                            .location = &location,
                            .statusText = &status});
    EXPECT_EQ(page, "moved");
    EXPECT_EQ(status, "302 Found");
    // The reported location is the Location header value, /echo?after, which is the target passed
    // in the query.
    EXPECT_EQ(location, "/echo?after");

    page = accessPage({.url = sim->url("/hops?n=3"), .location = &location, .statusText = &status});
    EXPECT_TRUE(page.starts_with("GET /echo HTTP/1.1")) << page;
    EXPECT_EQ(status, "200 OK");
    // After the redirects are followed, the final reply has no Location, so location is emptied.
    EXPECT_EQ(location, "");
}

TEST_F(PageAccess, PagesAreDecodedByTheCharsetTheyDeclare) {
    struct Case {
        const char* query;
        bool converted;  // false: the raw bytes read as GBK
    };
    const Case cases[] = {
        {"enc=utf-8", true},
        {"enc=utf-8&style=charset", true},
        {"enc=UTF-8&declare=UTF-8", true},
        {"enc=gbk", true},
        {"enc=gb2312&style=charset", true},
        {"enc=big5&text=traditional", true},
        {"enc=utf-8&late=1", false},
        {"enc=gbk&declare=none", false},
        {"enc=gbk&declare=x-no-such-charset", false},
    };
    for (const Case& c : cases) {
        Bytes raw;
        Text status;
        const Text page = accessPage({.url = sim->url(std::string("/page?") + c.query),
                                      .statusText = &status,
                                      .bodyBytes = &raw});
        EXPECT_EQ(status, "200 OK") << c.query;
        // Each converted case serves the sample in the charset named by enc and declares it in a
        // form the decoder accepts. The cases late=1, declare=none and an unknown charset name
        // leave the page equal to the raw bytes.
        if (c.converted) {
            const bool traditional = std::string(c.query).find("traditional") != std::string::npos;
            EXPECT_NE(page.find("<p>" + sampleText(traditional) + "</p>"), Text::npos) << c.query;
        } else {
            EXPECT_EQ(page, raw) << c.query;
        }
    }
    // The charset is found case-insensitively inside a META content attribute, with its single
    // quotes stripped.
    EXPECT_EQ(declaredCharset("<html><META content=\"text/html; charset='big5'\">"), "big5");
    // A declaration placed after 1100 leading spaces is not found, so only the start of the page
    // is searched.
    EXPECT_EQ(declaredCharset(std::string(1100, ' ') + "<meta charset=utf-8>"), "");
}

TEST_F(PageAccess, EveryReachableFailureGivesItsNumberedMessage) {
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(sim::closedLoopbackPort()) + "/";
    // The 8 MiB body goes to an endpoint that stalls for three seconds, and this case expects 711
    // rather than the 712 given for a slow reply.
    const std::string upload(8 * 1024 * 1024, 'u');
    struct Case {
        std::string url;
        std::string headerLines;
        int method;
        std::string_view body;
        int error;
    };
    // The table ties each failure to its number: unusable URLs to 701, a closed port to 703, bad
    // caller header lines to 710, a stalled upload to 711, and a slow or missing reply to 712. A
    // 200 KiB header line also gives 712, while the 64 KiB one in the oversize test is read whole.
    const std::vector<Case> cases = {
        {"not a url", "", 0, "", 701},
        {"http://", "", 0, "", 701},
        {"ftp://127.0.0.1/x", "", 0, "", 701},
        {"file:///etc/passwd", "", 0, "", 701},
        {closed, "", 0, "", 703},
        {sim->url("/echo"), "no colon\r\n", 0, "", 710},
        {sim->url("/echo"), "X-Bad: a\nInjected: b\r\n", 0, "", 710},
        {sim->url("/stalled-upload?ms=3000"), "", 1, upload, 711},
        {sim->url("/slow?ms=3000"), "", 0, "", 712},
        {sim->url("/no-reply"), "", 0, "", 712},
        {sim->url("/long-header?kb=200"), "", 0, "", 712},
    };
    for (const Case& c : cases) {
        Text status, headers = "x", location = "x", replyCookies = "x";
        Bytes body = "x";
        const auto start = std::chrono::steady_clock::now();
        const Text page = accessPage({.url = c.url,
                                      .method = c.method,
                                      .body = c.body,
                                      .responseCookies = &replyCookies,
                                      .headerLines = c.headerLines,
                                      .responseHeaders = &headers,
                                      .timeoutSeconds = 1,
                                      .location = &location,
                                      .statusText = &status,
                                      .bodyBytes = &body});
        EXPECT_LT(secondsSince(start), 2.5) << c.url;
        EXPECT_EQ(page, "") << c.url;
        // The status holds the numbered message and the page is empty. Each case must end within
        // 2.5 s even against slow endpoints.
        EXPECT_EQ(status, pageErrorMessage(c.error)) << c.url;
        // Outputs of later steps are left as they were.
        EXPECT_EQ(headers, "x") << c.url;
        EXPECT_EQ(body, "x") << c.url;
    }
    // Messages are GBK text that starts with its number. A number without a message, such as 706,
    // gives an empty string.
    EXPECT_EQ(pageErrorMessage(701), utf8ToGbk("701 解析URL地址失败!"));
    EXPECT_EQ(pageErrorMessage(712), utf8ToGbk("712 服务器未响应!"));
    EXPECT_EQ(pageErrorMessage(706), "");
}

TEST_F(PageAccess, ABodyThatBreaksOffKeepsWhatWasRead) {
    // The read error is overwritten by the status line, as the head was read.
    for (const char* path : {"/slow-body?ms=3000", "/truncated"}) {
        Text status;
        Bytes body;
        const auto start = std::chrono::steady_clock::now();
        const Text page = accessPage({.url = sim->url(path),
                                      .timeoutSeconds = 1,
                                      .statusText = &status,
                                      .bodyBytes = &body});
        EXPECT_LT(secondsSince(start), 2.5) << path;
        EXPECT_EQ(status, "200 OK") << path;
        // The truncated reply keeps its ten bytes, and the slow one keeps the first half that was
        // sent before the one-second timeout.
        EXPECT_EQ(page, path == std::string("/truncated") ? "0123456789" : "first half") << path;
        EXPECT_EQ(body, page);
    }
}

TEST_F(PageAccess, OversizedAndEmptyRepliesAreHandled) {
    Text status, headers;
    Bytes body;
    Text page =
        accessPage({.url = sim->url("/big?mb=100"), .statusText = &status, .bodyBytes = &body});
    EXPECT_EQ(status, "200 OK");
    // The 100 MiB body arrives whole, and the decoded page has the same size.
    EXPECT_EQ(body.size(), 100u * 1024 * 1024);
    EXPECT_EQ(page.size(), body.size());

    page = accessPage({.url = sim->url("/long-header?kb=64"),
                       .responseHeaders = &headers,
                       .statusText = &status});
    EXPECT_EQ(page, "long header");
    EXPECT_NE(headers.find("\r\nX-Long: " + std::string(64 * 1024, 'h') + "\r\n"), Text::npos);

    page = accessPage({.url = sim->url("/empty"), .statusText = &status, .bodyBytes = &body});
    EXPECT_EQ(page, "");
    EXPECT_EQ(body, "");
    EXPECT_EQ(status, "200 OK");

    // A 500 reply is not a failure: its body comes back as the page and its status line as the
    // status.
    page = accessPage({.url = sim->url("/status?code=500"), .statusText = &status});
    EXPECT_EQ(page, "status 500");
    EXPECT_EQ(status, "500 Internal Server Error");
}

TEST_F(PageAccess, CancellationEndsTheFetchPromptly) {
    std::stop_source closing;
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        closing.request_stop();
    });
    Text status;
    const auto start = std::chrono::steady_clock::now();
    const Text page = accessPage(
        {.url = sim->url("/slow?ms=5000"), .statusText = &status, .cancel = closing.get_token()});
    closer.join();
    EXPECT_EQ(page, "");
    // Cancellation reports the same 712 message as a reply that never came.
    EXPECT_EQ(status, pageErrorMessage(712));
    EXPECT_LT(secondsSince(start), 2.0);
}

TEST_F(PageAccess, PositionalFormPassesEveryArgumentThrough) {
    Text cookie = "c=1", replyCookies, headers, location, status;
    Bytes body;
    const Text page =
        accessPage(sim->url("/echo"), 1, "x=1", &cookie, &replyCookies, "X-Mine: 1\r\n", &headers,
                   true, "", "", "", "", "", 5, &location, &status, &body);
    const auto r = sim->state().lastRequest("/echo");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "POST");
    EXPECT_EQ(r->body, "x=1");
    EXPECT_EQ(r->header("X-Mine"), "1");
    EXPECT_EQ(r->header("Cookie"), "c=1");
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(body, page);
}

TEST_F(PageAccess, BasicCredentialsGoOutWhenBothAreGiven) {
    accessPage({.url = sim->url("/echo"), .userName = "user", .password = "pass"});
    // The header carries the Basic scheme, built from the given name and password together.
    EXPECT_EQ(sim->state().lastRequest("/echo")->header("Authorization"), "Basic dXNlcjpwYXNz");
    accessPage({.url = sim->url("/echo"), .userName = "user"});
    // A name without a password sends no Authorization header.
    EXPECT_FALSE(sim->state().lastRequest("/echo")->hasHeader("Authorization"));
}

TEST_F(PageAccess, AProxyAddressSendsTheRequestThroughTheProxy) {
    // The simulator plays the proxy; the host in the URL is never contacted.
    const std::string proxy = "127.0.0.1:" + std::to_string(sim->port());
    Text status;
    accessPage({.url = "http://item.example.invalid/item.htm?&id=1",
                .proxyAddress = proxy,
                .proxyUserName = "pu",
                .proxyPassword = "pp",
                .statusText = &status});
    const auto requests = sim->state().requests();
    ASSERT_EQ(requests.size(), 1u);
    // The request line carries the absolute URL as its path, and Host comes from that URL rather
    // than from the proxy address.
    EXPECT_EQ(requests[0].path, "http://item.example.invalid/item.htm");
    EXPECT_EQ(requests[0].header("Host"), "item.example.invalid");
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), "Basic cHU6cHA=");
    // The 404 status shows that the simulator, acting as the proxy, answered the request.
    EXPECT_EQ(status, "404 Not Found");
}
