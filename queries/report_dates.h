// The date range and request delay that a query job derives from its two combo boxes.
#pragma once

#include "text/clock.h"
#include "text/text.h"

namespace korvalo {

struct DateRange {
    Text start;  // report date text, or empty when no date item is chosen
    Text end;
};

// Date combo items: 0 "昨天", 1 "前天", 2 "过去一周"; any other index (none chosen) gives
// two empty texts. Today is taken from the clock at the moment of the call.
DateRange dateRangeOfChoice(int choice, const Clock& clock);

// Delay combo items: 0 "无延时", 1 "延时3秒", 2 "延时5秒"; none chosen waits 0 ms.
int requestDelayMs(int choice);

}  // namespace korvalo
