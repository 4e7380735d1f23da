#pragma once

#include "takings/takings_span.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class QSplitter;

namespace cuemora {

// The chart of a span of days beside its table: one bar a day, the time takings below and the
// goods takings stacked on them, with the axes, their labels and a legend. Drawn here with
// QPainter rather than with a chart library: the span's chart is all the program draws, and Qt's
// chart module is offered under terms this program cannot ship under.
class SpanChart : public QWidget {
    Q_OBJECT

public:
    explicit SpanChart(QWidget* parent = nullptr);
    // A chart put beside the span's table in `splitter`: the table as wide as its columns, the chart
    // the rest, never lower than `minimumHeight`.
    static SpanChart* besideTable(QSplitter* splitter, int minimumHeight);

    // The days to draw; the chart keeps a copy of the figures it needs.
    void setSpan(const TakingsSpan& span);

    // A label under the day axis: which day it names, its text, and where it is drawn.
    struct DayLabel {
        qsizetype day = 0; // index into the span's days
        QString text;
        QRect rect;
    };

    // What the chart draws at its present size; the same layout paintEvent uses.
    QString title() const { return QStringLiteral("每日收入（元）"); }
    QString timeName() const { return QStringLiteral("台费收入"); }
    QString goodsName() const { return QStringLiteral("商品收入"); }
    const QList<double>& timeValues() const { return m_time; }
    const QList<double>& goodsValues() const { return m_goods; }
    // The caption under the day labels: the month of a span within one month, else the span.
    const QString& dayAxisTitle() const { return m_dayAxisTitle; }
    // The caption as drawn at the present width: the span in figures where its words do not fit.
    QString shownDayAxisTitle() const;
    // Every label of the day axis, or every k-th day's when they would not fit side by side: never
    // a shortened label.
    QList<DayLabel> dayLabels() const;
    // The amounts on the value axis, from its bottom to its top.
    QList<double> amountTicks() const;
    // The area of the bars.
    QRect plotArea() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The smallest step of a round number that keeps the value axis at about five lines.
    double amountStep() const;
    double amountTop() const;
    double amountBottom() const;
    QString amountText(double amount) const;

    QList<double> m_time;
    QList<double> m_goods;
    QStringList m_dayTexts;
    QString m_dayAxisTitle;
    QString m_shortDayAxisTitle;
};

} // namespace cuemora
