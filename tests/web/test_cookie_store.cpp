/*
 * Table-driven checks of how a URL maps to a cookie domain, how the in-memory store keeps,
 * replaces and hands out cookies per domain, how cookie texts merge, and how reply cookies and
 * unsendable items are filtered. Each table loop streams its input into the failure message, so a
 * failing row names itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "web/cookie_store.h"
#include "web/http_request.h"
#include "web/reply_cookies.h"

using namespace korvalo;

TEST(CookieDomain, HostReducedToLastTwoLabelsExceptAddressesAndSingleLabels) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://a.b.example.com/x?y=1", "example.com"},
        {"https://Subway.Simba.TAOBAO.com:443/bpenv/getLoginUserInfo.htm", "taobao.com"},
        {"subway.simba.taobao.com", "taobao.com"},
        {".taobao.com", "taobao.com"},
        {"taobao.com", "taobao.com"},
        {"http://127.0.0.1:8080/item.htm", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"http://localhost:99/a", "localhost"},
        {"intranet", "intranet"},
        {"http://[::1]:8080/x", "[::1]"},
        {"http://1.2.3.example.com/", "example.com"},
        {"", ""},
    };
    for (const auto& [url, domain] : cases) EXPECT_EQ(cookieDomainOf(url), domain) << url;
}

TEST(CookieStore, KeepsInsertionOrderPerDomainAndReplacesInPlace) {
    InMemoryCookieStore store;
    store.setCookie("http://www.example.com/", "b", "1");
    store.setCookie("example.com", "a", "2");
    store.setCookie("https://shop.example.com:8443/x", " c ", " 3 ");
    store.setCookie("http://other.org", "z", "9");
    store.setCookie("example.com", "b", "new");
    store.setCookie("example.com", "", "ignored");
    EXPECT_EQ(store.cookies("http://example.com"), "b=new; a=2; c=3");
    EXPECT_EQ(store.cookies("other.org"), "z=9");
    EXPECT_EQ(store.cookies("http://127.0.0.1"), "");

    // Removal is by exact name and leaves the order of the rest unchanged.
    store.removeCookie("example.com", "a");
    EXPECT_EQ(store.cookies("example.com"), "b=new; c=3");
    store.clear();
    EXPECT_EQ(store.cookies("example.com"), "");
}

// Names differing only in case, or containing another name, are separate cookies.
TEST(CookieStore, NamesAreComparedExactly) {
    InMemoryCookieStore store;
    store.setCookie("example.com", "sid", "1");
    store.setCookie("example.com", "SID", "2");
    store.setCookie("example.com", "xsid", "3");
    EXPECT_EQ(store.cookies("example.com"), "sid=1; SID=2; xsid=3");
}

// An httpOnly cookie appears only when cookies() is asked for request use. A plain write with the
// same name does not replace it, but an httpOnly write does.
TEST(CookieStore, HttpOnlyCookiesOnlyOnRequestAndSafeFromPlainWrites) {
    InMemoryCookieStore store;
    store.setCookie("example.com", "plain", "1");
    store.setCookie("example.com", "session", "secret", true);
    EXPECT_EQ(store.cookies("example.com"), "plain=1");
    EXPECT_EQ(store.cookies("example.com", true), "plain=1; session=secret");

    store.setCookie("example.com", "session", "forged");
    EXPECT_EQ(store.cookies("example.com", true), "plain=1; session=secret");
    store.setCookie("example.com", "session", "renewed", true);
    EXPECT_EQ(store.cookies("example.com", true), "plain=1; session=renewed");
}

// 200 cookies of a 100-byte value each join to more than 20000 bytes, all expected back in
// insertion order.
TEST(CookieStore, LargeCookieSetsAreReadWhole) {
    InMemoryCookieStore store;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "c" + std::to_string(i);
        const std::string value(100, char('a' + i % 26));
        store.setCookie("example.com", name, value);
        if (!expected.empty()) expected += "; ";
        expected += name + "=" + value;
    }
    EXPECT_GT(expected.size(), 20000u);
    EXPECT_EQ(store.cookies("example.com"), expected);
}

// Four threads each write 250 distinct names, 1000 cookies in all. Every value is "v", so each
// cookie adds exactly one '=' and the count shows no write was lost.
TEST(CookieStore, ConcurrentWritersAndReaders) {
    InMemoryCookieStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 250; ++i) {
                store.setCookie("example.com", "t" + std::to_string(t) + "_" + std::to_string(i),
                                "v");
                (void)store.cookies("example.com");
            }
        });
    }
    for (auto& th : threads) th.join();
    const Text all = store.cookies("example.com");
    EXPECT_EQ(std::count(all.begin(), all.end(), '='), 1000);
}

// mergeCookieText changes base in place and returns it, ending in ';' unless empty. For example,
// "a=1; b=2" plus "b=3;c=deleted" replaces b where it stands and drops c for its value "deleted",
// giving "a=1; b=3;".
TEST(CookieTextMerge, ReplacesByExactNameAppendsNewAndDropsDeleted) {
    struct Case {
        const char* base;
        const char* added;
        const char* merged;
    };
    const Case cases[] = {
        {"a=1; b=2", "b=3;c=deleted", "a=1; b=3;"},
        {"a=1; b=2;", "", "a=1; b=2;"},
        {"", "x=1", "x=1;"},
        {"", "", ""},
        {"  a=1  ", "  b=2 ", "a=1; b=2;"},
        // A name is never found inside another name or a value.
        {"ab=1; xb=2", "b=3", "ab=1; xb=2; b=3;"},
        {"a=b1", "b=2", "a=b1; b=2;"},
        {"SID=1", "sid=2", "SID=1; sid=2;"},
        // Values may hold "=".
        {"t=x=y", "t=p=q", "t=p=q;"},
        // Deleted and empty values leave the text.
        {"a=1; x=old; y=2", "x=deleted; y=", "a=1;"},
        {"a=1; b=2", "a=", "b=2;"},
        // Pieces without "=" in the new text are ignored.
        {"a=1", "junk; b=2", "a=1; b=2;"},
        // Empty pieces of the base stay as entries.
        {"a=1;;b=2", "", "a=1; ; b=2;"},
        {"a=1; ;b=2", "c=3", "a=1; ; b=2; c=3;"},
    };
    // Both the return value and the changed base must equal the expected text.
    for (const Case& c : cases) {
        Text base = c.base;
        Text added = c.added;
        EXPECT_EQ(mergeCookieText(base, added), c.merged) << c.base << " + " << c.added;
        EXPECT_EQ(base, c.merged);
    }
}

// The added text is normalised too: trimmed and given a closing ';'.
TEST(CookieTextMerge, LeavesBothArgumentsTrimmedAndClosed) {
    Text base = " a=1 ";
    Text added = " b=2 ";
    mergeCookieText(base, added);
    EXPECT_EQ(base, "a=1; b=2;");
    EXPECT_EQ(added, "b=2;");
}

TEST(CookieDomain, OnlyRealAddressesCountAsIpAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://255.255.255.255/", "255.255.255.255"},
        {"http://0.0.0.0:1/", "0.0.0.0"},
        {"http://999.1.2.3/", "2.3"},
        {"256.0.0.1", "0.1"},
        {"1.2.3", "2.3"},
        {"1.2.3.4.5", "4.5"},
        {"1.2.3.1000", "3.1000"},
        {"http://[2001:db8::1]:8443/x", "[2001:db8::1]"},
        {"::1", "::1"},
        {"fe80::1:8080", "fe80::1:8080"},
    };
    for (const auto& [url, domain] : cases) EXPECT_EQ(cookieDomainOf(url), domain) << url;
}

// Any name or value holding CR, LF or a zero byte is refused. The refused "ok" rewrite leaves the
// stored "ok=1" in place.
TEST(CookieStore, RefusesCookiesThatCouldSplitARequestLine) {
    InMemoryCookieStore store;
    store.setCookie("example.com", "ok", "1");
    store.setCookie("example.com", "cr", "a\rX-Injected: 1");
    store.setCookie("example.com", "lf", "a\nb");
    store.setCookie("example.com", std::string("n\0ul", 4), "1");
    store.setCookie("example.com", "zero", std::string("a\0b", 3));
    store.setCookie("example.com", "ok", "2\r\n");
    EXPECT_EQ(store.cookies("example.com"), "ok=1");
}

// A line counts when it has no Domain, or a Domain equal to the host or one of its parents at a
// label boundary, ignoring case and a leading dot. That is why "obao.com" fails. With several
// Domain attributes the last decides, and an empty Domain acts as none. For an IPv4 host only the
// exact address counts. A CR or LF anywhere rejects the line.
TEST(ReplyCookies, DomainAttributeMustMatchTheReplyingHost) {
    struct Case {
        const char* host;
        const char* line;
        bool counts;
    };
    const Case cases[] = {
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Path=/", true},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Domain=taobao.com", true},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; domain=.Simba.TAOBAO.com; Path=/", true},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Domain=subway.simba.taobao.com", true},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Domain=evil.com", false},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Domain=obao.com", false},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Domain=x.subway.simba.taobao.com", false},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Domain=taobao.com; Domain=evil.com", false},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Domain=evil.com; Domain=taobao.com", true},
        {"subway.simba.taobao.com", "Set-Cookie: a=1; Domain=", true},
        {"taobao.com", "Set-Cookie: a=1; Domain=taobao.com", true},
        {"10.1.2.3", "Set-Cookie: a=1; Domain=10.1.2.3", true},
        {"10.1.2.3", "Set-Cookie: a=1; Domain=2.3", false},
        {"taobao.com", "Set-Cookie: a=1\rX-Injected: 1", false},
        {"taobao.com", "Set-Cookie: a=1; Path=/\nX", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replyCookieCounts(c.line, c.host), c.counts) << c.host << " " << c.line;
}

// Items holding CR, LF or a zero byte are dropped and the rest keep their spelling. A trailing ';'
// stays only when the remaining last item had one.
TEST(ReplyCookies, UnsendableItemsLeaveACookieText) {
    const std::pair<std::string, const char*> cases[] = {
        {"a=1; b=2;", "a=1; b=2;"},
        {"a=1; bad=x\ry; b=2;", "a=1; b=2;"},
        {"bad=\n; a=1", "a=1"},
        {"a=1; bad=\n", "a=1"},
        {std::string("a=1; z=\0; b=2", 13), "a=1; b=2"},
        {"only=\r", ""},
    };
    for (const auto& [text, sendable] : cases)
        EXPECT_EQ(withoutUnsendableCookies(text), sendable) << text;
}
