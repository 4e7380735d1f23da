/*
 * Reads the room's price rules from a line-based text, writes a book back in the same forms, and
 * checks single typed values of a rule. readTariffText takes one line at a time: a # starts a
 * remark, whitespace collapses to single spaces, and the first word chooses the form. A section
 * header ([桌球台], [麻雀台] or [第N台]) sets the Tariff that later rule lines fill, while the weekend,
 * holiday and package lines go to the book whatever the section. The first line that does not read
 * stops the reading, with the line's 1-based number and the reason. The readRule functions apply
 * the same readers to one value each and put the reason in *why.
 */
#include "checkout/tariff_text.h"

#include "common/text_rules.h"
#include "common/typed_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace cuemora {

namespace {

// Indexed in the order of the DayKind values, so the position of a name is the kind of day its
// line fills, both when read and when written.
const QStringList kDayNames{QStringLiteral("平日"), QStringLiteral("周末"), QStringLiteral("节假日")};

// A time of a rule: "18:00" (or with a full-width colon). "24:00" is the midnight that ends a day and
// is taken only where a time ends (a slot's end, a night's last opening time, its end): as a start
// it would name no minute of the day. It is kept as 1440, so that it is written back as typed.
std::optional<MinuteOfDay> readTime(const QString& text, TimeEnd end) {
    // Hours of one or two digits, minutes of two, and an ASCII or a full-width colon: "7:05" gives
    // 425, while "7:5" and "07.05" do not read.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})[:：](\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    // Hours up to 24 are let through only for 24:00, so "24:30" and "12:60" fail. 24:00 itself is
    // kept as 1440.
    if (minutes > 59 || hours > 24 || (hours == 24 && minutes != 0))
        return std::nullopt;
    // As a start, 24:00 fails here. isMidnightAsStart lets the callers say why.
    if (hours == 24 && end == TimeEnd::Start)
        return std::nullopt;
    return hours * 60 + minutes;
}

bool isMidnightAsStart(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^24[:：]00$"));
    return form.match(text).hasMatch();
}

// Exactly one '-' between two times. The end may be at or before the start: "18:00-02:00" gives
// (1080, 120), which the pricer takes as a slot that runs past midnight.
std::optional<std::pair<MinuteOfDay, MinuteOfDay>> readSpan(const QString& text) {
    const QStringList ends = text.split(u'-');
    if (ends.size() != 2)
        return std::nullopt;
    const auto from = readTime(ends.at(0), TimeEnd::Start);
    const auto to = readTime(ends.at(1), TimeEnd::End);
    if (!from || !to)
        return std::nullopt;
    return std::pair{*from, *to};
}

// Used only after a span has failed to read, to pick the message about 24:00 over the general one.
bool spanStartsAtMidnightAsEnd(const QString& text) {
    const QStringList ends = text.split(u'-');
    return ends.size() == 2 && isMidnightAsStart(ends.at(0));
}

const QString kStartAt24 = QStringLiteral("24:00 是一天结束的半夜，只能写在结束的时间；从半夜开始写 00:00");

// A price or an amount: a plain decimal number, not negative, at most two places, within reason.
std::optional<double> readMoney(const QString& text) {
    // Up to seven whole digits and one or two decimals, with no sign or exponent. The most it
    // allows is 9999999.99, and "5." or ".5" fail.
    static const QRegularExpression form(QStringLiteral("^\\d{1,7}(\\.\\d{1,2})?$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

std::optional<int> readWhole(const QString& text, int least, int most) {
    // The five-digit form keeps toInt within range before the bounds are checked.
    static const QRegularExpression form(QStringLiteral("^\\d{1,5}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < least || value > most)
        return std::nullopt;
    return value;
}

// Both words must be known, or there is no rule: "角" with "四舍五入" reads as Jiao, HalfUp.
std::optional<MoneyRule> readRounding(const QString& step, const QString& how) {
    MoneyRule rule;
    if (step == u"分")
        rule.step = MoneyStep::WholeFen;
    else if (step == u"角")
        rule.step = MoneyStep::Jiao;
    else if (step == u"元")
        rule.step = MoneyStep::Yuan;
    else
        return std::nullopt;
    if (how == u"四舍五入")
        rule.how = MoneyRounding::HalfUp;
    else if (how == u"抹零")
        rule.how = MoneyRounding::Down;
    else
        return std::nullopt;
    return rule;
}

QString timeText(MinuteOfDay minute) {
    // Each part is zero-padded to two places, so 1440 writes as "24:00" and reads back as the same
    // end.
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString moneyText(double amount) {
    return realToText(amount);
}

QString roundingText(MoneyRule rule) {
    const QString step = rule.step == MoneyStep::WholeFen ? QStringLiteral("分")
                         : rule.step == MoneyStep::Jiao   ? QStringLiteral("角")
                                                          : QStringLiteral("元");
    // Gives the two words readRounding expects, so a written rounding line reads back.
    return step + u' ' + (rule.how == MoneyRounding::HalfUp ? QStringLiteral("四舍五入") : QStringLiteral("抹零"));
}

// Writes only what differs from a default-built Tariff, which the reader starts each section from.
// Slots go out in list order, which matters because the first covering slot prices a time.
void writeTariff(QStringList& lines, const Tariff& t) {
    for (int kind = 0; kind < dayKindCount; ++kind) {
        const DaySchedule& day = t.days[std::size_t(kind)];
        for (const TimeSlot& slot : day.slots)
            lines.append(QStringLiteral("%1 %2-%3 %4")
                             .arg(kDayNames.at(kind), timeText(slot.from), timeText(slot.to), moneyText(slot.price)));
        if (day.night.enabled)
            lines.append(QStringLiteral("包夜 %1 %2-%3 到 %4 %5")
                             .arg(kDayNames.at(kind), timeText(day.night.openFrom), timeText(day.night.openTo),
                                  timeText(day.night.until), moneyText(day.night.price)));
    }
    if (t.unitMinutes != 1 || t.unitRounding != UnitRounding::Started)
        lines.append(QStringLiteral("计费单位 %1 %2")
                         .arg(t.unitMinutes)
                         .arg(t.unitRounding == UnitRounding::Started ? QStringLiteral("不足也算")
                                                                      : QStringLiteral("四舍五入")));
    if (t.freeMinutes > 0)
        lines.append(QStringLiteral("免费 %1").arg(t.freeMinutes));
    if (t.minimumCharge > 0)
        lines.append(QStringLiteral("起步价 ") + moneyText(t.minimumCharge));
    if (t.minimumMinutes > 0)
        lines.append(QStringLiteral("最少分钟 %1").arg(t.minimumMinutes));
    if (t.timeRounding.step != MoneyStep::None)
        lines.append(QStringLiteral("时间费取整 ") + roundingText(t.timeRounding));
    if (t.billRounding.step != MoneyStep::None)
        lines.append(QStringLiteral("总额取整 ") + roundingText(t.billRounding));
}

} // namespace

TariffTextResult readTariffText(const QString& text) {
    TariffTextResult result;
    TariffBook& book = result.book;
    // Null until the first section header, so a rule line before any header fails.
    Tariff* current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // A # anywhere starts a remark, so a package name may not hold one.
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line.truncate(hash);
        // simplified() trims and collapses runs of whitespace, a carriage return at the line's end
        // among them. The split below then yields non-empty words, and words.first() exists.
        line = line.simplified();
        if (line.isEmpty())
            continue;
        const QString quoted = quotedInMessage(line);
        // Sets the error only. Each caller returns straight after, leaving the book as it was read
        // so far.
        const auto fail = [&](const QString& why) {
            result.error = QStringLiteral("第%1行“%2”：%3").arg(QString::number(i + 1), quoted, why);
        };
        const QStringList words = line.split(u' ');
        const QString& head = words.first();

        if (head.startsWith(u'[')) {
            static const QRegularExpression table(QStringLiteral("^\\[第(\\d{1,5})台\\]$"));
            if (const QRegularExpressionMatch match = table.match(line); match.hasMatch()) {
                const int n = match.captured(1).toInt();
                // The pattern lets "0" and "00" through, so zero is refused here.
                if (n < 1) {
                    fail(QStringLiteral("台号从1开始"));
                    return result;
                }
                // Creates an empty Tariff for the number if there is none. A repeated header
                // returns to the same Tariff and adds to it.
                current = &book.byTable[n];
            } else if (line == u"[桌球台]" || line == u"[麻雀台]") {
                // The key is the name without its brackets.
                current = &book.byType[line.mid(1, line.size() - 2)];
            } else {
                fail(QStringLiteral("只能写 [桌球台]、[麻雀台] 或 [第N台]"));
                return result;
            }
            continue;
        }
        if (head == u"周末是") {
            // The line replaces the whole weekend: "周末是 5 6 7" gives Friday to Sunday, and the
            // word alone leaves no weekend days.
            QSet<int> days;
            for (qsizetype w = 1; w < words.size(); ++w) {
                const auto day = readWhole(words.at(w), 1, 7);
                if (!day) {
                    fail(QStringLiteral("星期几写 1 到 7（1是星期一，7是星期日）"));
                    return result;
                }
                days.insert(*day);
            }
            book.calendar.weekendDays = days;
            continue;
        }
        if (head == u"节假日期") {
            // Holiday lines add to the set, so the dates may spread over several lines. Only the
            // padded yyyy-MM-dd form reads.
            for (qsizetype w = 1; w < words.size(); ++w) {
                const QDate day = QDate::fromString(words.at(w), QStringLiteral("yyyy-MM-dd"));
                if (!day.isValid()) {
                    fail(QStringLiteral("日期写成 2027-01-01 这样"));
                    return result;
                }
                book.calendar.holidays.insert(day);
            }
            continue;
        }
        if (head == u"套餐") {
            // Exactly four words, with the name as the second, and minutes from 1 to 1440. Each
            // line appends a package, even for a name already listed.
            const auto minutes = words.size() == 4 ? readWhole(words.at(2), 1, 24 * 60) : std::nullopt;
            const auto price = words.size() == 4 ? readMoney(words.at(3)) : std::nullopt;
            if (!minutes || !price) {
                fail(QStringLiteral("写成“套餐 名称 分钟数 价格”，例如“套餐 2小时50元 120 50”"));
                return result;
            }
            book.packages.append(Package{words.at(1), *minutes, *price});
            continue;
        }
        if (current == nullptr) {
            fail(QStringLiteral("价格规则前面要先写是哪种台或哪张台，例如 [桌球台]"));
            return result;
        }
        if (const qsizetype kind = kDayNames.indexOf(head); kind >= 0) {
            // Exactly three words. Each line appends a slot to its kind of day, in the order the
            // lines are read.
            const auto span = words.size() == 3 ? readSpan(words.at(1)) : std::nullopt;
            const auto price = words.size() == 3 ? readMoney(words.at(2)) : std::nullopt;
            if (!span && words.size() == 3 && spanStartsAtMidnightAsEnd(words.at(1))) {
                fail(kStartAt24);
                return result;
            }
            if (!span || !price) {
                fail(QStringLiteral("写成“平日 10:00-18:00 20”：哪种日子、从几点到几点、每小时多少元"));
                return result;
            }
            current->days[std::size_t(kind)].slots.append(TimeSlot{span->first, span->second, *price});
            continue;
        }
        if (head == u"包夜") {
            // Six words are checked first so that the later at(2) to at(5) stay in range. A kind
            // of -1 leaves every part unread, and the line fails.
            const qsizetype kind = words.size() == 6 ? kDayNames.indexOf(words.at(1)) : -1;
            const auto span = kind >= 0 ? readSpan(words.at(2)) : std::nullopt;
            const auto until = kind >= 0 && words.at(3) == u"到" ? readTime(words.at(4), TimeEnd::End) : std::nullopt;
            const auto price = kind >= 0 ? readMoney(words.at(5)) : std::nullopt;
            if (!span && kind >= 0 && spanStartsAtMidnightAsEnd(words.at(2))) {
                fail(kStartAt24);
                return result;
            }
            if (!span || !until || !price) {
                fail(QStringLiteral("写成“包夜 平日 22:00-02:00 到 08:00 80”"));
                return result;
            }
            // A later 包夜 line for the same kind of day replaces the earlier night.
            current->days[std::size_t(kind)].night = NightRule{true, span->first, span->second, *until, *price};
            continue;
        }
        if (head == u"计费单位") {
            // The unit and its rounding are set together, and both must read.
            const auto unit = words.size() == 3 ? readWhole(words.at(1), 1, 24 * 60) : std::nullopt;
            const bool started = words.size() == 3 && words.at(2) == u"不足也算";
            const bool nearest = words.size() == 3 && words.at(2) == u"四舍五入";
            if (!unit || (!started && !nearest)) {
                fail(QStringLiteral("写成“计费单位 15 不足也算”或“计费单位 15 四舍五入”（分钟，1 到 1440）"));
                return result;
            }
            current->unitMinutes = *unit;
            current->unitRounding = started ? UnitRounding::Started : UnitRounding::Nearest;
            continue;
        }
        if (head == u"免费" || head == u"最少分钟") {
            // Zero reads and switches the free or least minutes off; the writer then leaves the
            // line out.
            const auto minutes = words.size() == 2 ? readWhole(words.at(1), 0, 24 * 60) : std::nullopt;
            if (!minutes) {
                fail(QStringLiteral("写分钟数，0 到 1440"));
                return result;
            }
            (head == u"免费" ? current->freeMinutes : current->minimumMinutes) = *minutes;
            continue;
        }
        if (head == u"起步价") {
            const auto amount = words.size() == 2 ? readMoney(words.at(1)) : std::nullopt;
            if (!amount) {
                fail(QStringLiteral("写元数，例如“起步价 10”"));
                return result;
            }
            current->minimumCharge = *amount;
            continue;
        }
        if (head == u"时间费取整" || head == u"总额取整") {
            const auto rule = words.size() == 3 ? readRounding(words.at(1), words.at(2)) : std::nullopt;
            if (!rule) {
                fail(QStringLiteral("写成“%1 角 四舍五入”：分、角或元，四舍五入或抹零").arg(head));
                return result;
            }
            (head == u"时间费取整" ? current->timeRounding : current->billRounding) = *rule;
            continue;
        }
        fail(QStringLiteral("看不懂这一行"));
        return result;
    }
    // Reaching the end leaves result.error as it was built, since no line set it.
    return result;
}

QString tariffText(const TariffBook& book) {
    QStringList lines;
    // The default weekend (6 and 7) is left out because reading starts from it. Other sets go out
    // sorted, since a QSet has no order.
    if (book.calendar.weekendDays != Calendar{}.weekendDays) {
        QList<int> days(book.calendar.weekendDays.cbegin(), book.calendar.weekendDays.cend());
        std::sort(days.begin(), days.end());
        QStringList texts;
        for (int day : days)
            texts.append(QString::number(day));
        lines.append(QStringLiteral("周末是 ") + texts.join(u' '));
    }
    if (!book.calendar.holidays.isEmpty()) {
        QList<QDate> days(book.calendar.holidays.cbegin(), book.calendar.holidays.cend());
        std::sort(days.begin(), days.end());
        QStringList texts;
        for (const QDate& day : days)
            texts.append(day.toString(QStringLiteral("yyyy-MM-dd")));
        lines.append(QStringLiteral("节假日期 ") + texts.join(u' '));
    }
    // Packages come before the sections because they belong to the book, not to a Tariff. QMap
    // gives the types and the tables in key order.
    for (const Package& package : book.packages)
        lines.append(QStringLiteral("套餐 %1 %2 %3")
                         .arg(package.name, QString::number(package.minutes), moneyText(package.price)));
    for (auto it = book.byType.cbegin(); it != book.byType.cend(); ++it) {
        // Even an empty Tariff gets its header line, so the section survives a round trip.
        lines.append(u'[' + it.key() + u']');
        writeTariff(lines, it.value());
    }
    for (auto it = book.byTable.cbegin(); it != book.byTable.cend(); ++it) {
        lines.append(QStringLiteral("[第%1台]").arg(it.key()));
        writeTariff(lines, it.value());
    }
    // A final newline is added only when something was written, so an empty book gives the empty
    // text.
    return lines.join(u'\n') + (lines.isEmpty() ? QString() : QStringLiteral("\n"));
}

// why must not be null, since it is written whenever no time is returned. An empty field, a 24:00
// start and any other bad text each get their own reason.
std::optional<MinuteOfDay> readRuleTime(const QString& typed, TimeEnd end, QString* why) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        *why = QStringLiteral("没有填时间");
        return std::nullopt;
    }
    if (const auto time = readTime(text, end))
        return time;
    *why = end == TimeEnd::Start && isMidnightAsStart(text)
               ? kStartAt24
               : (end == TimeEnd::Start ? QStringLiteral("写成 10:00 这样的时间，00:00 到 23:59")
                                        : QStringLiteral("写成 18:00 这样的时间，00:00 到 24:00"));
    return std::nullopt;
}

std::optional<double> readRuleAmount(const QString& typed, QString* why) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        *why = QStringLiteral("没有填元数");
        return std::nullopt;
    }
    if (const auto amount = readMoney(text))
        return amount;
    *why = QStringLiteral("写元数，例如 20 或 12.5：不能是负数，最多两位小数，不超过9999999.99");
    return std::nullopt;
}

std::optional<int> readRuleMinutes(const QString& typed, int least, int most, QString* why) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        *why = QStringLiteral("没有填分钟数");
        return std::nullopt;
    }
    if (const auto minutes = readWhole(text, least, most))
        return minutes;
    *why = QStringLiteral("写%1到%2之间的整数分钟").arg(least).arg(most);
    return std::nullopt;
}

std::optional<QString> readPackageName(const QString& typed, QString* why) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        *why = QStringLiteral("没有填名称");
        return std::nullopt;
    }
    // The name is one word of the rules' text: a space would split it, a "#" would start a remark.
    for (const QChar c : text) {
        if (c.isSpace() || c == u'#' || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            *why = QStringLiteral("名称里不能有空格、#号或控制字符");
            return std::nullopt;
        }
    }
    // The length counts UTF-16 code units, so a character outside the Basic Multilingual Plane
    // takes two of the 40.
    if (text.size() > 40) {
        *why = QStringLiteral("名称最多40个字");
        return std::nullopt;
    }
    return text;
}

std::optional<QSet<QDate>> readHolidayDates(const QString& typed, QString* why) {
    QSet<QDate> days;
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // Dates may be split by whitespace, commas, 、 or semicolons, ASCII or full-width, and a run of
    // them counts once. An empty text gives an empty set and no error.
    for (const QString& word : typed.split(QRegularExpression(QStringLiteral("[\\s,，、;；]+")), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = form.match(word);
        // Unlike the rules' text, one-digit months and days read here: "2027-1-1" is the first of
        // January. "2027-02-30" fails because QDate finds it invalid.
        const QDate day = match.hasMatch()
                              ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
                              : QDate();
        if (!day.isValid()) {
            *why = QStringLiteral("“%1”不是日期：写成 2027-01-01 这样，几个日期用空格隔开").arg(quotedInMessage(word));
            return std::nullopt;
        }
        days.insert(day);
    }
    return days;
}

// The same HH:mm text the rules' lines use, with 1440 as 24:00.
QString ruleTimeText(MinuteOfDay minute) {
    return timeText(minute);
}

} // namespace cuemora
