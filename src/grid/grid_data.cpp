/*
 * Holds a grid's cells compactly and keeps the bookkeeping that lets freed space be reclaimed.
 * Each row keeps its cells sorted by column as one run of a shared pool, and finding a column is a
 * binary search over that run. A cell's text is an offset into one text store: offsets below the
 * loaded file's size point into the file's bytes, and larger ones point into an arena appended
 * since. Cells that are removed or rewritten leave behind counts of unused cells and unused text
 * bytes, and extras slots go onto a free list for reuse. tidy compares those counts against
 * thresholds and repacks the pool or the texts, which renumbers every run and every text offset.
 */
#include "grid/grid_data.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace cuemora {

bool CellExtras::isDefault() const {
    // Unlike isDefaultOnFile, this counts the selected bit, so a selected cell keeps its extras
    // and stays in the store.
    return state == 0 && isDefaultOnFile();
}

bool CellExtras::isDefaultOnFile() const {
    return picture.isEmpty() && !font && background == kDefaultColour && foreground == kDefaultColour &&
           format == kDefaultTextFormat && margin == kDefaultMargin && stateOnFile() == 0 && keptValue == 0 &&
           imageIndex == -1 && !keptFlag;
}

namespace {

// The comparator for std::lower_bound over a run, which stays valid only while every run is sorted
// by column.
const auto columnLess = [](const HeldCell& held, qint32 column) { return held.column < column; };

// Offsets into the text store are 32 bits wide.
constexpr quint64 kMostTextStore = std::numeric_limits<quint32>::max();

// A pool or an arena is packed once this much of it, and half of it, is unused: small grids are
// never packed, and a large one at most once for every half of it that its changes left behind.
constexpr quint64 kPackCellsFrom = 1024;
constexpr quint64 kPackTextsFrom = 64ULL * 1024;

} // namespace

const HeldCell* GridData::find(qint32 row, qint32 column) const {
    const std::span<const HeldCell> run = rowCells(row);
    const auto it = std::lower_bound(run.begin(), run.end(), column, columnLess);
    return it != run.end() && it->column == column ? &*it : nullptr;
}

HeldCell* GridData::find(qint32 row, qint32 column) {
    const std::span<HeldCell> run = rowCells(row);
    const auto it = std::lower_bound(run.begin(), run.end(), column, columnLess);
    return it != run.end() && it->column == column ? &*it : nullptr;
}

// Returns an index rather than a pointer because growing the pool can reallocate it.
size_t GridData::obtain(qint32 row, qint32 column) {
    GridRow& r = rows[static_cast<size_t>(row)];
    const std::span<HeldCell> run = rowCells(row);
    const auto it = std::lower_bound(run.begin(), run.end(), column, columnLess);
    const size_t at = static_cast<size_t>(it - run.begin());
    if (it != run.end() && it->column == column)
        return r.first + at;
    if (r.count == r.room) {
        // Room doubles, with a floor of 4: a full run of 4 gets room for 8. A run at the end of
        // the pool grows where it is; any other run is copied to the end, and its old room of 4 is
        // counted in unusedCells.
        const quint32 room = std::max<quint32>(4, 2 * r.count);
        if (size_t(r.first) + r.room == cells.size()) {
            cells.resize(size_t(r.first) + room); // the run ends the pool: it grows where it is
        } else {
            const size_t to = cells.size();
            cells.resize(to + room);
            std::copy_n(cells.begin() + r.first, r.count, cells.begin() + static_cast<qsizetype>(to));
            unusedCells += r.room;
            r.first = static_cast<quint32>(to);
        }
        r.room = room;
    }
    HeldCell* held = cells.data() + r.first;
    // The ranges overlap and move right, so the copy runs backwards to open a slot at `at`.
    std::copy_backward(held + at, held + r.count, held + r.count + 1);
    held[at] = HeldCell{};
    held[at].column = column;
    ++r.count;
    return r.first + at;
}

// File bytes are tracked as how much the file still holds (fileTextBytes), while arena bytes are
// tracked as waste (unusedArena). A freed extras slot is reset to the default before it joins the
// free list.
void GridData::forgetCell(const HeldCell& cell) {
    if (cell.textSize > 0) {
        if (cell.textAt < static_cast<quint64>(file.size()))
            fileTextBytes -= cell.textSize;
        else
            unusedArena += cell.textSize;
    }
    if (cell.extras) {
        extras[cell.extras - 1] = CellExtras();
        freeExtras.push_back(cell.extras - 1);
    }
}

void GridData::prune(qint32 row, qint32 column) {
    HeldCell* held = find(row, column);
    if (!held || !holdsNothing(*held))
        return;
    forgetCell(*held);
    GridRow& r = rows[static_cast<size_t>(row)];
    HeldCell* end = cells.data() + r.first + r.count;
    // Shifts the later cells left over the gap; the run's room is unchanged.
    std::copy(held + 1, end, held);
    --r.count;
}

void GridData::pruneRow(qint32 row) {
    const std::span<HeldCell> run = rowCells(row);
    // remove_if keeps the remaining cells in column order, and it forgets each discarded cell
    // inside the predicate so its text and extras are accounted for.
    const auto kept = std::remove_if(run.begin(), run.end(), [this](const HeldCell& held) {
        if (!holdsNothing(held))
            return false;
        forgetCell(held);
        return true;
    });
    rows[static_cast<size_t>(row)].count = static_cast<quint32>(kept - run.begin());
}

void GridData::dropCells(qint32 row, qint32 column) {
    const std::span<HeldCell> run = rowCells(row);
    const auto from = std::lower_bound(run.begin(), run.end(), column, columnLess);
    for (auto it = from; it != run.end(); ++it)
        forgetCell(*it);
    rows[static_cast<size_t>(row)].count = static_cast<quint32>(from - run.begin());
}

bool GridData::setText(HeldCell& cell, QByteArrayView text) {
    const quint64 fileSize = static_cast<quint64>(file.size());
    const bool inArena = cell.textSize > 0 && cell.textAt >= fileSize;
    const quint32 size = static_cast<quint32>(text.size());
    // When the new text is no longer than the old one's arena bytes, it overwrites them in place.
    // An 8-byte text replaced by 6 bytes adds 2 to unusedArena.
    if (inArena && static_cast<quint64>(text.size()) <= cell.textSize) {
        // The clock's seconds keep their length for hours at a time: they are written where the
        // old ones were.
        if (size > 0)
            std::memmove(arena.data() + (cell.textAt - fileSize), text.data(), size);
        else
            cell.textAt = 0;
        unusedArena += cell.textSize - size;
        cell.textSize = size;
        return true;
    }
    // This limit is checked before anything changes, so a false return leaves the cell as it was.
    if (!text.isEmpty() && fileSize + arena.size() + static_cast<quint64>(text.size()) > kMostTextStore)
        return false;
    if (cell.textSize > 0) {
        if (inArena)
            unusedArena += cell.textSize;
        else
            fileTextBytes -= cell.textSize;
    }
    cell.textSize = 0;
    cell.textAt = 0;
    if (text.isEmpty())
        return true;
    // The text may be one of this grid's own, in the arena that is about to grow and move.
    const std::less<const char*> before;
    QByteArray copy;
    // std::less gives a total order on unrelated pointers. The test reaches up to the capacity
    // because the insert below may reallocate the arena and leave the view dangling.
    if (!arena.empty() && !before(text.data(), arena.data()) && before(text.data(), arena.data() + arena.capacity())) {
        copy = text.toByteArray();
        text = copy;
    }
    const size_t at = arena.size();
    arena.insert(arena.end(), text.begin(), text.end());
    // The offset adds the file's size, which is how text() tells arena texts from file texts.
    cell.textAt = static_cast<quint32>(fileSize + at);
    cell.textSize = size;
    return true;
}

CellExtras& GridData::obtainExtras(HeldCell& cell) {
    if (!cell.extras) {
        if (!freeExtras.empty()) {
            // Extras are stored as index + 1, so 0 means the cell has none.
            cell.extras = freeExtras.back() + 1;
            freeExtras.pop_back();
        } else {
            extras.emplace_back();
            cell.extras = static_cast<quint32>(extras.size());
        }
    }
    return extras[cell.extras - 1];
}

void GridData::releaseDefaultExtras(HeldCell& cell) {
    // No reset is needed here, since the slot is already all default.
    if (cell.extras && extras[cell.extras - 1].isDefault()) {
        freeExtras.push_back(cell.extras - 1);
        cell.extras = 0;
    }
}

void GridData::clearCells() {
    for (GridRow& row : rows)
        row.first = row.count = row.room = 0;
    cells = {};
    unusedCells = 0;
    file = QByteArray();
    fileTextBytes = 0;
    arena = {};
    unusedArena = 0;
    extras = {};
    freeExtras = {};
    selected = {};
}

void GridData::tidy() {
    // With 1500 unused cells in a pool of 2800, the count clears 1024 and exceeds 1400, so the
    // pool is packed.
    if (unusedCells >= kPackCellsFrom && unusedCells > cells.size() / 2)
        packCells();
    // A file that is mostly not texts (the pictures of a register, texts that cells no longer
    // have) is not kept for the few texts left in it.
    const bool fileMostlyUnused = !file.isEmpty() && fileTextBytes < static_cast<quint64>(file.size()) / 8;
    if (fileMostlyUnused || (unusedArena >= kPackTextsFrom && unusedArena > arena.size() / 2))
        packTexts();
}

void GridData::packCells() {
    // Each run is packed tight with room equal to its count, so the next obtain on any row moves
    // that run to the end.
    size_t used = 0;
    for (const GridRow& row : rows)
        used += row.count;
    std::vector<HeldCell> packed;
    packed.reserve(used);
    for (GridRow& row : rows) {
        const auto from = cells.begin() + row.first;
        row.first = static_cast<quint32>(packed.size());
        row.room = row.count;
        packed.insert(packed.end(), from, from + row.count);
    }
    cells = std::move(packed);
    unusedCells = 0;
}

void GridData::packTexts() {
    // The texts are read through the old file and arena before either is replaced. Once the file
    // is emptied its size is 0, so the new offsets count from the start of the arena.
    const quint64 arenaTexts = arena.size() - unusedArena;
    std::vector<char> packed;
    packed.reserve(fileTextBytes + arenaTexts);
    for (const GridRow& row : rows) {
        for (HeldCell& held : std::span<HeldCell>(cells.data() + row.first, row.count)) {
            if (held.textSize == 0) {
                // Empty texts point nowhere, because their old offset may lie beyond the new
                // arena.
                held.textAt = 0;
                continue;
            }
            const QByteArrayView bytes = text(held);
            held.textAt = static_cast<quint32>(packed.size());
            packed.insert(packed.end(), bytes.begin(), bytes.end());
        }
    }
    arena = std::move(packed);
    unusedArena = 0;
    file = QByteArray();
    fileTextBytes = 0;
}

} // namespace cuemora
