// The main window on a room server: the banner while the server is away, the register and the
// board following the other counters, and "服务器" on the setup page.
#include "app/shell/main_window.h"
#include "app/shell/server_settings.h"
#include "app/widgets/table_board.h"
#include "ui_main_window.h"

#include <QLabel>
#include <QPushButton>

namespace cuemora {

void MainWindow::ConnectServer() {
    // Over everything else, where the pending takings show: the operator must see at once that
    // the desk cannot take money now.
    m_serverBanner = new QLabel(this);
    m_serverBanner->setObjectName(QStringLiteral("serverBanner"));
    m_serverBanner->setWordWrap(true);
    m_serverBanner->setStyleSheet(
        QStringLiteral("QLabel { background: #c62828; color: white; font-weight: bold; padding: 6px; }"));
    m_serverBanner->hide();
    m_ui->mainLayout->insertWidget(0, m_serverBanner);
    connect(&m_room, &Room::serverLost, this, &MainWindow::ShowServerLost);
    connect(&m_room, &Room::serverRestored, m_serverBanner, &QWidget::hide);
    // Another counter's opening, checkout or charge: shown at once, not at the next tick.
    connect(&m_room, &Room::roomChanged, this, [this] {
        m_board->viewport()->update();
        m_ui->TableRegister->viewport()->update();
    });
    if (m_room.onServer())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + m_room.serverShown());

    // Behind the login, as the rest of the setup page: it decides where the room's money goes.
    auto* server = new QPushButton(QStringLiteral("服务器"), m_ui->setupGroup);
    server->setObjectName(QStringLiteral("serverButton"));
    server->setToolTip(QStringLiteral("房间服务器：几个收银台共用一个房间时的服务器地址和这个收银台的名称"));
    m_ui->setupButtons->addWidget(server);
    connect(server, &QPushButton::clicked, this, &MainWindow::ShowServerSettings);
}

void MainWindow::ShowServerLost(const QString& reason) {
    m_serverBanner->setText(QStringLiteral("房间服务器断线了，正在自动重连。恢复以前不能开台、换台、记账、结账和卖货；"
                                           "屏幕上的数据还可以看。（%1）")
                                .arg(reason));
    m_serverBanner->show();
}

void MainWindow::ShowServerSettings() {
    if (!m_room.staffDesk().requireLogin())
        return;
    ServerSettingsDialog dialog(m_room.messages(), {m_room.serverShown(), m_room.serverCounter()}, this);
    dialog.exec();
}

} // namespace cuemora
