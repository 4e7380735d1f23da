#pragma once

#include "payments/money.h"

#include <QString>

namespace cuemora {

// The kinds of a member's ledger row, as the database keeps them.
inline const QString kMemberTopUp = QStringLiteral("topup");
inline const QString kMemberSpend = QStringLiteral("spend");
inline const QString kMemberRefund = QStringLiteral("refund");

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
    // The member's password for paying by card, as a salted hash (accounts/password_hash.h); empty
    // for a member who has none. The password itself is never kept.
    QString passwordHash{};

    Fen balance() const { return principal + bonus; }
    bool hasPassword() const { return !passwordHash.isEmpty(); }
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
    // A password to set (kept only as its hash); empty keeps the one the member has. clearPassword
    // takes it away.
    QString password{};
    bool clearPassword = false;
};

} // namespace cuemora
