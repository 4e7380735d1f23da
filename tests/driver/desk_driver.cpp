// cuemora-desk-driver: the program's real windows over the real Room on a room server, offscreen,
// driven line by line from its standard input as an operator drives the program, for the tests that
// run two counters side by side as two programs.
//
//   cuemora-desk-driver URL COUNTER DIR
//
// Commands, one a line; each answers one line on standard output:
//   add N          logs in and adds N billiard tables at 20 an hour  -> "ok N"
//   open N         types N in the open page's number box, "输号开台"   -> "ok" | "refused MESSAGE"
//   inuse N        table N as the register on screen shows it         -> "yes" | "no"
//   fill N         types N for "输号结账": the checkout window opens  -> "ok" | "refused MESSAGE"
//   confirm        "结账" in the checkout window and Yes              -> "recorded" | "refused MESSAGE"
//   quit
// The message boxes are scripted: each answers Yes, and its text is what "refused" repeats.
// It builds for Windows too: the Windows build's counter is driven under Wine beside a Linux one
// (tests/scripts/wine_counter.sh).

#include "app/shell/main_window.h"
#include "app/shell/user_settings.h"
#include "app/windows/checkout_window.h"
#include "room/room.h"
#include "support/scripted_messages.h"
#include "support/window_controls.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace cuemora;

namespace {

void answer(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString oneLine(const QString& text) {
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: cuemora-desk-driver URL COUNTER DIR\n");
        return 2;
    }
    setUserSettingsFile(args[3] + QStringLiteral("/cuemora.ini"));
    QString why;
    const std::optional<ServerAddress> address = ServerAddress::parse(args[1], &why);
    if (!address) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    ScriptedMessages messages;
    SystemClock clock;
    Room room(DataDirectory(args[3]), clock, messages);
    room.useServer(*address, args[2]);
    if (!room.open()) {
        std::fprintf(stderr, "the room did not open: %s\n", qPrintable(messages.lastText()));
        return 1;
    }
    MainWindow window(room, [] { return false; });
    window.show();
    const MainWindowControls ui(&window);
    CheckoutWindow* checkout = window.checkoutWindow();
    const CheckoutWindowControls bill(checkout);

    const auto refusedOr = [&](qsizetype before, const QString& ok) {
        if (messages.shown().size() > before)
            answer(QStringLiteral("refused ") + oneLine(messages.lastText()));
        else
            answer(ok);
    };

    // Standard input is read on a thread of its own, each line handed to the main thread's loop: a
    // socket notifier on it would not work on Windows, where the Windows build runs this under Wine.
    const auto command = [&](const QString& line) {
        if (line.isNull() || line == QLatin1String("quit")) {
            QCoreApplication::exit(0); // not quit(): the main window only hides on a close
            return;
        }
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        const QString n = words.value(1);
        const qsizetype before = messages.shown().size();
        messages.setNextAnswers({MessageButton::Yes, MessageButton::Yes, MessageButton::Yes});
        if (verb == QLatin1String("add")) {
            room.staffDesk().Login(QStringLiteral("tulip"), QStringLiteral("947"));
            const int added = room.tableDesk().AddTables(
                {n, QStringLiteral("桌球台"), QStringLiteral("大厅"), QStringLiteral("20"), QStringLiteral("10")});
            answer(QStringLiteral("ok %1").arg(added));
        } else if (verb == QLatin1String("open")) {
            ui.openNumberEdit->setText(n);
            QTest::mouseClick(ui.输号开台按钮, Qt::LeftButton);
            refusedOr(before, QStringLiteral("ok"));
        } else if (verb == QLatin1String("inuse")) {
            answer(room.tables().isInUse(n.toInt()) ? QStringLiteral("yes") : QStringLiteral("no"));
        } else if (verb == QLatin1String("fill")) {
            ui.checkoutNumberEdit->setText(n);
            QTest::mouseClick(ui.输号结账按钮, Qt::LeftButton);
            refusedOr(before, checkout->isVisible() ? QStringLiteral("ok") : QStringLiteral("refused (no window)"));
        } else if (verb == QLatin1String("confirm")) {
            QTest::mouseClick(bill.结账结束按钮, Qt::LeftButton);
            // The question "是否结账" is the first box; what follows it is a refusal.
            if (messages.shown().size() > before + 1)
                answer(QStringLiteral("refused ") + oneLine(messages.lastText()));
            else
                answer(QStringLiteral("recorded"));
        } else {
            answer(QStringLiteral("unknown ") + verb);
        }
    };
    std::thread reader([&app, &command] {
        std::string line;
        while (std::getline(std::cin, line)) {
            QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
            if (text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            QMetaObject::invokeMethod(
                &app, [&command, text] { command(text); }, Qt::QueuedConnection);
            // Nothing is read after the last command: the program ends on it.
            if (text == QLatin1String("quit"))
                return;
        }
        QMetaObject::invokeMethod(
            &app, [&command] { command(QString()); }, Qt::QueuedConnection);
    });
    reader.detach();
    answer(QStringLiteral("ready"));
    return QApplication::exec();
}
