// The operators and the shifts of the main window: "收银员" on the setup page, "交班" beside "卖东西",
// and who is on duty at start and at each handover.
#include "app/shell/main_window.h"
#include "app/shell/window_places.h"
#include "app/windows/duty_dialog.h"
#include "app/windows/operators_window.h"
#include "app/windows/shift_window.h"
#include "ui_main_window.h"

#include <QPushButton>

namespace cuemora {

void MainWindow::ConnectShifts() {
    // "收银员" on the setup page, behind the login as the rest of the page.
    auto* operators = new QPushButton(QStringLiteral("收银员"), m_ui->setupGroup);
    operators->setObjectName(QStringLiteral("operatorsButton"));
    operators->setToolTip(QStringLiteral("收银员账号：添加、停用、重设密码"));
    m_ui->setupButtons->addWidget(operators);
    connect(operators, &QPushButton::clicked, this, [this] {
        if (!m_room.staffDesk().requireLogin())
            return;
        OperatorsWindow* window = operatorsWindow();
        window->FillOperators();
        window->show();
        window->raise();
        window->activateWindow();
    });

    auto* shift = new QPushButton(QStringLiteral("交班"), m_ui->openPage);
    shift->setObjectName(QStringLiteral("shiftButton"));
    shift->setToolTip(
        QStringLiteral("开班：收银员和备用金；交班：按收款方式的收入、应有现金、实点现金和差额，打印交班单"));
    m_ui->pageButtons->insertWidget(1, shift);
    connect(shift, &QPushButton::clicked, this, [this] {
        ShiftWindow* window = shiftWindow();
        window->ShowShift();
        window->show();
        window->raise();
        window->activateWindow();
    });
}

OperatorsWindow* MainWindow::operatorsWindow() {
    if (!m_operators) {
        m_operators = std::make_unique<OperatorsWindow>(m_room);
        m_places->manage(m_operators.get());
        // The owner has set the desk up: whoever stands at it now logs in, when anyone must.
        connect(m_operators.get(), &QDialog::finished, this, &MainWindow::OfferDuty);
    }
    return m_operators.get();
}

ShiftWindow* MainWindow::shiftWindow() {
    if (!m_shift) {
        m_shift = std::make_unique<ShiftWindow>(m_room, *m_printing);
        m_places->manage(m_shift.get());
        connect(m_shift.get(), &ShiftWindow::handedOver, this, &MainWindow::OfferDuty);
    }
    return m_shift.get();
}

bool MainWindow::AskDuty() {
    while (m_room.staffDesk().dutyWanted()) {
        DutyDialog dialog(m_room, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    return true;
}

void MainWindow::OfferDuty() {
    if (!m_room.staffDesk().dutyWanted() || (m_duty && m_duty->isVisible()))
        return;
    m_duty = std::make_unique<DutyDialog>(m_room, this);
    m_duty->open();
}

} // namespace cuemora
