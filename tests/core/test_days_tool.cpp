/*
 * Exercises the grid tool's days command through runGridTool and checks its standard output,
 * standard error and exit code together. initTestCase builds one data directory with a manual
 * clock: takings rows on 20 and 22 May 2013, and 600 bytes of junk under 21 May's day file name.
 * The tests that call days() all read that directory, so they rely on that fixture. The expected
 * exit codes are 0 when every day was read, 1 when a day or the directory could not be read, and 2
 * when the arguments are refused with the usage line.
 */
#include "common/safe_save.h"
#include "grid_tool_run.h"
#include "support/manual_clock.h"
#include "support/scripted_messages.h"
#include "takings/takings_book.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace cuemora;
using testtool::runGridTool;

// `cuemora-grid days FROM TO DIR`: the span's table as CSV for scripts, with the tool's exit codes.
class TestDaysTool : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the files written in initTestCase stay for every test
    // that calls days().
    QTemporaryDir m_dir;

    // DIR is always m_dir; only the two dates change from row to row.
    QStringList days(const char* from, const char* to) const {
        return {QStringLiteral("days"), QString::fromUtf8(from), QString::fromUtf8(to), m_dir.path()};
    }

private Q_SLOTS:
    void initTestCase() {
        DataDirectory data(m_dir.path());
        // Noon on 20 May 2013, so the first rows go into that day's takings file.
        ManualClock clock(QDateTime(QDate(2013, 5, 20), QTime(12, 0)));
        TakingsBook takings(data, clock);
        ScriptedMessages quiet;
        // The expected table counts the 36.5 row as table fees and the 3 row as goods: 39.5 for 20
        // May.
        QVERIFY(takings.AddTakingsRows({{"可乐,大", "1", "3"}, {"3号台收费", "1.5", "36.5"}}, quiet));
        // Two days on, to 22 May; 21 May gets no rows from the book and is filled with junk below.
        clock.advance(2 * 24 * 3600);
        QVERIFY(takings.AddTakingsRows({{"5号台收费", "0.5", "10"}}, quiet));
        // 600 bytes of 'x' under 21 May's file name, which the tool cannot read as a table;
        // unreadableDay relies on this file.
        QVERIFY(saveWholeFile(data.filePath(QStringLiteral("2013年5月21日收入统计")), QByteArray(600, 'x')));
    }

    // The table as the statistics window shows it, whichever way the dates are written.
    void printsTheSpan_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("ISO") << days("2013-05-19", "2013-05-20");
        QTest::newRow("day texts") << days("2013年5月19日", "2013年5月20日");
    }

    void printsTheSpan() {
        QFETCH(QStringList, arguments);
        const testtool::Run run = runGridTool(arguments);
        // 19 May has no file at all; it prints as zeros with no reason and is not an error, so the
        // exit code stays 0.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("日期,台费收入,商品收入,总收入,说明\r\n"
                                                            "2013年5月19日,0,0,0,\r\n"
                                                            "2013年5月20日,36.5,3,39.5,\r\n"
                                                            "合计,36.5,3,39.5,\r\n"));
        QVERIFY(run.err.isEmpty());
    }

    // The table still comes out, the unreadable day at 0 with its reason; the file is named on
    // stderr and the exit code says that something could not be read.
    void unreadableDay() {
        const testtool::Run run = runGridTool(days("2013-05-20", "2013-05-22"));
        // One unreadable day is enough for exit code 1, yet the totals still add the readable
        // days: 36.5 + 10 = 46.5 in fees, 39.5 + 10 = 49.5 in all.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("日期,台费收入,商品收入,总收入,说明\r\n"
                                                            "2013年5月20日,36.5,3,39.5,\r\n"
                                                            "2013年5月21日,0,0,0,无法读取：不是表格文件\r\n"
                                                            "2013年5月22日,10,0,10,\r\n"
                                                            "合计,46.5,3,49.5,\r\n"));
        // The stderr line is the full path of the file, then ": " and the same reason as in the
        // table.
        QCOMPARE(QString::fromUtf8(run.err),
                 QDir(m_dir.path()).filePath(QStringLiteral("2013年5月21日收入统计: 不是表格文件\n")));
    }

    // Days whose files are no files (a FIFO, a link to a device, a folder) are named with what they
    // are, at once and without reading a byte, and the span goes on past them.
    void daysThatAreNoFiles() {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        DataDirectory data(dir.path());
        ManualClock clock(QDateTime(QDate(2013, 6, 4), QTime(12, 0)));
        TakingsBook takings(data, clock);
        ScriptedMessages quiet;
        QVERIFY(takings.AddTakingsRows({{ "5号台收费", "0.5", "10" }}, quiet));
        // mkfifo returns 0 on success; a read of this FIFO would wait for a writer that never
        // comes.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("2013年6月1日收入统计"))).constData(), 0644),
                 0);
        // Reading /dev/zero never reaches an end, so the timer below shows the tool named this day
        // without reading it.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("2013年6月2日收入统计"))));
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("2013年6月3日收入统计"))));
        QElapsedTimer timer;
        timer.start();
        const testtool::Run run = runGridTool(
            {QStringLiteral("days"), QStringLiteral("2013-06-01"), QStringLiteral("2013-06-04"), dir.path()});
        // A bound of 10 seconds: a tool that blocked on the FIFO or read the device would not
        // return within it.
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(QString::fromUtf8(run.out),
                 QStringLiteral("日期,台费收入,商品收入,总收入,说明\r\n"
                                "2013年6月1日,0,0,0,无法读取：是一个管道（FIFO），不是普通文件\r\n"
                                "2013年6月2日,0,0,0,无法读取：是一个指向数据目录以外的链接\r\n"
                                "2013年6月3日,0,0,0,无法读取：是一个文件夹，不是普通文件\r\n"
                                "2013年6月4日,10,0,10,\r\n"
                                "合计,10,0,10,\r\n"));
        // One stderr line for each of the three days that are no files.
        QCOMPARE(QString::fromUtf8(run.err).count(QLatin1Char('\n')), 3);
#else
        QSKIP("FIFOs and links are the Unix systems'");
#endif
    }

    void missingDirectory() {
        // A subdirectory that is never created.
        const QString nowhere = m_dir.filePath(QStringLiteral("没有"));
        const testtool::Run run =
            runGridTool({QStringLiteral("days"), QStringLiteral("2013-05-20"), QStringLiteral("2013-05-20"), nowhere});
        QCOMPARE(run.exitCode, 1);
        // Nothing is written to stdout when the directory is missing, not even the header.
        QVERIFY(run.out.isEmpty());
        QCOMPARE(QString::fromUtf8(run.err), nowhere + QStringLiteral(": 找不到目录\n"));
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        // No particular message is checked here: an empty "said" is contained in any text.
        QTest::newRow("no DIR") << QStringList{"days", "2013-05-20", "2013-05-21"} << "";
        QTest::newRow("a date not understood") << days("2013/05/20", "2013-05-21") << "无法识别的日期“2013/05/20”";
        // February has no 30th, so the date is refused as not understood.
        QTest::newRow("no such day") << days("2013-05-20", "2013-02-30") << "无法识别的日期“2013-02-30”";
        QTest::newRow("from after to") << days("2013-05-21", "2013-05-20") << "在结束日期2013年5月20日之后";
        // A thousand years is far above the limit the message names.
        QTest::newRow("too long a span") << days("2013-05-20", "3013-05-20") << "一次最多统计1830天";
    }

    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const testtool::Run run = runGridTool(arguments);
        // Every refusal of the arguments gives exit code 2, nothing on stdout, and the usage line
        // on stderr.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains("cuemora-grid days FROM TO DIR"));
        // On failure QVERIFY2 prints the whole stderr text.
        QVERIFY2(QString::fromUtf8(run.err).contains(said), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestDaysTool)
#include "test_days_tool.moc"
