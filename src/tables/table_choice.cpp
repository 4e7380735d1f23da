/*
 * Holds the shared opening refusals for routines on picked tables: the type first, then each pick.
 * StillInRegister rechecks one picked number against the live register, since the list it came
 * from may be outdated.
 */
#include "tables/table_choice.h"

namespace cuemora {

bool ChoicesMade(TableType type, std::initializer_list<TablePick> picks, MessageService& messages) {
    if (type == TableType::None) {
        messages.inform(QStringLiteral("请选择类型"));
        return false;
    }
    // Picks are tested in the order given. Only the first missing one is reported, so the operator
    // sees one message per press.
    for (const TablePick& pick : picks) {
        if (!pick.picked) {
            messages.inform(pick.askFor);
            return false;
        }
    }
    return true;
}

bool StillInRegister(const TableRegister& tables, int n, const QString& pickAgain, MessageService& messages) {
    if (tables.isTable(n))
        return true;
    messages.inform(QStringLiteral("这张台已经不在台的列表里了，请重新选择") + pickAgain);
    return false;
}

} // namespace cuemora
