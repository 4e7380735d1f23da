#include "grid/grid_cursor.h"

#include "grid/grid_store.h"

#include <algorithm>

namespace cuemora {

GridCursor::GridCursor(GridStore& grid, QObject* parent)
    : QObject(parent)
    , m_grid(grid) {
    connect(&grid, &QAbstractItemModel::rowsRemoved, this, &GridCursor::rowRemoved);
    connect(&grid, &QAbstractItemModel::modelReset, this, &GridCursor::keepWithinGrid);
    connect(&grid, &GridStore::replaced, this, [this] { setCell(-1, -1); });
}

void GridCursor::setCell(int row, int column) {
    if (row < 0 || column < 0 || row >= m_grid.rowCount() || column >= m_grid.columnCount())
        row = column = -1;
    if (row == m_row && column == m_column)
        return;
    m_row = row;
    m_column = column;
    Q_EMIT moved(row, column);
}

void GridCursor::rowRemoved() {
    // The grid deletes one row at a time: the last row before it was the row count now.
    if (m_row < 0)
        return;
    const int lastRow = m_grid.rowCount();
    const int row = m_row == lastRow ? m_row - 1 : m_row;
    if (row < m_grid.fixedRowCount())
        setCell(-1, -1);
    else
        setCell(row, m_column);
}

void GridCursor::keepWithinGrid() {
    setCell(m_row, m_column);
}

void GridCursor::setEnterKeySetting(int setting) {
    if (setting >= 0 && setting <= 3)
        m_enterKey = setting;
}

bool GridCursor::pressEnter() {
    const int rows = m_grid.rowCount();
    const int columns = m_grid.columnCount();
    const int r = m_row;
    const int c = m_column;
    switch (m_enterKey) {
    case 1: // one cell right, from the last column to the first data column of the next row
        if (r < 0)
            return true;
        if (c + 1 < columns)
            setCell(r, c + 1);
        else if (r + 1 < rows)
            setCell(r + 1, std::min(m_grid.fixedColumnCount(), columns - 1));
        return true;
    case 2: // one cell down, from the last row to the first data row of the next column
        if (r < 0)
            return true;
        if (r + 1 < rows)
            setCell(r + 1, c);
        else if (c + 1 < columns)
            setCell(std::min(m_grid.fixedRowCount(), rows - 1), c + 1);
        return true;
    case 3:
        return false;
    default:
        return true;
    }
}

} // namespace cuemora
