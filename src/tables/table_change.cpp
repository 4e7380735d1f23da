/*
 * Moves a running table's guests to a free table. moveGuestsToTable first lets ChoicesMade refuse
 * a missing type or pick. It then has staleReason check both picks against the live register, and
 * only after that does MoveGuests copy the guest columns and swap the in-use ticks. The pictures
 * are refreshed last. The outcome tells the window what to do with its lists: {} when a pick is
 * missing (lists kept), {false, true} when a pick went stale, and {true, true} after a move.
 */
#include "tables/table_change.h"

#include "common/typed_text.h"
#include "tables/table_choice.h"

namespace cuemora {

namespace {

// The columns that travel with the guests; price and rate stay with their table.
constexpr int kMovingColumns[] = {RegisterColumn::Start, RegisterColumn::Seconds, RegisterColumn::GoodsNames,
                                  RegisterColumn::GoodsTotal};

// Checks run in this order, and the first that fails names the reason. Existence is checked first,
// so name() is only read for rows that exist. The empty text means the move may go ahead. For
// example, from = 4 and to = 4 gives the same-table message, even though table 4 is in use.
QString staleReason(const TableRegister& tables, int from, int to) {
    if (!tables.isTable(from) || !tables.isTable(to))
        return QStringLiteral("选择的台已经不在台的列表里了");
    if (from == to)
        return QStringLiteral("现在用的台和要换的台是同一张台“%1”").arg(quotedInMessage(tables.name(from)));
    if (!tables.isInUse(from))
        return QStringLiteral("“%1”已经结账，没有在使用").arg(quotedInMessage(tables.name(from)));
    if (tables.isInUse(to))
        return QStringLiteral("“%1”已经有人在使用").arg(quotedInMessage(tables.name(to)));
    return {};
}

} // namespace

ChangeOutcome moveGuestsToTable(TableRegister& tables, TableType type, int from, int to, MessageService& messages) {
    if (!ChoicesMade(
            type,
            {{from >= 0, QStringLiteral("请选择现在用的台号")}, {to >= 0, QStringLiteral("请选择现在要换的台号")}},
            messages))
        return {};
    const QString reason = staleReason(tables, from, to);
    // A stale pick means both dropdown snapshots are outdated, so the outcome asks for both lists
    // to be emptied and picked again.
    if (!reason.isEmpty()) {
        messages.inform(reason + QStringLiteral("，没有换台。请重新选择。"));
        return {false, true};
    }
    MoveGuests(tables, from, to);
    tables.RefreshPictures();
    return {true, true};
}

void MoveGuests(TableRegister& tables, int from, int to) {
    GridStore& grid = tables.grid();
    // Each moving column is copied as raw text. A missing source cell writes empty bytes, so
    // nothing left over in `to` survives the move.
    for (int c : kMovingColumns)
        grid.setCell(to, c, CellKind::Text, grid.cell(from, c) ? grid.cell(from, c)->text : QByteArray());
    // `to` is filled and ticked before `from` is cleared. Price and rate are not touched, so the
    // guests are charged at the new table's price and rate.
    grid.setChecked(to, RegisterColumn::InUse, true);
    for (int c : kMovingColumns)
        grid.setCell(from, c, QString());
    grid.setChecked(from, RegisterColumn::InUse, false);
}

} // namespace cuemora
