/*
 * Starts table use, either from a picked free table or from a typed number. Both routes end in
 * StartTable, which writes the start time, the tick, a first second and the in-use picture.
 * Restarting a typed table that is already in use takes two calls: the first returns a
 * confirmation need, and the second, with answers.confirmed, wipes the timing. countSeconds is the
 * clock's tick, adding seconds to every ticked row in one batch.
 */
#include "tables/table_opening.h"

#include "common/text_rules.h"
#include "common/typed_text.h"
#include "tables/table_choice.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace cuemora {

void StartTable(TableRegister& tables, int r, StatusPicture picture, const Clock& clock) {
    GridStore& grid = tables.grid();
    // Seconds start at "1", not "0", so a table opened and closed within the same tick is still
    // charged for some time.
    grid.setCell(r, RegisterColumn::Start, dateTimeToText(clock.now()));
    grid.setChecked(r, RegisterColumn::InUse, true);
    grid.setCell(r, RegisterColumn::Seconds, QStringLiteral("1"));
    tables.showPicture(r, picture);
}

OpenOutcome openChosenTable(TableRegister& tables, TableType type, int chosen, const Clock& clock,
                            MessageService& messages) {
    if (!ChoicesMade(type, {{chosen >= 0, QStringLiteral("请选择空闲的台")}}, messages))
        return {};
    // Refusals after a pick was made return clearList = true, so the operator chooses again from a
    // fresh list.
    if (!StillInRegister(tables, chosen, QStringLiteral("空闲的台"), messages))
        return {false, true, false};
    if (tables.isInUse(chosen)) {
        messages.inform(QStringLiteral("“%1”已经开台了，请重新选择空闲的台").arg(quotedInMessage(tables.name(chosen))));
        return {false, true, false};
    }
    // The picture follows the chosen type button, not the type stored in the register row.
    StartTable(tables, chosen, type == TableType::Billiard ? StatusPicture::BilliardInUse : StatusPicture::MahjongInUse,
               clock);
    return {true, true, false, chosen};
}

int typedTableNumber(const TableRegister& tables, const QString& typed) {
    // The number is truncated toward zero: "3.7" gives 3. Zero, negatives and numbers past
    // tableCount give 0. Table numbers start at 1, so 0 can safely mean "no table".
    const qint64 n = truncateToWhole(textToNumber(typed));
    return tables.isTable(n) ? static_cast<int>(n) : 0;
}

QString noSuchTableMessage(const QString& typed) {
    return QStringLiteral("没有序号为“%1”的台，请输入台的序号").arg(quotedInMessage(typed));
}

OpenOutcome openTypedTable(TableRegister& tables, const QString& typed, const Clock& clock, MessageService& messages,
                           const DeskAnswers& answers, const std::function<bool(int)>& mayStartAfresh) {
    if (typed.isEmpty()) {
        messages.inform(QStringLiteral("请输入序号"));
        return {};
    }
    const int n = typedTableNumber(tables, typed);
    if (n == 0) {
        messages.inform(noSuchTableMessage(typed));
        return {};
    }
    const bool afresh = tables.isInUse(n);
    if (afresh) {
        // Without confirmation, nothing is changed. The question, with No as its default, goes
        // back as the outcome's need, and the window calls again once the operator answers Yes.
        if (!answers.confirmed) {
            Message question{
                QStringLiteral("第%1台（%2）正在使用中。\r\n重新开台会从头计时，已用的时间就没有了。是否重新开台？")
                    .arg(n)
                    .arg(quotedInMessage(tables.name(n))),
                MessageButtons::YesNo, MessageIcon::Question};
            question.defaultButton = MessageButton::No;
            OpenOutcome waiting;
            waiting.need = DeskNeed::confirmation(std::move(question));
            return waiting;
        }
        // A veto returns the empty outcome, so the table keeps its time and the number box keeps
        // its text.
        if (mayStartAfresh && !mayStartAfresh(n))
            return {};
    }
    // The old count is read before StartTable overwrites it with "1", so the caller can still
    // report it.
    const QString wiped = afresh ? tables.grid().cellText(n, RegisterColumn::Seconds) : QString();
    StartTable(tables, n, statusPictureFor(tables.type(n), true), clock);
    // A typed start clears the number box but not the free-table list.
    return {true, false, true, n, afresh, wiped};
}

namespace {

// The seconds as the clock writes them are plain digits, read here without the general rule of
// text to number; up to 15 digits the two read the same (a double holds them exactly). Any other
// text (typed into a file by hand, or beyond that length) goes by the rule.
qint64 secondsUsed(QByteArrayView text) {
    // A double holds up to 15 decimal digits exactly, so below that length from_chars gives the
    // same value as the general rule, without its cost. For example, "120" becomes 120 directly,
    // while "12.5", "" or a 16-digit text go through textToNumber.
    constexpr qsizetype kExactDigits = 15;
    if (!text.isEmpty() && text.size() <= kExactDigits &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        qint64 value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    return truncateToWhole(textToNumber(text));
}

} // namespace

void countSeconds(TableRegister& tables, qint64 seconds) {
    // Zero or negative amounts are ignored, so the clock can never lower a count.
    if (seconds <= 0)
        return;
    GridStore& grid = tables.grid();
    // 24 characters hold any qint64 in decimal, including its sign.
    char text[24];
    // Every table's new count is one change to the views, over the rows whose count moved.
    grid.rewriteTexts(RegisterColumn::Seconds, 1, [&](int row, QByteArrayView count) -> std::optional<QByteArrayView> {
        // Free rows return nullopt and stay untouched.
        if (!grid.isChecked(row, RegisterColumn::InUse))
            return std::nullopt;
        const qint64 used = secondsUsed(count);
        // The sum saturates at the qint64 maximum instead of overflowing. A row already at the
        // maximum then gives counted == used and is skipped as unchanged.
        const qint64 counted =
            used > std::numeric_limits<qint64>::max() - seconds ? std::numeric_limits<qint64>::max() : used + seconds;
        if (counted == used)
            return std::nullopt;
        const auto written = std::to_chars(text, text + sizeof text, counted);
        return QByteArrayView(text, written.ptr - text);
    });
}

} // namespace cuemora
