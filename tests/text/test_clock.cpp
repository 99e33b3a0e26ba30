// Time text of the log and records, and the report dates of the queries.
#include <gtest/gtest.h>

#include "text/clock.h"
#include "text/code_page.h"

namespace korvalo {
namespace {

Text gbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

LocalDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return LocalDateTime{y, mo, d, h, mi, s};
}

// Each case is written in UTF-8 and converted with gbk(), so it is compared with the GBK text that
// timeText returns. Parts are dropped from the end only while they are zero: at 19:00:00 only the
// hour stays, and midnight exactly gives the date alone. A zero between non-zero parts is kept, so
// 7:00:09 still writes "0分".
TEST(TimeText, TrailingZeroPartsAreLeftOut) {
    struct Case {
        LocalDateTime t;
        const char* expected;  // UTF-8
    };
    const Case cases[] = {
        {at(2016, 2, 10, 19, 36, 39), "2016年2月10日19时36分39秒"},
        {at(2016, 2, 10, 19, 36, 0), "2016年2月10日19时36分"},
        {at(2016, 2, 10, 19, 0, 0), "2016年2月10日19时"},
        {at(2016, 2, 10, 0, 0, 0), "2016年2月10日"},
        {at(2016, 2, 10, 0, 0, 5), "2016年2月10日0时0分5秒"},
        {at(2016, 2, 10, 0, 5, 0), "2016年2月10日0时5分"},
        {at(2016, 2, 10, 7, 0, 9), "2016年2月10日7时0分9秒"},
        {at(2016, 2, 10, 7, 8, 0), "2016年2月10日7时8分"},
        {at(2009, 1, 5, 23, 59, 59), "2009年1月5日23时59分59秒"},
    };
    for (const Case& c : cases) EXPECT_EQ(timeText(c.t), gbk(c.expected)) << c.expected;
}

// Days are counted back on the calendar date, and the time of day plays no part. 2016-3-10 minus
// 30 days runs through February's 29 days to 2016-2-9. Leap years follow the century rule:
// 2000-3-1 minus one day is 2-29, but 1900-3-1 minus one day is 2-28. A negative count goes
// forward. Months and days have no leading zero.
TEST(ReportDate, DaysBackAcrossMonthsYearsAndLeapDays) {
    struct Case {
        LocalDateTime t;
        int daysBack;
        const char* expected;
    };
    const Case cases[] = {
        {at(2016, 5, 3, 12, 30, 1), 0, "2016-5-3"},
        {at(2016, 3, 10), 7, "2016-3-3"},  // the last week, first day
        {at(2016, 3, 10), 1, "2016-3-9"},  // the last week, last day
        {at(2016, 3, 10, 23, 59, 59), 30, "2016-2-9"},
        {at(2016, 3, 1), 1, "2016-2-29"},
        {at(2015, 3, 1), 1, "2015-2-28"},
        {at(2000, 3, 1), 1, "2000-2-29"},
        {at(1900, 3, 1), 1, "1900-2-28"},
        {at(2016, 1, 1), 1, "2015-12-31"},
        {at(2016, 1, 5, 0, 0, 1), 7, "2015-12-29"},
        {at(2016, 12, 31), 365, "2016-1-1"},
        {at(2017, 1, 1), 366, "2016-1-1"},
        {at(2016, 2, 28), -1, "2016-2-29"},
        {at(2016, 10, 10), 0, "2016-10-10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportDateText(c.t, c.daysBack), c.expected) << c.expected;
}

// The system clock must report a plausible local time; a second of 60 is allowed for a leap
// second.
TEST(SystemClock, GivesAValidLocalDate) {
    const LocalDateTime now = SystemClock().now();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
    EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
    EXPECT_TRUE(now.second >= 0 && now.second <= 60);
    // Going back zero days writes today's own date.
    EXPECT_EQ(reportDateText(now, 0), std::to_string(now.year) + "-" + std::to_string(now.month) +
                                          "-" + std::to_string(now.day));
}

}  // namespace
}  // namespace korvalo
