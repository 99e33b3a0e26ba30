// The login completion: the browser cookie read, the token cut and what lands in the session.
#include "login/login_completion.h"

#include <gtest/gtest.h>

#include <mutex>

#include "login/session.h"

namespace korvalo {
namespace {

const char kPlatform[] = "https://subway.simba.example.com";

// Snapshot of the process-wide session, copied under sessionLock so the token and the cookie are
// read together.
struct Session {
    Text token, cookie;
};
Session session() {
    std::lock_guard guard(sessionState().sessionLock);
    return {sessionState().sessionToken, sessionState().sessionCookie};
}
// Writes both session fields under the same lock; tests call it with empty strings at their end so
// one test's session never carries into the next.
void setSession(const Text& token, const Text& cookie) {
    std::lock_guard guard(sessionState().sessionLock);
    sessionState().sessionToken = token;
    sessionState().sessionCookie = cookie;
}

// Cookies come back joined by "; " in the order they were set, HttpOnly ones included; a value of
// "deleted" is dropped, another domain's cookie is left out, and an empty store gives "".
TEST(BrowserCookieRead, FullListFirstPlainAppendedDeletedDropped) {
    InMemoryCookieStore store;
    store.setCookie(kPlatform, "cna", "abc");
    store.setCookie(kPlatform, "_tb_token_", "t1", /*httpOnly=*/true);
    store.setCookie(kPlatform, "cookie2", "deleted");
    store.setCookie("https://other.example.org", "x", "1");
    EXPECT_EQ(browserCookieRead(store, kPlatform), "cna=abc; _tb_token_=t1");
    EXPECT_EQ(browserCookieRead(store, "http://www.example.com"), "cna=abc; _tb_token_=t1")
        << "the cookie domain is the last two labels";
    EXPECT_EQ(browserCookieRead(InMemoryCookieStore(), kPlatform), "");
}

// 200 cookies of about 45 bytes each make a list well over 3,000 bytes, every other one HttpOnly,
// and the whole list must come back unshortened.
TEST(BrowserCookieRead, NoSizeLimit) {
    InMemoryCookieStore store;
    Text expected;
    for (int i = 0; i < 200; ++i) {
        const Text name = "c" + std::to_string(i);
        store.setCookie(kPlatform, name, Text(40, 'v'), i % 2 == 0);
        expected += (i ? "; " : "") + name + "=" + Text(40, 'v');
    }
    EXPECT_GT(expected.size(), 3000u);
    EXPECT_EQ(browserCookieRead(store, kPlatform), expected);
}

// The token is the text after a quote, comma and "token":" up to the next "," marker, so only the
// first token counts; a token that is the last member or the first member yields "".
TEST(SessionToken, Cuts) {
    EXPECT_EQ(sessionTokenOf(R"({"nick":"a","token":"T1","x":"y"})"), "T1");
    EXPECT_EQ(sessionTokenOf(R"({"nick":"a","token":"T1","token":"T2","z":"1"})"), "T1");
    EXPECT_EQ(sessionTokenOf(R"({"nick":"a","token":"T1"})"), "") << "last member: no end marker";
    EXPECT_EQ(sessionTokenOf(R"({"token":"T1","x":"y"})"), "") << "no quote-comma before it";
    EXPECT_EQ(sessionTokenOf(""), "");
}

TEST(LoginUrls, FromThePlatformUrl) {
    EXPECT_EQ(loginInfoUrl("https://h.example.com"),
              "https://h.example.com/bpenv/getLoginUserInfo.htm");
    EXPECT_EQ(loginInfoUrl("http://127.0.0.1:8080/"),
              "http://127.0.0.1:8080/bpenv/getLoginUserInfo.htm");
    EXPECT_EQ(loginPageUrl("https://h.example.com"), "https://h.example.com/#!/login");
}

TEST(CompleteLogin, SuccessStoresTokenAndBrowserCookies) {
    InMemoryCookieStore store;
    store.setCookie(kPlatform, "sid", "s1", true);
    store.setCookie(kPlatform, "cna", "abc");
    Text sentUrl, sentCookie;
    bool lockHeld = false;
    // The callback stands in for the request: it records the URL and the cookie header it was
    // given, and try_lock failing shows that completeLogin held sessionLock during the request.
    const bool ok = completeLogin(kPlatform, store, [&](const Text& url, Text& cookie) {
        lockHeld = !sessionState().sessionLock.try_lock();
        sentUrl = url;
        sentCookie = cookie;
        cookie += "; merged=1";  // what a request merges in is replaced by the second read
        return Text(R"({"data":{"nick":"n","token":"TOK","a":"b"}})");
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(lockHeld);
    EXPECT_EQ(sentUrl, "https://subway.simba.example.com/bpenv/getLoginUserInfo.htm");
    // The header sent is the first browser read: HttpOnly sid, then cna, in set order.
    EXPECT_EQ(sentCookie, "sid=s1; cna=abc");
    EXPECT_EQ(session().token, "TOK");
    // "; merged=1" is absent, so the stored cookie comes from a fresh browser read after the
    // request, not from the header the callback changed.
    EXPECT_EQ(session().cookie, "sid=s1; cna=abc");
    setSession("", "");
}

// Each failure overwrites the earlier OLD session rather than leaving it in place.
TEST(CompleteLogin, FailuresReplaceTheOldSession) {
    setSession("OLD", "old=1");
    InMemoryCookieStore empty;
    // With no browser cookie the call reports failure, yet the reply's token TOK is stored and the
    // cookie becomes empty.
    EXPECT_FALSE(completeLogin(kPlatform, empty, [](const Text&, Text&) {
        return Text(R"({"nick":"n","token":"TOK","a":"b"})");
    })) << "no browser cookie";
    EXPECT_EQ(session().token, "TOK");
    EXPECT_EQ(session().cookie, "");

    setSession("OLD", "old=1");
    InMemoryCookieStore store;
    store.setCookie(kPlatform, "sid", "s1", true);
    // An empty reply counts as a failed request: the token becomes "" while the browser read
    // sid=s1 is still stored as the cookie.
    EXPECT_FALSE(completeLogin(kPlatform, store, [](const Text&, Text&) { return Text(); }))
        << "request failed";
    EXPECT_EQ(session().token, "");
    EXPECT_EQ(session().cookie, "sid=s1");
    setSession("", "");
}

}  // namespace
}  // namespace korvalo
