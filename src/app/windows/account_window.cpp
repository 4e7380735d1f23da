/*
 * Runs the account window. At construction it loads the lock's minutes, shows the logged-in
 * controls only if the staff desk already has a login, and wires "进入" and Enter in both boxes to
 * Login. A successful Login changes the group's title and shows those controls. The room's locked
 * signal runs Relock, which puts the login title back, empties both password boxes and hides the
 * controls again.
 */
#include "app/windows/account_window.h"

#include "app/shell/setup_lock.h"
#include "app/shell/window_keys.h"
#include "ui_account_window.h"

namespace cuemora {

AccountWindow::AccountWindow(Room& room, SetupLock& lock, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AccountWindow>())
    , m_room(room)
    , m_lock(lock) {
    m_ui->setupUi(this);
    // Set before the spin box is connected to setMinutes, so loading the stored value does not
    // write it back.
    m_ui->lockMinutesSpin->setValue(m_lock.minutes());
    // "修改", "关闭" and what belongs to them wait for a login.
    ShowLoggedIn(m_room.staffDesk().loggedIn());
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_ui->enterButton, &QPushButton::clicked, this, &AccountWindow::Login);
    // Enter in either box is "进入".
    connect(m_ui->accountEdit, &QLineEdit::returnPressed, this, &AccountWindow::Login);
    connect(m_ui->passwordEdit, &QLineEdit::returnPressed, this, &AccountWindow::Login);
    closeOnEscape(this);
    connect(m_ui->changeButton, &QPushButton::clicked, this, &AccountWindow::ChangeAccount);
    connect(m_ui->lockMinutesSpin, &QSpinBox::valueChanged, &m_lock, &SetupLock::setMinutes);
    connect(&m_room, &Room::locked, this, &AccountWindow::Relock);
}

AccountWindow::~AccountWindow() = default;

void AccountWindow::ShowLoggedIn(bool loggedIn) {
    for (QWidget* control : {static_cast<QWidget*>(m_ui->changeButton), static_cast<QWidget*>(m_ui->closeButton),
                             static_cast<QWidget*>(m_ui->againLabel), static_cast<QWidget*>(m_ui->againEdit),
                             static_cast<QWidget*>(m_ui->lockLabel), static_cast<QWidget*>(m_ui->lockMinutesSpin)})
        control->setVisible(loggedIn);
}

void AccountWindow::Login() {
    // A refused login changes nothing here: the typed text stays for another try.
    if (!m_room.staffDesk().Login(m_ui->accountEdit->text(), m_ui->passwordEdit->text()))
        return;
    m_ui->loginGroup->setTitle(AccountBook::loggedInCaption());
    ShowLoggedIn(true);
}

void AccountWindow::ChangeAccount() {
    // The room tells the operator how it went.
    if (m_room.staffDesk()
            .ChangeAccount(m_ui->accountEdit->text(), m_ui->passwordEdit->text(), m_ui->againEdit->text())
            .changed) {
        // Only a successful change empties the repeated password, so the next showing does not
        // start with it filled.
        m_ui->againEdit->clear();
        hide();
    }
}

void AccountWindow::Relock() {
    m_ui->loginGroup->setTitle(QStringLiteral("登陆"));
    m_ui->passwordEdit->clear();
    m_ui->againEdit->clear();
    ShowLoggedIn(false);
}

} // namespace cuemora
