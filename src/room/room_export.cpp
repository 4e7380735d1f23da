#include "room/room_export.h"

#include "room/room_server.h"

#include "common/clock.h"
#include "common/cp936.h"
#include "common/data_directory.h"
#include "common/messages.h"
#include "common/plain_file.h"
#include "common/text_rules.h"
#include "common/typed_text.h"
#include "goods/goods_stock.h"
#include "ledger/ledger_copy.h"
#include "tables/table_register.h"
#include "takings/takings_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace cuemora {

namespace {

QString unfit(const QString& what, const QString& text) {
    return QStringLiteral("%1“%2”有文件存不下的字符").arg(what, quotedInMessage(text));
}

} // namespace

QString RoomExport::directoryRefusal(const QString& directory) {
    const QFileInfo info(directory);
    if (!info.exists() && !info.isSymLink())
        return QString();
    if (!info.isDir())
        return QStringLiteral("已经有这个名字的文件，不是目录；导出只写进空目录或还没有的目录");
    if (!QDir(directory).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return QStringLiteral("目录不是空的；导出不会写在已有的文件上，请换一个空目录或还没有的目录");
    return QString();
}

bool RoomExport::fail(const QString& fileName, const QString& why) {
    m_error = QStringLiteral("%1：%2").arg(fileName, why);
    return false;
}

bool RoomExport::check(const RoomSnapshot& room) {
    m_error.clear();
    const QString registerFile = TableRegister::fileName();
    // The register's row is the table's number: a number the server skips would leave a row
    // without a table, or put every later table under another number.
    for (qsizetype k = 0; k < room.tables.size(); ++k) {
        const ServerTable& table = room.tables[k];
        if (table.number != k + 1)
            return fail(registerFile, QStringLiteral("服务器上没有第%1台，但有第%2台；台的文件按序号一台接一台，"
                                                     "不能空出序号")
                                          .arg(k + 1)
                                          .arg(table.number));
        if (!fitsCp936(table.name))
            return fail(registerFile, unfit(QStringLiteral("第%1台的台名称").arg(table.number), table.name));
        if (!fitsCp936(table.kind))
            return fail(registerFile, unfit(QStringLiteral("第%1台的类型").arg(table.number), table.kind));
    }
    for (const RoomSnapshot::OpenSession& session : room.sessions) {
        if (session.tableNumber < 1 || session.tableNumber > room.tables.size())
            return fail(registerFile, QStringLiteral("第%1台在使用中，但服务器上没有这张台").arg(session.tableNumber));
        if (!session.openedAt.isValid())
            return fail(registerFile, QStringLiteral("第%1台在使用中，但没有开始时间").arg(session.tableNumber));
        if (!fitsCp936(session.goodsNames))
            return fail(registerFile,
                        unfit(QStringLiteral("第%1台的记录商品名称").arg(session.tableNumber), session.goodsNames));
    }
    for (const RoomSnapshot::StockedGoods& goods : room.goods) {
        if (goods.stock < 0 || goods.stock > ServerBook::kMaxQuantity)
            return fail(GoodsStock::fileName(), QStringLiteral("“%1”的库存 %2 不在0到%3之间")
                                                    .arg(quotedInMessage(goods.name))
                                                    .arg(goods.stock)
                                                    .arg(ServerBook::kMaxQuantity));
    }
    for (const RoomSnapshot::Takings& row : room.takings) {
        const QDate day = QDate::fromString(row.day, Qt::ISODate);
        if (!day.isValid())
            return fail(QStringLiteral("room_takings"),
                        QStringLiteral("收入的日期“%1”不是日期").arg(quotedInMessage(row.day)));
        const QString file = TakingsBook::fileNameFor(dayText(day));
        if (!fitsCp936(row.item))
            return fail(file, unfit(QStringLiteral("收入的名称"), row.item));
        if (!fitsCp936(row.detail))
            return fail(file, unfit(QStringLiteral("收入的明细"), row.detail));
    }
    return true;
}

QString exportMarkFileName() {
    return QStringLiteral(".cuemora.exported");
}

std::optional<QString> takeExportMark(const DataDirectory& data) {
    const QString path = data.filePath(exportMarkFileName());
    QByteArray bytes;
    if (readPlainFile(path, 4096, bytes) != PlainRead::Read)
        return std::nullopt;
    QFile::remove(path);
    return QString::fromUtf8(bytes).trimmed();
}

bool RoomExport::write(const RoomSnapshot& room, const QString& directory, QStringList* lines, const FileWriter& writer,
                       const QString& server) {
    if (!check(room))
        return false;
    if (!QDir().mkpath(directory))
        return fail(directory, QStringLiteral("无法建立目录"));
    const DataDirectory data(directory, writer);

    // The register as the program leaves it: the tables as "添加" made them, the ones in use as an
    // opening and the charges since left them, their seconds counted to the server's time.
    TableRegister tables;
    showServerRoom(tables, room);
    QString why;
    if (!tables.SaveRegister(data, &why))
        return fail(TableRegister::fileName(), why.isEmpty() ? QStringLiteral("无法写入") : why);
    lines->append(QStringLiteral("台：%1 张，使用中 %2 张").arg(room.tables.size()).arg(room.sessions.size()));
    if (!room.sessions.isEmpty() && !saveWholeFile(data.filePath(exportMarkFileName()), server.toUtf8(), &why, writer))
        return fail(exportMarkFileName(), why);

    // A room without goods has no goods file, as a room that never saved goods.
    if (!room.goods.isEmpty()) {
        KeptMessages messages;
        GoodsStock stock(data);
        stock.ReloadGoods(messages);
        // New goods go on top: the last added is the first row, so the file lists them by name.
        for (auto it = room.goods.crbegin(); it != room.goods.crend(); ++it) {
            if (!stock.AddGoods(it->name, integerToText(it->stock), fenToText(it->price), it->code, messages))
                break;
        }
        if (messages.texts.isEmpty())
            stock.SaveGoods(messages);
        if (!messages.texts.isEmpty())
            // The first line says why; what follows it speaks of the goods on screen, which the tool has not.
            return fail(GoodsStock::fileName(), messages.texts.first().section(QLatin1Char('\n'), 0, 0));
    }
    lines->append(QStringLiteral("商品：%1 种").arg(room.goods.size()));

    // Each day's rows go to its file as rows the disk has not taken yet go at the next save: the day
    // named by the file, not by the clock.
    const SystemClock clock;
    TakingsBook book(data, clock);
    int days = 0;
    for (qsizetype k = 0; k < room.takings.size();) {
        const QString& day = room.takings[k].day;
        QList<TakingsRow> rows;
        for (; k < room.takings.size() && room.takings[k].day == day; ++k) {
            const RoomSnapshot::Takings& row = room.takings[k];
            rows.append({row.item, row.detail, fenToText(row.amount)});
        }
        const QString file = TakingsBook::fileNameFor(dayText(QDate::fromString(day, Qt::ISODate)));
        // The day's first row first: the book puts each under the header, so the newest ends on top.
        book.keepPending(file, rows);
        KeptMessages messages;
        QString refused;
        if (!book.writePending(messages, &refused) || !messages.texts.isEmpty()) {
            m_error = refused.isEmpty() ? file : refused;
            if (!messages.texts.isEmpty())
                m_error += QLatin1Char('\n') + messages.texts.join(QLatin1Char('\n'));
            return false;
        }
        ++days;
    }
    lines->append(QStringLiteral("收入：%1 天，%2 行").arg(days).arg(room.takings.size()));
    return true;
}

bool RoomExport::writeLedger(LedgerDatabase& server, const QString& directory, QStringList* lines) {
    const QString file = LedgerDatabase::fileName();
    const qint64 rows = LedgerCopy::rowCount(server);
    if (rows < 0)
        return fail(file, server.errorString());
    if (rows == 0) {
        lines->append(QStringLiteral("数据库：服务器上没有会员、付款等记录，没有写“%1”").arg(file));
        return true;
    }
    const QString path = DataDirectory(directory).filePath(file);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return fail(file, QStringLiteral("已经有这个文件，不会写在它上面"));
    auto removeAll = [&] {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
    };
    LedgerCopy copy;
    {
        LedgerDatabase room;
        if (room.open(LedgerLocation::sqliteFile(path)) != LedgerDatabase::OpenResult::Opened || !room.migrate()) {
            const QString why = room.errorString().isEmpty() ? room.notice() : room.errorString();
            room.close();
            removeAll();
            return fail(file, why);
        }
        if (!copy.copy(server, room, QStringLiteral("新数据库"))) {
            room.close();
            removeAll();
            return fail(file, copy.error());
        }
    }
    lines->append(QStringLiteral("数据库“%1”：%2 行").arg(file).arg(copy.added()));
    *lines += copy.lines();
    return true;
}

} // namespace cuemora
