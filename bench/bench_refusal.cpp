// What keeping the desk's refusals in the room's database costs the operator: 20 refusals (暂停 of a
// free table) in a room with its database, where each refusal's line goes to the operations log and
// its row to the database without waiting for the disk, against the same refusals in a room without
// a database (the line alone), and against the line with a row committed the way a payment is (the
// database waits for the disk). Medians of interleaved rounds, wall and processor time.

#include "ledger/ledger_database.h"
#include "room/room.h"
#include "support/manual_clock.h"
#include "support/scripted_messages.h"
#include "tables/table_setup.h"

#include "median.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace cuemora;

namespace {

constexpr int kRefusals = 20;
constexpr int kRounds = 15;

// A room of four tables, none in use, started as the program starts it.
struct BenchRoom {
    QTemporaryDir dir;
    DataDirectory data{dir.path()};
    ScriptedMessages messages;
    ManualClock clock;
    std::unique_ptr<Room> room;

    explicit BenchRoom(bool withDatabase) {
        // A folder where the database's file would be: the room runs without one, as it does when
        // the file cannot be opened.
        if (!withDatabase)
            QDir(dir.path()).mkdir(LedgerDatabase::fileName());
        room = std::make_unique<Room>(data, clock, messages);
        room->open();
        appendTables(
            room->tables(),
            {QStringLiteral("4"), billiardType(), QStringLiteral("大厅"), QStringLiteral("20"), QStringLiteral("10")},
            messages);
    }

    void refuse() {
        for (int k = 0; k < kRefusals; ++k)
            room->tableDesk().PauseTable(2);
        messages.clear();
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The lines on stderr would be timed with the rest: the file is written all the same.
    QLoggingCategory::setFilterRules(QStringLiteral("cuemora.desk.info=false"));
    BenchRoom kept(true);
    BenchRoom lineAlone(false);
    // The same refusals, each followed by the row a flushing commit would write.
    BenchRoom flushed(false);
    QTemporaryDir flushedDir;
    LedgerDatabase database;
    if (!kept.room->ledgerOpen() || lineAlone.room->ledgerOpen() ||
        database.open(LedgerLocation::sqliteFile(flushedDir.filePath(LedgerDatabase::fileName()))) !=
            LedgerDatabase::OpenResult::Opened ||
        !database.migrate()) {
        std::fprintf(stderr, "the rooms did not start as the benchmark needs them\n");
        return 1;
    }
    const QString insert = QStringLiteral("INSERT INTO desk_events (at, what, detail, operator) VALUES (?, ?, ?, ?)");
    const std::vector<Timing> t =
        interleavedTimings({[&] { lineAlone.refuse(); }, [&] { kept.refuse(); },
                            [&] {
                                for (int k = 0; k < kRefusals; ++k) {
                                    flushed.room->tableDesk().PauseTable(2);
                                    database.run(insert, {QStringLiteral("2013-05-20T14:30:05"), QStringLiteral("拒绝"),
                                                          QStringLiteral("第2台没有在使用，不能暂停"), QString()});
                                }
                                flushed.messages.clear();
                            }},
                           kRounds);
    std::printf("%d refusals, medians of %d interleaved rounds (wall ms / processor ms):\n", kRefusals, kRounds);
    std::printf("  baseline, the line alone (no database):  %8.3f / %8.3f\n", t[0].wallMs, t[0].cpuMs);
    std::printf("  the line and the row, not flushed:       %8.3f / %8.3f  ratio %.2f wall, %.2f processor\n",
                t[1].wallMs, t[1].cpuMs, t[1].wallMs / t[0].wallMs, t[1].cpuMs / t[0].cpuMs);
    std::printf("  the line and a row flushed as a payment: %8.3f / %8.3f  ratio %.2f wall, %.2f processor\n",
                t[2].wallMs, t[2].cpuMs, t[2].wallMs / t[0].wallMs, t[2].cpuMs / t[0].cpuMs);
    return 0;
}
