/*
 * Manages the operator accounts: the list shows every account, stopped ones marked, and keeps the
 * bare name in each item so that picking one puts that name in the name box. Each action sends the
 * boxes to the staff desk and then calls Changed, which empties both password boxes whatever the
 * result and reloads the list only on success.
 */
#include "app/windows/operators_window.h"

#include "app/shell/window_keys.h"
#include "ui_operators_window.h"

namespace cuemora {

OperatorsWindow::OperatorsWindow(Room& room, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::OperatorsWindow>())
    , m_room(room) {
    m_ui->setupUi(this);
    connect(m_ui->addOperatorButton, &QPushButton::clicked, this, &OperatorsWindow::AddOperator);
    connect(m_ui->stopOperatorButton, &QPushButton::clicked, this, &OperatorsWindow::StopOperator);
    connect(m_ui->resumeOperatorButton, &QPushButton::clicked, this, &OperatorsWindow::ResumeOperator);
    connect(m_ui->resetOperatorButton, &QPushButton::clicked, this, &OperatorsWindow::ResetOperatorPassword);
    connect(m_ui->operatorList, &QListWidget::currentRowChanged, this, &OperatorsWindow::PickOperator);
    connect(m_ui->closeOperatorsButton, &QPushButton::clicked, this, &QDialog::accept);
    // Filled once here; afterwards only a successful action through Changed reloads it.
    FillOperators();
}

OperatorsWindow::~OperatorsWindow() = default;

void OperatorsWindow::FillOperators() {
    m_ui->operatorList->clear();
    for (const OperatorAccount& account : m_room.operators().operators()) {
        auto* item = new QListWidgetItem(account.stopped ? account.name + QStringLiteral("（已停用）") : account.name,
                                         m_ui->operatorList);
        // The shown text may carry the stopped mark, so the name the desk needs is kept apart in
        // UserRole.
        item->setData(Qt::UserRole, account.name);
    }
}

void OperatorsWindow::PickOperator() {
    // With no current item, as while the list is cleared, the name box keeps its text.
    if (const QListWidgetItem* item = m_ui->operatorList->currentItem())
        m_ui->operatorNameEdit->setText(item->data(Qt::UserRole).toString());
}

void OperatorsWindow::Changed(bool done) {
    m_ui->operatorPasswordEdit->clear();
    m_ui->operatorAgainEdit->clear();
    if (done)
        FillOperators();
}

void OperatorsWindow::AddOperator() {
    // The name goes as typed here; stop, resume and reset trim it first.
    Changed(m_room.staffDesk().AddOperator(m_ui->operatorNameEdit->text(), m_ui->operatorPasswordEdit->text(),
                                           m_ui->operatorAgainEdit->text()));
}

void OperatorsWindow::StopOperator() {
    Changed(m_room.staffDesk().StopOperator(m_ui->operatorNameEdit->text().trimmed()));
}

void OperatorsWindow::ResumeOperator() {
    Changed(m_room.staffDesk().ResumeOperator(m_ui->operatorNameEdit->text().trimmed()));
}

void OperatorsWindow::ResetOperatorPassword() {
    Changed(m_room.staffDesk().ResetOperatorPassword(
        m_ui->operatorNameEdit->text().trimmed(), m_ui->operatorPasswordEdit->text(), m_ui->operatorAgainEdit->text()));
}

} // namespace cuemora
