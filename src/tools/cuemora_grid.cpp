// cuemora-grid: a command-line companion for people who keep the room's grid files. It reads a
// grid file with the program's own grid store and shows it as CSV or JSON, or writes it again as
// a version-6 file. For a chain's technician it also sets up the replication of the rooms' servers
// to the central server, and moves a room's files onto its server and back.

#include "common/cp936.h"
#include "common/data_directory.h"
#include "common/platform.h"
#include "grid/grid_file_io.h"
#include "grid/grid_store.h"
#include "ledger/chain_setup.h"
#include "ledger/server_address.h"
#include "ledger/server_book.h"
#include "ledger/server_schema.h"
#include "room/room_export.h"
#include "room/room_import.h"
#include "takings/takings_csv.h"
#include "takings/takings_span.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <optional>

using namespace cuemora;

namespace {

constexpr int kDone = 0;
constexpr int kFileFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] = "用法:\n"
                          "  cuemora-grid csv FILE        每一行的文字, 以 UTF-8 CSV 输出\n"
                          "  cuemora-grid dump FILE       整个表格, 以 JSON 输出\n"
                          "  cuemora-grid copy IN OUT     读入 IN, 存为第 6 版文件 OUT\n"
                          "  cuemora-grid days FROM TO DIR\n"
                          "                               目录 DIR 里从 FROM 到 TO 每天的收入, 以 UTF-8 CSV 输出;\n"
                          "                               日期写作 2013-05-20 或 2013年5月20日\n"
                          "  cuemora-grid chain-room URL [SIZE]\n"
                          "                               在门店的服务器上发布连锁要复制的表; SIZE 是中心服务器\n"
                          "                               连不上时最多保留的日志 (默认 2GB)\n"
                          "  cuemora-grid chain-central URL ROOM ROOM_URL\n"
                          "                               在中心服务器上订阅门店 ROOM (小写字母、数字、_) 的服务器\n"
                          "                               ROOM_URL; URL 写作 postgresql://用户:密码@主机:端口/数据库\n"
                          "  cuemora-grid import DIR URL  把目录 DIR 里门店的台、使用中的台、商品和库存、每天的收入,\n"
                          "                               以及数据库 cuemora.db (会员、付款、收银员、班次、价格规则)\n"
                          "                               导入服务器 URL; 再导入一次不会重复记\n"
                          "  cuemora-grid export URL DIR  把服务器 URL 上门店的台、使用中的台、商品和库存、每天的收入\n"
                          "                               和数据库写成门店的文件, 放进空目录或还没有的目录 DIR\n";

int usage() {
    std::fputs(kUsageText, stderr);
    return kUsage;
}

int failed(const QString& path, const QString& why) {
    std::fprintf(stderr, "%s: %s\n", path.toUtf8().constData(), why.toUtf8().constData());
    return kFileFailed;
}

bool writeOut(const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) ==
               static_cast<size_t>(bytes.size()) &&
           std::fflush(stdout) == 0;
}

QByteArray toCsv(const GridStore& grid) {
    return csvRecords(gridRows(grid));
}

QJsonArray texts(const QList<QByteArray>& items) {
    QJsonArray array;
    for (const QByteArray& item : items)
        array.append(fromCp936(item));
    return array;
}

QByteArray toJson(const GridStore& grid) {
    QJsonObject root;
    root.insert(QStringLiteral("version"), grid.loadedVersion());
    root.insert(QStringLiteral("rows"), grid.rowCount());
    root.insert(QStringLiteral("columns"), grid.columnCount());
    root.insert(QStringLiteral("fixedRows"), grid.fixedRowCount());
    root.insert(QStringLiteral("fixedColumns"), grid.fixedColumnCount());
    root.insert(QStringLiteral("rowHeight"), grid.everyRowHeight());
    root.insert(QStringLiteral("columnWidth"), grid.everyColumnWidth());
    root.insert(QStringLiteral("gridLineColour"), qint64(grid.gridLineColour()));
    root.insert(QStringLiteral("background"), qint64(grid.defaultBackground()));
    root.insert(QStringLiteral("foreground"), qint64(grid.defaultForeground()));
    QJsonArray look;
    for (int n = 1; n <= 8; ++n)
        look.append(grid.lookSetting(n));
    root.insert(QStringLiteral("look"), look);

    QJsonArray heights;
    for (int r = 0; r < grid.rowCount(); ++r)
        heights.append(grid.rowHeight(r));
    root.insert(QStringLiteral("rowHeights"), heights);
    QJsonArray widths;
    for (int c = 0; c < grid.columnCount(); ++c)
        widths.append(grid.columnWidth(c));
    root.insert(QStringLiteral("columnWidths"), widths);

    QJsonArray kinds;
    for (const ColumnKind& kind : grid.columnKinds()) {
        kinds.append(QJsonObject{{QStringLiteral("column"), kind.column},
                                 {QStringLiteral("code"), kind.code},
                                 {QStringLiteral("textA"), fromCp936(kind.textA)},
                                 {QStringLiteral("textB"), fromCp936(kind.textB)},
                                 {QStringLiteral("x"), kind.x},
                                 {QStringLiteral("y"), kind.y},
                                 {QStringLiteral("items"), texts(kind.items)}});
    }
    root.insert(QStringLiteral("columnKinds"), kinds);

    QJsonArray merges;
    for (const MergedRange& m : grid.mergedRanges()) {
        merges.append(QJsonObject{{QStringLiteral("masterRow"), m.masterRow},
                                  {QStringLiteral("masterColumn"), m.masterColumn},
                                  {QStringLiteral("firstRow"), m.firstRow},
                                  {QStringLiteral("firstColumn"), m.firstColumn},
                                  {QStringLiteral("lastRow"), m.lastRow},
                                  {QStringLiteral("lastColumn"), m.lastColumn}});
    }
    root.insert(QStringLiteral("merges"), merges);

    // The cells that are there, not every place of a grid that may claim millions of each.
    QJsonArray cells;
    grid.forEachHeldCell([&cells](int r, int c, const Cell& cell) {
        if (cell.text.isEmpty() && cell.check == 0 && cell.picture.isEmpty())
            return;
        cells.append(QJsonObject{{QStringLiteral("row"), r},
                                 {QStringLiteral("column"), c},
                                 {QStringLiteral("text"), fromCp936(cell.text)},
                                 {QStringLiteral("checked"), cell.check != 0},
                                 {QStringLiteral("pictureBytes"), cell.picture.size()}});
    });
    root.insert(QStringLiteral("cells"), cells);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// days FROM TO DIR: the takings of every day of the span as the statistics window's table. The
// table is printed even when a day's file cannot be read (that day counts 0 and says why in its
// last column); each such file is then named on stderr and the exit code is 1.
int days(const QStringList& args) {
    std::optional<QDate> ends[2];
    for (int k = 0; k < 2; ++k) {
        ends[k] = dayFromText(args[1 + k]);
        if (!ends[k]) {
            std::fprintf(stderr, "cuemora-grid: 无法识别的日期“%s”, 请写作 2013-05-20 或 2013年5月20日\n",
                         args[1 + k].toUtf8().constData());
            return usage();
        }
    }
    const QString& dir = args[3];
    if (!QFileInfo(dir).isDir())
        return failed(dir, QStringLiteral("找不到目录"));
    const TakingsSpan span = SumTakingsSpan(DataDirectory(dir), *ends[0], *ends[1]);
    if (!span.summed()) {
        std::fprintf(stderr, "cuemora-grid: %s\n", span.refusal.toUtf8().constData());
        return usage();
    }
    if (!writeOut(csvRecords(spanTable(span))))
        return failed(QStringLiteral("stdout"), QStringLiteral("无法写出"));
    int code = kDone;
    for (const SpanDay& day : span.unreadableDays())
        code = failed(DataDirectory(dir).filePath(day.fileName), day.reason);
    return code;
}

// The database of a server, its schema brought up to date: the chain needs its tables on both sides.
bool openServer(const QString& url, LedgerDatabase& db, std::optional<ServerAddress>* address) {
    QString why;
    *address = ServerAddress::parse(url, &why);
    if (!*address) {
        std::fprintf(stderr, "cuemora-grid: %s\n", why.toUtf8().constData());
        return false;
    }
    if (db.open((*address)->location, serverSchema()) != LedgerDatabase::OpenResult::Opened || !db.migrate()) {
        std::fprintf(stderr, "cuemora-grid: %s: %s\n", (*address)->shown().toUtf8().constData(),
                     db.errorString().toUtf8().constData());
        return false;
    }
    return true;
}

int reported(const chain::Result& result) {
    for (const QString& line : result.lines)
        std::fprintf(result.ok ? stdout : stderr, "%s\n", line.toUtf8().constData());
    return result.ok ? kDone : kFileFailed;
}

// chain-room URL [SIZE]: what a room's server needs to hand its live state to the chain's central
// server. Exit code 3 when the server must be restarted and the command run again.
int chainRoom(const QStringList& args) {
    LedgerDatabase db;
    std::optional<ServerAddress> address;
    if (!openServer(args[1], db, &address))
        return kFileFailed;
    const chain::Result result = chain::prepareRoom(db, args.size() > 2 ? args[2] : QStringLiteral("2GB"));
    const int code = reported(result);
    return code == kDone && result.restartNeeded ? 3 : code;
}

// chain-central URL ROOM ROOM_URL: the central server follows one more room. Exit code 4 when the
// room was subscribed but its name could not be recorded.
int chainCentral(const QStringList& args) {
    QString why;
    const std::optional<ServerAddress> room = ServerAddress::parse(args[3], &why);
    if (!room) {
        std::fprintf(stderr, "cuemora-grid: %s\n", why.toUtf8().constData());
        return kUsage;
    }
    LedgerDatabase db;
    std::optional<ServerAddress> address;
    if (!openServer(args[1], db, &address))
        return kFileFailed;
    const chain::Result result = chain::subscribeRoom(db, args[2], *room);
    const int code = reported(result);
    // Subscribed, but the room's name not kept beside its id: a code of its own, so that a script
    // tells it from a refusal (nothing made) and runs it again where the room can be reached.
    return result.nameNotRecorded ? 4 : code;
}

// import DIR URL: the room's files onto its server. Every file is read before the server is reached,
// so that a damaged one stops the import with nothing on the server.
int importRoom(const QStringList& args) {
    RoomImport files;
    if (!files.read(args[1])) {
        std::fprintf(stderr, "cuemora-grid: %s\n", files.error().toUtf8().constData());
        std::fputs("cuemora-grid: 没有导入任何东西\n", stderr);
        return kFileFailed;
    }
    LedgerDatabase db;
    std::optional<ServerAddress> address;
    if (!openServer(args[2], db, &address))
        return kFileFailed;
    ServerBook store(db, QStringLiteral("导入"));
    if (store.roomId().isEmpty()) {
        std::fprintf(stderr, "cuemora-grid: %s\n", store.errorString().toUtf8().constData());
        return kFileFailed;
    }
    QStringList lines;
    // The room's database after the files: the files' rows are the room's state, the database's are
    // what was paid and by whom.
    bool all = files.putOn(store, &lines);
    all = files.putLedgerOn(db, &lines) && all;
    for (const QString& line : lines)
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    if (!all) {
        std::fputs("cuemora-grid: 有些没有导入 (原因见上); 改正以后再导入一次, 已经导入的不会重复记\n", stderr);
        return kFileFailed;
    }
    return kDone;
}

// export URL DIR: the room's files written back from its server. The directory is looked at before
// the server is reached and again before the first file is written: a room's files are never
// written over.
int exportRoom(const QStringList& args) {
    const QString& dir = args[2];
    if (const QString refusal = RoomExport::directoryRefusal(dir); !refusal.isEmpty())
        return failed(dir, refusal);
    LedgerDatabase db;
    std::optional<ServerAddress> address;
    if (!openServer(args[1], db, &address))
        return kFileFailed;
    ServerBook store(db, QStringLiteral("导出"));
    const std::optional<RoomSnapshot> room = store.snapshot();
    if (!room) {
        std::fprintf(stderr, "cuemora-grid: %s: %s\n", address->shown().toUtf8().constData(),
                     store.errorString().toUtf8().constData());
        return kFileFailed;
    }
    RoomExport files;
    if (!files.check(*room)) {
        std::fprintf(stderr, "cuemora-grid: %s\n", files.error().toUtf8().constData());
        std::fputs("cuemora-grid: 没有导出任何文件\n", stderr);
        return kFileFailed;
    }
    if (const QString refusal = RoomExport::directoryRefusal(dir); !refusal.isEmpty())
        return failed(dir, refusal);
    QStringList lines;
    const bool all =
        files.write(*room, dir, &lines, diskWriter(), address->shown()) && files.writeLedger(db, dir, &lines);
    for (const QString& line : lines)
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    if (!all) {
        std::fprintf(stderr, "cuemora-grid: %s\n", files.error().toUtf8().constData());
        std::fputs("cuemora-grid: 导出没有完成; 目录里的文件不全, 请不要拿来用\n", stderr);
        return kFileFailed;
    }
    return kDone;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    platform::useUtf8StandardStreams();
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help"))) {
        std::fputs(kUsageText, stdout);
        return kDone;
    }
    if (args.isEmpty())
        return usage();
    const QString& command = args[0];
    if (command == QLatin1String("days"))
        return args.size() == 4 ? days(args) : usage();
    if (command == QLatin1String("chain-room"))
        return args.size() == 2 || args.size() == 3 ? chainRoom(args) : usage();
    if (command == QLatin1String("chain-central"))
        return args.size() == 4 ? chainCentral(args) : usage();
    if (command == QLatin1String("import"))
        return args.size() == 3 ? importRoom(args) : usage();
    if (command == QLatin1String("export"))
        return args.size() == 3 ? exportRoom(args) : usage();
    const bool showing = command == QLatin1String("csv") || command == QLatin1String("dump");
    if (!(showing && args.size() == 2) && !(command == QLatin1String("copy") && args.size() == 3))
        return usage();

    const QString& in = args[1];
    GridStore grid;
    QString why;
    if (!loadGridFile(grid, in, &why))
        return failed(in, why);
    if (command == QLatin1String("csv"))
        return writeOut(toCsv(grid)) ? kDone : failed(QStringLiteral("stdout"), QStringLiteral("无法写出"));
    if (command == QLatin1String("dump"))
        return writeOut(toJson(grid)) ? kDone : failed(QStringLiteral("stdout"), QStringLiteral("无法写出"));
    const QString& out = args[2];
    if (!saveGridFile(grid, out, &why))
        return failed(out, why);
    return kDone;
}
