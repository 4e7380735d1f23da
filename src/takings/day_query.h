#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace cuemora {

// The day that the query box of "营业统计" names, or why it names none.
struct DayQuery {
    std::optional<QDate> day;
    QString refusal; // in the operator's words; empty when a day was read
};

// Reads the query box as the desk writes a day: the day text 2026年12月9日 (the form of the takings
// files' names, or with leading zeros: 2026年01月09日), 2026-12-09 or 2026-12-9, 2026/12/9, and the words 今天, 昨天
// and 前天 (`today` counted back). Blanks around the text do not count, and digits and signs typed full width read as
// their plain forms. Anything else, and a date that does not exist (2026年2月30日), is refused: a day read wrongly
// would show a day of takings as a day of 0.
DayQuery readDayQuery(const QString& typed, const QDate& today);

} // namespace cuemora
