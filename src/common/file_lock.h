#pragma once

#include <QByteArray>
#include <QString>

namespace cuemora {

// An exclusive lock the system holds on an open file (flock on Unix, LockFileEx on Windows): it
// lasts while the descriptor is open, however the program ends, and no file's age or contents
// decide whether it is stale. The one place that asks which system it runs on for it.
class FileLock {
public:
    enum class Result {
        Locked,        // this object holds the lock now
        HeldElsewhere, // another open file description holds it (another program, or another
                       // object of this one)
        NotPossible,   // the file cannot be opened or made there
    };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (making it when missing) and locks the file at `path`, without waiting. A lock already
    // held by this object is let go first. `contents`, when not empty, replaces what the file holds
    // once it is locked (who holds it, for a person who looks).
    Result lock(const QString& path, const QByteArray& contents = {});
    // Locks the directory itself where the system can: a lock that holds even when every file in
    // it is deleted. Where it cannot (Windows, where an open file cannot be deleted anyway),
    // Locked without doing anything.
    Result lockDirectory(const QString& path);
    void unlock();
    bool isLocked() const;

    // True while the path still names the very file this lock holds; false once it was deleted
    // or replaced (the lock then still holds, on a file no other program can open).
    bool stillInPlace() const;
    const QString& path() const { return m_path; }

private:
    QString m_path;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace cuemora
