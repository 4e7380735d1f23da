#include "app/widgets/register_presentation.h"

#include "checkout/checkout.h"
#include "checkout/table_glance.h"
#include "checkout/tariff.h"
#include "checkout/tariff_checkout.h"

#include <QBrush>

namespace cuemora {

namespace {

QColor mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

} // namespace

RegisterPresentation::RegisterPresentation(const TableRegister& tables, const Clock& clock)
    : m_tables(tables)
    , m_clock(clock) {}

QString RegisterPresentation::extraColumnCaption(int) const {
    return QStringLiteral("当前应付");
}

std::pair<int, int> RegisterPresentation::columnsDrawnFrom(int column) const {
    switch (column) {
    case RegisterColumn::InUse: // the tint of the whole row, and what it owes
        return {0, OwedColumn};
    case RegisterColumn::Seconds:
    case RegisterColumn::Price:
    case RegisterColumn::Rate:
    case RegisterColumn::GoodsTotal:
        return {OwedColumn, OwedColumn};
    default:
        return {1, 0}; // drawn from its own cell alone
    }
}

bool RegisterPresentation::changesTextsOnly(int column) const {
    // The seconds, the price, the rate and the goods move only what a table owes; a table opened
    // or freed changes the tint of its whole row.
    return column != RegisterColumn::InUse;
}

QColor RegisterPresentation::inUseTint(const QColor& background) {
    // Amber over a light background, a deep amber over a dark one: the text colour that suits the
    // background suits the tint as well.
    const bool light = background.lightnessF() >= 0.5;
    return mixed(background, light ? QColor(255, 190, 60) : QColor(150, 95, 0), light ? 0.45 : 0.55);
}

QColor RegisterPresentation::rowTint(const TableRegister& tables, int n, const QColor& background) {
    if (!tables.isInUse(n))
        return background;
    const bool light = background.lightnessF() >= 0.5;
    switch (packageAlert(tables, n)) {
    case PackageAlert::Soon:
        return mixed(background, light ? QColor(255, 120, 0) : QColor(160, 60, 0), light ? 0.5 : 0.6);
    case PackageAlert::Ended:
        return mixed(background, light ? QColor(230, 40, 40) : QColor(140, 20, 20), light ? 0.5 : 0.6);
    case PackageAlert::None:
        break;
    }
    return inUseTint(background);
}

QVariant RegisterPresentation::data(int row, int column, int role) const {
    if (!m_tables.isTable(row))
        return {};
    const GridStore& grid = m_tables.grid();
    switch (role) {
    case Qt::DisplayRole:
        if (column == RegisterColumn::Seconds) {
            // A paused table's clock stands, and says why.
            const bool paused = m_tables.pricing() != nullptr && m_tables.pricing()->isPaused(row);
            const QString left = packageLeftText(m_tables, row);
            return clockText(grid.cellText(row, column)) + (paused ? QStringLiteral(" 暂停") : QString()) +
                   (left.isEmpty() ? QString() : u' ' + left);
        }
        if (column == RegisterColumn::Start)
            return timeOfDayText(grid.cellText(row, column), m_clock.now().date());
        if (column == OwedColumn)
            return owedNowText(m_tables, row);
        return {};
    case Qt::ToolTipRole:
        if (column == RegisterColumn::Seconds) {
            const QString seconds = grid.cellText(row, column);
            return seconds.isEmpty() || clockText(seconds) == seconds ? seconds : seconds + QStringLiteral(" 秒");
        }
        if (column == OwedColumn)
            return m_tables.isInUse(row) ? QStringLiteral("共付：") + FillCheckout(m_tables, row).total : QString();
        return {}; // the grid's own: the whole text, the start time's date included
    case Qt::TextAlignmentRole:
        if (column == RegisterColumn::Seconds || column == OwedColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case Qt::BackgroundRole: {
        if (!m_tables.isInUse(row))
            return {};
        const QVariant own =
            column < grid.columnCount() ? grid.data(grid.index(row, column), GridStore::BackgroundRgbRole) : QVariant();
        return QBrush(rowTint(m_tables, row, fromColorRef(own.isValid() ? own.toUInt() : grid.defaultBackground())));
    }
    default:
        return {};
    }
}

} // namespace cuemora
