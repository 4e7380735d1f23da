// The serial port of our own on a pseudo-terminal: the exact bytes both ways, reads that wait at
// most their time, a device that hangs up reported as failed at once, ports refused before anything
// is sent, and the port of a USB board found by its ids and its USB socket in a /sys of the test's.

#include "ports/port_finder.h"
#include "ports/serial_port.h"

#include "devices/pretend_boards.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace cuemora;
// Registers PortLocation with Qt's type system so it can be a QTest data column and be fetched
// with QFETCH in portOfAUsbBoard.
Q_DECLARE_METATYPE(PortLocation)

namespace {

// Reads from the master side of the pty until `count` bytes have come or `timeoutMs` has passed,
// so a short or missing answer comes back as whatever arrived, possibly empty. When a read gives
// nothing, the fd goes to devices::readable before the loop tries again.
QByteArray readMaster(int fd, int count, int timeoutMs) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < count && timer.elapsed() < timeoutMs) {
        char buffer[64];
        // Each read asks only for what is still missing. For example, with count 4 and 3 bytes
        // already got, at most 1 byte is read, so later bytes stay in the pty.
        const ssize_t n = ::read(fd, buffer, qMin(sizeof(buffer), size_t(count - got.size())));
        if (n > 0)
            got.append(buffer, n);
        else
            devices::readable(fd);
    }
    return got;
}

// A fake /sys: a USB serial adapter is the tty's device link into the USB device's folder.
void addUsbTty(const QString& sys, const QString& tty, const QString& usbPath, const QString& vendor,
               const QString& product) {
    // With usbPath "1-1.2" and tty "ttyUSB0", this builds
    // sys/devices/pci0000:00/usb1/1-1.2/1-1.2:1.0/ttyUSB0. The idVendor and idProduct files go two
    // folders above the tty, in the USB device's own folder.
    const QString device = sys + u"/devices/pci0000:00/usb1/"_qs + usbPath + u'/' + usbPath + u":1.0/"_qs + tty;
    QVERIFY(QDir().mkpath(device));
    QFile v(sys + u"/devices/pci0000:00/usb1/"_qs + usbPath + u"/idVendor"_qs);
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.write(vendor.toLatin1() + '\n');
    QFile p(sys + u"/devices/pci0000:00/usb1/"_qs + usbPath + u"/idProduct"_qs);
    QVERIFY(p.open(QIODevice::WriteOnly));
    p.write(product.toLatin1() + '\n');
    QVERIFY(QDir().mkpath(sys + u"/class/tty/"_qs + tty));
    // The class/tty/<tty>/device link is the only tie between a tty name and its USB folder in
    // this tree. A tty without it, like tty0 below, has no USB device behind it.
    QVERIFY(QFile::link(device, sys + u"/class/tty/"_qs + tty + u"/device"_qs));
}

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // All tests open this one name in the shared temporary dir. Each test makes its own Pty there,
    // and the Pty goes away at the end of the test.
    QString link() const { return m_dir.filePath(u"ttyRELAY"_qs); }

private Q_SLOTS:

    // Sends all 256 byte values each way between the port and the master. A port left in a cooked
    // terminal mode would echo, map CR/LF or drop flow-control bytes, and then the comparison
    // fails.
    void bytesBothWays() {
        devices::Pty pty(link());
        SerialPort port;
        QVERIFY2(port.open(link(), 9600), qPrintable(port.errorText()));
        // Every byte value passes untouched: no echo, no CR/LF mapping, no flow-control bytes eaten.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QVERIFY(port.write(all, 200));
        QCOMPARE(readMaster(pty.master(), 256, 1000), all);
        // This write goes from the master side, so it is what port.read must return.
        QCOMPARE(::write(pty.master(), all.constData(), size_t(all.size())), ssize_t(all.size()));
        QCOMPARE(port.read(256, 1000), all);
        QVERIFY(!port.hasFailed());
    }

    void readWaitsAtMostItsTime_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("waitsTheTime");
        // With a timeout of 0 the lower time bound is -2, so this row only checks that a silent
        // port returns empty without failing.
        QTest::newRow("silent, no time") << QByteArray() << 4 << 0 << QByteArray() << true;
        QTest::newRow("silent, 80 ms") << QByteArray() << 4 << 80 << QByteArray() << true;
        QTest::newRow("half an answer") << QByteArray("\xA0\x01", 2) << 4 << 80 << QByteArray("\xA0\x01", 2) << true;
        QTest::newRow("the whole answer returns at once")
            << QByteArray("\xA0\x01\x01\xA2", 4) << 4 << 2000 << QByteArray("\xA0\x01\x01\xA2", 4) << false;
        // Only 4 of the 5 bytes are asked for. The trailing A0 must stay unread, and the read must
        // not wait for the timeout.
        QTest::newRow("more than asked stays for the next read")
            << QByteArray("\x01\x00\x01\x00\xA0", 5) << 4 << 2000 << QByteArray("\x01\x00\x01\x00", 4) << false;
    }
    void readWaitsAtMostItsTime() {
        QFETCH(QByteArray, sent);
        QFETCH(int, asked);
        QFETCH(int, timeoutMs);
        QFETCH(QByteArray, expected);
        QFETCH(bool, waitsTheTime);
        devices::Pty pty(link());
        SerialPort port;
        QVERIFY(port.open(link(), 9600));
        if (!sent.isEmpty())
            QCOMPARE(::write(pty.master(), sent.constData(), size_t(sent.size())), ssize_t(sent.size()));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(port.read(asked, timeoutMs), expected);
        const qint64 took = timer.elapsed();
        // The 250 ms margin covers scheduling on a loaded machine. Returning early is checked on
        // its own below.
        QVERIFY2(took <= timeoutMs + 250, qPrintable(QString::number(took)));
        // The 2 ms slack allows for the timer's millisecond rounding against the port's own wait.
        if (waitsTheTime)
            QVERIFY2(took >= timeoutMs - 2, qPrintable(QString::number(took)));
        else
            QVERIFY2(took < 500, qPrintable(QString::number(took)));
        QVERIFY(!port.hasFailed());
    }

    // The board pulled out: a write or a read fails at once, names the port, and the port must be
    // opened again; opening the name of a board gone fails too, without waiting.
    void hungUpFailsAtOnce_data() {
        QTest::addColumn<bool>("writing");
        QTest::newRow("write") << true;
        QTest::newRow("read") << false;
    }
    void hungUpFailsAtOnce() {
        QFETCH(bool, writing);
        devices::Pty pty(link());
        SerialPort port;
        QVERIFY(port.open(link(), 9600));
        // The board is now gone while the port is still open. The next write or read must notice
        // the hang-up rather than wait out its 1000 ms.
        pty.unplug();
        QElapsedTimer timer;
        timer.start();
        if (writing)
            QVERIFY(!port.write(QByteArray("\xA0\x01\x01\xA2", 4), 1000));
        else
            QCOMPARE(port.read(4, 1000), QByteArray());
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(port.hasFailed());
        QVERIFY2(port.errorText().contains(link()), qPrintable(port.errorText()));
        port.close();
        // The same name no longer opens while the board is out, and the error text starts with
        // 打不开串口.
        QVERIFY(!port.open(link(), 9600));
        QVERIFY(port.errorText().startsWith(u"打不开串口"_qs));
        // Back in: the same name opens the new pair, and the bytes flow again.
        QVERIFY(pty.plugIn());
        QVERIFY2(port.open(link(), 9600), qPrintable(port.errorText()));
        QVERIFY(port.write(QByteArray("\xA0\x01\x00\xA1", 4), 200));
        QCOMPARE(readMaster(pty.master(), 4, 1000), QByteArray("\xA0\x01\x00\xA1", 4));
    }

    void refusedBeforeSending_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("words");
        QTest::newRow("no such port") << u"/dev/ttyNOSUCH9"_qs << 9600 << u"打不开串口 /dev/ttyNOSUCH9"_qs;
        // A bare name is looked up under /dev/, as the expected error text shows.
        QTest::newRow("a bare name under /dev") << u"ttyNOSUCH9"_qs << 9600 << u"打不开串口 /dev/ttyNOSUCH9"_qs;
        QTest::newRow("a plain file") << u"PLAIN"_qs << 9600 << u"不是串口"_qs;
        // The pty itself opens fine; only the baud rate 1234 is refused.
        QTest::newRow("a baud no board uses") << u"PTY"_qs << 1234 << u"不支持波特率 1234"_qs;
        QTest::newRow("no name") << QString() << 9600 << u"打不开串口"_qs;
    }
    void refusedBeforeSending() {
        QFETCH(QString, name);
        QFETCH(int, baud);
        QFETCH(QString, words);
        devices::Pty pty(link());
        // PTY and PLAIN are placeholders. They are swapped here for the live pty name and for an
        // empty plain file in the temporary dir.
        if (name == u"PTY"_qs)
            name = link();
        if (name == u"PLAIN"_qs) {
            name = m_dir.filePath(u"plain"_qs);
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SerialPort port;
        QVERIFY(!port.open(name, baud));
        QVERIFY(!port.isOpen());
        QVERIFY2(port.errorText().contains(words), qPrintable(port.errorText()));
        // After a refused open, write fails and read returns empty.
        QVERIFY(!port.write(QByteArray("x"), 10));
        QCOMPARE(port.read(1, 10), QByteArray());
    }

    void portOfAUsbBoard_data() {
        QTest::addColumn<PortLocation>("kept");
        QTest::addColumn<QString>("expected");
        const QString dev = m_dir.filePath(u"dev"_qs);
        // The socket kept ("1-1.3") wins over the name kept. ttyUSB7 is not present, yet the
        // adapter with ids 1A86:7523 in that socket is found as ttyUSB1.
        QTest::newRow("the CH340 in the socket kept")
            << PortLocation{u"/dev/ttyUSB7"_qs, 0x1A86, 0x7523, u"1-1.3"_qs} << dev + u"/ttyUSB1"_qs;
        QTest::newRow("the other CH340, in its socket")
            << PortLocation{u"/dev/ttyUSB7"_qs, 0x1A86, 0x7523, u"1-1.2"_qs} << dev + u"/ttyUSB0"_qs;
        // Two adapters share these ids, but neither sits in socket 1-4. The kept name is returned
        // rather than the other board.
        QTest::newRow("its socket empty: the name kept, never the other board")
            << PortLocation{u"/dev/ttyUSB7"_qs, 0x1A86, 0x7523, u"1-4"_qs} << u"/dev/ttyUSB7"_qs;
        QTest::newRow("no socket kept, two alike: the name kept")
            << PortLocation{u"/dev/ttyUSB7"_qs, 0x1A86, 0x7523, QString()} << u"/dev/ttyUSB7"_qs;
        // With no socket kept, the ids 0403:6001 match only ttyUSB2, so that port is chosen.
        QTest::newRow("no socket kept, the only one of its ids")
            << PortLocation{u"/dev/ttyUSB7"_qs, 0x0403, 0x6001, QString()} << dev + u"/ttyUSB2"_qs;
        // Ids of zero mean nothing to match, so the kept name is returned unchanged even with a
        // socket given.
        QTest::newRow("no ids kept: the name") << PortLocation{u"COM3"_qs, 0, 0, u"1-1.2"_qs} << u"COM3"_qs;
        QTest::newRow("ids of no board here")
            << PortLocation{u"/dev/ttyACM0"_qs, 0x2341, 0x0043, QString()} << u"/dev/ttyACM0"_qs;
    }
    void portOfAUsbBoard() {
        QFETCH(PortLocation, kept);
        QFETCH(QString, expected);
        const QString sys = m_dir.filePath(u"sys"_qs);
        // The fake /sys is built only once, by whichever row runs first. m_dir lives as long as
        // the test object, so later rows reuse it.
        if (!QFileInfo::exists(sys)) {
            addUsbTty(sys, u"ttyUSB0"_qs, u"1-1.2"_qs, u"1a86"_qs, u"7523"_qs);
            addUsbTty(sys, u"ttyUSB1"_qs, u"1-1.3"_qs, u"1a86"_qs, u"7523"_qs);
            addUsbTty(sys, u"ttyUSB2"_qs, u"2-1"_qs, u"0403"_qs, u"6001"_qs);
            // tty0 has no device link, and present must still hold exactly the three USB ttys.
            QVERIFY(QDir().mkpath(sys + u"/class/tty/tty0"_qs)); // a console: no device behind it
        }
        const QList<UsbSerialPort> present = listUsbSerialPorts(sys, m_dir.filePath(u"dev"_qs));
        QCOMPARE(present.size(), 3);
        // The second entry is checked to show the socket and the ids were parsed from the fake
        // files.
        QCOMPARE(present[1].usbPath, u"1-1.3"_qs);
        QCOMPARE(present[1].vendorId, quint16(0x1A86));
        QCOMPARE(present[1].productId, quint16(0x7523));
        QCOMPARE(findPort(kept, present), expected);
    }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serial_port.moc"
