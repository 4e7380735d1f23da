#pragma once

#include "common/safe_save.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

namespace cuemora {

class GridStore;

// The grid files on the disk: a path to a grid and back. The bytes are the codec's
// (grid/grid_file.h), the grid is the model's (grid/grid_store.h); this is the one place of the
// store that opens a file. Every failure gives its reason in words for the operator, to stand after
// a sentence that names the file: for reading as for writing, what failed in the program's Chinese,
// then the system's own words where the system gave some.

// The whole of a file of at most `largest` bytes, or false with the reason in `why` ("找不到文件"
// for a file that is not there, "无法读取文件：" and the system's words for one that cannot be read).
bool readWholeFile(const QString& path, qint64 largest, QByteArray& bytes, QString& why);

// The grid file that a grid last loaded or saved, kept so that loading the same file again, while
// the grid has not changed since, reads the file and compares but builds nothing: the grid already
// holds what the file gives. The file must hold the very same bytes; its size and time of change
// are not taken on trust, since a file rewritten within one tick of the file system's clock keeps
// both. A failed save forgets it. Costs the file's bytes in memory where the grid did not keep them
// already. The goods and the day's takings, which are read again whenever they are shown, keep one.
class GridFileMemory {
public:
    void forget() { m_file.reset(); }

private:
    friend bool loadGridFile(GridStore&, const QString&, QString*, GridFileMemory*);
    friend bool saveGridFile(const GridStore&, const QString&, QString*, const FileWriter&, GridFileMemory*);

    struct File {
        QString path;
        QByteArray bytes;
        int version = 0;
        quint64 revision = 0; // the grid's revision at which it held exactly what the file gives
    };
    std::optional<File> m_file;
};

// Reads a grid file of version 1 to 6 into the grid. All or nothing: a file that is missing,
// unreadable, refused by the checks, cut short or beyond the bounds of a grid file leaves the grid
// exactly as it was, and `why` says which.
bool loadGridFile(GridStore& grid, const QString& path, QString* why = nullptr, GridFileMemory* memory = nullptr);

// Writes the grid file (version 6). The old file is replaced only when every byte is on the disk;
// a failed save leaves it as it was, and `why` says why (the system's reason for a disk that is
// full or cannot be written). A grid beyond what a grid file may hold (rows, columns, a cell's
// text, the pictures) is not written at all, since it could not be read back. The bytes reach the
// disk through `writer`. The grid itself does not change: its focus and selection stay.
bool saveGridFile(const GridStore& grid, const QString& path, QString* why = nullptr,
                  const FileWriter& writer = diskWriter(), GridFileMemory* memory = nullptr);

// The same bytes written to a device of the caller's: false, with the device's reason in `why`,
// when it takes fewer than all of them.
bool writeGridFile(const GridStore& grid, QIODevice& device, QString* why = nullptr);

// Kind 6 of setCell with the path of a picture file: the file's bytes become the picture of a cell
// of an image column. False, and nothing changed, for a file that is missing, unreadable or larger
// than 64 MB, and for bytes that are no picture the grid takes.
bool setPictureFromFile(GridStore& grid, int row, int column, const QString& path);

} // namespace cuemora
