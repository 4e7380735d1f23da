/*
 * Edits the room's price rules as text. ShowRules fills the editor from the room's pricing through
 * tariffText and clears the saved note. SaveRules checks for a login, parses the editor with
 * readTariffText, hands the book to the table desk and then writes the parsed book back.
 */
#include "app/price_rules_window.h"

#include "app/window_keys.h"
#include "checkout/tariff_text.h"
#include "ui_price_rules_window.h"

namespace cuemora {

PriceRulesWindow::PriceRulesWindow(Room& room, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ui(std::make_unique<Ui::PriceRulesWindow>())
    , m_room(room) {
    m_ui->setupUi(this);
    connect(m_ui->saveRulesButton, &QPushButton::clicked, this, &PriceRulesWindow::SaveRules);
    connect(m_ui->closeRulesButton, &QPushButton::clicked, this, &QWidget::hide);
    closeOnEscape(this);
}

PriceRulesWindow::~PriceRulesWindow() = default;

void PriceRulesWindow::ShowRules() {
    m_ui->rulesEdit->setPlainText(tariffText(m_room.pricing().rules));
    m_ui->savedLabel->clear();
    show();
    raise();
    activateWindow();
}

void PriceRulesWindow::SaveRules() {
    // Without a logged-in operator nothing is read or saved.
    if (!m_room.staffDesk().requireLogin())
        return;
    const TariffTextResult read = readTariffText(m_ui->rulesEdit->toPlainText());
    // On a parse error the room's rules and the editor text stay as they are, so the operator can
    // correct the line.
    if (!read.error.isEmpty()) {
        m_room.messages().inform(QStringLiteral("价格规则没有保存。") + read.error);
        return;
    }
    // If the desk refuses the rules, the text stays and no saved note appears.
    if (!m_room.tableDesk().SetPriceRules(read.book))
        return;
    // Written back in its own form, so that what the operator sees is what the room reads.
    m_ui->rulesEdit->setPlainText(tariffText(read.book));
    m_ui->savedLabel->setText(read.book.byType.isEmpty() && read.book.byTable.isEmpty()
                                  ? QStringLiteral("已保存：没有价格规则，每张台按单价/h和折率收费。")
                                  : QStringLiteral("已保存，下次算账起按新规则收费。"));
}

} // namespace cuemora
