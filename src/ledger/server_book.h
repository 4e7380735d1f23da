#pragma once

#include "ledger/ledger_database.h"
#include "payments/money.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace cuemora {

// How a routine of the room server ended. The desk tells the operator which: a routine that was
// refused changed nothing and says why; one that was not recorded can simply be done again; one
// whose fate is not known is sent again with the same key, which records it once whatever happened.
enum class StoreOutcome {
    Recorded,        // done now
    AlreadyRecorded, // this key was recorded before (a reply that was lost): nothing more was recorded
    Refused,         // the room's rules refused it (message() names the table and why); nothing changed
    NotRecorded,     // the server could not be reached or failed before the commit: nothing changed
    Unknown,         // the connection broke while the server committed: it may or may not be recorded
};

// What a routine of the room server did.
struct StoreReply {
    StoreOutcome outcome = StoreOutcome::NotRecorded;
    QString message;      // the operator's words for anything but Recorded and AlreadyRecorded
    qint64 sessionId = 0; // the session opened, charged or checked out
    int tableNumber = 0;  // its table
    QDateTime at;         // the server's time of the record (for AlreadyRecorded: of the first one)
    Fen amount = 0;       // a charge or a sale: its total; a checkout: what was paid

    bool recorded() const { return outcome == StoreOutcome::Recorded || outcome == StoreOutcome::AlreadyRecorded; }
};

// One line of a sale list: goods by name and how many.
struct GoodsLine {
    QString goods;
    int quantity = 1;
    // What the desk charges for the line (a member's price, a price changed on the sale list), as the
    // room's files record it; none: the server's price times the quantity.
    std::optional<Fen> amount{};
};

// A table of the register, as the server keeps it.
struct ServerTable {
    int number = 0;
    QString name;
    QString kind;     // 桌球台 or 麻雀台
    Fen hourly = 0;   // price of an hour
    double rate = 10; // discount rate: 8.5 charges 85%, 10 charges all
};

// One row of a day's takings file, carried onto the server by an import.
struct ImportedTakings {
    QString item;        // 名称: "3号台收费" or the goods
    QString detail;      // 明细表: the hours or the quantity, as the file holds it
    Fen amount = 0;      // 收费
    int tableNumber = 0; // a checkout's table, 0 for goods
};

// The checkout of a session, as the desk worked it out from the session's start and the server's
// clock. goods is the goods total the desk charged: the server refuses the checkout when goods were
// charged to the session since (another counter's charge must never go unpaid).
struct CheckoutRequest {
    QString key; // the same key for every attempt of this checkout (a retry after a lost reply)
    qint64 sessionId = 0;
    Fen time = 0;    // the time charge after the discount
    Fen goods = 0;   // the goods on the session's account
    Fen paid = 0;    // the bill paid (共付)
    QString hours{}; // the takings row's detail: the time in use as the desk shows it
    QString operatorName{};
};

// A session that is open, with its table and what was charged to it.
struct LiveSession {
    qint64 id = 0;
    int tableNumber = 0;
    QString tableName;
    QDateTime openedAt; // the server's clock
    QString openedCounter;
    QString openedBy;
    Fen goods = 0;          // the sum of its charges
    QStringList goodsNames; // its charged goods in the order charged, one name a line
};

// The room's state as the server holds it at one moment.
struct LiveState {
    QDateTime serverNow; // the time every session's use is counted to
    QList<LiveSession> sessions;
};

// Everything of a room that its files hold, as the server holds it at one moment: what
// "cuemora-grid export" writes back into the files of a room.
struct RoomSnapshot {
    struct OpenSession {
        int tableNumber = 0;
        qint64 id = 0;
        QDateTime openedAt;
        QString goodsNames; // as the register lists them: "、" before each goods charged
        Fen goods = 0;
    };
    struct StockedGoods {
        QString name;
        Fen price = 0;
        QString code;
        qint64 stock = 0; // the sum of its movements
    };
    struct Takings {
        QString day; // "2013-05-20"
        QString item;
        QString detail;
        Fen amount = 0;
    };
    QDateTime serverNow;
    QList<ServerTable> tables;   // by number
    QList<OpenSession> sessions; // by table
    QList<StockedGoods> goods;   // by name
    QList<Takings> takings;      // by day, each day's first row first
};

// The live state of one room on its PostgreSQL server, over a LedgerDatabase opened with
// serverSchema(). Each counter has its own store with its own connection; the database keeps them
// apart: one open session per table (a partial unique index), each checkout, charge and sale one
// transaction under a key of the desk's making, so that sending one again (its reply lost) records it
// once, and stock as the sum of its movements.
//
// Stock is guarded by locking the goods' rows (SELECT … FOR UPDATE, in the order of their names, so
// that two sales of the same goods in another order cannot deadlock) rather than by serializable
// transactions: under READ COMMITTED the sum of the movements read after the lock includes every
// sale committed before it, so the last unit goes to one counter and the other is refused at once,
// without a serialization failure to retry. A charge or a checkout locks its session's row the same
// way, so that a charge never lands on a session being checked out.
//
// A store is used from the thread that opened its database.
class ServerBook {
public:
    // `counter` names this counter in the records ("前台", "吧台").
    ServerBook(LedgerDatabase& database, QString counter);

    // The room's id on this server; empty when it could not be read (errorString() says why), and then
    // every routine is not recorded.
    const QString& roomId() const { return m_roomId; }
    const QString& counter() const { return m_counter; }
    // Reads the room's id again: after the database was opened again (the server restarted).
    bool reload();
    const QString& errorString() const { return m_error; }

    // Puts a table of the register on the server, or replaces its name, type and prices.
    StoreReply PutTable(const ServerTable& table);
    // Receives goods into stock: new goods are added with their price and code; goods already known
    // keep theirs and only their stock grows.
    StoreReply ReceiveGoods(const QString& key, const QString& goods, Fen price, const QString& code, int quantity);

    // Opens table n for this counter. Refused when there is no such table or it is already open
    // (the database's one open session per table decides between two counters).
    StoreReply OpenTable(const QString& key, int tableNumber, const QString& operatorName);
    // Puts goods on an open session's account, taking them out of stock.
    StoreReply ChargeSession(const QString& key, qint64 sessionId, const QList<GoodsLine>& lines,
                             const QString& operatorName);
    // Sells goods for cash: one takings row a line, and the goods out of stock.
    StoreReply SellForCash(const QString& key, const QList<GoodsLine>& lines, const QString& operatorName);
    // Checks a session out: its close and its takings row in one transaction.
    // `inTheSameStep`, when given, runs inside the checkout's transaction after the session is
    // closed and its takings row written (the payment and a member's debit): false refuses the whole
    // checkout with the reason it sets (nothing of it is kept), so that a checkout is never recorded
    // on the server without its payment, nor a payment without its checkout.
    StoreReply CheckOut(const CheckoutRequest& request, const std::function<bool(QString* why)>& inTheSameStep = {});
    // The guests of an open session go to the free table `toTable` (换台): the session, its start and
    // its charges go with them. Refused when the table is in use (the database's one open session per
    // table decides between two counters) or the session is closed; a session already at `toTable`
    // is AlreadyRecorded, so a move whose reply was lost can be sent again.
    StoreReply MoveSession(qint64 sessionId, int toTable);

    // --- Moving a room's files onto the server ------------------------------------------------
    // Each routine records under keys made from what it imports, so that an import run again finds
    // what it recorded before (AlreadyRecorded) and counts nothing twice.

    // Puts goods with the stock the room's files hold: ReceiveGoods under the key, or, for goods
    // with none in stock, the goods alone.
    StoreReply ImportGoods(const QString& key, const QString& goods, Fen price, const QString& code, int quantity);
    // Opens the session of a table that the room's files show in use since `openedAt`, with the goods
    // on its account (their names as the register lists them, and their total) as one charge: those
    // goods left the stock when they were charged, so they take nothing out of it now. Refused when
    // another session of the table is open.
    StoreReply ImportSession(const QString& key, int tableNumber, const QDateTime& openedAt, const QString& goodsNames,
                             Fen goods);
    // Puts the rows of one day's takings (day as "2013-05-20"), each under the key and its line,
    // in one transaction; *added counts the rows that were not there yet. AlreadyRecorded when every
    // row was.
    StoreReply ImportTakings(const QString& key, const QString& day, const QDateTime& at,
                             const QList<ImportedTakings>& rows, int* added);

    // The open sessions and the server's time; nullopt when the server could not be read
    // (errorString() says why).
    std::optional<LiveState> liveState();
    // The room as one consistent moment of the server; nullopt when it could not be read
    // (errorString() says why). Without the takings it is the live room a counter shows, read again
    // at each change: the takings of every day would make that read grow with the room's age.
    enum class Takings { With, Without };
    std::optional<RoomSnapshot> snapshot(Takings takings = Takings::With);
    // The stock of goods (the sum of their movements); nullopt for goods the server does not know.
    std::optional<qint64> stockOf(const QString& goods);

    // The most of one goods a line may carry, as the goods file bounds a stock.
    static constexpr int kMaxQuantity = 1'000'000;

private:
    enum class Step { Commit, Already, Refuse, Error };

    StoreReply transact(const QString& what, StoreReply reply, const std::function<Step(StoreReply&)>& work);
    bool connectionAlive();
    Step refuse(StoreReply& reply, const QString& message);
    Step takeGoods(StoreReply& reply, const QString& opKey, qint64 sessionId, const QList<GoodsLine>& lines,
                   QList<Fen>* amounts, const std::function<std::optional<Step>()>& findOwn);
    static QString linesRefusal(const QList<GoodsLine>& lines, const QString& empty);

    LedgerDatabase& m_db;
    QString m_counter;
    QString m_roomId;
    QString m_error;
};

} // namespace cuemora
