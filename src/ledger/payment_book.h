#pragma once

#include "ledger/ledger_database.h"
#include "ledger/member_book.h"
#include "payments/payment.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSqlQuery;

namespace cuemora {

// The payments of the room's database.
class PaymentBook {
public:
    enum class Result {
        Recorded,        // the payment and its parts (and a member's debit) are in the database
        AlreadyRecorded, // this session's payment was recorded before: nothing was done again
        Refused,         // refusal() says why; nothing was recorded
    };

    PaymentBook(LedgerDatabase& database, MemberBook& members);

    // Why a payment of these parts cannot be taken, in the operator's words; empty when it can:
    // the parts add up to the bill exactly, none is negative, cash covers its part when counted, a
    // voucher has its code, a 挂账 its name, a member card a member.
    static QString partsRefusal(const Payment& payment);

    // Records the payment in one transaction: the payment, its parts and, for a member card, the
    // debit of the member's balance with its ledger row. A session already recorded is never recorded
    // or debited again.
    Result Record(const Payment& payment);
    // Why a voucher of the payment cannot be taken: its code was used before in this room (a code is
    // good once), told with the day and the table of its use; empty when none was.
    QString voucherRefusal(const Payment& payment);
    // The same, as a part of the transaction the caller has begun on this database (a checkout on
    // the room server: the session closed, its takings row and its payment commit together).
    Result RecordInTransaction(const Payment& payment);
    const QString& refusal() const { return m_refusal; }

    // The checkout of that session has landed whole (its takings row and the register): a later
    // session of the table that began in the same second is another one. False when the database
    // did not take it; the start then finds it again (unfinishedTablePayments).
    bool MarkFinished(const QString& sessionKey);
    // The payments of tables whose checkout has not been marked finished, oldest first.
    QList<Payment> unfinishedTablePayments();

    std::optional<Payment> find(const QString& sessionKey);
    // The totals of the payments and top-ups of the days from `first` to `last`, both included.
    MethodTotals Totals(const QDate& first, const QDate& last);

private:
    // The rows of a payment; false with `already` set when the session was recorded before.
    bool write(const Payment& payment, bool* already);
    Result outcome(bool done, bool already);
    QString voucherRefusal(const Payment& payment, qint64 ownId);
    std::optional<Payment> read(QSqlQuery& q);

    LedgerDatabase& m_db;
    MemberBook& m_members;
    QString m_refusal;
};

} // namespace cuemora
