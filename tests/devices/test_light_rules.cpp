// The rules of the lights that need no board: the LCUS frames and their sums, the owner's own
// frames, the settings a board is refused for, and the channels of each table (one channel, one
// table) with the state the open sessions want of each.

#include "lights/board.h"
#include "lights/board_profile.h"
#include "lights/channel_map.h"

#include <QTest>

using namespace cuemora;
using Refs = QList<ChannelRef>;
// Registered so that QTest columns can hold a list of channels and a whole BoardSettings; the
// channel map rows keep a QList<Refs>, one list per assignment.
Q_DECLARE_METATYPE(Refs)
Q_DECLARE_METATYPE(BoardSettings)

namespace {

// Frames in the rows are written as hex digits for reading: "A00101A2" becomes the four bytes A0
// 01 01 A2.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// The board every row starts from: named 一号板, an LCUS board on /dev/ttyUSB0, everything else at
// BoardSettings' defaults. The channel maps below name the same board, and checkedAgainstTheBoards
// shows that its default count of channels is 8.
BoardSettings lcusBoard() {
    BoardSettings s;
    s.name = u"一号板"_qs;
    s.kind = BoardKind::Lcus;
    s.port.name = u"/dev/ttyUSB0"_qs;
    return s;
}

} // namespace

// Checks that open no port. Each slot with a _data twin runs once for each row of that twin, and
// most rows give only a fragment of the message they expect.
class TestLightRules : public QObject {
    Q_OBJECT

private Q_SLOTS:

    // An LCUS frame is A0, the channel, a state byte and the low byte of the sum of those three.
    // The state is 01 for on and 00 for off, or 03 and 02 when a reply is asked for. So clone 1 on
    // is A0 + 01 + 03 = A4, and clone 2 off is A0 + 02 + 02 = A4.
    void lcusFrames_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("withReply");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("1 on") << 1 << true << false << hex("A00101A2");
        QTest::newRow("1 off") << 1 << false << false << hex("A00100A1");
        QTest::newRow("8 on") << 8 << true << false << hex("A00801A9");
        QTest::newRow("clone 1 on") << 1 << true << true << hex("A00103A4");
        QTest::newRow("clone 2 off") << 2 << false << true << hex("A00202A4");
        // The sum keeps its low byte only: A0 + 60 + 01 = 0x101.
        QTest::newRow("sum past a byte") << 0x60 << true << false << hex("A0600101");
    }
    // The query frame takes no argument, so every row also checks that it is the single byte FF.
    void lcusFrames() {
        QFETCH(int, channel);
        QFETCH(bool, on);
        QFETCH(bool, withReply);
        QFETCH(QByteArray, frame);
        QCOMPARE(lcusSwitchFrame(channel, on, withReply), frame);
        QCOMPARE(lcusQueryFrame(), hex("FF"));
    }

    // The owner writes a frame as hex bytes split by spaces, in either case. CH becomes the
    // channel and SUM the low byte of the sum of every byte before it. In "01 SUM 02 SUM" on
    // channel 1 the first SUM is 01 and the second is 01 + 01 + 02 = 04, and "55 AA CH 00 0D" on
    // channel 12 puts 0C in the middle. Glued bytes, three digits, a channel over 255 and 65 bytes
    // are refused.
    void customFrames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("error");
        QTest::newRow("LCUS written by hand") << u"A0 CH 01 SUM"_qs << 3 << hex("A00301A4") << QString();
        QTest::newRow("lower case, extra spaces") << u"  a0  ch 1 sum "_qs << 2 << hex("A00201A3") << QString();
        QTest::newRow("channel in the middle, no sum") << u"55 AA CH 00 0D"_qs << 12 << hex("55AA0C000D") << QString();
        QTest::newRow("sum of the bytes before it only") << u"01 SUM 02 SUM"_qs << 1 << hex("01010204") << QString();
        QTest::newRow("empty") << u"  "_qs << 1 << QByteArray() << u"帧是空的"_qs;
        QTest::newRow("not hex") << u"A0 ZZ 01"_qs << 1 << QByteArray() << u"“ZZ”不是一个十六进制字节"_qs;
        QTest::newRow("three digits") << u"A0 100"_qs << 1 << QByteArray() << u"“100”不是"_qs;
        QTest::newRow("glued bytes") << u"A00101A2"_qs << 1 << QByteArray() << u"“A00101A2”不是"_qs;
        QTest::newRow("channel past a byte") << u"A0 CH"_qs << 256 << QByteArray() << u"放不进一个字节"_qs;
        QTest::newRow("too long") << QStringList(65, u"00"_qs).join(u' ') << 1 << QByteArray() << u"太长"_qs;
    }
    // A refused frame yields no bytes, so the frame column covers both outcomes; a refusal's error
    // is matched by its fragment only.
    void customFrames() {
        QFETCH(QString, text);
        QFETCH(int, channel);
        QFETCH(QByteArray, frame);
        QFETCH(QString, error);
        const FrameResult made = customFrame(text, channel);
        QCOMPARE(made.bytes, frame);
        if (error.isEmpty())
            QCOMPARE(made.error, QString());
        else
            QVERIFY2(made.error.contains(error), qPrintable(made.error));
    }

    // The rows share one BoardSettings. A row starts again from lcusBoard() only where it is
    // reassigned, and otherwise it inherits the change before it. "found by USB id only" leaves
    // the port's name empty yet passes on vendor, product and path. Channels 0 and 65, Modbus
    // addresses 0 and 248, waits of 10 and 60000 ms and TCP port 70000 are refused, while address
    // 255 passes.
    void boardSettings_data() {
        QTest::addColumn<BoardSettings>("settings");
        QTest::addColumn<QString>("error");
        QTest::newRow("an LCUS board") << lcusBoard() << QString();
        BoardSettings s = lcusBoard();
        s.name = u"  "_qs;
        QTest::newRow("no name") << s << u"灯控板要有名字"_qs;
        s = lcusBoard();
        s.port = {};
        QTest::newRow("no port") << s << u"灯控板“一号板”没有选串口"_qs;
        s.port = {QString(), 0x1A86, 0x7523, u"1-1.2"_qs};
        QTest::newRow("found by USB id only") << s << QString();
        s = lcusBoard();
        s.channels = 0;
        QTest::newRow("no channel") << s << u"通道数 0 不对"_qs;
        s.channels = 65;
        QTest::newRow("65 channels") << s << u"通道数 65 不对"_qs;
        s.name = u"%2板"_qs;
        // The name goes into the message as typed: its "%2" is not filled in by the count that
        // follows it.
        QTest::newRow("a name with a percent sign") << s << u"灯控板“%2板”的通道数 65 不对"_qs;
        s = lcusBoard();
        s.baud = 9601;
        QTest::newRow("a baud no board uses") << s << u"波特率 9601 不支持"_qs;
        s = lcusBoard();
        s.timeoutMs = 10;
        QTest::newRow("too short a wait") << s << u"等待时间 10 毫秒不对"_qs;
        s.timeoutMs = 60000;
        QTest::newRow("a wait that holds the lights a minute") << s << u"等待时间 60000 毫秒不对"_qs;
        s = lcusBoard();
        s.kind = BoardKind::ModbusRtuCoils;
        s.address = 0;
        QTest::newRow("Modbus address 0 (everyone)") << s << u"Modbus 地址 0 不对"_qs;
        s.address = 248;
        QTest::newRow("Modbus address 248") << s << u"Modbus 地址 248 不对"_qs;
        s.address = 255;
        QTest::newRow("Modbus address 255") << s << QString();
        s = lcusBoard();
        s.kind = BoardKind::ModbusTcp;
        s.host = u"192.168.1.200"_qs;
        QTest::newRow("Modbus TCP") << s << QString();
        s.host = u"relay.local"_qs;
        QTest::newRow("a host name") << s << u"请填 IPv4 地址"_qs;
        s.host = u"192.168.1.256"_qs;
        QTest::newRow("256 in an address") << s << u"请填 IPv4 地址"_qs;
        s.host = u"192.168.1"_qs;
        QTest::newRow("three numbers") << s << u"请填 IPv4 地址"_qs;
        s.host = u"192.168.1.200"_qs;
        s.tcpPort = 70000;
        QTest::newRow("port 70000") << s << u"端口 70000 不对"_qs;
        s = lcusBoard();
        s.kind = BoardKind::Custom;
        // Each custom frame is checked as customFrame checks it, and the message names the board
        // and which frame failed, 开帧 or 关帧.
        s.custom = {u"A0 CH 01 SUM"_qs, u"A0 CH 00 SUM"_qs};
        QTest::newRow("custom frames") << s << QString();
        s.custom.off = u"A0 CH 00 SUMM"_qs;
        QTest::newRow("custom off frame wrong") << s << u"灯控板“一号板”的关帧：“SUMM”不是"_qs;
        s.custom = {QString(), u"A0 CH 00 SUM"_qs};
        QTest::newRow("custom on frame empty") << s << u"灯控板“一号板”的开帧：帧是空的"_qs;
    }
    // An empty string from checkBoardSettings means the board is accepted.
    void boardSettings() {
        QFETCH(BoardSettings, settings);
        QFETCH(QString, error);
        const QString found = checkBoardSettings(settings);
        if (error.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(error), qPrintable(found));
    }

#ifndef CUEMORA_HAS_MODBUS
    // A build without libmodbus (the Windows one, for now): a Modbus board says so in words, and
    // nothing is opened.
    void withoutModbus() {
        // For each profile marked as Modbus, setting a channel and reading the channels return the
        // same sentence, and the board stays unconnected.
        for (const BoardProfile& p : boardProfiles()) {
            if (!p.modbus)
                continue;
            BoardSettings s = lcusBoard();
            s.kind = p.kind;
            s.host = u"192.168.1.200"_qs;
            Board board(s);
            const QString expected = u"灯控板“一号板”：这一版程序没有带 Modbus，“%1”这类板子用不了"_qs.arg(p.title);
            QCOMPARE(board.setChannel(1, true).error, expected);
            QCOMPARE(board.readChannels().error, expected);
            QVERIFY(!board.isConnected());
        }
    }
#endif

    // Seven profiles. Each key leads back to its kind, and each kind leads back to the profile
    // with the same key.
    void profilesByKey() {
        QCOMPARE(boardProfiles().size(), 7);
        for (const BoardProfile& p : boardProfiles()) {
            QCOMPARE(boardKindByKey(p.key), std::optional<BoardKind>(p.kind));
            QCOMPARE(profileOf(p.kind).key, p.key);
        }
        QVERIFY(!boardKindByKey(u"LCUS"_qs).has_value()); // keys are exact
    }

    // Each row gives tables their channels in turn; the last assignment is refused or not, and a
    // refused one leaves the map as it was.
    void channelMap_data() {
        // Two rows show that an assignment replaces the table's own channels. In "given its
        // channels again", table 3 may take a1 once more. In "moved after its table let it go",
        // table 3 is left with only a2, and then table 4 may take a1.
        QTest::addColumn<QList<int>>("tables");
        QTest::addColumn<QList<Refs>>("assignments");
        QTest::addColumn<QString>("error");
        const ChannelRef a1{u"一号板"_qs, 1};
        const ChannelRef a2{u"一号板"_qs, 2};
        const ChannelRef b1{u"二号板"_qs, 1};
        QTest::newRow("two tables, two channels") << QList<int>{1, 2} << QList<Refs>{{a1}, {a2, b1}} << QString();
        QTest::newRow("a channel given twice")
            << QList<int>{5, 7} << QList<Refs>{{a1, a2}, {a2}} << u"一号板第 2 路 已给了5号台，不能再给7号台"_qs;
        QTest::newRow("the same number on another board is another channel")
            << QList<int>{5, 7} << QList<Refs>{{a1}, {b1}} << QString();
        // The owner's names are text, never a pattern: a "%1" in one stays as typed.
        const ChannelRef percent{u"%1号板"_qs, 2};
        QTest::newRow("a name with a percent sign")
            << QList<int>{5, 7} << QList<Refs>{{percent}, {percent}} << u"%1号板第 2 路 已给了5号台，不能再给7号台"_qs;
        QTest::newRow("named twice for one table") << QList<int>{3} << QList<Refs>{{a1, a1}} << u"填了两次"_qs;
        QTest::newRow("a table given its channels again")
            << QList<int>{3, 3} << QList<Refs>{{a1}, {a1, a2}} << QString();
        QTest::newRow("a channel moved after its table let it go")
            << QList<int>{3, 3, 4} << QList<Refs>{{a1, a2}, {a2}, {a1}} << QString();
        QTest::newRow("channel 0") << QList<int>{3} << QList<Refs>{{{u"一号板"_qs, 0}}} << u"不是一路通道"_qs;
        QTest::newRow("no board") << QList<int>{3} << QList<Refs>{{{QString(), 1}}} << u"没有选灯控板"_qs;
        QTest::newRow("table 0") << QList<int>{0} << QList<Refs>{{a1}} << u"台号 0 不对"_qs;
    }
    void channelMap() {
        QFETCH(QList<int>, tables);
        QFETCH(QList<Refs>, assignments);
        QFETCH(QString, error);
        ChannelMap map;
        // Every assignment but the last must pass, since the row tests only the last one.
        for (int i = 0; i + 1 < tables.size(); ++i)
            QCOMPARE(map.assign(tables[i], assignments[i]), QString());
        // The owners are copied before the last assignment, so a refused one can be shown to have
        // changed nothing.
        const QMap<ChannelRef, int> before = map.owners();
        const QString found = map.assign(tables.back(), assignments.back());
        if (error.isEmpty()) {
            QCOMPARE(found, QString());
            // On success the table holds exactly the channels given, in the order given, and each
            // of them points back at it.
            QCOMPARE(map.channelsOf(tables.back()), assignments.back());
            for (const ChannelRef& ref : assignments.back())
                QCOMPARE(map.tableOf(ref), std::optional<int>(tables.back()));
        } else {
            QVERIFY2(found.contains(error), qPrintable(found));
            QCOMPARE(map.owners(), before);
        }
        // Whatever happened, no channel has two tables and each table's list is its own.
        for (const int table : map.tables())
            for (const ChannelRef& ref : map.channelsOf(table))
                QCOMPARE(map.tableOf(ref), std::optional<int>(table));
    }

    // Channel 8 fits the 8 channels of lcusBoard(), and 9 does not. clear(2) drops table 2's
    // channel 9, so the next check meets only the board that is missing from the list.
    void checkedAgainstTheBoards() {
        ChannelMap map;
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 8}}), QString());
        QCOMPARE(map.checkAgainst({lcusBoard()}), QString());
        QCOMPARE(map.assign(2, {{u"一号板"_qs, 9}}), QString());
        QVERIFY(map.checkAgainst({lcusBoard()}).contains(u"超出了这块板的 8 路"_qs));
        map.clear(2);
        QCOMPARE(map.assign(2, {{u"三号板"_qs, 1}}), QString());
        QVERIFY(map.checkAgainst({lcusBoard()}).contains(u"没有这块板"_qs));
    }

    void wholeSetup_data() {
        QTest::addColumn<QList<BoardSettings>>("boards");
        QTest::addColumn<QString>("error");
        // Every board is built from lcusBoard() with a host filled in, so only the name, kind,
        // port and address vary between rows.
        const auto board = [](const QString& name, BoardKind kind, const QString& port, int address) {
            BoardSettings s = lcusBoard();
            s.name = name;
            s.kind = kind;
            s.port.name = port;
            s.address = address;
            s.host = u"192.168.1.200"_qs;
            return s;
        };
        const BoardSettings one = board(u"一号板"_qs, BoardKind::Lcus, u"/dev/ttyUSB0"_qs, 1);
        const BoardSettings two = board(u"二号板"_qs, BoardKind::Lcus, u"/dev/ttyUSB1"_qs, 1);
        QTest::newRow("two boards") << QList<BoardSettings>{one, two} << QString();
        // " 一号板" with a leading space clashes with "一号板": the message names both as "一号板", so
        // names are compared without that space.
        QTest::newRow("two names alike") << QList<BoardSettings>{one, board(u" 一号板"_qs, BoardKind::Lcus,
                                                                            u"/dev/ttyUSB1"_qs, 1)}
                                         << u"两块灯控板都叫“一号板”"_qs;
        QTest::newRow("two LCUS boards on one port")
            << QList<BoardSettings>{one, board(u"二号板"_qs, BoardKind::Lcus, u"/dev/ttyUSB0"_qs, 1)}
            << u"灯控板“一号板”和“二号板”用了同一个串口 /dev/ttyUSB0"_qs;
        // RTU boards of different kinds may share a serial line when their addresses differ. The
        // same address clashes even across kinds, and an LCUS board may not share a port with an
        // RTU board.
        QTest::newRow("two RTU boards on one line")
            << QList<BoardSettings>{board(u"一号板"_qs, BoardKind::ModbusRtuCoils, u"/dev/ttyUSB0"_qs, 1),
                                    board(u"二号板"_qs, BoardKind::ModbusRtuRegisters, u"/dev/ttyUSB0"_qs, 2)}
            << QString();
        QTest::newRow("two RTU boards at one address")
            << QList<BoardSettings>{board(u"一号板"_qs, BoardKind::ModbusRtuCoils, u"/dev/ttyUSB0"_qs, 1),
                                    board(u"二号板"_qs, BoardKind::ModbusRtuCoils1, u"/dev/ttyUSB0"_qs, 1)}
            << u"在同一条 485 线上，地址都是 1"_qs;
        QTest::newRow("an RTU board and an LCUS board on one port")
            << QList<BoardSettings>{board(u"一号板"_qs, BoardKind::ModbusRtuCoils, u"/dev/ttyUSB0"_qs, 1), two,
                                    board(u"三号板"_qs, BoardKind::Lcus, u"/dev/ttyUSB0"_qs, 2)}
            << u"用了同一个串口"_qs;
        // A TCP board's port name is not counted, so it clashes with no serial board on the same
        // name.
        QTest::newRow("TCP boards need no port")
            << QList<BoardSettings>{board(u"一号板"_qs, BoardKind::ModbusTcp, u"/dev/ttyUSB0"_qs, 1),
                                    board(u"二号板"_qs, BoardKind::Lcus, u"/dev/ttyUSB0"_qs, 1)}
            << QString();
        QTest::newRow("a board that cannot be used")
            << QList<BoardSettings>{one, board(u"二号板"_qs, BoardKind::Lcus, QString(), 1)} << u"没有选串口"_qs;
        QTest::newRow("the map names a board not there") << QList<BoardSettings>{two} << u"没有这块板"_qs;
    }
    void wholeSetup() {
        QFETCH(QList<BoardSettings>, boards);
        QFETCH(QString, error);
        ChannelMap map;
        // Every row uses this map, so the setup passes only when the boards include 一号板; the last
        // row, with only 二号板, fails on it.
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 1}}), QString());
        const QString found = checkLightsSetup(boards, map);
        if (error.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(error), qPrintable(found));
    }

    void wantedFollowsTheSessions() {
        ChannelMap map;
        QCOMPARE(map.assign(1, {{u"一号板"_qs, 1}, {u"一号板"_qs, 2}}), QString());
        QCOMPARE(map.assign(2, {{u"一号板"_qs, 3}}), QString());
        QCOMPARE(map.assign(3, {{u"二号板"_qs, 1}}), QString());
        // wantedStates gives every mapped channel a state: on when its table is among the running
        // tables. Tables 1 and 3 run here, so 一号板's channels 1 and 2 and 二号板's channel 1 are on.
        // 一号板's channel 3 belongs to the idle table 2, so it is off.
        const QMap<ChannelRef, bool> wanted = wantedStates(map, {1, 3, 9});
        QCOMPARE(wanted.size(), 4); // table 9 runs but has no channel: nothing for it
        QCOMPARE(wanted.value({u"一号板"_qs, 1}), true);
        QCOMPARE(wanted.value({u"一号板"_qs, 2}), true);
        QCOMPARE(wanted.value({u"一号板"_qs, 3}), false);
        QCOMPARE(wanted.value({u"二号板"_qs, 1}), true);
        // With no table running, every mapped channel is wanted off.
        for (const bool on : wantedStates(map, {}))
            QVERIFY(!on);
    }
};

QTEST_GUILESS_MAIN(TestLightRules)
#include "test_light_rules.moc"
