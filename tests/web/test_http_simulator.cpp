/*
 * Tests the simulator itself. It checks that requests are recorded faithfully, that switches
 * change the product page, that session-cookie and token bookkeeping matches whole names and
 * values, and that the simulator can stop with a reply pending and start again. Requests are made
 * with accessPage, so these tests also depend on that call's header handling.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/web/simulator_fixture.h"
#include "web/page_access.h"

using namespace korvalo;

using korvalo::test::secondsSince;

TEST(Simulator, RecordsRequestsWithHeadersInArrivalOrder) {
    sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    accessPage({.url = sim.url("/echo?b=2&a=1"),
                .method = 1,
                .body = "x=1",
                .headerLines = "Zulu: z\r\nAlpha: a\r\nzulu-two: 2\r\n"});
    const auto r = sim.state().lastRequest("/echo");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "POST");
    EXPECT_EQ(r->query, "b=2&a=1");
    EXPECT_EQ(r->body, "x=1");
    ASSERT_GE(r->headers.size(), 4u);
    // Host comes first and the caller's lines follow in the order given, with the case of their
    // names kept. Lookup by name ignores case.
    EXPECT_EQ(r->headers[0].first, "Host");
    EXPECT_EQ(r->headers[1], (std::pair<std::string, std::string>{"Zulu", "z"}));
    EXPECT_EQ(r->headers[2], (std::pair<std::string, std::string>{"Alpha", "a"}));
    EXPECT_EQ(r->headers[3], (std::pair<std::string, std::string>{"zulu-two", "2"}));
    EXPECT_EQ(r->header("ALPHA"), "a");
    EXPECT_EQ(sim.state().requestCount("/echo"), 1u);
}

TEST(Simulator, SwitchesShapeTheProductPage) {
    sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    const std::string url = sim.url("/item.htm?&id=1");
    Text status;

    // Each setSwitches call replaces the previous set: the 502 does not carry over into the next
    // fetch, which still reports 200 OK.
    sim.state().setSwitches({.errorStatus = 502});
    EXPECT_EQ(accessPage({.url = url, .statusText = &status}), "simulated error");
    EXPECT_EQ(status, "502 Bad Gateway");

    sim.state().setSwitches({.emptyBody = true});
    EXPECT_EQ(accessPage({.url = url, .statusText = &status}), "");
    EXPECT_EQ(status, "200 OK");

    sim.state().setSwitches({.largeBodyBytes = 3 * 1024 * 1024});
    EXPECT_EQ(accessPage({.url = url}).size(), 3u * 1024 * 1024);

    sim.state().setSwitches({.delayMs = 3000});
    const auto start = std::chrono::steady_clock::now();
    // The three-second delay outlasts the one-second timeout, so the call ends with the 712
    // message and an empty page.
    EXPECT_EQ(accessPage({.url = url, .timeoutSeconds = 1, .statusText = &status}), "");
    EXPECT_EQ(status, pageErrorMessage(712));
    EXPECT_LT(secondsSince(start), 2.5);
}

TEST(Simulator, SessionCookiesAndTokens) {
    sim::SimulatorState state;
    EXPECT_FALSE(state.cookieHeaderHasSession("a=1"));
    state.addSessionCookie("sid", "s1");
    state.addSessionCookie("uid", "u1");
    // Every session cookie must be present under its exact name, in any order. A lone sid, or a
    // name that merely ends in sid, does not count.
    EXPECT_TRUE(state.cookieHeaderHasSession("x=0; uid=u1; sid=s1;"));
    EXPECT_FALSE(state.cookieHeaderHasSession("sid=s1"));
    EXPECT_FALSE(state.cookieHeaderHasSession("xsid=s1; uid=u1"));
    state.addToken("t-123");
    EXPECT_TRUE(state.isValidToken("t-123"));
    // Tokens match only as whole strings, and clearSession drops both the tokens and the session
    // cookies.
    EXPECT_FALSE(state.isValidToken("t-12"));
    state.clearSession();
    EXPECT_FALSE(state.isValidToken("t-123"));
    EXPECT_TRUE(state.sessionCookies().empty());
}

TEST(Simulator, StopsPromptlyWithAReplyPendingAndStartsAgain) {
    sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    EXPECT_FALSE(sim.start()) << "already running";
    std::thread client(
        [&] { accessPage({.url = sim.url("/slow?ms=10000"), .timeoutSeconds = 15}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    // stop must return well before the ten-second reply would end. The client thread then
    // finishes, and a new start on the stopped simulator succeeds.
    sim.stop();
    EXPECT_LT(secondsSince(start), 1.5);
    client.join();

    ASSERT_TRUE(sim.start());
    Text status;
    accessPage({.url = sim.url("/echo"), .statusText = &status});
    EXPECT_EQ(status, "200 OK");
}
