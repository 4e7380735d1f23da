#include "common/data_directory.h"

#include "common/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace cuemora {

namespace {

QString madeIfMissing(const QString& directory) {
    QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(directory));
    QDir().mkpath(absolute); // a failure shows at the start-up check, with its reason
    return absolute;
}

} // namespace

DataDirectory::DataDirectory(const QString& directory, const FileWriter& writer)
    : m_prefix(directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/'))
    , m_writer(&writer) {}

QString chooseDataDirectory(const QString& named, const QString& programDirectory) {
    if (!named.isEmpty())
        return madeIfMissing(named);
    if (!platform::isProgramInstallFolder(programDirectory) && canMakeFilesIn(programDirectory))
        return QDir::cleanPath(QDir::current().absoluteFilePath(programDirectory));
    // The machine's own place, not the roaming profile: on Windows a room must not follow the user
    // to another counter PC (on Linux both name ~/.local/share).
    return madeIfMissing(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

bool canMakeFilesIn(const QString& directory, QString* reason) {
    // A file really made, not the permission bits: root may write where the bits say no, and a
    // read-only disk refuses what the bits allow.
    QTemporaryFile probe(DataDirectory(directory).filePath(QStringLiteral(".cuemora-write-XXXXXX")));
    if (!probe.open() || probe.write("0", 1) != 1 || !probe.flush()) {
        if (reason)
            *reason = probe.errorString();
        return false;
    }
    return true;
}

} // namespace cuemora
