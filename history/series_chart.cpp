#include "history/series_chart.h"

#include <QDate>
#include <QDateTime>
#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace korvalo::history {

QChart* seriesChart(const std::vector<SeriesDay>& days, const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    auto* xAxis = new QDateTimeAxis;
    xAxis->setFormat(QStringLiteral("MM-dd"));
    auto* yAxis = new QValueAxis;
    yAxis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Local midnight of each day, so the axis labels read the run dates in any time zone.
    const auto msecsOf = [](long long day) {
        return static_cast<qreal>(QDate(1970, 1, 1).addDays(day).startOfDay().toMSecsSinceEpoch());
    };
    const QColor colour(0x1f, 0x77, 0xb4);
    double low = 0, high = 0;
    bool any = false;
    // Each stretch of days with a value is its own line, so missing days stay gaps.
    for (const auto& segment : seriesSegments(days)) {
        auto* line = new QLineSeries;
        line->setPen(QPen(colour, 2));
        auto* dots = new QScatterSeries;
        dots->setColor(colour);
        dots->setMarkerSize(7);
        for (const SeriesDay* day : segment) {
            const double v = *day->point->value;
            line->append(msecsOf(day->dayNumber), v);
            dots->append(msecsOf(day->dayNumber), v);
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
        for (QAbstractSeries* s :
             {static_cast<QAbstractSeries*>(line), static_cast<QAbstractSeries*>(dots)}) {
            chart->addSeries(s);
            s->attachAxis(xAxis);
            s->attachAxis(yAxis);
        }
    }
    if (!days.empty()) {
        // One tick a day while they fit, each on a run date.
        const long long first = days.front().dayNumber - (days.size() == 1 ? 1 : 0);
        const long long last = days.back().dayNumber + (days.size() == 1 ? 1 : 0);
        xAxis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecsOf(first))),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecsOf(last))));
        const long long span = last - first;
        int ticks = static_cast<int>(span) + 1;
        for (int step = 2; ticks > 12; ++step)
            if (span % step == 0) ticks = static_cast<int>(span / step) + 1;
        xAxis->setTickCount(std::max(2, ticks > 12 ? 12 : ticks));
    }
    if (any) {
        const double margin =
            high > low ? (high - low) * 0.1 : std::max(1.0, std::fabs(high) * 0.1);
        // Figures that are never negative keep their axis at or above zero.
        yAxis->setRange(low >= 0 ? std::max(0.0, low - margin) : low - margin, high + margin);
        yAxis->applyNiceNumbers();
    }
    return chart;
}

}  // namespace korvalo::history
