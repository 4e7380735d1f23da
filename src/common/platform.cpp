/*
 * Each function settles its system difference when the program is built: Windows builds call Win32
 * and C-runtime functions, other builds answer with fixed lists, path comparisons or nothing at
 * all. The functions share no state and need no order of calls. Only isProgramInstallFolder leans
 * on the others: the helper isSystemProgramFolder off Windows, uninstallerFileName on Windows.
 */
#include "common/platform.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#endif

namespace cuemora::platform {

namespace {

#ifndef Q_OS_WIN
// A directory counts when either its path as written or its resolved path equals one of the listed
// folders; a directory that does not exist resolves to the empty text, so only the written
// comparison can match it.
bool isSystemProgramFolder(const QString& directory) {
    // Resolved, so that /bin (a link to /usr/bin on Debian) and the like count too.
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/usr/games", "/usr/local/bin", "/usr/local/sbin",
                               "/usr/local/games", "/bin", "/sbin"}) {
        const QString system = QString::fromLatin1(folder);
        // The empty check matters: a listed folder missing on this system, such as /usr/games,
        // also resolves to empty, and two empty texts would otherwise make every unresolvable
        // directory a system folder.
        if (directory == system || (!canonical.isEmpty() && canonical == QFileInfo(system).canonicalFilePath()))
            return true;
    }
    return false;
}
#endif

} // namespace

QString uninstallerFileName() {
    return QStringLiteral("uninstall.exe");
}

bool isProgramInstallFolder(const QString& directory) {
#ifdef Q_OS_WIN
    // Under Wine, and for an administrator on Windows, Program Files can be written: the
    // uninstaller, not a refused write, is what tells the installed program from a portable one.
    return QFileInfo::exists(QDir(directory).filePath(uninstallerFileName()));
#else
    return isSystemProgramFolder(directory);
#endif
}

bool setFileHidden(const QString& path, QString* error) {
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const auto* name = reinterpret_cast<const wchar_t*>(native.utf16());
    // The hidden attribute alone, as the account file has always been given it.
    if (SetFileAttributesW(name, FILE_ATTRIBUTE_HIDDEN))
        return true;
    const DWORD code = GetLastError();
    if (error)
        *error = QStringLiteral("无法把文件设为隐藏：") + qt_error_string(int(code));
    return false;
#else
    Q_UNUSED(path);
    Q_UNUSED(error);
    return true;
#endif
}

bool isFileHidden(const QString& path) {
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(native.utf16()));
    // The first test is needed because INVALID_FILE_ATTRIBUTES has every bit set, the hidden one
    // too: a missing file would otherwise read as hidden.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
#else
    Q_UNUSED(path);
    return false;
#endif
}

QStringList chineseFontFamilies() {
#ifdef Q_OS_WIN
    return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")};
#else
    return {};
#endif
}

QStringList receiptFontFamilies() {
#ifdef Q_OS_WIN
    return {QStringLiteral("NSimSun"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei Mono")};
#else
    return {QStringLiteral("WenQuanYi Micro Hei Mono")};
#endif
}

bool isSameFile(const QString& a, const QString& b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    // A missing `a` gives false even when `b` is the very same missing name, since two empty
    // canonical paths would otherwise compare equal.
    if (canonicalA.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return canonicalA.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#else
    return canonicalA == QFileInfo(b).canonicalFilePath();
#endif
}

void useUtf8StandardStreams() {
#ifdef Q_OS_WIN
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
}

QString missingSqlDriverAdvice(const QString& driver) {
    // Any driver name but "QPSQL", "QMYSQL" for one, gets the SQLite advice.
    const bool postgres = driver == QLatin1String("QPSQL");
#ifdef Q_OS_WIN
    return postgres ? QStringLiteral("程序文件夹里缺 sqldrivers\\qsqlpsql.dll 或 libpq.dll，请重新安装 Cuemora")
                    : QStringLiteral("程序文件夹里缺 sqldrivers\\qsqlite.dll，请重新安装 Cuemora");
#else
    return QStringLiteral("请安装 %1")
        .arg(postgres ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite"));
#endif
}

} // namespace cuemora::platform
