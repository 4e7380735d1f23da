#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace cuemora {

// What lies at the path of one of the room's files. Only a regular file (or a link to one inside
// the directory that holds the link) is ever read or written: a device gives bytes without end, a
// FIFO blocks whoever opens it until a writer comes, a socket or a directory holds no file, and a
// link that leads elsewhere would have the room read, or worse replace, a file that is not its own.
enum class FileKind {
    Missing,
    Regular,
    Directory,
    Device,
    Fifo,
    Socket,
    LinkOutside, // a link that leads out of its directory, or to nothing
    Other,
};

// Looks at the path without opening it: what an open could block on or follow is known first.
FileKind fileKindAt(const QString& path);

// Moves whatever lies at `path` (a directory, a device, a link: the link itself, never what it
// leads to) to the first free name "path.SUFFIXn" beside it. The new name's file name in `aside`;
// false with the system's reason in `error` when it could not be moved.
bool moveEntryAside(const QString& path, const QString& suffix, QString* aside, QString* error);

// Why a file of this kind is refused, in the operator's words ("是一个设备，不是普通文件"); empty
// for a regular file and for none.
QString fileKindRefusal(FileKind kind);

// The refusal for what lies at the path, or the empty text when it is a regular file or nothing.
QString plainFileRefusal(const QString& path);

// How a whole read went.
enum class PlainRead {
    Read,     // `bytes` holds the whole file
    Missing,  // no file at the path
    Refused,  // not a regular file, or a link out of its directory: not opened at all
    TooLarge, // larger than `limit`; nothing more than `limit` bytes was read
    Failed,   // the system refused the open or the read
};

// Opens a regular file for reading, or for appending (QIODevice::Append, made when missing), into
// `file`, without blocking: a FIFO or a device put in the file's place after a look is refused by
// its kind on the open descriptor itself, before a byte moves.
PlainRead openPlainFile(const QString& path, QIODevice::OpenMode mode, QFile& file, QString* error = nullptr);

// Reads a regular file whole, never more than `limit` bytes, whatever size it claims: it is opened
// without blocking and its kind checked on the open descriptor before a byte is read, so that a
// FIFO or a device put there after the look cannot stop the program nor fill its memory. `error`
// says why in the operator's words when the result is not Read.
PlainRead readPlainFile(const QString& path, qint64 limit, QByteArray& bytes, QString* error = nullptr);

} // namespace cuemora
