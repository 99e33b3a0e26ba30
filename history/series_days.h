// A keyword's series laid out by calendar day: one entry for every day from its first run to
// its last, so a day without a run (or without a number) is a gap, never a zero.
#pragma once

#include <optional>
#include <vector>

#include "history/history_store.h"

namespace korvalo::history {

struct SeriesDay {
    Text date;                         // "2016-03-10"
    long long dayNumber = 0;           // days since 1970-01-01, for the chart's axis
    std::optional<SeriesPoint> point;  // the day's last run; empty on a day without one
};

// `points` oldest first (as keywordSeries gives them), of one place.
std::vector<SeriesDay> seriesByDay(const std::vector<SeriesPoint>& points);

// Runs of consecutive days that have a number: each becomes one line of the chart.
std::vector<std::vector<const SeriesDay*>> seriesSegments(const std::vector<SeriesDay>& days);

}  // namespace korvalo::history
