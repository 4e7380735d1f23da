#pragma once

#include "ledger/ledger_database.h"

#include <QString>

#include <optional>

namespace cuemora {

// Where a room server is, as the technician writes it:
//   postgresql://user:password@host:port/dbname
//   postgresql://user@/dbname?host=/var/run/postgresql      (the folder of the server's Unix socket)
// Characters that a URL reserves are written %XX ("p%40ss" for "p@ss"). Besides host, the query may
// name port, user, password, dbname and sslmode, as libpq's own URLs do; anything else is refused
// rather than ignored, so that a mistyped setting never goes unnoticed.
struct ServerAddress {
    LedgerLocation location; // engine PostgreSQL; path is the host or the socket folder
    QString sslMode;         // empty: libpq's default

    // The address, or nullopt with the reason in `error` (the program's Chinese). The reason never
    // repeats the password, nor the URL that holds it.
    static std::optional<ServerAddress> parse(const QString& url, QString* error);

    // The address without its password, for logs and messages.
    QString shown() const;
    // The extra libpq settings of the link (Qt's QPSQL connect options, ';'-separated).
    QString connectOptions() const;
    // A libpq connection string (for another server to reach this one: a chain's subscription).
    // It holds the password.
    QString conninfo() const;
};

} // namespace cuemora
