// The relay boards on real bytes: a pretend LCUS board on a pseudo-terminal answering as each
// profile's boards do, libmodbus's own server on a pty (RTU) and on 127.0.0.1 (TCP) keeping real
// coils. The exact frames on the wire (the Modbus CRCs computed apart from libmodbus, low byte
// first), the read-back, the pass after a restart that sets every channel to the sessions and leaves
// the others alone, a board pulled out mid-evening (a failure named, the other board set, no wait
// past the timeouts) and put back (everything set again), and the pass on its own thread.

#include "lights/board.h"
#include "lights/channel_map.h"
#include "lights/lights_worker.h"
#include "lights/reconciler.h"

#include "devices/pretend_boards.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace cuemora;
using devices::LcusManner;

namespace {

// The boards' wait for an answer: the program's own default, long enough for a pretend board's
// thread on a machine loaded by the other tests; a sanitized build is slower in every step.
#ifdef CUEMORA_SANITIZED
constexpr int kTimeoutMs = 800;
#else
constexpr int kTimeoutMs = 300;
#endif

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

QList<bool> bits(const char* pattern) {
    QList<bool> list;
    for (const char* p = pattern; *p; ++p)
        list.append(*p == '1');
    return list;
}

// A pretend board of a kind, and the settings of the program's Board for it.
struct Rig {
    BoardKind kind = BoardKind::Lcus;
    std::unique_ptr<devices::PretendLcus> lcus;
#ifdef CUEMORA_HAS_MODBUS
    std::unique_ptr<devices::PretendModbus> modbus;
#endif
    int first = 0; // the first coil of a board that counts from 1
    bool registers = false;
    BoardSettings settings;

    QList<bool> states() const {
#ifdef CUEMORA_HAS_MODBUS
        if (modbus)
            return registers ? modbus->registers() : modbus->coils(first);
#endif
        return lcus->states();
    }
    void setStates(const QList<bool>& states) {
#ifdef CUEMORA_HAS_MODBUS
        if (modbus)
            return modbus->setAll(first, states);
#endif
        lcus->setStates(states);
    }
    // What reached the board, each frame whole; a Modbus TCP frame without its transaction id,
    // which counts up with each request.
    QList<QByteArray> frames() const {
#ifdef CUEMORA_HAS_MODBUS
        if (modbus) {
            QList<QByteArray> list = modbus->requests();
            if (kind == BoardKind::ModbusTcp)
                for (QByteArray& f : list)
                    f.remove(0, 2);
            return list;
        }
#endif
        return lcus->frames();
    }
    void clearFrames() {
#ifdef CUEMORA_HAS_MODBUS
        if (modbus)
            return modbus->clearRequests();
#endif
        lcus->clearFrames();
    }
    void unplug() {
#ifdef CUEMORA_HAS_MODBUS
        if (modbus)
            return modbus->unplug();
#endif
        lcus->unplug();
    }
    void plugIn() {
#ifdef CUEMORA_HAS_MODBUS
        if (modbus) {
            QVERIFY(modbus->plugIn());
            return;
        }
#endif
        lcus->plugIn();
    }
};

// `manner` makes an LCUS board that answers otherwise than its profile says; `boardAddress` a
// Modbus board at another address than the settings'.
std::unique_ptr<Rig> makeRig(BoardKind kind, const QTemporaryDir& dir, const QString& name, int channels = 8,
                             std::optional<LcusManner> manner = std::nullopt, int boardAddress = 1) {
    auto rig = std::make_unique<Rig>();
    rig->kind = kind;
    BoardSettings& s = rig->settings;
    s.name = name;
    s.kind = kind;
    s.channels = channels;
    s.timeoutMs = kTimeoutMs;
    s.port.name = dir.filePath(u"tty-"_qs + name);
    s.custom = {u"A0 CH 01 SUM"_qs, u"A0 CH 00 SUM"_qs};
    switch (kind) {
    case BoardKind::Lcus:
    case BoardKind::LcusNoStatus:
    case BoardKind::Custom: {
        const LcusManner natural = kind == BoardKind::Lcus           ? LcusManner::WithStatus
                                   : kind == BoardKind::LcusNoStatus ? LcusManner::Clone
                                                                     : LcusManner::Silent;
        rig->lcus = std::make_unique<devices::PretendLcus>(s.port.name, channels, manner.value_or(natural));
        break;
    }
    default:
#ifdef CUEMORA_HAS_MODBUS
        rig->first = kind == BoardKind::ModbusRtuCoils1 ? 1 : 0;
        rig->registers = kind == BoardKind::ModbusRtuRegisters;
        rig->modbus = std::make_unique<devices::PretendModbus>(
            kind == BoardKind::ModbusTcp ? devices::PretendModbus::Wire::Tcp : devices::PretendModbus::Wire::Rtu,
            kind == BoardKind::ModbusTcp ? QString() : s.port.name, channels, boardAddress);
        s.host = u"127.0.0.1"_qs;
        s.tcpPort = rig->modbus->port();
#endif
        break;
    }
    if (checkBoardSettings(s) != QString())
        qWarning("%s", qPrintable(checkBoardSettings(s)));
    return rig;
}

bool modbusBuilt() {
#ifdef CUEMORA_HAS_MODBUS
    return true;
#else
    return false;
#endif
}

// Rows for each kind of board, skipped where the build has no Modbus.
void addKindColumn() {
    QTest::addColumn<int>("kind");
}

} // namespace

class TestRelayBoards : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static bool needsModbus(BoardKind kind) { return profileOf(kind).modbus; }

private Q_SLOTS:

    // One switch, the frame that reaches the board to the byte, the relay it moves and no other.
    void switchFrames_data() {
        addKindColumn();
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QList<bool>>("before");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replied"); // -1 no answer, else the state answered
        const QList<bool> off = bits("00000000");
        const QList<bool> on = bits("11111111");
        QTest::newRow("LCUS 1 on") << int(BoardKind::Lcus) << 1 << 1 << true << off << hex("A00101A2") << -1;
        QTest::newRow("LCUS 1 off") << int(BoardKind::Lcus) << 1 << 1 << false << on << hex("A00100A1") << -1;
        QTest::newRow("LCUS 8 on") << int(BoardKind::Lcus) << 1 << 8 << true << off << hex("A00801A9") << -1;
        QTest::newRow("LCUS on, already on") << int(BoardKind::Lcus) << 1 << 3 << true << on << hex("A00301A4") << -1;
        QTest::newRow("clone 1 on") << int(BoardKind::LcusNoStatus) << 1 << 1 << true << off << hex("A00103A4") << 1;
        QTest::newRow("clone 2 off") << int(BoardKind::LcusNoStatus) << 1 << 2 << false << on << hex("A00202A4") << 0;
        QTest::newRow("custom 2 on") << int(BoardKind::Custom) << 1 << 2 << true << off << hex("A00201A3") << -1;
        QTest::newRow("RTU coil 1 on") << int(BoardKind::ModbusRtuCoils) << 1 << 1 << true << off
                                       << hex("01050000FF008C3A") << -1;
        QTest::newRow("RTU coil 1 off") << int(BoardKind::ModbusRtuCoils) << 1 << 1 << false << on
                                        << hex("010500000000CDCA") << -1;
        QTest::newRow("RTU coil 8 on") << int(BoardKind::ModbusRtuCoils) << 1 << 8 << true << off
                                       << hex("01050007FF003DFB") << -1;
        QTest::newRow("RTU address 2, coil 3 on")
            << int(BoardKind::ModbusRtuCoils) << 2 << 3 << true << off << hex("02050002FF002DC9") << -1;
        QTest::newRow("RTU from 1, relay 1 on")
            << int(BoardKind::ModbusRtuCoils1) << 1 << 1 << true << off << hex("01050001FF00DDFA") << -1;
        QTest::newRow("RTU from 1, relay 1 off")
            << int(BoardKind::ModbusRtuCoils1) << 1 << 1 << false << on << hex("0105000100009C0A") << -1;
        QTest::newRow("RTU register 1 on")
            << int(BoardKind::ModbusRtuRegisters) << 1 << 1 << true << off << hex("010600000001480A") << -1;
        QTest::newRow("RTU register 4 on")
            << int(BoardKind::ModbusRtuRegisters) << 1 << 4 << true << off << hex("010600030001B80A") << -1;
        QTest::newRow("RTU register 1 off")
            << int(BoardKind::ModbusRtuRegisters) << 1 << 1 << false << on << hex("01060000000089CA") << -1;
        // MBAP: protocol 0, 6 bytes follow, the unit, then the PDU; no CRC.
        QTest::newRow("TCP coil 1 on") << int(BoardKind::ModbusTcp) << 1 << 1 << true << off
                                       << hex("000000060105 0000FF00") << -1;
        QTest::newRow("TCP unit 2, coil 5 off")
            << int(BoardKind::ModbusTcp) << 2 << 5 << false << on << hex("000000060205 00040000") << -1;
    }
    void switchFrames() {
        QFETCH(int, kind);
        QFETCH(int, address);
        QFETCH(int, channel);
        QFETCH(bool, on);
        QFETCH(QList<bool>, before);
        QFETCH(QByteArray, frame);
        QFETCH(int, replied);
        if (needsModbus(BoardKind(kind)) && !modbusBuilt())
            QSKIP("built without libmodbus");
        const auto rig = makeRig(BoardKind(kind), m_dir, u"一号板"_qs, 8, std::nullopt, address);
        rig->settings.address = address;
        rig->setStates(before);
        Board board(rig->settings);
        const SwitchOutcome outcome = board.setChannel(channel, on);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(outcome.replied.has_value(), replied >= 0);
        if (replied >= 0)
            QCOMPARE(*outcome.replied, replied == 1);
        // The board has the frame once the call returns for boards that answer; the others are
        // given a moment to read it.
        QTRY_COMPARE_WITH_TIMEOUT(rig->frames(), QList<QByteArray>{frame}, 2000);
        QList<bool> expected = before;
        expected[channel - 1] = on;
        QTRY_COMPARE_WITH_TIMEOUT(rig->states(), expected, 2000);
        QVERIFY2(!board.lastExchange().isEmpty(), "the exchange goes to the operations log");
    }

    void readBack_data() {
        addKindColumn();
        QTest::addColumn<QByteArray>("query"); // empty: the profile cannot ask, nothing is sent
        QTest::newRow("LCUS") << int(BoardKind::Lcus) << hex("FF");
        QTest::newRow("RTU coils") << int(BoardKind::ModbusRtuCoils) << hex("0101000000083DCC");
        QTest::newRow("RTU coils from 1") << int(BoardKind::ModbusRtuCoils1) << hex("0101000100086C0C");
        QTest::newRow("RTU registers") << int(BoardKind::ModbusRtuRegisters) << hex("010300000008440C");
        QTest::newRow("TCP coils") << int(BoardKind::ModbusTcp) << hex("000000060101 00000008");
        QTest::newRow("LCUS clone") << int(BoardKind::LcusNoStatus) << QByteArray();
        QTest::newRow("custom") << int(BoardKind::Custom) << QByteArray();
    }
    void readBack() {
        QFETCH(int, kind);
        QFETCH(QByteArray, query);
        if (needsModbus(BoardKind(kind)) && !modbusBuilt())
            QSKIP("built without libmodbus");
        const auto rig = makeRig(BoardKind(kind), m_dir, u"一号板"_qs);
        const QList<bool> pattern = bits("10110001");
        rig->setStates(pattern);
        Board board(rig->settings);
        QCOMPARE(board.canQuery(), !query.isEmpty());
        const ReadOutcome read = board.readChannels();
        if (query.isEmpty()) {
            QVERIFY(!read.ok);
            QVERIFY2(read.error.contains(u"不能查询状态"_qs), qPrintable(read.error));
            QTest::qWait(50);
            QCOMPARE(rig->frames(), QList<QByteArray>());
            return;
        }
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.states, pattern);
        QCOMPARE(rig->frames(), QList<QByteArray>{query});
        QCOMPARE(rig->states(), pattern); // asking changes nothing
    }

    // A board that answers otherwise than its profile: a failure in the board's time, named, and
    // the board usable again for what it does answer.
    void answersOtherwise_data() {
        addKindColumn();
        QTest::addColumn<int>("manner");
        QTest::addColumn<int>("boardAddress");
        QTest::addColumn<bool>("switching");
        QTest::addColumn<QString>("words");
        QTest::newRow("LCUS profile, a clone that ignores FF")
            << int(BoardKind::Lcus) << int(LcusManner::Clone) << 1 << false << u"状态查询没有回答完"_qs;
        QTest::newRow("clone profile, a board that says nothing")
            << int(BoardKind::LcusNoStatus) << int(LcusManner::Silent) << 1 << true << u"第 1 路没有回答"_qs;
        QTest::newRow("clone profile, an LCUS board (ignores op 3)")
            << int(BoardKind::LcusNoStatus) << int(LcusManner::WithStatus) << 1 << true << u"第 1 路没有回答"_qs;
        QTest::newRow("RTU at address 1, the board at 2")
            << int(BoardKind::ModbusRtuCoils) << 0 << 2 << true << u"没有回答"_qs;
        QTest::newRow("RTU read at address 1, the board at 2")
            << int(BoardKind::ModbusRtuCoils) << 0 << 2 << false << u"没有回答"_qs;
    }
    void answersOtherwise() {
        QFETCH(int, kind);
        QFETCH(int, manner);
        QFETCH(int, boardAddress);
        QFETCH(bool, switching);
        QFETCH(QString, words);
        if (needsModbus(BoardKind(kind)) && !modbusBuilt())
            QSKIP("built without libmodbus");
        const auto rig = makeRig(BoardKind(kind), m_dir, u"一号板"_qs, 8, LcusManner(manner), boardAddress);
        Board board(rig->settings);
        QElapsedTimer timer;
        timer.start();
        const QString error = switching ? board.setChannel(1, true).error : board.readChannels().error;
        const qint64 took = timer.elapsed();
        QVERIFY2(error.startsWith(u"灯控板“一号板”："_qs) && error.contains(words), qPrintable(error));
        QVERIFY2(took >= kTimeoutMs - 5 && took < 2 * kTimeoutMs + 300, qPrintable(QString::number(took)));
    }

    // The restart: whatever the relays were left at (a kill, a power cut of the computer alone),
    // one pass sets every channel given to a table to the open sessions, logs what it corrected,
    // and leaves the channels of no table alone.
    void restartSetsEverything_data() {
        addKindColumn();
        for (const BoardProfile& p : boardProfiles())
            QTest::newRow(qPrintable(p.key)) << int(p.kind);
    }
    void restartSetsEverything() {
        QFETCH(int, kind);
        if (needsModbus(BoardKind(kind)) && !modbusBuilt())
            QSKIP("built without libmodbus");
        const auto rig = makeRig(BoardKind(kind), m_dir, u"一号板"_qs);
        // Table 1: channels 1 and 2 (its light and its power); table 2: channel 3; table 3:
        // channel 5; 4, 6, 7, 8 are no table's (a light for the staff).
        ChannelMap map;
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 1}, {u"一号板"_qs, 2}}), QString());
        QCOMPARE(map.assign(2, {{u"一号板"_qs, 3}}), QString());
        QCOMPARE(map.assign(3, {{u"一号板"_qs, 5}}), QString());
        rig->setStates(bits("01101110"));
        Board board(rig->settings); // the program started again: a board object new to the port
        const LightsReport report = reconcileLights({&board}, map, {1, 3});
        QVERIFY2(report.inStep(), qPrintable(report.banner().join(u'\n')));
        QVERIFY(report.banner().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rig->states(), bits("11001110"), 2000);
        QCOMPARE(report.channels.size(), 4);
        for (const ChannelCheck& c : report.channels) {
            QVERIFY(c.written);
            QCOMPARE(c.wanted, c.table != 2);
            if (profileOf(BoardKind(kind)).canQuery || profileOf(BoardKind(kind)).repliesToSwitch)
                QCOMPARE(c.after, std::optional<bool>(c.wanted));
            else
                QVERIFY(!c.after.has_value());
        }
        const QStringList log = report.logLines();
        if (profileOf(BoardKind(kind)).canQuery) {
            QVERIFY2(log.contains(u"灯控 一号板第 1 路（1号台）原为关，已开"_qs), qPrintable(log.join(u'\n')));
            QVERIFY2(log.contains(u"灯控 一号板第 3 路（2号台）原为开，已关"_qs), qPrintable(log.join(u'\n')));
            QCOMPARE(log.filter(u"原为"_qs).size(), 2);
        }
        if (BoardKind(kind) == BoardKind::Lcus) {
            QVERIFY2(log.contains(u"灯控 一号板：发 A0 01 01 A2"_qs), qPrintable(log.join(u'\n')));
            QVERIFY2(log.contains(u"灯控 一号板：发 FF，收 00 01 01 00 01 01 01 00"_qs), qPrintable(log.join(u'\n')));
        }
        // A second pass finds nothing to correct.
        const LightsReport again = reconcileLights({&board}, map, {1, 3});
        QVERIFY(again.inStep());
        QCOMPARE(again.logLines().filter(u"原为"_qs).size(), 0);
    }

    // Mid-evening a board is pulled out while a second board works on: the pass names the board and
    // the tables it could not set, sets the other board, and ends within the boards' time; the
    // board put back (every relay off after its power cut) is set again by the next pass, by the
    // same Board object, with no step of the caller's.
    void boardRemovedAndPutBack_data() {
        addKindColumn();
        QTest::newRow("LCUS") << int(BoardKind::Lcus);
        QTest::newRow("LCUS clone") << int(BoardKind::LcusNoStatus);
        QTest::newRow("RTU coils") << int(BoardKind::ModbusRtuCoils);
        QTest::newRow("TCP") << int(BoardKind::ModbusTcp);
    }
    void boardRemovedAndPutBack() {
        QFETCH(int, kind);
        if (needsModbus(BoardKind(kind)) && !modbusBuilt())
            QSKIP("built without libmodbus");
        const auto pulled = makeRig(BoardKind(kind), m_dir, u"一号板"_qs, 4);
        const auto stays = makeRig(BoardKind::Lcus, m_dir, u"二号板"_qs, 4);
        ChannelMap map;
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 1}}), QString());
        QCOMPARE(map.assign(2, {{u"一号板"_qs, 2}}), QString());
        QCOMPARE(map.assign(3, {{u"二号板"_qs, 1}}), QString());
        QCOMPARE(map.assign(4, {{u"二号板"_qs, 2}}), QString());
        Board one(pulled->settings);
        Board two(stays->settings);
        const QList<Board*> boards{&one, &two};

        QVERIFY(reconcileLights(boards, map, {1, 3}).inStep());
        QCOMPARE(pulled->states(), bits("1000"));
        QCOMPARE(stays->states(), bits("1000"));

        pulled->unplug();
        QElapsedTimer timer;
        timer.start();
        // Table 2 opens and table 3 checks out while board one is out.
        const LightsReport out = reconcileLights(boards, map, {1, 2});
        const qint64 took = timer.elapsed();
        QVERIFY2(took < 2 * kTimeoutMs + 500, qPrintable(QString::number(took)));
        QVERIFY(!out.inStep());
        QCOMPARE(out.boards.size(), 2);
        QVERIFY(!out.boards[0].ok);
        QCOMPARE(out.boards[0].tablesNotSet, (QList<int>{1, 2}));
        QVERIFY(out.boards[1].ok);
        QCOMPARE(out.banner().size(), 1);
        QVERIFY2(out.banner()[0].startsWith(u"灯控板“一号板”："_qs) &&
                     out.banner()[0].endsWith(u"1号台、2号台的灯可能不对"_qs),
                 qPrintable(out.banner()[0]));
        QVERIFY(!out.logLines().filter(u"（1号台、2号台未能设定）"_qs).isEmpty());
        QCOMPARE(stays->states(), bits("0000"));

        // Still out: the next pass fails the same way, as fast.
        timer.restart();
        QVERIFY(!reconcileLights(boards, map, {1, 2}).boards[0].ok);
        QVERIFY2(timer.elapsed() < 2 * kTimeoutMs + 500, qPrintable(QString::number(timer.elapsed())));

        pulled->plugIn();
        QCOMPARE(pulled->states(), bits("0000"));
        const LightsReport back = reconcileLights(boards, map, {1, 2});
        QVERIFY2(back.inStep(), qPrintable(back.banner().join(u'\n')));
        QTRY_COMPARE_WITH_TIMEOUT(pulled->states(), bits("1100"), 2000);
        QCOMPARE(stays->states(), bits("0000"));
    }

    // Only the tables asked for: an opening switches its own channels and touches no other.
    void onlyTheTablesAskedFor() {
        const auto rig = makeRig(BoardKind::Lcus, m_dir, u"一号板"_qs, 4);
        ChannelMap map;
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 1}}), QString());
        QCOMPARE(map.assign(2, {{u"一号板"_qs, 2}}), QString());
        rig->setStates(bits("0100")); // table 2's light on though it does not run
        Board board(rig->settings);
        const QSet<int> only{1};
        const LightsReport report = reconcileLights({&board}, map, {1}, &only);
        QVERIFY(report.inStep());
        QCOMPARE(report.channels.size(), 1);
        QCOMPARE(rig->states(), bits("1100"));
        QCOMPARE(rig->frames(), (QList<QByteArray>{hex("FF"), hex("A00101A2"), hex("FF")}));
    }

    void aBoardNotSetUp() {
        const auto rig = makeRig(BoardKind::Lcus, m_dir, u"一号板"_qs, 4);
        ChannelMap map;
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 1}}), QString());
        QCOMPARE(map.assign(2, {{u"三号板"_qs, 1}}), QString());
        Board board(rig->settings);
        const LightsReport report = reconcileLights({&board}, map, {1, 2});
        QVERIFY(!report.inStep());
        QCOMPARE(report.banner(), QStringList{u"灯控板“三号板”：没有这块板的设置；2号台的灯可能不对"_qs});
        QCOMPARE(rig->states(), bits("1000"));
    }

    // A board that will not do as told (a relay stuck): the read-back shows it, and the banner and
    // the log name the channel and its table (the board's name as the owner typed it, "%1" and all).
    void aRelayThatDoesNotFollow() {
        const auto rig = makeRig(BoardKind::Lcus, m_dir, u"%1号板"_qs, 4);
        rig->lcus->stick(2);
        ChannelMap map;
        QCOMPARE(map.assign(7, {{u"%1号板"_qs, 2}}), QString());
        QCOMPARE(map.assign(8, {{u"%1号板"_qs, 3}}), QString());
        Board board(rig->settings);
        const LightsReport report = reconcileLights({&board}, map, {7, 8});
        QVERIFY(!report.inStep());
        QCOMPARE(report.differences().size(), 1);
        QCOMPARE(report.banner(), QStringList{u"灯控板“%1号板”不听指令：%1号板第 2 路（7号台）应开而为关"_qs});
        QVERIFY(report.logLines().contains(u"灯控 %1号板第 2 路（7号台）应开，读回为关"_qs));
        QCOMPARE(rig->states(), bits("0010"));
    }

    // A board that is there but will not tell its states (a clone set up as the board it copies):
    // its channels are switched all the same, and the failure to ask is named, within two waits.
    void aBoardThatWillNotTell() {
        const auto rig = makeRig(BoardKind::Lcus, m_dir, u"一号板"_qs, 4, LcusManner::Silent);
        ChannelMap map;
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 1}}), QString());
        QCOMPARE(map.assign(2, {{u"一号板"_qs, 2}}), QString());
        rig->setStates(bits("0100"));
        Board board(rig->settings);
        QElapsedTimer timer;
        timer.start();
        const LightsReport report = reconcileLights({&board}, map, {1});
        QVERIFY2(timer.elapsed() < 2 * kTimeoutMs + 300, qPrintable(QString::number(timer.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(rig->states(), bits("1000"), 2000);
        QVERIFY(!report.inStep());
        QCOMPARE(report.banner().size(), 1);
        QVERIFY2(report.banner()[0].startsWith(u"灯控板“一号板”：状态查询没有回答完"_qs),
                 qPrintable(report.banner()[0]));
        for (const ChannelCheck& c : report.channels) {
            QVERIFY(c.written);
            QVERIFY(!c.before.has_value() && !c.after.has_value());
        }
    }

    // A channel the board has not is refused before anything is sent.
    void aChannelTheBoardHasNot() {
        const auto rig = makeRig(BoardKind::Lcus, m_dir, u"一号板"_qs, 4);
        Board board(rig->settings);
        for (const int channel : {0, 5, 256}) {
            const SwitchOutcome outcome = board.setChannel(channel, true);
            QVERIFY(!outcome.ok);
            QVERIFY2(outcome.error.contains(u"没有第 %1 路（共 4 路）"_qs.arg(channel)), qPrintable(outcome.error));
        }
        QTest::qWait(30);
        QCOMPARE(rig->frames(), QList<QByteArray>());
    }

    // The pass on its own thread: post() returns at once however slow a board is, a burst of posts
    // folds into one pass, and the last tables posted are what the relays show.
    void workerNeverHoldsTheCaller() {
        const auto live = makeRig(BoardKind::Lcus, m_dir, u"一号板"_qs, 4);
        const auto silent = makeRig(BoardKind::Lcus, m_dir, u"二号板"_qs, 4, LcusManner::Silent);
        ChannelMap map;
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 1}}), QString());
        QCOMPARE(map.assign(2, {{u"一号板"_qs, 2}}), QString());
        QCOMPARE(map.assign(3, {{u"二号板"_qs, 1}}), QString());
        LightsWorker worker({live->settings, silent->settings}, map);
        QElapsedTimer timer;
        timer.start();
        worker.post({1});
        worker.post({1, 2});
        worker.post({2, 3});
        worker.post({2}, {1, 2});
        QVERIFY2(timer.elapsed() < 50, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(worker.waitForPasses(1, 5000));
        // The pass of the last tables posted: table 2's channel wanted on.
        const auto lastDone = [&] {
            const LightsReport r = worker.lastReport();
            for (const ChannelCheck& c : r.channels)
                if (c.table == 2)
                    return c.wanted && c.written;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastDone(), 5000);
        QCOMPARE(live->states(), bits("0100"));
        QVERIFY(worker.passesDone() <= 2);
        const LightsReport report = worker.lastReport();
        QVERIFY(!report.inStep());
        QCOMPARE(report.banner().size(), 1);
        QVERIFY2(report.banner()[0].contains(u"二号板"_qs), qPrintable(report.banner()[0]));
    }
};

QTEST_GUILESS_MAIN(TestRelayBoards)
#include "test_relay_boards.moc"
