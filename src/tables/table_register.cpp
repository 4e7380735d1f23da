/*
 * Owns the grid that lists the tables, one data row per table under a header row. It also owns the
 * four status pictures, which are read from resources once and turned into shared bitmaps through
 * a scratch grid. The nested Grid controls what views may change: only data cells in the type,
 * name, price and rate columns, each first passed through the edit check and then reported with
 * its old text. The queries take a table number as a row number. exitRefusal builds the shutdown
 * message from the rows still ticked.
 */
#include "tables/table_register.h"

#include "common/cp936.h"
#include "common/text_rules.h"
#include "common/typed_text.h"
#include "grid/grid_file_io.h"

#include <QFile>

#include <charconv>

#include <algorithm>
#include <array>

namespace cuemora {

namespace {

struct ColumnHead {
    const char16_t* caption;
    int width;
};

// Captions and widths of the register's columns, in column order.
constexpr std::array<ColumnHead, RegisterColumn::Count> kColumns{{
    {u"图片", 40},
    {u"序号", 30},
    {u"类型", 50},
    {u"台名称", 120},
    {u"单价/h", 60},
    {u"开始时间", 120},
    {u"使用时长", 60},
    {u"记录商品名称", 120},
    {u"记录总价", 60},
    {u"是否使用", 60},
    {u"折率", 40},
}};

constexpr int kImageColumnKind = 6;
constexpr int kCheckBoxColumnKind = 5;

// Starts with a single row, the header, which is the fixed row. Column 0, the picture column, is
// the fixed column.
GridStore::Definition registerDefinition() {
    GridStore::Definition definition;
    definition.rows = 1;
    definition.columns = RegisterColumn::Count;
    definition.fixedRows = 1;
    definition.fixedColumns = 1;
    definition.rowHeight = 30;
    definition.columnWidth = 60;
    definition.look = {0, 0, 0, 0, 1, 1, 1, 1};
    return definition;
}

QString resourcePath(StatusPicture picture) {
    // MahjongInUse, and any value outside the listed cases, falls through to the mahjong in-use
    // icon.
    switch (picture) {
    case StatusPicture::BilliardFree:
        return QStringLiteral(":/pictures/billiard_free.ico");
    case StatusPicture::BilliardInUse:
        return QStringLiteral(":/pictures/billiard_in_use.ico");
    case StatusPicture::MahjongFree:
        return QStringLiteral(":/pictures/mahjong_free.ico");
    case StatusPicture::MahjongInUse:
        break;
    }
    return QStringLiteral(":/pictures/mahjong_in_use.ico");
}

// Billiard tables of the type "桌球台"; every other type shows the mahjong pictures.
StatusPicture pictureOf(bool billiard, bool inUse) {
    if (billiard)
        return inUse ? StatusPicture::BilliardInUse : StatusPicture::BilliardFree;
    return inUse ? StatusPicture::MahjongInUse : StatusPicture::MahjongFree;
}

constexpr std::array<StatusPicture, 4> kPictures{StatusPicture::BilliardFree, StatusPicture::BilliardInUse,
                                                 StatusPicture::MahjongFree, StatusPicture::MahjongInUse};

// The pictures as the grid keeps them. A refresh of the register sets a picture on every row; the
// icons are turned into bitmaps once, by the grid itself, and every row then shares those bytes.
const std::array<QByteArray, 4>& statusBitmaps() {
    // Built once, on first use. A two-row scratch grid, with row 0 fixed, turns each icon into the
    // bytes the grid stores: every picture is written to the same cell (1, 0) and read back before
    // the next one overwrites it.
    static const std::array<QByteArray, 4> bitmaps = [] {
        GridStore::Definition definition;
        definition.rows = 2;
        definition.columns = 1;
        definition.fixedRows = 1;
        GridStore scratch(definition);
        scratch.setColumnKind(0, kImageColumnKind);
        std::array<QByteArray, 4> made;
        for (std::size_t i = 0; i < kPictures.size(); ++i) {
            scratch.setPicture(1, 0, statusPictureIcon(kPictures[i]));
            made[i] = scratch.getCell(1, 0).toByteArray();
        }
        return made;
    }();
    return bitmaps;
}

} // namespace

QString billiardType() {
    return QStringLiteral("桌球台");
}

QString mahjongType() {
    return QStringLiteral("麻雀台");
}

StatusPicture statusPictureFor(const QString& type, bool inUse) {
    return pictureOf(type == billiardType(), inUse);
}

QByteArray statusPictureIcon(StatusPicture picture) {
    // Read once. A resource that fails to open leaves empty bytes for that picture.
    static const std::array<QByteArray, 4> icons = [] {
        std::array<QByteArray, 4> read;
        for (std::size_t i = 0; i < kPictures.size(); ++i) {
            QFile file(resourcePath(kPictures[i]));
            if (file.open(QIODevice::ReadOnly))
                read[i] = file.readAll();
        }
        return read;
    }();
    // The index works because the order of kPictures matches the enum's order.
    return icons[std::size_t(picture)];
}

QByteArray statusPictureBitmap(StatusPicture picture) {
    return statusBitmaps()[std::size_t(picture)];
}

// The look is set before the header, and the header is written last, so it overwrites cells with
// the captions and kinds. With no data rows yet, RenumberTables writes nothing.
TableRegister::TableRegister()
    : m_grid(registerDefinition()) {
    InitRegisterLook();
    RenumberTables();
    WriteRegisterHeader();
}

bool TableRegister::isEditableInPlace(int column) {
    switch (column) {
    case RegisterColumn::Type:
    case RegisterColumn::Name:
    case RegisterColumn::Price:
    case RegisterColumn::Rate:
        return true;
    default:
        return false;
    }
}

bool TableRegister::Grid::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only view edits of editable cells with the edit role get through. A refused check leaves the
    // cell as it was and skips the edited callback.
    if (!(flags(index) & Qt::ItemIsEditable) || role != Qt::EditRole)
        return false;
    if (check && !check(index.row(), index.column(), value.toString()))
        return false;
    // The old text is captured before the write, so the edited callback can report what was
    // replaced.
    const QString before = cellText(index.row(), index.column());
    if (!GridStore::setData(index, value, role))
        return false;
    if (edited)
        edited(index.row(), index.column(), before);
    return true;
}

Qt::ItemFlags TableRegister::Grid::flags(const QModelIndex& index) const {
    // Removing the user-checkable flag keeps views from toggling the in-use tick. Only the program
    // sets it.
    Qt::ItemFlags flags = GridStore::flags(index) & ~Qt::ItemIsUserCheckable;
    if (index.row() < fixedRowCount() || !isEditableInPlace(index.column()))
        flags &= ~Qt::ItemIsEditable;
    return flags;
}

void TableRegister::reset() {
    // InitRegisterLook sets the row count back to 1, which drops every table. The header is then
    // written again.
    m_grid.resetGrid();
    InitRegisterLook();
    WriteRegisterHeader();
}

QString TableRegister::fileName() {
    return QStringLiteral("表格设置");
}

void TableRegister::InitRegisterLook() {
    m_grid.setRowCount(1);
    m_grid.setColumnCount(RegisterColumn::Count);
    // Settings 5 through 8 are all turned on.
    for (int setting = 5; setting <= 8; ++setting)
        m_grid.setLookSetting(setting, 1); // 5: edit in place, 7: select cells, rows and columns
    m_grid.setGridLineColour(0xC0C0C0);
    m_grid.setDefaultBackground(0xFFFFFF);
    m_grid.setDefaultForeground(0x000000);
    m_grid.setLookSetting(1, 0);
    m_grid.setEveryRowHeight(30);
    m_grid.setEveryColumnWidth(60);
    m_grid.setFixedRowCount(1);
    m_grid.setFixedColumnCount(1);
    // Print and Enter-key settings the file does not keep; the register is never printed.
    ControlSettings control = m_grid.controlSettings();
    control.pageNumberPosition = 1;
    control.datePosition = 1;
    m_grid.setControlSettings(control);
    m_cursor.setEnterKeySetting(1);
}

void TableRegister::WriteRegisterHeader() {
    m_grid.setColumnKind(RegisterColumn::Picture, kImageColumnKind);
    for (int column = 0; column < RegisterColumn::Count; ++column) {
        const ColumnHead& head = kColumns[std::size_t(column)];
        m_grid.setCell(0, column, QString::fromUtf16(head.caption));
        m_grid.setColumnWidth(column, head.width);
        if (column == RegisterColumn::InUse)
            m_grid.setColumnKind(RegisterColumn::InUse, kCheckBoxColumnKind);
    }
}

void TableRegister::RenumberTables() {
    const GridStore::Batch batch(m_grid); // one change to the views, not one per table
    // The loop covers exactly the data rows, 1 to rowCount - fixedRowCount. Twelve characters hold
    // any int.
    for (int i = 1; i <= m_grid.rowCount() - m_grid.fixedRowCount(); ++i) {
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
        m_grid.setCellBytes(i, RegisterColumn::Number, QByteArrayView(digits, end - digits));
    }
}

void TableRegister::RefreshPictures() {
    // The column kind is set again on each refresh before the pictures are written into the
    // column.
    m_grid.setColumnKind(RegisterColumn::Picture, kImageColumnKind);
    // Every row after every checkout: the type is compared as the bytes the grid holds, and a row
    // that shows its picture already keeps it at the cost of a look.
    static const QByteArray billiard = toCp936(billiardType());
    const GridStore::Batch batch(m_grid);
    for (int i = 1; i < m_grid.rowCount(); ++i)
        showPicture(i, pictureOf(m_grid.cellBytes(i, RegisterColumn::Type) == billiard, isInUse(i)));
}

bool TableRegister::LoadRegister(const DataDirectory& data) {
    return loadGridFile(m_grid, data.filePath(fileName()));
}

bool TableRegister::SaveRegister(const DataDirectory& data, QString* error) {
    return saveGridFile(m_grid, data.filePath(fileName()), error, data.writer());
}

int TableRegister::tableCount() const {
    // qMax keeps the count at 0 if the grid has fewer rows than fixed rows.
    return qMax(0, m_grid.rowCount() - m_grid.fixedRowCount());
}

// Taking a qint64 lets a typed number beyond int range be rejected before it is ever narrowed to
// an int.
bool TableRegister::isTable(qint64 n) const {
    return n >= 1 && n <= tableCount();
}

bool TableRegister::isInUse(int n) const {
    return m_grid.isChecked(n, RegisterColumn::InUse);
}

int TableRegister::lastTableInUse() const {
    // Every row is scanned and the last ticked one is kept, so the result is the highest table
    // number in use.
    int last = 0;
    for (int i = 1; i < m_grid.rowCount(); ++i) {
        if (isInUse(i))
            last = i;
    }
    return last;
}

QString TableRegister::type(int n) const {
    return m_grid.cellText(n, RegisterColumn::Type);
}

QString TableRegister::name(int n) const {
    return m_grid.cellText(n, RegisterColumn::Name);
}

void TableRegister::showPicture(int row, StatusPicture picture) {
    // Every row is given one of the four shared bitmaps, not a fresh conversion.
    m_grid.setPicture(row, RegisterColumn::Picture, statusBitmaps()[std::size_t(picture)]);
}

QString tableTitle(const TableRegister& tables, int n) {
    // The name is cut to the maximum length for table names.
    return QStringLiteral("第%1台 %2").arg(integerToText(n), quotedInMessage(tables.name(n), kMostTableNameCharacters));
}

QString exitRefusal(const TableRegister& tables) {
    const int last = tables.lastTableInUse();
    // 0 means no table is ticked, and the empty text lets the program exit.
    if (last == 0)
        return {};
    QString refusal = QStringLiteral("还有第") + integerToText(last) + QStringLiteral("台没有结账，不能退出");
    QList<int> inUse;
    for (int n = 1; n <= tables.tableCount(); ++n) {
        if (tables.isInUse(n))
            inUse.append(n);
    }
    // With one table in use, the first sentence already names it.
    if (inUse.size() < 2)
        return refusal;
    // Every table the operator must still check out, so that none is looked for twice; a room full
    // of them names the first few, and the box stays on the screen.
    constexpr qsizetype kMostNamed = 8;
    refusal += QStringLiteral("\n使用中的台共%1张：").arg(inUse.size());
    // For example, with 10 tables in use, the first 8 are listed by title and then "……还有2张"
    // follows. With tables 2 and 5 in use, the message names table 5 and then lists both titles.
    for (qsizetype k = 0; k < std::min(inUse.size(), kMostNamed); ++k)
        refusal += QStringLiteral("\n") + tableTitle(tables, inUse[k]);
    if (inUse.size() > kMostNamed)
        refusal += QStringLiteral("\n……还有%1张").arg(inUse.size() - kMostNamed);
    return refusal;
}

} // namespace cuemora
