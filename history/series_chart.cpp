#include "history/series_chart.h"

#include <QCursor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPen>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/qt_text.h"

namespace korvalo::history {

AxisUnit axisUnitFor(double largest) {
    largest = std::fabs(largest);
    if (largest >= 1e8) return {1e8, QStringLiteral("亿")};
    if (largest >= 1e4) return {1e4, QStringLiteral("万")};
    return {1, QString()};
}

QString seriesPointTip(const SeriesDay& day) {
    QString tip = toQString(day.date) + QLatin1Char('\n');
    if (!day.point || !day.point->value) return tip + QStringLiteral("无数据");
    tip += toQString(day.point->shown);
    const AxisUnit unit = axisUnitFor(*day.point->value);
    if (unit.divisor > 1)
        tip += QStringLiteral("（%1%2）")
                   .arg(QString::number(*day.point->value / unit.divisor, 'f', 2), unit.name);
    return tip;
}

QChart* seriesChart(const std::vector<SeriesDay>& days, const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    auto* xAxis = new QDateTimeAxis;
    xAxis->setFormat(QStringLiteral("MM-dd"));
    auto* yAxis = new QValueAxis;
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Local midnight of each day, so the axis labels read the run dates in any time zone.
    const auto msecsOf = [](long long day) {
        return static_cast<qreal>(QDate(1970, 1, 1).addDays(day).startOfDay().toMSecsSinceEpoch());
    };
    double largest = 0;
    for (const SeriesDay& day : days)
        if (day.point && day.point->value)
            largest = std::max(largest, std::fabs(*day.point->value));
    const AxisUnit unit = axisUnitFor(largest);
    // The labels count in the unit; the axis title names it (label formats take no Chinese).
    yAxis->setLabelFormat(QStringLiteral("%.4g"));
    if (unit.divisor > 1) yAxis->setTitleText(QStringLiteral("单位：") + unit.name);

    const QColor colour(0x1f, 0x77, 0xb4);
    double low = 0, high = 0;
    bool any = false;
    // The tip of each dot, by its place on the date axis.
    auto tips = std::make_shared<QHash<qint64, QString>>();
    // Each stretch of days with a value is its own line, so missing days stay gaps.
    for (const auto& segment : seriesSegments(days)) {
        auto* line = new QLineSeries;
        line->setPen(QPen(colour, 2));
        auto* dots = new QScatterSeries;
        dots->setColor(colour);
        dots->setMarkerSize(7);
        for (const SeriesDay* day : segment) {
            const double v = *day->point->value / unit.divisor;
            const qreal x = msecsOf(day->dayNumber);
            line->append(x, v);
            dots->append(x, v);
            tips->insert(static_cast<qint64>(x), seriesPointTip(*day));
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
        QObject::connect(
            dots, &QScatterSeries::hovered, chart, [tips](const QPointF& point, bool over) {
                if (over)
                    QToolTip::showText(QCursor::pos(), tips->value(static_cast<qint64>(point.x())));
                else
                    QToolTip::hideText();
            });
        for (QAbstractSeries* s :
             {static_cast<QAbstractSeries*>(line), static_cast<QAbstractSeries*>(dots)}) {
            chart->addSeries(s);
            s->attachAxis(xAxis);
            s->attachAxis(yAxis);
        }
    }
    if (!days.empty()) {
        // A day of room either side: the first and last dots never sit on the chart's edge.
        // One tick a day while they fit, each on a date.
        const long long first = days.front().dayNumber - 1;
        const long long last = days.back().dayNumber + 1;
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
            high > low ? (high - low) * 0.1 : std::max(1.0 / unit.divisor, std::fabs(high) * 0.1);
        // Figures that are never negative keep their axis at or above zero.
        yAxis->setRange(low >= 0 ? std::max(0.0, low - margin) : low - margin, high + margin);
        yAxis->applyNiceNumbers();
    }
    return chart;
}

}  // namespace korvalo::history
