#pragma once

#include "common/data_directory.h"
#include "ledger/server_address.h"

#include <QString>

#include <optional>

namespace cuemora {

// A data directory that has served as a counter of a room server keeps which (the address without
// its password, and the counter's name there) in a small file of its own. Its copy of the register
// then only tells what the counter last saw of the server's room: opened again on its own files it
// would show tables "in use" that another counter has checked out since, and take money beside the
// server's, a second truth. The mark makes a start without a server ask for that server, or end.
struct CounterMark {
    QString server;  // the address, never with a password
    QString counter; // the counter's name on it
};

// "房间服务器.txt": UTF-8, the address on the first line, the counter's name on the second.
QString counterMarkFileName();

// The mark of the directory, or nothing when it never served a server. A mark that cannot be read
// (a folder in its place, an unreadable file) still counts as one, with an empty address: a doubt is
// no permission to show the stale tables.
std::optional<CounterMark> readCounterMark(const DataDirectory& directory);

// Records that the directory serves the server as the counter `counter` now; the address is kept
// without its password. False, with the reason, when it could not be saved.
bool writeCounterMark(const DataDirectory& directory, const ServerAddress& server, const QString& counter,
                      QString* error);

// What a start does with a directory and the server chosen for this run (empty: none).
struct StartOnServer {
    enum class Step {
        AsChosen,     // no mark, or a server chosen: start as chosen
        AskForServer, // no server chosen: ask whether to open the marked one (`question`), else end
        Refuse,       // told to start on the files (--server ""): tell `text` and end
    };
    Step step = Step::AsChosen;
    QString text;
    CounterMark mark;
};
StartOnServer startOnServer(const DataDirectory& directory, const QString& chosenServer, bool emptyServerGiven);

} // namespace cuemora
