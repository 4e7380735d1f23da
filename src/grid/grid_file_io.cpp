#include "grid/grid_file_io.h"

#include "common/plain_file.h"
#include "grid/grid_file.h"
#include "grid/grid_store.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>

namespace cuemora {

namespace {

void tell(QString* why, const QString& reason) {
    if (why)
        *why = reason;
}

// True when the file holds exactly these bytes. It is read in pieces and compared as it comes, so
// that nothing of the file's size is allocated and touched for it.
bool fileHolds(const QString& path, const QByteArray& bytes) {
    QFile file;
    if (openPlainFile(path, QIODevice::ReadOnly, file) != PlainRead::Read || file.size() != bytes.size())
        return false;
    constexpr qint64 kPiece = 64LL * 1024;
    const auto piece = std::make_unique<char[]>(kPiece);
    qint64 at = 0;
    while (at < bytes.size()) {
        const qint64 got = file.read(piece.get(), std::min(kPiece, bytes.size() - at));
        if (got <= 0 || std::memcmp(piece.get(), bytes.constData() + at, static_cast<size_t>(got)) != 0)
            return false;
        at += got;
    }
    char past = 0;
    return file.read(&past, 1) == 0; // and nothing more: the file did not grow meanwhile
}

} // namespace

bool readWholeFile(const QString& path, qint64 largest, QByteArray& bytes, QString& why) {
    // A grid file is a regular file within a grid file's bounds, whatever size it claims: a device
    // or a FIFO in its place is refused before a byte is read, and never blocks the read.
    QString reason;
    QByteArray read; // `bytes` keeps what it held unless the whole file came
    switch (readPlainFile(path, largest, read, &reason)) {
    case PlainRead::Read:
        bytes = std::move(read);
        return true;
    case PlainRead::Missing:
        why = QStringLiteral("找不到文件");
        return false;
    case PlainRead::TooLarge:
        why = gridfile::fileTooLarge();
        return false;
    case PlainRead::Refused:
    case PlainRead::Failed:
        why = reason.isEmpty() ? QStringLiteral("无法读取文件") : reason;
        return false;
    }
    why = QStringLiteral("无法读取文件");
    return false;
}

bool loadGridFile(GridStore& grid, const QString& path, QString* why, GridFileMemory* memory) {
    if (memory && memory->m_file && memory->m_file->revision == grid.revision() && memory->m_file->path == path &&
        fileHolds(path, memory->m_file->bytes)) {
        // The grid holds what the file gives, and has not changed since: as after a load.
        grid.reloaded(memory->m_file->version);
        tell(why, QString());
        return true;
    }
    QByteArray bytes;
    QString reason;
    if (!readWholeFile(path, gridfile::kLargestFile, bytes, reason)) {
        tell(why, reason);
        return false;
    }
    if (!grid.loadFromBytes(bytes)) {
        tell(why, grid.errorString());
        return false;
    }
    tell(why, QString());
    if (memory)
        memory->m_file = GridFileMemory::File{path, std::move(bytes), grid.loadedVersion(), grid.revision()};
    return true;
}

bool saveGridFile(const GridStore& grid, const QString& path, QString* why, const FileWriter& writer,
                  GridFileMemory* memory) {
    // Whatever the file holds after a failed save (the old bytes, or the new ones when only the
    // last flush failed), it is not taken to be the grid's.
    if (memory)
        memory->forget();
    QString reason;
    QByteArray bytes = grid.fileBytes(reason);
    if (reason.isEmpty() && !saveWholeFile(path, bytes, &reason, writer) && reason.isEmpty())
        reason = QStringLiteral("无法保存文件");
    tell(why, reason);
    if (!reason.isEmpty())
        return false;
    if (memory)
        memory->m_file = GridFileMemory::File{path, std::move(bytes), gridfile::kWrittenVersion, grid.revision()};
    return true;
}

bool setPictureFromFile(GridStore& grid, int row, int column, const QString& path) {
    constexpr qint64 kLargestPictureFile = 64LL * 1024 * 1024;
    QByteArray bytes;
    QString why;
    // Only a plain file (readWholeFile refuses a pipe or a device, which could wait for ever).
    return readWholeFile(path, kLargestPictureFile, bytes, why) && grid.setPicture(row, column, bytes);
}

bool writeGridFile(const GridStore& grid, QIODevice& device, QString* why) {
    QString reason;
    const QByteArray bytes = grid.fileBytes(reason);
    if (reason.isEmpty() && device.write(bytes) != bytes.size())
        reason = device.errorString();
    tell(why, reason);
    return reason.isEmpty();
}

} // namespace cuemora
