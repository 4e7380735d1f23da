/*
 * Builds the owner-approval dialog from an OwnerRequest and hands back what was typed. The
 * constructor shows the action with at most 200 characters of the detail, shows the reason row
 * only when the request needs one, and wires both edits to UpdateOk so that OK follows them from
 * the start. OwnerDialogPrompt::ask runs the dialog modally over the active window and turns a
 * cancel into an empty optional.
 */
#include "app/windows/owner_dialog.h"

#include "ui_owner_dialog.h"

#include <QApplication>
#include <QPushButton>

namespace cuemora {

OwnerDialog::OwnerDialog(const OwnerRequest& request, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::OwnerDialog>())
    , m_needsReason(request.needsReason) {
    m_ui->setupUi(this);
    m_ui->requestLabel->setText(QStringLiteral("“%1”要店长确认：\n%2").arg(request.action, request.detail.left(200)));
    m_ui->reasonLabel->setVisible(m_needsReason);
    m_ui->reasonEdit->setVisible(m_needsReason);
    connect(m_ui->ownerPasswordEdit, &QLineEdit::textChanged, this, &OwnerDialog::UpdateOk);
    connect(m_ui->reasonEdit, &QLineEdit::textChanged, this, &OwnerDialog::UpdateOk);
    connect(m_ui->ownerButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->ownerButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdateOk();
    m_ui->ownerPasswordEdit->setFocus(Qt::OtherFocusReason);
}

OwnerDialog::~OwnerDialog() = default;

OwnerAnswer OwnerDialog::answer() const {
    // When no reason is needed, the answer carries an empty reason, whatever the hidden edit
    // holds.
    return {m_ui->ownerPasswordEdit->text(), m_needsReason ? m_ui->reasonEdit->text() : QString()};
}

void OwnerDialog::UpdateOk() {
    // The reason counts only after trimming, so spaces alone keep OK disabled. The password is
    // checked as typed, untrimmed.
    const bool ready =
        !m_ui->ownerPasswordEdit->text().isEmpty() && (!m_needsReason || !m_ui->reasonEdit->text().trimmed().isEmpty());
    m_ui->ownerButtons->button(QDialogButtonBox::Ok)->setEnabled(ready);
}

std::optional<OwnerAnswer> OwnerDialogPrompt::ask(const OwnerRequest& request) {
    OwnerDialog dialog(request, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.answer();
}

} // namespace cuemora
