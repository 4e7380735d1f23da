// The page "商品销售" of the sales window: the list of goods to sell, settled in cash or on the
// account of a table in use.
#include "app/windows/sales_window.h"

#include "app/printing/printing.h"
#include "app/shell/window_keys.h"
#include "app/shell/window_places.h"
#include "app/widgets/payment_panel.h"
#include "app/widgets/table_list_box.h"
#include "app/windows/member_card_prompt.h"
#include "common/typed_text.h"
#include "tables/table_lists.h"
#include "ui_sales_window.h"

namespace cuemora {

void SalesWindow::ConnectSale() {
    connect(m_ui->GoodsListBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { PickGoods(m_ui->GoodsListBox->row(item)); });
    connect(m_ui->多个商品按钮, &QPushButton::clicked, this, &SalesWindow::AddToSaleList);
    connect(m_ui->删除按钮, &QPushButton::clicked, this, &SalesWindow::RemoveFromSaleList);
    connect(m_ui->goodsQuantityEdit, &QLineEdit::textChanged, this, &SalesWindow::UpdateLineAmount);
    connect(m_ui->paidEdit, &QLineEdit::textChanged, this, &SalesWindow::UpdateChange);
    connect(m_ui->完成按钮, &QPushButton::clicked, this, &SalesWindow::CashCheckout);
    connect(m_ui->paidEdit, &QLineEdit::returnPressed, this, &SalesWindow::CashCheckout);
    connect(m_ui->GoodsListBox, &GoodsListView::picked, this, &SalesWindow::PickGoods);
    m_ui->GoodsListBox->setFinder([this](const QString& typed) { return m_room.goods().itemStartingWith(typed); });
    m_ui->GoodsListBox->setDetails([this](int item) { return m_room.goods().itemDetails(item); });
    m_ui->printSaleReceiptButton->setShortcut(QKeySequence::Print);
    connect(m_ui->printSaleReceiptButton, &QPushButton::clicked, this, &SalesWindow::PrintSaleReceipt);
    connect(m_ui->开台组合框1, &TableListBox::aboutToDropDown, this, &SalesWindow::FillTableList);
    connect(m_ui->完成按钮1, &QPushButton::clicked, this, &SalesWindow::ChargeToTable);
    m_ui->otherPaymentsPanel->hide();
    // The panel's boxes are four to a row in the narrow middle column: each keeps room for an
    // amount such as "1288.50".
    const int amountWidth = fontMetrics().horizontalAdvance(QStringLiteral("1288.50")) + 12;
    for (QLineEdit* box : m_ui->otherPaymentsPanel->findChildren<QLineEdit*>())
        box->setMinimumWidth(amountWidth);
    connect(m_ui->otherPaymentsButton, &QPushButton::toggled, this, &SalesWindow::ShowOtherPayments);
    connect(m_ui->otherPaymentsPanel, &PaymentPanel::amountsChanged, this, &SalesWindow::UpdateChange);
    connect(m_ui->otherPaymentsPanel, &PaymentPanel::memberCardTyped, this, &SalesWindow::FindMember);
    m_memberFigure = std::make_unique<MemberPriceFigure>(m_ui->saleFieldsLayout, m_ui->saleTotalEdit);
}

void SalesWindow::ShowMemberFigure() {
    const PaymentTexts texts = paymentTexts();
    const bool member =
        !m_ui->otherPaymentsPanel->isHidden() && m_room.memberDesk().memberByCard(texts.card).has_value();
    m_memberFigure->show(member ? std::optional<Fen>(m_room.checkoutDesk().saleTotal(texts)) : std::nullopt,
                         m_room.checkoutDesk().saleTotal({}));
}

void SalesWindow::PickGoods(int item) {
    if (item < 0)
        return;
    // Goods whose price no bill can carry are not sold: the amount would reach the takings or a
    // table's account as it is.
    if (const QString refusal = m_room.goods().itemPriceRefusal(item); !refusal.isEmpty()) {
        m_room.messages().inform(refusal);
        return;
    }
    m_ui->paidEdit->setFocus();
    // The name comes from the list and the price from the stock row at the same place: until the
    // next reload the two may differ, after goods were added or deleted.
    m_ui->goodsNameEdit->setText(m_ui->GoodsListBox->item(item)->text());
    m_ui->goodsPriceEdit->setText(m_room.goods().itemPrice(item));
    m_ui->lineAmountEdit->setText(LineAmount(m_ui->goodsPriceEdit->text(), m_ui->goodsQuantityEdit->text()));
    AddToSaleList();
}

void SalesWindow::AddToSaleList() {
    m_ui->saleTotalEdit->setText(
        m_room.saleList().AddToSaleList(m_ui->goodsNameEdit->text(), m_ui->goodsPriceEdit->text(),
                                        m_ui->goodsQuantityEdit->text(), m_ui->lineAmountEdit->text()));
}

void SalesWindow::RemoveFromSaleList() {
    m_ui->saleTotalEdit->setText(m_room.saleList().RemoveFromSaleList());
}

void SalesWindow::UpdateLineAmount() {
    m_ui->lineAmountEdit->setText(LineAmount(m_ui->goodsPriceEdit->text(), m_ui->goodsQuantityEdit->text()));
}

void SalesWindow::UpdateChange() {
    if (m_memberFigure)
        ShowMemberFigure();
    const PaymentTexts texts = paymentTexts();
    if (texts.cashOnly()) {
        m_ui->cashChangeEdit->setText(
            SaleChange(m_ui->paidEdit->text(), m_ui->saleTotalEdit->text(), m_ui->lineAmountEdit->text()));
        return;
    }
    // Split: the cash handed over against the cash part; nothing while the boxes do not add up.
    const PaymentPlan plan = planPayment(texts, m_room.checkoutDesk().saleTotal(texts));
    m_ui->cashChangeEdit->setText(plan.refusal.isEmpty() && plan.change > 0 ? fenToText(plan.change) : QString());
}

void SalesWindow::ShowOtherPayments(bool shown) {
    m_ui->otherPaymentsPanel->setVisible(shown);
    if (shown) {
        // The boxes ask for more room than the page had: the window grows, as far as the screen has.
        if (isVisible())
            growWithinScreen(this, sizeHint());
        return;
    }
    m_ui->otherPaymentsPanel->clear();
    ShowMemberFigure();
}

void SalesWindow::FindMember() {
    const MemberDesk::MemberCardNote note = m_room.memberDesk().memberCardNote(
        paymentTexts().card, m_room.checkoutDesk().saleTotal({}), m_room.checkoutDesk().saleTotal(paymentTexts()));
    m_ui->otherPaymentsPanel->showMemberNote(note.text, note.cardPays);
    UpdateChange();
}

PaymentTexts SalesWindow::paymentTexts() const {
    return m_ui->otherPaymentsPanel->texts(m_ui->paidEdit->text());
}

void SalesWindow::FillTableList() {
    m_ui->开台组合框1->setTables(
        cuemora::FillTableList(m_room.tables(), ListedTables::InUse, chosenType(m_ui->单选框5, m_ui->单选框6)));
}

void SalesWindow::CashCheckout() {
    // Other methods that do not make the sale keep it on screen for the operator to mend them.
    const PaymentTexts texts = paymentTexts();
    if (m_room.checkoutDesk().SalePaymentRefused(texts) ||
        !cardHolderChecked(m_room, this, texts.card, texts.memberCard))
        return;
    // The cash has been taken: when the rows could not be saved the operator has been shown them to
    // write down, as at a table's checkout, and the sale is over all the same.
    m_room.checkoutDesk().CashCheckout({m_ui->paidEdit->text(), m_ui->cashChangeEdit->text()}, texts);
    ResetSalePage();
}

void SalesWindow::PrintSaleReceipt() {
    // The lines and the boxes as the customer saw them, before the sale empties them.
    CashSaleReceiptInput receipt;
    receipt.lines = saleReceiptLines(m_room.saleList().grid());
    receipt.total = m_ui->saleTotalEdit->text();
    receipt.payment = m_ui->paidEdit->text();
    receipt.change = m_ui->cashChangeEdit->text();
    const PaymentTexts texts = paymentTexts();
    if (m_room.checkoutDesk().SalePaymentRefused(texts) ||
        !cardHolderChecked(m_room, this, texts.card, texts.memberCard))
        return;
    // The cash is taken whether or not its rows reached the file (the operator has then been shown
    // them to write down), so the customer gets the receipt all the same.
    m_room.checkoutDesk().CashCheckout({receipt.payment, receipt.change}, texts);
    receipt.sold = m_room.clock().now();
    m_room.checkoutDesk().putLastPayment(receipt.paymentFields, receipt.total);
    m_printing.PreviewAndPrint(this, PrintKind::Receipt, QStringLiteral("打印小票"),
                               [receipt](const QString& roomName) {
                                   CashSaleReceiptInput named = receipt;
                                   named.roomName = roomName;
                                   return cashSaleReceipt(named);
                               });
    ResetSalePage();
}

void SalesWindow::ChargeToTable() {
    // A refused charge (no table chosen, or one that is no longer in use) keeps the sale on screen
    // for another table.
    if (m_room.checkoutDesk().ChargeToTable(m_ui->开台组合框1->chosenTable()))
        ResetSalePage();
}

void SalesWindow::ResetSalePage() {
    // The payment is emptied before the change, so that the change it recomputes does not stay.
    for (QLineEdit* box : {m_ui->goodsNameEdit, m_ui->goodsPriceEdit, m_ui->lineAmountEdit, m_ui->searchEdit,
                           m_ui->paidEdit, m_ui->cashChangeEdit, m_ui->saleTotalEdit})
        box->clear();
    m_ui->otherPaymentsButton->setChecked(false);
    ShowOtherPayments(false);
    hide();
    m_room.checkoutDesk().EndSale();
    ShowGoodsList();
}

} // namespace cuemora
