/*
 * Lays a keyword's points, given oldest first, out as one entry per calendar day from the first
 * dated run to the last, filling skipped days with entries that have no point. seriesSegments then
 * cuts that day list into runs of consecutive days that have a number, one per line of the chart.
 */
#include "history/series_days.h"

#include <chrono>
#include <cstdio>

namespace korvalo::history {
namespace {

// Days since 1970-01-01 of "YYYY-MM-DD..."; false when the text is no date.
bool dayNumberOf(const Text& startedAt, long long& day) {
    int y = 0, m = 0, d = 0;
    // The widths read at most four, two and two digits, so "2016-03-07 12:00" gives 2016, 3 and 7,
    // and the text after the date is ignored.
    if (std::sscanf(startedAt.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return false;
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m),
                                           std::chrono::day(d)};
    // ok() refuses dates the scan alone accepts, such as month 13 or 02-30.
    if (!date.ok()) return false;
    // sys_days counts from 1970-01-01, so 1970-01-02 gives 1.
    day = std::chrono::sys_days(date).time_since_epoch().count();
    return true;
}

Text dateText(long long day) {
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

}  // namespace

std::vector<SeriesDay> seriesByDay(const std::vector<SeriesPoint>& points) {
    std::vector<SeriesDay> days;
    for (const SeriesPoint& point : points) {
        long long day = 0;
        if (!dayNumberOf(point.startedAt, day)) continue;
        // Dropping such a point keeps days in ascending order, which the gap filling below relies
        // on.
        if (!days.empty() && day < days.back().dayNumber) continue;  // not oldest first
        // Fills every skipped day: with day 10 last and a point on day 13, empty entries for 11
        // and 12 come before 13.
        while (!days.empty() && days.back().dayNumber + 1 < day)
            days.push_back({dateText(days.back().dayNumber + 1), days.back().dayNumber + 1, {}});
        if (!days.empty() && days.back().dayNumber == day)
            days.back().point = point;  // a later run of the same day wins
        else
            days.push_back({dateText(day), day, point});
    }
    return days;
}

std::vector<std::vector<const SeriesDay*>> seriesSegments(const std::vector<SeriesDay>& days) {
    std::vector<std::vector<const SeriesDay*>> segments;
    bool open = false;
    for (const SeriesDay& day : days) {
        // A day with a run but no number ends a segment just like a day without a run.
        const bool has = day.point && day.point->value;
        // A segment opens at the first day with a number after a gap, so days 1, 2, (gap), 4 give
        // [[1, 2], [4]].
        if (has && !open) segments.emplace_back();
        // The pointers point into days, so days must outlive the segments and must not grow or
        // shrink meanwhile.
        if (has) segments.back().push_back(&day);
        open = has;
    }
    return segments;
}

}  // namespace korvalo::history
