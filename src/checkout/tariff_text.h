#pragma once

#include "checkout/tariff.h"

#include <QString>

#include <optional>

namespace cuemora {

// The room's price rules as the operator writes them on the setup page, one rule a line:
//
//   周末是 6 7                          the days of the week that are the weekend (1 Monday, 7 Sunday)
//   节假日期 2027-01-01 2027-10-01      dates that are holidays
//   套餐 2小时50元 120 50               prepaid time on sale: name, minutes, price
//   [桌球台]                            the rules below are those of a table type, or of one table:
//   [第3台]                             [第3台]
//   平日 10:00-18:00 20                 a slot: the kind of day (平日, 周末, 节假日), from-to, 元 an hour
//   平日 18:00-02:00 30                 a slot past midnight belongs to the day it starts on
//   包夜 平日 22:00-02:00 到 08:00 80   opened within the window: 80 until 08:00, then the slots
//   计费单位 15 不足也算                or 四舍五入: every 15 minutes
//   免费 5                              minutes before the first unit
//   起步价 10                           the least time charge, 元; or 最少分钟 60
//   时间费取整 角 四舍五入              the time charge to the 分, 角 or 元, 四舍五入 or 抹零
//   总额取整 元 抹零                    the whole bill
//
// Blank lines and lines from "#" on are left alone.
struct TariffTextResult {
    TariffBook book;
    QString error; // the first line that cannot be read and why; empty when every line was read
};

TariffTextResult readTariffText(const QString& text);

// The rules written out in the form above, so that reading them gives them back.
QString tariffText(const TariffBook& book);

// The checks of single fields of the rules, as the setup page's form asks them and the text above
// reads them. Each answers the value, or nothing with the reason in `why` (the program's Chinese,
// to follow the name of the field). Surrounding blanks are let go.
//
// A time "18:00" is a minute of the day. "24:00" is the midnight that ends a day: it is taken where a
// time ends (a slot's end, the last time a night opens, the night's end) and kept as 1440, so that
// it is written back as typed; as a start it names no minute and is refused with the reason.
enum class TimeEnd { Start, End };
std::optional<MinuteOfDay> readRuleTime(const QString& text, TimeEnd end, QString* why);
// 元: a plain decimal, not negative, at most two places, below 10,000,000.
std::optional<double> readRuleAmount(const QString& text, QString* why);
// Whole minutes from `least` to `most`.
std::optional<int> readRuleMinutes(const QString& text, int least, int most, QString* why);
// The name of prepaid time: one word (no blank, no "#", no control character), at most 40 characters.
std::optional<QString> readPackageName(const QString& text, QString* why);
// Holiday dates "2027-01-01 2027-10-01", parted by blanks or commas; none is the empty set.
std::optional<QSet<QDate>> readHolidayDates(const QString& text, QString* why);
// A time as the rules write it: "08:00", "24:00" for 1440.
QString ruleTimeText(MinuteOfDay minute);

} // namespace cuemora
