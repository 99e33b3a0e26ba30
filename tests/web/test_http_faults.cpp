// The HTTP routines against a server that misbehaves: redirects off the platform, cookies for
// other hosts or holding line breaks, replies that stream slowly, stall or never end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/fault_server.h"
#include "web/cookie_store.h"
#include "web/curl_download.h"
#include "web/http_request.h"
#include "web/page_access.h"
#include "web/settings.h"

using namespace korvalo;
using namespace korvalo::test;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
  public:
    // The old value is copied because setenv may invalidate the pointer getenv returned. The name
    // is kept only as a pointer, so it must outlive the object.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Values travel as numbers in the "to" query parameter and are cast back in platformReply.
// SameAbsolute is reached through redirectTarget's default branch.
enum Target { OtherPort, OtherHost, OtherScheme, SameRelative, SameAbsolute };

// Any status not listed gets "Permanent Redirect", which these tests use only with 308.
const char* reasonOf(int status) {
    switch (status) {
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        default:
            return "Permanent Redirect";
    }
}

// Streams `pieces` pieces of 1 KiB, `everyMs` apart, under one announced length.
void stream(FaultConnection& c, long long pieces, long long everyMs) {
    // The header announces the full length up front, so the client keeps waiting for more. The
    // first piece goes at once and each later piece follows a pause; a stop ends the reply early.
    // With pieces=81 and every=500, 80 pauses take 40 s.
    const std::string piece(1024, 's');
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(pieces * 1024) +
                "\r\nConnection: close\r\n\r\n"))
        return;
    for (long long i = 0; i < pieces; ++i) {
        if (i > 0 && !c.pause(std::chrono::milliseconds(everyMs))) return;
        if (!c.send(piece)) return;
    }
}

// A body of `bytes` bytes, announced by Content-Length or sent in chunks of unknown total.
void sized(FaultConnection& c, std::size_t bytes, bool announce) {
    // Sent in 64 KiB blocks. In chunked mode each block is prefixed by its hex size, so 65536
    // bytes give "10000\r\n", and the last block may be shorter.
    const std::string block(64 * 1024, 'z');
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    head += announce ? "Content-Length: " + std::to_string(bytes) + "\r\n\r\n"
                     : std::string("Transfer-Encoding: chunked\r\n\r\n");
    if (!c.send(head)) return;
    while (bytes > 0) {
        const std::size_t n = std::min(bytes, block.size());
        std::string piece = announce ? block.substr(0, n) : [&] {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            return size + block.substr(0, n) + "\r\n";
        }();
        if (!c.send(piece)) return;
        bytes -= n;
    }
    // Only the chunked form needs the closing zero-size chunk.
    if (!announce) c.send("0\r\n\r\n");
}

class HttpFaults : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Every reply from this second server on its own port sets a cookie and says "elsewhere",
        // so any request it records shows a redirect left the platform.
        elsewhere = new FaultServer([](const FaultRequest&, FaultConnection& c) {
            c.send(rawReply("HTTP/1.1 200 OK", {"Set-Cookie: sid=stolen; Path=/"}, "elsewhere"));
        });
        platform = new FaultServer(platformReply);
        // Both servers live for the whole suite, and deleting them stops them through the
        // destructor.
        ASSERT_TRUE(elsewhere->start());
        ASSERT_TRUE(platform->start());
    }
    static void TearDownTestSuite() {
        delete platform;
        delete elsewhere;
    }
    void SetUp() override {
        // Clearing both logs makes request counts belong to the current test alone.
        platform->clearRequests();
        elsewhere->clearRequests();
    }

    static std::string redirectTarget(Target target) {
        switch (target) {
            case OtherPort:
                return elsewhere->url("/landing");
            case OtherHost:
                // Same server and port under the name "localhost": another host in the URL's
                // origin.
                return platform->url("/landing", "localhost");
            case OtherScheme:
                // An https URL aimed at the plain-text port, so only the scheme differs.
                return "https://127.0.0.1:" + std::to_string(platform->port()) + "/landing";
            case SameRelative:
                return "/landing";
            default:
                return platform->url("/landing");
        }
    }

    static void platformReply(const FaultRequest& r, FaultConnection& c) {
        const std::string path = r.path();
        if (path == "/landing") {
            c.send(rawReply("HTTP/1.1 200 OK", {}, "landed"));
        } else if (path == "/redirect") {
            // "code" picks the status and "to" the Location target. Every redirect also sets the
            // cookie "hop".
            const int status = int(r.number("code"));
            c.send(rawReply("HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status),
                            {"Location: " + redirectTarget(Target(r.number("to"))),
                             "Set-Cookie: hop=1; Path=/"},
                            "moved"));
        } else if (path == "/cookie-domains") {
            // Per the test using it, only plain, own and dotted count for host 127.0.0.1.
            c.send(rawReply("HTTP/1.1 200 OK",
                            {"Set-Cookie: plain=1; Path=/", "Set-Cookie: own=2; Domain=127.0.0.1",
                             "Set-Cookie: dotted=3; Path=/; domain=.127.0.0.1",
                             "Set-Cookie: sid=forged; Domain=evil.example; Path=/",
                             "Set-Cookie: part=4; Domain=0.0.1",
                             "Set-Cookie: late=5; Domain=127.0.0.1; Domain=evil.example"},
                            "cookies"));
        } else if (path == "/bad-cookies") {
            c.send(rawReply("HTTP/1.1 200 OK",
                            {"Set-Cookie: inj=v\rX-Injected: 1", "Set-Cookie: ok=1; Path=/",
                             "Set-Cookie: tail=1; Path=/\rX-Injected: 2"},
                            "cookies"));
        } else if (path == "/echo-cookie") {
            // Returns the Cookie header as the body, so a test reads what the client sent.
            c.send(rawReply("HTTP/1.1 200 OK", {}, r.header("Cookie")));
        } else if (path == "/stream") {
            stream(c, r.number("pieces"), r.number("every"));
        } else if (path == "/stall") {
            // Half the announced body, then nothing until the server stops.
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\nConnection: close\r\n\r\nfirst half");
            c.pause(std::chrono::minutes(5));
        } else if (path == "/sized") {
            sized(c, std::size_t(r.number("bytes")), r.number("announce") != 0);
        } else if (path == "/announce-only") {
            c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.number("bytes")) +
                   "\r\nConnection: close\r\n\r\n");
            // Only a head; the announced body never comes.
            c.pause(std::chrono::minutes(5));
        } else {
            c.send(rawReply("HTTP/1.1 404 Not Found", {}, "no such page"));
        }
    }

    static inline FaultServer* platform = nullptr;
    static inline FaultServer* elsewhere = nullptr;
    // Each test gets its own store, since gtest builds a new fixture object per test.
    InMemoryCookieStore store;
};

}  // namespace

TEST_F(HttpFaults, RedirectsAreFollowedOnlyWithinTheirOrigin) {
    struct Case {
        Target to;
        int status;
        bool followed;
        const char* landingMethod;  // how the followed request arrives
    };
    // 307 and 308 keep the method and body; 302 and 303 turn the POST into a body-less GET. Only
    // same-origin targets are followed.
    const Case cases[] = {
        {OtherPort, 307, false, ""},       {OtherHost, 307, false, ""},
        {OtherScheme, 302, false, ""},     {SameRelative, 307, true, "POST"},
        {SameAbsolute, 308, true, "POST"}, {SameRelative, 303, true, "GET"},
        {SameAbsolute, 302, true, "GET"},
    };
    for (const Case& c : cases) {
        // For example, "/redirect?to=3&code=307" redirects to the relative "/landing" with status
        // 307.
        const std::string url = platform->url("/redirect?to=" + std::to_string(int(c.to)) +
                                              "&code=" + std::to_string(c.status));
        const std::string target = redirectTarget(c.to);
        const std::string label = target + " " + std::to_string(c.status);
        for (bool pageAccess : {false, true}) {
            SCOPED_TRACE(label + (pageAccess ? " page access" : " scripted request"));
            platform->clearRequests();
            // The cookie text goes in and comes back with any cookies the redirect reply set.
            Text cookie = "session=abc", location, headers, status;
            Text result;
            if (pageAccess) {
                result = accessPage({.url = url,
                                     .method = 1,
                                     .body = "token=secret",
                                     .cookieText = &cookie,
                                     .responseHeaders = &headers,
                                     .location = &location,
                                     .statusText = &status});
            } else {
                result =
                    scriptedHttpRequestText(url, "post", "token=secret", cookie, nullptr, nullptr,
                                            &location, false, 0, &headers, {}, {}, store);
            }
            EXPECT_EQ(elsewhere->requests().size(), 0u) << "nothing leaves the platform";
            if (c.followed) {
                EXPECT_EQ(result, "landed");
                const auto requests = platform->requests();
                // Exactly two requests: the redirect itself and the followed landing request.
                ASSERT_EQ(requests.size(), 2u);
                EXPECT_EQ(requests[1].method, c.landingMethod);
                EXPECT_EQ(requests[1].body,
                          std::string(c.landingMethod) == "POST" ? "token=secret" : "");
                // The caller's cookie goes along on the followed request.
                EXPECT_NE(requests[1].header("Cookie").find("session=abc"), std::string::npos);
                if (pageAccess) {
                    EXPECT_EQ(status, "200 OK");
                }
            } else {
                // The redirect comes back as it came, for the caller to see.
                EXPECT_EQ(result, "moved");
                EXPECT_EQ(location, target);
                EXPECT_NE(headers.find("Location: " + target + "\r\n"), Text::npos) << headers;
                EXPECT_EQ(platform->requestCount("/landing"), 0u);
                if (pageAccess) {
                    EXPECT_EQ(status, std::to_string(c.status) + " " + reasonOf(c.status));
                    // Page access puts new cookies first without a trailing ';'; the scripted
                    // request appends them with one and also stores them under 127.0.0.1.
                    EXPECT_EQ(cookie, "hop=1; session=abc");
                } else {
                    EXPECT_EQ(cookie, "session=abc; hop=1;");
                    EXPECT_EQ(store.cookies("127.0.0.1"), "session=abc; hop=1");
                }
            }
            // The store is emptied so the next run starts without the "hop" cookie.
            store.clear();
        }
    }
}

TEST_F(HttpFaults, AReplySetsCookiesOnlyForItsOwnHost) {
    // Kept: no Domain, the host itself (with or without a leading dot). Left out: another
    // domain, a part of an IP address, and a cookie whose last Domain names another host.
    Text cookie, replyCookies;
    // Reply cookies are listed as "name=value; " each, and the cookie text gains a closing ';'.
    scriptedHttpRequest(platform->url("/cookie-domains"), "", "", cookie, &replyCookies, nullptr,
                        nullptr, false, 0, nullptr, {}, {}, store);
    EXPECT_EQ(replyCookies, "plain=1; own=2; dotted=3; ");
    EXPECT_EQ(cookie, "plain=1; own=2; dotted=3;");
    EXPECT_EQ(store.cookies("127.0.0.1"), "plain=1; own=2; dotted=3");

    cookie = "session=abc";
    accessPage({.url = platform->url("/cookie-domains"),
                .cookieText = &cookie,
                .responseCookies = &replyCookies});
    // Page access lists them without the trailing separator and merges them before the caller's
    // cookie.
    EXPECT_EQ(replyCookies, "plain=1; own=2; dotted=3");
    EXPECT_EQ(cookie, "plain=1; own=2; dotted=3; session=abc");
}

TEST_F(HttpFaults, CookiesHoldingLineBreaksOrZeroBytesAreNeitherKeptNorSent) {
    // A zero byte in a reply's head fails the whole exchange inside curl, so zero bytes can
    // only come from the store or the caller: stored ones cannot get in, a caller's is dropped
    // before sending.
    store.setCookie("127.0.0.1", "nul", std::string("a\0b", 3));
    // The store refuses both writes, so neither can ever be sent.
    store.setCookie("127.0.0.1", "lf", "a\nX-Injected: 3");
    // The caller's CR-bearing item is dropped, and only "mine=1;" reaches the server.
    Text cookie = "mine=1; cr=a\rX-Injected: 4";
    Text replyCookies;
    scriptedHttpRequest(platform->url("/bad-cookies"), "", "", cookie, &replyCookies, nullptr,
                        nullptr, false, 0, nullptr, {}, {}, store);
    EXPECT_EQ(platform->requests().back().header("Cookie"), "mine=1;");
    EXPECT_EQ(replyCookies, "ok=1; ");
    EXPECT_EQ(cookie, "mine=1; ok=1;");
    EXPECT_EQ(store.cookies("127.0.0.1"), "mine=1; ok=1");
    Text again;
    // A fresh empty cookie text still gets "mine=1; ok=1;", which shows the sent cookies come from
    // the store's entry for the host.
    EXPECT_EQ(scriptedHttpRequestText(platform->url("/echo-cookie"), "", "", again, nullptr,
                                      nullptr, nullptr, false, 0, nullptr, {}, {}, store),
              "mine=1; ok=1;");

    // The same filtering with the bad item placed first in the caller's text.
    cookie = "cr=a\rX-Injected: 4; mine=1";
    Text status;
    accessPage({.url = platform->url("/bad-cookies"),
                .cookieText = &cookie,
                .responseCookies = &replyCookies,
                .statusText = &status});
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(platform->requests().back().header("Cookie"), "mine=1");
    EXPECT_EQ(replyCookies, "ok=1");
    EXPECT_EQ(cookie, "ok=1; mine=1");
}

TEST_F(HttpFaults, AReplyThatKeepsArrivingIsReadWholePastTheTimeOut) {
    // 40 s of steady streaming under the default 15 s of the scripted request and a 15 s
    // time-out of page access: no wait is long, so nothing is cut.
    const std::string url = platform->url("/stream?pieces=81&every=500");
    Bytes scripted;
    Text status;
    Bytes page;
    const auto start = Clock::now();
    // Both clients read at the same time, so the whole test takes about 40 s rather than 80.
    std::thread other([&] {
        Text cookie;
        scripted = scriptedHttpRequest(url, "", "", cookie, nullptr, nullptr, nullptr, false, 0,
                                       nullptr, {}, {}, store);
    });
    accessPage({.url = url, .timeoutSeconds = 15, .statusText = &status, .bodyBytes = &page});
    other.join();
    EXPECT_GE(secondsSince(start), 40.0);
    EXPECT_EQ(scripted, std::string(81 * 1024, 's'));
    EXPECT_EQ(page, std::string(81 * 1024, 's'));
    EXPECT_EQ(status, "200 OK");
}

TEST_F(HttpFaults, AStallEndsAfterTheTimeOutAndAStopWithinASecond) {
    // The stall starts once "first half" is in; with 1 s per wait it ends about 1 s later.
    {
        Text cookie;
        const auto start = Clock::now();
        const Bytes body = scriptedHttpRequest(platform->url("/stall"), "", "", cookie, nullptr,
                                               nullptr, nullptr, false, 1, nullptr, {}, {}, store);
        // The scripted request hands out nothing from the cut reply.
        EXPECT_EQ(body, "");
        EXPECT_GE(secondsSince(start), 0.9);
        EXPECT_LT(secondsSince(start), 2.5);
    }
    {
        Text status;
        const auto start = Clock::now();
        const Text page = accessPage(
            {.url = platform->url("/stall"), .timeoutSeconds = 1, .statusText = &status});
        // Page access returns the part that arrived before the stall.
        EXPECT_EQ(page, "first half");
        EXPECT_GE(secondsSince(start), 0.9);
        EXPECT_LT(secondsSince(start), 2.5);
    }
    // A stop in the middle of a steady stream.
    for (bool pageAccess : {false, true}) {
        // The stop fires after 1.5 s in a stream of about 20 s (100 pieces, 200 ms apart). Each
        // client must return within 1 s of it.
        std::stop_source closing;
        Clock::time_point stoppedAt;
        std::thread closer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            stoppedAt = Clock::now();
            closing.request_stop();
        });
        const std::string url = platform->url("/stream?pieces=100&every=200");
        // The preset "x" shows whether the result was overwritten; the scripted request must leave
        // it empty.
        Text result = "x";
        if (pageAccess) {
            result = accessPage({.url = url, .cancel = closing.get_token()});
        } else {
            Text cookie;
            result = scriptedHttpRequestText(url, "", "", cookie, nullptr, nullptr, nullptr, false,
                                             0, nullptr, {}, closing.get_token(), store);
        }
        closer.join();
        EXPECT_LT(secondsSince(stoppedAt), 1.0) << pageAccess;
        if (!pageAccess) {
            EXPECT_EQ(result, "");
        }
    }
}

TEST_F(HttpFaults, RepliesOverTheSizeCapAreFailedReads) {
    // The cap is set to 1 MiB: exactly 1 MiB passes and one byte more fails, announced or chunked.
    const ScopedVariable cap(kMaxReplyVariable, "1");
    const std::size_t mib = 1024 * 1024;
    ASSERT_EQ(maxReplyBytes(), mib);
    struct Case {
        std::string path;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"/sized?announce=1&bytes=" + std::to_string(mib), true},
        {"/sized?announce=0&bytes=" + std::to_string(mib), true},
        {"/sized?announce=1&bytes=" + std::to_string(mib + 1), false},
        {"/sized?announce=0&bytes=" + std::to_string(mib + 1), false},
        {"/sized?announce=0&bytes=" + std::to_string(64 * mib), false},
        // Refused on the announcement alone, long before the 15 s time-out.
        {"/announce-only?bytes=" + std::to_string(10 * 1024 * mib), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = platform->url(c.path);
        const auto start = Clock::now();
        // Outputs are preset to "x" to see which routines clear them on failure and which leave
        // them untouched.
        Text cookie, headers = "x";
        const Bytes scripted = scriptedHttpRequest(url, "", "", cookie, nullptr, nullptr, nullptr,
                                                   false, 0, &headers, {}, {}, store);
        Text status;
        Bytes pageBytes = "x";
        const Text page = accessPage({.url = url, .statusText = &status, .bodyBytes = &pageBytes});
        const Bytes downloaded = downloadBytes(url, 15);
        // All three reads together stay well under their 15 s time-outs.
        EXPECT_LT(secondsSince(start), 10.0);
        if (c.whole) {
            EXPECT_EQ(scripted, std::string(mib, 'z'));
            EXPECT_EQ(page, std::string(mib, 'z'));
            EXPECT_EQ(status, "200 OK");
            EXPECT_EQ(downloaded.size(), mib);
        } else {
            EXPECT_EQ(scripted, "");
            EXPECT_EQ(headers, "");
            EXPECT_EQ(page, "");
            EXPECT_EQ(status, pageErrorMessage(713));
            EXPECT_EQ(pageBytes, "x") << "no cut body is handed out";
            EXPECT_EQ(downloaded, "");
        }
    }
}

TEST(ReplySizeCap, IsAWholeNumberOfMiBWith256AsDefault) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 256}, {"1", 1}, {"512", 512}, {"0", 256}, {"-5", 256}, {"12x", 256},
    };
    for (const auto& [value, mib] : cases) {
        const ScopedVariable cap(kMaxReplyVariable, value);
        EXPECT_EQ(maxReplyBytes(), mib * 1024 * 1024) << value;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Built only without address or thread sanitizer. The peak is reset before the read, and its
// growth while reading 64 MiB must stay under 192 MiB. The test is skipped where /proc gives no
// figure.
TEST_F(HttpFaults, ReadingAReplyTakesASmallMultipleOfItsSize) {
    // 64 MiB in chunks of unknown total (the worst case for growing the buffer), read as text
    // the way the report queries read it.
    const std::size_t size = 64u * 1024 * 1024;
    const std::string url = platform->url("/sized?announce=0&bytes=" + std::to_string(size));
    resetPeakResident();
    const std::size_t before = peakResidentBytes();
    if (before == 0) GTEST_SKIP() << "no peak memory figure on this system";
    Text cookie;
    const Text text = scriptedHttpRequestText(url, "", "", cookie, nullptr, nullptr, nullptr, false,
                                              0, nullptr, {}, {}, store);
    const std::size_t grown = peakResidentBytes() - before;
    EXPECT_EQ(text.size(), size);
    EXPECT_LT(grown, 3 * size) << grown / (1024 * 1024) << " MiB";
}
#endif
