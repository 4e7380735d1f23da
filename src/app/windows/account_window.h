#pragma once

#include "room/room.h"

#include <QWidget>

#include <memory>

namespace Ui {
class AccountWindow;
}

namespace cuemora {

// The login that unlocks the setup page, and the change of the account. Created hidden with the
// main window; the page guard shows it, "关闭" hides it.
class SetupLock;

class AccountWindow : public QWidget {
    Q_OBJECT

public:
    AccountWindow(Room& room, SetupLock& lock, QWidget* parent = nullptr);
    ~AccountWindow() override;

private:
    // "进入": checks the typed account against the account file; the room opens the setup page.
    void Login();
    // "修改": stores the typed account as the new one, its password typed twice.
    void ChangeAccount();
    // The setup page has locked again: the window is as before a login, the passwords emptied.
    void Relock();
    // What only a login shows: "修改", "关闭", the second password box and the lock's minutes.
    void ShowLoggedIn(bool loggedIn);

    std::unique_ptr<Ui::AccountWindow> m_ui;
    Room& m_room;
    SetupLock& m_lock;
};

} // namespace cuemora
