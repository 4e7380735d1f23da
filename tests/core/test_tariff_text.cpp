#include "checkout/tariff_text.h"

#include <QTest>

using namespace cuemora;

namespace {

// A room's evening as docs/desk.md sets it.
const QString kEvening = QStringLiteral("# 我们店的价格\n"
                                        "节假日期 2027-01-01 2027-10-01\n"
                                        "套餐 2小时50元 120 50\n"
                                        "[桌球台]\n"
                                        "平日 10:00-18:00 20\n"
                                        "平日 18:00-02:00 30\n"
                                        "周末 10:00-02:00 35   # 周六周日一个价\n"
                                        "包夜 平日 22:00-02:00 到 08:00 80\n"
                                        "计费单位 15 不足也算\n"
                                        "免费 5\n"
                                        "起步价 10\n"
                                        "时间费取整 角 四舍五入\n"
                                        "总额取整 元 抹零\n"
                                        "[第3台]\n"
                                        "平日 00:00-24:00 40\n");

} // namespace

class TestTariffText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAnEvening() {
        const TariffTextResult read = readTariffText(kEvening);
        QCOMPARE(read.error, QString());
        const TariffBook& book = read.book;
        QCOMPARE(book.calendar.holidays, (QSet<QDate>{QDate(2027, 1, 1), QDate(2027, 10, 1)}));
        QCOMPARE(book.calendar.weekendDays, (QSet<int>{6, 7}));
        QCOMPARE(book.packages, (QList<Package>{Package{QStringLiteral("2小时50元"), 120, 50}}));
        QCOMPARE(book.byType.keys(), QStringList{QStringLiteral("桌球台")});
        const Tariff& t = book.byType.first();
        QCOMPARE(t.days[0].slots, (QList<TimeSlot>{{600, 1080, 20}, {1080, 120, 30}}));
        QCOMPARE(t.days[1].slots, (QList<TimeSlot>{{600, 120, 35}}));
        QCOMPARE(t.days[0].night, (NightRule{true, 1320, 120, 480, 80}));
        QCOMPARE(t.unitMinutes, 15);
        QCOMPARE(t.unitRounding, UnitRounding::Started);
        QCOMPARE(t.freeMinutes, 5);
        QCOMPARE(t.minimumCharge, 10.0);
        QCOMPARE(t.timeRounding, (MoneyRule{MoneyStep::Jiao, MoneyRounding::HalfUp}));
        QCOMPARE(t.billRounding, (MoneyRule{MoneyStep::Yuan, MoneyRounding::Down}));
        QCOMPARE(book.byTable.value(3).days[0].slots, (QList<TimeSlot>{{0, 0, 40}}));
    }

    void writesWhatItReads() {
        const TariffBook book = readTariffText(kEvening).book;
        const QString written = tariffText(book);
        const TariffTextResult again = readTariffText(written);
        QCOMPARE(again.error, QString());
        QCOMPARE(again.book, book);
        QCOMPARE(tariffText(again.book), written);
        QCOMPARE(tariffText(TariffBook{}), QString()); // no rule: nothing to write
        QCOMPARE(readTariffText(QString()).book, TariffBook{});
    }

    void refusesWhatItCannotRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("a slot before a section")
            << "平日 10:00-18:00 20"
            << "第1行“平日 10:00-18:00 20”：价格规则前面要先写是哪种台或哪张台，例如 [桌球台]";
        QTest::newRow("an unknown section") << "[台球]"
                                            << "第1行“[台球]”：只能写 [桌球台]、[麻雀台] 或 [第N台]";
        QTest::newRow("table 0") << "[第0台]"
                                 << "第1行“[第0台]”：台号从1开始";
        QTest::newRow("25 o'clock")
            << "[桌球台]\n平日 10:00-25:00 20"
            << "第2行“平日 10:00-25:00 20”：写成“平日 10:00-18:00 20”：哪种日子、从几点到几点、每小时多少元";
        QTest::newRow("a negative price")
            << "[桌球台]\n平日 10:00-18:00 -20"
            << "第2行“平日 10:00-18:00 -20”：写成“平日 10:00-18:00 20”：哪种日子、从几点到几点、每小时多少元";
        QTest::newRow("a unit of 0")
            << "[桌球台]\n计费单位 0 不足也算"
            << "第2行“计费单位 0 不足也算”：写成“计费单位 15 不足也算”或“计费单位 15 四舍五入”（分钟，1 到 1440）";
        QTest::newRow("rounding to the 毛")
            << "[桌球台]\n总额取整 毛 抹零"
            << "第2行“总额取整 毛 抹零”：写成“总额取整 角 四舍五入”：分、角或元，四舍五入或抹零";
        QTest::newRow("a weekday 8") << "周末是 6 8"
                                     << "第1行“周末是 6 8”：星期几写 1 到 7（1是星期一，7是星期日）";
        QTest::newRow("a date that does not exist") << "节假日期 2027-02-30"
                                                    << "第1行“节假日期 2027-02-30”：日期写成 2027-01-01 这样";
        QTest::newRow("a package without its price")
            << "套餐 两小时 120"
            << "第1行“套餐 两小时 120”：写成“套餐 名称 分钟数 价格”，例如“套餐 2小时50元 120 50”";
        QTest::newRow("something else") << "\n\n[麻雀台]\n你好"
                                        << "第4行“你好”：看不懂这一行";
        QTest::newRow("a long line is quoted short")
            << QString(QStringLiteral("[麻雀台]\n") + QStringLiteral("你").repeated(60))
            << QString(QStringLiteral("第2行“") + QStringLiteral("你").repeated(40) +
                       QStringLiteral("…”：看不懂这一行"));
    }

    void refusesWhatItCannotRead() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(readTariffText(text).error, error);
    }
};

QTEST_GUILESS_MAIN(TestTariffText)
#include "test_tariff_text.moc"
