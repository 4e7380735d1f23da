/*
 * Checks the shared text helpers: how a typed text is quoted inside a message, how numbers, truth
 * values and moments are written as text and read back, how loose text is read as a number, and
 * how text converts to and from cp936 bytes. Most slots are data-driven, pairing an input with the
 * exact text or value expected. Reading and writing are paired both ways, so a moment written by
 * dateTimeToText must be read back by dateTimeFromText. The cp936 rows require that encoding is
 * lossless, that decoding gives the text back, and that fitsCp936 agrees.
 */
#include "common/cp936.h"
#include "common/text_rules.h"
#include "common/typed_text.h"

#include <QTest>

#include <limits>

using namespace cuemora;

class TestTextRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a message quotes of a typed text: at most 40 characters and "…", on one line, never
    // half of a character.
    void quotedInMessage_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("short") << u"大厅"_qs << u"大厅"_qs;
        QTest::newRow("exactly 40") << QString(40, u'a') << QString(40, u'a');
        QTest::newRow("41") << QString(41, u'a') << QString(40, u'a') + u"…"_qs;
        // An 8000-character paste is cut to 40 characters plus "…".
        QTest::newRow("a pasted page") << QString(8000, QChar(0x6842)) << QString(40, QChar(0x6842)) + u"…"_qs;
        // Each line break or tab character becomes one space, so "\r\n" turns into two spaces.
        QTest::newRow("line breaks") << u"一\r\n二\t三"_qs << u"一  二 三"_qs;
        const QString emoji = u"😀"_qs;
        // The limit counts UTF-16 units. 38 letters plus a two-unit surrogate pair make exactly 40
        // units, so the text is kept whole with no "…".
        QTest::newRow("a pair ending at 40") << QString(38, u'a') + emoji << QString(38, u'a') + emoji;
        // Here the pair would take units 40 and 41, so the cut would split it. The whole pair is
        // dropped instead, leaving 39 letters before "…".
        QTest::newRow("pair at the cut") << QString(39, u'a') + emoji + u"b"_qs << QString(39, u'a') + u"…"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void quotedInMessage() {
        QFETCH(QString, typed);
        QFETCH(QString, quoted);
        QCOMPARE(cuemora::quotedInMessage(typed), quoted);
    }

    // These slots are declared here and defined below, outside the class.
    void realToText_data();
    void realToText();
    void integerToText();
    void textToNumber_data();
    void textToNumber();
    void readsAsNumber_data();
    void readsAsNumber();
    void truncateToWhole_data();
    void truncateToWhole();
    void dateTimeToText_data();
    void dateTimeToText();
    void dateTimeFromOtherTexts_data();
    void dateTimeFromOtherTexts();
    void valueRules();
    void cp936_data();
    void cp936();
};

// The rows agree with 13 significant digits in %g style: 1000/3600 prints as 0.2777777777778, a
// 15-digit whole number goes to exponent form, and -0.0 prints as "0". Some rows feed earlier
// printed values into arithmetic, to fix the text that chained results produce.
void TestTextRules::realToText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << 1.5 << "1.5";
    QTest::newRow("whole real") << 30.0 << "30";
    QTest::newRow("thirteen digits") << 1000 / 3600.0 << "0.2777777777778";
    QTest::newRow("from the text before") << 0.2777777777778 * 15 << "4.166666666667";
    QTest::newRow("discounted") << 4.166666666667 * 8 / 10.0 << "3.333333333334";
    QTest::newRow("sum") << 36.5 + 4.166666666667 << "40.66666666667";
    QTest::newRow("negative change") << 30 - 36.5 << "-6.5";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("large") << 1e21 << "1e+21";
    QTest::newRow("small") << 0.00001 << "1e-05";
    QTest::newRow("fourteen digits round") << 123456789012345.0 << "1.234567890123e+14";
}

void TestTextRules::realToText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(cuemora::realToText(value), text);
}

void TestTextRules::integerToText() {
    QCOMPARE(cuemora::integerToText(0), QStringLiteral("0"));
    QCOMPARE(cuemora::integerToText(61), QStringLiteral("61"));
    QCOMPARE(cuemora::integerToText(-3), QStringLiteral("-3"));
    // The largest qint64 is written out in full, with no exponent.
    QCOMPARE(cuemora::integerToText(std::numeric_limits<qint64>::max()), QStringLiteral("9223372036854775807"));
    QCOMPARE(truthToText(true), QStringLiteral("真"));
    QCOMPARE(truthToText(false), QStringLiteral("假"));
}

// Blanks are skipped, then the longest leading number is read, with full-width digits, signs,
// points and the ideographic space accepted. When no number is found the result is 0. Hex, "inf"
// and an overflowing 1e400 also give 0, an exponent with no digits is ignored ("2e" gives 2), and
// reading stops at a blank ("1 2" gives 1).
void TestTextRules::textToNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("plain") << "20" << 20.0;
    QTest::newRow("fraction") << "12.5" << 12.5;
    QTest::newRow("leading blanks") << "  \t7" << 7.0;
    QTest::newRow("signs") << "-3.5" << -3.5;
    QTest::newRow("plus") << "+4" << 4.0;
    QTest::newRow("trailing text") << "15元" << 15.0;
    QTest::newRow("not a number") << "abc" << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("exponent") << "1.5e3" << 1500.0;
    QTest::newRow("exponent without digits") << "2e" << 2.0;
    QTest::newRow("exponent sign without digits") << "2e+x" << 2.0;
    QTest::newRow("hex is not read") << "0x1A" << 0.0;
    QTest::newRow("infinity is not a number") << "inf" << 0.0;
    QTest::newRow("too large to hold") << "1e400" << 0.0;
    QTest::newRow("minus zero") << "-0" << 0.0;
    // Twenty-one nines round to the nearest double, which equals 1e21.
    QTest::newRow("many digits") << "999999999999999999999" << 1e21;
    QTest::newRow("full-width digits") << "１２．５" << 12.5;
    QTest::newRow("full-width sign") << "－３" << -3.0;
    QTest::newRow("ideographic space") << "\u3000８" << 8.0;
    QTest::newRow("chinese first") << "共5" << 0.0;
    QTest::newRow("blank inside") << "1 2" << 1.0;
}

void TestTextRules::textToNumber() {
    QFETCH(QString, text);
    QFETCH(double, number);
    QCOMPARE(cuemora::textToNumber(text), number);
}

// readsAsNumber tells a real "0" apart from text that only reads as 0 because nothing could be
// read. "0" and "15元" read, while "-", "." and "共5" do not.
void TestTextRules::readsAsNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::newRow("plain") << "20" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("with its unit") << "15元" << true;
    QTest::newRow("leading point") << ".5" << true;
    QTest::newRow("blanks and a sign") << "  -3" << true;
    QTest::newRow("full-width") << "８" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("sign alone") << "-" << false;
    QTest::newRow("point alone") << "." << false;
    QTest::newRow("chinese first") << "共5" << false;
}

void TestTextRules::readsAsNumber() {
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QCOMPARE(cuemora::readsAsNumber(text), reads);
}

// Truncation goes toward zero and is clamped at the qint64 limits, and NaN gives 0.
void TestTextRules::truncateToWhole_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("whole");
    QTest::newRow("down") << 3.9 << qint64(3);
    QTest::newRow("toward zero") << -3.9 << qint64(-3);
    QTest::newRow("exact") << 2.0 << qint64(2);
    QTest::newRow("too large") << 1e300 << std::numeric_limits<qint64>::max();
    QTest::newRow("too small") << -1e300 << std::numeric_limits<qint64>::min();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
}

void TestTextRules::truncateToWhole() {
    QFETCH(double, value);
    QFETCH(qint64, whole);
    QCOMPARE(cuemora::truncateToWhole(value), whole);
}

// Only trailing zero parts are left off: seconds of 0 drop 秒, minutes of 0 as well drop 分, and a
// whole midnight leaves only the date. An inner zero stays, as in "0时0分5秒", and nothing is
// zero-padded.
void TestTextRules::dateTimeToText_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    const QDate day(2013, 5, 7);
    QTest::newRow("seconds") << QDateTime(day, QTime(14, 3, 27)) << "2013年5月7日14时3分27秒";
    QTest::newRow("seconds at midnight") << QDateTime(day, QTime(0, 0, 5)) << "2013年5月7日0时0分5秒";
    QTest::newRow("minutes") << QDateTime(day, QTime(14, 3, 0)) << "2013年5月7日14时3分";
    QTest::newRow("hour") << QDateTime(day, QTime(14, 0, 0)) << "2013年5月7日14时";
    QTest::newRow("midnight") << QDateTime(day, QTime(0, 0, 0)) << "2013年5月7日";
    QTest::newRow("two-digit day") << QDateTime(QDate(2013, 12, 20), QTime(9, 30, 0)) << "2013年12月20日9时30分";
}

void TestTextRules::dateTimeToText() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(cuemora::dateTimeToText(moment), text);
    // dayText must equal the written moment cut just after 日.
    QCOMPARE(cuemora::dayText(moment.date()), text.left(text.indexOf(QStringLiteral("日")) + 1));
    QCOMPARE(cuemora::dateTimeFromText(text), moment); // and back, as a start time is read at a restart
}

// Texts that name no moment: a start time edited by hand, or damaged, is never read as one.
void TestTextRules::dateTimeFromOtherTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("moment");
    const QDateTime none;
    // Leading zeros and an inner zero written out are accepted. Every other row returns the null
    // QDateTime: an impossible day, hour 24, seconds without minutes, full-width digits, anything
    // after the text, a five-digit year, or words.
    QTest::newRow("leading zeros") << "2013年05月07日09时03分07秒" << QDateTime(QDate(2013, 5, 7), QTime(9, 3, 7));
    QTest::newRow("a zero written out") << "2013年5月7日14时0分5秒" << QDateTime(QDate(2013, 5, 7), QTime(14, 0, 5));
    QTest::newRow("empty") << "" << none;
    QTest::newRow("no such day") << "2013年2月29日14时" << none;
    QTest::newRow("hour 24") << "2013年5月7日24时" << none;
    QTest::newRow("seconds without minutes") << "2013年5月7日14时5秒" << none;
    QTest::newRow("full-width digits") << "２０１３年5月7日" << none;
    QTest::newRow("text after") << "2013年5月7日14时3分27秒 " << none;
    QTest::newRow("huge year") << "99999年5月7日" << none;
    QTest::newRow("words") << "下午两点" << none;
}

void TestTextRules::dateTimeFromOtherTexts() {
    QFETCH(QString, text);
    QFETCH(QDateTime, moment);
    QCOMPARE(cuemora::dateTimeFromText(text), moment);
}

// Booleans are written as 真 and 假, numbers go through the number writers, and a null QVariant
// gives an empty text. For numbers a bool gives 1 or 0, and a string is read the way textToNumber
// reads it, full-width digits included.
void TestTextRules::valueRules() {
    QCOMPARE(valueToText(QVariant(true)), QStringLiteral("真"));
    QCOMPARE(valueToText(QVariant(42)), QStringLiteral("42"));
    QCOMPARE(valueToText(QVariant(2.5)), QStringLiteral("2.5"));
    QCOMPARE(valueToText(QVariant(QStringLiteral("大厅"))), QStringLiteral("大厅"));
    QCOMPARE(valueToText(QVariant()), QString());
    QCOMPARE(valueToNumber(QVariant(true)), 1.0);
    QCOMPARE(valueToNumber(QVariant(false)), 0.0);
    QCOMPARE(valueToNumber(QVariant(QStringLiteral("１０"))), 10.0);
}

// Each row gives a text and the exact cp936 bytes expected for it.
void TestTextRules::cp936_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "abc" << QByteArray("abc");
    QTest::newRow("caption") << "名称" << QByteArray("\xc3\xfb\xb3\xc6");
    QTest::newRow("euro") << "€" << QByteArray("\x80");
    QTest::newRow("full-width one") << "１" << QByteArray("\xa3\xb1");
}

void TestTextRules::cp936() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // lossless starts out false, so the QVERIFY passes only if toCp936 sets it to true.
    bool lossless = false;
    QCOMPARE(toCp936(text, &lossless), bytes);
    QVERIFY(lossless);
    QCOMPARE(fromCp936(bytes), text);
    QVERIFY(fitsCp936(text));
}

// QTEST_APPLESS_MAIN runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
