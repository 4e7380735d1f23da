/*
 * Keeps the goods of the sale in progress in a four-column grid under a header row, with the
 * newest entry at row 1. AddToSaleList and RemoveFromSaleList both return the fresh total, which
 * UpdateSaleTotal sums from the Amount column. A finished sale goes one of two ways: as takings
 * rows handed to TakingsBook, or charged to a table in use. In the second case each entry's name
 * is appended to that table's register row and its amount is added to the row's goods total.
 * LineAmount and SaleChange produce a line's amount and the change due, both as text by the rules
 * of text_rules.
 */
#include "goods/sale_list.h"

#include "common/cp936.h"
#include "common/decimal_difference.h"
#include "common/text_rules.h"
#include "common/typed_text.h"

namespace cuemora {

namespace {

enum SaleColumn { Name = 0, Price = 1, Quantity = 2, Amount = 3 };

} // namespace

SaleList::SaleList()
    : m_grid(GridStore::Definition::list(4, 56)) { // the four columns fit the sales page
    // The headings are written at construction, so row 0 is in place before any entry is inserted.
    WriteSaleHeader();
}

void SaleList::WriteSaleHeader() {
    m_grid.setCell(0, Name, QStringLiteral("名称"));
    m_grid.setCell(0, Price, QStringLiteral("单价"));
    m_grid.setCell(0, Quantity, QStringLiteral("数量"));
    m_grid.setCell(0, Amount, QStringLiteral("总价"));
}

QString SaleList::AddToSaleList(const QString& name, const QString& price, const QString& quantity,
                                const QString& amount) {
    // Inserting at row 1 puts the entry directly under the header, newest first, matching how
    // takingsRows and the charge loop read rows 1 onward.
    m_grid.insertRow(QString(), 1);
    m_grid.setCell(1, Name, name);
    m_grid.setCell(1, Price, price);
    m_grid.setCell(1, Quantity, quantity);
    m_grid.setCell(1, Amount, amount);
    return UpdateSaleTotal();
}

QString SaleList::RemoveFromSaleList() {
    const int r = m_cursor.row();
    // Only entries go; the header row is never removed.
    if (r >= m_grid.fixedRowCount())
        m_grid.deleteRow(r);
    return UpdateSaleTotal();
}

QString SaleList::UpdateSaleTotal() const {
    double total = 0.0;
    const int rows = m_grid.rowCount();
    // The sum starts at row 1, so the header's "总价" never enters the total.
    for (int r = 1; r < rows; ++r)
        total += m_grid.cellNumber(r, Amount);
    return realToText(total);
}

QList<TakingsRow> SaleList::takingsRows() const {
    QList<TakingsRow> rows;
    const int count = m_grid.rowCount();
    for (int r = 1; r < count; ++r)
        rows.append({m_grid.cellText(r, Name), m_grid.cellText(r, Quantity), m_grid.cellText(r, Amount)});
    return rows;
}

void SaleList::clearList() {
    m_grid.resetGrid();
    m_grid.setRowCount(1);
    WriteSaleHeader();
}

QString LineAmount(const QString& price, const QString& quantity) {
    // Example: price "2.5" and quantity "3" give "7.5", and "15元" reads as 15. A text with no
    // leading number counts as 0, so the amount becomes "0".
    return realToText(textToNumber(price) * textToNumber(quantity));
}

QString SaleChange(const QString& paid, const QString& total, const QString& lineAmount) {
    // When total is empty, the paid sum is set against lineAmount instead.
    const QString& against = total.isEmpty() ? lineAmount : total;
    return realToText(decimalDifference(textToNumber(paid), textToNumber(against)));
}

bool recordCashSale(const SaleList& sale, TakingsBook& takings, MessageService& messages,
                    const TakingsBook::BeforeSave& beforeSave) {
    return recordCashSale(sale.takingsRows(), takings, messages, beforeSave);
}

bool recordCashSale(const QList<TakingsRow>& rows, TakingsBook& takings, MessageService& messages,
                    const TakingsBook::BeforeSave& beforeSave) {
    return takings.AddTakingsRows(rows, messages, beforeSave);
}

bool chargeSaleToTable(const SaleList& sale, TableRegister& tables, int chosen, MessageService& messages) {
    // A negative index means no table was chosen in the list.
    if (chosen < 0) {
        messages.inform(QStringLiteral("请选择要记账的台"));
        return false;
    }
    // The list of tables in use is a snapshot; goods put on a table that has been checked out
    // since would be charged to its next guests.
    if (!tables.isTable(chosen)) {
        messages.inform(QStringLiteral("这张台已经不在台的列表里了，不能记账，请重新选择使用中的台"));
        return false;
    }
    if (!tables.isInUse(chosen)) {
        messages.inform(QStringLiteral("“%1”已经没有在使用，不能记账，请重新选择使用中的台")
                            .arg(quotedInMessage(tables.name(chosen))));
        return false;
    }
    GridStore& grid = tables.grid();
    const GridStore& entries = sale.grid();
    // The separator is converted once to CP936 bytes, so it can be joined to the stored name bytes
    // directly.
    const QByteArray separator = toCp936(QStringLiteral("、"));
    const int rows = entries.rowCount();
    for (int r = 1; r < rows; ++r) {
        // Joined as the bytes the cells hold, so the names already there stay exactly as they were.
        const Cell* names = grid.cell(chosen, RegisterColumn::GoodsNames);
        const Cell* name = entries.cell(r, Name);
        grid.setCell(chosen, RegisterColumn::GoodsNames, CellKind::Text,
                     (names ? names->text : QByteArray()) + separator + (name ? name->text : QByteArray()));
        // The goods total is read, increased by one entry and written back as text on every pass.
        // Each later entry therefore adds to the already rounded text value.
        grid.setCell(chosen, RegisterColumn::GoodsTotal,
                     realToText(grid.cellNumber(chosen, RegisterColumn::GoodsTotal) + entries.cellNumber(r, Amount)));
    }
    // A sale with no entries still succeeds and leaves the table's row unchanged.
    return true;
}

} // namespace cuemora
