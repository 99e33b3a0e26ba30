// What a run is made of below the windows: telling failures, risk signals and answers apart
// (against the simulator where a real exchange shows it), the spread and back-off of the
// delays, the run record in the data folder's database and the time line under the bar.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <set>
#include <thread>

#include "queries/failure_reasons.h"
#include "queries/memory_run_queue.h"
#include "queries/progress_text.h"
#include "queries/query_run.h"
#include "queries/report_exchange.h"
#include "queries/request_pacing.h"
#include "text/code_page.h"
#include "text/url_coding.h"
#include "tools/simulator.h"
#include "web/http_request.h"

namespace korvalo {
namespace {

Text gbk(const std::string& utf8) {
    return utf8ToGbk(utf8);
}
std::string utf8(const Text& text) {
    return gbkToUtf8(text);
}

// What the platform does -> what the run makes of it, over real exchanges with the simulator.
TEST(ReplyCheck, SimulatorMisbehaviourIsToldApart) {
    sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    sim.state().addSessionCookie("cookie2", "c0ffee");
    sim.state().addToken("tk");
    httplib::Client control("127.0.0.1", sim.port());
    struct Case {
        const char* trouble;  // simulator switch for the next request ("" = none)
        ReplyVerdict verdict;
        const char* reason;  // UTF-8
    };
    const Case cases[] = {
        {"", ReplyVerdict::Answer, ""},
        {"verify", ReplyVerdict::RiskSignal, "平台返回了验证页面"},
        {"ratelimit", ReplyVerdict::RiskSignal, "平台提示“操作过于频繁”"},
        {"429", ReplyVerdict::RiskSignal, "访问被限制（429）"},
        {"403", ReplyVerdict::RiskSignal, "访问被拒绝（403）"},
        {"500", ReplyVerdict::Failed, "平台服务器出错（500）"},
        {"empty", ReplyVerdict::Failed, "平台返回了空数据"},
    };
    const std::string url = sim.url("/report/getAreaPerspective.htm?bidwordstr=%61");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trouble);
        const std::string query = *c.trouble ? std::string("trouble=") + c.trouble : "trouble=none";
        ASSERT_TRUE(control.Get("/sim/reports/config?" + query));
        Text cookie = "cookie2=c0ffee;";
        const ReportReply reply = exchangeReport(url, "sla=json&token=tk", cookie);
        const Text decoded = percentDecode(textOfBytes(reply.body), true);
        const ReplyCheck check = checkReply(reply, decoded, "area\":\"");
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(utf8(check.reason), c.reason);
    }
    // The login expired: told before any other reading of the reply.
    sim.state().clearSession();
    Text cookie = "cookie2=c0ffee;";
    const ReportReply expired = exchangeReport(url, "sla=json&token=tk", cookie);
    EXPECT_EQ(
        checkReply(expired, percentDecode(textOfBytes(expired.body), true), "area\":\"").verdict,
        ReplyVerdict::LoginExpired);

    // Nobody listening.
    Text none;
    const ReportReply refused = exchangeReport(
        "http://127.0.0.1:" + std::to_string(sim::closedLoopbackPort()) + "/r", "x", none);
    EXPECT_EQ(refused.failure, ExchangeFailure::NoConnection);
    EXPECT_EQ(utf8(checkReply(refused, {}, "area\":\"").reason), "无法连接平台");
}

TEST(ReplyCheck, RepliesWithItemsAreAnswersWhateverTheirWords) {
    const ReportReply ok{{}, 200, ExchangeFailure::None};
    // A related word may well read like a throttle text or a captcha mark.
    const Text withItems = gbk(R"({"result":[{"word":"操作过于频繁 captcha","click":"1"}]})");
    EXPECT_EQ(checkReply(ok, withItems, "word\":\"").verdict, ReplyVerdict::Answer);
    EXPECT_EQ(checkReply(ok, gbk(R"({"result":[]})"), "word\":\"").verdict, ReplyVerdict::Answer);
    EXPECT_EQ(checkReply(ok, gbk(R"({"msg":"访问受限"})"), "word\":\"").verdict,
              ReplyVerdict::RiskSignal);
    EXPECT_EQ(checkReply(ok, gbk("  <html><body>x</body></html>"), "word\":\"").verdict,
              ReplyVerdict::RiskSignal);
    const ReplyCheck garbage = checkReply(ok, gbk("Service busy"), "word\":\"");
    EXPECT_EQ(garbage.verdict, ReplyVerdict::Failed);
    EXPECT_EQ(utf8(garbage.reason), "返回的数据无法识别");
}

// A status keeps its number but says in Chinese what it means; no English reaches the seller.
TEST(ReplyCheck, StatusesSayWhatTheyMean) {
    const std::pair<int, const char*> cases[] = {
        {500, "平台服务器出错（500）"},       {502, "平台服务器出错（502）"},
        {503, "平台服务器出错（503）"},       {429, "访问被限制（429）"},
        {403, "访问被拒绝（403）"},           {404, "平台上找不到查询地址（404）"},
        {401, "平台要求重新验证身份（401）"}, {400, "平台拒绝了请求（400）"},
        {302, "平台把请求转到了别处（302）"}, {600, "平台返回异常状态（600）"},
    };
    for (const auto& [status, reason] : cases) {
        const ReportReply reply{gbk("{}"), status, ExchangeFailure::None};
        const std::string said = utf8(checkReply(reply, gbk("{}"), "word\":\"").reason);
        EXPECT_EQ(said, reason) << status;
        EXPECT_EQ(said.find("HTTP"), std::string::npos);
    }
}
// The report exchange sends what the scripted request sends, byte for byte, and keeps the
// cookies in step the same way.
TEST(ReportExchange, SendsWhatTheScriptedRequestSends) {
    sim::Simulator sim;
    ASSERT_TRUE(sim.start());
    const std::string url = sim.url("/report/getNetworkPerspective.htm?bidwordstr=%61");
    Text viaScripted = "cookie2=c0ffee; a=1;";
    scriptedHttpRequestText(url, "post", "sla=json&token=tk", viaScripted);
    Text viaReport = "cookie2=c0ffee; a=1;";
    const ReportReply reply = exchangeReport(url, "sla=json&token=tk", viaReport);
    EXPECT_EQ(reply.failure, ExchangeFailure::None);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(viaReport, viaScripted);

    const auto sent = sim.state().requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].method, sent[0].method);
    EXPECT_EQ(sent[1].query, sent[0].query);
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(sent[1].headers, sent[0].headers);
}

TEST(RequestPacing, SpreadAroundTheChosenDelayAndDoubledAfterSignals) {
    RequestPacing none(0, 7);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(none.nextDelayMs(), 0);

    RequestPacing pacing(3000, 7);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int d = pacing.nextDelayMs();
        EXPECT_GE(d, 2100);
        EXPECT_LE(d, 3900);
        seen.insert(d);
    }
    EXPECT_GT(seen.size(), 50u) << "requests must not tick like a clock";

    pacing.riskSignal();
    EXPECT_EQ(pacing.baseMs(), 6000);
    for (int i = 0; i < 20; ++i) EXPECT_GE(pacing.nextDelayMs(), 4200);
    for (int i = 0; i < 10; ++i) pacing.riskSignal();
    EXPECT_EQ(pacing.baseMs(), kMaxRequestDelayMs);

    none.riskSignal();  // a run without delay gets one once the platform pushes back
    EXPECT_EQ(none.baseMs(), kDelayAfterSignalMs);
}

TEST(QueryRun, KeepsWhatIsLeftAndWhatFailedAsItGoes) {
    MemoryRunQueue store;
    std::vector<std::pair<long long, long long>> progress;
    std::string runId;
    {
        QueryRun run(planOfKeywords({"a", "b", "c", "d"}, {"2016-3-9", "2016-3-9"}, 5000), &store,
                     "batch",
                     [&](const RunProgress& p) { progress.emplace_back(p.done, p.total); });
        runId = run.runId();
        run.done(0);
        run.publishProgress();
        run.failed(1, {"b", 2, 42});  // the second request of b failed; its row is 42
        run.partDone(2, {"c", 2, 43});
        run.publishProgress();
        // Held while it runs: not offered to anyone.
        EXPECT_FALSE(store.load("batch").has_value());

        EXPECT_EQ(progress, (std::vector<std::pair<long long, long long>>{{1, 4}, {2, 4}}));
        EXPECT_EQ(run.failedCount(), 1);
        const RunPlan retry = run.retryPlan();
        ASSERT_EQ(retry.tasks.size(), 1u);
        EXPECT_EQ(retry.tasks[0].firstRequest, 2);
        EXPECT_EQ(retry.tasks[0].row, 42u);
        EXPECT_EQ(retry.delayMs, 5000);
        EXPECT_EQ(retry.dates.start, "2016-3-9");
        EXPECT_EQ(retry.takesOver, runId);
        const RunPlan rest = run.unfinishedPlan();
        ASSERT_EQ(rest.tasks.size(), 2u);
        EXPECT_EQ(rest.tasks[0].keyword, "c");
        EXPECT_EQ(rest.tasks[0].firstRequest, 2);
        EXPECT_EQ(rest.tasks[1].keyword, "d");
    }
    // What the queue holds once the run has ended here: c and d are still to ask.
    const auto stored = store.load("batch");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->runId, runId);
    const RunPlan left = unfinishedPlanOf(*stored);
    ASSERT_EQ(left.tasks.size(), 2u);
    EXPECT_EQ(left.tasks[0].keyword, "c");
    EXPECT_EQ(left.delayMs, 5000);

    // Continuing takes the run over whole: a second continue of the same offer asks nothing.
    {
        QueryRun first(left, &store, "batch");
        EXPECT_FALSE(first.takenElsewhere());
        QueryRun second(left, &store, "batch");
        EXPECT_TRUE(second.takenElsewhere());
    }
}

TEST(ProgressText, ElapsedAndEstimate) {
    EXPECT_EQ(durationText(0), "0:00");
    EXPECT_EQ(durationText(61999), "1:01");
    EXPECT_EQ(durationText(3723000), "1:02:03");
    EXPECT_EQ(utf8(runTimeText(3000, 0, 10, true)), "已用时 0:03，正在估算剩余时间");
    // 2 of 5 in 12 s: 6 s each, 3 left.
    EXPECT_EQ(utf8(runTimeText(12000, 2, 5, true)), "已用时 0:12，预计剩余 0:18");
    EXPECT_EQ(utf8(runTimeText(62000, 5, 5, false)), "共用时 1:02");
    // The delays count: 1 of 2 asked in 0.05 s with a 3 s wait still to come is not "0:00";
    // and the waits so far are not taken for the time a keyword's requests take.
    EXPECT_EQ(utf8(runTimeText(50, 1, 2, true, 0, 3000)), "已用时 0:00，预计剩余 0:03");
    EXPECT_EQ(utf8(runTimeText(8000, 2, 4, true, 6000, 6000)), "已用时 0:08，预计剩余 0:08");
}

TEST(FinishedText, SaysHowManyFailed) {
    EXPECT_EQ(utf8(jobtext::finishedWithFailures(0)), "数据处理完毕");
    EXPECT_EQ(utf8(jobtext::finishedWithFailures(2)), "数据处理完毕（2个关键词查询失败）");
    EXPECT_EQ(utf8(jobtext::runEndText(1, 0, false)), "数据处理完毕（1个关键词查询失败）");
    EXPECT_EQ(utf8(jobtext::runEndText(0, 2, true)), "数据处理完毕（2个关键词未查询：登录已失效）");
    EXPECT_EQ(utf8(jobtext::runEndText(1, 2, true)),
              "数据处理完毕（1个关键词查询失败，2个关键词未查询）");
    // Keywords left by "结束" are the seller's own choice, not news.
    EXPECT_EQ(utf8(jobtext::runEndText(0, 2, false)), "数据处理完毕");
}

}  // namespace
}  // namespace korvalo
