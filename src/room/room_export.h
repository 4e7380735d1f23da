#pragma once

#include "common/safe_save.h"
#include "ledger/ledger_database.h"
#include "ledger/server_book.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cuemora {

class DataDirectory;

// ".cuemora.exported": what write() leaves beside the files when the server had tables in use (the
// server's address, without its password): those tables come back in use at the folder's first
// start, and that start must not read them as left by a program that did not end.
QString exportMarkFileName();
// The server the folder was exported from, read and then removed (it speaks of the first start
// only); nothing when the folder holds no such mark.
std::optional<QString> takeExportMark(const DataDirectory& data);

// A room's files written back from its server ("cuemora-grid export"): the register with its tables
// in use, the goods with their stock, and one takings file a day, each through the program's own
// writer and its safe save, so that they are the files the program itself would keep for that room.
// The files go only into a directory that is empty or not there yet: a room's directory is never
// written over.
class RoomExport {
public:
    // Why the files may not go into `directory` (it holds something, or is no directory); empty when
    // they may.
    static QString directoryRefusal(const QString& directory);

    // Checks that the files can hold what the server holds, before anything is written. False, with
    // why in error(), when they cannot.
    bool check(const RoomSnapshot& room);
    // Writes the files into the directory (made when it is not there). False, with the file's name
    // and why in error(), when a file could not be written; `lines` gets what was written. Every
    // file goes through `writer`'s safe save.
    bool write(const RoomSnapshot& room, const QString& directory, QStringList* lines,
               const FileWriter& writer = diskWriter(), const QString& server = QString());
    // Writes the room's database ("cuemora.db") into the directory from the server's, made with the
    // ledger's schema as the program makes it and filled with the server's rows and their ids. A
    // server whose ledger holds no row writes none, as a room that never used one has none. False,
    // with why in error(), when it could not be written; then no file of it is left.
    bool writeLedger(LedgerDatabase& server, const QString& directory, QStringList* lines);
    const QString& error() const { return m_error; }

private:
    bool fail(const QString& fileName, const QString& why);

    QString m_error;
};

} // namespace cuemora
