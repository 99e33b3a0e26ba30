// The line chart of a keyword's series: one line per stretch of days that have a value, so a
// missing day is a gap; dots on every run; the date axis ticks on run dates, with a day of room
// on either side so no dot sits on the chart's edge. Large figures are counted in 万 (or 亿),
// the value axis titled with the unit, and a dot under the mouse shows its date and value.
#pragma once

#include <QString>
#include <vector>

#include "history/series_days.h"

class QChart;

namespace korvalo::history {

QChart* seriesChart(const std::vector<SeriesDay>& days, const QString& title);

// The unit the value axis counts in for figures up to `largest` (in size): 1, 1e4 (万) or
// 1e8 (亿), and its name.
struct AxisUnit {
    double divisor = 1;
    QString name;
};
AxisUnit axisUnitFor(double largest);

// What the tool tip of a day's dot says: "2016-03-07\n1500（0.15万）".
QString seriesPointTip(const SeriesDay& day);

}  // namespace korvalo::history
