#pragma once

#include "ledger/ledger_database.h"
#include "payments/member.h"
#include "payments/member_statement_text.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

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

    // --- The room's setting ---
    // True when the owner set that paying with a member's card asks the member's password, or the
    // operator's check of the holder (payments/member_card_check.h); false for a room that never
    // set it, or whose database cannot be read.
    bool cardHolderCheckRequired();
    bool SetCardHolderCheckRequired(bool required);

private:
    bool appendRow(qint64 id, const QString& kind, Fen principal, Fen bonus, const QDateTime& at,
                   const QString& reference, const QString& operatorName, const QString& note);
    bool changeBalance(qint64 id, Fen principal, Fen bonus);
    bool refuse(const QString& why);

    LedgerDatabase& m_db;
    QString m_refusal;
};

// A statement as CSV (UTF-8 with its byte-order mark, so a spreadsheet on Windows reads the Chinese):
// one line a ledger row, amounts in yuan with two decimals.
QByteArray statementCsv(const Member& member, const QList<MemberLedgerRow>& rows);

} // namespace cuemora
