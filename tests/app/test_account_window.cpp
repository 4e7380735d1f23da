#include "accounts/account_book.h"
#include "app/shell/main_window.h"
#include "app/shell/setup_lock.h"
#include "app/windows/account_window.h"
#include "app/windows/owner_dialog.h"
#include "common/safe_save.h"
#include "shell_fixture.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

using namespace cuemora;

namespace {

// Types the pair into the account window and presses "进入".
void logIn(AccountWindow* account, const QString& name, const QString& password) {
    AccountWindowControls(account).accountEdit->setText(name);
    AccountWindowControls(account).passwordEdit->setText(password);
    AccountWindowControls(account).enterButton->click();
}

bool loggedIn(MainWindow& window) {
    AccountWindow* account = window.accountWindow();
    return AccountWindowControls(account).loginGroup->title() == QStringLiteral("登陆成功") &&
           !MainWindowControls(&window).setupGroup->isHidden() &&
           !MainWindowControls(&window).statisticsGroup->isHidden() &&
           !AccountWindowControls(account).changeButton->isHidden() &&
           !AccountWindowControls(account).closeButton->isHidden();
}

QByteArray accountFile(const Shell& shell) {
    QFile file(shell.dir.filePath(AccountBook::fileName()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAccountWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(visibleWindows(), QStringList()); }

    // The setup page asks for the login, the open page sends the window away, and after the login
    // the setup page opens at once with both groups.
    void loginUnlocksTheSetupPage() {
        Shell shell;
        MainWindow& window = shell.start();
        QVERIFY(!accountFile(shell).isEmpty()); // made at the first start, with the default account
        AccountWindow* account = window.accountWindow();
        QCOMPARE(AccountWindowControls(account).passwordEdit->echoMode(), QLineEdit::Password);
        MainWindowControls(&window).tabWidget->setCurrentWidget(MainWindowControls(&window).setupPage);
        QVERIFY(account->isVisible());
        MainWindowControls(&window).tabWidget->setCurrentWidget(MainWindowControls(&window).openPage);
        QVERIFY(account->isHidden());
        MainWindowControls(&window).tabWidget->setCurrentWidget(MainWindowControls(&window).setupPage);

        logIn(account, QStringLiteral("tulip "), QStringLiteral("947")); // a trailing blank counts
        QCOMPARE(shell.messages.shownTexts(), QStringList{QStringLiteral("账号或密码错误")});
        QVERIFY(!loggedIn(window));
        QVERIFY(account->isVisible());

        logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
        QVERIFY(loggedIn(window));
        QCOMPARE(shell.messages.shown().size(), 1);
        QVERIFY(account->isVisible()); // it stays open, for a change of the account
        AccountWindowControls(account).closeButton->click();
        QVERIFY(account->isHidden());
        MainWindowControls(&window).tabWidget->setCurrentWidget(MainWindowControls(&window).openPage);
        MainWindowControls(&window).tabWidget->setCurrentWidget(MainWindowControls(&window).setupPage);
        QVERIFY(account->isHidden());
        QVERIFY(MainWindowControls(&window).setupGroup->isVisible() &&
                MainWindowControls(&window).statisticsGroup->isVisible());
        shell.window.reset();
    }

    // After "修改" the old pair fails and the new one succeeds, also after a restart.
    void changeTheAccount() {
        Shell shell;
        {
            MainWindow& window = shell.start();
            AccountWindow* account = window.accountWindow();
            account->show();
            logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
            AccountWindowControls(account).accountEdit->setText(QStringLiteral("前台"));
            AccountWindowControls(account).passwordEdit->setText(QStringLiteral("abc123"));
            AccountWindowControls(account).againEdit->setText(QStringLiteral("abc123"));
            AccountWindowControls(account).changeButton->click();
            QCOMPARE(shell.messages.lastText(), QStringLiteral("修改成功"));
            QVERIFY(account->isHidden());
            QVERIFY(!accountFile(shell).contains("\xc7\xb0")); // scrambled, not readable
            account->show();
            logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
            QCOMPARE(shell.messages.lastText(), QStringLiteral("账号或密码错误"));
            account->hide();
            shell.window.reset();
        }
        shell.messages.clear();
        MainWindow& window = shell.start(); // a restart on the same directory
        AccountWindow* account = window.accountWindow();
        account->show();
        logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
        QVERIFY(!loggedIn(window));
        logIn(account, QStringLiteral("前台"), QStringLiteral("abc123"));
        QVERIFY(loggedIn(window));
        account->hide();
        shell.window.reset();
    }

    // A change that cannot be written, or that holds a character the file cannot keep, says so;
    // the window stays open and the old account stays valid.
    void refusedChangesKeepTheOldAccount_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("disk full") << QStringLiteral("前台") << true;
        QTest::newRow("character the file cannot hold") << QStringLiteral("前台😀") << false;
    }

    void refusedChangesKeepTheOldAccount() {
        QFETCH(QString, name);
        QFETCH(bool, diskFull);
        Shell shell;
        MainWindow& window = shell.start();
        const QByteArray before = accountFile(shell);
        AccountWindow* account = window.accountWindow();
        account->show();
        logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
        AccountWindowControls(account).accountEdit->setText(name);
        AccountWindowControls(account).passwordEdit->setText(QStringLiteral("1"));
        AccountWindowControls(account).againEdit->setText(QStringLiteral("1"));
        if (diskFull)
            shell.writer.failAfter(3);
        AccountWindowControls(account).changeButton->click();
        shell.writer.failAfter(-1);
        QVERIFY(shell.messages.lastText() != QStringLiteral("修改成功"));
        QVERIFY(account->isVisible());
        QCOMPARE(accountFile(shell), before);
        shell.messages.clear();
        logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
        QVERIFY(shell.messages.shown().isEmpty());
        account->hide();
        shell.window.reset();
    }

    // Values edited by hand unscramble to other texts: neither the default nor the typed text fits.
    void handEditedFileRefusesEveryone() {
        Shell shell;
        QFile file(shell.dir.filePath(AccountBook::fileName()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[\xd5\xcb\xba\xc5\xc3\xdc\xc2\xeb]\r\n\xd5\xcb\xba\xc5=tulip\r\n\xc3\xdc\xc2\xeb=947\r\n");
        file.close();
        MainWindow& window = shell.start();
        AccountWindow* account = window.accountWindow();
        account->show();
        logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
        logIn(account, QString(), QString());
        QCOMPARE(shell.messages.shownTexts(),
                 (QStringList{QStringLiteral("账号或密码错误"), QStringLiteral("账号或密码错误")}));
        QVERIFY(!loggedIn(window));
        account->hide();
        shell.window.reset();
    }

    // 修改 takes the new password typed twice: a second typing that differs changes nothing and
    // keeps the window open; the box for it is shown only with "修改".
    void changeAsksThePasswordTwice() {
        Shell shell;
        MainWindow& window = shell.start();
        AccountWindow* account = window.accountWindow();
        account->show();
        const AccountWindowControls controls(account);
        QVERIFY(controls.againEdit->isHidden());
        QCOMPARE(controls.againEdit->echoMode(), QLineEdit::Password);
        logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
        QVERIFY(controls.againEdit->isVisible());
        const QByteArray before = accountFile(shell);
        controls.accountEdit->setText(QStringLiteral("前台"));
        controls.passwordEdit->setText(QStringLiteral("abc123"));
        controls.againEdit->setText(QStringLiteral("abc12"));
        controls.changeButton->click();
        QCOMPARE(shell.messages.lastText(), AccountBook::passwordsDifferMessage());
        QVERIFY(account->isVisible());
        QCOMPARE(accountFile(shell), before);
        controls.againEdit->setText(QStringLiteral("abc123"));
        controls.changeButton->click();
        QCOMPARE(shell.messages.lastText(), QStringLiteral("修改成功"));
        QVERIFY(account->isHidden());
        QVERIFY(accountFile(shell) != before);
        shell.window.reset();
    }

    // Hiding the main window into the notification area locks the setup page: the window that
    // comes back on the setup page asks for the login again, with the password box emptied.
    void hidingLocksTheSetupPage() {
        Shell shell;
        MainWindow& window = shell.start();
        const MainWindowControls main(&window);
        main.tabWidget->setCurrentWidget(main.setupPage);
        AccountWindow* account = window.accountWindow();
        logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
        QVERIFY(loggedIn(window));
        AccountWindowControls(account).closeButton->click();

        main.minimizeButton->click();
        QVERIFY(window.isHidden());
        QVERIFY(main.setupGroup->isHidden() && !main.setupGroup->isEnabled());
        QVERIFY(main.statisticsGroup->isHidden() && !main.statisticsGroup->isEnabled());
        QVERIFY(!shell.room->staffDesk().loggedIn());
        QCOMPARE(AccountWindowControls(account).loginGroup->title(), QStringLiteral("登陆"));
        QVERIFY(AccountWindowControls(account).changeButton->isHidden());
        QVERIFY(AccountWindowControls(account).passwordEdit->text().isEmpty());

        Q_EMIT window.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window.isVisible());
        QVERIFY(account->isVisible()); // the setup page is in front: the login is asked at once
        logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
        QVERIFY(loggedIn(window));
        account->hide();
        shell.window.reset();
    }

    // Ten minutes without input lock the setup page; the minutes are set in the account window
    // after a login, kept for the next start, and 0 locks by time never.
    void idleLock() {
        Shell shell;
        {
            MainWindow& window = shell.start();
            const MainWindowControls main(&window);
            main.tabWidget->setCurrentWidget(main.setupPage);
            AccountWindow* account = window.accountWindow();
            QTimer* idle = window.setupLock().idleTimer();
            QVERIFY(!idle->isActive());
            QVERIFY(AccountWindowControls(account).lockMinutesSpin->isHidden());
            logIn(account, QStringLiteral("tulip"), QStringLiteral("947"));
            QVERIFY(idle->isActive());
            QCOMPARE(idle->interval(), 10 * 60 * 1000);
            QCOMPARE(AccountWindowControls(account).lockMinutesSpin->value(), 10);
            AccountWindowControls(account).lockMinutesSpin->setValue(0);
            QVERIFY(!idle->isActive());
            AccountWindowControls(account).lockMinutesSpin->setValue(3);
            QVERIFY(idle->isActive());
            QCOMPARE(idle->interval(), 3 * 60 * 1000);
            // A key pressed counts as use: the time starts afresh.
            idle->start(60 * 1000);
            QTest::keyClick(main.queryDateEdit, Qt::Key_End);
            QCOMPARE(idle->interval(), 60 * 1000);
            QVERIFY(idle->remainingTime() > 30 * 1000);
            // The time runs out.
            idle->start(1);
            QTRY_VERIFY(!shell.room->staffDesk().loggedIn());
            QVERIFY(main.setupGroup->isHidden());
            QVERIFY(account->isVisible()); // the setup page is in front: the login is asked
            QVERIFY(!idle->isActive());
            account->hide();
            shell.window.reset();
        }
        MainWindow& window = shell.start();
        QCOMPARE(window.setupLock().minutes(), 3);
        shell.window.reset();
    }

    // "店长确认": "确定" waits for the password, and for a reason where one is asked; the reason's
    // row is there only then.
    void ownerDialog_data() {
        QTest::addColumn<bool>("needsReason");
        QTest::newRow("no reason asked") << false;
        QTest::newRow("reason asked") << true;
    }

    void ownerDialog() {
        QFETCH(bool, needsReason);
        OwnerDialog dialog({QStringLiteral("减免"), QStringLiteral("第3台共付从36.5元改为30元"), needsReason});
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("店长确认"));
        auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("ownerPasswordEdit"));
        auto* reason = dialog.findChild<QLineEdit*>(QStringLiteral("reasonEdit"));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("requestLabel"))->text().contains(QStringLiteral("36.5")));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(reason->isVisible(), needsReason);
        QVERIFY(!ok->isEnabled());
        QTest::keyClicks(password, QStringLiteral("947"));
        QCOMPARE(ok->isEnabled(), !needsReason);
        if (needsReason) {
            QTest::keyClicks(reason, QStringLiteral("  "));
            QVERIFY(!ok->isEnabled());
            reason->insert(QStringLiteral("熟客")); // as an input method puts it in
            QVERIFY(ok->isEnabled());
        }
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.answer().password, QStringLiteral("947"));
        QCOMPARE(dialog.answer().reason, needsReason ? QStringLiteral("  熟客") : QString());
    }
};

CUEMORA_WINDOW_TEST_MAIN(TestAccountWindow)
#include "test_account_window.moc"
