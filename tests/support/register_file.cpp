/*
 * Fills a test register grid one row per table and saves it into the data directory. After the
 * rows are filled, the grid is renumbered and its pictures refreshed before the save. The short
 * overload only packs its arguments into a RegisterFile. allTables builds the in-use list that
 * opens every table.
 */
#include "support/register_file.h"

#include "tables/table_register.h"

namespace cuemora::testing {

// Leaves the seconds default of RegisterFile in place, so table n gets 60·n seconds; table 3 gets
// 180.
bool writeRegisterFile(const DataDirectory& data, int tables, const QList<int>& inUse, const QString& start) {
    RegisterFile file;
    file.tables = tables;
    file.inUse = inUse;
    file.start = start;
    return writeRegisterFile(data, file);
}

bool writeRegisterFile(const DataDirectory& data, const RegisterFile& file) {
    TableRegister tables;
    GridStore& grid = tables.grid();
    for (int n = 1; n <= file.tables; ++n) {
        grid.insertRow();
        // Rows are numbered from 1 like the tables, and odd numbers take billiardType, so tables 1
        // and 3 are billiard and table 2 is mahjong.
        grid.setCell(n, RegisterColumn::Type, n % 2 ? billiardType() : mahjongType());
        grid.setCell(n, RegisterColumn::Name, QString::number(n) + QStringLiteral("号大厅"));
        grid.setCell(n, RegisterColumn::Price, QStringLiteral("20"));
        grid.setCell(n, RegisterColumn::Rate, QStringLiteral("10"));
        // Tables not in inUse keep their Start and Seconds cells unset. Numbers in inUse above
        // `tables` never match a row and are ignored.
        if (file.inUse.contains(n)) {
            grid.setCell(n, RegisterColumn::Start, file.start);
            grid.setCell(n, RegisterColumn::Seconds, QString::number(file.seconds(n)));
            grid.setChecked(n, RegisterColumn::InUse, true);
        }
    }
    tables.RenumberTables();
    tables.RefreshPictures();
    return tables.SaveRegister(data);
}

QList<int> allTables(int n) {
    QList<int> numbers;
    numbers.reserve(n);
    for (int k = 1; k <= n; ++k)
        numbers.append(k);
    return numbers;
}

} // namespace cuemora::testing
