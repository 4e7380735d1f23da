#pragma once

#include "room/room.h"

#include <QDialog>

#include <memory>

namespace Ui {
class OperatorsWindow;
}

namespace cuemora {

// "收银员" of the setup page: the operator accounts of the room's database, added with a password
// typed twice, stopped, resumed, their passwords reset. Opened behind the setup page's login; the
// room refuses every change without it.
class OperatorsWindow : public QDialog {
    Q_OBJECT

public:
    explicit OperatorsWindow(Room& room, QWidget* parent = nullptr);
    ~OperatorsWindow() override;

    // Fills the list from the database.
    void FillOperators();

private:
    void AddOperator();
    void StopOperator();
    void ResumeOperator();
    void ResetOperatorPassword();
    // A picked row names the operator in the name box.
    void PickOperator();
    // After each change: the passwords leave their boxes, the list is read again.
    void Changed(bool done);

    std::unique_ptr<Ui::OperatorsWindow> m_ui;
    Room& m_room;
};

} // namespace cuemora
