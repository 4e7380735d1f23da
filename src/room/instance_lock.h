#pragma once

#include "common/data_directory.h"
#include "common/file_lock.h"

#include <QString>

namespace cuemora {

// Keeps a second Cuemora from working on the same data files: both would load the register at
// start and each would overwrite what the other saved.
//
// The lock is the system's, on open descriptors (FileLock): it goes with the program however the
// program ends, so no lock is ever stale, and none is ever taken for stale while its program runs.
// It is held on the data directory itself and on ".cuemora.lock" in it: the directory's lock holds
// when the lock file is deleted; the file's is what a system without directory locks has (and
// there an open file cannot be deleted). A lock file that disappears is made again (keep()).
class InstanceLock {
public:
    enum class Result {
        Locked,        // this program holds the data directory now
        HeldElsewhere, // another Cuemora runs on it
        NotPossible,   // no lock can be made there (a directory that cannot be written)
    };

    explicit InstanceLock(const DataDirectory& data);
    static QString fileName(); // ".cuemora.lock"

    Result tryLock();
    // Makes the lock file again when it was deleted or replaced while this program holds the
    // room. True when it is in place (or nothing is held).
    bool keep();

private:
    QString m_directory;
    QString m_path;
    FileLock m_directoryLock;
    FileLock m_fileLock;
};

// True when files can be made in the data directory; otherwise false, with the reason in words.
bool canWriteDataDirectory(const DataDirectory& data, QString* reason = nullptr);

} // namespace cuemora
