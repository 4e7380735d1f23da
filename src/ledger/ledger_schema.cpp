#include "ledger/ledger_schema.h"

namespace cuemora {

const QList<SchemaStep>& ledgerSchema() {
    static const QList<SchemaStep> steps{
        // How each checkout and cash sale was paid. A payment is keyed by its session ("table:3:
        // 2013-05-20T14:02:00" for table 3 opened then, "sale:..." for a cash sale): the unique key
        // is what keeps a repeated checkout from being recorded, or debiting a member, twice.
        {QStringLiteral("payments.1"),
         {QStringLiteral("CREATE TABLE payments ("
                         " id {id},"
                         " session_key TEXT NOT NULL UNIQUE,"
                         " kind TEXT NOT NULL,"
                         " table_number INTEGER,"
                         " started_at TEXT NOT NULL DEFAULT '',"
                         " paid_at TEXT NOT NULL,"
                         " total_fen BIGINT NOT NULL,"
                         " member_id BIGINT,"
                         " operator TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX payments_paid_at ON payments (paid_at)"),
          // One row a method of a payment; a payment in one method has one row.
          QStringLiteral("CREATE TABLE payment_parts ("
                         " id {id},"
                         " payment_id BIGINT NOT NULL REFERENCES payments (id),"
                         " method TEXT NOT NULL,"
                         " amount_fen BIGINT NOT NULL,"
                         " tendered_fen BIGINT NOT NULL DEFAULT 0,"
                         " change_fen BIGINT NOT NULL DEFAULT 0,"
                         " voucher_code TEXT NOT NULL DEFAULT '',"
                         " voucher_face_fen BIGINT NOT NULL DEFAULT 0,"
                         " signer TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX payment_parts_payment ON payment_parts (payment_id)")}},
        // Members with stored value. Principal and bonus are kept apart so that a refund returns the
        // principal only; neither can go below 0, which the database itself refuses as well.
        {QStringLiteral("members.1"),
         {QStringLiteral("CREATE TABLE member_levels ("
                         " id {id},"
                         " name TEXT NOT NULL UNIQUE,"
                         " time_rate DOUBLE PRECISION NOT NULL DEFAULT 10,"
                         " goods_rate DOUBLE PRECISION NOT NULL DEFAULT 10)"),
          QStringLiteral("CREATE TABLE members ("
                         " id {id},"
                         " card TEXT NOT NULL UNIQUE,"
                         " name TEXT NOT NULL,"
                         " phone TEXT NOT NULL DEFAULT '',"
                         " level_id BIGINT REFERENCES member_levels (id),"
                         " principal_fen BIGINT NOT NULL DEFAULT 0 CHECK (principal_fen >= 0),"
                         " bonus_fen BIGINT NOT NULL DEFAULT 0 CHECK (bonus_fen >= 0),"
                         " stopped INTEGER NOT NULL DEFAULT 0,"
                         " joined_at TEXT NOT NULL,"
                         " note TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX members_phone ON members (phone)"),
          QStringLiteral("CREATE INDEX members_name ON members (name)"),
          // Append-only: every change of a balance, with the balance after it. Nothing in the program
          // updates or deletes a row here.
          QStringLiteral("CREATE TABLE member_ledger ("
                         " id {id},"
                         " member_id BIGINT NOT NULL REFERENCES members (id),"
                         " at TEXT NOT NULL,"
                         " kind TEXT NOT NULL,"
                         " principal_fen BIGINT NOT NULL,"
                         " bonus_fen BIGINT NOT NULL,"
                         " principal_after_fen BIGINT NOT NULL,"
                         " bonus_after_fen BIGINT NOT NULL,"
                         " reference TEXT NOT NULL DEFAULT '',"
                         " operator TEXT NOT NULL DEFAULT '',"
                         " note TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX member_ledger_member ON member_ledger (member_id, id)")}},
    };
    return steps;
}

} // namespace cuemora
