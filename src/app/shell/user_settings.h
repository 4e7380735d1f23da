#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace cuemora {

// The user's settings: how the windows look (the board or the grid) and where they stand, the
// printers and papers, the room's name on receipts. They are the user's, not the room's: one INI
// file, "cuemora.ini" in the user's configuration directory for Cuemora (QSettings: INI format,
// user scope, organisation and application "cuemora"), never among the room's files in the data
// directory. Every part of the program reads and writes them through userSettings().
std::unique_ptr<QSettings> userSettings();

// The file that userSettings() opens.
QString userSettingsFile();

// The one seam for them: tests, benchmarks and the screenshots tool give a file of their own (the
// empty text: the user's again). Nothing of the user's is then read, written or moved.
void setUserSettingsFile(const QString& path);

// Where earlier versions kept some of them: the board in "Cuemora/cuemora.ini" (another
// organisation, another folder where names are case-sensitive), the windows' places in
// "windows.ini" beside the settings file.
QStringList oldUserSettingsFiles();

// Reads each old file that exists into `into` once and removes it, so that the user's choices
// survive the move; a key that `into` holds already is kept as it is. An old file that is `into`
// itself (a case-insensitive file system) is left alone. False when `into` could not be written:
// the old files then stay where they are.
bool moveOldUserSettings(const QString& into, const QStringList& oldFiles);

} // namespace cuemora
