// A receipt through a real CUPS: a scheduler of the test's own (a fresh configuration in a
// temporary folder, listening on a socket there and on no port), a raw queue whose device is the
// test's printer on 127.0.0.1's raw port, and the receipt sent through libcups, compared byte for
// byte where it arrives. The scheduler is started as a child of the test and stopped with it.

#include "devices/raw_port_printer.h"
#include "receipts/cups_printer.h"
#include "receipts/escpos.h"
#include "receipts/receipt_queue.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace cuemora;

namespace {

#ifdef CUEMORA_SANITIZED
constexpr int kSlack = 4;
#else
constexpr int kSlack = 1;
#endif

// A CUPS scheduler in a folder of its own. start() says why it could not start.
class CupsScheduler {
public:
    CupsScheduler() = default;
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;
    ~CupsScheduler() { stop(); }

    QString socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }
    QString log() const {
        QFile file(m_dir.filePath(QStringLiteral("log/error_log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
    }

    bool start(QString* why) {
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        const QDir root(m_dir.path());
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "ppd"})
            root.mkpath(QString::fromLatin1(sub));
        // The scheduler's children (the backend) run as its user "lp" under root: they may use
        // the folder for their temporary files.
        QFile::setPermissions(root.filePath(QStringLiteral("tmp")), QFileDevice::Permissions(0x7777));
        const QString files =
            QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                           "StateDir %1/state\nTempDir %1/tmp\nAccessLog %1/log/access_log\n"
                           "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\nPrintcap %1/printcap\n")
                .arg(m_dir.path());
        // Anyone on the socket may add a queue: the socket is in the test's own folder.
        const QString conf = QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                            "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                            "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                            "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                            "  </Limit>\n</Policy>\n")
                                 .arg(socket());
        if (!write(QStringLiteral("cups-files.conf"), files) || !write(QStringLiteral("cupsd.conf"), conf)) {
            *why = QStringLiteral("cannot write the configuration");
            return false;
        }
        m_process.setProgram(QStringLiteral(CUEMORA_CUPSD));
        m_process.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("cupsd.conf")),
                                QStringLiteral("-s"), root.filePath(QStringLiteral("cups-files.conf"))});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("cupsd did not start: ") + m_process.errorString();
            return false;
        }
        // Up once it answers on its socket.
        QDeadlineTimer deadline(20000 * kSlack);
        while (!deadline.hasExpired()) {
            if (m_process.state() != QProcess::Running) {
                *why = QStringLiteral("cupsd ended at once: ") + QString::fromLocal8Bit(m_process.readAll()) + log();
                return false;
            }
            QLocalSocket probe;
            probe.connectToServer(socket());
            if (probe.waitForConnected(1000))
                return true;
            QTest::qWait(100);
        }
        *why = QStringLiteral("cupsd did not answer on its socket: ") + log();
        return false;
    }

    // lpadmin against this scheduler.
    bool lpadmin(const QStringList& arguments, QString* why) {
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(CUEMORA_LPADMIN), QStringList{QStringLiteral("-h"), socket()} + arguments);
        if (!run.waitForFinished(20000 * kSlack)) {
            run.kill();
            run.waitForFinished();
            if (why)
                *why = QStringLiteral("lpadmin hung");
            return false;
        }
        const QString out = QString::fromLocal8Bit(run.readAll());
        if (run.exitCode() != 0 && why)
            *why = out;
        return run.exitCode() == 0;
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    bool write(const QString& name, const QString& text) {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};

QByteArray saleBytes() {
    const CashSaleReceiptInput input{.roomName = "星光桌球",
                                     .sold = QDateTime(QDate(2026, 12, 14), QTime(21, 30)),
                                     .lines = {{"可乐", "3", "2", "6"}, {"青岛啤酒", "8", "1", "8"}},
                                     .total = "14",
                                     .payment = "20",
                                     .change = "6"};
    PrinterProfile profile;
    profile.paper = PaperWidth::Roll58mm;
    // Every byte value once, among them NUL and the bytes a text filter would mend: a raw queue
    // passes them untouched.
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    return drawerKick(profile) + escposReceipt(cashSaleReceipt(input), profile) + every;
}

} // namespace

class TestReceiptCups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void rawQueueDeliversTheBytes();
    void queueThatIsNotThere();
    void queueThatRejectsJobs();
    void schedulerAway();

private:
    std::unique_ptr<CupsScheduler> m_cups;
    std::unique_ptr<RawPortPrinter> m_printer;
};

void TestReceiptCups::initTestCase() {
    if (!QFile::exists(QStringLiteral(CUEMORA_CUPSD)) || !QFile::exists(QStringLiteral(CUEMORA_LPADMIN)))
        QSKIP("cupsd or lpadmin is not installed (Debian's package cups; scripts/lib.sh installs it)");
    m_printer = std::make_unique<RawPortPrinter>();
    m_cups = std::make_unique<CupsScheduler>();
    QString why;
    if (!m_cups->start(&why)) {
        // Under root (CI) the scheduler must run; as another user it may refuse its folders.
        if (geteuid() != 0)
            QSKIP(qPrintable(QStringLiteral("cupsd cannot run as this user here: ") + why));
        QFAIL(qPrintable(why));
    }
    QVERIFY2(m_cups->lpadmin({QStringLiteral("-p"), QStringLiteral("receipt"), QStringLiteral("-v"),
                              QStringLiteral("socket://127.0.0.1:%1").arg(m_printer->port()), QStringLiteral("-E")},
                             &why),
             qPrintable(why));
}

void TestReceiptCups::cleanupTestCase() {
    m_cups.reset();
    m_printer.reset();
}

// Through the queue of receipts, as the counter sends: the scheduler's backend hands the bytes to
// the printer untouched.
void TestReceiptCups::rawQueueDeliversTheBytes() {
    const QByteArray bytes = saleBytes();
    ReceiptQueue queue(std::make_shared<CupsPrinter>(QStringLiteral("receipt"), m_cups->socket()));
    QSignalSpy finished(&queue, &ReceiptQueue::finished);
    queue.print("销售", bytes);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000 * kSlack);
    const PrintOutcome outcome = finished[0][1].value<PrintOutcome>();
    QVERIFY2(outcome.printed(), qPrintable(outcome.message));
    QVERIFY2(m_printer->waitFor(bytes.size(), 30000 * kSlack) >= 0, qPrintable(m_cups->log()));
    QCOMPARE(m_printer->received().toHex(), bytes.toHex());
}

void TestReceiptCups::queueThatIsNotThere() {
    CupsPrinter printer(QStringLiteral("nosuchqueue"), m_cups->socket());
    const PrintOutcome outcome = printer.send("x", "销售");
    QCOMPARE(outcome.state, PrintState::Refused);
    QCOMPARE(outcome.message, QStringLiteral("小票打印机“nosuchqueue”没有接受小票：系统里没有这个打印队列"));
}

void TestReceiptCups::queueThatRejectsJobs() {
    QString why;
    QVERIFY2(m_cups->lpadmin({QStringLiteral("-p"), QStringLiteral("stopped"), QStringLiteral("-v"),
                              QStringLiteral("socket://127.0.0.1:%1").arg(m_printer->port())},
                             &why),
             qPrintable(why));
    // Made without -E: the queue takes no jobs.
    CupsPrinter printer(QStringLiteral("stopped"), m_cups->socket());
    const PrintOutcome outcome = printer.send("x", "销售");
    QCOMPARE(outcome.state, PrintState::Refused);
    QVERIFY2(outcome.message.startsWith(QStringLiteral("小票打印机“stopped”没有接受小票")),
             qPrintable(outcome.message));
}

// No scheduler on the socket: told at once, nothing hangs.
void TestReceiptCups::schedulerAway() {
    QTemporaryDir empty;
    CupsPrinter printer(QStringLiteral("receipt"), empty.filePath(QStringLiteral("cups.sock")), 2000);
    QElapsedTimer timer;
    timer.start();
    const PrintOutcome outcome = printer.send("x", "销售");
    QCOMPARE(outcome.state, PrintState::Away);
    QCOMPARE(outcome.message, QStringLiteral("小票打印机“receipt”连不上：连不上系统的打印服务（CUPS）"));
    QVERIFY(timer.elapsed() < 5000 * kSlack);
}

QTEST_GUILESS_MAIN(TestReceiptCups)
#include "test_receipt_cups.moc"
