#pragma once

#include "accounts/owner_approval.h"

#include <QDialog>

#include <memory>

namespace Ui {
class OwnerDialog;
}

namespace cuemora {

// "店长确认": what an operator asks the owner to allow, the owner's password and, where money
// changes, the reason. "确定" stays disabled until what is needed is typed.
class OwnerDialog : public QDialog {
    Q_OBJECT

public:
    explicit OwnerDialog(const OwnerRequest& request, QWidget* parent = nullptr);
    ~OwnerDialog() override;

    OwnerAnswer answer() const;

private:
    void UpdateOk();

    std::unique_ptr<Ui::OwnerDialog> m_ui;
    bool m_needsReason;
};

// The program's way of asking the owner: the dialog, modal, over the window that is active.
class OwnerDialogPrompt : public OwnerPrompt {
public:
    std::optional<OwnerAnswer> ask(const OwnerRequest& request) override;
};

} // namespace cuemora
