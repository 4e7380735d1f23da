/*
 * Holds the grid's model: cells are kept sparsely in a GridData, with their texts as CP936 bytes,
 * beside the font, look settings and column kinds that decide how a cell is read and written. A
 * change goes through State, raises its revision and tells Qt views by dataChanged, row signals or
 * a model reset. A live Batch gathers single-cell changes into one range, told when the last Batch
 * ends. The column kinds give data cells of tick, picture, number and money columns rules of their
 * own. A load reads into a separate GridData and takes it only when the whole file was read.
 */
#include "grid/grid_store.h"

#include "common/cp936.h"
#include "common/text_rules.h"
#include "grid/grid_data.h"
#include "grid/grid_file.h"
#include "grid/picture.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace cuemora {

// ---- LogFont ----------------------------------------------------------------------------------------

namespace {

// LOGFONTA: lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight (4 bytes each), lfItalic,
// lfUnderline, lfStrikeOut, lfCharSet, four more bytes, then lfFaceName[32].
constexpr int kHeightAt = 0;
// Byte offsets into the LOGFONTA layout: five 4-byte ints fill 0 to 19, the four flag bytes sit at
// 20 to 23, four more bytes follow, and the 32-byte face starts at 28.
constexpr int kWeightAt = 16;
constexpr int kItalicAt = 20;
constexpr int kUnderlineAt = 21;
constexpr int kStrikeOutAt = 22;
constexpr int kCharSetAt = 23;
constexpr int kFaceAt = 28;
constexpr int kFaceBytes = 32;
constexpr char kChineseCharSet = char(134); // GB2312_CHARSET

// Reads a little-endian 32-bit int at a byte offset, as LOGFONTA stores it; `at` must leave four
// bytes inside the array.
qint32 fontInt(const LogFont& font, int at) {
    return qFromLittleEndian<qint32>(font.bytes.data() + at);
}

} // namespace

// Only height, weight, character set and face are written; every other byte keeps the value a
// fresh LogFont holds. At most 31 bytes of the name are copied, so the last byte of the face field
// is never written by the name: a 40-byte name keeps its first 31.
LogFont LogFont::make(const QByteArray& faceName, qint32 height, qint32 weight) {
    LogFont font;
    qToLittleEndian(height, font.bytes.data() + kHeightAt);
    qToLittleEndian(weight, font.bytes.data() + kWeightAt);
    font.bytes[kCharSetAt] = kChineseCharSet;
    std::memcpy(font.bytes.data() + kFaceAt, faceName.constData(),
                std::min<qsizetype>(faceName.size(), kFaceBytes - 1));
    return font;
}

qint32 LogFont::height() const {
    return fontInt(*this, kHeightAt);
}

qint32 LogFont::weight() const {
    return fontInt(*this, kWeightAt);
}

bool LogFont::italic() const {
    return bytes[kItalicAt] != 0;
}

bool LogFont::underline() const {
    return bytes[kUnderlineAt] != 0;
}

bool LogFont::strikeOut() const {
    return bytes[kStrikeOutAt] != 0;
}

// The face runs to the first NUL within the 32 bytes. A face that fills all 32 without a NUL is
// taken whole, so the read never passes the end of the field.
QByteArray LogFont::faceName() const {
    const char* face = bytes.data() + kFaceAt;
    const void* nul = std::memchr(face, '\0', kFaceBytes);
    return QByteArray(face, nul ? static_cast<const char*>(nul) - face : kFaceBytes);
}

// Compares what shows: height, weight, the three flags and the face. Width, escapement,
// orientation, character set and the other bytes are left out, so two fonts that differ only there
// count as the same look.
bool LogFont::sameLook(const LogFont& other) const {
    return height() == other.height() && weight() == other.weight() && italic() == other.italic() &&
           underline() == other.underline() && strikeOut() == other.strikeOut() && faceName() == other.faceName();
}

// ---- LookSettings ----------------------------------------------------------------------------------

qint32* LookSettings::field(int number) {
    // Setting numbers 1 to 8 map to their fields. Any other number gives nullptr, which value()
    // reads as 0 and setLookSetting ignores.
    switch (number) {
    case 1:
        return &look1;
    case 2:
        return &look2;
    case 3:
        return &look3;
    case 4:
        return &look4;
    case 5:
        return &editInPlace;
    case 6:
        return &look6;
    case 7:
        return &selectCells;
    case 8:
        return &look8;
    default:
        return nullptr;
    }
}

qint32 LookSettings::value(int number) const {
    // field() is non-const only because it hands out a writable pointer; here the pointer is only
    // read.
    const qint32* setting = const_cast<LookSettings*>(this)->field(number);
    return setting ? *setting : 0;
}

// ---- Cell ------------------------------------------------------------------------------------------

bool Cell::isDefault() const {
    // True only when every field equals its empty or default constant. A cell with any state bit,
    // a kept value, or a part in a merge is not default.
    return text.isEmpty() && check == 0 && picture.isEmpty() && imageIndex == -1 && !font &&
           background == kDefaultColour && foreground == kDefaultColour && format == kDefaultTextFormat &&
           margin == kDefaultMargin && state == 0 && keptValue == 0 && !keptFlag && !master && !covered;
}

// ---- the store ----------------------------------------------------------------------------------------

namespace {

// The CP936 bytes of a text, or false when CP936 cannot hold it (or it holds a NUL, which would
// end the text in the file): a text is kept whole or not at all.
bool textBytes(const QString& text, QByteArray& bytes) {
    // ASCII takes the quick way, since CP936 equals ASCII below 0x80; otherwise fitsCp936 decides.
    // "12:30" gives five bytes by toLatin1, and a text with a character outside CP936 returns
    // false without touching `bytes`. An ASCII text holding a NUL still fills `bytes` but returns
    // false.
    const auto isAscii = [](QChar ch) { return ch.unicode() < 0x80; };
    if (std::all_of(text.cbegin(), text.cend(), isAscii)) {
        bytes = text.toLatin1(); // CP936 is ASCII below 0x80; the clock writes digits every second
    } else if (fitsCp936(text)) {
        bytes = toCp936(text);
    } else {
        return false;
    }
    return !bytes.contains('\0');
}

// The reverse of textBytes: all-ASCII bytes decode as Latin-1, which equals ASCII there, and any
// high byte sends the whole text through CP936. fromRawData wraps the view for the decoder without
// copying it.
QString bytesText(QByteArrayView bytes) {
    const auto isAscii = [](char ch) { return static_cast<uchar>(ch) < 0x80; };
    if (std::all_of(bytes.begin(), bytes.end(), isAscii))
        return QString::fromLatin1(bytes);
    return fromCp936(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

// std::to_chars with the given format and precision; a failure gives "0" rather than an empty
// text. 3.14159 in fixed format with precision 2 gives "3.14".
QByteArray formatReal(double value, std::chars_format format, int precision) {
    char buffer[400]; // "%.9f" of the largest double is 319 characters
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (result.ec != std::errc())
        return QByteArray("0");
    return QByteArray(buffer, result.ptr - buffer);
}

// A value given to setCell kind 1 as the text it becomes.
bool valueBytes(const QVariant& value, QByteArray& bytes) {
    // Byte arrays go in as CP936 unchanged, and strings and the listed number types go through
    // textBytes, so a character outside CP936 or a NUL refuses the value. Any other type, such as
    // a date or a list, is refused.
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        bytes = value.toByteArray(); // CP936 bytes as they are
        return !bytes.contains('\0');
    case QMetaType::QString:
        return textBytes(value.toString(), bytes);
    // General format with six digits, as "%.6g" gives: 1234567.0f becomes "1.23457e+06". Negative
    // zero compares equal to 0.0f, so it is written "0" rather than "-0".
    case QMetaType::Float: // "%.6g"
        bytes = formatReal(value.toFloat(), std::chars_format::general, 6);
        if (value.toFloat() == 0.0f)
            bytes = "0";
        return true;
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: // whole numbers by "%d", reals by "%.13g", truth values as 真/假
        return textBytes(valueToText(value), bytes);
    default:
        return false;
    }
}

// The texts that stand for zero without being read as a number. They tell a true zero apart from a
// text that textToNumber could not read.
bool isZeroText(const QByteArray& text) {
    return text.isEmpty() || text == "0";
}

// How many cells cell() shows at once: the pointer it gives stays good for this many more calls.
constexpr size_t kShownCells = 16;

// Sets bytes into a QByteArray that is reused call after call: no allocation once it has room,
// and a copy that a caller kept is left as it was.
void assignBytes(QByteArray& to, QByteArrayView from) {
    // resize keeps the buffer when it has room and is not shared. When a caller still holds a
    // copy, resize detaches first, so the caller's bytes stay as they were. An empty view is
    // skipped so memcpy is never handed its possibly null data pointer.
    to.resize(from.size());
    if (!from.isEmpty())
        std::memcpy(to.data(), from.data(), static_cast<size_t>(from.size()));
}

// One static default CellExtras stands in for every cell without extras, so readers can take a
// reference without allocating.
const CellExtras& defaultExtras() {
    static const CellExtras extras;
    return extras;
}

// A cell as its full value, from what the grid holds of it (nullptr: an empty cell). `cell`'s
// text keeps its buffer when it can.
void fillCell(Cell& cell, const GridData& d, const HeldCell* held) {
    // The extras index is 1-based, with 0 meaning none, so extras[held->extras - 1] is the cell's
    // own entry. master and covered are always cleared here; only cellAt works them out from the
    // merges.
    assignBytes(cell.text, held ? d.text(*held) : QByteArrayView());
    cell.check = held ? held->check : 0;
    const CellExtras& x = held && held->extras ? d.extras[held->extras - 1] : defaultExtras();
    cell.picture = x.picture;
    cell.imageIndex = x.imageIndex;
    cell.font = x.font;
    cell.background = x.background;
    cell.foreground = x.foreground;
    cell.format = x.format;
    cell.margin = x.margin;
    cell.state = x.state;
    cell.keptValue = x.keptValue;
    cell.keptFlag = x.keptFlag;
    cell.master = false;
    cell.covered = false;
}

// The reverse of fillCell for the extras alone. Text and check are written by overrideCell itself,
// and merges live in GridData.merges, so they are not taken.
void takeExtras(CellExtras& x, const Cell& cell) {
    x.picture = cell.picture;
    x.imageIndex = cell.imageIndex;
    x.font = cell.font;
    x.background = cell.background;
    x.foreground = cell.foreground;
    x.format = cell.format;
    x.margin = cell.margin;
    x.state = cell.state;
    x.keptValue = cell.keptValue;
    x.keptFlag = cell.keptFlag;
}

} // namespace

// Everything the store holds, behind one pointer. shown and nextShown are mutable because cell()
// is const but still rotates through its ring.
struct GridStore::State {
    GridData data;
    Definition initial; // the definition, following every later change of its settings
    ControlSettings control;
    LogFont font;
    // Copied into each choice column as setColumnKind makes it; columns made earlier keep the
    // items they got then.
    QList<QByteArray> choiceItems;
    std::optional<Stripes> stripes; // the colours the last alternate-line colouring gave
    // No data cell has had a background of its own since the colouring was last applied: applying
    // it again changes no cell.
    bool stripesClean = false;
    QHash<qint32, qint32> kindOf; // column -> kind code, the first entry of a column
    QString error;
    int loadedVersion = 0;
    // Raised by changes. GridFileMemory compares it with the revision it kept, to know whether the
    // grid still holds exactly what a file gave.
    quint64 revision = 0;
    // What cell() has shown, the oldest overwritten first.
    mutable std::array<Cell, kShownCells> shown;
    // Only grows. Taken modulo kShownCells it picks the slot, so the 17th call refills the Cell
    // that the 1st call returned.
    mutable size_t nextShown = 0;
    // The cells changed while a Batch lives, told to the views as one range when it ends.
    int batches = 0;
    // top, left, bottom and right hold the box around the changed cells, and mean something only
    // while pending is set.
    bool pending = false;
    int top = 0, left = 0, bottom = 0, right = 0;

    // The smallest row height or column width: the grid line width plus 6, so 7 for a line of
    // width 1.
    qint32 minimumSize() const { return control.gridLineWidth + 6; }
    bool inGrid(int row, int column) const {
        return row >= 0 && column >= 0 && row < data.rowCount() && column < data.columnCount();
    }
    // Code 0 for a column without a kind. The isEmpty check spares a hash lookup when no column
    // has a kind.
    int codeOf(int column) const { return kindOf.isEmpty() ? 0 : kindOf.value(column, 0); }
    // The first entry of the column in data.kinds, the same one kindOf indexes; found by a linear
    // scan.
    const ColumnKind* kindEntry(int column) const {
        for (const ColumnKind& kind : data.kinds) {
            if (kind.column == column)
                return &kind;
        }
        return nullptr;
    }
    // Only a column's first entry goes into kindOf, matching kindEntry. It has to run after any
    // change to data.kinds, or codeOf gives stale codes.
    void reindexKinds() {
        kindOf.clear();
        for (const ColumnKind& kind : data.kinds) {
            if (!kindOf.contains(kind.column))
                kindOf.insert(kind.column, kind.code);
        }
    }
    const CellExtras& extrasAt(int row, int column) const {
        const HeldCell* held = data.find(row, column);
        return held && held->extras ? data.extras[held->extras - 1] : defaultExtras();
    }
    // While stripes are set, a data cell shows its stripe colour and its own background is passed
    // over; fixed cells keep their own.
    quint32 background(int row, int column, quint32 own) const {
        return stripes && data.isDataCell(row, column) ? stripes->colourAt(row, column) : own;
    }
    // Clears the selection bit of the cells that may have it, and of no other; true when some cell
    // had it. A cell left with nothing is forgotten when it next changes, and no file holds it.
    bool clearSelection() {
        // data.selected holds extras indices. An index past the end of extras, or an entry whose
        // selection bit is already clear, is skipped, and the list is emptied either way.
        bool any = false;
        for (quint32 index : data.selected) {
            if (index < data.extras.size() && (data.extras[index].state & Cell::SelectedState)) {
                data.extras[index].state &= ~Cell::SelectedState;
                any = true;
            }
        }
        data.selected.clear();
        return any;
    }
};

GridStore::GridStore(QObject* parent)
    : GridStore(Definition(), parent) {}

// Negative counts become 0. Each row height and column width is raised to minimumSize, so a row
// height of 4 with a line width of 1 gives rows of 7, while rowHeight and columnWidth keep the
// definition's values.
GridStore::GridStore(const Definition& definition, QObject* parent)
    : QAbstractTableModel(parent)
    , m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.initial = definition;
    s.control.gridLineWidth = definition.gridLineWidth;
    s.font = definition.font;
    GridData& d = s.data;
    d.fixedRows = std::max(0, definition.fixedRows);
    d.fixedColumns = std::max(0, definition.fixedColumns);
    d.rowHeight = definition.rowHeight;
    d.columnWidth = definition.columnWidth;
    d.gridLineColour = definition.gridLineColour;
    d.background = definition.background;
    d.foreground = definition.foreground;
    d.look = definition.look;
    GridRow row;
    row.height = std::max(definition.rowHeight, s.minimumSize());
    d.rows.assign(static_cast<size_t>(std::max(0, definition.rows)), row);
    d.columnWidths.assign(static_cast<size_t>(std::max(0, definition.columns)),
                          std::max(definition.columnWidth, s.minimumSize()));
}

GridStore::~GridStore() = default;

// ---- batches of changes -------------------------------------------------------------------------------

GridStore::Batch::Batch(GridStore& grid)
    : m_grid(grid) {
    // Batches nest: only the outermost destructor flushes, so the end of an inner Batch tells the
    // views nothing yet.
    ++grid.m_state->batches;
}

GridStore::Batch::~Batch() {
    if (--m_grid.m_state->batches == 0)
        m_grid.flushChanges();
}

// Outside a batch each change is told at once, as one cell. Inside one, the first change starts
// the box and later ones widen it: (2,3) then (5,1) give rows 2 to 5 and columns 1 to 3, told as
// one range that may hold cells that did not change.
void GridStore::cellChanged(int row, int column) {
    State& s = *m_state;
    ++s.revision;
    if (s.batches == 0) {
        const QModelIndex at = index(row, column);
        Q_EMIT dataChanged(at, at);
        return;
    }
    if (!s.pending) {
        s.pending = true;
        s.top = s.bottom = row;
        s.left = s.right = column;
        return;
    }
    s.top = std::min(s.top, row);
    s.bottom = std::max(s.bottom, row);
    s.left = std::min(s.left, column);
    s.right = std::max(s.right, column);
}

// Called before row insertions, removals and resets, so a gathered range is told while its indices
// still name the same cells.
void GridStore::flushChanges() {
    State& s = *m_state;
    if (!s.pending)
        return;
    s.pending = false;
    Q_EMIT dataChanged(index(s.top, s.left), index(s.bottom, s.right));
}

// ---- cells ----------------------------------------------------------------------------------------------

namespace {

// The column kinds whose data cells take a text by rules of their own: a tick, a picture, a number.
bool hasTextRules(int code) {
    return code == CheckBoxColumn || code == ImageColumn || code == NumberColumn || code == MoneyColumn;
}

// Bytes a cell holds as they are: within a file's bound, and without a NUL, which would cut the
// text short in the file.
bool holdableText(QByteArrayView cp936) {
    return cp936.size() <= gridfile::kMostTextBytes && !cp936.contains('\0');
}

} // namespace

bool GridStore::storeText(int row, int column, QByteArrayView text) {
    return storeHeldText(m_state->data.find(row, column), row, column, text);
}

// `held` must be what find gives for this row and column, or nullptr. An empty text counts as
// equal to no cell, so clearing a cell the grid does not hold returns true and tells nothing.
bool GridStore::storeHeldText(HeldCell* held, int row, int column, QByteArrayView text) {
    GridData& d = m_state->data;
    if (held ? d.text(*held) == text : text.isEmpty())
        return true; // the same text again: nothing to tell
    bool stored = false;
    if (held && !text.isEmpty()) {
        // A cell that keeps a text is changed where it is: the clock does it to a thousand every second.
        stored = d.setText(*held, text);
    } else {
        // Otherwise obtain gives the cell's place; after a failed set or an emptied text, prune
        // runs on that cell.
        const size_t at = d.obtain(row, column);
        stored = d.setText(d.cells[at], text);
    }
    if (!stored || text.isEmpty())
        d.prune(row, column);
    d.tidy();
    // Only a stored change raises the revision and reaches the views.
    if (stored)
        cellChanged(row, column);
    return stored;
}

// Data cells of tick, picture, number and money columns go through setCell's Text rules, which
// refuse ticks and pictures and reformat numbers. Other cells take the bytes as they are, once
// they are within the bound and hold no NUL.
bool GridStore::setCellBytes(int row, int column, QByteArrayView cp936) {
    State& s = *m_state;
    if (!s.inGrid(row, column))
        return false;
    if (s.data.isDataCell(row, column) && hasTextRules(s.codeOf(column)))
        return setCell(row, column, CellKind::Text, cp936.toByteArray()); // the rules of those columns
    if (!holdableText(cp936))
        return false;
    return storeText(row, column, cp936);
}

// `next` gets each row's current bytes from row `first` down, and returns new bytes or nullopt to
// leave the row as it is. The whole pass is one Batch, so the views hear of one range at its end.
void GridStore::rewriteTexts(int column, int first,
                             const std::function<std::optional<QByteArrayView>(int, QByteArrayView)>& next) {
    State& s = *m_state;
    GridData& d = s.data;
    if (column < 0 || column >= d.columnCount())
        return;
    const Batch batch(*this);
    // A column of pictures, ticks or numbers keeps its own rules: each change takes the single way.
    const bool ownRules = hasTextRules(s.codeOf(column));
    for (int row = std::max(0, first); row < d.rowCount(); ++row) {
        HeldCell* held = d.find(row, column);
        const std::optional<QByteArrayView> wanted = next(row, held ? d.text(*held) : QByteArrayView());
        if (!wanted)
            continue;
        // Bytes that storeHeldText cannot take go through setCellBytes, which refuses them without
        // changing the cell.
        if (ownRules || !holdableText(*wanted))
            setCellBytes(row, column, *wanted);
        else
            storeHeldText(held, row, column, *wanted);
    }
}

// A text CP936 cannot hold, or one with a NUL, is refused before the cell is looked at.
bool GridStore::setCell(int row, int column, const QString& text) {
    if (!m_state->inGrid(row, column))
        return false;
    QByteArray bytes;
    if (!textBytes(text, bytes))
        return false;
    return setCellBytes(row, column, bytes);
}

bool GridStore::setCell(int row, int column, CellKind kind, const QVariant& value) {
    State& s = *m_state;
    if (!s.inGrid(row, column))
        return false;
    const int code = s.codeOf(column);
    GridData& d = s.data;
    switch (kind) {
    case CellKind::Text: {
        const bool dataCell = d.isDataCell(row, column);
        if (dataCell && (code == CheckBoxColumn || code == ImageColumn))
            return false;
        QByteArray text;
        if (!valueBytes(value, text) || text.size() > gridfile::kMostTextBytes)
            return false;
        // Number and money data cells take an empty text, "0" or a number, and store it in fixed
        // format with the column's y decimals, clamped to 0 to 9. With y = 2, "3.456" becomes
        // "3.46", and an empty text becomes "0.00" when showZero is set and stays empty otherwise.
        if (dataCell && (code == NumberColumn || code == MoneyColumn)) {
            const double number = textToNumber(text);
            if (number == 0.0 && !isZeroText(text))
                return false; // neither empty, nor "0", nor a number
            const ColumnKind* entry = s.kindEntry(column);
            const int decimals = std::clamp(entry ? entry->y : 0, 0, 9);
            if (number == 0.0)
                text = s.control.showZero ? formatReal(0.0, std::chars_format::fixed, decimals) : QByteArray();
            else
                text = formatReal(number, std::chars_format::fixed, decimals);
        }
        return storeText(row, column, text);
    }
    case CellKind::Check: {
        // Only a bool is taken; setData turns a check state into one. Setting the state the cell
        // has, or unticking a cell the grid does not hold, returns true with no change.
        if (code != CheckBoxColumn || value.typeId() != QMetaType::Bool)
            return false;
        const qint32 check = value.toBool() ? 1 : 0;
        const HeldCell* held = d.find(row, column);
        if (held ? held->check == check : check == 0)
            return true;
        d.cells[d.obtain(row, column)].check = check;
        d.prune(row, column);
        break;
    }
    case CellKind::Picture: {
        if (code != ImageColumn)
            return false;
        if (value.typeId() != QMetaType::QByteArray)
            return false; // a picture file's path is grid/grid_file_io.h's: setPictureFromFile
        const QByteArray data = value.toByteArray();
        const QByteArray& shown = s.extrasAt(row, column).picture;
        // The same buffer with the same size means the caller passed back the very QByteArray this
        // cell shows, so the conversion is skipped.
        if (!data.isEmpty() && data.constData() == shown.constData() && data.size() == shown.size())
            return true; // the very bytes the cell shows: a refresh of the register changes no row
        // Any accepted image becomes 24-bit BMP bytes; a failed conversion or a result above the
        // file's picture bound is refused. Comparing after the conversion catches a picture given
        // anew that comes out as the bytes the cell holds.
        QByteArray bmp = picture::toBmp24(data);
        if (bmp.isEmpty() || bmp.size() > gridfile::kMostPictureBytes)
            return false;
        if (s.extrasAt(row, column).picture == bmp)
            return true; // the picture it shows already: a refresh of the register changes no row
        HeldCell& held = d.cells[d.obtain(row, column)];
        d.obtainExtras(held).picture = std::move(bmp);
        break;
    }
    default:
        return false;
    }
    // Only the Check and Picture cases reach this point, since the Text case returns from
    // storeText.
    d.tidy();
    cellChanged(row, column);
    return true;
}

// Outside the grid the answer still follows the column's kind: an empty QByteArray for a picture
// column, false otherwise. In rows past the fixed ones a tick column gives a bool and a picture
// column its bytes; every other cell gives its text.
QVariant GridStore::getCell(int row, int column) const {
    const State& s = *m_state;
    const int code = s.codeOf(column);
    if (!s.inGrid(row, column))
        return code == ImageColumn ? QVariant(QByteArray()) : QVariant(false);
    if (row >= s.data.fixedRows) {
        if (code == CheckBoxColumn)
            return isChecked(row, column);
        if (code == ImageColumn)
            return s.extrasAt(row, column).picture;
    }
    return bytesText(cellBytes(row, column));
}

// Follows getCell but always as text: a tick becomes truthToText, and a picture an empty text.
QString GridStore::cellText(int row, int column) const {
    const State& s = *m_state;
    const int code = s.codeOf(column);
    if (!s.inGrid(row, column))
        return code == ImageColumn ? QString() : truthToText(false); // what getCell yields there
    if (row >= s.data.fixedRows) {
        if (code == CheckBoxColumn)
            return truthToText(isChecked(row, column));
        if (code == ImageColumn)
            return QString(); // a picture is no text
    }
    return bytesText(cellBytes(row, column));
}

// A tick gives truthToNumber, a picture 0, and every other cell textToNumber of its bytes.
double GridStore::cellNumber(int row, int column) const {
    const State& s = *m_state;
    if (!s.inGrid(row, column))
        return 0.0;
    const int code = s.codeOf(column);
    if (row >= s.data.fixedRows) {
        if (code == CheckBoxColumn)
            return truthToNumber(isChecked(row, column));
        if (code == ImageColumn)
            return 0.0;
    }
    return textToNumber(cellBytes(row, column));
}

// A view, not a copy, of the cell's bytes; empty for a cell outside the grid or not held.
QByteArrayView GridStore::cellBytes(int row, int column) const {
    const State& s = *m_state;
    if (!s.inGrid(row, column))
        return {};
    const HeldCell* held = s.data.find(row, column);
    return held ? s.data.text(*held) : QByteArrayView();
}

bool GridStore::isChecked(int row, int column) const {
    const State& s = *m_state;
    if (!s.inGrid(row, column))
        return false;
    const HeldCell* held = s.data.find(row, column);
    return held && held->check != 0;
}

// Hands out one slot of the ring, refilled by the 17th call after it. Unlike cellAt, the
// background is the cell's own, not the stripe, and master and covered stay false.
const Cell* GridStore::cell(int row, int column) const {
    const State& s = *m_state;
    if (!s.inGrid(row, column))
        return nullptr;
    Cell& shown = s.shown[s.nextShown++ % kShownCells];
    fillCell(shown, s.data, s.data.find(row, column));
    return &shown;
}

// A full copy, with the background as shown under stripes and the merge flags filled in. A cell is
// master of a range whose master it is and covered inside any other range, so two overlapping
// ranges can set both flags.
Cell GridStore::cellAt(int row, int column) const {
    const State& s = *m_state;
    if (!s.inGrid(row, column))
        return Cell();
    Cell cell;
    fillCell(cell, s.data, s.data.find(row, column));
    cell.background = s.background(row, column, cell.background);
    for (const MergedRange& m : s.data.merges) {
        if (m.masterRow == row && m.masterColumn == column)
            cell.master = true;
        else if (row >= m.firstRow && row <= m.lastRow && column >= m.firstColumn && column <= m.lastColumn)
            cell.covered = true;
    }
    return cell;
}

// `edit` gets the cell's current full value and may change any field, and the result is written
// back. The revision rises even when the edit changes nothing.
bool GridStore::overrideCell(int row, int column, const std::function<void(Cell&)>& edit) {
    State& s = *m_state;
    if (!s.inGrid(row, column))
        return false;
    GridData& d = s.data;
    ++s.revision;
    Cell cell;
    fillCell(cell, d, d.find(row, column));
    // Remembered before the edit, so a cell newly selected is added to selected by its extras
    // index and one already selected is not added twice.
    const bool wasSelected = cell.state & Cell::SelectedState;
    edit(cell);
    const size_t at = d.obtain(row, column);
    if (d.text(d.cells[at]) != QByteArrayView(cell.text) && !d.setText(d.cells[at], cell.text)) {
        d.prune(row, column);
        return false;
    }
    HeldCell& held = d.cells[at];
    held.check = cell.check;
    CellExtras& x = d.obtainExtras(held);
    takeExtras(x, cell);
    if ((x.state & Cell::SelectedState) && !wasSelected)
        d.selected.push_back(held.extras - 1);
    // A data cell with a background of its own means the next colouring has to visit the cells
    // again.
    if (x.background != kDefaultColour && d.isDataCell(row, column))
        s.stripesClean = false;
    // Extras left at their defaults are released before prune runs, so the cell can be dropped
    // when nothing is left in it.
    d.releaseDefaultExtras(held);
    d.prune(row, column);
    d.tidy();
    cellChanged(row, column);
    return true;
}

// ---- rows and columns -------------------------------------------------------------------------------------

bool GridStore::insertRow(const QString& heading, int position) {
    // The heading is refused as a whole before any row is added.
    QByteArray headingBytes;
    if (!textBytes(heading, headingBytes))
        return false;
    putRows(position, 1, headingBytes);
    return true;
}

// Between 1 and kMostRows rows are added at the end, with no heading.
bool GridStore::appendRows(int count) {
    if (count < 1 || count > gridfile::kMostRows)
        return false;
    putRows(-1, count, {});
    return true;
}

// The first rows of a grid with no rows, fixed rows or fixed columns get one fixed row and one
// fixed column. A position of -1, inside the fixed rows or past the end appends: with 2 fixed rows
// and 10 rows, position 1 or 12 gives 10, while position 5 stays 5.
void GridStore::putRows(int position, int count, QByteArrayView heading) {
    State& s = *m_state;
    GridData& d = s.data;
    flushChanges();
    ++s.revision;
    if (d.rows.empty() && d.fixedRows == 0 && d.fixedColumns == 0) {
        d.fixedRows = 1;
        d.fixedColumns = 1;
        s.stripesClean = false;
    }
    const int rows = d.rowCount();
    const int at = position < 0 || position < d.fixedRows || position >= rows ? rows : position;
    // With no column the model is reset instead and one column is added, so the new rows have
    // cells to show.
    const bool noColumn = d.columnWidths.empty();
    if (noColumn)
        beginResetModel();
    else
        beginInsertRows(QModelIndex(), at, at + count - 1);
    if (noColumn)
        d.columnWidths.push_back(std::max(d.columnWidth, s.minimumSize()));
    GridRow row;
    // New rows take the first row's height, or 24 in a grid without rows.
    row.height = d.rows.empty() ? 24 : d.rows.front().height;
    d.rows.insert(d.rows.begin() + at, static_cast<size_t>(count), row); // 16 bytes a row move; no cell is visited
    // The heading goes into column 0 of the first new row; prune runs on that cell if the text
    // cannot be set.
    if (!heading.isEmpty() && !d.setText(d.cells[d.obtain(at, 0)], heading))
        d.prune(at, 0);
    // A cursor beside the grid keeps its row and column numbers: it does not move with the rows.
    s.clearSelection();
    if (noColumn)
        endResetModel();
    else
        endInsertRows();
    if (s.data.alternate.enabled)
        applyAlternateColouring();
}

// The row's cells are dropped and its room counted as unused before the row goes. Removing a fixed
// row lowers fixedRows. A range rule that spans the row shrinks by one, with lastRow and resultRow
// moving up.
bool GridStore::deleteRow(int row) {
    State& s = *m_state;
    GridData& d = s.data;
    if (row < 0 || row >= d.rowCount())
        return false;
    flushChanges();
    ++s.revision;
    beginRemoveRows(QModelIndex(), row, row);
    d.dropCells(row);
    d.unusedCells += d.rows[static_cast<size_t>(row)].room;
    d.rows.erase(d.rows.begin() + row);
    if (row < d.fixedRows) {
        --d.fixedRows;
        s.stripesClean = false;
    }
    d.tidy();
    endRemoveRows();
    for (RangeRule& rule : d.rangeRules) {
        if (rule.firstRow <= row && row <= rule.lastRow) {
            --rule.lastRow;
            --rule.resultRow;
        }
    }
    if (d.alternate.enabled)
        applyAlternateColouring();
    return true;
}

int GridStore::rowCount(const QModelIndex& parent) const {
    // A table model has cells only at its root, so any valid parent has none.
    return parent.isValid() ? 0 : m_state->data.rowCount();
}

int GridStore::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_state->data.columnCount();
}

namespace {

// Merged ranges lose what lies past the last row (column); a range that starts there goes.
void trimMerges(QList<MergedRange>& merges, int rows, int columns) {
    // With 5 rows, a range over rows 3 to 7 is cut to 3 to 4, while one that starts or has its
    // master at row 5 goes.
    merges.removeIf([rows, columns](const MergedRange& m) {
        return m.firstRow >= rows || m.masterRow >= rows || m.firstColumn >= columns || m.masterColumn >= columns;
    });
    for (MergedRange& m : merges) {
        m.lastRow = std::min(m.lastRow, rows - 1);
        m.lastColumn = std::min(m.lastColumn, columns - 1);
    }
}

} // namespace

// `count` is only checked to be above zero; `change` does the resizing inside a model reset. Fixed
// counts that changed make the next colouring visit cells. Kinds are reindexed and merges trimmed
// after `change`, since both may name rows or columns that are gone.
bool GridStore::resize(int count, const std::function<void(GridData& d, qint32 minimumSize)>& change) {
    State& s = *m_state;
    GridData& d = s.data;
    if (count <= 0)
        return false;
    flushChanges();
    ++s.revision;
    const int fixedRows = d.fixedRows;
    const int fixedColumns = d.fixedColumns;
    beginResetModel();
    change(d, s.minimumSize());
    if (d.fixedRows != fixedRows || d.fixedColumns != fixedColumns)
        s.stripesClean = false;
    s.reindexKinds();
    trimMerges(d.merges, d.rowCount(), d.columnCount());
    d.tidy();
    endResetModel();
    Q_EMIT geometryChanged();
    if (d.alternate.enabled)
        applyAlternateColouring();
    return true;
}

bool GridStore::setRowCount(int rows) {
    // Dropped rows give back their cells first. Every row left, not only new ones, is set to the
    // default height, raised to minimumSize.
    return resize(rows, [rows](GridData& d, qint32 minimumSize) {
        for (qint32 r = rows; r < d.rowCount(); ++r) {
            d.dropCells(r);
            d.unusedCells += d.rows[static_cast<size_t>(r)].room;
        }
        d.rows.resize(static_cast<size_t>(rows));
        d.fixedRows = std::min(d.fixedRows, rows);
        const qint32 height = std::max(d.rowHeight, minimumSize);
        for (GridRow& row : d.rows)
            row.height = height;
    });
}

bool GridStore::setColumnCount(int columns) {
    // Every width is reset to the default, and cells past the new last column are dropped in each
    // row.
    return resize(columns, [columns](GridData& d, qint32 minimumSize) {
        d.columnWidths.assign(static_cast<size_t>(columns), std::max(d.columnWidth, minimumSize));
        for (qint32 r = 0; r < d.rowCount(); ++r)
            d.dropCells(r, columns);
        d.fixedColumns = std::min(d.fixedColumns, columns);
        // A column that comes back later comes back as plain text.
        d.kinds.removeIf([columns](const ColumnKind& kind) { return kind.column >= columns; });
    });
}

int GridStore::fixedRowCount() const {
    return m_state->data.fixedRows;
}

int GridStore::fixedColumnCount() const {
    return m_state->data.fixedColumns;
}

// Also kept in initial, so resetGrid returns to it. stripesClean holds only when the count stays
// the same, since otherwise other cells become data cells.
void GridStore::setFixedRowCount(int rows) {
    if (rows < 0)
        return;
    m_state->stripesClean = m_state->stripesClean && rows == m_state->data.fixedRows;
    m_state->data.fixedRows = rows;
    m_state->initial.fixedRows = rows;
    allDataChanged();
}

void GridStore::setFixedColumnCount(int columns) {
    if (columns < 0)
        return;
    m_state->stripesClean = m_state->stripesClean && columns == m_state->data.fixedColumns;
    m_state->data.fixedColumns = columns;
    m_state->initial.fixedColumns = columns;
    allDataChanged();
}

// A row outside the grid gives 0.
int GridStore::rowHeight(int row) const {
    const GridData& d = m_state->data;
    return row >= 0 && row < d.rowCount() ? d.rows[static_cast<size_t>(row)].height : 0;
}

int GridStore::columnWidth(int column) const {
    const GridData& d = m_state->data;
    return column >= 0 && column < d.columnCount() ? d.columnWidths[static_cast<size_t>(column)] : 0;
}

// A column outside the grid or a negative width is ignored. Unlike setEveryColumnWidth, no minimum
// is applied.
void GridStore::setColumnWidth(int column, int width) {
    GridData& d = m_state->data;
    if (column < 0 || column >= d.columnCount() || width < 0)
        return;
    ++m_state->revision;
    d.columnWidths[static_cast<size_t>(column)] = width;
    Q_EMIT geometryChanged();
}

int GridStore::everyRowHeight() const {
    return m_state->data.rowHeight;
}

int GridStore::everyColumnWidth() const {
    return m_state->data.columnWidth;
}

// The default height kept is the value given, and each row gets at least minimumSize.
void GridStore::setEveryRowHeight(int height) {
    State& s = *m_state;
    ++s.revision;
    s.data.rowHeight = height;
    s.initial.rowHeight = height;
    for (GridRow& row : s.data.rows)
        row.height = std::max(height, s.minimumSize());
    Q_EMIT geometryChanged();
}

void GridStore::setEveryColumnWidth(int width) {
    State& s = *m_state;
    ++s.revision;
    s.data.columnWidth = width;
    s.initial.columnWidth = width;
    for (qint32& w : s.data.columnWidths)
        w = std::max(width, s.minimumSize());
    Q_EMIT geometryChanged();
}

// Kinds 1 to 8 become codes 101 to 108, and some codes get starting values. A column's first entry
// is replaced where it is and any later entries for it removed, scanning from the end so a removal
// does not shift entries still to be visited.
bool GridStore::setColumnKind(int column, int kind) {
    State& s = *m_state;
    GridData& d = s.data;
    if (column < 0 || column >= d.columnCount() || kind < 1 || kind > 8)
        return false;
    ++s.revision;
    ColumnKind entry;
    entry.column = column;
    entry.code = 100 + kind;
    switch (entry.code) {
    case NumberColumn:
        entry.y = 2;
        break;
    case DateColumn:
        entry.textB = QByteArrayLiteral("%Y-%m-%d");
        break;
    case ChoiceColumn:
    case SecondChoiceColumn:
        entry.items = s.choiceItems;
        break;
    case ImageColumn:
        entry.x = 201;
        break;
    case MoneyColumn:
        entry.textA = toCp936(QStringLiteral("￥"));
        entry.y = 2;
        break;
    default:
        break;
    }
    const auto first =
        std::find_if(d.kinds.begin(), d.kinds.end(), [column](const ColumnKind& k) { return k.column == column; });
    if (first == d.kinds.end()) {
        d.kinds.append(entry);
    } else {
        *first = entry;
        const qsizetype keep = first - d.kinds.begin();
        for (qsizetype k = d.kinds.size() - 1; k > keep; --k) {
            if (d.kinds[k].column == column)
                d.kinds.removeAt(k);
        }
    }
    s.reindexKinds();
    // A grid without rows has no index to name, so nothing is told.
    if (d.rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(d.rowCount() - 1, column));
    return true;
}

int GridStore::columnKindCode(int column) const {
    return m_state->codeOf(column);
}

const QList<ColumnKind>& GridStore::columnKinds() const {
    return m_state->data.kinds;
}

// Only columns that setColumnKind makes afterwards take these items.
void GridStore::setChoiceItems(const QList<QByteArray>& items) {
    ++m_state->revision;
    m_state->choiceItems = items;
}

const QList<MergedRange>& GridStore::mergedRanges() const {
    return m_state->data.merges;
}

const QList<CalculationRule>& GridStore::calculationRules() const {
    return m_state->data.calculationRules;
}

const QList<RangeRule>& GridStore::rangeRules() const {
    return m_state->data.rangeRules;
}

// ---- selection ---------------------------------------------------------------------------------------------

void GridStore::clearSelection() {
    // Views hear of it only when some cell was selected.
    if (m_state->clearSelection())
        allDataChanged();
}

// ---- look -------------------------------------------------------------------------------------------------

qint32 GridStore::lookSetting(int number) const {
    return m_state->data.look.value(number);
}

// Unknown numbers are ignored. The value is kept in initial too, so resetGrid keeps it. Any change
// to selectCells clears the selection, and editInPlace and selectCells change what flags() gives,
// so every cell is told.
void GridStore::setLookSetting(int number, qint32 value) {
    LookSettings& look = m_state->data.look;
    qint32* setting = look.field(number);
    if (!setting)
        return;
    ++m_state->revision;
    *setting = value;
    *m_state->initial.look.field(number) = value;
    if (setting == &look.selectCells)
        m_state->clearSelection();
    if (setting == &look.editInPlace || setting == &look.selectCells)
        allDataChanged(); // what may be edited or selected changed
}

quint32 GridStore::gridLineColour() const {
    return m_state->data.gridLineColour;
}

quint32 GridStore::defaultBackground() const {
    return m_state->data.background;
}

quint32 GridStore::defaultForeground() const {
    return m_state->data.foreground;
}

// Kept in initial as well, so resetGrid restores it; the same holds for the two default colours
// below.
void GridStore::setGridLineColour(quint32 colour) {
    m_state->data.gridLineColour = colour;
    m_state->initial.gridLineColour = colour;
    allDataChanged();
}

void GridStore::setDefaultBackground(quint32 colour) {
    m_state->data.background = colour;
    m_state->initial.background = colour;
    allDataChanged();
}

void GridStore::setDefaultForeground(quint32 colour) {
    m_state->data.foreground = colour;
    m_state->initial.foreground = colour;
    allDataChanged();
}

const LookSettings& GridStore::look() const {
    return m_state->data.look;
}

const ControlSettings& GridStore::controlSettings() const {
    return m_state->control;
}

// A negative grid line width keeps the current one. minimumSize follows the new width, but rows
// and columns already sized are not changed here.
void GridStore::setControlSettings(const ControlSettings& settings) {
    ++m_state->revision;
    const int width = settings.gridLineWidth < 0 ? m_state->control.gridLineWidth : settings.gridLineWidth;
    m_state->control = settings;
    m_state->control.gridLineWidth = width;
    m_state->initial.gridLineWidth = width;
}

const AlternateColouring& GridStore::alternateColouring() const {
    return m_state->data.alternate;
}

// Switching on colours the grid at once. Switching off only tells the views when stripes had been
// applied.
void GridStore::setAlternateColouring(const AlternateColouring& colouring) {
    ++m_state->revision;
    m_state->data.alternate = colouring;
    if (colouring.enabled) {
        applyAlternateColouring();
    } else if (m_state->stripes) {
        m_state->stripes.reset(); // switched off: the cells show their own colours again
        allDataChanged();
    }
}

const PrintSettings& GridStore::printSettings() const {
    return m_state->data.print;
}

const LogFont& GridStore::font() const {
    return m_state->font;
}

// Clears the cells, kinds, merges, calculation rules and stripes, and puts back the fixed counts,
// colours, default sizes and look kept in initial, which the setters above keep up to date.
void GridStore::resetGrid() {
    State& s = *m_state;
    GridData& d = s.data;
    flushChanges();
    ++s.revision;
    beginResetModel();
    d.clearCells();
    d.kinds.clear();
    d.merges.clear();
    d.calculationRules.clear();
    s.stripes.reset();
    s.stripesClean = false;
    s.reindexKinds();
    d.fixedRows = std::max(0, s.initial.fixedRows);
    d.fixedColumns = std::max(0, s.initial.fixedColumns);
    d.gridLineColour = s.initial.gridLineColour;
    d.background = s.initial.background;
    d.foreground = s.initial.foreground;
    d.rowHeight = s.initial.rowHeight;
    d.columnWidth = s.initial.columnWidth;
    d.look = s.initial.look;
    endResetModel();
    Q_EMIT replaced();
    Q_EMIT geometryChanged(); // the default sizes are the definition's again
}

// In each data row, every data cell with extras loses its own background. Extras left at their
// defaults are released, and a row where some cell then holds nothing is pruned once.
void GridStore::applyAlternateColouring() {
    State& s = *m_state;
    GridData& d = s.data;
    const AlternateColouring& a = d.alternate;
    s.stripes = Stripes{a.byRows, a.oddColour, a.evenColour};
    // The line colour takes the place of every data cell's own background. Only cells with extras
    // have one, and none has had one since the last time unless stripesClean says otherwise: an
    // insert under the colouring visits no cell.
    if (!s.stripesClean && !d.extras.empty()) {
        for (qint32 r = d.fixedRows; r < d.rowCount(); ++r) {
            bool emptied = false;
            for (HeldCell& held : d.rowCells(r)) {
                if (held.column < d.fixedColumns || !held.extras)
                    continue;
                d.extras[held.extras - 1].background = kDefaultColour;
                d.releaseDefaultExtras(held);
                emptied = emptied || d.holdsNothing(held);
            }
            if (emptied)
                d.pruneRow(r);
        }
    }
    // From here on, a cell must set a background of its own before the next colouring has a cell
    // to visit.
    s.stripesClean = true;
    allDataChanged();
}

void GridStore::allDataChanged() {
    // Raises the revision too, so the setters that call it need not raise it themselves.
    ++m_state->revision;
    // What a batch gathered is inside the whole grid: it is told with it.
    m_state->pending = false;
    const GridData& d = m_state->data;
    // An empty grid has no range to name, so nothing is told.
    if (d.rowCount() > 0 && d.columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(d.rowCount() - 1, d.columnCount() - 1));
}

// ---- the grid file's bytes ---------------------------------------------------------------------------------

QByteArray GridStore::toBytes() const {
    // Writes without the bound checks. fileBytes leaves `beyond` empty when the grid fits a file
    // and fills it with the reason otherwise, and saveGridFile and writeGridFile take a reason as
    // failure.
    const State& s = *m_state;
    return gridfile::write(s.data, s.font, s.stripes);
}

QByteArray GridStore::fileBytes(QString& beyond) const {
    const State& s = *m_state;
    return gridfile::writeWithinBounds(s.data, s.font, s.stripes, beyond);
}

// Builds the bytes only to learn the reason; an empty result means the grid fits a file.
QString GridStore::fileBoundsRefusal() const {
    QString beyond;
    fileBytes(beyond);
    return beyond;
}

// One Cell is reused for every visit, so `visit` must copy whatever it keeps. Cells holding
// nothing are skipped, and master and covered stay false.
void GridStore::forEachHeldCell(const std::function<void(int row, int column, const Cell& cell)>& visit) const {
    const GridData& d = m_state->data;
    Cell cell;
    for (qint32 r = 0; r < d.rowCount(); ++r) {
        for (const HeldCell& held : d.rowCells(r)) {
            if (d.holdsNothing(held))
                continue;
            fillCell(cell, d, &held);
            visit(r, held.column, cell);
        }
    }
}

// loadGridFile calls this when the file holds the bytes its memory kept. The grid is kept, the
// version and error are set as a load sets them and replaced is emitted, but the revision does not
// change, so the memory stays good.
void GridStore::reloaded(int version) {
    m_state->loadedVersion = version;
    m_state->error.clear();
    Q_EMIT replaced();
}

bool GridStore::loadFromBytes(const QByteArray& bytes) {
    // The cells keep their texts where they lie in the bytes: bytes that only lend their place
    // (QByteArray::fromRawData) are copied first.
    if (bytes.capacity() < bytes.size())
        return loadOwnBytes(QByteArray(bytes.constData(), bytes.size()));
    return loadOwnBytes(bytes);
}

bool GridStore::loadOwnBytes(const QByteArray& bytes) {
    State& s = *m_state;
    // Read into a grid of its own and take it only when the whole file was read: a refused or cut
    // file leaves this grid exactly as it was.
    GridData loaded;
    loaded.print = s.data.print; // a file before version 5 holds no print settings
    const gridfile::ReadResult result = gridfile::read(bytes, s.minimumSize(), loaded);
    if (!result.ok) {
        // On failure only the error changes: data, revision and views stay as they were.
        s.error = result.error;
        return false;
    }
    flushChanges();
    ++s.revision;
    beginResetModel();
    s.data = std::move(loaded);
    s.stripes.reset(); // the colours the file holds are the cells' own
    // The loaded cells may have backgrounds of their own, so the next colouring has to visit them.
    s.stripesClean = false;
    s.reindexKinds();
    s.loadedVersion = result.version;
    s.error.clear();
    endResetModel();
    Q_EMIT replaced();
    Q_EMIT geometryChanged();
    return true;
}

QString GridStore::errorString() const {
    return m_state->error;
}

int GridStore::loadedVersion() const {
    return m_state->loadedVersion;
}

quint64 GridStore::revision() const {
    return m_state->revision;
}

// ---- QAbstractTableModel -------------------------------------------------------------------------------------

QVariant GridStore::data(const QModelIndex& index, int role) const {
    // Display and edit roles give nothing for tick and picture data cells, and the check role
    // answers only for tick data cells.
    const State& s = *m_state;
    if (!index.isValid() || !s.inGrid(index.row(), index.column()))
        return {};
    const int row = index.row();
    const int column = index.column();
    const HeldCell* held = s.data.find(row, column);
    const CellExtras& x = held && held->extras ? s.data.extras[held->extras - 1] : defaultExtras();
    const int code = s.codeOf(column);
    const bool dataCell = s.data.isDataCell(row, column);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (dataCell && (code == CheckBoxColumn || code == ImageColumn))
            return {};
        return bytesText(held ? s.data.text(*held) : QByteArrayView());
    case Qt::CheckStateRole:
        if (dataCell && code == CheckBoxColumn)
            return held && held->check != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case PictureRole:
        return x.picture.isEmpty() ? QVariant() : QVariant(x.picture);
    case BackgroundRgbRole: {
        // Stripes take the place of a data cell's own background; a colour above 0xFFFFFF gives an
        // empty QVariant.
        const quint32 colour = s.background(row, column, x.background);
        return colour <= 0xFFFFFF ? QVariant(colour) : QVariant();
    }
    case ForegroundRgbRole:
        return x.foreground <= 0xFFFFFF ? QVariant(x.foreground) : QVariant();
    case FormatRole:
        return x.format;
    default:
        return {};
    }
}

// Edits go through setCell's Text rules. A check state becomes a bool: Checked gives true, any
// other value false.
bool GridStore::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    if (role == Qt::EditRole)
        return setCell(index.row(), index.column(), CellKind::Text, value);
    if (role == Qt::CheckStateRole)
        return setCell(index.row(), index.column(), CellKind::Check, value.toInt() == Qt::Checked);
    return false;
}

// Selectable when selectCells is not zero. Editable when editInPlace is on, the cell lacks
// ReadOnlyState and the column holds neither ticks nor pictures, fixed cells included. Checkable
// only for tick data cells.
Qt::ItemFlags GridStore::flags(const QModelIndex& index) const {
    const State& s = *m_state;
    if (!index.isValid() || !s.inGrid(index.row(), index.column()))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (s.data.look.selectCells != 0)
        flags |= Qt::ItemIsSelectable;
    const int code = s.codeOf(index.column());
    const CellExtras& x = s.extrasAt(index.row(), index.column());
    if (s.data.look.editInPlace != 0 && !(x.state & Cell::ReadOnlyState) && code != CheckBoxColumn &&
        code != ImageColumn)
        flags |= Qt::ItemIsEditable;
    if (code == CheckBoxColumn && s.data.isDataCell(index.row(), index.column()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

} // namespace cuemora
