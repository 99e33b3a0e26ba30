// One report request of a run and what follows from its reply: a failure is said in the status
// label (and noted for the run strip) and the run goes on; a risk signal pauses the run at this
// keyword until "继续查询" and then asks again (the delays of the rest of the run doubled); an
// expired login is reported and ends the run.
#pragma once

#include <string_view>

#include "queries/failure_reasons.h"
#include "queries/job_context.h"
#include "queries/pause_control.h"
#include "queries/report_exchange.h"
#include "queries/request_pacing.h"

namespace korvalo {

struct AskResult {
    enum Kind { Answer, Failed, End } kind = End;
    Text decoded;  // the reply percent-decoded (GBK), for an answer
};

struct AskContext {
    JobContext& job;
    RequestPacing& pacing;
    // Where a paused run waits: null for the batch page, whose "暂停"/"开始"/"结束" flags it
    // shares.
    PauseGate* gate = nullptr;
};

// A reply as a run first reads it: percent-decoded in UTF-8 mode (GBK) and judged.
struct ReadReply {
    Text decoded;
    ReplyCheck check;
};
ReadReply readReply(const ReportReply& reply, std::string_view itemKey);

// `itemKey`: the text every data item of the reply holds. `resetCaptionOnExpiry`: an expired
// login also turns the main window's caption back.
AskResult askPlatform(const AskContext& ask, const Text& keyword, const Text& url,
                      const Text& bodySuffix, std::string_view itemKey, bool resetCaptionOnExpiry);

// The pause after a risk signal, with `status` in the label meanwhile. True when the run goes
// on ("继续查询", or the menu's "开始"); false on "结束" (batch page) or when the program closes.
bool pauseAfterRiskSignal(const AskContext& ask, const Text& status);

}  // namespace korvalo
