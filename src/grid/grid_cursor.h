#pragma once

#include <QObject>

namespace cuemora {

class GridStore;

// The operator's place in a grid: the focus cell and what the Enter key does with it. It lives
// beside the grid, not in it, so that nothing the grid does for its data (a save above all) moves
// it; it follows the grid's rows as the old grid control's focus did:
// - rows inserted: it keeps its row and column numbers (it does not move with the rows);
// - a row deleted: with (r, c) the focus before, it becomes (r - 1, c) when r was the last row,
//   else (r, c), and none when that row is a fixed row; so after deleting the focused row the row
//   that took its place has the focus;
// - rows or columns cut away under it, the grid emptied or a file loaded: no focus.
// The views of the register and of the list of goods to sell show the routines' cursor as their
// current cell; any other view keeps one of its own.
class GridCursor : public QObject {
    Q_OBJECT

public:
    explicit GridCursor(GridStore& grid, QObject* parent = nullptr);

    const GridStore& grid() const { return m_grid; }

    int row() const { return m_row; } // -1 when no cell has the focus
    int column() const { return m_column; }
    // Moves the focus to a cell of the grid; (-1, -1), or a cell outside the grid, clears it.
    void setCell(int row, int column);

    // The Enter-key setting: 1 moves the focus one cell right (from the last column to the first
    // data column of the next row), 2 one cell down (from the last row to the first data row of the
    // next column), 3 passes the key on, 0 does nothing. Not kept in the grid file.
    int enterKeySetting() const { return m_enterKey; }
    void setEnterKeySetting(int setting);
    // Runs the Enter key on the focus; true when the grid used the key (settings 0, 1 and 2).
    bool pressEnter();

Q_SIGNALS:
    void moved(int row, int column);

private:
    void rowRemoved();
    void keepWithinGrid();

    GridStore& m_grid;
    int m_row = -1;
    int m_column = -1;
    int m_enterKey = 0;
};

} // namespace cuemora
