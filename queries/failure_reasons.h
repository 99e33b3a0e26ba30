// What a report reply means for the run: an answer to read, a failure to report (with a short
// Chinese reason), a risk signal that pauses the run (a verification page, a rate-limit text,
// HTTP 429 or 403), or an expired login. And the texts the status label shows for each.
#pragma once

#include <string_view>

#include "queries/report_exchange.h"
#include "text/text.h"

namespace korvalo {

enum class ReplyVerdict { Answer, Failed, RiskSignal, LoginExpired };

struct ReplyCheck {
    ReplyVerdict verdict = ReplyVerdict::Answer;
    Text reason;  // GBK, empty for an answer or an expired login
};

// `decoded` is the reply body percent-decoded (GBK); `itemKey` the text every data item of
// this report holds (e.g. click":"), found with ASCII case ignored. A reply that holds items
// is an answer whatever words its items carry; a JSON reply without items is an answer too
// (the keyword has no data), unless it carries a rate-limit text.
ReplyCheck checkReply(const ReportReply& reply, const Text& decoded, std::string_view itemKey);

namespace jobtext {
// 关键词“K”查询失败：reason
Text keywordFailed(const Text& keyword, const Text& reason);
// 关键词“K”触发平台风控（reason），查询已暂停。请在登录窗口完成验证，然后点“继续查询”从该关键词继续
Text riskPaused(const Text& keyword, const Text& reason);
// 正在重新查询---K (after "继续查询" at a risk pause)
Text askedAgain(const Text& keyword);
// "数据处理完毕", or "数据处理完毕（N个关键词查询失败）" when N > 0
Text finishedWithFailures(long long failed);
// The end text of a run. After an expired login the keywords never asked are counted:
// "数据处理完毕（2个关键词未查询：登录已失效）", or with failures
// "数据处理完毕（1个关键词查询失败，2个关键词未查询）"; otherwise finishedWithFailures.
Text runEndText(long long failed, long long notAsked, bool loginRanOut);
}  // namespace jobtext

}  // namespace korvalo
