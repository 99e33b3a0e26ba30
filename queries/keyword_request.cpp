/*
 * Sends one report request and turns its reply into an AskResult. readReply decodes the body up to
 * its first zero byte and judges it, and askPlatform acts on the verdict. A failure is noted on
 * the JobContext and shown. An expired login goes through JobContext::loginExpired. A risk signal
 * informs the pacing, pauses through a PauseGate or the batch flags, and sends the request again
 * after resuming.
 */
#include "queries/keyword_request.h"

#include "queries/failure_reasons.h"
#include "queries/reply_fields.h"
#include "queries/report_exchange.h"
#include "queries/run_control.h"
#include "text/url_coding.h"

namespace korvalo {

bool pauseAfterRiskSignal(const AskContext& ask, const Text& status) {
    JobContext& job = ask.job;
    // Paused before the text is shown, so whatever reads the text finds the run paused.
    if (ask.gate) {
        ask.gate->close();
        job.setStatus(status);
        return ask.gate->waitWhileClosed([&job] { return job.cancelled(); });
    }
    // As "暂停" does; "开始" clears the flag, "结束" ends the run.
    requestPause();
    job.setStatus(status);
    QueryRunControl& s = queryRunControl();
    bool stopped = false;
    {
        std::unique_lock lock(s.flagsMutex);
        s.flagsChanged.wait(lock, [&] {
            return s.pauseFlag.load() != 1 || s.stopFlag.load() == 1 || job.cancelled();
        });
        // Unlike pausePoint, a set stop flag counts here even if the pause flag was cleared at the
        // same time.
        stopped = s.stopFlag.load() == 1;
    }
    // Cancellation takes precedence over a stop: nothing is written to the label.
    if (job.cancelled()) return false;
    if (stopped) {
        job.noteStopped();
        job.setStatus(jobtext::stoppedStatus());
        return false;
    }
    return true;
}

ReadReply readReply(const ReportReply& reply, std::string_view itemKey) {
    ReadReply read;
    // The body as text ends at its first zero byte; it is decoded where it stands.
    const std::string_view body(reply.body);
    // With no zero byte, find gives npos and substr keeps the whole body.
    read.decoded = percentDecode(body.substr(0, body.find('\0')), true);
    read.check = checkReply(reply, read.decoded, itemKey);
    return read;
}

AskResult askPlatform(const AskContext& ask, const Text& keyword, const Text& url,
                      const Text& bodySuffix, std::string_view itemKey, bool resetCaptionOnExpiry) {
    JobContext& job = ask.job;
    for (;;) {
        const ReportReply reply =
            sendReport(url, Text(kReportBodyPrefix), bodySuffix, job.stopToken());
        // Checked right after each request, so a transfer aborted by the stop token ends the run
        // without its reply being judged.
        if (job.cancelled()) return {AskResult::End, {}};
        auto [decoded, check] = readReply(reply, itemKey);
        switch (check.verdict) {
            case ReplyVerdict::Answer:
                return {AskResult::Answer, std::move(decoded)};
            case ReplyVerdict::Failed:
                job.noteFailure(keyword, check.reason);
                job.setStatus(jobtext::keywordFailed(keyword, check.reason));
                return {AskResult::Failed, {}};
            case ReplyVerdict::LoginExpired:
                // End is returned whether or not loginExpired finds the marker in the decoded
                // text.
                job.loginExpired(decoded, resetCaptionOnExpiry);
                return {AskResult::End, {}};
            case ReplyVerdict::RiskSignal:
                // The pacing hears of the signal first, so the delays after the resumed request
                // already account for it.
                ask.pacing.riskSignal();
                if (!pauseAfterRiskSignal(ask, jobtext::riskPaused(keyword, check.reason)))
                    return {AskResult::End, {}};
                job.setStatus(jobtext::askedAgain(keyword));
                // Leaves the switch, not the loop: the same url and body are sent again.
                break;  // asked again
        }
    }
}

}  // namespace korvalo
