#pragma once

#include "payments/payment.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace cuemora {

class LiveRoom;
class RoomParts;

// The recovery desk: what the start finishes of the last run (the operations the intent record
// names, the checkouts whose payment the database holds), the sessions paid already, and the
// takings and payments that wait for the disk or the database (the operator's "重试").
class RecoveryDesk {
public:
    RecoveryDesk(RoomParts& parts, LiveRoom& live)
        : m_parts(parts)
        , m_live(live) {}

    // At start: every operation the last run left in the intent record is finished (or, where its
    // files show neither its before nor its after, named to the operator), before the tables that
    // came back in use are counted.
    void finishIntents();
    // At start, after the intents: every payment whose checkout did not finish is finished, and named.
    void finishPaidSessions();

    // The payment the database holds of the session table n is in use with, whose checkout never
    // finished (a full disk, then a kill): that session is paid. Nothing where the checkout and its
    // payment are one transaction of the live room's.
    std::optional<Payment> paidSession(int n);
    // Finishes the checkout of a session paid already: its takings row (unless its day file holds
    // it), the table freed and saved, the payment marked finished. The payment as the operator is
    // told it ("共付40.07元（会员卡 40.07元），付款时间...").
    QString finishPaidSession(const Payment& paid);
    // A session starts on table n: payments of earlier sessions that began in the same second are
    // finished ones.
    void closeEarlierPayments(int n);
    // The payment's checkout has landed (the register saved, no takings row waiting): it is finished.
    // Otherwise it stays unfinished, and the next start looks for what its checkout left.
    void markFinishedIfLanded(const QString& sessionKey);

    // The operator's "重试": writes the pending rows and says how it went. True when none is left.
    bool RetryPendingTakings();

private:
    // The payments of the sessions of table n that began in the second its register start names, in
    // the order they were paid (the key, then "#2", "#3"...).
    QList<Payment> paymentsOfThisStart(int n);
    // Offers every waiting payment to the database again; true when none is left waiting.
    bool retryPendingPayments();

    RoomParts& m_parts;
    LiveRoom& m_live;
    // The sessions whose checkout the intent record decided at this start (finished, or told as
    // unsure): their payments are not looked at again.
    QSet<QString> m_checkoutsFinishedAtStart;
};

} // namespace cuemora
