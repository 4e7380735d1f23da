#pragma once

#include "common/clock.h"
#include "common/data_directory.h"
#include "common/messages.h"
#include "grid/grid_file_io.h"
#include "grid/grid_store.h"

#include <QList>
#include <QString>

#include <functional>

namespace cuemora {

// One payment taken at the desk: a table's checkout (3号台收费 | hours | amount) or one line of a
// cash sale (goods name | quantity | line amount).
struct TakingsRow {
    QString name;
    QString detail;
    QString charge;
};

// The takings of a day: the grid of the statistics window, the one working copy through which every
// takings row passes, and the file of each day, named by the day text and "收入统计", newest row
// first.
class TakingsBook {
public:
    TakingsBook(const DataDirectory& data, const Clock& clock);

    GridStore& grid() { return m_grid; }
    const GridStore& grid() const { return m_grid; }
    // On (the default), a day's file that this book last read or wrote, and that still holds those
    // bytes, is not built anew when it is read again. Off, every read builds it anew: the
    // benchmarks' baseline.
    void setRemembersFile(bool remember) {
        m_remembersFile = remember;
        m_file.forget();
    }

    // "2013年5月20日" gives "2013年5月20日收入统计".
    static QString fileNameFor(const QString& day);

    // The captions "名称", "明细表", "收费" in row 0.
    void WriteTakingsHeader();
    // The header alone: what the statistics window shows for a day asked for and not yet counted,
    // or for a query that names no day, so that no other day's rows stand under its caption.
    void ShowNoRows();

    // Called with the day file's name, the data rows it holds before the new rows (rows still
    // pending for that day counted as landed) and the rows about to be added, once the file has
    // been read and before it is written: where the room notes what it is about to do.
    // Returns why what must be on disk before the day file changes (the intent record) is not, in
    // the operator's words; then the rows are kept pending instead of being written, as for a day
    // file the disk refused, and that reason is told. Empty: noted, the day file is written.
    using BeforeSave = std::function<QString(const QString& day, int rowsBefore, const QList<TakingsRow>& rows)>;

    // Adds the rows to today's file, each directly under the header, so the last one given ends on
    // top. A file of today that cannot be read is never written over: it is put aside under a new
    // name and today starts a new file. Rows that could not be saved are kept as pending (below)
    // and shown to the operator with their texts. True when the rows are on disk.
    bool AddTakingsRows(const QList<TakingsRow>& rows, MessageService& messages, const BeforeSave& beforeSave = {});

    // --- Takings that the disk has not taken yet -------------------------------------------------
    //
    // Rows that met a full disk (or a day file that cannot be written) are kept, in the order they
    // came, under their day's file. They go into that file before any new row of it, at its next
    // save, or at writePending(); they are never dropped.
    struct PendingDay {
        QString day; // the day file's name
        QList<TakingsRow> rows;
    };
    const QList<PendingDay>& pending() const { return m_pending; }
    int pendingRowCount() const;
    // Keeps rows as pending for a day file (the rows of an operation a crash cut short).
    void keepPending(const QString& day, const QList<TakingsRow>& rows);
    // Writes every day's pending rows. True when none is left; otherwise `error` says why the
    // first day that could not be written was refused.
    bool writePending(MessageService& messages, QString* error = nullptr);
    // Told each time a day file has been saved with every row given to it.
    void setDaySaved(std::function<void(const QString& day)> daySaved) { m_daySaved = std::move(daySaved); }

    // "统计": loads the day that the query text names, exactly as typed, and appends the row
    // "总收入" with the whole-number total of the details and the total of the charges. A day
    // without a file shows the header and a total of 0; so does a file that cannot be read, and
    // the operator is told why.
    void ShowDayTotals(const QString& query, MessageService& messages);

private:
    void startEmptyDay();
    // Reads the day file, adds the day's pending rows and then `rows`, and saves it. True when all
    // landed; otherwise they are all pending and `error` says why.
    bool writeDay(const QString& day, const QList<TakingsRow>& rows, MessageService& messages,
                  const BeforeSave& beforeSave, QString* error);
    QList<TakingsRow>* pendingOf(const QString& day);
    GridFileMemory* fileMemory();

    GridStore m_grid;
    GridFileMemory m_file; // the day's file as this book last read or wrote it
    bool m_remembersFile = true;
    const DataDirectory& m_data;
    const Clock& m_clock;
    QList<PendingDay> m_pending;
    std::function<void(const QString& day)> m_daySaved;
};

} // namespace cuemora
