// Local date-time source and the two date texts built from it.
#pragma once

#include "text/text.h"

namespace korvalo {

struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
};

class SystemClock final : public Clock {
  public:
    LocalDateTime now() const override;
};

// 2016年2月10日19时36分39秒; trailing zero parts are left out (seconds, then minutes, hours).
Text timeText(const LocalDateTime& t);
// The date `daysBack` days before t, as 2016-5-3 (no zero padding).
Text reportDateText(const LocalDateTime& t, int daysBack);

}  // namespace korvalo
