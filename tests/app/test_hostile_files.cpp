// The program started over hostile files in its data directory, as the operator meets them: it
// is up in under 2 s and under 200 MB, each file is drawn capped or set aside with a word to the
// operator, and a checkout over a hostile day file is as quick as over a plain one.
#include "app/widgets/grid_view.h"
#include "app/windows/account_window.h"
#include "app/windows/checkout_window.h"
#include "app/windows/sales_window.h"
#include "core/hostile_grid_files.h"
#include "core/small_filesystem.h"
#include "grid/grid_file_io.h"
#include "ledger/ledger_database.h"
#include "shell_fixture.h"
#include "support/window_controls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace cuemora;
using namespace testgrid;

namespace {

// A start over any register is over within this time. Unoptimised, with every memory access
// checked, a sanitized build takes several times as long: there the bound only catches a hang.
// The same for a checkout.
// A sanitizer's shadow memory counts in the peak as well: there the bound on memory only catches a
// runaway allocation.
#ifdef CUEMORA_SANITIZED
constexpr qint64 kStartBoundMs = 20000;
constexpr qint64 kCheckoutBoundMs = 10000;
constexpr qint64 kSmallStartMb = 1000;
constexpr qint64 kHostileStartMb = 1000;
#else
constexpr qint64 kStartBoundMs = 2000;
constexpr qint64 kCheckoutBoundMs = 1000;
constexpr qint64 kSmallStartMb = 100;
constexpr qint64 kHostileStartMb = 200;
#endif

const QString kToday = QStringLiteral("2013年5月20日收入统计");

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What a stretch of the program costs: wall time and processor time.
class Cost {
public:
    Cost()
        : m_cpuStart(cpuMs()) {
        m_wall.start();
    }
    qint64 wallMs() const { return m_wall.elapsed(); }
    qint64 cpuSpentMs() const { return cpuMs() - m_cpuStart; }
    // The most memory the process has held since it began (the kernel's high-water mark of this
    // program, which unlike getrusage's does not carry over the parent's from before the exec), in MB.
    static qint64 peakMb() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
        }
        return -1;
    }

private:
    static qint64 cpuMs() {
#ifdef Q_OS_WIN
        FILETIME created{}, ended{}, kernel{}, user{};
        GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
        const auto ms = [](const FILETIME& t) {
            return qint64((quint64(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000);
        };
        return ms(kernel) + ms(user);
#else
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
#endif
    }

    QElapsedTimer m_wall;
    qint64 m_cpuStart = 0;
};

// A start of the program measured in a process of its own, so that its peak memory is the
// program's alone: this test run again, for its slot startOnce, over a copy of `directory`.
struct StartCost {
    qint64 wallMs = -1, cpuMs = -1, peakMb = -1;
    QStringList messages;
    int exitCode = -1;
    QString output;
};

StartCost startInOwnProcess(const QString& directory, const QString& special = QString()) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUEMORA_START_OVER"), directory);
    if (!special.isEmpty())
        environment.insert(QStringLiteral("CUEMORA_START_SPECIAL"), special);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("startOnce")});
    StartCost cost;
    if (!child.waitForFinished(60000))
        return cost;
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    cost.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    cost.output = out;
    const QRegularExpression line(QStringLiteral("start cost: (\\d+) (\\d+) (\\d+)"));
    const QRegularExpressionMatch match = line.match(out);
    if (match.hasMatch()) {
        cost.wallMs = match.captured(1).toLongLong();
        cost.cpuMs = match.captured(2).toLongLong();
        cost.peakMb = match.captured(3).toLongLong();
    }
    const QRegularExpression shown(QStringLiteral("message: ([^\\n]*)"));
    for (auto it = shown.globalMatch(out); it.hasNext();)
        cost.messages.append(it.next().captured(1));
    return cost;
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    void startOverHostileRegister_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("setAside");
        using namespace hostile;
        QTest::newRow("row 0 with bit 24 of its height") << tallHeaderRow(registerFile(40)).bytes() << false;
        QTest::newRow("20,000 x 20,000 coloured") << vastColoured(registerFile(40), 20000).bytes() << false;
        QTest::newRow("3,000 x 3,000 coloured") << vastColoured(registerFile(40), 3000).bytes() << false;
        QTest::newRow("200,000 rows of many heights") << manyHeights(registerFile(40), 200000).bytes() << false;
        QTest::newRow("twenty 4096 x 4096 one-bit pictures") << bigPictures(registerFile(40), 20, 4096).bytes() << true;
        QTest::newRow("three 4096 x 4096 one-bit pictures") << bigPictures(registerFile(40), 3, 4096).bytes() << true;
        GridFile longTexts = registerFile(40);
        for (int n = 1; n <= 40; ++n)
            longTexts.cells.append({n, 7, QByteArray(65536, 'x')});
        QTest::newRow("forty cells of 64 KB of text") << longTexts.bytes() << false;
    }

    void startOverHostileRegister() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, setAside);
        QTemporaryDir plain;
        QVERIFY(writeFile(plain.filePath(TableRegister::fileName()), hostile::registerFile(40).bytes()));
        QTemporaryDir hostileDir;
        QVERIFY(writeFile(hostileDir.filePath(TableRegister::fileName()), bytes));
        const StartCost baseline = startInOwnProcess(plain.path());
        const StartCost cost = startInOwnProcess(hostileDir.path());
        qInfo("start: %lld ms (cpu %lld ms), peak %lld MB; over a plain register of the same tables %lld ms (cpu "
              "%lld ms), %lld MB",
              cost.wallMs, cost.cpuMs, cost.peakMb, baseline.wallMs, baseline.cpuMs, baseline.peakMb);
        QVERIFY2(baseline.exitCode == 0 && baseline.wallMs >= 0, qPrintable(baseline.output));
        QVERIFY2(cost.exitCode == 0 && cost.wallMs >= 0, qPrintable(cost.output));
        QVERIFY2(cost.wallMs < kStartBoundMs, qPrintable(QStringLiteral("%1 ms").arg(cost.wallMs)));
        QVERIFY2(cost.peakMb > 0 && cost.peakMb < kHostileStartMb,
                 qPrintable(QStringLiteral("%1 MB").arg(cost.peakMb)));
        QCOMPARE(baseline.messages, QStringList());
        if (setAside) {
            QCOMPARE(cost.messages.size(), 1);
            QVERIFY2(cost.messages.first().contains(QStringLiteral("“表格设置”无法读取")),
                     qPrintable(cost.messages.first()));
        } else {
            QCOMPARE(cost.messages, QStringList());
        }
    }

    // A FIFO, or a link to /dev/zero, where a file of the room should be: the program starts at
    // once (nothing blocks on the FIFO, nothing reads the device), small, and names the file.
    void startOverNoFile_data() {
        QTest::addColumn<QString>("special");
        QTest::addColumn<QString>("named");
        for (const char* kind : {"fifo", "zero"}) {
            for (const QString& name :
                 {TableRegister::fileName(), GoodsStock::fileName(), AccountBook::fileName(), kToday,
                  QStringLiteral("2013年5月19日收入统计"), QStringLiteral("操作记录/2013-05-20.log"),
                  QStringLiteral("备份"), LedgerDatabase::fileName()}) {
                const QString special = QString::fromLatin1(kind) + QLatin1Char('|') + name;
                QTest::newRow(qPrintable(special)) << special << QFileInfo(name).fileName();
            }
        }
    }

    void startOverNoFile() {
#ifdef Q_OS_WIN
        QSKIP("FIFOs and /dev/zero are the Unix systems'");
#endif
        QFETCH(QString, special);
        QFETCH(QString, named);
        QTemporaryDir plain;
        QVERIFY(writeFile(plain.filePath(TableRegister::fileName()), hostile::registerFile(40).bytes()));
        if (special.endsWith(TableRegister::fileName()))
            QVERIFY(QFile::remove(plain.filePath(TableRegister::fileName())));
        const StartCost cost = startInOwnProcess(plain.path(), special);
        qInfo("start: %lld ms (cpu %lld ms), peak %lld MB", cost.wallMs, cost.cpuMs, cost.peakMb);
        QVERIFY2(cost.exitCode == 0 && cost.wallMs >= 0, qPrintable(cost.output));
        QVERIFY2(cost.wallMs < kStartBoundMs, qPrintable(QStringLiteral("%1 ms").arg(cost.wallMs)));
        QVERIFY2(cost.peakMb > 0 && cost.peakMb < kSmallStartMb, qPrintable(QStringLiteral("%1 MB").arg(cost.peakMb)));
        QVERIFY2(cost.messages.join(QLatin1Char(' ')).contains(named),
                 qPrintable(cost.messages.join(QLatin1Char('\n'))));
    }

    // Run by startOverHostileRegister in a process of its own: starts the program over the files of
    // a directory, and says what the start cost and what the operator was told.
    void startOnce() {
        const QString over = qEnvironmentVariable("CUEMORA_START_OVER");
        if (over.isEmpty())
            QSKIP("run by startOverHostileRegister in a process of its own");
        Shell shell;
        for (const QString& name : QDir(over).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(over).filePath(name), shell.dir.filePath(name)));
        // "fifo|NAME" or "zero|NAME": a FIFO, or a link to /dev/zero, where the file NAME should be.
        if (const QStringList special = qEnvironmentVariable("CUEMORA_START_SPECIAL").split(QLatin1Char('|'));
            special.size() == 2) {
            const QString path = shell.dir.filePath(special[1]);
            QDir().mkpath(QFileInfo(path).absolutePath());
#ifdef Q_OS_WIN
            QSKIP("FIFOs and /dev/zero are the Unix systems'");
#else
            if (special[0] == u"fifo")
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            else
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
#endif
        }
        const Cost cost;
        shell.start();
        QApplication::processEvents();
        const GridView* view = MainWindowControls(shell.window.get()).TableRegister;
        view->viewport()->repaint();
        std::printf("start cost: %lld %lld %lld\n", cost.wallMs(), cost.cpuSpentMs(), Cost::peakMb());
        for (const QString& text : shell.messages.shownTexts())
            std::printf("message: %s\n",
                        QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().constData());
        // However tall or wide the file says, the view draws at most 1,000 pixels.
        QVERIFY(view->horizontalHeader()->height() <= 1000);
        for (int row = 0; row < std::min(view->model()->rowCount(), 100); ++row)
            QVERIFY(view->verticalHeader()->sectionSize(row) <= 1000);
        // Nor does it lay out more of a text than a cell at its widest can show.
        for (int row = 0; row < std::min(view->model()->rowCount(), 20); ++row) {
            for (int column = 0; column < std::min(view->model()->columnCount(), 20); ++column)
                QVERIFY(view->model()->index(row, column).data().toString().size() <= 1001);
        }
        QCOMPARE(view->model()->rowCount(), shell.room->tables().grid().rowCount() - 1);
        std::fflush(stdout);
        shell.window.reset();
    }

    // A checkout through the windows on a full disk: the operator is told that the takings were not
    // saved, in which file and why, and given the row to write down; no file is left half written.
    // The row is kept as pending, marked on the main window, and written by the operator's retry
    // once the disk has room again.
    void checkoutOnAFullDisk() {
        Shell shell;
        // Room for the files, the room's database and the day's backup of it; then filled.
        SmallFilesystem disk(512, shell.dir.path());
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const auto stopFirst = qScopeGuard([&] { shell.stop(); }); // the room ends before its disk goes
        saveRegister(shell.dir.path(), 4, {2});
        QVERIFY(writeFile(shell.dir.filePath(kToday), hostile::takingsFile(40).bytes()));
        MainWindow& window = shell.resume();
        const auto dayBytes = [&] {
            QFile file(shell.dir.filePath(kToday));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = dayBytes();
        QPushButton* mark = window.findChild<QPushButton*>(QStringLiteral("pendingTakingsButton"));
        QVERIFY(mark && !mark->isVisible());
        QVERIFY(disk.fill());
        MainWindowControls(&window).checkoutNumberEdit->setText(QStringLiteral("2"));
        MainWindowControls(&window).输号结账按钮->click();
        CheckoutWindow* checkout = window.checkoutWindow();
        QTest::keyClicks(CheckoutWindowControls(checkout).paymentEdit, QStringLiteral("100"));
        shell.messages.setNextAnswers({MessageButton::Yes});
        CheckoutWindowControls(checkout).结账结束按钮->click();
        // The takings first, then the register that the checkout freed: both failed saves are told.
        const QStringList shown = shell.messages.shownTexts();
        QCOMPARE(shown.size(), 3); // after the question
        QVERIFY2(shown[2].startsWith(QStringLiteral("台的状态没有保存到文件“表格设置”：磁盘空间不够：")),
                 qPrintable(shown[2]));
        const QString told = shown[1];
        QVERIFY2(told.startsWith(QStringLiteral("收入没有保存到文件“2013年5月20日收入统计”（磁盘空间不够：") +
                                 qt_error_string(ENOSPC) + QStringLiteral("）。")),
                 qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("暂存")) && told.contains(QStringLiteral("请先记下：")),
                 qPrintable(told));
        QVERIFY(told.contains(QStringLiteral("2号台收费")));
        QCOMPARE(dayBytes(), before);
        QVERIFY(mark->isVisible());
        QVERIFY2(mark->text().contains(QStringLiteral("1笔收入")), qPrintable(mark->text()));
        // Nothing of the row is on disk: the program may not end yet.
        QVERIFY(!shell.room->exitRefusal().isEmpty());

        // Still full: the retry says so, and the mark stays.
        mark->click();
        QVERIFY2(shell.messages.lastText().contains(QStringLiteral("还是没能写进")),
                 qPrintable(shell.messages.lastText()));
        // The database on the same full disk keeps the cash payment waiting too, told in the
        // program's Chinese, never in the driver's English.
        QVERIFY2(shell.messages.lastText().contains(QStringLiteral("磁盘已满，数据库写不进去")) &&
                     !shell.messages.lastText().contains(QStringLiteral("database")),
                 qPrintable(shell.messages.lastText()));
        QVERIFY(mark->isVisible());
        // Room again: the retry writes the row on top of the day, and the mark goes.
        QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler"))));
        mark->click();
        QVERIFY2(shell.messages.lastText().contains(QStringLiteral("1笔收入已经写进")),
                 qPrintable(shell.messages.lastText()));
        QVERIFY(!mark->isVisible());
        GridStore day;
        QVERIFY(loadGridFile(day, shell.dir.filePath(kToday)));
        QVERIFY(day.cellText(1, 0) == QStringLiteral("2号台收费"));
        QVERIFY(dayBytes() != before);
    }

    // "保存数据", "添加" and "修改" through their windows on a full disk: each says which file was not
    // saved and why, and the file stays byte for byte as it was.
    void savesOnAFullDisk_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("toldPrefix");
        QTest::newRow("保存数据") << QStringLiteral("商品库存") << QStringLiteral("保存数据")
                                  << QStringLiteral("商品没有保存到文件“商品库存”：磁盘空间不够：");
        QTest::newRow("添加") << QStringLiteral("表格设置") << QStringLiteral("添加")
                              << QStringLiteral("台的状态没有保存到文件“表格设置”：磁盘空间不够：");
        QTest::newRow("修改") << QStringLiteral("账号密码") << QStringLiteral("修改")
                              << QStringLiteral("账号没有修改：磁盘空间不够：");
    }

    void savesOnAFullDisk() {
        QFETCH(QString, fileName);
        QFETCH(QString, button);
        QFETCH(QString, toldPrefix);
        Shell shell;
        // Room for the files, the room's database (a page or more for each table of its schema,
        // which grows step by step), its WAL and the day's backup of it, until fill() takes the rest.
        SmallFilesystem disk(1024, shell.dir.path());
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const auto stopFirst = qScopeGuard([&] { shell.stop(); }); // the room ends before its disk goes
        saveRegister(shell.dir.path(), 4, {});
        MainWindow& window = shell.start();
        shell.logIn();
        const MainWindowControls ui(&window);
        const SalesWindowControls shop(window.salesWindow());
        const AccountWindowControls account(window.accountWindow());
        shop.stockNameEdit->setText(QStringLiteral("可乐"));
        shop.stockQuantityEdit->setText(QStringLiteral("1")); // a quantity is a whole number, typed
        shop.stockPriceEdit->setText(QStringLiteral("3"));
        shop.添加商品按钮->click();
        shop.保存数据按钮->click();
        QVERIFY(shell.messages.shown().isEmpty());
        const auto bytesOf = [&] {
            QFile file(shell.dir.filePath(fileName));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytesOf();
        QVERIFY(!before.isEmpty());

        QVERIFY(disk.fill());
        if (button == QStringLiteral("保存数据")) {
            shop.stockNameEdit->setText(QStringLiteral("雪碧"));
            shop.添加商品按钮->click();
            shop.保存数据按钮->click();
        } else if (button == QStringLiteral("添加")) {
            ui.tableCountEdit->setText(QStringLiteral("2"));
            ui.tableTypeCombo->setCurrentIndex(0);
            ui.tableNameEdit->setText(QStringLiteral("大厅"));
            ui.tablePriceEdit->setText(QStringLiteral("20"));
            ui.添加按钮->click();
        } else {
            account.accountEdit->setText(QStringLiteral("店长"));
            account.passwordEdit->setText(QStringLiteral("1234"));
            account.againEdit->setText(QStringLiteral("1234"));
            account.changeButton->click();
        }
        const QString told = shell.messages.lastText();
        QVERIFY2(told.startsWith(toldPrefix + qt_error_string(ENOSPC)), qPrintable(told));
        QCOMPARE(bytesOf(), before);
    }

    // The checkout's road through the windows over a hostile day file: the row lands in the file
    // (or in a new day's file, the hostile one set aside) as quickly as over a plain day.
    void checkoutOverHostileDay_data() {
        QTest::addColumn<QByteArray>("bytes");
        using namespace hostile;
        QTest::newRow("plain day") << takingsFile(40).bytes();
        QTest::newRow("20,000 x 20,000 coloured") << vastColoured(takingsFile(40), 20000).bytes();
        QTest::newRow("3,000 x 3,000 coloured") << vastColoured(takingsFile(40), 3000).bytes();
        QTest::newRow("200,000 rows of many heights") << manyHeights(takingsFile(40), 200000).bytes();
        QTest::newRow("twenty 4096 x 4096 one-bit pictures") << bigPictures(takingsFile(40), 20, 4096).bytes();
        QTest::newRow("three 4096 x 4096 one-bit pictures") << bigPictures(takingsFile(40), 3, 4096).bytes();
    }

    void checkoutOverHostileDay() {
        QFETCH(QByteArray, bytes);
        Shell shell;
        saveRegister(shell.dir.path(), 4, {2});
        QVERIFY(writeFile(shell.dir.filePath(kToday), bytes));
        bytes.clear();
        MainWindow& window = shell.resume();
        MainWindowControls(&window).checkoutNumberEdit->setText(QStringLiteral("2"));
        MainWindowControls(&window).输号结账按钮->click();
        CheckoutWindow* checkout = window.checkoutWindow();
        QVERIFY(checkout->isVisible());
        QTest::keyClicks(CheckoutWindowControls(checkout).paymentEdit, QStringLiteral("100"));
        shell.messages.setNextAnswers({MessageButton::Yes});
        const Cost cost;
        CheckoutWindowControls(checkout).结账结束按钮->click();
        QApplication::processEvents();
        const qint64 wall = cost.wallMs();
        qInfo("checkout: %lld ms (cpu %lld ms)", wall, cost.cpuSpentMs());
        QVERIFY2(wall < kCheckoutBoundMs, qPrintable(QStringLiteral("%1 ms").arg(wall)));
        QVERIFY(!shell.room->tables().isInUse(2));
        GridStore day;
        QVERIFY(loadGridFile(day, shell.dir.filePath(kToday)));
        QCOMPARE(day.cellText(1, 0), QStringLiteral("2号台收费"));
        shell.window.reset();
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestHostileFiles)
#include "test_hostile_files.moc"
