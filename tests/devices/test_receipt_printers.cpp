// Where the receipt's bytes go: a printer on 127.0.0.1's raw port that records what it receives,
// compared byte for byte; printers that refuse, close, run out of paper or never answer, each told
// in Chinese within the timeouts; and the queue that sends on its own thread and keeps the last ten.

#include "devices/escpos_decoder.h"
#include "devices/raw_port_printer.h"
#include "devices/receipt_inputs.h"
#include "receipts/escpos.h"
#include "receipts/network_printer.h"
#include "receipts/receipt_queue.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <limits>

using namespace cuemora;

namespace {

#ifdef CUEMORA_SANITIZED
constexpr int kSlack = 4;
#else
constexpr int kSlack = 1;
#endif

const QByteArray kQuestion("\x10\x04\x04", 3);

QByteArray checkoutBytes(PaperWidth paper = PaperWidth::Roll80mm) {
    const CheckoutReceiptInput input = receipts_test::checkoutInput();
    PrinterProfile profile;
    profile.paper = paper;
    QImage logo(200, 60, QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int x = 0; x < 200; x += 3)
        logo.setPixel(x, x % 60, qRgb(0, 0, 0));
    profile.logo = rasterLogo(logo, paperDots(paper));
    return escposReceipt(checkoutReceipt(input), profile);
}

NetworkPrinter printerAt(const RawPortPrinter& raw, bool askPaper, NetworkTimeouts timeouts = {}) {
    return NetworkPrinter(QStringLiteral("127.0.0.1"), raw.port(), timeouts, askPaper);
}

// A port with nothing listening on it: one that was free a moment ago.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A printer of the queue's tests: records what it was sent, and holds each send until released.
// Standard mutexes, which ThreadSanitizer sees through.
class HeldPrinter : public ReceiptPrinter {
public:
    QString name() const override { return QStringLiteral("柜台"); }
    PrintOutcome send(const QByteArray& bytes, const QString& title) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_sent.append({title, bytes});
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_held; });
        return m_outcome;
    }
    void hold(bool held) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_held = held;
        }
        m_changed.notify_all();
    }
    void fail(const PrintOutcome& outcome) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome = outcome;
    }
    QList<QPair<QString, QByteArray>> sent() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    bool waitSent(qsizetype count, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_sent.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<QPair<QString, QByteArray>> m_sent;
    PrintOutcome m_outcome = printedOutcome();
    bool m_held = false;
};

} // namespace

class TestReceiptPrinters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawPortReceivesTheBytesAsTheyAre_data();
    void rawPortReceivesTheBytesAsTheyAre();
    void paperQuestion_data();
    void paperQuestion();
    void aPrinterThatCannotAnswerIsAskedOnce();
    void questionsGoWithoutWaiting();
    void failuresAreToldWithinTheTimeouts_data();
    void failuresAreToldWithinTheTimeouts();
    void aPrinterThatNeverTakesTheConnection();
    void aPrinterThatFallsSilent();
    void queueNeverHoldsTheCaller();
    void queueKeepsTheLastTen();
    void reprintNeverOpensTheDrawer();
    void queueToldOfAFailureOnce();
    void queueEndsWhileAPrinterHangs();
};

void TestReceiptPrinters::rawPortReceivesTheBytesAsTheyAre_data() {
    QTest::addColumn<int>("paper");
    QTest::newRow("58 mm") << int(PaperWidth::Roll58mm);
    QTest::newRow("80 mm") << int(PaperWidth::Roll80mm);
}

void TestReceiptPrinters::rawPortReceivesTheBytesAsTheyAre() {
    QFETCH(int, paper);
    RawPortPrinter raw;
    NetworkPrinter printer = printerAt(raw, false);
    const QByteArray bytes = checkoutBytes(PaperWidth(paper));
    const PrintOutcome outcome = printer.send(bytes, "3号台结账");
    QVERIFY2(outcome.printed(), qPrintable(outcome.message));
    QVERIFY(raw.waitFor(bytes.size(), 5000 * kSlack) >= 0);
    QCOMPARE(raw.received().toHex(), bytes.toHex());
    QVERIFY(decodeEscpos(raw.received()).error.isEmpty());
    QCOMPARE(printer.name(), QStringLiteral("127.0.0.1:%1").arg(raw.port()));
}

void TestReceiptPrinters::paperQuestion_data() {
    QTest::addColumn<char>("status");
    QTest::addColumn<bool>("printed");
    QTest::newRow("paper") << char(0x12) << true;
    QTest::newRow("paper near its end: still prints") << char(0x1E) << true;
    QTest::newRow("out of paper") << char(0x72) << false;
}

// Asked first: a printer out of paper is sent nothing, and says so; otherwise the receipt, then
// the question again, whose answer says the last byte arrived.
void TestReceiptPrinters::paperQuestion() {
    QFETCH(char, status);
    QFETCH(bool, printed);
    RawPortPrinter raw;
    raw.setStatus(status);
    NetworkPrinter printer = printerAt(raw, true);
    const QByteArray bytes = checkoutBytes();
    const PrintOutcome outcome = printer.send(bytes, "3号台结账");
    QCOMPARE(outcome.printed(), printed);
    if (printed) {
        QCOMPARE(raw.received().toHex(), (kQuestion + bytes + kQuestion).toHex());
    } else {
        QCOMPARE(outcome.state, PrintState::NoPaper);
        QVERIFY2(outcome.message.contains("缺纸"), qPrintable(outcome.message));
        QTest::qWait(100);
        QCOMPARE(raw.received().toHex(), kQuestion.toHex());
    }
}

// A printer that cannot answer the question prints all the same, and is not kept waiting for at
// the next receipt.
void TestReceiptPrinters::aPrinterThatCannotAnswerIsAskedOnce() {
    RawPortPrinter raw(RawPortPrinter::Manner::Silent);
    NetworkTimeouts timeouts;
    timeouts.statusMs = 2000;
    NetworkPrinter printer = printerAt(raw, true, timeouts);
    const QByteArray bytes = checkoutBytes();
    QVERIFY(printer.send(bytes, "一").printed());
    QVERIFY(raw.waitFor(kQuestion.size() + bytes.size(), 5000 * kSlack) >= 0);
    QElapsedTimer second;
    second.start();
    QVERIFY(printer.send(bytes, "二").printed());
    QVERIFY(raw.waitFor(kQuestion.size() + 2 * bytes.size(), 5000 * kSlack) >= 0);
    QVERIFY2(second.elapsed() < 1000, qPrintable(QString::number(second.elapsed())));
    QCOMPARE(raw.received().toHex(), (kQuestion + bytes + bytes).toHex());
}

// The question after the receipt is three bytes: held back by the system until the receipt's
// last segment is acknowledged, which a printer does late, each receipt would wait some 40 ms.
// The quickest of a few sends shows it.
void TestReceiptPrinters::questionsGoWithoutWaiting() {
    RawPortPrinter raw;
    NetworkPrinter printer = printerAt(raw, true);
    const QByteArray bytes = checkoutBytes();
    qint64 quickest = std::numeric_limits<qint64>::max();
    for (int k = 0; k < 5; ++k) {
        raw.clear();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(printer.send(bytes, "3号台结账").printed());
        QVERIFY(raw.waitFor(2 * kQuestion.size() + bytes.size(), 5000 * kSlack) >= 0);
        quickest = std::min(quickest, timer.elapsed());
    }
    QVERIFY2(quickest < 30, qPrintable(QString::number(quickest)));
}

void TestReceiptPrinters::failuresAreToldWithinTheTimeouts_data() {
    QTest::addColumn<int>("manner"); // -1: nobody listening
    QTest::addColumn<bool>("askPaper");
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("words");
    QTest::newRow("nobody on the port") << -1 << true << 0 << int(PrintState::Refused) << "拒绝了连接";
    QTest::newRow("closes at once, asked for paper")
        << int(RawPortPrinter::Manner::CloseAtOnce) << true << 0 << int(PrintState::Refused) << "断开了连接";
    QTest::newRow("closes at once, a long job")
        << int(RawPortPrinter::Manner::CloseAtOnce) << false << 16 << int(PrintState::Refused) << "断开了连接";
    QTest::newRow("never reads a long job")
        << int(RawPortPrinter::Manner::NeverRead) << false << 64 << int(PrintState::Away) << "没有收完";
}

void TestReceiptPrinters::failuresAreToldWithinTheTimeouts() {
    QFETCH(int, manner);
    QFETCH(bool, askPaper);
    QFETCH(int, megabytes);
    QFETCH(int, state);
    QFETCH(QString, words);
    std::unique_ptr<RawPortPrinter> raw;
    if (manner >= 0)
        raw = std::make_unique<RawPortPrinter>(RawPortPrinter::Manner(manner));
    NetworkTimeouts timeouts{.connectMs = 1000, .sendMs = 1500, .statusMs = 300};
    NetworkPrinter printer(QStringLiteral("127.0.0.1"), raw ? raw->port() : closedPort(), timeouts, askPaper);
    const QByteArray bytes = megabytes > 0 ? QByteArray(megabytes * 1024 * 1024, 'x') : checkoutBytes();
    QElapsedTimer timer;
    timer.start();
    const PrintOutcome outcome = printer.send(bytes, "3号台结账");
    const qint64 took = timer.elapsed();
    QCOMPARE(int(outcome.state), state);
    QVERIFY2(outcome.message.startsWith(QStringLiteral("小票打印机“127.0.0.1:")), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(words), qPrintable(outcome.message));
    // Never longer than the connection's and the job's timeouts together.
    QVERIFY2(took < (timeouts.connectMs + timeouts.sendMs + 1000) * kSlack, qPrintable(QString::number(took)));
}

// A printer whose queue of connections is full never answers the connection at all (the system
// drops the call): told as away once the connection's timeout has run out.
void TestReceiptPrinters::aPrinterThatNeverTakesTheConnection() {
    QTcpServer server;
    server.setListenBacklogSize(1);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    server.pauseAccepting();
    // Calls that fill the queue and stay unanswered.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int k = 0; k < 8; ++k) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
    }
    QTest::qWait(200);
    NetworkTimeouts timeouts{.connectMs = 700, .sendMs = 700, .statusMs = 300};
    NetworkPrinter printer(QStringLiteral("127.0.0.1"), server.serverPort(), timeouts, true);
    QElapsedTimer timer;
    timer.start();
    const PrintOutcome outcome = printer.send(checkoutBytes(), "3号台结账");
    const qint64 took = timer.elapsed();
    QVERIFY2(!outcome.printed(), qPrintable(outcome.message));
    QVERIFY2(outcome.state == PrintState::Away || outcome.state == PrintState::Refused, qPrintable(outcome.message));
    QVERIFY2(took < (timeouts.connectMs + timeouts.sendMs + 1000) * kSlack, qPrintable(QString::number(took)));
}

// A printer that has answered the paper question before and then takes the connection but never
// reads (hung, or its cover open) is told as not answering, not as printed.
void TestReceiptPrinters::aPrinterThatFallsSilent() {
    RawPortPrinter raw;
    NetworkTimeouts timeouts{.connectMs = 1000, .sendMs = 1500, .statusMs = 300};
    NetworkPrinter printer = printerAt(raw, true, timeouts);
    const QByteArray bytes = checkoutBytes();
    QVERIFY(printer.send(bytes, "一").printed());
    raw.setManner(RawPortPrinter::Manner::NeverRead);
    QElapsedTimer timer;
    timer.start();
    const PrintOutcome outcome = printer.send(bytes, "二");
    QCOMPARE(outcome.state, PrintState::Away);
    QVERIFY2(outcome.message.contains("没有应答"), qPrintable(outcome.message));
    QVERIFY2(timer.elapsed() < (timeouts.statusMs + 1000) * kSlack, qPrintable(QString::number(timer.elapsed())));
    // Back in order, it prints again.
    raw.setManner(RawPortPrinter::Manner::Print);
    QVERIFY(printer.send(bytes, "三").printed());
}

// print() returns while the printer still holds the send; the outcome comes once, on the
// queue's thread, with the id print() gave.
void TestReceiptPrinters::queueNeverHoldsTheCaller() {
    auto printer = std::make_shared<HeldPrinter>();
    printer->hold(true);
    ReceiptQueue queue(printer);
    QSignalSpy finished(&queue, &ReceiptQueue::finished);
    QElapsedTimer timer;
    timer.start();
    const int first = queue.print("3号台结账", "receipt one");
    const int second = queue.print("销售", "receipt two");
    QVERIFY(timer.elapsed() < 100);
    QVERIFY(first != second);
    QVERIFY(printer->waitSent(1, 5000));
    QCOMPARE(finished.count(), 0);
    QVERIFY(!queue.waitIdle(50));
    printer->hold(false);
    QVERIFY(queue.waitIdle(5000));
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(finished[0][0].toInt(), first);
    QCOMPARE(finished[1][0].toInt(), second);
    QVERIFY(finished[0][1].value<PrintOutcome>().printed());
    QCOMPARE(printer->sent().size(), 2);
    QCOMPARE(printer->sent()[1].first, QStringLiteral("销售"));
    QTest::qWait(50);
    QCOMPARE(finished.count(), 2);
}

void TestReceiptPrinters::queueKeepsTheLastTen() {
    auto printer = std::make_shared<HeldPrinter>();
    ReceiptQueue queue(printer);
    QList<int> ids;
    for (int k = 1; k <= 12; ++k)
        ids.append(queue.print(QStringLiteral("第%1张").arg(k), QByteArray::number(k)));
    QVERIFY(queue.waitIdle(5000));
    const QList<KeptReceipt> kept = queue.kept();
    QCOMPARE(kept.size(), ReceiptQueue::kKept);
    QCOMPARE(kept.first().id, ids.last());
    QCOMPARE(kept.first().title, QStringLiteral("第12张"));
    QCOMPARE(kept.last().id, ids[2]);
    QCOMPARE(kept.last().bytes, QByteArray("3"));
    for (const KeptReceipt& one : kept) {
        QVERIFY(one.done);
        QVERIFY(one.outcome.printed());
    }
    // The two oldest are gone: asked to print again, the queue says no and sends nothing.
    QVERIFY(!queue.reprint(ids[0]));
    QVERIFY(!queue.reprint(ids[1]));
    QVERIFY(!queue.reprint(9999));
    QVERIFY(queue.waitIdle(5000));
    QCOMPARE(printer->sent().size(), 12);
}

// End to end at the raw port: the checkout opens the drawer; 重打小票 sends the same receipt
// without the kick; 开钱箱 sends the kick alone and is not kept.
void TestReceiptPrinters::reprintNeverOpensTheDrawer() {
    RawPortPrinter raw;
    ReceiptQueue queue(
        std::make_shared<NetworkPrinter>(QStringLiteral("127.0.0.1"), raw.port(), NetworkTimeouts{}, false));
    PrinterProfile profile;
    const QByteArray receipt = checkoutBytes();
    const QByteArray kick = drawerKick(profile);
    const int id = queue.print("3号台结账", receipt, kick);
    QVERIFY(raw.waitFor(kick.size() + receipt.size(), 5000 * kSlack) >= 0);
    QVERIFY(queue.waitIdle(5000));
    QCOMPARE(raw.received().toHex(), (kick + receipt).toHex());
    raw.clear();
    QVERIFY(queue.reprint(id));
    QVERIFY(raw.waitFor(receipt.size(), 5000 * kSlack) >= 0);
    QVERIFY(queue.waitIdle(5000));
    QCOMPARE(raw.received().toHex(), receipt.toHex());
    QVERIFY(decodeEscpos(raw.received()).commands(EscposItem::Kind::Kick).isEmpty());
    raw.clear();
    queue.openDrawer(kick);
    QVERIFY(raw.waitFor(kick.size(), 5000 * kSlack) >= 0);
    QVERIFY(queue.waitIdle(5000));
    QCOMPARE(raw.received().toHex(), kick.toHex());
    QCOMPARE(queue.kept().size(), 1);
    QCOMPARE(queue.kept().first().bytes, receipt);
}

// A failure is told once, with its message; the receipt stays kept to print again, and prints
// once the printer is back.
void TestReceiptPrinters::queueToldOfAFailureOnce() {
    auto printer = std::make_shared<HeldPrinter>();
    const PrintOutcome away =
        failedOutcome(PrintState::NoPaper, printer->name(), QStringLiteral("请换上纸卷后重打小票"));
    printer->fail(away);
    ReceiptQueue queue(printer);
    QSignalSpy finished(&queue, &ReceiptQueue::finished);
    const int id = queue.print("3号台结账", "receipt");
    QTRY_COMPARE(finished.count(), 1);
    const PrintOutcome told = finished[0][1].value<PrintOutcome>();
    QCOMPARE(told.state, PrintState::NoPaper);
    QCOMPARE(told.message, QStringLiteral("小票打印机“柜台”缺纸：请换上纸卷后重打小票"));
    QCOMPARE(queue.kept().first().outcome.state, PrintState::NoPaper);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);

    printer->fail(printedOutcome());
    QVERIFY(queue.reprint(id));
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(finished[1][0].toInt(), id);
    QVERIFY(queue.kept().first().outcome.printed());
    QCOMPARE(printer->sent().size(), 2);
    QCOMPARE(printer->sent()[1].second, QByteArray("receipt"));
}

// The queue ends within the printer's timeouts, even with a printer that never answers and jobs
// waiting behind it; those never begun are dropped, not sent.
void TestReceiptPrinters::queueEndsWhileAPrinterHangs() {
    RawPortPrinter raw(RawPortPrinter::Manner::NeverRead);
    NetworkTimeouts timeouts{.connectMs = 500, .sendMs = 800, .statusMs = 300};
    QElapsedTimer timer;
    {
        ReceiptQueue queue(std::make_shared<NetworkPrinter>(QStringLiteral("127.0.0.1"), raw.port(), timeouts, true));
        for (int k = 0; k < 5; ++k)
            queue.print("3号台结账", QByteArray(8 * 1024 * 1024, 'x'));
        QTRY_VERIFY(raw.connections() >= 1);
        timer.start();
    }
    QVERIFY2(timer.elapsed() < (timeouts.connectMs + timeouts.sendMs + 1000) * kSlack,
             qPrintable(QString::number(timer.elapsed())));
    QTest::qWait(300);
    QCOMPARE(raw.connections(), 1);
}

QTEST_GUILESS_MAIN(TestReceiptPrinters)
#include "test_receipt_printers.moc"
