// The program at the scale of a large room and a busy day, each figure against a baseline measured
// in the same run (absolute times on a shared machine move from run to run):
//   startup   the room opened and the main window shown with a register of 1,000 tables, against a
//             bare Qt window
//   tick      one clock tick with 1,000 tables in use through the event loop, its paint included:
//             the register drawn as the operator reads it (h:mm:ss, the owed column, the tint) and
//             the board of 1,000 tiles in its place, against the plain register's tick; the plain
//             register's against the whole register drawn again
//   lists     a drop-down list of tables rebuilt over 1,000 tables, against reading their names
//   takings   one takings row added to a day file of 10,000 rows, against reading and writing the
//             file's bytes raw
//   save      opening a table, which saves the register, with 200 and 1,000 tables, against the
//             raw write of the same bytes (and against the opening alone, without its save)
//   log       the line an opening writes to the operations log, without and with its copy on
//             stderr, against opening a file for appending, writing the same bytes and closing it
//   memory    peak memory with 1,000 tables and 10,000 goods, against a bare Qt window
// Run with no argument for all of them. Times are medians of several rounds, wall and CPU.

#include "app/grid_view.h"
#include "app/main_window.h"
#include "app/table_list_box.h"
#include "common/safe_save.h"
#include "room/operations_log.h"
#include "room/room.h"
#include "support/controls.h"
#include "support/manual_clock.h"
#include "support/register_file.h"
#include "support/scripted_messages.h"

#include "median.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace cuemora;

namespace {

constexpr int kTables = 1000;
constexpr int kTakingsRows = 10000;
constexpr int kGoods = 10000;

void report(const char* what, double value, const char* baseline, double baselineValue, const char* unit = "ms") {
    std::printf("%-44s %10.3f %s   %-34s %10.3f %s   ratio %7.2f\n", what, value, unit, baseline, baselineValue, unit,
                value / baselineValue);
    std::fflush(stdout);
}

void reportTiming(const char* what, const Timing& value, const char* baseline, const Timing& base) {
    std::printf("%-44s %8.3f ms (CPU %7.3f)   %-30s %8.3f ms (CPU %7.3f)   ratio %6.2f (CPU %6.2f)\n", what,
                value.wallMs, value.cpuMs, baseline, base.wallMs, base.cpuMs, value.wallMs / base.wallMs,
                value.cpuMs / base.cpuMs);
    std::fflush(stdout);
}

// A register of `count` tables in the directory, every one of them in use when asked.
void writeRegister(const DataDirectory& data, int count, bool inUse) {
    testing::RegisterFile file;
    file.tables = count;
    file.inUse = inUse ? testing::allTables(count) : QList<int>();
    file.start = QStringLiteral("2013年5月20日9时30分5秒");
    file.seconds = [](int n) { return qint64(n) * 7; };
    testing::writeRegisterFile(data, file);
}

void writeGoods(const DataDirectory& data, int count) {
    GoodsStock goods(data);
    ScriptedMessages messages;
    GridStore& grid = goods.grid();
    goods.ReloadGoods(messages);
    grid.setRowCount(count + 1);
    for (int r = 1; r <= count; ++r) {
        grid.setCell(r, 0, QStringLiteral("商品%1").arg(r));
        grid.setCell(r, 1, QString::number(r % 50));
        grid.setCell(r, 2, QString::number(0.5 * (r % 40 + 1)));
        grid.setCell(r, 3, QStringLiteral("C%1").arg(r));
    }
    goods.SaveGoods(messages);
}

// The real room over a data directory of its own, a clock that the bench moves, and message boxes
// that answer by themselves.
struct BenchRoom {
    QTemporaryDir dir;
    DataDirectory data{dir.path()};
    ScriptedMessages messages;
    ManualClock clock;
    std::unique_ptr<Room> room;

    Room& open() {
        room.reset();
        room = std::make_unique<Room>(data, clock, messages);
        room->open();
        return *room;
    }
};

void startup() {
    BenchRoom bench;
    writeRegister(bench.data, kTables, false);
    const double shown = medianMs(
        [&] {
            Room& room = bench.open();
            MainWindow window(room, [] { return true; });
            window.show();
            (void)QTest::qWaitForWindowExposed(&window);
            QApplication::processEvents();
        },
        7);
    const double bare = medianMs(
        [] {
            QWidget window;
            window.resize(810, 534);
            window.show();
            (void)QTest::qWaitForWindowExposed(&window);
            QApplication::processEvents();
        },
        7);
    report("startup: main window, 1,000 tables", shown, "bare Qt window", bare);
}

// Counts the paints a widget receives: a tick is timed with its paint, and a round that drew
// nothing would time less than the operator's second costs.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// How the main window shows the room while its clock ticks.
enum class TickShown { Register, Board, PlainRegister };

// The real main window over a room of 1,000 tables in use, shown, ticked as its timer ticks it:
// the seconds counted, then the event loop that carries the changes to the view and paints it.
struct TickedWindow {
    BenchRoom bench;
    Room& room;
    MainWindow window;

    TickedWindow()
        : room((writeRegister(bench.data, kTables, true), bench.open()))
        , window(room, [] { return true; }) {
        window.show();
        // Active, as at the counter: the window's activation draws it all again once, and that is
        // no part of a tick.
        (void)QTest::qWaitForWindowActive(&window);
        QTest::qWait(50);
    }

    GridView* registerView() { return testing::control<GridView>(&window, "TableRegister"); }
    QWidget* boardViewport() { return testing::control<QAbstractScrollArea>(&window, "TableBoard")->viewport(); }

    // The baseline of the plain register: the same grid with its cells' own texts and nothing
    // drawn over them (h:mm:ss, the owed column, the tint).
    QWidget* show(TickShown shown) {
        window.ShowBoard(shown == TickShown::Board);
        if (shown == TickShown::PlainRegister)
            registerView()->setPresentation(nullptr);
        QApplication::processEvents();
        return shown == TickShown::Board ? boardViewport() : registerView()->viewport();
    }

    void tickThroughTheLoop() {
        bench.clock.advance(1);
        room.ClockTick();
        QApplication::processEvents();
    }
};

// The time of the tick through the event loop, its paint included; says so when a round drew nothing.
Timing timedTick(TickedWindow& ticked, TickShown shown) {
    PaintCounter counter(ticked.show(shown));
    const int rounds = 15;
    const Timing timing = medianTiming([&] { ticked.tickThroughTheLoop(); }, rounds);
    if (counter.paints < rounds + 1)
        std::printf("warning: %d paints in %d ticks: a tick went undrawn\n", counter.paints, rounds + 1);
    return timing;
}

void tick() {
    TickedWindow ticked;
    QWidget* viewport = ticked.registerView()->viewport();
    // The baseline: the whole register drawn again through the same loop.
    const Timing fullRedraw = medianTiming([&] {
        viewport->update();
        QApplication::processEvents();
    });
    const Timing registerTick = timedTick(ticked, TickShown::Register);
    const Timing boardTick = timedTick(ticked, TickShown::Board);
    const Timing plainTick = timedTick(ticked, TickShown::PlainRegister);
    reportTiming("tick: register with owed column and tint", registerTick, "the plain register's tick", plainTick);
    reportTiming("tick: board of 1,000 tiles", boardTick, "the plain register's tick", plainTick);
    reportTiming("tick: the plain register", plainTick, "the whole register drawn again", fullRedraw);
}

// The work that callgrind counts (by its name, so not inlined).
extern "C" __attribute__((noinline)) void measuredWork(const std::function<void()>& work) {
    work();
}

// `bench_room tick-once register|board|plain`: ten ticks through the event loop inside
// measuredWork, after a few that warm the caches, for bench/callgrind_counts.sh.
int tickOnce(const QString& what) {
    const TickShown shown = what == u"board"   ? TickShown::Board
                            : what == u"plain" ? TickShown::PlainRegister
                                               : TickShown::Register;
    TickedWindow ticked;
    ticked.show(shown);
    for (int k = 0; k < 3; ++k)
        ticked.tickThroughTheLoop();
    measuredWork([&] {
        for (int k = 0; k < 10; ++k)
            ticked.tickThroughTheLoop();
    });
    return 0;
}

void lists() {
    BenchRoom bench;
    writeRegister(bench.data, kTables, false);
    const TableRegister& tables = bench.open().tables();
    TableListBox box;
    const double filled =
        medianMs([&] { box.setTables(FillTableList(tables, ListedTables::Free, TableType::Billiard)); });
    QStringList names;
    const double read = medianMs([&] {
        names.clear();
        for (int n = 1; n <= tables.tableCount(); ++n)
            names.append(tables.name(n));
    });
    report("lists: free billiard tables of 1,000", filled, "reading the 1,000 names", read);
}

void takings() {
    BenchRoom bench;
    TakingsBook& book = bench.open().takings();
    GridStore& grid = book.grid();
    grid.setRowCount(kTakingsRows + 1);
    for (int r = 1; r <= kTakingsRows; ++r) {
        grid.setCell(r, 0, QStringLiteral("%1号台收费").arg(r % 40 + 1));
        grid.setCell(r, 1, QString::number(0.25 * (r % 17 + 1)));
        grid.setCell(r, 2, QString::number(12.5 * (r % 23 + 1)));
    }
    const QString path = bench.data.filePath(TakingsBook::fileNameFor(QStringLiteral("2013年5月20日")));
    grid.saveToFile(path);
    const double added = medianMs([&] { book.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, bench.messages); });
    const double raw = medianMs([&] {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        QSaveFile out(path + QStringLiteral(".raw"));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.commit();
    });
    report("takings: one row into a day of 10,000", added, "raw read and safe write", raw);
}

// Every opening writes the whole register: with 3,126 bytes of picture per row that is 0.6 MB for
// 200 tables and 3 MB for 1,000. Each round opens the next free table by its number.
void save() {
    for (const int count : {200, 1000}) {
        BenchRoom bench;
        writeRegister(bench.data, count, false);
        // The opening alone, on a register of the same size that nothing saves; loaded before the
        // room's openings reach the file.
        TableRegister alone;
        alone.LoadRegister(bench.data);
        int other = 0;
        const Timing unsaved =
            medianTiming([&] { OpenTableByNumber(alone, QString::number(++other), bench.clock, bench.messages); });
        Room& room = bench.open();
        const QByteArray bytes = room.tables().grid().toBytes();
        int next = 0;
        const Timing opening = medianTiming([&] { room.OpenTableByNumber(QString::number(++next)); });
        const QString rawPath = bench.data.filePath(QStringLiteral("raw"));
        const Timing raw = medianTiming([&] {
            QFile out(rawPath);
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            out.write(bytes);
            out.close();
        });
        const Timing safe = medianTiming([&] { saveWholeFile(rawPath, bytes); });
        if (!bench.messages.shown().isEmpty() || room.tables().lastTableInUse() != next)
            std::printf("the openings did not go through: %s\n", qPrintable(bench.messages.lastText()));
        std::printf("save: %d tables, register file %lld bytes\n", count, static_cast<long long>(bytes.size()));
        reportTiming("  opening a table, register saved", opening, "raw write of the same bytes", raw);
        reportTiming("  opening a table, register saved", opening, "the opening without its save", unsaved);
        reportTiming("  the whole-file save of those bytes", safe, "raw write of the same bytes", raw);
    }
}

void log() {
    BenchRoom bench;
    OperationsLog log(bench.data, bench.clock, bench.messages);
    const QString operation = QStringLiteral("开台");
    const QStringList details{QStringLiteral("第3台（3号大厅）")};
    const QByteArray line = (OperationsLog::lineText(bench.clock.now(), operation, details) + u'\n').toUtf8();
    const QString rawPath = bench.data.filePath(QStringLiteral("raw.log"));
    constexpr int kRounds = 101;
    const Timing appended = medianTiming(
        [&] {
            QFile raw(rawPath);
            raw.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
            raw.write(line);
        },
        kRounds);
    QLoggingCategory::setFilterRules(QStringLiteral("cuemora.desk.info=false"));
    const Timing quiet = medianTiming([&] { log.record(operation, details); }, kRounds);
    QLoggingCategory::setFilterRules(QString());
    const Timing printed = medianTiming([&] { log.record(operation, details); }, kRounds);
    if (!bench.messages.shown().isEmpty())
        std::printf("the lines were not written: %s\n", qPrintable(bench.messages.lastText()));
    report("log: an opening's line (wall)", quiet.wallMs * 1000, "raw open, append, close", appended.wallMs * 1000,
           "µs");
    report("log: an opening's line (CPU)", quiet.cpuMs * 1000, "raw open, append, close", appended.cpuMs * 1000, "µs");
    report("log: the same, also on stderr (wall)", printed.wallMs * 1000, "raw open, append, close",
           appended.wallMs * 1000, "µs");
}

qint64 peakKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

int memoryOf(const QString& what) {
    if (what == u"bare") {
        QWidget window;
        window.resize(810, 534);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::processEvents();
    } else {
        BenchRoom bench;
        writeRegister(bench.data, kTables, true);
        writeGoods(bench.data, kGoods);
        Room& room = bench.open();
        MainWindow window(room, [] { return true; });
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        bench.clock.advance(1);
        room.ClockTick();
        QApplication::processEvents();
    }
    std::printf("%lld\n", static_cast<long long>(peakKilobytes()));
    return 0;
}

void memory(const QString& self) {
    auto measure = [&](const QString& what) {
        QProcess child;
        child.start(self, {QStringLiteral("memory-of"), what});
        child.waitForFinished(-1);
        return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
    };
    report("memory: 1,000 tables in use, 10,000 goods", measure(QStringLiteral("room")), "bare Qt window",
           measure(QStringLiteral("bare")), "MB");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window reads the user's settings (the board or the grid): the bench's are its own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == u"memory-of")
        return memoryOf(args[2]);
    if (args.size() > 2 && args[1] == u"tick-once")
        return tickOnce(args[2]);
    const QString only = args.size() > 1 ? args[1] : QString();
    if (only.isEmpty() || only == u"startup")
        startup();
    if (only.isEmpty() || only == u"tick")
        tick();
    if (only.isEmpty() || only == u"lists")
        lists();
    if (only.isEmpty() || only == u"takings")
        takings();
    if (only.isEmpty() || only == u"save")
        save();
    if (only.isEmpty() || only == u"log")
        log();
    if (only.isEmpty() || only == u"memory")
        memory(app.applicationFilePath());
    return 0;
}
