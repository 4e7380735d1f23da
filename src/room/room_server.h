#pragma once

#include "common/clock.h"
#include "ledger/ledger_database.h"
#include "ledger/server_address.h"
#include "ledger/server_book.h"
#include "ledger/server_link.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace cuemora {

class GoodsStock;
class TableRegister;

// The desk's clock moved onto the server's, as the link measures the difference: a counter whose own
// clock is wrong still dates its records and counts its tables as the others do. Before the link's
// first heartbeat, the desk's own clock.
class ServerTimeClock : public Clock {
public:
    explicit ServerTimeClock(const Clock& desk)
        : m_desk(desk) {}
    void setLink(const ServerLink* link) { m_link = link; }
    QDateTime now() const override;
    qint64 steadyMs() const override { return m_desk.steadyMs(); }
    const Clock& desk() const { return m_desk; }

private:
    const Clock& m_desk;
    const ServerLink* m_link = nullptr;
};

// A counter's room on the room server: the room's database there (opened on the room's own
// LedgerDatabase, so that payments, members, operators, shifts, price rules and pauses live on the
// server with the rest), the store of its live state, and the link that watches the server.
//
// Changes announced by the server are folded into one changed() within a few milliseconds, so that
// a checkout that touched four tables makes the desk read the room once.
class RoomServer : public QObject {
    Q_OBJECT

public:
    RoomServer(const ServerAddress& address, const QString& counter, const Clock& deskClock, LedgerDatabase& database);
    ~RoomServer() override;

    // Opens the room's database on the server (its schema made or brought up to date), reads the
    // room's id and starts the link. False with the reason, in the program's Chinese.
    bool open(QString* why);
    // A database that holds no schema yet is left as it is: the data directory holds a room of files
    // that must be imported first (cuemora-grid import), which makes the schema itself. open() then
    // refuses (emptyRefused() says so) rather than make the schema of an empty room there.
    void keepEmptyDatabase(bool keep) { m_keepEmpty = keep; }
    bool emptyRefused() const { return m_emptyRefused; }
    // After the link is back: the connection of the database made again. False while the server is
    // still not there.
    bool reopen(QString* why);

    ServerBook& store() { return m_store; }
    ServerLink& link() { return *m_link; }
    const ServerAddress& address() const { return m_address; }
    const QString& counter() const { return m_counter; }
    // The link found the server gone and has not got it back yet.
    bool away() const { return m_away; }
    // The live room (no takings); nullopt when it could not be read.
    std::optional<RoomSnapshot> read();

Q_SIGNALS:
    // Something of the room changed on the server (this counter's own changes too).
    void changed();
    void lost(const QString& reason);
    void restored();

private:
    ServerAddress m_address;
    QString m_counter;
    const Clock& m_deskClock;
    LedgerDatabase& m_database;
    ServerBook m_store;
    std::unique_ptr<ServerLink> m_link;
    QTimer m_fold;
    // After the link's restored(): the desk's own connection made again, once a second until it is.
    QTimer m_comeBack;
    bool m_away = false;
    bool m_keepEmpty = false;
    bool m_emptyRefused = false;
};

// Shows the live room on the register: the tables as the server defines them, the ones in use with
// their start (the server's time, in the desk's zone), their goods and their seconds counted to the
// server's time. A session the register already shows with the same start keeps the seconds the
// desk counted while they differ from the server's by at most `slackSeconds`: the desk's second
// ticks between two reads and must not run backwards under an open checkout window.
void showServerRoom(TableRegister& tables, const RoomSnapshot& room, qint64 slackSeconds = 0);
// Puts the server's goods with their stock into the goods grid, in the order the file keeps them.
// False (and nothing shown) when one of them cannot be shown; `why` says which.
bool showServerGoods(GoodsStock& goods, const RoomSnapshot& room, QString* why);

} // namespace cuemora
