#include "common/plain_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cuemora {

namespace {

// A link is followed only while it stays in the directory that holds it: that is where the room's
// files are, and a link elsewhere (to /dev/zero, to a file of another program) is none of them.
bool linkStaysInside(const QFileInfo& link) {
    const QString target = link.canonicalFilePath(); // empty for a link to nothing
    const QString directory = QFileInfo(link.absolutePath()).canonicalFilePath();
    if (target.isEmpty() || directory.isEmpty())
        return false;
    return target.startsWith(directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/'));
}

#ifdef Q_OS_UNIX
FileKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}
#endif

QString say(QString* error, const QString& why) {
    if (error)
        *error = why;
    return why;
}

} // namespace

FileKind fileKindAt(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() && !linkStaysInside(info))
        return FileKind::LinkOutside;
#ifdef Q_OS_UNIX
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Other;
    return kindOfMode(st.st_mode);
#else
    if (!info.exists())
        return FileKind::Missing;
    if (info.isDir())
        return FileKind::Directory;
    return info.isFile() ? FileKind::Regular : FileKind::Other;
#endif
}

QString fileKindRefusal(FileKind kind) {
    switch (kind) {
    case FileKind::Missing:
    case FileKind::Regular:
        return {};
    case FileKind::Directory:
        return QStringLiteral("是一个文件夹，不是普通文件");
    case FileKind::Device:
        return QStringLiteral("是一个设备，不是普通文件");
    case FileKind::Fifo:
        return QStringLiteral("是一个管道（FIFO），不是普通文件");
    case FileKind::Socket:
        return QStringLiteral("是一个套接字，不是普通文件");
    case FileKind::LinkOutside:
        return QStringLiteral("是一个指向数据目录以外的链接");
    case FileKind::Other:
        break;
    }
    return QStringLiteral("不是普通文件");
}

bool moveEntryAside(const QString& path, const QString& suffix, QString* aside, QString* error) {
    for (int k = 1; k < 10000; ++k) {
        const QString candidate = path + suffix + QString::number(k);
        const QFileInfo taken(candidate);
        if (taken.exists() || taken.isSymLink())
            continue;
#ifdef Q_OS_UNIX
        // rename(2) moves the directory entry: a link is moved as a link, never followed.
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(candidate).constData()) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
#else
        if (!QDir().rename(path, candidate)) {
            *error = QStringLiteral("无法改名");
            return false;
        }
#endif
        *aside = QFileInfo(candidate).fileName();
        return true;
    }
    *error = QStringLiteral("没有空余的名字");
    return false;
}

QString plainFileRefusal(const QString& path) {
    return fileKindRefusal(fileKindAt(path));
}

PlainRead openPlainFile(const QString& path, QIODevice::OpenMode mode, QFile& file, QString* error) {
    const bool append = mode.testFlag(QIODevice::Append);
    const FileKind kind = fileKindAt(path);
    if (kind == FileKind::Missing && !append) {
        say(error, QStringLiteral("找不到文件"));
        return PlainRead::Missing;
    }
    if (kind != FileKind::Regular && kind != FileKind::Missing) {
        say(error, fileKindRefusal(kind));
        return PlainRead::Refused;
    }
#ifdef Q_OS_UNIX
    // Without blocking: a FIFO put in the file's place since the look above opens at once (or, for
    // writing with no reader, fails at once), and is then refused by its kind.
    const QByteArray name = QFile::encodeName(path);
    const int flags = append ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY;
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        say(error, QStringLiteral("无法打开文件：") + qt_error_string(err));
        return err == ENOENT ? PlainRead::Missing : PlainRead::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || kindOfMode(st.st_mode) != FileKind::Regular) {
        ::close(fd);
        say(error, fileKindRefusal(kindOfMode(st.st_mode)));
        return PlainRead::Refused;
    }
    // A regular file never blocks: the descriptor may keep its flag.
    if (!file.open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        say(error, QStringLiteral("无法打开文件"));
        return PlainRead::Failed;
    }
#else
    file.setFileName(path);
    if (!file.open(mode | QIODevice::Unbuffered)) {
        say(error, QStringLiteral("无法打开文件：") + file.errorString());
        return PlainRead::Failed;
    }
#endif
    if (error)
        error->clear();
    return PlainRead::Read;
}

PlainRead readPlainFile(const QString& path, qint64 limit, QByteArray& bytes, QString* error) {
    bytes.clear();
    QFile file;
    if (const PlainRead opened = openPlainFile(path, QIODevice::ReadOnly, file, error); opened != PlainRead::Read)
        return opened;
    // The size the file claims is only a hint: a file that grows while it is read stops at the
    // limit all the same.
    const qint64 claimed = file.size();
    if (claimed > limit) {
        say(error, QStringLiteral("文件太大（%1字节，最多%2字节）").arg(claimed).arg(limit));
        return PlainRead::TooLarge;
    }
    // One allocation of the claimed size and one byte more, read in place: no second buffer of
    // the file's size is ever held (a growing buffer would copy, and for a moment hold, both).
    bytes.resize(static_cast<qsizetype>(claimed + 1));
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file grew past what it claimed: on in pieces, never beyond the limit.
            if (filled > limit) {
                bytes.clear();
                say(error, QStringLiteral("文件太大（超过%1字节）").arg(limit));
                return PlainRead::TooLarge;
            }
            bytes.resize(static_cast<qsizetype>(std::min(filled + 64LL * 1024, limit + 1)));
        }
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            bytes.clear();
            say(error, QStringLiteral("无法读取文件：") + file.errorString());
            return PlainRead::Failed;
        }
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(static_cast<qsizetype>(filled));
    if (filled > limit) {
        bytes.clear();
        say(error, QStringLiteral("文件太大（超过%1字节）").arg(limit));
        return PlainRead::TooLarge;
    }
    if (error)
        error->clear();
    return PlainRead::Read;
}

} // namespace cuemora
