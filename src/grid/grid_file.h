#pragma once

#include "grid/grid_data.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace cuemora {

// The grid file codec: grid data to and from the bytes of a grid file, versions 1 to 6, within the
// bounds below. It knows no path and no device; grid/grid_file_io.h takes the bytes to and from
// the disk, and GridStore shows the data.

namespace gridfile {

// The bounds of a grid that the store reads, holds and writes. No room's file comes near them (a
// register of 1,000 tables is 1,001 rows of 11 columns with 1,000 pictures of 3,126 bytes, about
// 3 MB; a busy day's takings a few thousand rows), yet a damaged or hostile file stays within what
// the program can hold and draw at once. A file beyond them is refused like a damaged one, before
// anything is allocated for it, and the store never writes one, so that every file it saves loads
// back.
//
// A whole file, ten times that register: what all the texts, pictures and override lists together
// cost, and what is read before a byte of it is looked at.
constexpr qint64 kLargestFile = qint64(32) << 20;
// A thousand times the rows of that register; at the views' 1,000 pixels at most a row (or a
// column), the whole grid still measures within the 2^31 pixels a view can address.
constexpr qint32 kMostRows = 1'000'000;
constexpr qint32 kMostColumns = 1'000'000;
// Ten times the pictures of that register, as the cells keep them (24-bit BMP images); what one
// file's pictures cost in memory, and again on screen.
constexpr qint64 kMostPictureBytes = qint64(32) << 20;
// The text of one cell: 32,768 Chinese characters. The longest text the program writes is the list
// of goods put on a table's account; a version 1 to 5 file holds 255 bytes.
constexpr qint64 kMostTextBytes = qint64(64) << 10;

// The version of the files the store writes.
constexpr int kWrittenVersion = 6;

// Why a file of more than kLargestFile bytes is refused.
QString fileTooLarge();

// The bytes of a version-6 grid file. `gridFont` is the font a cell's own font is compared with;
// `stripes`, when given, is the background of every data cell that holds something (the file keeps
// the line colour where the grid has cells, and none for the empty ones).
QByteArray write(const GridData& grid, const LogFont& gridFont, const std::optional<Stripes>& stripes);
// The same for a save: empty, with the reason in `beyond`, for a grid that the store could not read
// back (more rows or columns, a longer text or more pictures than a grid file may hold, or a file
// larger than kLargestFile). A grid of too many rows, columns or pictures is not even written.
QByteArray writeWithinBounds(const GridData& grid, const LogFont& gridFont, const std::optional<Stripes>& stripes,
                             QString& beyond);

struct ReadResult {
    bool ok = false;
    int version = 0;
    QString error; // for the operator, in the program's Chinese
};

// Reads a grid file of version 1 to 6 into `grid`, which starts as the caller wants the parts the
// file does not hold (the print settings of a file before version 5). `bytes` must own its bytes:
// the cells' texts stay views into them. Row heights and column widths below `minimumSize` are
// raised to it. On failure `grid` is of no use.
ReadResult read(const QByteArray& bytes, qint32 minimumSize, GridData& grid);

} // namespace gridfile

} // namespace cuemora
