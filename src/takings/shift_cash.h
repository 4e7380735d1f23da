#pragma once

#include "payments/money.h"
#include "takings/receipt.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

// The cash of one shift (班次), in fen: what the drawer should hold at the handover (交班).
//
// Every movement of money during the shift is one entry. A payment is what a guest handed over in
// one method (a bill paid in two methods is two entries); the change given back on it is always
// cash, from the drawer. A top-up of a member's stored value brings money in, a refund of a
// member's balance takes it out. Only cash passes through the drawer:
//
//     expected cash = float + cash taken + cash top-ups - cash refunds - change given
//
// and the difference of the handover is the cash counted minus the expected cash: below 0 the
// drawer is short, above 0 it is over.

// The method that is the drawer's own.
QString cashMethod(); // "现金"

enum class DrawerEntryKind { Payment, TopUp, Refund };

struct DrawerEntry {
    DrawerEntryKind kind = DrawerEntryKind::Payment;
    QString method;
    qint64 amount = 0; // fen, as handed over (or paid out for a refund)
    qint64 change = 0; // fen given back in cash on a payment
};

// The takings of one method during the shift: payments less the change given on them, top-ups
// less refunds.
struct MethodTakings {
    QString method;
    qint64 takings = 0;
    qint64 topUps = 0;
    qint64 refunds = 0;
};

struct ShiftFigures {
    qint64 floatAmount = 0;        // 备用金
    QList<MethodTakings> byMethod; // in the order the methods were first used; cash first when used
    qint64 cashTaken = 0;          // cash handed over by guests, change included
    qint64 cashTopUps = 0;
    qint64 cashRefunds = 0;
    qint64 changeGiven = 0;
    qint64 expectedCash = 0;
};

// One shift (班次), as the room's database keeps it: opened (开班) by an operator with the float in the drawer,
// closed (交班) with the cash counted. The figures of a closed shift are those computed at its close
// and kept with it, so a report printed again later says what the handover said.
struct Shift {
    qint64 id = 0;
    QString operatorName;
    QDateTime openedAt;
    Fen floatAmount = 0;
    QDateTime closedAt; // invalid while the shift is open
    QString closedBy;   // who counted the drawer
    Fen expectedCash = 0;
    Fen countedCash = 0;
    Fen difference = 0; // counted - expected: below 0 short
    QList<MethodTakings> byMethod;

    bool isOpen() const { return !closedAt.isValid(); }
};

ShiftFigures shiftFigures(qint64 floatAmount, const QList<DrawerEntry>& entries);

// The difference of a handover: counted - expected (negative: short).
qint64 drawerDifference(qint64 expectedCash, qint64 countedCash);

// Fen as the desk writes money: "36.5", "5", "-5", "0.05".
QString cashText(qint64 fen);
// Money typed by the operator (a float, a counted drawer): digits with at most two decimals,
// full-width digits accepted, blanks at the ends dropped, never negative; nothing for any other
// text, and for amounts beyond a hundred million yuan.
std::optional<qint64> typedCash(const QString& text);

// One handover as the shift report prints it.
struct ShiftReportInput {
    QString roomName; // empty gives defaultRoomName()
    QString operatorName;
    QDateTime openedAt;
    QDateTime closedAt;
    ShiftFigures figures;
    qint64 countedCash = 0;
};

// The shift report (交班单): who, from when to when, the takings by method, the drawer's sum from
// the float to the expected cash, the cash counted and the difference, and a line to sign.
Receipt shiftReport(const ShiftReportInput& input);

} // namespace cuemora
