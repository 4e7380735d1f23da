#pragma once

#include "room/room.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace cuemora {

class AccountWindow;
class CheckoutWindow;
class DutyDialog;
class OperatorsWindow;
class OwnerDialogPrompt;
class RegisterPresentation;
class Printing;
class SetupLock;
class SalesWindow;
class ShiftWindow;
class StatisticsWindow;
class TableBoard;
class WindowPlaces;

// The program's main window: the open page and the setup page above the register of the room's
// tables. It lives as long as the program, shows the Room it is handed, owns the four secondary
// windows, and hides into the notification area instead of closing; only "退出" in the icon's menu
// ends the program, and only while no table is in use.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Whether the desktop has a notification area to hide the program in.
    using TrayCheck = std::function<bool()>;

    explicit MainWindow(Room& room, TrayCheck notificationAreaAvailable = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // 时钟1: the one-second clock of the tables in use, stopped (interval 0) until a table is opened.
    QTimer* clock() const { return m_clock; }
    // The secondary windows. Each is made the first time it is needed and kept from then on: a
    // start builds and draws the main window alone. Every one of them only shows the room, so
    // making it later shows what making it at the start would.
    CheckoutWindow* checkoutWindow() const;
    SalesWindow* salesWindow() const;
    StatisticsWindow* statisticsWindow() const;
    AccountWindow* accountWindow() const;
    // "收银员" of the setup page, and "交班" of the first page (main_window_shifts.cpp).
    OperatorsWindow* operatorsWindow();
    ShiftWindow* shiftWindow();
    // Who is on duty, while operator accounts are set and nobody is: the dialog, modal, until an
    // operator (or the owner) has logged in. False when it was cancelled: at start the program ends.
    bool AskDuty();
    // The same without waiting (after a handover): the dialog is opened over this window.
    void OfferDuty();
    DutyDialog* dutyDialog() const { return m_duty.get(); }
    // The printing the windows share: the previews, the room's name and the printers chosen.
    Printing& printing() const { return *m_printing; }
    // What locks the setup page again after a time without input.
    SetupLock& setupLock() const { return *m_setupLock; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* trayMenu() const { return m_trayMenu; }

    // Refreshes the notification-area icon and hides the window there (or minimises it where the
    // desktop has no notification area, so the program can always be reached again). The setup
    // page locks again: whoever brings the window back logs in anew.
    void HideToTray();
    // Ends the program unless a table is still in use.
    void ExitProgram();
    // "显示主窗口", a double-click on the icon, a second start: the window shown, in front and active.
    void ShowFromTray();
    // "关于" in the icon's menu: the program's name, its version and the directory of its data.
    void ShowAbout();
    // Shows the account window while the setup page is chosen and nobody has logged in.
    void GuardSetupPage();
    // "看板": the register as a board of tiles instead of its grid, or the grid again. The choice
    // is the user's settings' "view/board" (QSettings, INI format, user scope), read at start.
    void ShowBoard(bool board);
    // The menu of table n on the board and in the register (a right click): "暂停计时"/"继续计时"
    // for a table in use; "套餐开台" with each package on sale for a free one. Empty when there is
    // nothing to offer. Its actions act on the room when triggered.
    std::unique_ptr<QMenu> tableMenu(int n);

Q_SIGNALS:
    // The program has ended: every window is closed and nothing more will happen.
    void ended();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Each group of the window wires its own controls, in the file of its subsystem.
    void ConnectTables();   // main_window_tables.cpp
    void ConnectCheckout(); // main_window_checkout.cpp
    // The keys of the counter: F2 开台, F3 结账, F4 卖东西, F5 换台, each told in its buttons'
    // tooltips.
    void ConnectShortcuts();
    void ConnectBoard(); // main_window_board.cpp
    // "暂停/继续" beside "输号结账", the key F6 and the board's menu (main_window_pause.cpp).
    void ConnectPause();
    // "暂停/继续": pauses the table whose number is typed for "结账", or resumes it.
    void PauseByNumber();
    // "套餐开台" and its list beside "输号开台", shown only when the room sells prepaid time; the
    // warnings of tables on it.
    void ConnectPackages();
    // "会员" on the setup page: the member page, behind the login (main_window_members.cpp).
    void ConnectMembers();
    void ShowMembers();
    // On a room server: the banner while the server is away, the windows following the others'
    // changes, and "服务器" on the setup page (main_window_server.cpp).
    void ConnectServer();
    void ShowServerSettings();
    void ShowServerLost(const QString& reason);
    void FillPackageList();
    void OpenTableOnPackage();
    void WarnOfPackage(int n, bool ended);
    // "收银员" on the setup page (behind its login) and "交班" beside "卖东西".
    void ConnectShifts();

    // A double-click on a tile of the board: a free table is opened as "输号开台" opens it, a table
    // in use goes to its checkout as "输号结账" takes it there.
    void BoardTableActivated(int n);

    // --- Tables: setup, opening, the clock, changing tables (main_window_tables.cpp) ---------------

    // Makes 时钟1 tick every second from the first opening on; a running clock is not restarted.
    void StartClock();
    // One tick of 时钟1: the room counts the seconds of the tables in use.
    void ClockTick();
    // A login opens the setup page: its groups are shown and enabled.
    void UnlockSetupPage();
    // The mark of takings that the disk has not taken yet: shown with their count while there are
    // any; pressing it retries them.
    void ShowPendingTakings(int rows);
    void RetryPendingTakings();
    // The setup page has locked again: its groups are hidden and disabled, as before a login.
    void LockSetupPage();

    // "添加": appends the batch of the five boxes to the register and saves it; the boxes keep
    // their texts for the next batch.
    void AddTables();
    // "重设": empties the register on screen.
    void ResetRegister();
    // "开    台": opens the table picked from 开台组合框.
    void OpenFreeTable();
    // "输号开台": opens the table whose number is typed.
    void OpenTableByNumber();
    // "换台": moves the guests from the table picked in 开台组合框1 to the one picked in 开台组合框2.
    void ChangeTable();

    // --- Checkout and the day's takings (main_window_checkout.cpp) ----------------------------------

    // 结账组合框 as it drops down: the tables in use of the type that 单选框3/单选框4 choose.
    void FillCheckoutList();
    // "开始结账": the checkout window for the table picked from the list, which then empties.
    void StartCheckout();
    // "输号结账": the checkout window for the table whose number is typed; a number that names no
    // table is refused and shows nothing.
    void CheckoutByNumber();
    // "查找": the statistics window for the day in the query box.
    void FindDay();

    // --- The shell (main_window.cpp) ------------------------------------------------------------------

    void PutIconInTray();
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void PopUpTrayMenu();

    std::unique_ptr<Ui::MainWindow> m_ui;
    Room& m_room;
    TrayCheck m_notificationAreaAvailable;
    QIcon m_appIcon;
    QTimer* m_clock = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    std::unique_ptr<Printing> m_printing; // before the windows that print through it
    std::unique_ptr<SetupLock> m_setupLock;
    std::unique_ptr<OwnerDialogPrompt> m_ownerPrompt;
    WindowPlaces* m_places = nullptr;
    mutable std::unique_ptr<CheckoutWindow> m_checkout;
    mutable std::unique_ptr<SalesWindow> m_sales;
    mutable std::unique_ptr<StatisticsWindow> m_statistics;
    mutable std::unique_ptr<AccountWindow> m_account;
    std::unique_ptr<OperatorsWindow> m_operators;
    std::unique_ptr<ShiftWindow> m_shift;
    std::unique_ptr<DutyDialog> m_duty;
    std::unique_ptr<RegisterPresentation> m_registerPresentation;
    TableBoard* m_board = nullptr;
    QPushButton* m_boardButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QLabel* m_serverBanner = nullptr;
    QComboBox* m_packageList = nullptr;
    QPushButton* m_packageButton = nullptr;
    QMessageBox* m_packageNotice = nullptr; // one message, shown again for each warning
    bool m_ending = false;
};

} // namespace cuemora
