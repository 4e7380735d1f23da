/*
 * Lists each operator not stopped and then the owner's name, and accept hands the chosen name and
 * typed password to the staff desk, closing the dialog only when the desk reports the duty taken.
 */
#include "app/windows/duty_dialog.h"

#include "ui_duty_dialog.h"

namespace cuemora {

DutyDialog::DutyDialog(Room& room, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DutyDialog>())
    , m_room(room) {
    m_ui->setupUi(this);
    for (const OperatorAccount& account : m_room.operators().operators()) {
        if (!account.stopped)
            m_ui->dutyNameCombo->addItem(account.name);
    }
    // Added after the loop, the owner always comes last and is offered even when every operator is
    // stopped.
    m_ui->dutyNameCombo->addItem(ownerOperatorName());
    connect(m_ui->dutyButtons, &QDialogButtonBox::accepted, this, &DutyDialog::accept);
    connect(m_ui->dutyButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_ui->dutyPasswordEdit->setFocus(Qt::OtherFocusReason);
}

DutyDialog::~DutyDialog() = default;

void DutyDialog::accept() {
    const bool taken = m_room.staffDesk().TakeDuty(m_ui->dutyNameCombo->currentText(), m_ui->dutyPasswordEdit->text());
    // The password leaves the box either way: nothing typed stays on the screen.
    m_ui->dutyPasswordEdit->clear();
    if (taken)
        QDialog::accept();
}

} // namespace cuemora
