// The time line under a page's progress bar: time spent so far and an estimate of the time
// left, from the share of keywords done.
#pragma once

#include "text/text.h"

namespace korvalo {

// How far a run has come: keywords with an outcome of all, and the request delays still to
// come for the keywords left.
struct RunProgress {
    long long done = 0;
    long long total = 0;
    long long delayAheadMs = 0;
};

// "m:ss", or "h:mm:ss" from one hour on.
Text durationText(long long milliseconds);

// While running: "已用时 0:12，预计剩余 0:30" (the time left is the mean time a keyword's
// requests took so far, `delayedMs` of waits between requests left out, times the keywords
// left, plus `delayAheadMs`, the waits still to come), or "已用时 0:03，正在估算剩余时间"
// before the first keyword is done. After the run: "共用时 1:02".
Text runTimeText(long long elapsedMs, long long done, long long total, bool running,
                 long long delayedMs = 0, long long delayAheadMs = 0);

}  // namespace korvalo
