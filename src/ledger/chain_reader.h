#pragma once

#include "ledger/ledger_database.h"
#include "payments/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace cuemora {

// A room whose rows a chain's central server holds.
struct ChainRoom {
    QString id;
    // As the owner reads it: the name the room was subscribed under, else the first 8 characters of
    // its id; two rooms under the same name are told apart by their id's head after it.
    QString name;
};

// The takings of one day: the checkouts' rows (table time) and the goods' rows apart.
struct ChainDay {
    QDate day;
    Fen time = 0;
    Fen goods = 0;
    Fen total() const { return time + goods; }
};

struct ChainBestSeller {
    QString name;
    double quantity = 0.0; // the quantities of its rows, added
    Fen takings = 0;
};

// The close of one day, as the day's close of a room's files counts it.
struct ChainDayClose {
    QDate day;
    int checkouts = 0;  // checkout rows
    double hours = 0.0; // their hours
    Fen time = 0;
    int goodsLines = 0; // every other row
    Fen goods = 0;
    Fen total() const { return time + goods; }
    // At most `bestSellerCount` goods by quantity, then takings, then the first sold; goods whose
    // quantities add up to nothing or less are none.
    QList<ChainBestSeller> bestSellers{};
};

// A session open now at a room, with the goods charged to it (name and how many, in the order first
// charged). The central server holds the stock movements of the charges, not their prices.
struct ChainSession {
    QString roomId;
    int tableNumber = 0;
    QString tableName; // empty: the central server holds no register
    QDateTime openedAt;
    QString openedCounter;
    QString openedBy;
    QList<QPair<QString, qint64>> goods;
};

struct ChainSessions {
    QDateTime serverNow; // the moment the sessions were read, by the server's clock
    QList<ChainSession> sessions;
};

// What a chain's central server holds of its rooms, for the owner to look at: over a LedgerDatabase
// opened on it with serverSchema(). It only reads: the connection is made read-only by check(), and
// every reading is one read-only transaction, so that a reading sees one moment of every room.
// An empty room id asks for every room together.
class ChainReader {
public:
    explicit ChainReader(LedgerDatabase& central);

    // Whether the database is a central server (it holds the rooms' tables): false, with the reason
    // in the owner's words, for one without them. Makes the connection read-only.
    bool check();
    std::optional<QList<ChainRoom>> rooms();
    // One entry a day from `from` to `to`, both included, days without rows at 0.
    std::optional<QList<ChainDay>> takings(const QString& roomId, const QDate& from, const QDate& to);
    std::optional<ChainDayClose> dayClose(const QString& roomId, const QDate& day, int bestSellerCount);
    std::optional<ChainSessions> openSessions(const QString& roomId);

    // Why the last reading failed.
    const QString& errorString() const { return m_error; }

private:
    bool read(const std::function<bool()>& work);

    LedgerDatabase& m_db;
    bool m_names = false; // the central server keeps the rooms' names (step chain.1)
    QString m_error;
};

} // namespace cuemora
