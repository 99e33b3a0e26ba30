/*
 * Turns a report reply into a verdict, and builds the status texts of a run. checkReply tests in a
 * fixed order: transport failure, the expired-login text, HTTP status, an empty body, the item
 * key, rate-limit texts, and finally whether the body is JSON or a verification page. Every reason
 * and status text is built as GBK, since gbk converts each UTF-8 literal before it is joined to
 * the keyword or the reply text.
 */
#include "queries/failure_reasons.h"

#include "text/code_page.h"
#include "text/numbers.h"

namespace korvalo {
namespace {

Text gbk(std::string_view utf8) {
    return utf8ToGbk(Text(utf8));
}

// What an HTTP status means to a seller, with its number kept for whoever helps them.
Text statusReason(int status) {
    const char* meaning = "平台返回异常状态";
    // Exact codes are tested before the ranges that hold them: 404 gives its own meaning, while
    // 418 falls to the general 4xx text. Codes outside 300 to 599 keep the default.
    if (status == 429)
        meaning = "访问被限制";
    else if (status == 403)
        meaning = "访问被拒绝";
    else if (status == 401 || status == 407)
        meaning = "平台要求重新验证身份";
    else if (status == 404 || status == 410)
        meaning = "平台上找不到查询地址";
    else if (status == 408)
        meaning = "平台等待请求超时";
    else if (status >= 500 && status <= 599)
        meaning = "平台服务器出错";
    else if (status >= 400 && status <= 499)
        meaning = "平台拒绝了请求";
    else if (status >= 300 && status <= 399)
        meaning = "平台把请求转到了别处";
    // The number is appended in full-width brackets, e.g. 503 becomes 平台服务器出错（503）.
    return gbk(meaning) + gbk("（") + countText(status) + gbk("）");
}

// Texts platforms send when they throttle a client.
constexpr const char* kRateLimitTexts[] = {"操作过于频繁", "访问受限", "访问过于频繁",
                                           "请求过于频繁", "请稍后再试"};
// Marks of a verification page: slider and captcha widgets, the platform's punish page.
constexpr const char* kVerificationMarks[] = {"captcha", "slider", "punish",  "x5sec",
                                              "验证码",  "滑块",   "安全验证"};

bool holds(const Text& text, std::string_view utf8, bool ignoreCase = false) {
    const Text what = gbk(utf8);
    // A plain byte search first: long replies rarely hold the text at all, and where the
    // bytes are missing no match on character boundaries can exist either.
    if (!ignoreCase && std::string_view(text).find(what) == std::string_view::npos) return false;
    return find(text, what, 1, ignoreCase) != kNotFound;
}

char firstNonBlank(const Text& text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
    // Zero means the text is empty or holds only whitespace.
    return 0;
}

}  // namespace

ReplyCheck checkReply(const ReportReply& reply, const Text& decoded, std::string_view itemKey) {
    switch (reply.failure) {
        case ExchangeFailure::None:
            break;
        case ExchangeFailure::NoConnection:
            return {ReplyVerdict::Failed, gbk("无法连接平台")};
        case ExchangeFailure::TimedOut:
            return {ReplyVerdict::Failed, gbk("平台响应超时")};
        case ExchangeFailure::Cancelled:
            return {ReplyVerdict::Failed, gbk("已取消")};
        case ExchangeFailure::OtherHost:
            return {ReplyVerdict::RiskSignal, gbk("请求被转到了其他网址")};
        case ExchangeFailure::Broken:
            return {ReplyVerdict::Failed, gbk("数据接收中断")};
    }
    // Tested before the status, so an expired login is reported as such even when it arrives with
    // an error status.
    if (holds(decoded, "用户未登录或者登录过期")) return {ReplyVerdict::LoginExpired, {}};
    if (reply.status == 429) return {ReplyVerdict::RiskSignal, statusReason(429)};
    if (reply.status == 403) return {ReplyVerdict::RiskSignal, statusReason(403)};
    if (reply.status < 200 || reply.status >= 300)
        return {ReplyVerdict::Failed, statusReason(reply.status)};
    const char first = firstNonBlank(decoded);
    if (first == 0) return {ReplyVerdict::Failed, gbk("平台返回了空数据")};
    // Found items make the reply an answer before the rate-limit texts are searched, so words
    // inside data items cannot be taken for throttling.
    if (!itemKey.empty() && find(decoded, itemKey, 1, true) != kNotFound)
        return {ReplyVerdict::Answer, {}};
    for (const char* text : kRateLimitTexts)
        if (holds(decoded, text))
            return {ReplyVerdict::RiskSignal, gbk("平台提示“") + gbk(text) + gbk("”")};
    const bool json = first == '{' || first == '[';
    if (!json) {
        // A non-JSON body that starts with a tag, or that holds <html anywhere in any case, is
        // treated as a verification page.
        if (first == '<' || holds(decoded, "<html", true))
            return {ReplyVerdict::RiskSignal, gbk("平台返回了验证页面")};
        for (const char* mark : kVerificationMarks)
            if (holds(decoded, mark, true))
                return {ReplyVerdict::RiskSignal, gbk("平台返回了验证页面")};
        // Any other non-JSON body is a plain failure, not a pause.
        return {ReplyVerdict::Failed, gbk("返回的数据无法识别")};
    }
    // JSON without items and without a rate-limit text: the keyword simply has no data.
    return {ReplyVerdict::Answer, {}};
}

namespace jobtext {

Text keywordFailed(const Text& keyword, const Text& reason) {
    return gbk("关键词“") + keyword + gbk("”查询失败：") + reason;
}

Text riskPaused(const Text& keyword, const Text& reason) {
    return gbk("关键词“") + keyword + gbk("”触发平台风控（") + reason +
           gbk("），查询已暂停。请在登录窗口完成验证，然后点“继续查询”从该关键词继续");
}

Text askedAgain(const Text& keyword) {
    return gbk("正在重新查询---") + keyword;
}

Text finishedWithFailures(long long failed) {
    Text text = gbk("数据处理完毕");
    // For example, 3 failures give 数据处理完毕（3个关键词查询失败）.
    if (failed > 0) text += gbk("（") + countText(failed) + gbk("个关键词查询失败）");
    return text;
}

Text runEndText(long long failed, long long notAsked, bool loginRanOut) {
    // The count of keywords never asked is only shown when the login ran out and some were left.
    if (!loginRanOut || notAsked <= 0) return finishedWithFailures(failed);
    Text text = gbk("数据处理完毕（");
    if (failed > 0) text += countText(failed) + gbk("个关键词查询失败，");
    text += countText(notAsked) + gbk("个关键词未查询");
    // The login cause is only named when there were no failures. With 1 failed and 2 not asked,
    // the text is 数据处理完毕（1个关键词查询失败，2个关键词未查询）.
    if (failed == 0) text += gbk("：登录已失效");
    return text + gbk("）");
}

}  // namespace jobtext
}  // namespace korvalo
