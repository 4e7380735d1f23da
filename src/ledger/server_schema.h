#pragma once

#include "ledger/ledger_database.h"

#include <QList>

namespace cuemora {

// ledgerSchema() followed by the room server's own steps; PostgreSQL only.
//
// Step "server.1" holds the room's live state: its tables and goods, every session of a table (one
// open session per table, enforced by a partial unique index), what was charged to a session, the
// takings and the stock movements. Every row carries room_id, the room's id of "room_settings", so
// that a chain's central server can hold the rows of several rooms side by side; the names and
// primary keys of room_sessions, room_takings and stock_movements are shared with the chain's
// replication and never change. Times are the server's clock (now()), never a counter's.
//
// Step "chain.1" holds, on a chain's central server, the name each room was subscribed under.
const QList<SchemaStep>& serverSchema();

// The channel on which a room server announces its changes (step "live.1"): the payload is the name
// of the table that a statement changed.
QString changesChannel();

} // namespace cuemora
