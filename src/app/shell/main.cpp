#include "app/shell/first_paint.h"
#include "app/shell/instance_activation.h"
#include "app/shell/main_window.h"
#include "app/shell/message_box_service.h"
#include "app/shell/server_settings.h"
#include "app/shell/startup.h"
#include "app/windows/chain_window.h"
#include "common/platform.h"
#include "ledger/server_address.h"
#include "room/counter_mark.h"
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
    // setup page kept). None: the data directory's files, as ever, unless the directory has served as
    // a counter of a server: its files then hold only what it last saw of that room.
    cuemora::ServerChoice server = cuemora::chosenServer(choices);
    const cuemora::DataDirectory directory(dataDirectory);
    const cuemora::StartOnServer start =
        cuemora::startOnServer(directory, server.url, choices.serverGiven && choices.server.isEmpty());
    if (start.step == cuemora::StartOnServer::Step::Refuse) {
        messages.inform(start.text);
        return 1;
    }
    if (start.step == cuemora::StartOnServer::Step::AskForServer) {
        if (!messages.ask(start.text, cuemora::MessageIcon::Question, cuemora::MessageButton::Yes))
            return 0;
        server.url = start.mark.server;
        if (choices.counter.isEmpty() && !start.mark.counter.isEmpty())
            server.counter = start.mark.counter;
    }
    std::optional<cuemora::ServerAddress> address;
    if (!server.url.isEmpty()) {
        QString why;
        address = cuemora::ServerAddress::parse(server.url, &why);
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
    if (address) {
        QString why;
        if (!cuemora::writeCounterMark(directory, *address, server.counter, &why))
            messages.inform(QStringLiteral("记不下这个数据目录属于哪个房间服务器（%1）：%2\n"
                                           "以后不给服务器启动时，程序认不出它是收银台的目录。")
                                .arg(cuemora::counterMarkFileName(), why));
    }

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
