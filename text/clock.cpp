/*
 * Reads the local wall-clock time into a LocalDateTime with human-counted year and month, then
 * builds two texts from it: a GBK date-time with unit characters, and a dashed date some days
 * earlier.
 */
#include "text/clock.h"

#include <chrono>
#include <ctime>
#include <string>

namespace korvalo {

namespace {

// GBK bytes of the date-time units.
constexpr const char* kYear = "\xC4\xEA";    // 年
constexpr const char* kMonth = "\xD4\xC2";   // 月
constexpr const char* kDay = "\xC8\xD5";     // 日
constexpr const char* kHour = "\xCA\xB1";    // 时
constexpr const char* kMinute = "\xB7\xD6";  // 分
constexpr const char* kSecond = "\xC3\xEB";  // 秒

}  // namespace

LocalDateTime SystemClock::now() const {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The reentrant variants are used per platform; their argument orders differ.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    LocalDateTime t;
    // tm_year counts from 1900 and tm_mon from 0.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return t;
}

Text timeText(const LocalDateTime& t) {
    Text out = std::to_string(t.year) + kYear + std::to_string(t.month) + kMonth +
               std::to_string(t.day) + kDay;
    // The most precise nonzero part decides how much is printed, so inner zeros stay: 19:00:05
    // prints hour, 0 minutes and 5 seconds, 19:00:00 prints only the hour, and midnight prints the
    // date alone.
    if (t.second != 0) {
        out += std::to_string(t.hour) + kHour + std::to_string(t.minute) + kMinute +
               std::to_string(t.second) + kSecond;
    } else if (t.minute != 0) {
        out += std::to_string(t.hour) + kHour + std::to_string(t.minute) + kMinute;
    } else if (t.hour != 0) {
        out += std::to_string(t.hour) + kHour;
    }
    return out;
}

Text reportDateText(const LocalDateTime& t, int daysBack) {
    using namespace std::chrono;
    // Subtracting through sys_days carries across months and years: 2016-3-1 with daysBack 1 gives
    // 2016-2-29, and a negative daysBack moves forward.
    const year_month_day date{sys_days{year{t.year} / month{static_cast<unsigned>(t.month)} /
                                       day{static_cast<unsigned>(t.day)}} -
                              days{daysBack}};
    return std::to_string(static_cast<int>(date.year())) + "-" +
           std::to_string(static_cast<unsigned>(date.month())) + "-" +
           std::to_string(static_cast<unsigned>(date.day()));
}

}  // namespace korvalo
