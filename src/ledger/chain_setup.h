#pragma once

#include "ledger/ledger_database.h"
#include "ledger/server_address.h"

#include <QString>
#include <QStringList>

namespace cuemora::chain {

// A chain's rooms hand their live state to a central server by PostgreSQL's own logical
// replication: each room server publishes its three tables of the live state, and the central
// server subscribes to each room. The central server holds every room's rows side by side, told
// apart by their room_id. These routines are what a technician runs once per server
// (`cuemora-grid chain-room`, `cuemora-grid chain-central`); they can be run again at any time and
// change only what is not yet as it should be.

// The publication every room server offers.
QString publicationName();
// The tables it carries, in the order they are named.
QStringList replicatedTables();

struct Result {
    bool ok = false;
    // The server must be restarted before the chain works (a setting that only a start reads).
    bool restartNeeded = false;
    // The room is subscribed, but its name could not be recorded beside its id (its server could not
    // be reached from here, or the id not read): the owner's view would list it by its id. Run again.
    bool nameNotRecorded = false;
    // What was done or why not, one line each, in the program's Chinese.
    QStringList lines;
};

// On a room server whose database holds serverSchema(): logical replication switched on (needs a
// restart of the server the first time), the WAL kept for a central server that is away bounded by
// `keepWal` (PostgreSQL's size text, "2GB"), and the publication. Needs a superuser.
Result prepareRoom(LedgerDatabase& room, const QString& keepWal);

// On the central server whose database holds serverSchema(): a subscription named after the room
// (`room`: letters, digits and "_"), which copies the room's rows once and then follows them.
// Needs a superuser; the room's address is stored in the central server's catalog, password and all.
// The room's id is read from the room server and kept with `room` as the room's name (chain_rooms),
// also for a room subscribed before, so that the owner's view (`cuemora --chain`) names it.
// Before anything is made, the room's server is asked what its address's user may do
// (missingRoomRights()): a right missing there is named, with the statement that grants it, and
// nothing is subscribed.
Result subscribeRoom(LedgerDatabase& central, const QString& room, const ServerAddress& roomServer);

// The rights the user of a room server's address lacks for the chain, one line each ("REPLICATION",
// "SELECT ON schema_steps"): the subscription copies and streams the three tables (REPLICATION and
// SELECT on them), this program reads the room's id (room_settings) and its schema's steps
// (schema_steps). A table that is not there is named as such. Empty when nothing is missing.
// `room` is connected to the room's server as that user (LedgerDatabase::connectOnly()).
QStringList missingRoomRights(LedgerDatabase& room);

// The tables the user of a room's address must be able to read.
QStringList roomTablesToRead();

} // namespace cuemora::chain
