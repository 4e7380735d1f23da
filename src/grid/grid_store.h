#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cuemora {

// How setCell reads its value: as the cell's text, as its check mark, or as its picture.
enum class CellKind { Text = 1, Check = 5, Picture = 6 };

// The column kinds a grid file carries (kind code = 100 + the setColumnKind argument). The program
// itself gives only check-box and image columns; the others are kept as the file brings them.
enum ColumnKindCode {
    PlainTextColumn = 101,
    NumberColumn = 102,
    DateColumn = 103,
    ChoiceColumn = 104,
    CheckBoxColumn = 105,
    ImageColumn = 106,
    MoneyColumn = 107,
    SecondChoiceColumn = 108,
};

struct ColumnKind {
    qint32 column = 0;
    qint32 code = PlainTextColumn;
    QByteArray textA; // at most 8 bytes in the file
    QByteArray textB; // at most 12 bytes in the file
    qint32 x = 0;
    qint32 y = 0;            // number of decimals of number and money columns
    QList<QByteArray> items; // at most 100 bytes each in the file
};

struct MergedRange {
    qint32 masterRow = 0, masterColumn = 0;
    qint32 firstRow = 0, firstColumn = 0;
    qint32 lastRow = 0, lastColumn = 0;
};

// A calculation rule ("rules A" of the old control): the 16 bytes of one record of the list after
// the override lists (version 3 on). Kept and written back, never evaluated.
struct CalculationRule {
    std::array<qint32, 4> values{};
};

// A range rule ("rules B"): one 16-byte record of the last list of the file (version 4 on). Only a
// row deletion changes it: the rows it spans close up.
struct RangeRule {
    qint32 column = 0, firstRow = 0, lastRow = 0, resultRow = 0;
};

// A Windows LOGFONTA, kept as its 60 bytes so that it is written back exactly as it was read.
struct LogFont {
    std::array<char, 60> bytes{};

    static LogFont make(const QByteArray& faceName, qint32 height, qint32 weight);
    qint32 height() const;
    qint32 weight() const;
    bool italic() const;
    bool underline() const;
    bool strikeOut() const;
    QByteArray faceName() const;
    // Equal in face name, height, weight, italic, underline and strike-out: the fields by which a
    // cell's font counts as its own.
    bool sameLook(const LogFont& other) const;
};

// The print settings of the settings block (versions 5 and 6 only; offsets from the block's start).
struct PrintSettings {
    QByteArray titleText;               // bytes 136-391, NUL-padded
    QByteArray titleFontFace;           // bytes 392-423, NUL-padded
    qint32 titleFontHeight = 0;         // bytes 424-427
    qint32 titleBold = 0;               // bytes 428-431: non-zero is bold (weight 700)
    qint32 titleAlignment = 2;          // bytes 432-435: 1 left, 2 centre, 3 right
    std::array<qint32, 7> pageLayout{}; // bytes 436-463: margins and offsets, kept as they are
};

// Alternate-line colouring, bytes 68-83 of the settings block.
struct AlternateColouring {
    bool enabled = false;          // bytes 68-71
    bool byRows = true;            // bytes 72-75: 1 by rows, 0 by columns
    quint32 oddColour = 0xFFFFFF;  // bytes 76-79
    quint32 evenColour = 0xFFFFFF; // bytes 80-83
};

// Look settings 1 to 8 of the old grid control, bytes 36-67 of the settings block, four bytes each
// in that order. Two have a meaning here; the others are kept and written back as they came.
struct LookSettings {
    qint32 look1 = 0;       // bytes 36-39
    qint32 look2 = 0;       // bytes 40-43
    qint32 look3 = 0;       // bytes 44-47
    qint32 look4 = 0;       // bytes 48-51
    qint32 editInPlace = 0; // look setting 5, bytes 52-55: non-zero lets the operator edit cells in place
    qint32 look6 = 0;       // bytes 56-59
    qint32 selectCells = 0; // look setting 7, bytes 60-63: non-zero lets cells, rows and columns be selected
    qint32 look8 = 0;       // bytes 64-67

    // The setting of a number from 1 to 8, as the old control numbered them: its field (nullptr
    // for any other number), or its value (0 for any other number).
    qint32* field(int number);
    qint32 value(int number) const;
};

// The old grid control's settings that no grid file keeps: the program sets them as the old one
// did, and the store follows them.
struct ControlSettings {
    int gridLineWidth = 1;      // pixels; the minimum row height and column width are this + 6
    bool showZero = false;      // a zero in a number or money column shows as "0.00", not empty
    int pageNumberPosition = 0; // on printed pages: 1 left, 2 centre, 3 right
    int datePosition = 0;       // likewise
};

// Colours are COLORREF values, 0x00BBGGRR; this one stands for the grid's own default colour.
constexpr quint32 kDefaultColour = 0xFF000000u;

// A cell's text format is a set of DrawText flags; its default, which no file writes, is left
// aligned (0), vertically centred (DT_VCENTER 0x4), on a single line (DT_SINGLELINE 0x20), without
// prefix processing (DT_NOPREFIX 0x800).
constexpr qint32 kDefaultTextFormat = 0x4 | 0x20 | 0x800; // 0x824
// Pixels between a cell's border and its text or image, unless the file gives the cell its own.
constexpr qint32 kDefaultMargin = 9;

// One cell of a grid as a whole value: what cellAt() and cell() show and overrideCell() changes. The
// text is the CP936 bytes that the file holds, so that a file loads and saves back byte for byte
// whatever it holds. The grid itself holds its cells in a compact form (a cell costs 20 bytes beside
// its text, and its text stays where it lay in the file it was loaded from) and makes one of these
// only when asked for it.
struct Cell {
    QByteArray text;
    qint32 check = 0;
    QByteArray picture;          // a 24-bit BMP file image, or empty for none
    qint32 imageIndex = -1;      // not kept in the file
    std::optional<LogFont> font; // none: the grid's font
    quint32 background = kDefaultColour;
    quint32 foreground = kDefaultColour;
    // Each of these is written, when it differs from its default, as a 12-byte record (row, column,
    // value) of its own list of the file; the font as a 68-byte record of the font list.
    qint32 format = kDefaultTextFormat; // the text-format list
    qint32 margin = kDefaultMargin;     // the margin list
    qint32 state = 0;                   // the state-flag list (version 2 on): 2 selected, 8 read-only
    // "Value E" and "flag G" of the old control: their lists come between the text formats and the
    // margins, and after the margins. The program never sets them; a file's are kept.
    qint32 keptValue = 0;
    bool keptFlag = false; // written as 1
    // The merge marks. The grid keeps them in its merged ranges, not in every cell, so that a range
    // over a vast area costs nothing: GridStore::cellAt fills them in, GridStore::cell leaves them
    // false.
    bool master = false;  // master cell of a merged range
    bool covered = false; // covered by a merged range

    static constexpr qint32 SelectedState = 2;
    static constexpr qint32 ReadOnlyState = 8;

    bool isDefault() const;
};

struct GridData; // what the grid holds, as a grid file does (grid_data.h)
struct HeldCell; // how the grid holds a cell (grid_data.h)

// A grid of rows and columns of cells: every list the program shows and keeps (the register of the
// tables, the day's takings, the goods, the list of goods to sell). Row 0 is the header row; it and
// any further fixed rows and columns are cells like any other. It shows itself through
// QAbstractTableModel, one model row per grid row, fixed rows included; the windows decide how to
// draw the fixed ones.
//
// Every operation takes row and column numbers from 0 and treats a cell outside the grid as absent:
// nothing changes and the result says so.
class GridStore : public QAbstractTableModel {
    Q_OBJECT

public:
    // The grid's definition in its window: what it is created with and what resetGrid returns to.
    struct Definition {
        int rows = 1;
        int columns = 1;
        int fixedRows = 1;
        int fixedColumns = 0;
        int rowHeight = 24;
        int columnWidth = 60;
        quint32 gridLineColour = 0xC0C0C0;
        quint32 background = 0xFFFFFF;
        quint32 foreground = 0x000000;
        int gridLineWidth = 1;
        LookSettings look{};
        LogFont font = LogFont::make(QByteArrayLiteral("\xcb\xce\xcc\xe5"), -12, 400); // SimSun, 9 pt

        // A list of the program's own: the header row alone, over `columnCount` columns of a width.
        static Definition list(int columnCount, int width) {
            Definition definition;
            definition.columns = columnCount;
            definition.columnWidth = width;
            return definition;
        }
    };

    // Model roles beyond Qt's own.
    enum Role {
        PictureRole = Qt::UserRole + 1, // QByteArray: the cell's picture as a BMP file image
        BackgroundRgbRole,              // quint32 COLORREF, absent for the default colour
        ForegroundRgbRole,              // quint32 COLORREF, absent for the default colour
        FormatRole,                     // qint32 DrawText flags
    };

    // A grid of the default definition (the definition cannot be a default argument here, since its
    // member initialisers are only usable once the class is complete).
    explicit GridStore(QObject* parent = nullptr);
    explicit GridStore(const Definition& definition, QObject* parent = nullptr);
    ~GridStore() override;

    // --- cells -----------------------------------------------------------------------------------

    // Kind 1: the value (text, or a number written as text: whole numbers by "%d", single
    // precision by "%.6g", double precision by "%.13g"; a QByteArray is taken as CP936 bytes)
    // becomes the cell's text; refused in a data cell of a check-box or image column, and for a
    // text that CP936 cannot hold whole, that holds a NUL (the file could not give it back) or that
    // is longer than a cell of a grid file may be (64 KB). In a data cell of a number or money
    // column the text must be empty, "0" or a non-zero number and is written with the column's
    // decimals. Kind 5: a truth value becomes the check state of a check-box column. Kind 6:
    // picture data (BMP or icon/cursor bytes) becomes the picture of an image column, unless it is
    // larger than all the pictures of a grid file may be (32 MB); the path of a picture file is
    // setPictureFromFile's (grid/grid_file_io.h). True on success.
    bool setCell(int row, int column, CellKind kind, const QVariant& value);
    // Kind 1 with a text, without a QVariant.
    bool setCell(int row, int column, const QString& text);
    // Kind 1 with the CP936 bytes of a text, as they are: the clock's seconds, a text copied from
    // another cell. The bytes may be a view into this grid's own texts.
    bool setCellBytes(int row, int column, QByteArrayView cp936);
    bool setChecked(int row, int column, bool checked) { return setCell(row, column, CellKind::Check, checked); }
    bool setPicture(int row, int column, const QByteArray& data) {
        return setCell(row, column, CellKind::Picture, data);
    }

    // A data cell of a check-box column yields its check mark (bool), of an image column its
    // picture (QByteArray, empty for none); every other cell its text (QString). A cell outside
    // the grid yields false, or empty bytes in an image column.
    QVariant getCell(int row, int column) const;
    // getCell turned into text by the program's value rules (真/假 for check marks).
    QString cellText(int row, int column) const;
    // The number a cell stands for, by the program's value rules, read from its bytes as they lie.
    double cellNumber(int row, int column) const;
    // The CP936 bytes of a cell's text as the grid holds them, without a copy: good until the grid
    // next changes. Empty for an empty cell and outside the grid. With isChecked, what loops over
    // many rows (the clock, the lists of tables, the totals) read.
    QByteArrayView cellBytes(int row, int column) const;
    // The check state of a cell, whatever its column (0 outside the grid).
    bool isChecked(int row, int column) const;
    // The cell as a whole value, or nullptr outside the grid (an empty cell inside the grid is one
    // with every attribute at its default). The value is made for the call and held by the grid:
    // the pointer stays good while the grid lives, and shows the cell as it was until cell() has
    // been called 16 times more. Code that reads a few cells at once uses it; loops over rows read
    // cellBytes() and isChecked(), which make nothing.
    const Cell* cell(int row, int column) const;
    // The cell as it shows: with its merge marks, and with the line colour of the alternate-line
    // colouring as its background. An empty cell outside the grid.
    Cell cellAt(int row, int column) const;
    // Gives a cell what a grid file may hold for it beyond setCell's reach: the attributes of the
    // file's override lists (font, colours, text format, margin, state flags, the kept value and
    // flag), or a text past setCell's rules, as a load would; false outside the grid. The program
    // itself never calls it: the tests of the file rules build their cells with it. Its merge marks
    // are the grid's merged ranges' and are not changed here.
    bool overrideCell(int row, int column, const std::function<void(Cell&)>& edit);

    // Goes down the texts of one column from row `first` to the last row: `next(row, text)` returns
    // the row's new text, or nothing to leave it. The texts are written where they lie, by the rules
    // of setCellBytes, and the changes told to the views as one. For the clock, which moves the count
    // of every table in use each second: one search for each cell where the single calls take three.
    void rewriteTexts(int column, int first,
                      const std::function<std::optional<QByteArrayView>(int row, QByteArrayView text)>& next);

    // While a Batch lives, the cells that setCell, setCellBytes and overrideCell change are told to the
    // views as one dataChanged over the rows and columns they span, when the last Batch ends: a
    // refresh of every row's picture, or the clock's seconds, is one change and not one per row.
    // Rows inserted or deleted meanwhile first tell what was gathered before them.
    class Batch {
    public:
        explicit Batch(GridStore& grid);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        GridStore& m_grid;
    };

    // --- rows and columns ------------------------------------------------------------------------

    // Inserts one empty row before `position`; a position that is omitted (-1), below the fixed
    // rows or not below the row count appends it. The cell in column 0 gets the heading.
    bool insertRow(const QString& heading = QString(), int position = -1);
    // Appends `count` empty rows, told to the views as one insertion: what as many insertRow() calls
    // leave, for a batch of many rows. False, and nothing, for a count below 1 or beyond the rows a
    // grid file may hold.
    bool appendRows(int count);
    // Removes one row; false for a row outside the grid.
    bool deleteRow(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // n >= 1: rows (columns) from n on go, new ones are empty; every row (column) then gets the
    // height of every row (width of every column). 0 or less is refused.
    bool setRowCount(int rows);
    bool setColumnCount(int columns);

    int fixedRowCount() const;
    int fixedColumnCount() const;
    void setFixedRowCount(int rows);
    void setFixedColumnCount(int columns);

    int rowHeight(int row) const;      // 0 outside the grid
    int columnWidth(int column) const; // 0 outside the grid
    // Sets the width exactly, without the grid-line minimum; nothing for a column out of range or a
    // negative width.
    void setColumnWidth(int column, int width);
    // The height of every row and the width of every column: set every row (column) now, raised to
    // grid-line width + 6 pixels, and again whenever the row (column) count is set.
    int everyRowHeight() const;
    int everyColumnWidth() const;
    void setEveryRowHeight(int height);
    void setEveryColumnWidth(int width);

    // Puts an entry of code 100 + kind in place of the column's kind; false for a column out of
    // range or a kind outside 1..8. Number and money columns get 2 decimals, date columns the
    // format "%Y-%m-%d", money columns the sign "￥", image columns X = 201, choice columns a copy
    // of the grid's item list.
    bool setColumnKind(int column, int kind);
    // The kind code of a column, or 0 for a plain text column without an entry.
    int columnKindCode(int column) const;
    const QList<ColumnKind>& columnKinds() const;
    // The item texts that choice columns copy when they are given.
    void setChoiceItems(const QList<QByteArray>& items);

    const QList<MergedRange>& mergedRanges() const;
    const QList<CalculationRule>& calculationRules() const;
    const QList<RangeRule>& rangeRules() const;

    // --- selection ----------------------------------------------------------------------------------

    // Clears the selected bit (2) of every cell's state flags. Rows inserted and look setting 7 do
    // it too. A save leaves the bit where it is and writes no cell as selected.
    void clearSelection();

    // --- look ------------------------------------------------------------------------------------

    qint32 lookSetting(int number) const; // 1..8; 0 for any other number
    void setLookSetting(int number, qint32 value);
    quint32 gridLineColour() const;
    quint32 defaultBackground() const;
    quint32 defaultForeground() const;
    void setGridLineColour(quint32 colour);
    void setDefaultBackground(quint32 colour);
    void setDefaultForeground(quint32 colour);
    const LookSettings& look() const;
    // The settings no file keeps. A negative grid-line width is refused (the old width stays).
    const ControlSettings& controlSettings() const;
    void setControlSettings(const ControlSettings& settings);
    const AlternateColouring& alternateColouring() const;
    // Sets the alternate-line colouring the file keeps, and applies it to every data cell now.
    void setAlternateColouring(const AlternateColouring& colouring);
    const PrintSettings& printSettings() const;
    const LogFont& font() const;

    // Empties the grid but keeps its size: every cell empty, column kinds, merged ranges and rules A
    // gone; fixed counts, colours, default sizes and look settings back to the definition's.
    void resetGrid();

    // --- the grid file's bytes ---------------------------------------------------------------------
    //
    // The model hands its data to the codec (grid/grid_file.h) and takes what the codec read; the
    // paths and the disk are grid/grid_file_io.h's. Nothing here changes the focus or the selection.

    // The bytes of the grid file (version 6), within its bounds or not.
    QByteArray toBytes() const;
    // The same for a save: empty, with the reason in `beyond`, for a grid beyond what a grid file
    // may hold (rows, columns, a cell's text, the pictures, the whole), since it could not be read
    // back; `beyond` is emptied otherwise.
    QByteArray fileBytes(QString& beyond) const;
    // Why a save of the grid as it is would be refused, or the empty text when it fits. Changes
    // nothing.
    QString fileBoundsRefusal() const;

    // Visits the cells that hold something (a text, a check mark, a picture or an attribute of
    // their own), row by row and in column order: what the grid holds, never rows times columns.
    void forEachHeldCell(const std::function<void(int row, int column, const Cell& cell)>& visit) const;

    // Reads the bytes of a grid file of version 1 to 6. All or nothing: bytes refused by the checks,
    // cut short or beyond the bounds of a grid file (more than 1,000,000 rows or columns, 64 KB of
    // text in a cell, 32 MB of pictures or 32 MB in all) leave the grid exactly as it was, and
    // errorString() says which.
    bool loadFromBytes(const QByteArray& bytes);
    // The file the grid last loaded was read again and gives exactly what the grid holds (see
    // GridFileMemory): as after a load of a file of that version, without building anything.
    void reloaded(int version);

    // Why the last loadFromBytes failed, in words for the operator; empty after a success.
    QString errorString() const;
    // The version of the file last loaded, 0 when none was.
    int loadedVersion() const;
    // Moves with every change to what the grid holds or would write (cells, rows, columns, sizes,
    // kinds, look, settings, a load).
    quint64 revision() const;

    // --- QAbstractTableModel -----------------------------------------------------------------------

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // A row height or a column width changed (also after a load or a reset).
    void geometryChanged();
    // The grid was emptied (resetGrid) or took a file's contents (a load): a place in it, such as a
    // cursor's, no longer means what it meant.
    void replaced();

private:
    bool loadOwnBytes(const QByteArray& bytes);
    // insertRow and appendRows: `count` rows before `position` (-1: appended), told as one insertion.
    void putRows(int position, int count, QByteArrayView heading);
    // Stores a text that setCell's rules let through.
    bool storeText(int row, int column, QByteArrayView text);
    // The same for the cell found at (row, column), nullptr when the grid holds none there.
    bool storeHeldText(HeldCell* held, int row, int column, QByteArrayView text);
    // Tells the views of one changed cell now, or when the batch ends.
    void cellChanged(int row, int column);
    void flushChanges();
    void applyAlternateColouring();
    void allDataChanged();
    // setRowCount and setColumnCount: `change` cuts or grows the grid to `count` (>= 1) rows or
    // columns; what follows any such change (fixed counts, merges, kinds, sizes, the views, the
    // alternate colouring) is done around it.
    bool resize(int count, const std::function<void(GridData& d, qint32 minimumSize)>& change);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace cuemora
