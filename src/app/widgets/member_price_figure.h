#pragma once

#include "payments/money.h"

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace cuemora {

// The member's price as the big figure of a bill a member pays, beside the bill's box, with the
// normal price small after it: what the guest is asked for is what the operator reads first. Nothing
// shows while no member is named.
class MemberPriceFigure {
public:
    // Puts the figure beside `total`, in the cell of `grid` that holds it.
    MemberPriceFigure(QGridLayout* grid, QLineEdit* total);

    // The member's price, or none; `normal` is the bill of a guest without a card.
    void show(std::optional<Fen> memberPrice, Fen normal);

    QLabel* memberPrice() const { return m_big; }
    QLabel* normalPrice() const { return m_small; }

private:
    QLabel* m_big = nullptr;
    QLabel* m_small = nullptr;
};

} // namespace cuemora
