#pragma once

#include "ledger/ledger_database.h"
#include "ledger/money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

// A level of membership: its rates, like a table's 折率 (10 is the full price, 8.5 is 85%).
struct MemberLevel {
    qint64 id = 0;
    QString name{};
    double timeRate = 10.0;  // on the table time, after the table's own 折率
    double goodsRate = 10.0; // on goods
};

struct Member {
    qint64 id = 0;
    QString card{};
    QString name{};
    QString phone{};
    qint64 levelId = 0; // 0: no level (the normal price)
    Fen principal = 0;  // money the member paid in: what a refund can return
    Fen bonus = 0;      // given with a top-up: spendable, never refunded
    bool stopped = false;
    QString joinedAt{};
    QString note{};

    Fen balance() const { return principal + bonus; }
};

// One row of a member's ledger: a change of the balance and the balance after it.
struct MemberLedgerRow {
    qint64 id = 0;
    QString at{};   // "yyyy-MM-ddTHH:mm:ss"
    QString kind{}; // kTopUp, kSpend, kRefund
    Fen principal = 0;
    Fen bonus = 0;
    Fen principalAfter = 0;
    Fen bonusAfter = 0;
    QString reference{}; // the session paid, or the top-up's own reference
    QString operatorName{};
    QString note{};
};

// The texts the member page's boxes hold for a new or changed member.
struct MemberInput {
    QString card{};
    QString name{};
    QString phone{};
    qint64 levelId = 0;
    QString note{};
};

// Members, their levels and their stored value. Every change of a balance is one transaction that
// updates the member and appends its ledger row: the two are never apart. A balance cannot go below
// 0: the update itself asks for enough (so two counters of one server cannot both spend the last
// yuan) and the table refuses a negative figure besides.
class MemberBook {
public:
    static const QString kTopUp;
    static const QString kSpend;
    static const QString kRefund;

    explicit MemberBook(LedgerDatabase& database);

    // Why the last routine refused or failed, in the operator's words.
    const QString& refusal() const { return m_refusal; }

    // --- Levels ---
    std::optional<qint64> AddLevel(const QString& name, double timeRate, double goodsRate);
    bool ChangeLevel(const MemberLevel& level);
    QList<MemberLevel> levels();
    std::optional<MemberLevel> level(qint64 id);

    // --- Members ---
    std::optional<qint64> AddMember(const MemberInput& input, const QDateTime& at);
    bool ChangeMember(qint64 id, const MemberInput& input);
    // Stopped members are found and shown, but cannot pay or top up.
    bool StopMember(qint64 id);
    std::optional<Member> member(qint64 id);
    // The member whose card number, phone or name is the text (cards first, then phones, then names
    // that contain it), at most `limit` of them; every member for an empty text.
    QList<Member> Find(const QString& text, int limit = 50);

    // --- Stored value ---
    // Pays in `principal` (> 0) and gives `bonus` (≥ 0) beside it.
    bool TopUp(qint64 id, Fen principal, Fen bonus, const QDateTime& at, const QString& operatorName,
               const QString& reference = {});
    // Returns `principal` (> 0, at most the member's principal). The bonus that came with the money
    // returned goes with it, in the same proportion: a refund of the whole principal leaves no bonus.
    bool Refund(qint64 id, Fen principal, const QDateTime& at, const QString& operatorName, const QString& note = {});
    // Takes `amount` from the balance, from principal and bonus in proportion to what each holds.
    // To be called inside the transaction of the payment it belongs to (PaymentBook does).
    bool DebitInTransaction(qint64 id, Fen amount, const QDateTime& at, const QString& reference,
                            const QString& operatorName);
    // Every row of the member's ledger, oldest first.
    QList<MemberLedgerRow> Statement(qint64 id);

private:
    bool appendRow(qint64 id, const QString& kind, Fen principal, Fen bonus, const QDateTime& at,
                   const QString& reference, const QString& operatorName, const QString& note);
    bool changeBalance(qint64 id, Fen principal, Fen bonus);
    bool refuse(const QString& why);

    LedgerDatabase& m_db;
    QString m_refusal;
};

// The ledger's kinds as the statement names them: 充值, 消费, 退款.
QString ledgerKindText(const QString& kind);

// A statement as CSV (UTF-8 with its byte-order mark, so a spreadsheet on Windows reads the Chinese):
// one line a ledger row, amounts in yuan with two decimals.
QByteArray statementCsv(const Member& member, const QList<MemberLedgerRow>& rows);

} // namespace cuemora
