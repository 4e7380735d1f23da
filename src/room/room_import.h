#pragma once

#include "ledger/ledger_database.h"
#include "ledger/server_book.h"
#include "payments/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace cuemora {

// A room's files carried onto its server ("cuemora-grid import"): the register's tables and the
// tables in use, the goods with their stock, and every day's takings. The files are read first, all
// of them, with the program's own readers and without writing anything in the directory; a file that
// is missing where it must be, or that cannot be read, or that holds what the server could not take
// as it stands, stops the import before anything reaches the server. Each row goes to the server
// under a key made from what it is (the goods' name, the table and its start, the day and the row
// counted from the day's first), so an import run again finds its rows there and adds nothing.
//
// The room's database ("cuemora.db": members, payments, operators, shifts, price rules), when the
// directory has one, is read from a copy in a folder of the import's own: bringing it up to date, or
// setting a damaged one aside, must not touch the room's own file. It goes onto the server after the
// files, by LedgerCopy, with its ids.
class RoomImport {
public:
    struct OpenTable {
        int number = 0;
        QDateTime start;
        QString goodsNames; // the goods on its account, as the register lists them
        Fen goods = 0;
    };
    struct Goods {
        QString name;
        Fen price = 0;
        QString code;
        int stock = 0;
    };
    struct Day {
        QDate day;
        QString fileName;
        QList<ImportedTakings> rows; // the day's first row first
    };

    // Reads the room's files in the directory. False, with the file's name and why in error(), when
    // one cannot be taken; then nothing is kept.
    bool read(const QString& directory);
    const QString& error() const { return m_error; }
    // Things the files held that are not imported and why ("a file that names no day"), to be told.
    const QStringList& notes() const { return m_notes; }

    const QList<ServerTable>& tables() const { return m_tables; }
    const QList<OpenTable>& inUse() const { return m_inUse; }
    const QList<Goods>& goods() const { return m_goods; }
    const QList<Day>& days() const { return m_days; }

    // Puts what was read on the server. `lines` gets what was imported and what was there already,
    // a line a kind, and each refusal or failure with its reason. False when anything was not
    // recorded; what was recorded stays, and running the import again adds only the rest.
    bool putOn(ServerBook& store, QStringList* lines) const;

    // Whether the directory had a room's database, read and brought up to date by read().
    bool hasLedger() const { return m_ledger != nullptr; }
    // Copies the room's database onto the server's (open and migrated), all of it or nothing.
    // `lines` gets the rows added and already there, a line a table, and every row left as the
    // server holds it. False when the copy failed or a row was left for a conflict.
    bool putLedgerOn(LedgerDatabase& server, QStringList* lines);

private:
    bool fail(const QString& fileName, const QString& why);
    bool readRegister(const QString& directory);
    bool readGoods(const QString& directory);
    bool readDays(const QString& directory);
    bool readLedger(const QString& directory);

    QString m_error;
    QStringList m_notes;
    QList<ServerTable> m_tables;
    QList<OpenTable> m_inUse;
    QList<Goods> m_goods;
    QList<Day> m_days;
    std::unique_ptr<QTemporaryDir> m_ledgerFolder;
    std::unique_ptr<LedgerDatabase> m_ledger; // the copy of the room's database, in m_ledgerFolder
};

} // namespace cuemora
