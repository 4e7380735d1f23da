#include "common/file_lock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cuemora {

FileLock::~FileLock() {
    unlock();
}

bool FileLock::isLocked() const {
#ifdef Q_OS_WIN
    return m_handle != nullptr;
#else
    return m_fd >= 0;
#endif
}

#ifdef Q_OS_WIN

FileLock::Result FileLock::lock(const QString& path, const QByteArray& contents) {
    unlock();
    // No FILE_SHARE_DELETE: while this handle is open the file cannot be deleted or replaced.
    HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Result::HeldElsewhere : Result::NotPossible;
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD err = GetLastError();
        CloseHandle(handle);
        return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? Result::HeldElsewhere : Result::NotPossible;
    }
    m_handle = handle;
    m_path = path;
    if (!contents.isEmpty()) {
        // The lock covers the bytes: only this handle may write them now.
        DWORD written = 0;
        SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
        WriteFile(handle, contents.constData(), DWORD(contents.size()), &written, nullptr);
        SetEndOfFile(handle);
    }
    return Result::Locked;
}

FileLock::Result FileLock::lockDirectory(const QString& path) {
    m_path = path;
    return Result::Locked;
}

void FileLock::unlock() {
    if (m_handle) {
        CloseHandle(static_cast<HANDLE>(m_handle)); // the system lets the lock go with the handle
        m_handle = nullptr;
    }
}

bool FileLock::stillInPlace() const {
    return m_handle != nullptr; // an open file without FILE_SHARE_DELETE cannot go
}

#else

namespace {

FileLock::Result lockDescriptor(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? FileLock::Result::HeldElsewhere : FileLock::Result::NotPossible;
    }
    return FileLock::Result::Locked;
}

} // namespace

FileLock::Result FileLock::lock(const QString& path, const QByteArray& contents) {
    unlock();
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW: a link put in the lock file's place leads nowhere this program writes.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return Result::NotPossible;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::NotPossible;
    }
    const Result result = lockDescriptor(fd);
    if (result != Result::Locked) {
        ::close(fd);
        return result;
    }
    m_fd = fd;
    m_path = path;
    if (!contents.isEmpty() && ::ftruncate(fd, 0) == 0) {
        // Who holds the lock, for a person who looks; the lock does not depend on it.
        const ssize_t written = ::pwrite(fd, contents.constData(), size_t(contents.size()), 0);
        Q_UNUSED(written);
    }
    return Result::Locked;
}

FileLock::Result FileLock::lockDirectory(const QString& path) {
    unlock();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Result::NotPossible;
    const Result result = lockDescriptor(fd);
    if (result != Result::Locked) {
        ::close(fd);
        return result;
    }
    m_fd = fd;
    m_path = path;
    return Result::Locked;
}

void FileLock::unlock() {
    if (m_fd >= 0) {
        ::close(m_fd); // the system lets the lock go with the last descriptor
        m_fd = -1;
    }
}

bool FileLock::stillInPlace() const {
    if (m_fd < 0)
        return false;
    struct stat held {};
    struct stat named {};
    const QByteArray name = QFile::encodeName(m_path);
    return ::fstat(m_fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

#endif

} // namespace cuemora
