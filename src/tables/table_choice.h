#pragma once

#include "common/messages.h"
#include "tables/table_lists.h"
#include "tables/table_register.h"

#include <QString>

#include <initializer_list>

namespace cuemora {

// A table picked in one of a window's lists, and what the operator is asked for when none is.
struct TablePick {
    bool picked = false;
    QString askFor; // e.g. "请选择空闲的台"
};

// The refusals that every routine on picked tables (opening, checkout, change of table) starts
// with, in this order: a type must be chosen ("请选择类型"), then every table must be picked (the
// first one missing is asked for). False, after telling the operator, when one is not.
bool ChoicesMade(TableType type, std::initializer_list<TablePick> picks, MessageService& messages);

// The list the table was picked in is a snapshot of the moment it dropped down: the table must
// still be one of the register. False, after telling the operator "这张台已经不在台的列表里了，
// 请重新选择" and what to pick again (e.g. "空闲的台"), when it is not.
bool StillInRegister(const TableRegister& tables, int n, const QString& pickAgain, MessageService& messages);

} // namespace cuemora
