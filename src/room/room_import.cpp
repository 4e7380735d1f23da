/*
 * Reads a room's own directory (its table register, goods file, day takings files and database)
 * into memory, checking every value the server will need, and then puts that room onto a room
 * server. read() runs readRegister, readGoods, readDays and readLedger in that order and stops at
 * the first refusal; fail() then clears everything read so far, so a failed read leaves nothing to
 * put on. putOn() sends the tables, goods, tables in use and each day's rows through the
 * ServerBook's import routines under keys that name their source, and tallies each kind as newly
 * recorded, already there or not imported. putLedgerOn() copies the database from the temporary
 * copy readLedger() opened. A missing goods file or database, an oddly named day file or an empty
 * one becomes a note listed with the tallies.
 */
#include "room/room_import.h"

#include "common/amounts.h"
#include "common/data_directory.h"
#include "common/plain_file.h"
#include "common/text_rules.h"
#include "common/typed_text.h"
#include "goods/goods_stock.h"
#include "grid/grid_file_guard.h"
#include "grid/grid_file_io.h"
#include "ledger/ledger_copy.h"
#include "tables/table_register.h"
#include "takings/takings_book.h"
#include "takings/takings_day.h"
#include "takings/takings_span.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace cuemora {

namespace {

// Columns of the goods file's grid; row 0 is its header, so readGoods starts at row 1.
enum GoodsColumn { GoodsName = 0, GoodsQuantity = 1, GoodsPrice = 2, GoodsCode = 3 };

// Ending of every day's takings file name; readDays lists files by it and chops it off to get the
// day's text.
const QString kTakingsSuffix = QStringLiteral("收入统计");

// Yuan to fen, rounded to the nearest fen with halves away from zero: 0.125 gives 12.5, then 13.
Fen fenOf(double value) {
    return static_cast<Fen>(std::llround(value * 100));
}

// A file that must be there: a missing one, or one that is no file, is named with its reason.
bool loadRequired(GridStore& grid, const DataDirectory& data, const QString& fileName, QString* why) {
    // The kind is checked first so that a missing file and a path that is no regular file each get
    // their own reason before any read is tried.
    const FileKind kind = fileKindAt(data.filePath(fileName));
    if (kind == FileKind::Missing) {
        *why = QStringLiteral("找不到文件");
        return false;
    }
    if (kind != FileKind::Regular) {
        *why = fileKindRefusal(kind);
        return false;
    }
    return loadGridFile(grid, data.filePath(fileName), why);
}

// One kind's counts for the summary line: newly recorded, already on the server, and refused.
struct Tally {
    int added = 0;
    int already = 0;
    int failed = 0;
};

// For example "商品：新导入 3，服务器上已有 2"; the part about what was not imported appears only when
// something failed.
QString tallyLine(const QString& what, const Tally& tally) {
    return QStringLiteral("%1：新导入 %2，服务器上已有 %3").arg(what).arg(tally.added).arg(tally.already) +
           (tally.failed > 0 ? QStringLiteral("，没有导入 %1").arg(tally.failed) : QString());
}

// Counts one routine's reply; a reply that was not recorded is told with its reason.
void count(const StoreReply& reply, Tally& tally, QStringList* lines, int added = 1) {
    // `added` lets one reply count for several items; any outcome other than Recorded or
    // AlreadyRecorded counts once as failed and puts its message in the lines.
    if (reply.outcome == StoreOutcome::Recorded) {
        tally.added += added;
    } else if (reply.outcome == StoreOutcome::AlreadyRecorded) {
        ++tally.already;
    } else {
        ++tally.failed;
        lines->append(reply.message);
    }
}

} // namespace

// Clears every list and the database with its temporary folder, so that after a refusal only
// m_error ("file：why") is left.
bool RoomImport::fail(const QString& fileName, const QString& why) {
    m_error = QStringLiteral("%1：%2").arg(fileName, why);
    m_tables.clear();
    m_inUse.clear();
    m_goods.clear();
    m_days.clear();
    m_notes.clear();
    m_ledger.reset();
    m_ledgerFolder.reset();
    return false;
}

bool RoomImport::read(const QString& directory) {
    // Everything from an earlier read is dropped first, so two directories are never mixed.
    m_error.clear();
    m_notes.clear();
    m_tables.clear();
    m_inUse.clear();
    m_goods.clear();
    m_days.clear();
    m_ledger.reset();
    m_ledgerFolder.reset();
    if (!QFileInfo(directory).isDir())
        return fail(directory, QStringLiteral("找不到目录"));
    // Short-circuit order: the database is opened only after the files have all been read, and any
    // refusal goes through fail(), which drops what the earlier steps read.
    return readRegister(directory) && readGoods(directory) && readDays(directory) && readLedger(directory);
}

bool RoomImport::readLedger(const QString& directory) {
    const DataDirectory data(directory);
    const QString file = LedgerDatabase::fileName();
    const QString path = data.filePath(file);
    const FileKind kind = fileKindAt(path);
    // A room that never used members or payment methods has no database: there is nothing of it to move.
    if (kind == FileKind::Missing) {
        m_notes.append(QStringLiteral("没有文件“%1”：没有会员、付款等数据库记录要导入").arg(file));
        return true;
    }
    if (kind != FileKind::Regular)
        return fail(file, fileKindRefusal(kind));
    // The database is opened from a copy in a temporary folder, so its migration never touches the
    // room's own file; the folder lives as long as m_ledger does.
    m_ledgerFolder = std::make_unique<QTemporaryDir>();
    if (!m_ledgerFolder->isValid())
        return fail(file, QStringLiteral("无法建立临时目录（%1）").arg(m_ledgerFolder->errorString()));
    // The newest pages of the database may still be in its WAL, which goes with it under its name.
    const QString copy = m_ledgerFolder->filePath(file);
    const QString wal = QStringLiteral("-wal");
    // The WAL is copied only when one is there; a database without one is copied alone.
    if (!QFile::copy(path, copy) || (QFileInfo::exists(path + wal) && !QFile::copy(path + wal, copy + wal)))
        return fail(file, QStringLiteral("无法复制到临时目录"));
    m_ledger = std::make_unique<LedgerDatabase>();
    const LedgerDatabase::OpenResult opened = m_ledger->open(LedgerLocation::sqliteFile(copy));
    // SetAside means the copy could not be read as a database.
    if (opened == LedgerDatabase::OpenResult::SetAside)
        return fail(file, QStringLiteral("文件损坏，不是完好的数据库"));
    if (opened != LedgerDatabase::OpenResult::Opened)
        return fail(file, m_ledger->errorString().isEmpty() ? m_ledger->notice() : m_ledger->errorString());
    // The copy is brought to the program's current schema before anything is copied from it to the
    // server.
    if (!m_ledger->migrate())
        return fail(file, m_ledger->errorString());
    return true;
}

bool RoomImport::putLedgerOn(LedgerDatabase& server, QStringList* lines) {
    // No database was read (the room had none): nothing to copy, and that counts as success.
    if (!m_ledger)
        return true;
    LedgerCopy copy;
    if (!copy.copy(*m_ledger, server, QStringLiteral("服务器"))) {
        lines->append(
            QStringLiteral("数据库“%1”没有导入（什么都没有记上）：%2").arg(LedgerDatabase::fileName(), copy.error()));
        return false;
    }
    lines->append(QStringLiteral("数据库“%1”：新导入 %2 行").arg(LedgerDatabase::fileName()).arg(copy.added()));
    *lines += copy.lines();
    // Beyond a copy that failed, the result is false too when the copy counted rows that differ
    // from the server's.
    return copy.differing() == 0;
}

bool RoomImport::readRegister(const QString& directory) {
    const DataDirectory data(directory);
    const QString file = TableRegister::fileName();
    TableRegister tables;
    QString why;
    // The register is what makes the directory a room's: without it there is nothing to move.
    if (!loadRequired(tables.grid(), data, file, &why))
        return fail(file, why);
    const GridStore& grid = tables.grid();
    // Each table from 1 to tableCount needs a name and a price and rate that read as amounts; the
    // first one that does not stops the whole read.
    for (int n = 1; n <= tables.tableCount(); ++n) {
        ServerTable table;
        table.number = n;
        table.name = tables.name(n);
        table.kind = tables.type(n);
        if (table.name.trimmed().isEmpty())
            return fail(file, QStringLiteral("第%1台没有台名称").arg(n));
        const QString price = grid.cellText(n, RegisterColumn::Price);
        const QString rate = grid.cellText(n, RegisterColumn::Rate);
        const std::optional<double> hourly = amountValue(AmountKind::Price, price);
        const std::optional<double> rated = amountValue(AmountKind::Rate, rate);
        if (!hourly)
            return fail(file, amountRefusal(AmountKind::Price, QStringLiteral("第%1台的单价/h").arg(n), price));
        if (!rated)
            return fail(file, amountRefusal(AmountKind::Rate, QStringLiteral("第%1台的折率").arg(n), rate));
        // The hourly price goes to the server in fen; the rate stays as read.
        table.hourly = fenOf(*hourly);
        table.rate = *rated;
        m_tables.append(table);
        // A table not in use takes only its settings; one in use also becomes an OpenTable with
        // its start time and recorded goods.
        if (!tables.isInUse(n))
            continue;
        OpenTable open;
        open.number = n;
        const QString start = grid.cellText(n, RegisterColumn::Start);
        open.start = dateTimeFromText(start);
        if (!open.start.isValid())
            return fail(file,
                        QStringLiteral("第%1台在使用中，但开始时间“%2”不是时间").arg(n).arg(quotedInMessage(start)));
        open.goodsNames = grid.cellText(n, RegisterColumn::GoodsNames);
        const QString total = grid.cellText(n, RegisterColumn::GoodsTotal).trimmed();
        // An empty total is skipped; one that reads below zero is refused.
        if (!total.isEmpty()) {
            // The goods total is the program's own sum, read by the rule every sum of the desk is read by.
            open.goods = fenFromText(total);
            if (open.goods < 0)
                return fail(file, QStringLiteral("第%1台的记录总价“%2”小于0").arg(n).arg(quotedInMessage(total)));
        }
        m_inUse.append(open);
    }
    return true;
}

bool RoomImport::readGoods(const QString& directory) {
    const DataDirectory data(directory);
    const QString file = GoodsStock::fileName();
    // A room that never saved goods has no file: it has no goods, and that is said.
    if (fileKindAt(data.filePath(file)) == FileKind::Missing) {
        m_notes.append(QStringLiteral("没有文件“%1”：没有商品要导入").arg(file));
        return true;
    }
    GoodsStock stock(data);
    QString why;
    if (!loadRequired(stock.grid(), data, file, &why))
        return fail(file, why);
    const GridStore& grid = stock.grid();
    QHash<QString, int> seen;
    // Row 0 is the header; a row with all four cells empty is skipped wherever it stands.
    for (int r = 1; r < grid.rowCount(); ++r) {
        Goods goods;
        goods.name = grid.cellText(r, GoodsName);
        goods.code = grid.cellText(r, GoodsCode);
        const QString quantity = grid.cellText(r, GoodsQuantity);
        const QString price = grid.cellText(r, GoodsPrice);
        if (goods.name.isEmpty() && goods.code.isEmpty() && quantity.isEmpty() && price.isEmpty())
            continue;
        if (goods.name.isEmpty())
            return fail(file, QStringLiteral("第%1行没有商品名称").arg(r));
        const std::optional<double> stocked = amountValue(AmountKind::Quantity, quantity);
        const std::optional<double> priced = amountValue(AmountKind::Price, price);
        if (!stocked)
            return fail(
                file, amountRefusal(AmountKind::Quantity, QStringLiteral("“%1”的库存数量").arg(goods.name), quantity));
        if (!priced)
            return fail(file, amountRefusal(AmountKind::Price, QStringLiteral("“%1”的单价").arg(goods.name), price));
        // The cast drops any fraction the quantity text might carry.
        goods.stock = static_cast<int>(*stocked);
        goods.price = fenOf(*priced);
        // The server knows goods by their name alone: rows of one name are one goods when they agree
        // on price and code, and cannot be told apart on the server when they do not.
        if (const auto it = seen.constFind(goods.name); it != seen.constEnd()) {
            Goods& first = m_goods[*it];
            if (first.price != goods.price || first.code != goods.code)
                return fail(file,
                            QStringLiteral("有两行商品都叫“%1”，但单价或商品编码不同；服务器上同名的商品只能有一种，"
                                           "请先改名或合并")
                                .arg(goods.name));
            // Rows of the same name are merged by adding their stock, and the sum must stay within
            // the server's quantity limit.
            if (first.stock + goods.stock > ServerBook::kMaxQuantity)
                return fail(file,
                            QStringLiteral("“%1”的库存合起来超过%2").arg(goods.name).arg(ServerBook::kMaxQuantity));
            first.stock += goods.stock;
            continue;
        }
        // Maps each name to its index in m_goods, so a later row of that name finds the first one.
        seen.insert(goods.name, int(m_goods.size()));
        m_goods.append(goods);
    }
    return true;
}

bool RoomImport::readDays(const QString& directory) {
    const DataDirectory data(directory);
    // Files are listed by name; the order does not matter since the days are sorted by date at the
    // end.
    const QStringList names =
        QDir(directory).entryList({QLatin1Char('*') + kTakingsSuffix}, QDir::Files | QDir::System, QDir::Name);
    QList<Day> days;
    for (const QString& name : names) {
        const QString text = name.chopped(kTakingsSuffix.size());
        const std::optional<QDate> day = dayFromText(text);
        // The program reads a day's file by the day's own text alone: any other name is no day's file.
        if (!day || dayText(*day) != text) {
            m_notes.append(QStringLiteral("文件“%1”不是某一天的收入文件，没有导入").arg(name));
            continue;
        }
        GridStore grid;
        const DayFileRead read = readTakingsDay(data, text, grid);
        // Any state other than Read refuses the whole import, with "无法读取" when the reader gave no
        // reason.
        if (read.state != DayFileState::Read)
            return fail(name, read.reason.isEmpty() ? QStringLiteral("无法读取") : read.reason);
        Day imported;
        imported.day = *day;
        imported.fileName = name;
        // Newest row on top: counted from the bottom, a row keeps its place when later rows come.
        for (int r = grid.rowCount() - 1; r >= 1; --r) {
            ImportedTakings row;
            row.item = grid.cellText(r, 0);
            row.detail = grid.cellText(r, 1);
            const QString charge = grid.cellText(r, 2);
            if (row.item.isEmpty() && row.detail.isEmpty() && charge.isEmpty())
                continue;
            // As "统计" adds the day: by the program's rule of text to number.
            row.amount = fenFromText(charge);
            // For a time takings row, the item without its last four characters is read as the
            // table number; text that is no number, or zero or below, leaves 0.
            if (isTimeTakingsName(row.item)) {
                bool ok = false;
                const int table = row.item.chopped(4).toInt(&ok);
                row.tableNumber = ok && table > 0 ? table : 0;
            }
            imported.rows.append(row);
        }
        // A day file holding only its header or empty rows is noted and not imported.
        if (imported.rows.isEmpty()) {
            m_notes.append(QStringLiteral("文件“%1”没有收入行").arg(name));
            continue;
        }
        days.append(imported);
    }
    // Days go to the server oldest first.
    std::sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.day < b.day; });
    m_days = days;
    return true;
}

bool RoomImport::putOn(ServerBook& store, QStringList* lines) const {
    // Each kind is keyed by its source ("goods:" name, "table:" number and start, "takings:" day),
    // so a second import of the same room can be answered as already recorded.
    Tally tables, goods, sessions, rows;
    for (const ServerTable& table : m_tables)
        count(store.PutTable(table), tables, lines);
    // PutTable replaces a table's settings: what it finds the same counts as there already, which the
    // reply cannot tell, so the tables are counted as put.
    for (const Goods& g : m_goods)
        count(store.ImportGoods(QStringLiteral("goods:") + g.name, g.name, g.price, g.code, g.stock), goods, lines);
    for (const OpenTable& open : m_inUse) {
        const QString key = QStringLiteral("table:%1:%2").arg(open.number).arg(open.start.toString(Qt::ISODate));
        count(store.ImportSession(key, open.number, open.start, open.goodsNames, open.goods), sessions, lines);
    }
    for (const Day& day : m_days) {
        const QString iso = day.day.toString(Qt::ISODate);
        int added = 0;
        // A day goes in one call; `added` says how many of its rows were new, and the rest count
        // as already there: 10 rows with 7 added gives 7 new and 3 already.
        const StoreReply reply = store.ImportTakings(QStringLiteral("takings:") + iso, iso,
                                                     QDateTime(day.day, QTime(0, 0)), day.rows, &added);
        if (reply.outcome == StoreOutcome::Recorded) {
            rows.added += added;
            rows.already += int(day.rows.size()) - added;
        } else if (reply.outcome == StoreOutcome::AlreadyRecorded) {
            rows.already += int(day.rows.size());
        } else {
            rows.failed += int(day.rows.size());
            lines->append(QStringLiteral("%1：%2").arg(day.fileName, reply.message));
        }
    }
    // The notes come after the failed days' messages and before the summary lines.
    for (const QString& note : m_notes)
        lines->append(note);
    lines->append(QStringLiteral("台：%1 张（名称、类型、单价、折率）").arg(m_tables.size()) +
                  (tables.failed > 0 ? QStringLiteral("，没有导入 %1").arg(tables.failed) : QString()));
    lines->append(tallyLine(QStringLiteral("商品"), goods));
    lines->append(tallyLine(QStringLiteral("使用中的台"), sessions));
    lines->append(tallyLine(QStringLiteral("收入行（%1 天）").arg(m_days.size()), rows));
    // True only when no item of any kind was refused; the database is judged apart, by
    // putLedgerOn().
    return tables.failed + goods.failed + sessions.failed + rows.failed == 0;
}

} // namespace cuemora
