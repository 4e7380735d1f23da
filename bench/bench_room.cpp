// The program at the scale of a large room and a busy day, each figure against a baseline measured
// in the same run (absolute times on a shared machine move from run to run):
//   startup   the program as a process, from its start to its main window's first paint, on a room of
//             1,000 tables, against a bare Qt window with text as a process (bench_bare_window)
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
//   sales     "卖东西" with 5,000 goods, the sales window shown after a sale, and that sale's "结账",
//             against the same with the goods the list shows at once
//   add       "添加" of 999 tables into registers of 1,000 to 9,000 tables, beside the register's save
//             (about 10,100 tables are the most a register file holds)
//   memory    peak memory with 1,000 tables and 10,000 goods, against the bare window with text
//   room-files DIR [goods]   writes the room of the start-up figures into DIR, to run the program on
// Run with no argument for all of them. Times are medians of several rounds, wall and CPU.

#include "app/shell/main_window.h"
#include "app/shell/user_settings.h"
#include "app/widgets/grid_view.h"
#include "app/widgets/table_list_box.h"
#include "app/windows/sales_window.h"
#include "common/safe_save.h"
#include "room/operations_log.h"
#include "room/room.h"
#include "support/controls.h"
#include "support/manual_clock.h"
#include "support/register_file.h"
#include "support/scripted_messages.h"

#include "bare_window.h"
#include "median.h"
#include "raw_file.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

using namespace cuemora;

// The work that callgrind counts (by its name, so not inlined): `valgrind --tool=callgrind
// --toggle-collect=measuredWork bench_room sales` counts the showings of the sales window,
// and `bench_room tick-once` ten ticks.
extern "C" __attribute__((noinline)) void measuredWork(const std::function<void()>& work) {
    work();
}

namespace {

constexpr int kTables = 1000;
constexpr int kTakingsRows = 10000;
constexpr int kGoods = 10000;
constexpr int kSoldGoods = 5000;
constexpr int kScreenfulOfGoods = 30; // as many as the goods list shows at once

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
    std::unique_ptr<MainWindow> window;

    Room& open() {
        window.reset();
        room.reset();
        room = std::make_unique<Room>(data, clock, messages);
        room->open();
        return *room;
    }

    // The room opened and its main window shown, as the program starts.
    MainWindow& start() {
        open();
        window = std::make_unique<MainWindow>(*room, [] { return true; });
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        return *window;
    }
};

// A program run from its start to its window's first paint (app/first_paint.h), as the system
// counts it for the process: the wall time until it ended, its processor time (user + system) and
// its peak resident memory, from wait4.
struct ProcessRun {
    Timing time;
    double peakMb = 0;
    bool ended = false; // it painted its window and ended as asked
};

ProcessRun runToFirstPaint(const QString& program, const QStringList& arguments, const QString& home) {
    std::vector<QByteArray> argv{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argv.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("HOME=") && !entry.startsWith("XDG_CONFIG_HOME=") && !entry.startsWith("XDG_DATA_HOME="))
            env.push_back(entry);
    }
    // Settings and data locations of their own: the bench never touches the user's.
    env.push_back("HOME=" + QFile::encodeName(home));
    env.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(home) + "/.config");
    env.push_back("XDG_DATA_HOME=" + QFile::encodeName(home) + "/.local/share");
    env.push_back("CUEMORA_EXIT_AFTER_FIRST_PAINT=1");
    const auto pointers = [](std::vector<QByteArray>& strings) {
        std::vector<char*> list;
        for (QByteArray& s : strings)
            list.push_back(s.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argvp = pointers(argv);
    std::vector<char*> envp = pointers(env);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argvp[0], &quiet, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.time.wallMs = double(timer.nsecsElapsed()) / 1e6;
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    run.time.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakMb = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The program and the bare window started in turn, round after round, after one start of each that
// warms the file cache (and makes the day's backup of the room): the medians of each.
struct Starts {
    ProcessRun program, bare;
};

Starts startsOf(const QString& dataDir, int rounds) {
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir home;
    std::vector<ProcessRun> programRuns, bareRuns;
    for (int k = -1; k < rounds; ++k) {
        const ProcessRun program =
            runToFirstPaint(bin + QStringLiteral("/cuemora"), {QStringLiteral("--data-dir"), dataDir}, home.path());
        const ProcessRun bare = runToFirstPaint(bin + QStringLiteral("/bench_bare_window"), {}, home.path());
        if (!program.ended || !bare.ended)
            std::printf("a start did not end at its first paint (program %d, bare window %d)\n", program.ended,
                        bare.ended);
        if (k >= 0) {
            programRuns.push_back(program);
            bareRuns.push_back(bare);
        }
    }
    const auto median = [](std::vector<ProcessRun> runs) {
        ProcessRun m;
        const auto middle = [&runs](auto field) {
            std::vector<double> values;
            for (const ProcessRun& r : runs)
                values.push_back(field(r));
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        m.time.wallMs = middle([](const ProcessRun& r) { return r.time.wallMs; });
        m.time.cpuMs = middle([](const ProcessRun& r) { return r.time.cpuMs; });
        m.peakMb = middle([](const ProcessRun& r) { return r.peakMb; });
        m.ended = true;
        return m;
    };
    return {median(programRuns), median(bareRuns)};
}

// The whole program, as a process, from its start to the first paint of its main window on a room
// of 1,000 tables, against the bare window as a process; and the peak memory of the same starts.
void startup() {
    constexpr int kRounds = 11;
    QTemporaryDir room;
    writeRegister(DataDirectory(room.path()), kTables, false);
    const Starts starts = startsOf(room.path(), kRounds);
    reportTiming("startup: 1,000 tables, to the first paint", starts.program.time, "the bare window, a process",
                 starts.bare.time);
    report("startup: peak memory of the same starts", starts.program.peakMb, "the bare window's", starts.bare.peakMb,
           "MB");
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
    Room* room = nullptr;
    MainWindow* window = nullptr;

    TickedWindow() {
        writeRegister(bench.data, kTables, true);
        window = &bench.start();
        room = bench.room.get();
        // Active, as at the counter: the window's activation draws it all again once, and that is
        // no part of a tick.
        (void)QTest::qWaitForWindowActive(window);
        QTest::qWait(50);
    }

    GridView* registerView() { return testing::control<GridView>(window, "TableRegister"); }
    QWidget* boardViewport() { return testing::control<QAbstractScrollArea>(window, "TableBoard")->viewport(); }

    // The baseline of the plain register: the same grid with its cells' own texts and nothing
    // drawn over them (h:mm:ss, the owed column, the tint).
    QWidget* show(TickShown shown) {
        window->ShowBoard(shown == TickShown::Board);
        if (shown == TickShown::PlainRegister)
            registerView()->setPresentation(nullptr);
        QApplication::processEvents();
        return shown == TickShown::Board ? boardViewport() : registerView()->viewport();
    }

    void tickThroughTheLoop() {
        bench.clock.advance(1);
        room->ClockTick();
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

// A checkout on a busy day: one row into the day's file of 10,000 rows, against the least that
// reading the file and writing it back whole can cost (with the same flushes as the program's save,
// and with QSaveFile's), and against the same book reading the day anew every time.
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
    saveGridFile(grid, path);
    const QString rawPath = path + QStringLiteral(".raw");
    // The same day in a directory of its own, through a book that reads it in full for every row.
    BenchRoom other;
    QFile::copy(path, other.data.filePath(TakingsBook::fileNameFor(QStringLiteral("2013年5月20日"))));
    TakingsBook anew(other.data, other.clock);
    anew.setRemembersFile(false);
    const std::vector<Timing> t = interleavedTimings({
        [&] {
            book.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, bench.messages);
        },
        [&] {
            anew.AddTakingsRows({{"3号台收费", "1.5", "36.5"}}, other.messages);
        },
        [&] { benchraw::rawReplace(rawPath, benchraw::rawRead(path), true); },
        [&] {
            const QByteArray bytes = benchraw::rawRead(path);
            QSaveFile out(rawPath);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
            out.commit();
        },
    });
    const Timing &added = t[0], &readAnew = t[1], &raw = t[2], &saveFile = t[3];
    std::printf("takings: day file of %lld bytes\n", static_cast<long long>(QFileInfo(path).size()));
    reportTiming("  one row into a day of 10,000", added, "raw read + write, same flushes", raw);
    reportTiming("  one row into a day of 10,000", added, "raw read + QSaveFile", saveFile);
    reportTiming("  the same, the day read anew each time", readAnew, "raw read + write, same flushes", raw);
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
            medianTiming([&] { openTypedTable(alone, QString::number(++other), bench.clock, bench.messages, {}); });
        Room& room = bench.open();
        const QByteArray bytes = room.tables().grid().toBytes();
        int next = 0;
        const Timing opening = medianTiming([&] { room.tableDesk().OpenTableByNumber(QString::number(++next)); });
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
    QLoggingCategory::setFilterRules(QStringLiteral("cuemora.desk.info=true"));
    const Timing printed = medianTiming([&] { log.record(operation, details); }, kRounds);
    QLoggingCategory::setFilterRules(QStringLiteral("cuemora.desk.info=false"));
    if (!bench.messages.shown().isEmpty())
        std::printf("the lines were not written: %s\n", qPrintable(bench.messages.lastText()));
    report("log: an opening's line (wall)", quiet.wallMs * 1000, "raw open, append, close", appended.wallMs * 1000,
           "µs");
    report("log: an opening's line (CPU)", quiet.cpuMs * 1000, "raw open, append, close", appended.cpuMs * 1000, "µs");
    report("log: the same, also on stderr (wall)", printed.wallMs * 1000, "raw open, append, close",
           appended.wallMs * 1000, "µs");
}

// "卖东西" over a stock of `goods`: the main window's button until the sales window is drawn, after a
// cash sale of one goods closed the last showing; and that sale's "结账", which ends the sale. The
// medians of both over the rounds.
std::pair<Timing, Timing> sellingWith(int goods, int rounds) {
    BenchRoom bench;
    writeRegister(bench.data, kTables, false);
    writeGoods(bench.data, goods);
    MainWindow& window = bench.start();
    QWidget* sales = window.salesWindow();
    auto* sell = testing::control<QPushButton>(&window, "sellButton");
    auto* list = testing::control<QAbstractItemView>(sales, "GoodsListBox");
    auto* cash = testing::control<QPushButton>(sales, "完成按钮");
    std::vector<double> showWall, showCpu, saleWall, saleCpu;
    for (int k = -1; k < rounds; ++k) { // the first round warms up
        double cpu = cpuNowMs();
        QElapsedTimer timer;
        timer.start();
        measuredWork([&] {
            sell->click();
            (void)QTest::qWaitForWindowExposed(sales);
            QApplication::processEvents();
        });
        if (k >= 0) {
            showWall.push_back(double(timer.nsecsElapsed()) / 1e6);
            showCpu.push_back(cpuNowMs() - cpu);
        }
        list->setCurrentIndex(list->model()->index(k < 0 ? 0 : k % goods, 0));
        QTest::keyClick(list, Qt::Key_Return);
        cpu = cpuNowMs();
        timer.start();
        cash->click();
        QApplication::processEvents();
        if (k >= 0) {
            saleWall.push_back(double(timer.nsecsElapsed()) / 1e6);
            saleCpu.push_back(cpuNowMs() - cpu);
        }
    }
    if (!bench.messages.shown().isEmpty() || sales->isVisible())
        std::printf("the sales did not go through: %s\n", qPrintable(bench.messages.lastText()));
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {{median(showWall), median(showCpu)}, {median(saleWall), median(saleCpu)}};
}

void sales() {
    constexpr int kRounds = 15;
    const auto [showMany, saleMany] = sellingWith(kSoldGoods, kRounds);
    const auto [showFew, saleFew] = sellingWith(kScreenfulOfGoods, kRounds);
    reportTiming("sales: \"卖东西\", 5,000 goods", showMany, "the same with a screenful, 30", showFew);
    reportTiming("sales: the cash sale's \"结账\", 5,000 goods", saleMany, "the same with a screenful, 30", saleFew);
}

// "添加" of a batch of 999 tables into a register of `tables`, through the main window with the
// register on screen: the click until its events are handled (the rows added, their pictures, the
// save of the register and the views told); and the save of that same register alone, which the
// click includes. Medians of `rounds`, each into the same register (the batch is taken away again
// between rounds, untimed).
struct Adding {
    Timing click, save;
    QString saveRefused; // why the register could not be saved, if it could not
};

Adding addingInto(int tables, int rounds) {
    BenchRoom bench;
    writeRegister(bench.data, tables, false);
    MainWindow& window = bench.start();
    Room& room = *bench.room;
    room.staffDesk().Login(QStringLiteral("tulip"), QStringLiteral("947"));
    testing::control<QLineEdit>(&window, "tableCountEdit")->setText(QStringLiteral("999"));
    testing::control<QComboBox>(&window, "tableTypeCombo")->setCurrentIndex(0);
    testing::control<QLineEdit>(&window, "tableNameEdit")->setText(QStringLiteral("大厅"));
    testing::control<QLineEdit>(&window, "tablePriceEdit")->setText(QStringLiteral("20"));
    auto* add = testing::control<QPushButton>(&window, "添加按钮");
    std::vector<double> walls, cpus, saveWalls, saveCpus;
    QString refused;
    for (int k = 0; k < rounds; ++k) {
        double cpu = cpuNowMs();
        QElapsedTimer timer;
        timer.start();
        measuredWork([&] {
            add->click();
            QApplication::processEvents();
        });
        walls.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpus.push_back(cpuNowMs() - cpu);
        if (room.tables().tableCount() != tables + 999)
            std::printf("the tables were not added: %s\n", qPrintable(bench.messages.lastText()));
        cpu = cpuNowMs();
        timer.start();
        if (!room.tables().SaveRegister(bench.data, &refused))
            refused = refused.isEmpty() ? QStringLiteral("?") : refused;
        saveWalls.push_back(double(timer.nsecsElapsed()) / 1e6);
        saveCpus.push_back(cpuNowMs() - cpu);
        room.tables().grid().setRowCount(tables + 1);
        QApplication::processEvents();
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {{median(walls), median(cpus)}, {median(saveWalls), median(saveCpus)}, refused};
}

// `bench_room add N` measures the register of N tables alone.
void adding(int only) {
    constexpr int kRounds = 5;
    std::printf("add: 999 tables into a register, the click (its save included) and the save alone\n");
    for (const int tables : only > 0 ? std::vector<int>{only} : std::vector<int>{1000, 2500, 5000, 9000}) {
        const auto [click, save, refused] = addingInto(tables, kRounds);
        std::printf("  into %5d: %7.1f ms (CPU %6.1f)   the save alone %7.1f ms (CPU %6.1f)   "
                    "the rest per table of batch + register: %5.2f us CPU\n",
                    tables, click.wallMs, click.cpuMs, save.wallMs, save.cpuMs,
                    1000 * (click.cpuMs - save.cpuMs) / (999 + tables));
        if (!refused.isEmpty())
            std::printf("    the register of %d tables is not saved: %s\n", tables + 999, qPrintable(refused));
        std::fflush(stdout);
    }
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
        const auto window = benchbare::makeBareWindow();
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        QApplication::processEvents();
        std::printf("%lld\n", static_cast<long long>(peakKilobytes()));
        return 0;
    }
    BenchRoom bench;
    writeRegister(bench.data, kTables, true);
    writeGoods(bench.data, kGoods);
    MainWindow& window = bench.start();
    bench.clock.advance(1);
    bench.room->ClockTick();
    QApplication::processEvents();
    // The goods in their list: the sales window shown once, as "卖东西" shows it.
    testing::control<QPushButton>(&window, "sellButton")->click();
    (void)QTest::qWaitForWindowExposed(window.salesWindow());
    QApplication::processEvents();
    std::printf("%lld\n", static_cast<long long>(peakKilobytes()));
    return 0;
}

// Peak memory: the room of 1,000 tables in use and 10,000 goods after a tick and "卖东西", inside this bench
// (the real program with tables in use first asks the operator about them), against the bare
// window inside it; and the program as a process of its own, at its first paint, with 1,000 free
// tables and 10,000 goods, against the bare window as a process.
void memory(const QString& self) {
    auto measure = [&](const QString& what) {
        QProcess child;
        child.start(self, {QStringLiteral("memory-of"), what});
        child.waitForFinished(-1);
        return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
    };
    std::vector<double> room, bare;
    for (int k = 0; k < 5; ++k) {
        room.push_back(measure(QStringLiteral("room")));
        bare.push_back(measure(QStringLiteral("bare")));
    }
    std::sort(room.begin(), room.end());
    std::sort(bare.begin(), bare.end());
    report("memory: 1,000 tables in use, 10,000 goods", room[2], "the bare window, in the bench", bare[2], "MB");
    QTemporaryDir dir;
    const DataDirectory data(dir.path());
    writeRegister(data, kTables, false);
    writeGoods(data, kGoods);
    const Starts starts = startsOf(dir.path(), 5);
    report("memory: the program, 1,000 tables, 10,000 goods", starts.program.peakMb, "the bare window, a process",
           starts.bare.peakMb, "MB");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window reads the user's settings (the board or the grid): the bench's are its own.
    QTemporaryDir settings;
    setUserSettingsFile(settings.filePath(QStringLiteral("cuemora.ini")));
    QApplication app(argc, argv);
    // The operations log's lines stay out of the figures' output (the log bench turns them on).
    QLoggingCategory::setFilterRules(QStringLiteral("cuemora.desk.info=false"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == u"memory-of")
        return memoryOf(args[2]);
    if (args.size() > 2 && args[1] == u"tick-once")
        return tickOnce(args[2]);
    if (args.size() > 2 && args[1] == u"room-files") {
        // The room of the start-up figures, to run the program on by hand (under callgrind, heaptrack):
        // 1,000 tables, and with "goods" 10,000 goods.
        const DataDirectory data(args[2]);
        writeRegister(data, kTables, false);
        if (args.size() > 3 && args[3] == u"goods")
            writeGoods(data, kGoods);
        return 0;
    }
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
    if (only.isEmpty() || only == u"sales")
        sales();
    if (only.isEmpty() || only == u"add")
        adding(args.size() > 2 ? args[2].toInt() : 0);
    if (only.isEmpty() || only == u"memory")
        memory(app.applicationFilePath());
    return 0;
}
