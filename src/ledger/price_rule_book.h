#pragma once

#include "checkout/tariff.h"
#include "ledger/ledger_database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace cuemora {

// The room's price rules, its holidays and the prepaid time it sells (TariffBook), as the room's
// database keeps them. The setup page saves the book whole: what it no longer holds is gone from the
// database, in the same transaction.
class PriceRuleBook {
public:
    explicit PriceRuleBook(LedgerDatabase& database);

    // The book as it was last saved; the empty book (every table by its price and rate) for a
    // database that never had rules. Nothing when the database cannot be read (errorString() says
    // why): the caller must not take that for "no rules" and save over them.
    std::optional<TariffBook> Load();
    // Replaces the rules in the database by `book`, in one transaction. False, with the reason in
    // errorString(), when nothing was changed.
    bool Save(const TariffBook& book);

    const QString& errorString() const { return m_db.errorString(); }

private:
    bool insertTariff(const QString& type, int table, const Tariff& tariff);
    bool loadTariff(qint64 id, Tariff& tariff);

    LedgerDatabase& m_db;
};

// What the room keeps of each table's session beyond the register: its pauses and the prepaid time
// it was opened on, keyed as its payment is (the table and its start: tableSessionKey), so that a
// restart after a crash finds them again by the register's start time.
class SessionBook {
public:
    explicit SessionBook(LedgerDatabase& database);

    // A pause begun at `pause.from` (its end invalid while it lasts), by the operator on duty
    // (`by`, empty while the room uses no operator accounts).
    bool AddPause(int table, const QDateTime& started, const Pause& pause, const QString& by = {});
    // The pause of the session that began at `from` ends at `to`; `by` let the clock run again.
    bool EndPause(int table, const QDateTime& started, const QDateTime& from, const QDateTime& to,
                  const QString& by = {});
    // Every pause of the session, in order; empty when none (or when the database cannot be read).
    QList<Pause> Pauses(int table, const QDateTime& started);

    bool SetPackage(int table, const QDateTime& started, const Package& package);
    // The session's prepaid time; the empty package when it has none.
    Package SessionPackage(int table, const QDateTime& started);

    // "换台": the session of table `from` goes on at table `to` with its start; its pauses and its
    // package go with it.
    bool MoveSession(int from, int to, const QDateTime& started);

    const QString& errorString() const { return m_db.errorString(); }

private:
    LedgerDatabase& m_db;
};

} // namespace cuemora
