#pragma once

#include "common/data_directory.h"
#include "common/messages.h"
#include "common/plain_file.h"
#include "grid/grid_file_io.h"
#include "grid/grid_store.h"

#include <QString>

namespace cuemora {

// How reading one of the room's grid files went.
enum class GridFileLoad {
    Missing,    // no such file: the grid is as it was
    Loaded,     // the grid holds the file
    SetAside,   // the file could not be read and was moved aside; the grid is as it was
    Unreadable, // the file could not be read, nor moved: it must not be written over
    NotAFile,   // a device, a FIFO, a socket, a directory or a link out of the data directory
                // stands there: it was not opened, is left alone, and must not be written over
};

// Reads a grid file of the data directory into the grid. A file that exists but cannot be read is
// never written over: it is moved aside under a new name beside it ("表格设置.无法读取1", then 2,
// ...) so that nothing of it is lost, and the operator is told once where it went. What is not a
// regular file (or is a link that leads out of the data directory) is named to the operator and
// left where it is, unopened. `why` gets the reason a file could not be read; `memory`, when given,
// is the grid's GridFileMemory.
GridFileLoad loadKeepingDamaged(GridStore& grid, const DataDirectory& data, const QString& fileName,
                                MessageService& messages, QString* why = nullptr, GridFileMemory* memory = nullptr);

// The operator's message for a file of the room that is not a regular file.
QString notAFileMessage(const QString& fileName, FileKind kind);

} // namespace cuemora
