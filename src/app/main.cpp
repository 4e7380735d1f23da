#include "app/chain_window.h"
#include "app/first_paint.h"
#include "app/instance_activation.h"
#include "app/main_window.h"
#include "app/message_box_service.h"
#include "app/server_settings.h"
#include "app/startup.h"
#include "common/platform.h"
#include "ledger/server_address.h"
#include "room/room.h"

#include <QApplication>

int main(int argc, char** argv) {
    cuemora::answerHelpAndVersion(argc, argv);
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(CUEMORA_APP_ID)); // the menu entry of the window
    // The program lives on in the notification area with every window hidden; only "退出" ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/cuemora.ico")));
    // Where the system's own face lacks Chinese (an English Windows), the Chinese faces it has.
    if (const QStringList chinese = cuemora::platform::chineseFontFamilies(); !chinese.isEmpty()) {
        QFont font = QApplication::font();
        font.setFamilies(QStringList{font.family()} + chinese);
        QApplication::setFont(font);
    }
    cuemora::loadQtChineseTranslations(app);
    // The owner's view of a chain: the central server's window alone, no data directory, no room.
    if (const std::optional<QString> chain = cuemora::chainAddressFromCommandLine(app))
        return cuemora::runChainView(*chain);
    const cuemora::StartChoices choices = cuemora::startChoices(app);
    const QString dataDirectory = choices.dataDirectory;

    // A second start on the same directory calls the running program forward and ends here.
    if (cuemora::InstanceActivation::callRunning(dataDirectory))
        return 0;

    cuemora::MessageBoxService messages;
    cuemora::SystemClock clock;
    cuemora::Room room(cuemora::DataDirectory(dataDirectory), clock, messages);
    // Several counters on one room: the room lives on its server (the command line's, or the one the
    // setup page kept). None: the data directory's files, as ever.
    if (const cuemora::ServerChoice server = cuemora::chosenServer(choices); !server.url.isEmpty()) {
        QString why;
        const std::optional<cuemora::ServerAddress> address = cuemora::ServerAddress::parse(server.url, &why);
        if (!address) {
            messages.inform(QStringLiteral("房间服务器的地址不对：%1\n请在命令行用 --server 给出正确的地址，"
                                           "或用 --server \"\" 这次不连服务器启动，再到设置页改正。")
                                .arg(why));
            return 1;
        }
        room.useServer(*address, server.counter);
    }
    if (!room.open())
        return 1;

    cuemora::MainWindow window(room);
    cuemora::InstanceActivation activation(dataDirectory);
    QObject::connect(&activation, &cuemora::InstanceActivation::activationRequested, &window,
                     &cuemora::MainWindow::ShowFromTray);
    activation.listen();
    cuemora::exitAfterFirstPaintIfAsked(window);
    window.show();
    // With operator accounts set, the desk is used by whoever logged in on duty; nobody: no desk.
    if (!window.AskDuty())
        return 0;
    return QApplication::exec();
}
