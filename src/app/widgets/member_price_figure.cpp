/*
 * Takes the bill's box out of its grid cell and puts in its place a row holding the box, stretched
 * to take the spare width, then a large bold member-price label and a smaller dimmed normal-price
 * label. The constructor expects the box to already sit in the grid; show() afterwards only hides,
 * clears or fills the two labels.
 */
#include "app/widgets/member_price_figure.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace cuemora {

MemberPriceFigure::MemberPriceFigure(QGridLayout* grid, QLineEdit* total) {
    int row = 0;
    int column = 0;
    int rows = 1;
    int columns = 1;
    // Read the box's cell, spans included, before removing it, so the new row takes exactly that
    // place.
    grid->getItemPosition(grid->indexOf(total), &row, &column, &rows, &columns);
    grid->removeWidget(total);
    auto* cell = new QWidget(total->parentWidget());
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    total->setParent(cell);
    line->addWidget(total, 1);
    m_big = new QLabel(cell);
    m_big->setObjectName(QStringLiteral("memberPriceLabel"));
    m_big->setAccessibleName(QStringLiteral("会员价"));
    QFont big = m_big->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_big->setFont(big);
    m_small = new QLabel(cell);
    m_small->setObjectName(QStringLiteral("normalPriceLabel"));
    m_small->setAccessibleName(QStringLiteral("原价"));
    QFont small = m_small->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_small->setFont(small);
    m_small->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(m_big);
    line->addWidget(m_small);
    grid->addWidget(cell, row, column, rows, columns);
    // Moving the box to a new parent hides it, so it is shown again here.
    total->show();
    // Starts with no member named, so both labels are hidden.
    show(std::nullopt, 0);
}

void MemberPriceFigure::show(std::optional<Fen> memberPrice, Fen normal) {
    m_big->setVisible(memberPrice.has_value());
    m_small->setVisible(memberPrice.has_value());
    // Cleared labels keep no stale figure for the next member.
    if (!memberPrice) {
        m_big->clear();
        m_small->clear();
        return;
    }
    m_big->setText(QStringLiteral("会员价 %1 元").arg(fenToText(*memberPrice)));
    m_small->setText(QStringLiteral("原价 %1 元").arg(fenToText(normal)));
}

} // namespace cuemora
