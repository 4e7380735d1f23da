/*
 * Implements the table drop-down, which signals just before opening so its owner can refill it,
 * keeps each table's number as item data, and reads which radio button of a table-type pair is
 * checked.
 */
#include "app/widgets/table_list_box.h"

#include <QRadioButton>

namespace cuemora {

void TableListBox::showPopup() {
    // Emitted before the popup opens, so items set by a handler are the ones shown.
    Q_EMIT aboutToDropDown();
    QComboBox::showPopup();
}

void TableListBox::setTables(const QList<TableItem>& items) {
    clear();
    for (const TableItem& item : items)
        addItem(item.name, item.number);
    // Adding to an empty combo box selects its first item; this clears that choice.
    setCurrentIndex(-1);
}

int TableListBox::chosenTable() const {
    const int index = currentIndex();
    return index < 0 ? -1 : itemData(index).toInt();
}

// Billiard wins if both are checked; neither gives None.
TableType chosenType(const QRadioButton* billiard, const QRadioButton* mahjong) {
    if (billiard->isChecked())
        return TableType::Billiard;
    if (mahjong->isChecked())
        return TableType::Mahjong;
    return TableType::None;
}

} // namespace cuemora
