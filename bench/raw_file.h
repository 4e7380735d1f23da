#pragma once

// The raw baselines of the benchmarks: a file's bytes read, and written in the place of the old
// file, with nothing of the program in between.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace benchraw {

inline QByteArray rawRead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The least a replacing write can do: the bytes into a new file, renamed over the old one; with
// `flush`, also each waited for on the disk (the file's bytes, then the directory's entry), as a
// save that survives a power cut must.
inline void rawReplace(const QString& path, const QByteArray& bytes, bool flush) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (flush)
        ::fsync(fd);
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0)
        return;
    if (flush) {
        const QByteArray directory = target.left(target.lastIndexOf('/'));
        const int dir = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
}

} // namespace benchraw
