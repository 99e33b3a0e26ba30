// The time line under a page's progress bar: time spent so far and an estimate of the time
// left, from the share of keywords done.
#pragma once

#include "text/text.h"

namespace korvalo {

// "m:ss", or "h:mm:ss" from one hour on.
Text durationText(long long milliseconds);

// While running: "已用时 0:12，预计剩余 0:30" (the time left is the mean time per keyword so far
// times the keywords left), or "已用时 0:03，正在估算剩余时间" before the first keyword is done.
// After the run: "共用时 1:02".
Text runTimeText(long long elapsedMs, long long done, long long total, bool running);

}  // namespace korvalo
