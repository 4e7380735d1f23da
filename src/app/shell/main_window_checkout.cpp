// The group "结账" of the main window, and the day query of "营业统计".
#include "app/shell/main_window.h"

#include "app/windows/checkout_window.h"
#include "app/windows/statistics_window.h"
#include "checkout/checkout.h"
#include "common/text_rules.h"
#include "tables/table_lists.h"
#include "takings/day_query.h"
#include "ui_main_window.h"

namespace cuemora {

void MainWindow::ConnectCheckout() {
    connect(m_ui->结账组合框, &TableListBox::aboutToDropDown, this, &MainWindow::FillCheckoutList);
    connect(m_ui->结账按钮, &QPushButton::clicked, this, &MainWindow::StartCheckout);
    connect(m_ui->输号结账按钮, &QPushButton::clicked, this, &MainWindow::CheckoutByNumber);
    connect(m_ui->checkoutNumberEdit, &QLineEdit::returnPressed, this, &MainWindow::CheckoutByNumber);
    connect(m_ui->findButton, &QPushButton::clicked, this, &MainWindow::FindDay);
    connect(m_ui->queryDateEdit, &QLineEdit::returnPressed, this, &MainWindow::FindDay);
}

void MainWindow::FillCheckoutList() {
    m_ui->结账组合框->setTables(
        FillTableList(m_room.tables(), ListedTables::InUse, chosenType(m_ui->单选框3, m_ui->单选框4)));
}

void MainWindow::StartCheckout() {
    const CheckoutStart start = cuemora::StartCheckout(m_room.tables(), chosenType(m_ui->单选框3, m_ui->单选框4),
                                                       m_ui->结账组合框->chosenTable(), m_room.messages());
    if (start.table != 0)
        checkoutWindow()->FillCheckout(start.table);
    if (start.clearList)
        m_ui->结账组合框->clear(); // the next checkout starts from a list built anew
}

void MainWindow::CheckoutByNumber() {
    const int n = cuemora::CheckoutByNumber(m_room.tables(), m_ui->checkoutNumberEdit->text(), m_room.messages());
    if (n == 0)
        return; // refused with a message; the number stays for the operator to correct
    checkoutWindow()->FillCheckout(n);
    m_ui->checkoutNumberEdit->clear();
}

void MainWindow::FindDay() {
    if (!m_room.staffDesk().requireLogin())
        return;
    const DayQuery query = readDayQuery(m_ui->queryDateEdit->text(), m_room.clock().now().date());
    if (!query.day) {
        m_room.messages().show(Message{query.refusal, MessageButtons::Ok, MessageIcon::Warning});
        statisticsWindow()->ShowNoDay();
        m_ui->queryDateEdit->setFocus(Qt::OtherFocusReason);
        m_ui->queryDateEdit->selectAll();
        return;
    }
    // The box shows the day as the takings files name it, whatever form it was typed in.
    const QString day = dayText(*query.day);
    m_ui->queryDateEdit->setText(day);
    statisticsWindow()->FindDay(day);
}

} // namespace cuemora
