// Two programs at two counters of one room, on the room's server: each the real windows over the
// real Room in a process of its own (cuemora-desk-driver), driven as an operator drives them.
#include "ledger/ledger_database.h"
#include "ledger/server_schema.h"
#include "support/postgres_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace cuemora;
using namespace Qt::StringLiterals;

namespace {

class Desk {
public:
    Desk(const QString& url, const QString& counter) {
        m_process.setProgram(QStringLiteral(CUEMORA_DESK_DRIVER));
        m_process.setArguments({url, counter, m_dir.path()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_process.waitForStarted(10000);
    }
    ~Desk() {
        if (m_process.state() == QProcess::Running) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
        m_process.waitForFinished(5000);
    }
    // The desk's next line of output (its answer to the last command), or "" when none came.
    QString next() {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 20000 && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QString ask(const QString& command) {
        m_process.write((command + QLatin1Char('\n')).toUtf8());
        return next();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace

class TestTwoDesks : public QObject {
    Q_OBJECT

    PostgresServer m_server;

private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(m_server.start(&why), qPrintable(why));
    }

    // A table opened at the front desk shows in use at the bar within a second; both fill the bill of
    // the table, the front desk checks out, and the bar's checkout of the same session is refused,
    // naming why, with one takings row on the server.
    void openedOnOneShownOnTheOtherCheckoutOnce() {
        Desk front(m_server.url(), u"前台"_qs);
        QCOMPARE(front.next(), u"ready"_qs);
        QCOMPARE(front.ask(u"add 4"_qs), u"ok 4"_qs);
        Desk bar(m_server.url(), u"吧台"_qs);
        QCOMPARE(bar.next(), u"ready"_qs);
        QCOMPARE(bar.ask(u"inuse 2"_qs), u"no"_qs);

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(front.ask(u"open 2"_qs), u"ok"_qs);
        bool shown = false;
        while (!shown && timer.elapsed() < 1000)
            shown = bar.ask(u"inuse 2"_qs) == u"yes"_qs;
        QVERIFY2(shown, "the bar does not show table 2 in use within a second");
        qInfo("opened at the front desk, shown at the bar after %lld ms", timer.elapsed());

        QCOMPARE(front.ask(u"fill 2"_qs), u"ok"_qs);
        QCOMPARE(bar.ask(u"fill 2"_qs), u"ok"_qs);
        QCOMPARE(front.ask(u"confirm"_qs), u"recorded"_qs);
        const QString refused = bar.ask(u"confirm"_qs);
        // Told by the server ("已由另一个收银台结账"), or by the bar's own register, which heard of the
        // checkout first; either way the bar records nothing.
        QVERIFY2(refused.startsWith(u"refused"_qs) && refused.contains(u"第2台"_qs), qPrintable(refused));
        QVERIFY(QTest::qWaitFor([&] { return bar.ask(u"inuse 2"_qs) == u"no"_qs; }, 1000));
        // and the bar cannot open it afresh under the front desk's feet either
        QCOMPARE(front.ask(u"open 3"_qs), u"ok"_qs);
        const QString second = bar.ask(u"open 3"_qs);
        QVERIFY2(second.startsWith(u"refused"_qs), qPrintable(second));

        LedgerDatabase db;
        QCOMPARE(db.open(m_server.location(), serverSchema()), LedgerDatabase::OpenResult::Opened);
        QCOMPARE(db.value(u"SELECT COUNT(*) FROM room_takings"_qs).toInt(), 1);
        QCOMPARE(db.value(u"SELECT COUNT(*) FROM room_sessions WHERE closed_at IS NULL"_qs).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTwoDesks)
#include "test_two_desks.moc"
