#pragma once

#include "ledger/ledger_database.h"
#include "payments/money.h"
#include "takings/shift_cash.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

// The shifts of the room. One shift is open at a time: the next operator opens the next one after the
// handover. An open shift survives a restart (it is a row of the database, not a state in memory).
class ShiftBook {
public:
    explicit ShiftBook(LedgerDatabase& database);

    const QString& refusal() const { return m_refusal; }

    // The open shift, if any.
    std::optional<Shift> current();
    // 开班: refused while a shift is open, for an empty operator name, or a negative float.
    std::optional<Shift> Open(const QString& operatorName, Fen floatAmount, const QDateTime& at);
    // What the drawer should hold now: the float and every payment, top-up and refund since the open.
    ShiftFigures Figures(const Shift& shift, const QDateTime& upTo);
    // 交班: the counted cash kept beside the figures of this moment; the shift is closed.
    std::optional<Shift> Close(Fen countedCash, const QDateTime& at, const QString& closedBy);
    // The shifts opened on the day, oldest first: what a day close lists.
    QList<Shift> ShiftsOfDay(const QDate& day);

private:
    std::optional<Shift> shiftWhere(const QString& condition, const QVariantList& values);
    bool refuse(const QString& why);

    LedgerDatabase& m_db;
    QString m_refusal;
};

} // namespace cuemora
