#pragma once

#include <QString>
#include <QStringList>

// The few places where Windows and Linux differ, each behind one small function, so that nothing
// else in the program asks which system it runs on. The save's flush and replace live beside the
// save itself (common/safe_save.cpp), the lock of the data directory beside the room (room/).
namespace cuemora::platform {

// The file name of the uninstaller that Cuemora's Windows installer leaves beside the program. A
// folder that holds it is an installed program's (in Program Files): the room is kept elsewhere.
QString uninstallerFileName();

// True when the folder is one the system keeps its programs in, where a room never lives even if
// files could be made there: /usr/bin and its kind on Linux, the folder Cuemora's installer made
// on Windows (Windows itself refuses to write in Program Files unless the program runs elevated).
bool isProgramInstallFolder(const QString& directory);

// Gives a file the hidden attribute and no other (Windows' FILE_ATTRIBUTE_HIDDEN), or reads it.
// Linux has no such attribute: setting succeeds without doing anything, reading says false.
bool setFileHidden(const QString& path, QString* error = nullptr);
bool isFileHidden(const QString& path);

// Font families that hold Chinese, in order of preference, to follow the system's own face for the
// program's texts: Windows' Microsoft YaHei, then SimSun that every Chinese Windows has; nothing on
// Linux, where fontconfig falls back to a Chinese face by itself.
QStringList chineseFontFamilies();

// Monospaced families that hold Chinese, in order of preference, for the receipts (a Chinese
// character two cells wide): NSimSun, then SimSun's own fixed widths on Windows; WenQuanYi Micro
// Hei Mono on Linux.
QStringList receiptFontFamilies();

// True when both names lead to one existing file. Windows' file names ignore case, so there
// "Cuemora/cuemora.ini" is "cuemora/cuemora.ini"; on Linux they are two files.
bool isSameFile(const QString& a, const QString& b);

// Makes stdout and stderr carry the program's bytes as they are, UTF-8 text with "\n" line ends:
// Windows' C library turns every "\n" into "\r\n" unless told otherwise (a CSV's own "\r\n" would
// end in "\r\r\n"), and its console shows UTF-8 only in code page 65001. Nothing to do on Linux.
void useUtf8StandardStreams();

// What the operator is to do when Qt cannot load its SQL driver DRIVER ("QPSQL", "QSQLITE"), in the
// system's own terms: on Debian the package that holds it; on Windows the files that belong in the
// program's folder (the driver and, for PostgreSQL, the libpq.dll it loads), which a reinstall puts back.
QString missingSqlDriverAdvice(const QString& driver);

} // namespace cuemora::platform
