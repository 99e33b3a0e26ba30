/*
 * Formats run durations and the elapsed and remaining time line as GBK text.
 */
#include "queries/progress_text.h"

#include <algorithm>
#include <cstdio>

#include "text/code_page.h"

namespace korvalo {

Text durationText(long long milliseconds) {
    // Negative input counts as zero and milliseconds are truncated: 62,500 ms gives 1:02, and
    // 3,723,999 ms gives 1:02:03.
    const long long seconds = milliseconds < 0 ? 0 : milliseconds / 1000;
    char buffer[32];
    if (seconds >= 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", seconds / 60, seconds % 60);
    return buffer;
}

Text runTimeText(long long elapsedMs, long long done, long long total, bool running,
                 long long delayedMs, long long delayAheadMs) {
    if (!running) return utf8ToGbk("共用时 ") + durationText(elapsedMs);
    Text text = utf8ToGbk("已用时 ") + durationText(elapsedMs);
    if (done <= 0 || total <= 0) return text + utf8ToGbk("，正在估算剩余时间");
    // Example: 60 s elapsed with 20 s of delays, 4 of 10 done and 6 s of delays ahead gives 40000
    // / 4 * 6 + 6000 = 66000 ms, shown as 1:06; once all are done, the estimate is 0.
    const long long asking = std::max(0LL, elapsedMs - std::max(0LL, delayedMs));
    const long long left =
        done >= total ? 0 : asking / done * (total - done) + std::max(0LL, delayAheadMs);
    return text + utf8ToGbk("，预计剩余 ") + durationText(left);
}

}  // namespace korvalo
