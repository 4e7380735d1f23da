// Who may do what at the desk: the operators' password hash, the owner's consent asked for one
// action, the owner's account changed only with its new password typed twice, the setup page
// locking again, and the room's database naming who paused, changed tables or was refused.

#include "accounts/owner_approval.h"
#include "accounts/password_hash.h"
#include "checkout/checkout.h"
#include "ledger/desk_event_book.h"
#include "ledger/payment_book.h"
#include "room/asking.h"
#include "room/operations_log.h"
#include "support/room_fixture.h"
#include "support/scripted_owner.h"
#include "takings/day_close.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>

using namespace cuemora;

namespace {

// The owner asked as the windows ask (room/asking.h): through the prompt, the answer checked by
// the one rule of the owner's password.
OwnerConsent askOwner(AccountBook& accounts, OwnerPrompt* prompt, const OwnerRequest& request,
                      MessageService& messages) {
    return CallAsking(messages, prompt, [&](const DeskAnswers& reply) {
        if (!reply.owner)
            return OwnerConsent{false, {}, DeskNeed::owner(request)};
        return CheckOwnerAnswer(accounts, request, *reply.owner, messages);
    });
}

} // namespace

Q_DECLARE_METATYPE(std::optional<cuemora::OwnerAnswer>)

class TestOwner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The library's PBKDF2-HMAC-SHA256 against the published vectors (RFC 7914, section 11): the
    // hash is the standard one, not something that only looks like it.
    void pbkdf2KnownVectors_data() {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QByteArray>("derived");
        QTest::newRow("passwd, salt, 1 round")
            << QByteArray("passwd") << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20d"
                          "acbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd50911204"
                          "1d3a19783");
        QTest::newRow("Password, NaCl, 80000 rounds")
            << QByteArray("Password") << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c"
                          "9b3176a272bdebba1d078478f62b397f33c8d");
    }

    void pbkdf2KnownVectors() {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, rounds);
        QFETCH(QByteArray, derived);
        QCOMPARE(pbkdf2Sha256(password, salt, rounds, 64).toHex(), derived);
    }

    // A stored hash lets in its password and no other, holds no clear text, and two hashes of one
    // password differ by their salts.
    void storedHash() {
        const QString password = u"收银员a1"_qs;
        const QString stored = hashPassword(password, 1000);
        QVERIFY(stored.startsWith(u"pbkdf2-sha256$1000$"_qs));
        QVERIFY(!stored.contains(password));
        QVERIFY(passwordMatches(password, stored));
        for (const QString& wrong : {u"收银员a2"_qs, u"收银员a1 "_qs, u"收银员A1"_qs, QString()})
            QVERIFY2(!passwordMatches(wrong, stored), qPrintable(wrong));
        QVERIFY(hashPassword(password, 1000) != stored);
        // The same salt and rounds give the same text: what the database keeps can be checked.
        const QByteArray salt("0123456789abcdef");
        QCOMPARE(hashPassword(password, salt, 1000), hashPassword(password, salt, 1000));
        // A new password gets the rounds of the day.
        QVERIFY(hashPassword(password).startsWith(u"pbkdf2-sha256$%1$"_qs.arg(kPasswordRounds)));
    }

    // Whatever stands where a hash should, no password opens it: the empty one least of all.
    void damagedHashesMatchNothing_data() {
        QTest::addColumn<QString>("stored");
        const QString good = hashPassword(QString(), QByteArray("saltsaltsaltsalt"), 10);
        const QStringList parts = good.split(u'$');
        QTest::newRow("empty") << QString();
        QTest::newRow("clear text") << u"1234"_qs;
        QTest::newRow("another scheme") << QString(good).replace(u"sha256"_qs, u"sha1"_qs);
        QTest::newRow("rounds not a number") << u"%1$x$%2$%3"_qs.arg(parts[0], parts[2], parts[3]);
        QTest::newRow("no rounds") << u"%1$0$%2$%3"_qs.arg(parts[0], parts[2], parts[3]);
        QTest::newRow("absurd rounds") << u"%1$2000000000$%2$%3"_qs.arg(parts[0], parts[2], parts[3]);
        QTest::newRow("salt not base64") << u"%1$10$!!$%2"_qs.arg(parts[0], parts[3]);
        QTest::newRow("hash cut short") << good.left(good.size() - 8);
        QTest::newRow("a part too many") << good + u"$"_qs;
    }

    void damagedHashesMatchNothing() {
        QFETCH(QString, stored);
        QVERIFY(!passwordMatches(QString(), stored));
        QVERIFY(!passwordMatches(u"1234"_qs, stored));
    }

    // The owner's consent for one action: the owner's password (the account file's), a reason
    // where money changes; a cancel says nothing, a refusal says why.
    void askTheOwner_data() {
        QTest::addColumn<bool>("needsReason");
        QTest::addColumn<std::optional<OwnerAnswer>>("answer");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << false << std::optional<OwnerAnswer>() << false << QString() << QString();
        QTest::newRow("right password") << false << std::optional<OwnerAnswer>(OwnerAnswer{u"947"_qs, {}}) << true
                                        << QString() << QString();
        QTest::newRow("wrong password") << false << std::optional<OwnerAnswer>(OwnerAnswer{u"948"_qs, u"x"_qs}) << false
                                        << QString() << wrongOwnerPasswordMessage();
        QTest::newRow("the account name is no password")
            << false << std::optional<OwnerAnswer>(OwnerAnswer{u"tulip"_qs, {}}) << false << QString()
            << wrongOwnerPasswordMessage();
        QTest::newRow("reason given") << true << std::optional<OwnerAnswer>(OwnerAnswer{u"947"_qs, u" 熟客 "_qs})
                                      << true << u"熟客"_qs << QString();
        QTest::newRow("reason of blanks") << true << std::optional<OwnerAnswer>(OwnerAnswer{u"947"_qs, u"  "_qs})
                                          << false << QString() << reasonMissingMessage();
        QTest::newRow("wrong password before a missing reason")
            << true << std::optional<OwnerAnswer>(OwnerAnswer{u"9470"_qs, {}}) << false << QString()
            << wrongOwnerPasswordMessage();
    }

    void askTheOwner() {
        QFETCH(bool, needsReason);
        QFETCH(std::optional<OwnerAnswer>, answer);
        QFETCH(bool, given);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        QTemporaryDir dir;
        AccountBook accounts{DataDirectory(dir.path())};
        accounts.EnsureAccountFile();
        ScriptedMessages messages;
        ScriptedOwner owner;
        owner.setNextAnswers({answer});
        const OwnerRequest request{u"减免"_qs, u"第3台共付从36.5元改为30元"_qs, needsReason};
        const OwnerConsent consent = askOwner(accounts, &owner, request, messages);
        QCOMPARE(consent.given, given);
        QCOMPARE(consent.reason, reason);
        QCOMPARE(messages.lastText(), message);
        QCOMPARE(owner.asked().size(), 1);
        QCOMPARE(owner.asked().constFirst().detail, request.detail);
    }

    // Once the owner changes the account, the new password is the one asked; with nobody to ask,
    // nothing is allowed.
    void theOwnersPasswordIsTheAccountFiles() {
        TestRoom room;
        room.logIn();
        QVERIFY(room->staffDesk().ChangeAccount(u"店长"_qs, u"s3cret"_qs, u"s3cret"_qs).changed);
        AccountBook accounts(room.data);
        accounts.EnsureAccountFile();
        QVERIFY(accounts.passwordMatches(u"s3cret"_qs));
        QVERIFY(!accounts.passwordMatches(u"947"_qs));
        ScriptedMessages messages;
        QVERIFY(!askOwner(accounts, nullptr, {u"重设"_qs, {}}, messages).given);
        QCOMPARE(messages.lastText(), noOwnerPromptMessage());
    }

    // With no operator set the desk is the owner's: nothing asks for the owner's password.
    void noOperatorsNoQuestion() {
        TestRoom room;
        ScriptedOwner owner;
        room->setOwnerPrompt(&owner);
        QVERIFY(!room->staffDesk().ownerApprovalRequired());
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
                        return room->staffDesk().ApproveByOwner({u"重设"_qs, {}, true}, reply);
                    })
                    .given);
        QVERIFY(owner.asked().isEmpty());
        QVERIFY(room.messages.shown().isEmpty());
    }

    // 修改 stores nothing unless the new password was typed the same twice.
    void changeAsksThePasswordTwice_data() {
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("changed");
        QTest::newRow("the same") << u"abc123"_qs << true;
        QTest::newRow("a typo") << u"abc124"_qs << false;
        QTest::newRow("a trailing blank") << u"abc123 "_qs << false;
        QTest::newRow("not typed again") << QString() << false;
    }

    void changeAsksThePasswordTwice() {
        QFETCH(QString, again);
        QFETCH(bool, changed);
        TestRoom room;
        room.logIn();
        const QByteArray before = room.fileBytes(AccountBook::fileName());
        room.messages.clear();
        QCOMPARE(room->staffDesk().ChangeAccount(u"前台"_qs, u"abc123"_qs, again).changed, changed);
        QCOMPARE(room.messages.lastText(), changed ? u"修改成功"_qs : AccountBook::passwordsDifferMessage());
        QCOMPARE(room.fileBytes(AccountBook::fileName()) == before, !changed);
        QCOMPARE(room->staffDesk().Login(u"tulip"_qs, u"947"_qs), !changed);
    }

    // The setup page locks again: its routines are refused until the next login, and the signal
    // tells the windows once.
    void lockingAgain() {
        TestRoom room;
        QSignalSpy locked(&room.room(), &Room::locked);
        QSignalSpy unlocked(&room.room(), &Room::unlocked);
        room.logIn();
        room->staffDesk().LockSetup(StaffDesk::LockReason::Hidden);
        room->staffDesk().LockSetup(StaffDesk::LockReason::Idle);
        QCOMPARE(locked.size(), 1);
        QVERIFY(!room->staffDesk().loggedIn());
        room.messages.clear();
        QCOMPARE(room->tableDesk().AddTables({u"2"_qs, mahjongType(), u"包间"_qs, u"30"_qs, u"10"_qs}), 0);
        QCOMPARE(room.messages.lastText(), u"还没有登陆，请先在“设置”页登陆"_qs);
        room.logIn();
        QCOMPARE(unlocked.size(), 2); // each login opens the page again
        QCOMPARE(room->tableDesk().AddTables({u"2"_qs, mahjongType(), u"包间"_qs, u"30"_qs, u"10"_qs}), 2);
    }

    // While operators are set, what only the owner may do asks the owner's password once, with a
    // reason where money changes; a wrong password or a cancel changes nothing, a right one does
    // it and records the consent. Every line names the operator on duty.
    void ownerOnlyActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("needsReason");
        QTest::addColumn<int>("answer"); // 0 cancel, 1 wrong password, 2 right password
        for (const QString& action : {u"重设"_qs, u"重新开台"_qs, u"删除商品"_qs, u"减免"_qs}) {
            const bool money = action == u"重新开台"_qs || action == u"减免"_qs;
            QTest::addRow("%s cancelled", qPrintable(action)) << action << money << 0;
            QTest::addRow("%s wrong password", qPrintable(action)) << action << money << 1;
            QTest::addRow("%s allowed", qPrintable(action)) << action << money << 2;
        }
    }

    void ownerOnlyActions() {
        QFETCH(QString, action);
        QFETCH(bool, needsReason);
        QFETCH(int, answer);
        TestRoom room;
        room.add(3, billiardType());
        room.use(2, u"3600"_qs);
        QVERIFY(room->goods().AddGoods(u"可乐"_qs, u"10"_qs, u"3"_qs, u"A1"_qs, room->messages()));
        room.logIn();
        FixedRoster roster;
        roster.name = u"小王"_qs;
        room->staffDesk().setRoster(&roster);
        ScriptedOwner owner;
        room->setOwnerPrompt(&owner);
        if (answer == 1)
            owner.setNextAnswers({OwnerAnswer{u"948"_qs, u"熟客"_qs}});
        else if (answer == 2)
            owner.setNextAnswers({OwnerAnswer{u"947"_qs, u"熟客"_qs}});
        room.messages.clear();
        const QString logName = OperationsLog::fileNameFor(QDate(2013, 5, 20));
        const qsizetype logBefore = room.fileBytes(logName).size();

        bool done = false;
        if (action == u"重设"_qs) {
            room.tables.grid().setChecked(2, RegisterColumn::InUse, false);
            room.messages.setNextAnswers({MessageButton::Yes});
            done = room->asking([&](const DeskAnswers& reply) { return room->tableDesk().ResetRegister(reply); }).done;
            QCOMPARE(room.tables.tableCount(), done ? 0 : 3);
        } else if (action == u"重新开台"_qs) {
            room.messages.setNextAnswers({MessageButton::Yes});
            done = room->asking([&](const DeskAnswers& reply) {
                           return room->tableDesk().OpenTableByNumber(u"2"_qs, reply);
                       })
                       .started;
            QCOMPARE(room.cell(2, RegisterColumn::Seconds), done ? u"1"_qs : u"3600"_qs);
        } else if (action == u"删除商品"_qs) {
            done = room->asking([&](const DeskAnswers& reply) {
                           return room->checkoutDesk().DeleteGoods(u"可乐"_qs, reply);
                       })
                       .done;
            QCOMPARE(room->goods().names().size(), done ? 0 : 1);
            QVERIFY(!room->asking([&](const DeskAnswers& reply) {
                             return room->checkoutDesk().DeleteGoods(u"雪碧"_qs, reply);
                         })
                         .done); // names no goods: nobody is asked
        } else {
            room.messages.setNextAnswers({MessageButton::Yes});
            ConfirmInput input{u"2"_qs, u"1"_qs, u"15"_qs, u"20"_qs, u"0"_qs, u"15"_qs, u"0"_qs};
            input.computedTotal = u"20"_qs;
            done = static_cast<bool>(room->asking(
                [&](const DeskAnswers& reply) { return room->checkoutDesk().ConfirmCheckout(input, {}, reply); }));
            QCOMPARE(room.tables.isInUse(2), !done);
        }
        QCOMPARE(done, answer == 2);
        QCOMPARE(owner.asked().size(), 1);
        QCOMPARE(owner.asked().constFirst().action, action);
        QCOMPARE(owner.asked().constFirst().needsReason, needsReason);
        QStringList notices; // the questions aside
        for (const Message& message : room.messages.shown()) {
            if (message.buttons == MessageButtons::Ok)
                notices.append(message.text);
        }
        QCOMPARE(notices, answer == 1 ? QStringList{wrongOwnerPasswordMessage()} : QStringList());

        const QStringList lines =
            QString::fromUtf8(room.fileBytes(logName).mid(logBefore)).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines)
            QVERIFY2(line.endsWith(u"\t收银员：小王"_qs), qPrintable(line));
        const auto linesOf = [&](const QString& operation) {
            QStringList found;
            for (const QString& line : lines) {
                if (line.section(u'\t', 1, 1) == operation)
                    found.append(line);
            }
            return found;
        };
        QCOMPARE(linesOf(u"店长确认"_qs).size(), answer == 2 ? 1 : 0);
        if (answer == 2 && needsReason)
            QVERIFY(linesOf(u"店长确认"_qs).constFirst().contains(u"\t原因：熟客\t"_qs));
        if (action == u"减免"_qs) {
            QCOMPARE(linesOf(u"减免"_qs).size(), answer == 2 ? 1 : 0);
            if (answer == 2)
                QCOMPARE(linesOf(u"减免"_qs).constFirst().section(u'\t', 2),
                         u"第2台（2号大厅）\t应收 20\t实收 15\t减免 5\t店长确认\t原因：熟客\t收银员：小王"_qs);
        }
    }

    // The operators of the room's database at the desk: none set, the desk is the owner's as ever;
    // one added on the setup page (its password typed twice), the owner who added it stays on duty
    // until someone logs in, and the
    // checkout's payment and every line of the log name the operator. The clear password stands in
    // no file of the data directory: not the database (its WAL included), not the log.
    void operatorsAtTheDesk() {
        TestRoom room;
        QVERIFY(room->ledgerOpen());
        room.add(3, billiardType());
        room.use(2, u"3600"_qs);
        QVERIFY(!room->staffDesk().dutyWanted());
        QVERIFY(room->staffDesk().onDuty().isEmpty());
        QVERIFY(!room->staffDesk().ownerApprovalRequired());
        const QString password = u"Wang-收银-7731"_qs;

        // Before the login the setup page's routine is refused; twice typed differently too.
        QVERIFY(!room->staffDesk().AddOperator(u"小王"_qs, password, password));
        room.logIn();
        room.messages.clear();
        QVERIFY(!room->staffDesk().AddOperator(u"小王"_qs, password, password + u"x"_qs));
        // The operator's passwords differ: the message says so, and not that the owner's account
        // was left as it was.
        QCOMPARE(room.messages.shownTexts(), QStringList{StaffDesk::operatorPasswordsDifferMessage()});
        QVERIFY(!StaffDesk::operatorPasswordsDifferMessage().contains(u"账号"_qs));
        QCOMPARE(room->operators().activeCount(), 0);
        QVERIFY(room->staffDesk().AddOperator(u" 小王 "_qs, password, password));
        QVERIFY(room->staffDesk().ownerApprovalRequired());
        // The owner who set the first operator up stays on duty; the next handover asks.
        QVERIFY(!room->staffDesk().dutyWanted());
        QCOMPARE(room->staffDesk().onDuty(), u"店长"_qs);

        room.messages.clear();
        QVERIFY(!room->staffDesk().TakeDuty(u"小王"_qs, u"wrong"_qs));
        QCOMPARE(room.messages.shownTexts().size(), 1);
        QCOMPARE(room->staffDesk().onDuty(), u"店长"_qs); // a failed login leaves the duty as it was
        QVERIFY(room->staffDesk().TakeDuty(u"小王"_qs, password));
        QCOMPARE(room->staffDesk().onDuty(), u"小王"_qs);
        QVERIFY(!room->staffDesk().dutyWanted());

        room.messages.setNextAnswers({MessageButton::Yes});
        ConfirmInput input{u"2"_qs, u"1"_qs, u"20"_qs, u"20"_qs, u"0"_qs, u"20"_qs, u"0"_qs};
        input.computedTotal = u"20"_qs;
        QVERIFY(room->asking(
            [&](const DeskAnswers& reply) { return room->checkoutDesk().ConfirmCheckout(input, {}, reply); }));
        const std::optional<Payment> paid =
            room->payments().find(tableSessionKey(2, QDateTime(QDate(2013, 5, 20), QTime(14, 30, 5))));
        QVERIFY(paid);
        QCOMPARE(paid->operatorName, u"小王"_qs);
        // A sale names the operator too.
        PaymentTexts byWeChat;
        byWeChat.wechat = u"6"_qs;
        room->saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"2"_qs, u"6"_qs);
        QVERIFY(room->checkoutDesk().CashCheckout({}, byWeChat));
        QVERIFY(room->checkoutDesk().lastPayment());
        QVERIFY(room->checkoutDesk().lastPayment()->sessionKey.startsWith(u"sale:"_qs));
        const std::optional<Payment> sold = room->payments().find(room->checkoutDesk().lastPayment()->sessionKey);
        QVERIFY(sold);
        QCOMPARE(sold->operatorName, u"小王"_qs);
        room->checkoutDesk().EndSale();

        // The owner may stand at the desk with the owner's password.
        QVERIFY(!room->staffDesk().TakeDuty(u"店长"_qs, password));
        QVERIFY(room->staffDesk().TakeDuty(u"店长"_qs, u"947"_qs));
        QCOMPARE(room->staffDesk().onDuty(), u"店长"_qs);
        QVERIFY(room->staffDesk().ResetOperatorPassword(u"小王"_qs, u"new-pw"_qs, u"new-pw"_qs));
        QVERIFY(!room->staffDesk().TakeDuty(u"小王"_qs, password));
        QVERIFY(room->staffDesk().TakeDuty(u"小王"_qs, u"new-pw"_qs));
        // The last operator stopped: the desk is the owner's again, and the log names nobody.
        QVERIFY(room->staffDesk().StopOperator(u"小王"_qs));
        QVERIFY(!room->staffDesk().ownerApprovalRequired());
        QVERIFY(!room->staffDesk().dutyWanted());
        QVERIFY(room->staffDesk().onDuty().isEmpty());

        const QByteArray log = room.fileBytes(OperationsLog::fileNameFor(QDate(2013, 5, 20)));
        const QString logText = QString::fromUtf8(log);
        QVERIFY(logText.contains(u"\t添加收银员\t小王"_qs));
        QVERIFY(logText.contains(u"\t当班\t店长\t收银员：店长"_qs));
        QVERIFY(logText.contains(u"\t当班\t小王"_qs));
        QVERIFY(logText.contains(u"\t收银员：小王"_qs));
        QVERIFY(logText.contains(u"\t停用收银员\t小王"_qs));
        room->ledger().close();
        QByteArray everything;
        for (const QString& name : QDir(room.dir.path()).entryList(QDir::Files)) {
            everything += room.fileBytes(name);
        }
        QVERIFY(everything.contains("pbkdf2-sha256$"));
        for (const QString& typed : {password, u"new-pw"_qs, u"wrong"_qs}) {
            QVERIFY2(!everything.contains(typed.toUtf8()), qPrintable(typed));
            QVERIFY(!everything.contains(typed.toLocal8Bit()));
        }
    }

    // The float and the cash counted follow the till's rule too: beyond 100000 is refused, named.
    void shiftAmountsAreBounded() {
        TestRoom room;
        room.messages.clear();
        QVERIFY(!room->staffDesk().OpenShift(u"150000"_qs));
        QCOMPARE(room.messages.lastText(), u"备用金“150000”不对：请填0到100000之间的数，最多两位小数"_qs);
        QVERIFY(!room->staffDesk().currentShift());
        QVERIFY(room->staffDesk().OpenShift(u"100000"_qs));
        QVERIFY(!room->staffDesk().CloseShift(u"100000.01"_qs));
        QCOMPARE(room.messages.lastText(), u"实点现金“100000.01”不对：请填0到100000之间的数，最多两位小数"_qs);
        QVERIFY(room->staffDesk().currentShift());
        QVERIFY(room->staffDesk().CloseShift(u"100000"_qs));
    }

    // A shift without operator accounts is the owner's: 开班 with 500, a checkout of 20 paid with
    // 30 (5 given back from the drawer), 交班 with the drawer 5 short.
    void shiftFromOpenToHandover() {
        TestRoom room;
        room.add(3, billiardType());
        room.use(2, u"3600"_qs);
        room.messages.clear();
        QVERIFY(!room->staffDesk().CloseShift(u"0"_qs));
        QVERIFY(!room->staffDesk().OpenShift(u"五百"_qs));
        QVERIFY(!room->staffDesk().currentShift());
        QVERIFY(room->staffDesk().OpenShift(u"500"_qs));
        QCOMPARE(room->staffDesk().currentShift()->operatorName, u"店长"_qs);
        QVERIFY(!room->staffDesk().OpenShift(u"100"_qs));

        room.clock.advance(600);
        room.messages.setNextAnswers({MessageButton::Yes});
        ConfirmInput input{u"2"_qs, u"1"_qs, u"25"_qs, u"25"_qs, u"0"_qs, u"30"_qs, u"5"_qs};
        QVERIFY(room->asking(
            [&](const DeskAnswers& reply) { return room->checkoutDesk().ConfirmCheckout(input, {}, reply); }));
        room.clock.advance(600);
        QCOMPARE(room->staffDesk().currentShiftFigures()->expectedCash, 52500);
        QVERIFY(!room->staffDesk().CloseShift(u"-1"_qs));
        const std::optional<Shift> closed = room->staffDesk().CloseShift(u"520"_qs);
        QVERIFY(closed);
        QCOMPARE(closed->difference, -500);
        QVERIFY(!room->staffDesk().currentShift());
        const QStringList report = receiptTextLines(room->staffDesk().shiftReceipt(*closed), 32);
        QVERIFY2(report.join(u'\n').contains(u"-5元（短款）"_qs), qPrintable(report.join(u'\n')));
        QVERIFY(report.join(u'\n').contains(u"525元"_qs));
        QCOMPARE(room->staffDesk().shiftsOfDay(QDate(2013, 5, 20)).size(), 1);
        QVERIFY(room->staffDesk().shiftsOfDay(QDate()).isEmpty());
        // The day's close lists its shifts: who, when, and the drawer's difference.
        DayClose close = CloseDay(room.data, u"2013年5月20日"_qs);
        const QString withoutShifts = receiptTextLines(dayCloseReceipt(close, {}, room.clock.now()), 32).join(u'\n');
        QVERIFY(!withoutShifts.contains(u"班次"_qs));
        close.shifts = room->staffDesk().shiftsOfDay(QDate(2013, 5, 20));
        const QStringList dayLines = receiptTextLines(dayCloseReceipt(close, {}, room.clock.now()), 32);
        const qsizetype heading = dayLines.indexOf(QRegularExpression(u"^ *班次 *$"_qs));
        QVERIFY2(heading > 0, qPrintable(dayLines.join(u'\n')));
        QVERIFY(dayLines[heading + 2].contains(u"店长"_qs));
        QVERIFY(dayLines[heading + 2].contains(u"14:30-14:50"_qs));
        QVERIFY(dayLines[heading + 2].trimmed().endsWith(u"-5"_qs));
        const QString logText = QString::fromUtf8(room.fileBytes(OperationsLog::fileNameFor(QDate(2013, 5, 20))));
        QVERIFY(logText.contains(u"\t交班\t店长\t应有现金 525\t实点现金 520\t差额 -5"_qs));
    }

    // A refund of a member's balance: more than the principal is refused before anyone is asked;
    // while operators are set the owner is asked with a reason (a wrong password refunds nothing);
    // with none set nobody is asked. The ledger row names the operator and keeps the reason.
    void memberRefundAsksTheOwner_data() {
        QTest::addColumn<bool>("operators");
        QTest::addColumn<QString>("ownerPassword"); // empty: cancelled
        QTest::addColumn<bool>("refunded");
        QTest::newRow("no operators") << false << QString() << true;
        QTest::newRow("cancelled") << true << QString() << false;
        QTest::newRow("wrong password") << true << u"948"_qs << false;
        QTest::newRow("allowed") << true << u"947"_qs << true;
    }

    void memberRefundAsksTheOwner() {
        QFETCH(bool, operators);
        QFETCH(QString, ownerPassword);
        QFETCH(bool, refunded);
        TestRoom room;
        const std::optional<qint64> id =
            room->members().AddMember({u"A001"_qs, u"张三"_qs, {}, 0, {}}, room.clock.now());
        QVERIFY(id);
        QVERIFY(room->members().TopUp(*id, 10000, 2000, room.clock.now(), {}));
        FixedRoster roster;
        roster.set = operators;
        roster.name = operators ? u"小王"_qs : QString();
        room->staffDesk().setRoster(&roster);
        ScriptedOwner owner;
        room->setOwnerPrompt(&owner);
        if (!ownerPassword.isEmpty())
            owner.setNextAnswers({OwnerAnswer{ownerPassword, u"搬家"_qs}});
        room.messages.clear();

        QVERIFY(!room->asking([&](const DeskAnswers& reply) {
                         return room->memberDesk().RefundMember(*id, u"100.01"_qs, {}, reply);
                     })
                     .done);
        QVERIFY(!room->asking([&](const DeskAnswers& reply) {
                         return room->memberDesk().RefundMember(*id, u"-5"_qs, {}, reply);
                     })
                     .done);
        QVERIFY(owner.asked().isEmpty());
        QCOMPARE(room.messages.shownTexts().size(), 2);

        room.messages.setNextAnswers({MessageButton::Yes}); // the refund's own question
        QCOMPARE(room->asking([&](const DeskAnswers& reply) {
                         return room->memberDesk().RefundMember(*id, u"50"_qs, u"退卡"_qs, reply);
                     })
                     .done,
                 refunded);
        QCOMPARE(owner.asked().size(), operators ? 1 : 0);
        if (operators)
            QCOMPARE(owner.asked().constFirst().action, u"会员退款"_qs);
        const Member after = *room->members().member(*id);
        QCOMPARE(after.principal, refunded ? 5000 : 10000);
        const QList<MemberLedgerRow> rows = room->members().Statement(*id);
        QCOMPARE(rows.size(), refunded ? 2 : 1);
        if (refunded && operators) {
            QCOMPARE(rows.constLast().operatorName, u"小王"_qs);
            QCOMPARE(rows.constLast().note, u"退卡；店长确认：搬家"_qs);
        }
    }

    // Every pause, resume, change of table and refusal names in the room's database who was on duty,
    // as its line of the operations log does: two operators in turn, or nobody in a room without
    // operator accounts. The row of a change of table and of a refusal says what its line says.
    void theDatabaseNamesTheOperator_data() {
        QTest::addColumn<bool>("operators");
        QTest::newRow("two operators in turn") << true;
        QTest::newRow("no operator accounts") << false;
    }

    void theDatabaseNamesTheOperator() {
        QFETCH(bool, operators);
        TestRoom room;
        QVERIFY(room->ledgerOpen());
        room.add(3, billiardType());
        room.use(1, u"600"_qs);
        FixedRoster roster;
        if (operators)
            room->staffDesk().setRoster(&roster);
        const QString first = operators ? u"小王"_qs : QString();
        const QString second = operators ? u"小李"_qs : QString();
        const QDateTime start(QDate(2013, 5, 20), QTime(14, 30, 5));
        roster.name = first;
        QVERIFY(room->tableDesk().PauseTable(1));
        room.clock.advance(300);
        roster.name = second;
        QVERIFY(room->tableDesk().ResumeTable(1));
        QVERIFY(room->tableDesk().ChangeTable(TableType::Billiard, 1, 3).moved);
        room.messages.clear();
        QVERIFY(!room->tableDesk().PauseTable(2));
        QCOMPARE(room.messages.shownTexts(), QStringList{u"第2台没有在使用，不能暂停"_qs});

        // The pause went to table 3 with the guests, and with the names of who paused and resumed.
        const QString key = tableSessionKey(3, start);
        QCOMPARE(
            room->ledger().value(u"SELECT paused_by FROM session_pauses WHERE session_key = ?"_qs, {key}).toString(),
            first);
        QCOMPARE(
            room->ledger().value(u"SELECT resumed_by FROM session_pauses WHERE session_key = ?"_qs, {key}).toString(),
            second);
        const QList<DeskEvent> events = room->deskEvents().EventsOfDay(start.date());
        const QDateTime at = room.clock.now();
        QCOMPARE(events,
                 (QList<DeskEvent>{{at, u"换台"_qs, 1, 3, key, u"第1台（1号大厅）\t到第3台（3号大厅）"_qs, second},
                                   {at, u"拒绝"_qs, std::nullopt, std::nullopt, QString(),
                                    u"第2台没有在使用，不能暂停"_qs, second}}));
        // Each row is its line: the same time, operation, texts and operator.
        const QStringList lines = QString::fromUtf8(room.fileBytes(OperationsLog::fileNameFor(start.date())))
                                      .split(u'\n', Qt::SkipEmptyParts);
        for (const DeskEvent& event : events) {
            QStringList details = event.detail.split(u'\t');
            if (operators)
                details.append(u"收银员："_qs + event.operatorName);
            const QString line = OperationsLog::lineText(event.at, event.what, details);
            QVERIFY2(lines.contains(line), qPrintable(line));
        }
    }

    // A room without its database (a folder stands where its file would be) pauses, changes tables
    // and refuses as it always did: the lines are written, and nothing more is told.
    void withoutTheDatabaseTheLinesAlone() {
        TestRoom room(TestRoom::NotOpened);
        QVERIFY(QDir(room.dir.path()).mkdir(LedgerDatabase::fileName()));
        QVERIFY(room->open());
        QVERIFY(!room->ledgerOpen());
        room.add(3, billiardType());
        room.use(1);
        room.messages.clear();
        QVERIFY(room->tableDesk().PauseTable(1));
        QVERIFY(room->tableDesk().ResumeTable(1));
        QVERIFY(room->tableDesk().ChangeTable(TableType::Billiard, 1, 3).moved);
        QVERIFY(!room->tableDesk().PauseTable(2));
        QCOMPARE(room.messages.shownTexts(), QStringList{u"第2台没有在使用，不能暂停"_qs});
        const QString log = QString::fromUtf8(room.fileBytes(OperationsLog::fileNameFor(QDate(2013, 5, 20))));
        QVERIFY(log.contains(u"\t换台\t第1台（1号大厅）\t到第3台（3号大厅）\n"_qs));
        QVERIFY(log.contains(u"\t拒绝\t第2台没有在使用，不能暂停\n"_qs));
        QVERIFY(!log.contains(u"数据库"_qs));
    }

    // A database that takes no row stops nothing: the refusal is shown and the guests change tables,
    // the operator is told once, each row missed has its line in the log, and after a row was taken
    // again the next failure is told again. The payments' commits still wait for the disk.
    void aDatabaseThatTakesNoRowStopsNothing() {
        TestRoom room;
        room.add(4, billiardType());
        room.use(1);
        FixedRoster roster;
        roster.name = u"小王"_qs;
        room->staffDesk().setRoster(&roster);
        const QDate day(2013, 5, 20);
        const auto logLines = [&](const QString& operation) {
            const QStringList lines =
                QString::fromUtf8(room.fileBytes(OperationsLog::fileNameFor(day))).split(u'\n', Qt::SkipEmptyParts);
            return std::count_if(lines.cbegin(), lines.cend(),
                                 [&](const QString& line) { return line.section(u'\t', 1, 1) == operation; });
        };
        QVERIFY(room->ledger().run(u"PRAGMA query_only=1"_qs));
        room.messages.clear();
        QVERIFY(!room->tableDesk().PauseTable(2));
        QVERIFY(!room->tableDesk().PauseTable(3));
        QVERIFY(room->tableDesk().ChangeTable(TableType::Billiard, 1, 4).moved);
        QVERIFY(room.tables.isInUse(4));
        QVERIFY(!room.tables.isInUse(1));
        const QList<Message> shown = room.messages.shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].icon, MessageIcon::Warning);
        QVERIFY2(shown[0].text.startsWith(u"换台和拒绝的记录没有存进数据库"_qs), qPrintable(shown[0].text));
        QCOMPARE(shown[1].text, u"第2台没有在使用，不能暂停"_qs);
        QCOMPARE(shown[2].text, u"第3台没有在使用，不能暂停"_qs);
        QCOMPARE(logLines(u"拒绝"_qs), 2);
        QCOMPARE(logLines(u"换台"_qs), 1);
        QCOMPARE(logLines(u"数据库"_qs), 3);

        QVERIFY(room->ledger().run(u"PRAGMA query_only=0"_qs));
        room.messages.clear();
        QVERIFY(!room->tableDesk().PauseTable(2));
        QCOMPARE(room.messages.shown().size(), 1);
        QCOMPARE(room->deskEvents().EventsOfDay(day).size(), 1);
        QVERIFY(room->ledger().run(u"PRAGMA query_only=1"_qs));
        QVERIFY(!room->tableDesk().PauseTable(2));
        QCOMPARE(room.messages.shown().size(), 3);
        QCOMPARE(room.messages.shown()[1].icon, MessageIcon::Warning);
        QVERIFY(room->ledger().run(u"PRAGMA query_only=0"_qs));
        QCOMPARE(room->ledger().value(u"PRAGMA synchronous"_qs).toInt(), 2); // FULL
    }

    // A total not lowered asks nobody, operators or not.
    void totalNotLoweredAsksNobody() {
        TestRoom room;
        room.add(3, billiardType());
        room.use(2, u"3600"_qs);
        FixedRoster roster;
        room->staffDesk().setRoster(&roster);
        ScriptedOwner owner;
        room->setOwnerPrompt(&owner);
        room.messages.setNextAnswers({MessageButton::Yes});
        ConfirmInput input{u"2"_qs, u"1"_qs, u"25"_qs, u"20"_qs, u"5"_qs, u"30"_qs, u"5"_qs};
        input.computedTotal = u"25"_qs;
        QVERIFY(room->asking(
            [&](const DeskAnswers& reply) { return room->checkoutDesk().ConfirmCheckout(input, {}, reply); }));
        QVERIFY(owner.asked().isEmpty());
    }

    // With operators set, every line of the log names who stood at the desk, also when nobody did
    // (at start before the login, after a handover before the next); without operators the lines
    // are as they always were.
    void linesNameWhoIsOnDuty_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("onDuty");
        QTest::addColumn<QString>("ending");
        QTest::newRow("an operator on duty") << true << u"小王"_qs << u"\t没有变化\t收银员：小王\n"_qs;
        QTest::newRow("nobody on duty") << true << QString() << u"\t没有变化\t收银员：无人当班\n"_qs;
        QTest::newRow("no operators") << false << QString() << u"\t没有变化\n"_qs;
    }

    void linesNameWhoIsOnDuty() {
        QFETCH(bool, set);
        QFETCH(QString, onDuty);
        QFETCH(QString, ending);
        FixedRoster roster;
        roster.set = set;
        roster.name = onDuty;
        TestRoom room;
        room->staffDesk().setRoster(&roster);
        QVERIFY(room->asking([&](const DeskAnswers& reply) {
                        return room->tableDesk().SetPriceRules(room->pricing().rules, reply);
                    })
                    .done); // unchanged: nothing to allow
        const QString log = QString::fromUtf8(room.fileBytes(OperationsLog::fileNameFor(QDate(2013, 5, 20))));
        QVERIFY2(log.endsWith(ending), qPrintable(log));
        room->staffDesk().setRoster(nullptr);
    }

    // A "共付：" lowered by hand below the computed total is a discount of the difference, as the
    // texts read; one not lowered, or with no computed total to compare, is none.
    void loweredTotal_data() {
        QTest::addColumn<QString>("computed");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("discount");
        QTest::newRow("lowered") << u"36.5"_qs << u"30"_qs << u"6.5"_qs;
        QTest::newRow("lowered to nothing") << u"36.5"_qs << u"0"_qs << u"36.5"_qs;
        QTest::newRow("emptied counts as 0") << u"36.5"_qs << QString() << u"36.5"_qs;
        QTest::newRow("full width digits") << u"20"_qs << u"１５"_qs << u"5"_qs;
        QTest::newRow("as computed") << u"36.5"_qs << u"36.5"_qs << QString();
        QTest::newRow("raised") << u"36.5"_qs << u"40"_qs << QString();
        QTest::newRow("no computed total") << QString() << u"10"_qs << QString();
        QTest::newRow("thirteen digits") << u"40.66666666667"_qs << u"40"_qs << u"0.66666666667"_qs;
        // Exact to the fen, never the noise of binary fractions (6.199999999997).
        QTest::newRow("a large total lowered") << u"100006.2"_qs << u"100000"_qs << u"6.2"_qs;
        QTest::newRow("lowered by a fen") << u"10006.21"_qs << u"10006.2"_qs << u"0.01"_qs;
    }

    void loweredTotal() {
        QFETCH(QString, computed);
        QFETCH(QString, total);
        QFETCH(QString, discount);
        ConfirmInput input{u"3"_qs, u"1.5"_qs, total};
        input.computedTotal = computed;
        QCOMPARE(loweredTotalDiscount(input), discount);
    }
};

QTEST_GUILESS_MAIN(TestOwner)
#include "test_owner.moc"
