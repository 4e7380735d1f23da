#include "takings/day_query.h"

#include "common/text_rules.h"
#include "common/typed_text.h"

#include <QRegularExpression>

namespace cuemora {

namespace {

// Full-width digits and signs (an input method's) as their ASCII forms; blanks around trimmed.
QString plainForm(const QString& typed) {
    QString plain = typed;
    for (QChar& c : plain) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFF01 + 0x21));
        else if (c.unicode() == 0x3000)
            c = u' ';
    }
    return plain.trimmed();
}

} // namespace

DayQuery readDayQuery(const QString& typed, const QDate& today) {
    const QString plain = plainForm(typed);
    const QString example = dayText(today);
    if (plain.isEmpty())
        return {std::nullopt, QStringLiteral("请输入要查询的日期，例如%1").arg(example)};
    const struct {
        const char16_t* word;
        int daysBack;
    } words[] = {{u"今天", 0}, {u"今日", 0}, {u"昨天", 1}, {u"昨日", 1}, {u"前天", 2}};
    for (const auto& word : words) {
        if (plain == QStringView(word.word))
            return {today.addDays(-word.daysBack), {}};
    }
    // The day text as the files are named has no leading zeros, but an operator who types
    // 2013年05月20日 means that same day: every form takes them.
    static const QRegularExpression forms[] = {
        QRegularExpression(QStringLiteral("^([0-9]{4})年([0-9]{1,2})月([0-9]{1,2})日$")),
        QRegularExpression(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$")),
        QRegularExpression(QStringLiteral("^([0-9]{4})/([0-9]{1,2})/([0-9]{1,2})$")),
    };
    for (const QRegularExpression& form : forms) {
        const QRegularExpressionMatch match = form.match(plain);
        if (!match.hasMatch())
            continue;
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!date.isValid())
            return {std::nullopt,
                    QStringLiteral("没有这一天：“%1”，请检查月和日").arg(quotedInMessage(typed.trimmed()))};
        return {date, {}};
    }
    return {std::nullopt,
            QStringLiteral("看不懂日期“%1”，请写成%2、%3或%4，也可以写“今天”、“昨天”")
                .arg(quotedInMessage(typed.trimmed()), example, today.toString(QStringLiteral("yyyy-M-d")),
                     today.toString(QStringLiteral("yyyy/M/d")))};
}

} // namespace cuemora
