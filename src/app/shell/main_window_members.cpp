// The member page's button on the setup page.
#include "app/shell/main_window.h"
#include "app/shell/window_places.h"
#include "app/windows/members_window.h"
#include "ui_main_window.h"

#include <QPushButton>

namespace cuemora {

void MainWindow::ConnectMembers() {
    // Behind the login, as the rest of the setup page: stored value is money.
    auto* members = new QPushButton(QStringLiteral("会员"), m_ui->setupGroup);
    members->setObjectName(QStringLiteral("membersButton"));
    members->setToolTip(QStringLiteral("会员：查找、添加、停用，充值和退款，会员等级，会员流水"));
    m_ui->setupButtons->insertWidget(1, members);
    connect(members, &QPushButton::clicked, this, &MainWindow::ShowMembers);
}

void MainWindow::ShowMembers() {
    if (!m_room.staffDesk().requireLogin())
        return;
    auto* window = findChild<MembersWindow*>();
    if (window == nullptr) {
        window = new MembersWindow(m_room, printing(), this);
        // Kept on the screen like the other windows: a small screen scrolls its contents.
        m_places->manage(window);
    }
    window->ShowMembers();
}

} // namespace cuemora
