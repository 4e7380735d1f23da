#include "app/widgets/span_chart.h"
#include "shell_fixture.h"

#include <QImage>

using namespace cuemora;

namespace {

// A span of `days` days from `from`, each day's figures growing with it, a few days without takings.
TakingsSpan spanOf(const QDate& from, int days) {
    TakingsSpan span;
    span.from = from;
    span.to = from.addDays(days - 1);
    for (int i = 0; i < days; ++i) {
        SpanDay day;
        day.day = from.addDays(i);
        day.state = i % 9 == 4 ? DayFileState::Missing : DayFileState::Read;
        day.time = day.state == DayFileState::Read ? 20.0 + i % 31 * 7.5 : 0.0;
        day.goods = day.state == DayFileState::Read ? i % 5 * 3.0 : 0.0;
        day.total = day.time + day.goods;
        span.days.append(day);
    }
    return span;
}

} // namespace

class TestSpanChart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    // The day labels stay readable at every length of span and every width the window gives the
    // chart: whole texts (never shortened), none overlapping another or leaving the chart, each
    // centred under its day's bar, every day's or every k-th day's from the first, and every day's
    // wherever they fit.
    void dayLabels_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("days");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("everyDay"); // each day has its label
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("axisTitle");
        QTest::newRow("1 day, narrowest") << QDate(2013, 5, 20) << 1 << QSize(240, 240) << true << "20"
                                          << "2013年5月";
        QTest::newRow("1 day, wide") << QDate(2013, 5, 20) << 1 << QSize(900, 400) << true << "20"
                                     << "2013年5月";
        QTest::newRow("10 days in a month") << QDate(2013, 5, 11) << 10 << QSize(480, 360) << true << "11"
                                            << "2013年5月";
        QTest::newRow("10 days over two months") << QDate(2013, 5, 27) << 10 << QSize(480, 360) << true << "5/27"
                                                 << "2013年5月27日 至 2013年6月5日";
        QTest::newRow("10 days over the new year, narrowest")
            << QDate(2012, 12, 27) << 10 << QSize(240, 240) << false << "2012/12/27"
            << "2012年12月27日 至 2013年1月5日";
        QTest::newRow("10 days over the new year, wide")
            << QDate(2012, 12, 27) << 10 << QSize(1200, 400) << true << "2012/12/27"
            << "2012年12月27日 至 2013年1月5日";
        QTest::newRow("62 days") << QDate(2013, 5, 1) << 62 << QSize(480, 360) << false << "5/1"
                                 << "2013年5月1日 至 2013年7月1日";
        QTest::newRow("62 days, narrowest") << QDate(2013, 5, 1) << 62 << QSize(240, 240) << false << "5/1"
                                            << "2013年5月1日 至 2013年7月1日";
        QTest::newRow("366 days of a leap year") << QDate(2012, 1, 1) << 366 << QSize(480, 360) << false << "1/1"
                                                 << "2012年1月1日 至 2012年12月31日";
        QTest::newRow("366 days over the new year, narrowest")
            << QDate(2012, 7, 1) << 366 << QSize(240, 240) << false << "2012/7/1"
            << "2012年7月1日 至 2013年7月1日";
        QTest::newRow("366 days, full screen") << QDate(2012, 1, 1) << 366 << QSize(1900, 900) << false << "1/1"
                                               << "2012年1月1日 至 2012年12月31日";
    }
    void dayLabels() {
        CUEMORA_SKIP_WITHOUT_FONTS();
        QFETCH(QDate, from);
        QFETCH(int, days);
        QFETCH(QSize, size);
        QFETCH(bool, everyDay);
        QFETCH(QString, firstLabel);
        QFETCH(QString, axisTitle);
        SpanChart chart;
        chart.resize(size);
        const TakingsSpan span = spanOf(from, days);
        chart.setSpan(span);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // Drawn once at this size, so that painting the layout is part of what is tested.
        const QImage drawn = chart.grab().toImage();
        QCOMPARE(drawn.size(), size * drawn.devicePixelRatio());

        QCOMPARE(chart.dayAxisTitle(), axisTitle);
        // Whole at every width: in words where they fit, in figures where they do not.
        const QString shownTitle = chart.shownDayAxisTitle();
        QVERIFY2(QFontMetrics(chart.font()).horizontalAdvance(shownTitle) <= size.width() - 16, qPrintable(shownTitle));
        QVERIFY(!shownTitle.contains(QChar(0x2026)));
        if (size.width() >= 480)
            QCOMPARE(shownTitle, axisTitle);
        const QList<SpanChart::DayLabel> labels = chart.dayLabels();
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.first().day, 0);
        QCOMPARE(labels.first().text, firstLabel);
        const qsizetype step = labels.size() > 1 ? labels[1].day - labels[0].day : days;
        QVERIFY(step >= 1);
        if (everyDay)
            QCOMPARE(labels.size(), qsizetype(days));
        const QRect plot = chart.plotArea();
        const double slot = double(plot.width()) / days;
        const QFontMetrics fm(chart.font());
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const SpanChart::DayLabel& label = labels[i];
            const QString context = QStringLiteral("label %1 \"%2\" at %3,%4 %5 wide")
                                        .arg(i)
                                        .arg(label.text)
                                        .arg(label.rect.x())
                                        .arg(label.rect.y())
                                        .arg(label.rect.width());
            QCOMPARE(label.day, i * step); // every k-th day, none skipped or doubled
            QVERIFY2(!label.text.contains(QChar(0x2026)) && !label.text.contains(QStringLiteral("...")),
                     qPrintable(context));
            // The whole text of the day, as the table names it in its own form.
            const QDate day = from.addDays(label.day);
            QVERIFY2(label.text == day.toString(QStringLiteral("d")) ||
                         label.text == day.toString(QStringLiteral("M/d")) ||
                         label.text == day.toString(QStringLiteral("yyyy/M/d")),
                     qPrintable(context));
            QVERIFY2(label.rect.width() >= fm.horizontalAdvance(label.text), qPrintable(context));
            QVERIFY2(QRect(QPoint(0, 0), size).contains(label.rect), qPrintable(context));
            QVERIFY2(label.rect.top() > plot.bottom(), qPrintable(context));
            const double centre = plot.left() + (double(label.day) + 0.5) * slot;
            QVERIFY2(std::abs(label.rect.center().x() - centre) <= 1.5, qPrintable(context));
            if (i > 0)
                QVERIFY2(labels[i - 1].rect.right() < label.rect.left(), qPrintable(context));
        }
        // Not sparser than needed: the step is at most about twice what the widest label needs.
        if (step > 1) {
            const QString format = firstLabel.count(u'/') == 2   ? QStringLiteral("yyyy/M/d")
                                   : firstLabel.count(u'/') == 1 ? QStringLiteral("M/d")
                                                                 : QStringLiteral("d");
            int widest = 0;
            for (const SpanDay& day : span.days)
                widest = std::max(widest, fm.horizontalAdvance(day.day.toString(format)));
            const double needed = widest + fm.horizontalAdvance(QLatin1Char('0'));
            QVERIFY2(
                double(step) * slot <= 2.1 * needed + slot,
                qPrintable(QStringLiteral("step %1 of %2 px a day, %3 px needed").arg(step).arg(slot).arg(needed)));
        }
        chart.hide();
    }

    // The bars stand on the figures given, stacked: the value axis reaches the highest day's time
    // and goods together in round steps, and the colours of both kinds reach the picture.
    void barsAndAmounts() {
        SpanChart chart;
        chart.resize(480, 360);
        TakingsSpan span = spanOf(QDate(2013, 5, 1), 3);
        span.days[0].time = 36.5;
        span.days[0].goods = 3;
        span.days[1].time = 0;
        span.days[1].goods = 0;
        span.days[2].time = 120;
        span.days[2].goods = 45;
        chart.setSpan(span);
        QCOMPARE(chart.timeValues(), (QList<double>{36.5, 0, 120}));
        QCOMPARE(chart.goodsValues(), (QList<double>{3, 0, 45}));
        const QList<double> ticks = chart.amountTicks();
        QCOMPARE(ticks.first(), 0.0);
        QVERIFY(ticks.last() >= 165.0);
        QVERIFY(ticks.size() >= 4 && ticks.size() <= 12);
        for (qsizetype i = 1; i < ticks.size(); ++i)
            QCOMPARE(ticks[i] - ticks[i - 1], ticks[1] - ticks[0]);
        const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect plot = chart.plotArea();
        auto seen = [&](QRgb colour) {
            for (int y = plot.top(); y <= plot.bottom(); ++y)
                for (int x = plot.left(); x <= plot.right(); ++x)
                    if (image.pixel(x, y) == colour)
                        return true;
            return false;
        };
        QVERIFY(seen(qRgb(0x2e, 0x7d, 0x32)));
        QVERIFY(seen(qRgb(0xf9, 0xa8, 0x25)));
    }

    // Nothing to show, or nothing taken: an axis of a few lines, no crash, nothing divided by zero.
    void emptyAndZeroSpans() {
        SpanChart chart;
        chart.resize(300, 260);
        chart.setSpan(TakingsSpan{});
        QVERIFY(chart.dayLabels().isEmpty());
        QVERIFY(!chart.grab().isNull());
        TakingsSpan zero = spanOf(QDate(2013, 5, 1), 5);
        for (SpanDay& day : zero.days)
            day.time = day.goods = day.total = 0;
        chart.setSpan(zero);
        QVERIFY(chart.amountTicks().size() >= 2);
        QCOMPARE(chart.amountTicks().first(), 0.0);
        QVERIFY(!chart.grab().isNull());
        // A refund larger than the day's time takings takes the axis below zero.
        zero.days[2].goods = -12;
        chart.setSpan(zero);
        QVERIFY(chart.amountTicks().first() <= -12.0);
        QVERIFY(!chart.grab().isNull());
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestSpanChart)
#include "test_span_chart.moc"
