#include "grid/grid_file_guard.h"

#include "common/plain_file.h"

#include <QFile>
#include <QFileInfo>

namespace cuemora {

namespace {

// A name beside the file that no file has yet; empty when the file could not be moved there.
QString setFileAside(const QString& path) {
    for (int k = 1; k < 10000; ++k) {
        // Put together piece by piece: a directory whose name holds "%1" must not take the number.
        const QString candidate = path + QStringLiteral(".无法读取") + QString::number(k);
        if (QFileInfo::exists(candidate))
            continue;
        return QFile::rename(path, candidate) ? candidate : QString();
    }
    return {};
}

} // namespace

QString notAFileMessage(const QString& fileName, FileKind kind) {
    return QStringLiteral("“%1”%2，程序不读也不写它，这次运行也不会把这些数据存到那里。请把它移走，然后重新启动程序。")
        .arg(fileName, fileKindRefusal(kind));
}

GridFileLoad loadKeepingDamaged(GridStore& grid, const DataDirectory& data, const QString& fileName,
                                MessageService& messages, QString* why, GridFileMemory* memory) {
    const QString path = data.filePath(fileName);
    const FileKind kind = fileKindAt(path);
    if (kind == FileKind::Missing)
        return GridFileLoad::Missing;
    if (kind != FileKind::Regular) {
        messages.show(Message{notAFileMessage(fileName, kind), MessageButtons::Ok, MessageIcon::Warning});
        return GridFileLoad::NotAFile;
    }
    QString reason;
    if (loadGridFile(grid, path, &reason, memory))
        return GridFileLoad::Loaded;
    if (why)
        *why = reason;
    const QString aside = setFileAside(path);
    if (aside.isEmpty())
        return GridFileLoad::Unreadable;
    messages.show(Message{QStringLiteral("文件“%1”无法读取（%2），已改名为“%3”保留，程序用新的文件继续。")
                              .arg(fileName, reason, QFileInfo(aside).fileName()),
                          MessageButtons::Ok, MessageIcon::Warning});
    return GridFileLoad::SetAside;
}

} // namespace cuemora
