#include "app/widgets/span_chart.h"

#include "common/text_rules.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QSplitter>

#include <algorithm>
#include <array>
#include <cmath>

namespace cuemora {

namespace {

const QColor kTimeColor(0x2e, 0x7d, 0x32);
const QColor kGoodsColor(0xf9, 0xa8, 0x25);
constexpr int kMargin = 8;
// The lines of amounts the value axis aims at.
constexpr int kAmountLines = 5;

// The steps of the day axis's labels, in days: every day, then steps a reader counts in (a week,
// half a month, a month, a quarter ...), before any other number.
constexpr std::array<int, 15> kDaySteps{1, 2, 3, 5, 7, 10, 14, 15, 20, 30, 60, 90, 120, 180, 366};

} // namespace

SpanChart* SpanChart::besideTable(QSplitter* splitter, int minimumHeight) {
    auto* chart = new SpanChart(splitter);
    chart->setObjectName(QStringLiteral("spanChart"));
    chart->setAccessibleName(QStringLiteral("每日收入图"));
    chart->setMinimumSize(240, minimumHeight);
    splitter->addWidget(chart);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    return chart;
}

SpanChart::SpanChart(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpanChart::setSpan(const TakingsSpan& span) {
    m_time.clear();
    m_goods.clear();
    m_dayTexts.clear();
    // The labels must differ from one another and stay short: the day of the month within one month
    // (the month named under the axis), the month and the day within one year, the whole date across
    // the new year.
    const bool oneMonth = span.from.year() == span.to.year() && span.from.month() == span.to.month();
    const bool oneYear = span.from.year() == span.to.year();
    const QString format = oneMonth  ? QStringLiteral("d")
                           : oneYear ? QStringLiteral("M/d")
                                     : QStringLiteral("yyyy/M/d");
    for (const SpanDay& day : span.days) {
        m_time.append(day.time);
        m_goods.append(day.goods);
        m_dayTexts.append(day.day.toString(format));
    }
    m_shortDayAxisTitle.clear();
    if (span.days.isEmpty()) {
        m_dayAxisTitle.clear();
    } else if (oneMonth) {
        m_dayAxisTitle = QStringLiteral("%1年%2月").arg(span.from.year()).arg(span.from.month());
    } else {
        m_dayAxisTitle = QStringLiteral("%1 至 %2").arg(dayText(span.from), dayText(span.to));
        m_shortDayAxisTitle =
            QStringLiteral("%1 至 %2")
                .arg(span.from.toString(QStringLiteral("yyyy/M/d")), span.to.toString(QStringLiteral("yyyy/M/d")));
    }
    update();
}

QString SpanChart::shownDayAxisTitle() const {
    if (m_shortDayAxisTitle.isEmpty() ||
        QFontMetrics(font()).horizontalAdvance(m_dayAxisTitle) <= width() - 2 * kMargin)
        return m_dayAxisTitle;
    return m_shortDayAxisTitle;
}

QSize SpanChart::minimumSizeHint() const {
    return {240, 240};
}

QSize SpanChart::sizeHint() const {
    return {480, 360};
}

void SpanChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

double SpanChart::amountStep() const {
    double high = 0.0, low = 0.0;
    for (qsizetype i = 0; i < m_time.size(); ++i) {
        high = std::max(high, std::max(m_time[i], 0.0) + std::max(m_goods[i], 0.0));
        low = std::min(low, std::min(m_time[i], 0.0) + std::min(m_goods[i], 0.0));
    }
    const double range = high - low;
    if (!(range > 0.0) || !std::isfinite(range))
        return 1.0;
    // 1, 2 or 5 times a power of ten, the smallest that keeps the axis at about five lines.
    const double rough = range / kAmountLines;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    return 10.0 * power;
}

double SpanChart::amountTop() const {
    double high = 0.0;
    for (qsizetype i = 0; i < m_time.size(); ++i)
        high = std::max(high, std::max(m_time[i], 0.0) + std::max(m_goods[i], 0.0));
    const double step = amountStep();
    const double top = std::ceil(high / step) * step;
    // Nothing to show still gets an axis of a few lines, so that the chart does not look broken.
    return top > 0.0 ? top : step * kAmountLines;
}

double SpanChart::amountBottom() const {
    double low = 0.0;
    for (qsizetype i = 0; i < m_time.size(); ++i)
        low = std::min(low, std::min(m_time[i], 0.0) + std::min(m_goods[i], 0.0));
    const double step = amountStep();
    return std::floor(low / step) * step;
}

QList<double> SpanChart::amountTicks() const {
    QList<double> ticks;
    const double step = amountStep();
    const double top = amountTop();
    const qint64 lines = std::llround((top - amountBottom()) / step);
    for (qint64 i = 0; i <= lines && i <= 1000; ++i)
        ticks.append(amountBottom() + double(i) * step);
    if (ticks.isEmpty() || ticks.last() < top)
        ticks.append(top);
    return ticks;
}

QString SpanChart::amountText(double amount) const {
    const double step = amountStep();
    const int decimals = step >= 1.0 ? 0 : std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 6);
    QString text = QString::number(amount, 'f', decimals);
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

QRect SpanChart::plotArea() const {
    const QFontMetrics fm(font());
    int amountWidth = 0;
    for (const double tick : amountTicks())
        amountWidth = std::max(amountWidth, fm.horizontalAdvance(amountText(tick)));
    int dayWidth = 0;
    for (const QString& text : m_dayTexts)
        dayWidth = std::max(dayWidth, fm.horizontalAdvance(text));
    // The first and the last day's labels are centred under their bars: half of one reaches out of
    // the plot on either side, and must stay inside the widget.
    const int left = kMargin + std::max(amountWidth + 6, dayWidth / 2);
    const int right = width() - kMargin - dayWidth / 2;
    const int line = fm.height();
    const int top = kMargin + line + 6;         // the title
    int bottom = height() - kMargin - line - 6; // the legend
    bottom -= line + 4;                         // the day labels
    if (!m_dayAxisTitle.isEmpty())
        bottom -= line + 2; // the caption of the day axis
    return QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));
}

QList<SpanChart::DayLabel> SpanChart::dayLabels() const {
    QList<DayLabel> labels;
    const qsizetype count = m_dayTexts.size();
    if (count == 0)
        return labels;
    const QFontMetrics fm(font());
    const QRect plot = plotArea();
    const double slot = double(plot.width()) / double(count);
    int widest = 0;
    for (const QString& text : m_dayTexts)
        widest = std::max(widest, fm.horizontalAdvance(text));
    // A label needs its own width and the width of a digit between it and the next.
    const double needed = widest + fm.horizontalAdvance(QLatin1Char('0'));
    qsizetype step = 0;
    for (const int candidate : kDaySteps) {
        if (double(candidate) * slot >= needed) {
            step = candidate;
            break;
        }
    }
    if (step == 0)
        step = std::max<qsizetype>(1, qsizetype(std::ceil(needed / std::max(slot, 1e-6))));
    const int top = plot.bottom() + 4;
    for (qsizetype i = 0; i < count; i += step) {
        const int textWidth = fm.horizontalAdvance(m_dayTexts[i]);
        const int centre = plot.left() + int(std::lround((double(i) + 0.5) * slot));
        labels.append(DayLabel{i, m_dayTexts[i], QRect(centre - textWidth / 2, top, textWidth, fm.height())});
    }
    return labels;
}

void SpanChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const QRect plot = plotArea();
    const QColor ink = palette().color(QPalette::Text);
    const int line = fm.height();

    // The title.
    QFont titleFont = font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QRect(0, kMargin, width(), line), Qt::AlignHCenter | Qt::AlignVCenter, title());
    painter.setFont(font());

    // The value axis: a line of the grid at each amount, its label to the left.
    const double bottomAmount = amountBottom();
    const double span = amountTop() - bottomAmount;
    auto yOf = [&](double amount) {
        return double(plot.bottom()) - (amount - bottomAmount) / span * double(plot.height());
    };
    QColor grid = ink;
    grid.setAlpha(40);
    for (const double tick : amountTicks()) {
        const double y = yOf(tick);
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(ink);
        painter.drawText(QRectF(kMargin, y - line / 2.0, plot.left() - kMargin - 6, line),
                         Qt::AlignRight | Qt::AlignVCenter, amountText(tick));
    }

    // The bars: time takings from zero, goods takings stacked on them (a negative figure below zero).
    const qsizetype count = m_time.size();
    if (count > 0) {
        const double slot = double(plot.width()) / double(count);
        const double barWidth = slot >= 2.0 ? slot * 0.8 : slot;
        painter.setPen(Qt::NoPen);
        for (qsizetype i = 0; i < count; ++i) {
            const double x = plot.left() + double(i) * slot + (slot - barWidth) / 2.0;
            double up = 0.0, down = 0.0;
            const std::array<std::pair<double, QColor>, 2> parts{{{m_time[i], kTimeColor}, {m_goods[i], kGoodsColor}}};
            for (const auto& [amount, colour] : parts) {
                if (!std::isfinite(amount) || amount == 0.0)
                    continue;
                double& base = amount > 0.0 ? up : down;
                const double y0 = yOf(base);
                base += amount;
                const double y1 = yOf(base);
                painter.fillRect(QRectF(x, std::min(y0, y1), barWidth, std::abs(y1 - y0)), colour);
            }
        }
    }

    // The axes.
    painter.setPen(ink);
    painter.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.left(), plot.bottom()));
    painter.drawLine(QPointF(plot.left(), yOf(0.0)), QPointF(plot.right(), yOf(0.0)));
    painter.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));

    // The day labels, each with a tick above it.
    for (const DayLabel& label : dayLabels()) {
        const int x = label.rect.center().x();
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        painter.drawText(label.rect, Qt::AlignCenter, label.text);
    }
    const int y = plot.bottom() + 4 + line + 4;
    if (!m_dayAxisTitle.isEmpty()) {
        // Centred under the plot where it fits there, else under the whole chart.
        const QString caption = shownDayAxisTitle();
        const int captionWidth = fm.horizontalAdvance(caption);
        const int centre = captionWidth <= plot.width() ? plot.center().x() : width() / 2;
        painter.drawText(QRect(centre - captionWidth / 2, y, captionWidth, line), Qt::AlignCenter, caption);
    }

    // The legend, centred under all.
    const int box = std::max(8, line - 6);
    const int gap = fm.horizontalAdvance(QLatin1Char('0'));
    const int legendWidth =
        2 * (box + gap) + fm.horizontalAdvance(timeName()) + 3 * gap + fm.horizontalAdvance(goodsName());
    int x = (width() - legendWidth) / 2;
    const int legendTop = height() - kMargin - line;
    for (const auto& [name, colour] : {std::pair{timeName(), kTimeColor}, std::pair{goodsName(), kGoodsColor}}) {
        painter.fillRect(QRect(x, legendTop + (line - box) / 2, box, box), colour);
        x += box + gap;
        const int textWidth = fm.horizontalAdvance(name);
        painter.drawText(QRect(x, legendTop, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter, name);
        x += textWidth + 3 * gap;
    }
}

} // namespace cuemora
