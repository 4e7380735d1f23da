// The message boxes on screen: Qt's Chinese buttons, the default title and the answers.
#include "app/shell/instance_activation.h"
#include "app/shell/message_box_service.h"
#include "app/shell/server_settings.h"
#include "app/shell/startup.h"
#include "shell_fixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLocalServer>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace cuemora;

namespace {

// Qt's Chinese buttons carry their Alt keys: "是(&Y)" reads 是.
QString withoutShortcut(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
}

// Answers the message box that is about to open, once it is up, after noting what it shows.
struct BoxReader {
    QString title;
    QString text;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    void answer(std::function<void(QMessageBox&)> press) {
        QTimer::singleShot(0, qApp, [this, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* button : box->buttons())
                buttons.append(withoutShortcut(button->text()));
            buttons.sort();
            if (box->defaultButton())
                defaultButton = withoutShortcut(box->defaultButton()->text());
            press(*box);
        });
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    // A notice: the title "信息：", Qt's Chinese "确定", and OK as the answer.
    void noticeOnScreen() {
        MessageBoxService service;
        BoxReader reader;
        reader.answer([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
        Message message{u"请选择类型"_qs};
        QCOMPARE(service.show(message), MessageButton::Ok);
        QCOMPARE(reader.title, u"信息："_qs);
        QCOMPARE(reader.text, u"请选择类型"_qs);
        QCOMPARE(reader.buttons, QStringList{u"确定"_qs});
        QCOMPARE(reader.icon, QMessageBox::NoIcon);
    }

    // A question: 是 and 否 with the given default and icon; Escape answers No whatever the default.
    void questionOnScreen_data() {
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<bool>("pressEscape");
        QTest::addColumn<int>("answer");
        QTest::newRow("Enter on Yes") << int(MessageButton::Yes) << false << int(MessageButton::Yes);
        QTest::newRow("Enter on No") << int(MessageButton::No) << false << int(MessageButton::No);
        QTest::newRow("Escape with Yes as default") << int(MessageButton::Yes) << true << int(MessageButton::No);
    }

    void questionOnScreen() {
        QFETCH(int, defaultButton);
        QFETCH(bool, pressEscape);
        QFETCH(int, answer);
        MessageBoxService service;
        BoxReader reader;
        reader.answer(
            [pressEscape](QMessageBox& box) { QTest::keyClick(&box, pressEscape ? Qt::Key_Escape : Qt::Key_Return); });
        Message message{u"   是否结账？"_qs, MessageButtons::YesNo, MessageIcon::Information, u"结账"_qs};
        message.defaultButton = MessageButton(defaultButton);
        QCOMPARE(int(service.show(message)), answer);
        QCOMPARE(reader.title, u"结账"_qs);
        QCOMPARE(reader.text, u"   是否结账？"_qs);
        QCOMPARE(reader.icon, QMessageBox::Information);
        QCOMPARE(reader.buttons, (QStringList{u"否"_qs, u"是"_qs}));
        QCOMPARE(reader.defaultButton, defaultButton == int(MessageButton::Yes) ? u"是"_qs : u"否"_qs);
    }

    // A notice that comes while a box is open (the server back while the operator reads why the
    // checkout must be done again) waits until that box is closed: the answer follows its question,
    // never lies on top of it, and the same notice twice shows once.
    void noticeWaitsForTheOpenBox() {
        MessageBoxService service;
        QStringList seen;
        QTimer answerer;
        answerer.setInterval(10);
        bool noticeCameOnTop = false;
        // Each box is answered once; a box is on the stack, so the next may take the same address.
        QPointer<QMessageBox> answered;
        connect(&answerer, &QTimer::timeout, qApp, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == answered)
                return;
            answered = box;
            seen.append(box->text());
            if (box->text() == u"请再结账一次吗？"_qs) {
                service.show(Message{u"服务器恢复了，结账已经记下（只记了一次）"_qs});
                service.show(Message{u"服务器恢复了，结账已经记下（只记了一次）"_qs});
                noticeCameOnTop = QApplication::activeModalWidget() != box;
                box->button(QMessageBox::Yes)->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        });
        answerer.start();
        const MessageButton answer =
            service.show(Message{u"请再结账一次吗？"_qs, MessageButtons::YesNo, MessageIcon::Question});
        answerer.stop();
        QCOMPARE(answer, MessageButton::Yes);
        QVERIFY(!noticeCameOnTop);
        QCOMPARE(seen, (QStringList{u"请再结账一次吗？"_qs, u"服务器恢复了，结账已经记下（只记了一次）"_qs}));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The setup page's 服务器 says what this run uses, whatever is kept for the next start (a
    // --server of the command line, or files only).
    void serverPageShowsWhatThisRunUses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a counter") << u"postgresql://cuemora@192.168.1.10/room"_qs << u"吧台"_qs
                                   << u"这次运行：房间服务器 postgresql://cuemora@192.168.1.10/room，收银台“吧台”。"_qs;
        QTest::newRow("files only") << QString() << QString()
                                    << u"这次运行：只用本机数据目录里的文件，没有连接房间服务器。"_qs;
    }
    void serverPageShowsWhatThisRunUses() {
        QFETCH(QString, url);
        QFETCH(QString, counter);
        QFETCH(QString, shown);
        MessageBoxService service;
        ServerSettingsDialog dialog(service, ServerChoice{url, counter});
        auto* label = dialog.findChild<QLabel*>(u"runningServerLabel"_qs);
        QVERIFY(label);
        QCOMPARE(label->text(), shown);
    }

    // A start that reaches the program running on its directory asks it forward and is answered;
    // one on another directory, or with no program running, reaches no one.
    void secondStartCallsTheFirstForward() {
        QTemporaryDir room;
        QTemporaryDir otherRoom;
        InstanceActivation running(room.path());
        QVERIFY(running.listen());
        QSignalSpy called(&running, &InstanceActivation::activationRequested);
        // The caller waits on its socket; the program answers from its event loop.
        auto callFromAnotherThread = [](const QString& directory) {
            std::atomic<int> answer{-1};
            std::thread caller([&answer, directory] { answer = InstanceActivation::callRunning(directory, 20000); });
            while (answer < 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            caller.join();
            return answer == 1;
        };
        QVERIFY(callFromAnotherThread(room.path()));
        QCOMPARE(called.count(), 1);
        // The same directory written another way is the same room.
        QVERIFY(callFromAnotherThread(room.path() + QStringLiteral("/./")));
        QCOMPARE(called.count(), 2);
        QVERIFY(!callFromAnotherThread(otherRoom.path()));
        QCOMPARE(called.count(), 2);
        QVERIFY(InstanceActivation::serverName(room.path()) != InstanceActivation::serverName(otherRoom.path()));
        // A socket left behind by a program that is gone is taken over by the next one.
        InstanceActivation next(otherRoom.path());
        {
            QLocalServer left;
            left.setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(left.listen(InstanceActivation::serverName(otherRoom.path())));
            QVERIFY(next.listen()); // the lock said the directory is this program's
        }
    }

    // The program itself: a second start on the directory of a running one ends at once, without a
    // box, and the first goes on; the instance lock still refuses a start that reaches no one.
    void secondStartOfTheProgramEnds() {
        QTemporaryDir room;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QTemporaryDir home;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(CUEMORA_PROGRAM), {QStringLiteral("--data-dir"), room.path()});
        QVERIFY(first.waitForStarted(60000));
        // Ready once its socket answers; the call shows its window, which it already does.
        QElapsedTimer waited;
        waited.start();
        bool ready = false;
        while (!ready && waited.elapsed() < 120000 && first.state() == QProcess::Running) {
            std::atomic<int> answer{-1};
            std::thread caller([&answer, &room] { answer = InstanceActivation::callRunning(room.path(), 2000); });
            caller.join();
            ready = answer == 1;
            if (!ready)
                QTest::qWait(200);
        }
        QVERIFY(ready);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(CUEMORA_PROGRAM), {QStringLiteral("--data-dir"), room.path()});
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished(30000);
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestStartup)
#include "test_startup.moc"
