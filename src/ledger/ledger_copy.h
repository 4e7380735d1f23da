#pragma once

#include "ledger/ledger_database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cuemora {

// The room's database copied from one engine to the other: a room's "cuemora.db" onto its server
// ("cuemora-grid import") and the server's back into a new "cuemora.db" ("cuemora-grid export").
//
// Every table of the ledger's schema goes, each after the tables its rows name, each row with its
// own ids, so that the rows that name each other (a
// payment's parts, a member's ledger) still do. A row whose key the target holds already is not
// written again: with the same content it counts as there already, so a copy run twice adds nothing;
// with other content it is left as the target has it and reported, with every row that hangs on it,
// so that no row of one member ends up under another. Everything is written in one transaction of the
// target: a copy that fails leaves the target as it was.
class LedgerCopy {
public:
    struct TableTally {
        QString table;
        int added = 0;
        int already = 0;
        int differing = 0; // left as the target holds it, each told in conflicts()
    };

    // Copies `source` into `target`, both open and migrated. False, with why in error(), when the
    // databases do not hold the same steps of the ledger's schema or the copy failed; then the
    // target is unchanged. Rows left out for a conflict do not make it fail: conflicts() tells them.
    // `targetName` names the target in the conflicts ("服务器").
    bool copy(LedgerDatabase& source, LedgerDatabase& target, const QString& targetName);

    const QList<TableTally>& tallies() const { return m_tallies; }
    const QStringList& conflicts() const { return m_conflicts; }
    int added() const;
    int differing() const;
    const QString& error() const { return m_error; }

    // The tool's lines: one a table that holds anything on either side, then each conflict.
    QStringList lines() const;

    // The tables of the ledger's schema, in the order its steps make them.
    static QStringList ledgerTables();
    // How many rows the ledger's tables of `database` hold together; -1 when they cannot be counted.
    static qint64 rowCount(LedgerDatabase& database);

private:
    bool copyAll(LedgerDatabase& source, LedgerDatabase& target);
    bool raiseIdentities(LedgerDatabase& target);

    QString m_targetName;
    QList<TableTally> m_tallies;
    QStringList m_conflicts;
    QString m_error;
};

} // namespace cuemora
