/*
 * Locates the one INI file of the user's settings and opens a new QSettings on it for each caller.
 * Before the first one of a run, settings from older files are folded into it. A path given
 * through setUserSettingsFile() replaces the home file and skips that folding.
 */
#include "app/shell/user_settings.h"

#include "common/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace cuemora {

namespace {

// A function-local static avoids any order of static initialisation; empty means the home file.
QString& fileOverride() {
    static QString path;
    return path;
}

// A QSettings built only to learn the file name Qt picks for that scope and name.
QString homeFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("cuemora"), QStringLiteral("cuemora"))
        .fileName();
}

} // namespace

QString userSettingsFile() {
    return fileOverride().isEmpty() ? homeFile() : fileOverride();
}

void setUserSettingsFile(const QString& path) {
    fileOverride() = path;
}

QStringList oldUserSettingsFiles() {
    return {QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Cuemora"), QStringLiteral("cuemora"))
                .fileName(),
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/windows.ini")};
}

bool moveOldUserSettings(const QString& into, const QStringList& oldFiles) {
    QSettings home(into, QSettings::IniFormat);
    QStringList moved;
    for (const QString& path : oldFiles) {
        // Skips a file that is missing, or that is `into` itself on a case-insensitive file
        // system.
        if (!QFileInfo(path).isFile() || platform::isSameFile(path, into))
            continue;
        const QSettings old(path, QSettings::IniFormat);
        for (const QString& key : old.allKeys()) {
            // A key already in `into` wins over an old one.
            if (!home.contains(key))
                home.setValue(key, old.value(key));
        }
        moved.append(path);
    }
    // Nothing moved: true without writing.
    if (moved.isEmpty())
        return true;
    home.sync();
    if (home.status() != QSettings::NoError)
        return false;
    for (const QString& path : moved)
        QFile::remove(path);
    return true;
}

std::unique_ptr<QSettings> userSettings() {
    if (fileOverride().isEmpty()) {
        // Once a run, before the first setting is read.
        static const bool moved = moveOldUserSettings(homeFile(), oldUserSettingsFiles());
        Q_UNUSED(moved);
    }
    return std::make_unique<QSettings>(userSettingsFile(), QSettings::IniFormat);
}

} // namespace cuemora
