#pragma once

#include "room/room.h"

#include <QDialog>

#include <memory>

namespace Ui {
class DutyDialog;
}

namespace cuemora {

// "当班": who stands at the desk, asked at start and at each handover while operator accounts are
// set. The operators who may log in and the owner ("店长") are offered; "确定" takes the duty with
// the password typed, and a wrong one keeps the dialog open with the password emptied.
class DutyDialog : public QDialog {
    Q_OBJECT

public:
    explicit DutyDialog(Room& room, QWidget* parent = nullptr);
    ~DutyDialog() override;

    void accept() override;

private:
    std::unique_ptr<Ui::DutyDialog> m_ui;
    Room& m_room;
};

} // namespace cuemora
