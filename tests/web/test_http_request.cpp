/*
 * Tests the scripted HTTP request call against the local simulator. It covers the request line and
 * headers, the choice of method and body, cookie merging between the caller's text, a cookie store
 * and the reply's Set-Cookie lines, redirects, failures, cancellation, large replies and timeouts.
 * Most calls pass the fixture's own in-memory store as the last argument, so stored cookies stay
 * within one test. Only the default-argument test touches the system store, and it clears that
 * store before and after. The /echo route returns the raw request as its body, so tests can read
 * exactly what went out.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/web/simulator_fixture.h"
#include "web/cookie_store.h"
#include "web/http_request.h"

using namespace korvalo;
using korvalo::test::Headers;
using korvalo::test::secondsSince;

namespace {

class ScriptedRequest : public korvalo::test::SimulatorTest {
  protected:
    InMemoryCookieStore store;
};

}  // namespace

TEST_F(ScriptedRequest, PlainGetSendsTheDefaultHeaderBlockAndStoresItBack) {
    const std::string url = sim->url("/echo?a=1");
    Text cookie, headerLines;
    // An empty method means GET. Empty caller lines are filled with the default block for this
    // URL, which puts the URL itself in Referer.
    const Text body = scriptedHttpRequestText(url, "", "", cookie, nullptr, &headerLines, nullptr,
                                              false, 0, nullptr, {}, {}, store);
    ASSERT_TRUE(body.starts_with("GET /echo?a=1 HTTP/1.1\r\n")) << body;
    EXPECT_EQ(headerLines, defaultHeaderBlock(url));
    const Headers expected = {
        {"Referer", url},
        {"Accept", "*/*"},
        {"Accept-Language", "zh-cn"},
        {"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"},
        {"Content-Type", "application/x-www-form-urlencoded"},
    };
    EXPECT_EQ(sentHeaders("/echo"), expected);
    EXPECT_EQ(cookie, "");
}

TEST_F(ScriptedRequest, MethodIsUpperCasedAndTheBodyGoesOut) {
    Text cookie;
    scriptedHttpRequest(sim->url("/echo"), "post", "token=abc&x=1", cookie, nullptr, nullptr,
                        nullptr, false, 0, nullptr, {}, {}, store);
    auto r = sim->state().lastRequest("/echo");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "POST");
    EXPECT_EQ(r->body, "token=abc&x=1");

    // A byte body wins over the text body, zero bytes included.
    const std::string bytes("a\0b\xFF", 4);
    scriptedHttpRequest(sim->url("/echo"), "Put", "ignored", cookie, nullptr, nullptr, nullptr,
                        false, 0, nullptr, bytes, {}, store);
    r = sim->state().lastRequest("/echo");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "PUT");
    EXPECT_EQ(r->body, bytes);
}

TEST_F(ScriptedRequest, CallerHeaderLinesAreSplitAtTheFirstColonUntrimmed) {
    struct Case {
        Text lines;
        Headers sent;
    };
    // Lines that have no colon, have an empty name or hold a lone LF are dropped whole, while the
    // well-formed lines around them still go out.
    const std::vector<Case> cases = {
        {"Referer: http://x.example.com:81/a\r\nno colon here\r\nX-Two:  two  \r\nX-One:1",
         {{"Referer", "http://x.example.com:81/a"}, {"X-Two", "two  "}, {"X-One", "1"}}},
        {"X-Single: only", {{"X-Single", "only"}}},
        {"X-Ok: 1\r\nX-Bad: a\nInjected: b\r\n: no name", {{"X-Ok", "1"}}},
        {"not a header", {}},
    };
    for (const Case& c : cases) {
        Text cookie, lines = c.lines;
        const Text echoed =
            scriptedHttpRequestText(sim->url("/echo"), "", "", cookie, nullptr, &lines, nullptr,
                                    false, 0, nullptr, {}, {}, store);
        Headers sent = sentHeaders("/echo");
        // Accept is erased before comparing because it goes out even when the caller supplies its
        // own lines.
        std::erase_if(sent, [](const auto& h) { return h.first == "Accept"; });
        EXPECT_EQ(sent, c.sent) << c.lines;
        EXPECT_EQ(lines, c.lines);
    }
    // Values go out exactly as written behind the colon.
    Text cookie, lines = "X-Two:  two  ";
    const Text echoed = scriptedHttpRequestText(sim->url("/echo"), "", "", cookie, nullptr, &lines,
                                                nullptr, false, 0, nullptr, {}, {}, store);
    // The simulator's parsed value lost the leading spaces, so the raw echo is checked to show
    // that both spaces after the colon are sent.
    EXPECT_NE(echoed.find("\r\nX-Two:  two  \r\n"), Text::npos) << echoed;
}

TEST_F(ScriptedRequest, StoredCookiesAndCallerCookiesGoOutTogether) {
    store.setCookie("127.0.0.1", "stored", "1");
    store.setCookie("127.0.0.1", "shared", "old");
    store.setCookie("example.com", "elsewhere", "x");
    Text cookie = "shared=new; mine=2";
    scriptedHttpRequest(sim->url("/echo"), "", "", cookie, nullptr, nullptr, nullptr, false, 0,
                        nullptr, {}, {}, store);
    const auto r = sim->state().lastRequest("/echo");
    ASSERT_TRUE(r);
    // Stored cookies for the host come first. A caller cookie with a stored name replaces that
    // value in place, as with shared. New cookies are appended, and the text ends with a
    // semicolon.
    EXPECT_EQ(r->header("Cookie"), "stored=1; shared=new; mine=2;");
    EXPECT_EQ(sentHeaders("/echo").front().first, "Cookie") << "Cookie goes out before the lines";
    EXPECT_EQ(cookie, "stored=1; shared=new; mine=2;");
    // The store keeps the merged set without the trailing semicolon, and the example.com cookie is
    // not sent.
    EXPECT_EQ(store.cookies("127.0.0.1"), "stored=1; shared=new; mine=2");
    EXPECT_EQ(store.cookies("0.1"), "") << "an IP address is its own cookie domain";
}

TEST_F(ScriptedRequest, ReplyCookiesAreMergedIntoTheTextAndTheStore) {
    store.setCookie("127.0.0.1", "gone", "soon");
    Text cookie = "keep=1; b=old; gone=soon";
    Text replyCookies, location, headers;
    const Text body = scriptedHttpRequestText(
        sim->url("/cookies?c=b%3Dnew%3B%20Path%3D%2F&c=plain%3D7&c=gone%3Ddeleted%3B%20Path%3D%2F"
                 "&c=empty%3D%3B%20Path%3D%2F&lc=lower%3D1%3B%20Path%3D%2F"),
        "", "", cookie, &replyCookies, nullptr, &location, false, 0, &headers, {}, {}, store);
    EXPECT_EQ(body, "cookies");
    // Each Set-Cookie name=value is listed with "; " after it, including the deleted and empty
    // values. The cookie passed through lc is not listed.
    EXPECT_EQ(replyCookies, "b=new; plain=7; gone=deleted; empty=; ");
    // In the merged text the value "deleted" removes gone, the empty value adds nothing, and b is
    // updated in place.
    EXPECT_EQ(cookie, "keep=1; b=new; plain=7;");
    EXPECT_EQ(store.cookies("127.0.0.1"), "keep=1; b=new; plain=7");
    EXPECT_NE(headers.find("Set-Cookie: b=new; Path=/\r\n"), Text::npos);
    EXPECT_FALSE(headers.starts_with("HTTP/"));
    // Without a Location header, the whole header text is written to the location output; that
    // text has no status line.
    EXPECT_EQ(location, headers) << "without Location the whole header text is reported";
}

TEST_F(ScriptedRequest, RedirectsAreFollowedUnlessTurnedOff) {
    Text cookie, location, headers;
    Text body = scriptedHttpRequestText(
        sim->url("/redirect?to=/echo&cookie=hop%3D1%3B%20Path%3D%2F"), "", "", cookie, nullptr,
        nullptr, &location, true, 0, &headers, {}, {}, store);
    // With redirects off, the 302 body comes back, its Location is reported and the cookie it set
    // is merged, but /echo is never requested.
    EXPECT_EQ(body, "moved");
    EXPECT_EQ(location, "/echo");
    EXPECT_EQ(cookie, "hop=1;");
    EXPECT_EQ(sim->state().requestCount("/echo"), 0u);

    body = scriptedHttpRequestText(sim->url("/hops?n=3"), "", "", cookie, nullptr, nullptr,
                                   &location, false, 0, &headers, {}, {}, store);
    // Following the three hops ends at /echo, whose echoed request line starts the body.
    EXPECT_TRUE(body.starts_with("GET /echo HTTP/1.1")) << body;
    EXPECT_EQ(location, headers);
    EXPECT_EQ(sim->state().requestCount("/hops"), 3u);
}

TEST_F(ScriptedRequest, FailuresGiveEmptyResultsAndKeepTheStoredCookies) {
    store.setCookie("127.0.0.1", "stored", "1");
    const std::vector<std::pair<std::string, int>> cases = {
        {"http://127.0.0.1:" + std::to_string(sim::closedLoopbackPort()) + "/x", 0},
        {"not a url", 0},
        {"http://", 0},
        {"file:///etc/passwd", 0},
        {sim->url("/slow?ms=3000"), 1},
        {sim->url("/no-reply"), 0},
        {sim->url("/truncated"), 0},
    };
    for (const auto& [url, timeout] : cases) {
        // Outputs start as "x", so the checks prove that each failure clears them rather than
        // leaving them as they were.
        Text cookie = "mine=2", replyCookies = "x", location = "x", headers = "x";
        const auto start = std::chrono::steady_clock::now();
        const Bytes body = scriptedHttpRequest(url, "", "", cookie, &replyCookies, nullptr,
                                               &location, false, timeout, &headers, {}, {}, store);
        // Only the /slow case relies on the one-second timeout. The others must fail on their own,
        // well before the default wait would end.
        EXPECT_LT(secondsSince(start), 2.5) << url;
        EXPECT_EQ(body, "") << url;
        EXPECT_EQ(headers, "") << url;
        EXPECT_EQ(replyCookies, "") << url;
        EXPECT_EQ(location, "") << url;
        // Only a URL of the loopback host reaches the cookies stored for it.
        const bool loopback = url.find("127.0.0.1") != std::string::npos;
        // The merge of stored cookies into the caller's text happens even when the exchange fails.
        EXPECT_EQ(cookie, loopback ? "stored=1; mine=2;" : "mine=2;") << url;
    }
}

TEST_F(ScriptedRequest, CancellationAbortsAnExchangeInFlight) {
    std::stop_source closing;
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Stopping at 200 ms, well before the five-second reply, must end the exchange with an
        // empty body inside two seconds.
        closing.request_stop();
    });
    Text cookie;
    const auto start = std::chrono::steady_clock::now();
    const Bytes body =
        scriptedHttpRequest(sim->url("/slow?ms=5000"), "", "", cookie, nullptr, nullptr, nullptr,
                            false, 0, nullptr, {}, closing.get_token(), store);
    closer.join();
    EXPECT_EQ(body, "");
    EXPECT_LT(secondsSince(start), 2.0);
}

TEST_F(ScriptedRequest, LargeRepliesArriveWhole) {
    Text cookie, headers;
    Bytes body = scriptedHttpRequest(sim->url("/big?mb=100"), "", "", cookie, nullptr, nullptr,
                                     nullptr, false, 0, &headers, {}, {}, store);
    // All 100 MiB of 'x' must arrive, so no reply size limit applies at this size.
    EXPECT_EQ(body.size(), 100u * 1024 * 1024);
    EXPECT_EQ(body.find_first_not_of('x'), Bytes::npos);

    body = scriptedHttpRequest(sim->url("/long-header?kb=64"), "", "", cookie, nullptr, nullptr,
                               nullptr, false, 0, &headers, {}, {}, store);
    EXPECT_EQ(body, "long header");
    // A single 64 KiB header line is kept whole in the header text.
    EXPECT_NE(headers.find("X-Long: " + std::string(64 * 1024, 'h') + "\r\n"), Text::npos);

    body = scriptedHttpRequest(sim->url("/empty"), "", "", cookie, nullptr, nullptr, nullptr, false,
                               0, &headers, {}, {}, store);
    EXPECT_EQ(body, "");
    // An empty body is a success here, and only the header text tells it apart from a failure.
    EXPECT_NE(headers.find("Content-Length: 0"), Text::npos);
}

TEST_F(ScriptedRequest, UsesTheSystemCookieStoreByDefault) {
    systemCookieStore().clear();
    systemCookieStore().setCookie("127.0.0.1", "sys", "1");
    Text cookie;
    // Without the trailing arguments the call reads and writes the system store, so that store is
    // cleared around the test to keep other tests unaffected.
    scriptedHttpRequest(sim->url("/cookies?c=got%3D2"), "", "", cookie);
    EXPECT_EQ(cookie, "sys=1; got=2;");
    EXPECT_EQ(systemCookieStore().cookies("127.0.0.1"), "sys=1; got=2");
    systemCookieStore().clear();
}

TEST_F(ScriptedRequest, DefaultAndPlatformTimeoutsOutlastASlowReply) {
    // 0 stands for 15 s and -1 for the request object's own limits; both wait out 1.2 s.
    Bytes zero, own;
    // The two calls run on separate threads so that both 1.2 s waits overlap.
    std::thread a([&] {
        Text cookie;
        zero = scriptedHttpRequest(sim->url("/slow?ms=1200"), "", "", cookie, nullptr, nullptr,
                                   nullptr, false, 0, nullptr, {}, {}, store);
    });
    std::thread b([&] {
        Text cookie;
        own = scriptedHttpRequest(sim->url("/slow?ms=1200"), "", "", cookie, nullptr, nullptr,
                                  nullptr, false, -1, nullptr, {}, {}, store);
    });
    a.join();
    b.join();
    EXPECT_EQ(zero, "slow");
    EXPECT_EQ(own, "slow");
}
