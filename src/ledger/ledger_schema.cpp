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
        // The room's price rules (TariffBook), written whole at each save from the setup page. A
        // tariff is those of a table type (table_type set, table_number 0) or of one table; its slots
        // and nights hang on it. Prices are fen, as every amount here: a rule's price has at most two
        // places. The weekend days are a setting; no row keeps the default, Saturday and Sunday.
        {QStringLiteral("tariffs.1"),
         {QStringLiteral("CREATE TABLE tariff_settings ("
                         " name TEXT NOT NULL PRIMARY KEY,"
                         " value TEXT NOT NULL)"),
          QStringLiteral("CREATE TABLE tariff_holidays ("
                         " holiday TEXT NOT NULL PRIMARY KEY)"),
          QStringLiteral("CREATE TABLE tariffs ("
                         " id {id},"
                         " table_type TEXT NOT NULL DEFAULT '',"
                         " table_number INTEGER NOT NULL DEFAULT 0,"
                         " unit_minutes INTEGER NOT NULL DEFAULT 1,"
                         " unit_rounding TEXT NOT NULL DEFAULT 'started',"
                         " free_minutes INTEGER NOT NULL DEFAULT 0,"
                         " minimum_fen BIGINT NOT NULL DEFAULT 0,"
                         " minimum_minutes INTEGER NOT NULL DEFAULT 0,"
                         " time_rounding TEXT NOT NULL DEFAULT '',"
                         " bill_rounding TEXT NOT NULL DEFAULT '',"
                         " UNIQUE (table_type, table_number))"),
          QStringLiteral("CREATE TABLE tariff_slots ("
                         " id {id},"
                         " tariff_id BIGINT NOT NULL REFERENCES tariffs (id),"
                         " day_kind INTEGER NOT NULL,"
                         " ordinal INTEGER NOT NULL,"
                         " from_minute INTEGER NOT NULL,"
                         " to_minute INTEGER NOT NULL,"
                         " price_fen BIGINT NOT NULL)"),
          QStringLiteral("CREATE TABLE tariff_nights ("
                         " id {id},"
                         " tariff_id BIGINT NOT NULL REFERENCES tariffs (id),"
                         " day_kind INTEGER NOT NULL,"
                         " enabled INTEGER NOT NULL,"
                         " open_from INTEGER NOT NULL,"
                         " open_to INTEGER NOT NULL,"
                         " until_minute INTEGER NOT NULL,"
                         " price_fen BIGINT NOT NULL,"
                         " UNIQUE (tariff_id, day_kind))")}},
        // The pauses of a table's session, keyed as its payment is (the table and its start), so that
        // a pause lasting at a crash is found again at the restart and its time is not charged. A pause
        // in progress has no end yet (resumed_at empty).
        {QStringLiteral("pauses.1"),
         {QStringLiteral("CREATE TABLE session_pauses ("
                         " id {id},"
                         " session_key TEXT NOT NULL,"
                         " table_number INTEGER NOT NULL,"
                         " started_at TEXT NOT NULL,"
                         " paused_at TEXT NOT NULL,"
                         " resumed_at TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX session_pauses_session ON session_pauses (session_key, id)")}},
        // The prepaid time the room sells, in the setup page's order, and the package a session was
        // opened on, keyed as its payment is.
        {QStringLiteral("packages.1"),
         {QStringLiteral("CREATE TABLE packages ("
                         " id {id},"
                         " ordinal INTEGER NOT NULL,"
                         " name TEXT NOT NULL,"
                         " minutes INTEGER NOT NULL,"
                         " price_fen BIGINT NOT NULL)"),
          QStringLiteral("CREATE TABLE session_packages ("
                         " session_key TEXT NOT NULL PRIMARY KEY,"
                         " table_number INTEGER NOT NULL,"
                         " started_at TEXT NOT NULL,"
                         " name TEXT NOT NULL,"
                         " minutes INTEGER NOT NULL,"
                         " price_fen BIGINT NOT NULL)")}},
        // The operators (收银员): a name for the records and a salted, slow hash of the password
        // (accounts/password_hash.h), never the password. Stopped operators stay: the records name them.
        {QStringLiteral("operators.1"),
         {QStringLiteral("CREATE TABLE operators ("
                         " id {id},"
                         " name TEXT NOT NULL UNIQUE,"
                         " password_hash TEXT NOT NULL,"
                         " stopped INTEGER NOT NULL DEFAULT 0,"
                         " created_at TEXT NOT NULL)")}},
        // The shifts (班次): opened with the float, closed with the cash counted; the figures of the
        // handover are kept with it, by method in shift_methods, so a report printed again says the same.
        {QStringLiteral("shifts.1"),
         {QStringLiteral("CREATE TABLE shifts ("
                         " id {id},"
                         " operator TEXT NOT NULL,"
                         " opened_at TEXT NOT NULL,"
                         " float_fen BIGINT NOT NULL,"
                         " closed_at TEXT NOT NULL DEFAULT '',"
                         " closed_by TEXT NOT NULL DEFAULT '',"
                         " expected_cash_fen BIGINT NOT NULL DEFAULT 0,"
                         " counted_cash_fen BIGINT NOT NULL DEFAULT 0,"
                         " difference_fen BIGINT NOT NULL DEFAULT 0)"),
          QStringLiteral("CREATE INDEX shifts_opened_at ON shifts (opened_at)"),
          QStringLiteral("CREATE TABLE shift_methods ("
                         " id {id},"
                         " shift_id BIGINT NOT NULL REFERENCES shifts (id),"
                         " method TEXT NOT NULL,"
                         " takings_fen BIGINT NOT NULL,"
                         " top_ups_fen BIGINT NOT NULL,"
                         " refunds_fen BIGINT NOT NULL)")}},
        // Who paused a table and who let its clock run again, as the payments name their operator:
        // empty while the room uses no operator accounts, and in the rows made before this step.
        {QStringLiteral("pauses.2"),
         {QStringLiteral("ALTER TABLE session_pauses ADD COLUMN paused_by TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE session_pauses ADD COLUMN resumed_by TEXT NOT NULL DEFAULT ''")}},
        // What the desk did or refused that no other table keeps, with the operator on duty: the
        // changes of table (换台: from table_number to to_table) and the refusals (拒绝: the notice
        // the operator was shown, in detail). The same event as the operations log's line, with its
        // time and its texts; the session is keyed as its payment will be, empty when there is none.
        {QStringLiteral("desk_events.1"),
         {QStringLiteral("CREATE TABLE desk_events ("
                         " id {id},"
                         " at TEXT NOT NULL,"
                         " what TEXT NOT NULL,"
                         " table_number INTEGER,"
                         " to_table INTEGER,"
                         " session_key TEXT NOT NULL DEFAULT '',"
                         " detail TEXT NOT NULL DEFAULT '',"
                         " operator TEXT NOT NULL DEFAULT '')"),
          QStringLiteral("CREATE INDEX desk_events_at ON desk_events (at)")}},
        // A table's payment is written before its takings row and its register: until both have
        // landed it is unfinished (0), and a checkout of the same session met again (after a full
        // disk and a kill) is that payment's, finished without being paid twice. The takings row's
        // texts are kept so that the row can be written from the payment alone. Rows made before this
        // step are finished.
        {QStringLiteral("payments.2"),
         {QStringLiteral("ALTER TABLE payments ADD COLUMN finished INTEGER NOT NULL DEFAULT 1"),
          QStringLiteral("ALTER TABLE payments ADD COLUMN takings_detail TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE payments ADD COLUMN takings_charge TEXT NOT NULL DEFAULT ''"),
          // The start looks for the unfinished ones, a handful among a year of payments.
          QStringLiteral("CREATE INDEX payments_unfinished ON payments (finished) WHERE finished = 0")}},
        // A member's password for paying by card, as a salted hash (empty: none), and the room's
        // settings of its members: "card_holder_check" "1" when paying by card asks the password or
        // the check of the holder. A room that sets nothing has no row, and asks nothing.
        {QStringLiteral("members.2"),
         {QStringLiteral("ALTER TABLE members ADD COLUMN password_hash TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("CREATE TABLE member_settings ("
                         " name TEXT NOT NULL PRIMARY KEY,"
                         " value TEXT NOT NULL)")}},
    };
    return steps;
}

} // namespace cuemora
