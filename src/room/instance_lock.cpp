#include "room/instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryFile>

namespace cuemora {

namespace {

// Who holds the room, for a person who looks at the file; the lock does not read it.
QByteArray holder() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + QSysInfo::machineHostName().toUtf8() +
           "\ncuemora\n";
}

} // namespace

InstanceLock::InstanceLock(const DataDirectory& data)
    : m_directory(QDir::cleanPath(data.prefix()))
    , m_path(data.filePath(fileName())) {}

QString InstanceLock::fileName() {
    return QStringLiteral(".cuemora.lock");
}

InstanceLock::Result InstanceLock::tryLock() {
    switch (m_directoryLock.lockDirectory(m_directory)) {
    case FileLock::Result::HeldElsewhere:
        return Result::HeldElsewhere;
    case FileLock::Result::Locked:
    case FileLock::Result::NotPossible: // the lock file below still says
        break;
    }
    // A lock file that cannot be a lock (a directory, a FIFO or a link in its place) leaves the
    // directory's lock alone to hold the room.
    switch (m_fileLock.lock(m_path, holder())) {
    case FileLock::Result::Locked:
        return Result::Locked;
    case FileLock::Result::HeldElsewhere:
        m_directoryLock.unlock();
        return Result::HeldElsewhere;
    case FileLock::Result::NotPossible:
        break;
    }
    return m_directoryLock.isLocked() ? Result::Locked : Result::NotPossible;
}

bool InstanceLock::keep() {
    if (!m_fileLock.isLocked())
        return true;
    if (m_fileLock.stillInPlace())
        return true;
    // Deleted, or another file put in its place: the directory's lock still keeps a second program
    // out, and the file is made again for a system or a person that looks for it.
    if (QFile::exists(m_path) || QFileInfo(m_path).isSymLink())
        QFile::remove(m_path);
    m_fileLock.unlock();
    return m_fileLock.lock(m_path, holder()) == FileLock::Result::Locked;
}

bool canWriteDataDirectory(const DataDirectory& data, QString* reason) {
    QTemporaryFile probe(data.filePath(QStringLiteral(".cuemora-write-XXXXXX")));
    if (!probe.open() || probe.write("0", 1) != 1 || !probe.flush()) {
        if (reason)
            *reason = probe.errorString();
        return false;
    }
    return true;
}

} // namespace cuemora
