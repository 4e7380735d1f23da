// The member page as the operator uses it: behind the login, members found, added, changed and
// stopped, top-ups with their bonus, refunds of principal, the levels, and the member's ledger
// shown and exported.
#include "app/printing/printing.h"
#include "app/windows/members_window.h"
#include "common/text_rules.h"
#include "payments/member_card_check.h"
#include "shell_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

using namespace cuemora;

namespace {

struct MembersControls {
    explicit MembersControls(const QWidget* window)
        : m_window(window) {}
    const QWidget* m_window;
    CUEMORA_CONTROL(QLineEdit, findEdit);
    CUEMORA_CONTROL(QPushButton, findButton);
    CUEMORA_CONTROL(QTableWidget, membersTable);
    CUEMORA_CONTROL(QTableWidget, statementTable);
    CUEMORA_CONTROL(QLineEdit, cardEdit);
    CUEMORA_CONTROL(QLineEdit, nameEdit);
    CUEMORA_CONTROL(QLineEdit, phoneEdit);
    CUEMORA_CONTROL(QComboBox, levelBox);
    CUEMORA_CONTROL(QLineEdit, noteEdit);
    CUEMORA_CONTROL(QLineEdit, newCardEdit);
    CUEMORA_CONTROL(QLineEdit, newNameEdit);
    CUEMORA_CONTROL(QLineEdit, newPhoneEdit);
    CUEMORA_CONTROL(QComboBox, newLevelBox);
    CUEMORA_CONTROL(QLineEdit, newNoteEdit);
    CUEMORA_CONTROL(QPushButton, addMemberButton);
    CUEMORA_CONTROL(QTabWidget, memberTabs);
    CUEMORA_CONTROL(QPushButton, changeMemberButton);
    CUEMORA_CONTROL(QPushButton, stopMemberButton);
    CUEMORA_CONTROL(QLabel, balanceLabel);
    CUEMORA_CONTROL(QLineEdit, topUpEdit);
    CUEMORA_CONTROL(QLineEdit, bonusEdit);
    CUEMORA_CONTROL(QPushButton, topUpButton);
    CUEMORA_CONTROL(QLineEdit, refundEdit);
    CUEMORA_CONTROL(QPushButton, refundButton);
    CUEMORA_CONTROL(QLineEdit, levelNameEdit);
    CUEMORA_CONTROL(QLineEdit, timeRateEdit);
    CUEMORA_CONTROL(QLineEdit, goodsRateEdit);
    CUEMORA_CONTROL(QPushButton, addLevelButton);
    CUEMORA_CONTROL(QPushButton, exportStatementButton);
    CUEMORA_CONTROL(QPushButton, closeMembersButton);
};

// The texts of a table's column.
QStringList column(const QTableWidget* table, int c) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, c) ? table->item(row, c)->text() : QString());
    return texts;
}

struct MembersShell : Shell {
    MembersWindow* page = nullptr;
    std::unique_ptr<MembersControls> ui;

    // The program started, logged in, the member page open.
    void open() {
        MainWindow& main = start();
        logIn();
        main.findChild<QPushButton*>(QStringLiteral("membersButton"))->click();
        page = main.findChild<MembersWindow*>();
        QVERIFY(page && page->isVisible());
        ui = std::make_unique<MembersControls>(page);
    }

    // Types a member into the new member's boxes and clicks "添加会员".
    void add(const QString& card, const QString& name, const QString& phone = {}) {
        ui->newCardEdit->setText(card);
        ui->newNameEdit->setText(name);
        ui->newPhoneEdit->setText(phone);
        ui->newLevelBox->setCurrentIndex(0);
        ui->newNoteEdit->clear();
        ui->addMemberButton->click();
    }

    std::optional<Member> member(const QString& card) { return room->memberDesk().memberByCard(card); }

    void close() {
        page->hide();
        window.reset();
    }
};

} // namespace

class TestMembersWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The page opens only behind the login.
    void openedBehindTheLogin() {
        Shell shell;
        MainWindow& window = shell.start();
        auto* button = window.findChild<QPushButton*>(QStringLiteral("membersButton"));
        QVERIFY(button);
        button->click();
        QVERIFY(!window.findChild<MembersWindow*>());
        shell.logIn();
        button->click();
        QVERIFY(window.findChild<MembersWindow*>());
        QVERIFY(window.findChild<MembersWindow*>()->isVisible());
        window.findChild<MembersWindow*>()->hide();
        shell.window.reset();
    }

    // Members added are found by card, phone or a part of the name; a card taken twice, or a
    // member without a name, is refused and nothing added.
    void addAndFind_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("card") << QStringLiteral("A002") << QStringList{"A002"};
        QTest::newRow("phone") << QStringLiteral("13900000000") << QStringList{"A002"};
        QTest::newRow("part of a name") << QStringLiteral("张") << QStringList{"A001", "A003"};
        QTest::newRow("nothing typed: everyone") << QString() << QStringList{"A001", "A002", "A003"};
        QTest::newRow("nobody") << QStringLiteral("王") << QStringList{};
    }

    void addAndFind() {
        QFETCH(QString, typed);
        QFETCH(QStringList, cards);
        MembersShell shell;
        shell.open();
        shell.add(QStringLiteral("A001"), QStringLiteral("张三"), QStringLiteral("13800000000"));
        shell.add(QStringLiteral("A002"), QStringLiteral("李四"), QStringLiteral("13900000000"));
        shell.add(QStringLiteral("A003"), QStringLiteral("张小五"));
        QVERIFY(shell.messages.shown().isEmpty());
        shell.ui->findEdit->setText(typed);
        QTest::keyClick(shell.ui->findEdit, Qt::Key_Return);
        QStringList found = column(shell.ui->membersTable, 0);
        found.sort();
        QCOMPARE(found, cards);
        shell.close();
    }

    void addRefused_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("card taken") << QStringLiteral("A001") << QStringLiteral("王五")
                                    << QStringLiteral("卡号“A001”已经有会员了");
        QTest::newRow("no card") << QStringLiteral("  ") << QStringLiteral("王五")
                                 << QStringLiteral("请输入会员的卡号");
        QTest::newRow("no name") << QStringLiteral("B1") << QString() << QStringLiteral("请输入会员的姓名");
    }

    void addRefused() {
        QFETCH(QString, card);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        MembersShell shell;
        shell.open();
        shell.add(QStringLiteral("A001"), QStringLiteral("张三"));
        shell.add(card, name);
        QCOMPARE(shell.messages.shownTexts(), QStringList{refusal});
        QCOMPARE(shell.room->members().Find(QString()).size(), 1);
        shell.close();
    }

    // A member chosen shows in the boxes; "修改" keeps what the boxes say; "停用" asks, and a
    // stopped member stays on the page with the balance but cannot pay.
    void changeAndStop() {
        MembersShell shell;
        shell.open();
        shell.add(QStringLiteral("A001"), QStringLiteral("张三"));
        QCOMPARE(shell.ui->membersTable->rowCount(), 1);
        QCOMPARE(shell.ui->nameEdit->text(), QStringLiteral("张三"));
        shell.ui->phoneEdit->setText(QStringLiteral("13800000000"));
        shell.ui->changeMemberButton->click();
        QCOMPARE(shell.member(QStringLiteral("A001"))->phone, QStringLiteral("13800000000"));
        QCOMPARE(column(shell.ui->membersTable, 2), QStringList{"13800000000"});

        shell.messages.setNextAnswers({MessageButton::No});
        shell.ui->stopMemberButton->click();
        QVERIFY(!shell.member(QStringLiteral("A001"))->stopped);
        shell.messages.setNextAnswers({MessageButton::Yes});
        shell.ui->stopMemberButton->click();
        QVERIFY(shell.member(QStringLiteral("A001"))->stopped);
        QCOMPARE(column(shell.ui->membersTable, 7), QStringList{"已停用"});
        shell.ui->topUpEdit->setText(QStringLiteral("100"));
        shell.ui->topUpButton->click();
        QVERIFY(shell.messages.lastText().contains(QStringLiteral("停用")));
        QCOMPARE(shell.member(QStringLiteral("A001"))->balance(), 0);
        shell.close();
    }

    // A top-up with its bonus, typed in two boxes or as the room's offer; principal and bonus
    // apart, one ledger row, the balance shown. What reads as no amount is refused.
    void topUp_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("bonus");
        QTest::addColumn<qint64>("principal");
        QTest::addColumn<qint64>("given");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("two boxes") << QStringLiteral("1000") << QStringLiteral("200") << qint64(100000) << qint64(20000)
                                   << QString();
        QTest::newRow("the offer") << QStringLiteral("充1000送200") << QString() << qint64(100000) << qint64(20000)
                                   << QString();
        QTest::newRow("no bonus") << QStringLiteral("50.5") << QString() << qint64(5050) << qint64(0) << QString();
        QTest::newRow("not a number") << QStringLiteral("abc") << QString() << qint64(0) << qint64(0)
                                      << QStringLiteral("充值金额“abc”不对，请输入大于0的数");
        QTest::newRow("zero") << QStringLiteral("0") << QString() << qint64(0) << qint64(0)
                              << QStringLiteral("充值金额“0”不对，请输入大于0的数");
        QTest::newRow("negative bonus") << QStringLiteral("100") << QStringLiteral("-5") << qint64(0) << qint64(0)
                                        << QStringLiteral("赠送金额“-5”不对，请输入0或大于0的数");
        QTest::newRow("offer against the bonus box")
            << QStringLiteral("充1000送200") << QStringLiteral("300") << qint64(0) << qint64(0)
            << QStringLiteral("充值“充1000送200”和赠送金额“300”不一致");
        // The till's bounds: never money, whatever the rule of text to number would make of it.
        QTest::newRow("an exponent") << QStringLiteral("1e16") << QString() << qint64(0) << qint64(0)
                                     << QStringLiteral("充值金额“1e16”不对：请填0到100000之间的数，最多两位小数");
        QTest::newRow("beyond the bound")
            << QStringLiteral("99999999999") << QString() << qint64(0) << qint64(0)
            << QStringLiteral("充值金额“99999999999”不对：请填0到100000之间的数，最多两位小数");
        QTest::newRow("three decimals") << QStringLiteral("10.005") << QString() << qint64(0) << qint64(0)
                                        << QStringLiteral("充值金额“10.005”不对：请填0到100000之间的数，最多两位小数");
        QTest::newRow("the offer beyond the bound")
            << QStringLiteral("充100000送200000.5") << QString() << qint64(0) << qint64(0)
            << QStringLiteral("赠送金额“200000.5”不对：请填0到100000之间的数，最多两位小数");
        QTest::newRow("the most") << QStringLiteral("100000") << QString() << qint64(10000000) << qint64(0)
                                  << QString();
    }

    void topUp() {
        QFETCH(QString, amount);
        QFETCH(QString, bonus);
        QFETCH(qint64, principal);
        QFETCH(qint64, given);
        QFETCH(QString, refusal);
        MembersShell shell;
        shell.open();
        shell.add(QStringLiteral("A001"), QStringLiteral("张三"));
        shell.ui->topUpEdit->setText(amount);
        shell.ui->bonusEdit->setText(bonus);
        shell.ui->topUpButton->click();
        const Member m = *shell.member(QStringLiteral("A001"));
        QCOMPARE(m.principal, principal);
        QCOMPARE(m.bonus, given);
        const QList<MemberLedgerRow> rows = shell.room->members().Statement(m.id);
        if (refusal.isEmpty()) {
            QVERIFY(shell.messages.shown().isEmpty());
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].kind, MemberBook::kTopUp);
            QVERIFY(shell.ui->topUpEdit->text().isEmpty());
            QCOMPARE(shell.ui->statementTable->rowCount(), 1);
            QCOMPARE(shell.ui->statementTable->item(0, 1)->text(), QStringLiteral("充值"));
            QVERIFY(shell.ui->balanceLabel->text().contains(
                QStringLiteral("余额 %1 元").arg(fenToFixedText(principal + given))));
            // A top-up is money received, never takings.
            QVERIFY(!QFile::exists(shell.dir.filePath(TakingsBook::fileNameFor(dayText(shell.clock.now().date())))));
            const QDate today = shell.clock.now().date();
            QCOMPARE(shell.room->payments().Totals(today, today).topUps, principal);
        } else {
            QCOMPARE(shell.messages.shownTexts(), QStringList{refusal});
            QVERIFY(rows.isEmpty());
            QCOMPARE(shell.ui->topUpEdit->text(), amount);
        }
        shell.close();
    }

    // A refund returns principal only, asked first; the bonus that came with it goes with it. More
    // than the principal is refused, and the answer No changes nothing.
    void refund_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QList<MessageButton>>("answers");
        QTest::addColumn<qint64>("principalLeft");
        QTest::addColumn<qint64>("bonusLeft");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("half") << QStringLiteral("500") << QList<MessageButton>{MessageButton::Yes} << qint64(50000)
                              << qint64(10000) << QString();
        QTest::newRow("all") << QStringLiteral("1000") << QList<MessageButton>{MessageButton::Yes} << qint64(0)
                             << qint64(0) << QString();
        QTest::newRow("answered no") << QStringLiteral("500") << QList<MessageButton>{MessageButton::No}
                                     << qint64(100000) << qint64(20000) << QString();
        QTest::newRow("more than the principal")
            << QStringLiteral("1100") << QList<MessageButton>{} << qint64(100000) << qint64(20000)
            << QStringLiteral("最多只能退本金 1000.00 元（赠送的 200.00 元不退）");
        QTest::newRow("not a number") << QStringLiteral("x") << QList<MessageButton>{} << qint64(100000)
                                      << qint64(20000) << QStringLiteral("退款金额“x”不对，请输入大于0的数");
        QTest::newRow("an exponent") << QStringLiteral("1e2") << QList<MessageButton>{} << qint64(100000)
                                     << qint64(20000)
                                     << QStringLiteral("退款金额“1e2”不对：请填0到100000之间的数，最多两位小数");
    }

    void refund() {
        QFETCH(QString, amount);
        QFETCH(QList<MessageButton>, answers);
        QFETCH(qint64, principalLeft);
        QFETCH(qint64, bonusLeft);
        QFETCH(QString, refusal);
        MembersShell shell;
        shell.open();
        shell.add(QStringLiteral("A001"), QStringLiteral("张三"));
        shell.ui->topUpEdit->setText(QStringLiteral("充1000送200"));
        shell.ui->topUpButton->click();
        shell.messages.setNextAnswers(answers);
        shell.ui->refundEdit->setText(amount);
        shell.ui->refundButton->click();
        const Member m = *shell.member(QStringLiteral("A001"));
        QCOMPARE(m.principal, principalLeft);
        QCOMPARE(m.bonus, bonusLeft);
        const bool refunded = principalLeft < 100000;
        QCOMPARE(shell.room->members().Statement(m.id).size(), refunded ? 2 : 1);
        QCOMPARE(shell.ui->statementTable->rowCount(), refunded ? 2 : 1);
        if (refunded)
            QCOMPARE(shell.ui->statementTable->item(0, 1)->text(), QStringLiteral("退款"));
        if (!refusal.isEmpty())
            QCOMPARE(shell.messages.lastText(), refusal);
        const QDate today = shell.clock.now().date();
        QCOMPARE(shell.room->payments().Totals(today, today).refunds, 100000 - principalLeft);
        shell.close();
    }

    // A level with its rates is offered for members; a rate beyond 10 is refused.
    void levels() {
        MembersShell shell;
        shell.open();
        QCOMPARE(shell.ui->levelBox->count(), 1);
        shell.ui->levelNameEdit->setText(QStringLiteral("金卡"));
        shell.ui->timeRateEdit->setText(QStringLiteral("12"));
        shell.ui->addLevelButton->click();
        QCOMPARE(shell.messages.lastText(), QStringLiteral("折率要大于0，最多是10（10是原价）"));
        QCOMPARE(shell.ui->levelBox->count(), 1);
        shell.ui->timeRateEdit->setText(QStringLiteral("8"));
        shell.ui->goodsRateEdit->setText(QStringLiteral("9.5"));
        shell.ui->addLevelButton->click();
        QCOMPARE(shell.ui->levelBox->count(), 2);
        QCOMPARE(shell.ui->levelBox->itemText(1), QStringLiteral("金卡（台费8折，商品9.5折）"));
        QCOMPARE(shell.ui->newLevelBox->count(), 2);
        shell.ui->newCardEdit->setText(QStringLiteral("A001"));
        shell.ui->newNameEdit->setText(QStringLiteral("张三"));
        shell.ui->newLevelBox->setCurrentIndex(1);
        shell.ui->addMemberButton->click();
        const std::optional<Member> m = shell.member(QStringLiteral("A001"));
        QVERIFY(m);
        QCOMPARE(shell.room->members().level(m->levelId)->timeRate, 8.0);
        QCOMPARE(column(shell.ui->membersTable, 3), QStringList{"金卡"});
        shell.close();
    }

    // Finding, the chosen member, its money and a new member each have their own place: adding
    // types into boxes of its own and leaves the chosen member's as they were; with nobody chosen
    // the chosen member's boxes and its money are empty and closed.
    void eachTaskInItsOwnPlace() {
        MembersShell shell;
        shell.open();
        QStringList pages;
        for (int k = 0; k < shell.ui->memberTabs->count(); ++k)
            pages.append(shell.ui->memberTabs->tabText(k));
        QCOMPARE(pages, (QStringList{"选中的会员", "充值退款", "添加会员", "等级和设置"}));
        QVERIFY(!shell.ui->changeMemberButton->isEnabled());
        QVERIFY(!shell.ui->topUpButton->isEnabled());
        QVERIFY(shell.ui->addMemberButton->isEnabled());

        shell.add(QStringLiteral("A001"), QStringLiteral("张三"), QStringLiteral("13800000000"));
        QCOMPARE(shell.ui->memberTabs->currentWidget()->objectName(), QStringLiteral("moneyPage"));
        QVERIFY(shell.ui->topUpButton->isEnabled());
        QVERIFY(shell.ui->balanceLabel->text().startsWith(QStringLiteral("张三（A001）")));
        // The new member's boxes are empty again; the chosen member's show the one added.
        QCOMPARE(shell.ui->newCardEdit->text(), QString());
        QCOMPARE(shell.ui->cardEdit->text(), QStringLiteral("A001"));

        // A second member typed while the first is chosen: the first's boxes are not touched.
        shell.ui->newCardEdit->setText(QStringLiteral("A002"));
        shell.ui->newNameEdit->setText(QStringLiteral("李四"));
        QCOMPARE(shell.ui->nameEdit->text(), QStringLiteral("张三"));
        shell.ui->addMemberButton->click();
        QCOMPARE(shell.member(QStringLiteral("A002"))->name, QStringLiteral("李四"));
        QCOMPARE(shell.member(QStringLiteral("A001"))->phone, QStringLiteral("13800000000"));

        shell.ui->membersTable->clearSelection();
        QCOMPARE(shell.ui->cardEdit->text(), QString());
        QVERIFY(!shell.ui->changeMemberButton->isEnabled());
        QVERIFY(!shell.ui->refundButton->isEnabled());
        shell.close();
    }

    // "用会员卡付款要输会员密码" is the room's setting, off until set; a password typed for a new
    // member or a chosen one is kept as its hash, an empty box keeps the one set.
    void cardCheckAndPasswords() {
        MembersShell shell;
        shell.open();
        auto* check = shell.page->findChild<QCheckBox*>(QStringLiteral("cardCheckBox"));
        QVERIFY(check);
        QVERIFY(!check->isChecked());
        check->click();
        QVERIFY(shell.room->members().cardHolderCheckRequired());
        shell.page->findChild<QLineEdit*>(QStringLiteral("newPasswordEdit"))->setText(QStringLiteral("2468"));
        shell.add(QStringLiteral("A001"), QStringLiteral("张三"));
        QVERIFY(memberPasswordMatches(*shell.member(QStringLiteral("A001")), QStringLiteral("2468")));
        QCOMPARE(shell.page->findChild<QLineEdit*>(QStringLiteral("newPasswordEdit"))->text(), QString());
        shell.ui->phoneEdit->setText(QStringLiteral("139"));
        shell.ui->changeMemberButton->click();
        QVERIFY(memberPasswordMatches(*shell.member(QStringLiteral("A001")), QStringLiteral("2468")));
        shell.page->findChild<QCheckBox*>(QStringLiteral("clearPasswordBox"))->setChecked(true);
        shell.ui->changeMemberButton->click();
        QVERIFY(!shell.member(QStringLiteral("A001"))->hasPassword());
        check->click();
        QVERIFY(!shell.room->members().cardHolderCheckRequired());
        shell.close();
    }

    // A long name is cut short in the list, whole in the cell's tip: the balance and the state stay
    // in sight without scrolling the list sideways.
    void longNamesStayInTheirColumn() {
        MembersShell shell;
        shell.open();
        const QString name = QString(40, QChar(0x6842)); // as long as the box takes
        shell.add(QStringLiteral("A001"), name);
        QVERIFY(shell.messages.shown().isEmpty());
        QTest::keyClick(shell.ui->findEdit, Qt::Key_Return);
        QTableWidget* list = shell.ui->membersTable;
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->item(0, 1)->text(), name);
        QCOMPARE(list->item(0, 1)->toolTip(), name);
        QVERIFY2(list->columnWidth(1) < list->fontMetrics().horizontalAdvance(name) / 2,
                 qPrintable(QString::number(list->columnWidth(1))));
        // The state, the last column, starts inside the list as it is shown.
        QVERIFY(list->columnViewportPosition(list->columnCount() - 1) < list->viewport()->width());
        // Chosen, the long name wraps in the balance rather than widening the page beside the list.
        QVERIFY(shell.ui->balanceLabel->text().contains(name));
        QVERIFY2(shell.page->minimumSizeHint().width() < 1000,
                 qPrintable(QString::number(shell.page->minimumSizeHint().width())));
        shell.close();
    }

    // A control character pasted in with a name is refused, and nothing is added.
    void controlCharactersAreNotKept() {
        MembersShell shell;
        shell.open();
        shell.add(QStringLiteral("A001"), QStringLiteral("张三\n李四"));
        QCOMPARE(shell.messages.lastText(), QStringLiteral("姓名里有换行、制表符之类的控制字符，请删掉再保存"));
        QVERIFY(!shell.member(QStringLiteral("A001")));
        shell.close();
    }

    // "导出CSV" writes the member's ledger, every row, where the operator chose.
    void exportStatement() {
        MembersShell shell;
        shell.open();
        shell.add(QStringLiteral("A001"), QStringLiteral("张三"));
        shell.ui->topUpEdit->setText(QStringLiteral("100"));
        shell.ui->bonusEdit->setText(QStringLiteral("20"));
        shell.ui->topUpButton->click();
        const QString path = shell.settingsDir.filePath(QStringLiteral("statement"));
        shell.window->printing().setSaveDialog(
            [&](QWidget*, const QString&, const QString&, const QString&) { return path; });
        shell.ui->exportStatementButton->click();
        QFile file(path + QStringLiteral(".csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // so that a spreadsheet reads the Chinese
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("会员,张三,卡号,A001"));
        QVERIFY2(lines[2].contains(QStringLiteral(",充值,100.00,20.00,100.00,20.00,120.00,")), qPrintable(lines[2]));
        shell.close();
    }
};

QTEST_MAIN(TestMembersWindow)
#include "test_members_window.moc"
