// The line chart of a keyword's series: one line per stretch of days that have a value, so a
// missing day is a gap; dots on every run; the date axis ticks on run dates.
#pragma once

#include <QString>
#include <vector>

#include "history/series_days.h"

class QChart;

namespace korvalo::history {

QChart* seriesChart(const std::vector<SeriesDay>& days, const QString& title);

}  // namespace korvalo::history
