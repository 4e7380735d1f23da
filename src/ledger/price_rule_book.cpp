/*
 * Keeps the room's price rules and each table session's extras in the ledger database.
 * PriceRuleBook writes a TariffBook as rows of tariffs, their time slots and night rules,
 * holidays, one weekend setting and packages, and reads them back the same way. Save deletes every
 * such row and rewrites the whole book inside one inTransaction call. SessionBook keeps pauses and
 * a prepaid package per session under tableSessionKey(table, start), so any call must pass the
 * same start the session was keyed with. Money is stored as whole fen and times as
 * second-precision text, through the helpers below.
 */
#include "ledger/price_rule_book.h"

#include "ledger/payment_book.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace cuemora {

namespace {

// An invalid time is stored as empty text. An open pause is stored this way, and EndPause finds it
// by its empty resumed_at.
QString timeText(const QDateTime& at) {
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

// Empty text reads back as an invalid QDateTime, so a pause still running comes back with an
// invalid end.
QDateTime timeFromText(const QString& text) {
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// A rule's price has at most two places (the setup page refuses more): fen hold it exactly, and
// fen / 100 gives back the very real the text was read as.
qint64 toFen(double yuan) {
    // llround takes the product to the nearest whole fen. A price of 12.35 whose product lands
    // just under 1235 is still stored as 1235.
    return std::llround(yuan * 100);
}

// 1235 fen reads back as 12.35.
double fromFen(qint64 fen) {
    return double(fen) / 100;
}

// Writes the step and the direction as two words, e.g. Jiao with HalfUp gives "jiao halfup".
// MoneyStep::None gives empty text, with no direction.
QString roundingCode(const MoneyRule& rule) {
    QString step;
    switch (rule.step) {
    case MoneyStep::None:
        return {};
    case MoneyStep::WholeFen:
        step = QStringLiteral("fen");
        break;
    case MoneyStep::Jiao:
        step = QStringLiteral("jiao");
        break;
    case MoneyStep::Yuan:
        step = QStringLiteral("yuan");
        break;
    }
    return step + (rule.how == MoneyRounding::HalfUp ? QStringLiteral(" halfup") : QStringLiteral(" down"));
}

// Text that is not exactly two words, including the empty text of MoneyStep::None, leaves the rule
// as MoneyRule{} makes it. An unknown first word keeps the default step. Any second word but
// "down" reads as HalfUp.
MoneyRule roundingFromCode(const QString& code) {
    MoneyRule rule;
    const QStringList parts = code.split(u' ');
    if (parts.size() != 2)
        return rule;
    if (parts.at(0) == u"fen")
        rule.step = MoneyStep::WholeFen;
    else if (parts.at(0) == u"jiao")
        rule.step = MoneyStep::Jiao;
    else if (parts.at(0) == u"yuan")
        rule.step = MoneyStep::Yuan;
    rule.how = parts.at(1) == u"down" ? MoneyRounding::Down : MoneyRounding::HalfUp;
    return rule;
}

// The tariff_settings row that holds the weekend days.
const QString kWeekend = QStringLiteral("weekend");

} // namespace

PriceRuleBook::PriceRuleBook(LedgerDatabase& database)
    : m_db(database) {}

// A tariff of a table type is passed table 0, and one of a single table an empty type; Load tells
// them apart by table_number > 0. RETURNING id gives the new row's id, which every slot and night
// row refers to.
bool PriceRuleBook::insertTariff(const QString& type, int table, const Tariff& tariff) {
    QSqlQuery insert = m_db.prepare(
        QStringLiteral("INSERT INTO tariffs (table_type, table_number, unit_minutes, unit_rounding, free_minutes,"
                       " minimum_fen, minimum_minutes, time_rounding, bill_rounding)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    if (!m_db.exec(insert, {type, table, tariff.unitMinutes,
                            tariff.unitRounding == UnitRounding::Nearest ? QStringLiteral("nearest")
                                                                         : QStringLiteral("started"),
                            tariff.freeMinutes, toFen(tariff.minimumCharge), tariff.minimumMinutes,
                            roundingCode(tariff.timeRounding), roundingCode(tariff.billRounding)}) ||
        !insert.next())
        return false;
    const qint64 id = insert.value(0).toLongLong();
    // Slots keep their position as ordinal, so loadTariff appends them in the saved order.
    for (int kind = 0; kind < dayKindCount; ++kind) {
        const DaySchedule& day = tariff.days.at(std::size_t(kind));
        for (qsizetype k = 0; k < day.slots.size(); ++k) {
            const TimeSlot& slot = day.slots.at(k);
            if (!m_db.run(QStringLiteral("INSERT INTO tariff_slots (tariff_id, day_kind, ordinal, from_minute,"
                                         " to_minute, price_fen) VALUES (?, ?, ?, ?, ?, ?)"),
                          {id, kind, int(k), slot.from, slot.to, toFen(slot.price)}))
                return false;
        }
        // A night row is written only when the night differs from NightRule{}. A missing row reads
        // back as that default.
        if (day.night != NightRule{} &&
            !m_db.run(QStringLiteral("INSERT INTO tariff_nights (tariff_id, day_kind, enabled, open_from, open_to,"
                                     " until_minute, price_fen) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {id, kind, day.night.enabled ? 1 : 0, day.night.openFrom, day.night.openTo, day.night.until,
                       toFen(day.night.price)}))
            return false;
    }
    return true;
}

// Any false inside the lambda makes inTransaction fail, so a half-written book is never what Save
// returns true for.
bool PriceRuleBook::Save(const TariffBook& book) {
    return m_db.inTransaction([&] {
        // Children first: the slots and nights refer to their tariff.
        for (const char* table : {"tariff_slots", "tariff_nights", "tariffs", "tariff_holidays", "packages"}) {
            if (!m_db.run(QStringLiteral("DELETE FROM ") + QLatin1String(table)))
                return false;
        }
        if (!m_db.run(QStringLiteral("DELETE FROM tariff_settings WHERE name = ?"), {kWeekend}))
            return false;
        // The weekend row is written only when the days differ from Calendar{}'s, and Load keeps
        // that default when the row is missing. The days are sorted and space-joined, e.g. {7, 6}
        // is stored as "6 7".
        if (book.calendar.weekendDays != Calendar{}.weekendDays) {
            QList<int> days(book.calendar.weekendDays.cbegin(), book.calendar.weekendDays.cend());
            std::sort(days.begin(), days.end());
            QStringList texts;
            for (const int day : days)
                texts.append(QString::number(day));
            if (!m_db.run(QStringLiteral("INSERT INTO tariff_settings (name, value) VALUES (?, ?)"),
                          {kWeekend, texts.join(u' ')}))
                return false;
        }
        // Each holiday is stored as ISO date text, which Load parses back with Qt::ISODate.
        for (const QDate& day : book.calendar.holidays) {
            if (!m_db.run(QStringLiteral("INSERT INTO tariff_holidays (holiday) VALUES (?)"),
                          {day.toString(Qt::ISODate)}))
                return false;
        }
        for (auto it = book.byType.cbegin(); it != book.byType.cend(); ++it) {
            if (!insertTariff(it.key(), 0, it.value()))
                return false;
        }
        for (auto it = book.byTable.cbegin(); it != book.byTable.cend(); ++it) {
            if (!insertTariff(QString(), it.key(), it.value()))
                return false;
        }
        // The index k is stored as ordinal, so Load returns the packages in the book's order.
        for (qsizetype k = 0; k < book.packages.size(); ++k) {
            const Package& package = book.packages.at(k);
            if (!m_db.run(
                    QStringLiteral("INSERT INTO packages (ordinal, name, minutes, price_fen) VALUES (?, ?, ?, ?)"),
                    {int(k), package.name, package.minutes, toFen(package.price)}))
                return false;
        }
        return true;
    });
}

// Rows whose day_kind lies outside 0 to dayKindCount - 1 are skipped rather than indexing past
// days. Appends to whatever slots `tariff` already holds.
bool PriceRuleBook::loadTariff(qint64 id, Tariff& tariff) {
    QSqlQuery slotRows =
        m_db.prepare(QStringLiteral("SELECT day_kind, from_minute, to_minute, price_fen FROM tariff_slots"
                                    " WHERE tariff_id = ? ORDER BY day_kind, ordinal"));
    if (!m_db.exec(slotRows, {id}))
        return false;
    while (slotRows.next()) {
        const int kind = slotRows.value(0).toInt();
        if (kind < 0 || kind >= dayKindCount)
            continue;
        tariff.days[std::size_t(kind)].slots.append(
            TimeSlot{slotRows.value(1).toInt(), slotRows.value(2).toInt(), fromFen(slotRows.value(3).toLongLong())});
    }
    QSqlQuery nights = m_db.prepare(QStringLiteral("SELECT day_kind, enabled, open_from, open_to, until_minute,"
                                                   " price_fen FROM tariff_nights WHERE tariff_id = ?"));
    if (!m_db.exec(nights, {id}))
        return false;
    // Each night row overwrites the day's night. If a day has several rows, the last one read
    // wins.
    while (nights.next()) {
        const int kind = nights.value(0).toInt();
        if (kind < 0 || kind >= dayKindCount)
            continue;
        NightRule& night = tariff.days[std::size_t(kind)].night;
        night.enabled = nights.value(1).toInt() != 0;
        night.openFrom = nights.value(2).toInt();
        night.openTo = nights.value(3).toInt();
        night.until = nights.value(4).toInt();
        night.price = fromFen(nights.value(5).toLongLong());
    }
    return true;
}

// A failed query anywhere returns nullopt rather than a partial book.
std::optional<TariffBook> PriceRuleBook::Load() {
    TariffBook book;
    QSqlQuery weekend = m_db.prepare(QStringLiteral("SELECT value FROM tariff_settings WHERE name = ?"));
    if (!m_db.exec(weekend, {kWeekend}))
        return std::nullopt;
    // A stored row replaces the default weekend outright. SkipEmptyParts makes an empty value an
    // empty set, which means no weekend days.
    if (weekend.next()) {
        book.calendar.weekendDays.clear();
        for (const QString& day : weekend.value(0).toString().split(u' ', Qt::SkipEmptyParts))
            book.calendar.weekendDays.insert(day.toInt());
    }
    QSqlQuery holidays = m_db.prepare(QStringLiteral("SELECT holiday FROM tariff_holidays"));
    if (!m_db.exec(holidays))
        return std::nullopt;
    // Text that does not parse as a date is dropped rather than failing the load.
    while (holidays.next()) {
        const QDate day = QDate::fromString(holidays.value(0).toString(), Qt::ISODate);
        if (day.isValid())
            book.calendar.holidays.insert(day);
    }
    QSqlQuery tariffs = m_db.prepare(
        QStringLiteral("SELECT id, table_type, table_number, unit_minutes, unit_rounding, free_minutes, minimum_fen,"
                       " minimum_minutes, time_rounding, bill_rounding FROM tariffs ORDER BY id"));
    if (!m_db.exec(tariffs))
        return std::nullopt;
    // All tariff rows are collected first, with ids and owners in parallel lists by index, and
    // loadTariff then runs its own queries for each id.
    QList<std::pair<qint64, Tariff>> read;
    QList<std::pair<QString, int>> owners;
    while (tariffs.next()) {
        Tariff tariff;
        // A unit length outside 1 to 1440 minutes is clamped, e.g. a stored 0 reads as 1.
        tariff.unitMinutes = std::clamp(tariffs.value(3).toInt(), 1, 1440);
        tariff.unitRounding = tariffs.value(4).toString() == u"nearest" ? UnitRounding::Nearest : UnitRounding::Started;
        tariff.freeMinutes = tariffs.value(5).toInt();
        tariff.minimumCharge = fromFen(tariffs.value(6).toLongLong());
        tariff.minimumMinutes = tariffs.value(7).toInt();
        tariff.timeRounding = roundingFromCode(tariffs.value(8).toString());
        tariff.billRounding = roundingFromCode(tariffs.value(9).toString());
        read.append({tariffs.value(0).toLongLong(), tariff});
        owners.append({tariffs.value(1).toString(), tariffs.value(2).toInt()});
    }
    for (qsizetype k = 0; k < read.size(); ++k) {
        Tariff& tariff = read[k].second;
        if (!loadTariff(read[k].first, tariff))
            return std::nullopt;
        // A positive table number makes a per-table tariff; table 0, written by Save for type
        // tariffs, files it under its type.
        const auto& [type, table] = owners.at(k);
        if (table > 0)
            book.byTable.insert(table, tariff);
        else
            book.byType.insert(type, tariff);
    }
    // Ties in ordinal keep insertion order through id.
    QSqlQuery packages =
        m_db.prepare(QStringLiteral("SELECT name, minutes, price_fen FROM packages ORDER BY ordinal, id"));
    if (!m_db.exec(packages))
        return std::nullopt;
    while (packages.next())
        book.packages.append(
            Package{packages.value(0).toString(), packages.value(1).toInt(), fromFen(packages.value(2).toLongLong())});
    return book;
}

SessionBook::SessionBook(LedgerDatabase& database)
    : m_db(database) {}

// resumed_by is filled only when the pause is given with its end. A pause still running gets its
// resumer from EndPause.
bool SessionBook::AddPause(int table, const QDateTime& started, const Pause& pause, const QString& by) {
    // A pause made whole at once (an end given) was ended by whoever made it.
    return m_db.run(QStringLiteral("INSERT INTO session_pauses (session_key, table_number, started_at, paused_at,"
                                   " resumed_at, paused_by, resumed_by) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {tableSessionKey(table, started), table, timeText(started), timeText(pause.from),
                     timeText(pause.to), by, pause.to.isValid() ? by : QString()});
}

// The pause is found by its start text and an empty resumed_at. `from` must therefore match the
// stored start to the second, and a pause already ended is left untouched; the update then touches
// no row.
bool SessionBook::EndPause(int table, const QDateTime& started, const QDateTime& from, const QDateTime& to,
                           const QString& by) {
    return m_db.run(QStringLiteral("UPDATE session_pauses SET resumed_at = ?, resumed_by = ?"
                                   " WHERE session_key = ? AND paused_at = ? AND resumed_at = ''"),
                    {timeText(to), by, tableSessionKey(table, started), timeText(from)});
}

// Rows come back in insertion order by id. A row whose start does not parse is skipped.
QList<Pause> SessionBook::Pauses(int table, const QDateTime& started) {
    QList<Pause> pauses;
    QSqlQuery q = m_db.prepare(
        QStringLiteral("SELECT paused_at, resumed_at FROM session_pauses WHERE session_key = ? ORDER BY id"));
    if (!m_db.exec(q, {tableSessionKey(table, started)}))
        return pauses;
    while (q.next()) {
        Pause pause{timeFromText(q.value(0).toString()), timeFromText(q.value(1).toString())};
        if (pause.from.isValid())
            pauses.append(pause);
    }
    return pauses;
}

// The delete and insert commit together, so through this method a session has at most one package
// and a new one replaces the old.
bool SessionBook::SetPackage(int table, const QDateTime& started, const Package& package) {
    const QString key = tableSessionKey(table, started);
    return m_db.inTransaction([&] {
        return m_db.run(QStringLiteral("DELETE FROM session_packages WHERE session_key = ?"), {key}) &&
               m_db.run(QStringLiteral("INSERT INTO session_packages (session_key, table_number, started_at, name,"
                                       " minutes, price_fen) VALUES (?, ?, ?, ?, ?, ?)"),
                        {key, table, timeText(started), package.name, package.minutes, toFen(package.price)});
    });
}

// A failed query and a session without a row both give Package{}.
Package SessionBook::SessionPackage(int table, const QDateTime& started) {
    QSqlQuery q =
        m_db.prepare(QStringLiteral("SELECT name, minutes, price_fen FROM session_packages WHERE session_key = ?"));
    if (!m_db.exec(q, {tableSessionKey(table, started)}) || !q.next())
        return {};
    return Package{q.value(0).toString(), q.value(1).toInt(), fromFen(q.value(2).toLongLong())};
}

// Running this twice is harmless: once the rows carry the target key, both counts at the old key
// are zero and the call returns true without touching anything. A failed count returns false.
bool SessionBook::MoveSession(int from, int to, const QDateTime& started) {
    const QString before = tableSessionKey(from, started);
    const QString after = tableSessionKey(to, started);
    return m_db.inTransaction([&] {
        // Moved already (a change of table finished again at a restart): nothing is left to move,
        // and the rows at the target are this session's.
        const QVariant pauses =
            m_db.value(QStringLiteral("SELECT COUNT(*) FROM session_pauses WHERE session_key = ?"), {before});
        const QVariant packages =
            m_db.value(QStringLiteral("SELECT COUNT(*) FROM session_packages WHERE session_key = ?"), {before});
        if (!pauses.isValid() || !packages.isValid())
            return false;
        if (pauses.toLongLong() + packages.toLongLong() == 0)
            return true;
        // A session that once ended on the target table at the same second is not this one: its
        // rows make way (a table is checked out once a session, so none is in use).
        return m_db.run(QStringLiteral("DELETE FROM session_packages WHERE session_key = ?"), {after}) &&
               m_db.run(QStringLiteral("DELETE FROM session_pauses WHERE session_key = ?"), {after}) &&
               m_db.run(QStringLiteral("UPDATE session_pauses SET session_key = ?, table_number = ?"
                                       " WHERE session_key = ?"),
                        {after, to, before}) &&
               m_db.run(QStringLiteral("UPDATE session_packages SET session_key = ?, table_number = ?"
                                       " WHERE session_key = ?"),
                        {after, to, before});
    });
}

} // namespace cuemora
