/*
 * Table-driven checks of amountValue and amountRefusal for the three AmountKind values. Each row
 * pairs a kind and an input text with the expected number, or an empty optional when the text must
 * be refused. The amountValue test also ties the two functions together: the refusal message must
 * be empty exactly when a value comes back. A second table fixes the whole refusal text for a
 * named box, including the range shown for each kind and the cut made to a long input.
 */
#include "common/amounts.h"

#include <QTest>

#include <optional>

using namespace cuemora;

// QTest keeps row data in QVariant, so the enum and the optional must be declared as metatypes
// before they can go through addColumn and QFETCH.
Q_DECLARE_METATYPE(AmountKind)
Q_DECLARE_METATYPE(std::optional<double>)

class TestAmounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void amountValue_data();
    void amountValue();
    void refusalNamesTheBoxAndTheRange_data();
    void refusalNamesTheBoxAndTheRange();
};

void TestAmounts::amountValue_data() {
    QTest::addColumn<AmountKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("value"); // nothing: refused
    // A default-constructed optional holds no value, so a row ending in it expects the text to be
    // refused.
    const std::optional<double> refused;
    const auto price = AmountKind::Price;
    const auto rate = AmountKind::Rate;
    const auto quantity = AmountKind::Quantity;

    QTest::newRow("price 0") << price << "0" << std::optional(0.0);
    // Price accepts 0 through 100000 inclusive, and one hundredth past the top is already refused.
    QTest::newRow("price 100000") << price << "100000" << std::optional(100000.0);
    QTest::newRow("price 100000.01") << price << "100000.01" << refused;
    QTest::newRow("price 100001") << price << "100001" << refused;
    // Any sign is refused, even one that leaves the value zero ("-0") or positive ("+5").
    QTest::newRow("price -0") << price << "-0" << refused;
    QTest::newRow("price -20") << price << "-20" << refused;
    QTest::newRow("price +5") << price << "+5" << refused;
    QTest::newRow("price 1e308") << price << "1e308" << refused;
    // Exponent notation is refused by its form, not its size: 1e3 is 1000, well inside the range.
    QTest::newRow("price 1e3, within range but an exponent") << price << "1e3" << refused;
    // A 10,000-digit run of nines is far over the bound and must come back refused rather than as
    // some number.
    QTest::newRow("price 10,000 digits") << price << QString(10000, u'9') << refused;
    QTest::newRow("price with leading zeros") << price << "0020" << std::optional(20.0);
    QTest::newRow("price 1,5") << price << "1,5" << refused;
    QTest::newRow("price 2 decimals") << price << "2.55" << std::optional(2.55);
    QTest::newRow("price 3 decimals") << price << "2.555" << refused;
    // Decimals are counted as written: "2.500" is refused even though its value needs only one
    // decimal.
    QTest::newRow("price 3 decimals, all zero") << price << "2.500" << refused;
    // A missing integer part or a trailing point is allowed, but a lone point is not.
    QTest::newRow("price .5") << price << ".5" << std::optional(0.5);
    QTest::newRow("price 5.") << price << "5." << std::optional(5.0);
    QTest::newRow("price .") << price << "." << refused;
    QTest::newRow("price empty") << price << "" << refused;
    QTest::newRow("price blanks only") << price << "  " << refused;
    QTest::newRow("price abc") << price << "abc" << refused;
    QTest::newRow("price 雪碧") << price << "雪碧" << refused;
    QTest::newRow("price 50p") << price << "50p" << refused;
    QTest::newRow("price inf") << price << "inf" << refused;
    QTest::newRow("price nan") << price << "nan" << refused;
    QTest::newRow("price 0x10") << price << "0x10" << refused;
    // The price's own unit may follow the number once, with or without a blank; a repeated unit, a
    // unit alone, or a rate's unit is refused.
    QTest::newRow("price with its unit") << price << "15元" << std::optional(15.0);
    QTest::newRow("price, blank, unit") << price << "15 元" << std::optional(15.0);
    QTest::newRow("price unit twice") << price << "15元元" << refused;
    QTest::newRow("price unit alone") << price << "元" << refused;
    QTest::newRow("price with a rate's unit") << price << "15折" << refused;
    QTest::newRow("price blanks around") << price << " 20 " << std::optional(20.0);
    // Full-width digits, the full-width point and the ideographic space are read like their ASCII
    // forms, while a full-width minus still counts as a sign and is refused.
    QTest::newRow("price full-width digits") << price << "１２.５" << std::optional(12.5);
    QTest::newRow("price full-width point") << price << "１２．５" << std::optional(12.5);
    QTest::newRow("price ideographic space") << price << "　８" << std::optional(8.0);
    QTest::newRow("price full-width minus") << price << "－５" << refused;
    // Trailing text other than blanks and the kind's unit is refused; here it is a character
    // outside the Basic Multilingual Plane.
    QTest::newRow("price a character the file cannot hold") << price << "5🎱" << refused;

    QTest::newRow("rate 0") << rate << "0" << std::optional(0.0);
    // Rate runs 0 through 10 inclusive with at most two decimals, so 8.75 is accepted while 10.01
    // and 8.755 are refused.
    QTest::newRow("rate 10") << rate << "10" << std::optional(10.0);
    QTest::newRow("rate 10.01") << rate << "10.01" << refused;
    QTest::newRow("rate 50") << rate << "50" << refused;
    QTest::newRow("rate -5") << rate << "-5" << refused;
    QTest::newRow("rate 8.75") << rate << "8.75" << std::optional(8.75);
    QTest::newRow("rate 8.755") << rate << "8.755" << refused;
    // Each kind accepts only its own unit: the rate's unit passes here and the price's unit is
    // refused.
    QTest::newRow("rate with its unit") << rate << "8折" << std::optional(8.0);
    QTest::newRow("rate with a price's unit") << rate << "8元" << refused;
    QTest::newRow("rate full-width") << rate << "８" << std::optional(8.0);
    QTest::newRow("rate empty") << rate << "" << refused;

    QTest::newRow("quantity 0") << quantity << "0" << std::optional(0.0);
    // Quantity has the widest range, 0 through 1000000, with the same two-decimal limit: 999999.99
    // passes and 1000000.01 does not.
    QTest::newRow("quantity 1000000") << quantity << "1000000" << std::optional(1000000.0);
    QTest::newRow("quantity 1000001") << quantity << "1000001" << refused;
    // Goods sold by weight: a quantity has decimals like an amount of money.
    QTest::newRow("quantity 2.5") << quantity << "2.5" << std::optional(2.5);
    QTest::newRow("quantity 5.0") << quantity << "5.0" << std::optional(5.0);
    QTest::newRow("quantity 0.01") << quantity << "0.01" << std::optional(0.01);
    QTest::newRow("quantity 999999.99") << quantity << "999999.99" << std::optional(999999.99);
    QTest::newRow("quantity 1000000.01") << quantity << "1000000.01" << refused;
    QTest::newRow("quantity 3 decimals") << quantity << "2.555" << refused;
    QTest::newRow("quantity 1e3") << quantity << "1e3" << refused;
    QTest::newRow("quantity 1e308") << quantity << "1e308" << refused;
    QTest::newRow("quantity -1") << quantity << "-1" << refused;
    QTest::newRow("quantity full-width") << quantity << "１２" << std::optional(12.0);
    // A quantity takes no unit at all.
    QTest::newRow("quantity with a unit") << quantity << "5元" << refused;
    QTest::newRow("quantity empty") << quantity << "" << refused;
}

void TestAmounts::amountValue() {
    QFETCH(AmountKind, kind);
    QFETCH(QString, text);
    QFETCH(std::optional<double>, value);
    // Comparing the optionals checks that a value is present as well as what it is.
    QCOMPARE(cuemora::amountValue(kind, text), value);
    // The refusal says so exactly when there is no value.
    QCOMPARE(amountRefusal(kind, QStringLiteral("单价"), text).isEmpty(), value.has_value());
}

void TestAmounts::refusalNamesTheBoxAndTheRange_data() {
    QTest::addColumn<AmountKind>("kind");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Each kind's message quotes the box and the input, then gives the range and the two-decimal
    // limit; only the rate adds a note on what 10 means.
    QTest::newRow("price") << AmountKind::Price << "单价/h"
                           << "1e308"
                           << "单价/h“1e308”不对：请填0到100000之间的数，最多两位小数";
    QTest::newRow("rate") << AmountKind::Rate << "折率"
                          << "50"
                          << "折率“50”不对：请填0到10之间的数，最多两位小数（10就是100%）";
    QTest::newRow("quantity") << AmountKind::Quantity << "数量"
                              << "-3"
                              << "数量“-3”不对：请填0到1000000之间的数，最多两位小数";
    // An empty input gets a different opening that quotes no text.
    QTest::newRow("empty") << AmountKind::Price << "单价"
                           << ""
                           << "单价没有填：请填0到100000之间的数，最多两位小数";
    // A long input is quoted as its first 40 characters plus an ellipsis, so a 10,000-character
    // text still yields a short message.
    QTest::newRow("a long text is cut") << AmountKind::Price << "单价" << QString(10000, u'9')
                                        << "单价“" + QString(40, u'9') + "…”不对：请填0到100000之间的数，最多两位小数";
}

void TestAmounts::refusalNamesTheBoxAndTheRange() {
    QFETCH(AmountKind, kind);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(amountRefusal(kind, box, text), message);
}

// Runs the tests without a GUI application object; the included moc output provides the Q_OBJECT
// code for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAmounts)
#include "test_amounts.moc"
