/*
 * Checks that seriesByDay lays timed points onto consecutive calendar dates, with empty days where
 * no run happened and the last run of a day kept. It also checks that seriesSegments splits those
 * days into stretches broken by days that have no value.
 */
#include "history/series_days.h"

#include <gtest/gtest.h>

namespace korvalo::history {
namespace {

// An empty optional stands for a run that produced no number.
SeriesPoint at(const char* startedAt, std::optional<double> value) {
    SeriesPoint p;
    p.startedAt = startedAt;
    p.value = value;
    return p;
}

TEST(SeriesDaysTest, MissingDaysAreGapsAndTheDaysLastRunWins) {
    const std::vector<SeriesDay> days = seriesByDay({
        at("2016-02-27 09:00:00", 1),
        at("2016-02-28 09:00:00", 2),
        at("2016-02-28 18:00:00", 3),   // same day, later: wins
        at("2016-03-02 09:00:00", 5),   // leap year: 2-29, 3-1 missing
        at("2016-03-03 09:00:00", {}),  // a run without a number
        at("2016-03-04 09:00:00", 7),
    });
    std::vector<std::string> dates;
    for (const SeriesDay& d : days) dates.push_back(d.date);
    EXPECT_EQ(dates,
              (std::vector<std::string>{"2016-02-27", "2016-02-28", "2016-02-29", "2016-03-01",
                                        "2016-03-02", "2016-03-03", "2016-03-04"}));
    EXPECT_EQ(days[1].point->value, 3);
    EXPECT_FALSE(days[2].point);
    // Day numbers count calendar days, so 2016-03-02 is four past 2016-02-27 across the leap day.
    EXPECT_EQ(days[4].dayNumber, days[0].dayNumber + 4);

    const auto segments = seriesSegments(days);
    // Three stretches: 02-27 to 02-28, then 03-02 alone between the missing 02-29 and 03-01 and
    // the valueless 03-03, then 03-04.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].size(), 2u);
    EXPECT_EQ(segments[1].size(), 1u);
    EXPECT_EQ(segments[1][0]->point->value, 5);
    EXPECT_EQ(segments[2][0]->date, "2016-03-04");
}

TEST(SeriesDaysTest, EmptySeriesHasNoDays) {
    EXPECT_TRUE(seriesByDay({}).empty());
    EXPECT_TRUE(seriesSegments({}).empty());
}

}  // namespace
}  // namespace korvalo::history
