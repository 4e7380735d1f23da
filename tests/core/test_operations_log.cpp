// The operations log: the line each operation of the desk writes, the refusals and warnings the
// operator is shown, the file of the clock's day, a line that cannot be written, and the same lines
// through the logging category.

#include "checkout/checkout.h"
#include "room/operations_log.h"
#include "support/register_file.h"
#include "support/room_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <functional>

using namespace cuemora;
using Action = std::function<void(TestRoom&)>;
Q_DECLARE_METATYPE(Action)

namespace {

// Four tables, "n号大厅", billiard tables at odd numbers; table 2 is in use with 120 seconds.
void openRoom(TestRoom& room, const QList<int>& inUse = {2}) {
    testing::RegisterFile file;
    file.tables = 4;
    file.inUse = inUse;
    file.start = u"2013年5月20日14时30分5秒"_qs;
    QVERIFY(testing::writeRegisterFile(room.data, file));
    QVERIFY(room->open());
    room.messages.clear();
}

QStringList logLines(const TestRoom& room, const QDate& day = QDate(2013, 5, 20)) {
    QStringList lines = QString::fromUtf8(room.fileBytes(OperationsLog::fileNameFor(day))).split(u'\n');
    if (lines.constLast().isEmpty())
        lines.removeLast(); // after the line break of the last line
    return lines;
}

// What an action of a test appends to the day's file.
QStringList linesOf(TestRoom& room, const Action& action) {
    const qsizetype before = logLines(room).size();
    action(room);
    return logLines(room).mid(before);
}

const QString kAt = u"2013-05-20 14:30:05\t"_qs;

void addTwoGoods(TestRoom& room) {
    room->saleList().AddToSaleList(u"可乐"_qs, u"3"_qs, u"2"_qs, u"6"_qs);
    room->saleList().AddToSaleList(u"瓜子"_qs, u"2"_qs, u"1"_qs, u"2"_qs);
}

// The ways the day's file can be kept from being written, and how each is taken away again.
enum class Obstacle { FolderIsAFile, DayFileIsAFolder, FullDisk };

bool block(Obstacle obstacle, const DataDirectory& data) {
    const QString folder = data.filePath(OperationsLog::folderName());
    const QString dayFile = data.filePath(OperationsLog::fileNameFor(QDate(2013, 5, 20)));
    switch (obstacle) {
    case Obstacle::FolderIsAFile:
        return QDir(folder).removeRecursively() && QFile(folder).open(QIODevice::WriteOnly);
    case Obstacle::DayFileIsAFolder:
        return QFile::remove(dayFile) && QDir().mkpath(dayFile);
    case Obstacle::FullDisk:
        // A device that takes no byte (/dev/full) in the file's place, whoever writes (root too).
        return QFile::remove(dayFile) && QFile::link(u"/dev/full"_qs, dayFile);
    }
    return false;
}

bool unblock(Obstacle obstacle, const DataDirectory& data) {
    const QString folder = data.filePath(OperationsLog::folderName());
    const QString dayFile = data.filePath(OperationsLog::fileNameFor(QDate(2013, 5, 20)));
    switch (obstacle) {
    case Obstacle::FolderIsAFile:
        return QFile::remove(folder);
    case Obstacle::DayFileIsAFolder:
        return QDir(dayFile).removeRecursively();
    case Obstacle::FullDisk:
        return QFile::remove(dayFile);
    }
    return false;
}

struct CapturedLog {
    QtMsgType type;
    QString category;
    QString text;
};

QList<CapturedLog>& captured() {
    static QList<CapturedLog> messages;
    return messages;
}

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    captured().append({type, QString::fromUtf8(context.category), text});
}

} // namespace

Q_DECLARE_METATYPE(Obstacle)
Q_DECLARE_METATYPE(cuemora::Message)

class TestOperationsLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every operation of the desk appends its line, with the date and time, the operation and
    // what it was done to, and the amounts of a charge, a checkout and a cash sale.
    void eachOperationHasItsLine_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("opening from the list")
            << Action([](TestRoom& room) { QVERIFY(room->tableDesk().OpenFreeTable(TableType::Billiard, 3).started); })
            << QStringList{kAt + u"开台\t第3台（3号大厅）"_qs};
        QTest::newRow("opening by number") << Action([](TestRoom& room) {
            QVERIFY(room->asking([&](const DeskAnswers& reply) {
                            return room->tableDesk().OpenTableByNumber(u"4"_qs, reply);
                        })
                        .started);
        }) << QStringList{kAt + u"开台\t第4台（4号大厅）"_qs};
        QTest::newRow("opening a table in use afresh keeps the time it loses") << Action([](TestRoom& room) {
            room.tick(60);
            room.messages.setNextAnswers({MessageButton::Yes});
            QVERIFY(room->asking([&](const DeskAnswers& reply) {
                            return room->tableDesk().OpenTableByNumber(u"2"_qs, reply);
                        })
                        .started);
        }) << QStringList{u"2013-05-20 14:31:05\t开台\t第2台（2号大厅）\t重新开台，原来已用180秒"_qs};
        QTest::newRow("changing tables") << Action([](TestRoom& room) {
            QVERIFY(room->tableDesk().ChangeTable(TableType::Mahjong, 2, 4).moved);
        }) << QStringList{kAt + u"换台\t第2台（2号大厅）\t到第4台（4号大厅）"_qs};
        QTest::newRow("charging goods to a table") << Action([](TestRoom& room) {
            addTwoGoods(room);
            QVERIFY(room->checkoutDesk().ChargeToTable(2));
        }) << QStringList{kAt + u"记账\t第2台（2号大厅）\t瓜子×1=2、可乐×2=6\t合计 8"_qs};
        QTest::newRow("a checkout") << Action([](TestRoom& room) {
            room.messages.setNextAnswers({MessageButton::Yes});
            QVERIFY(room->asking([&](const DeskAnswers& reply) {
                return room->checkoutDesk().ConfirmCheckout(
                    {u"2"_qs, u"0.5"_qs, u"18"_qs, u"10"_qs, u"8"_qs, u"20"_qs, u"2"_qs}, {}, reply);
            }));
        }) << QStringList{kAt + u"结账\t第2台（2号大厅）\t时长 0.5小时\t台费 10\t商品 8\t共付 18\t付款 20\t找零 2"_qs};
        QTest::newRow("a cash sale") << Action([](TestRoom& room) {
            addTwoGoods(room);
            QVERIFY(room->checkoutDesk().CashCheckout({u"10"_qs, u"2"_qs}));
        }) << QStringList{kAt + u"现金销售\t瓜子×1=2、可乐×2=6\t合计 8\t付款 10\t找零 2"_qs};
        QTest::newRow("saving the goods") << Action([](TestRoom& room) {
            QVERIFY(room->goods().AddGoods(u"可乐"_qs, u"10"_qs, u"3"_qs, u"A1"_qs, room->messages()));
            QVERIFY(room->checkoutDesk().SaveGoods());
        }) << QStringList{kAt + u"保存数据\t1种商品"_qs};
        QTest::newRow("a login") << Action([](TestRoom& room) { room.logIn(); }) << QStringList{kAt + u"登录"_qs};
        QTest::newRow("a failed login") << Action([](TestRoom& room) {
            QVERIFY(!room->staffDesk().Login(u"tulip"_qs, u"948"_qs));
            QCOMPARE(room.messages.shownTexts(), QStringList{u"账号或密码错误"_qs}); // told, recorded once
        }) << QStringList{kAt + u"登录失败"_qs};
        QTest::newRow("a change of the account") << Action([](TestRoom& room) {
            room.logIn();
            QVERIFY(room->staffDesk().ChangeAccount(u"前台"_qs, u"abc"_qs, u"abc"_qs).changed);
            QCOMPARE(room.messages.shownTexts(), QStringList{u"修改成功"_qs});
        }) << QStringList{kAt + u"登录"_qs, kAt + u"修改账号"_qs};
        QTest::newRow("adding tables") << Action([](TestRoom& room) {
            room.logIn();
            QCOMPARE(room->tableDesk().AddTables({u"2"_qs, mahjongType(), u"包间"_qs, u"30"_qs, u"9"_qs}), 2);
        }) << QStringList{kAt + u"登录"_qs, kAt + u"添加\t第5台到第6台\t麻雀台\t包间\t单价 30\t折率 9"_qs};
        QTest::newRow("resetting the register")
            << Action([](TestRoom& room) {
                   room.logIn();
                   room.messages.setNextAnswers({MessageButton::Yes, MessageButton::Yes});
                   QVERIFY(room->asking([&](const DeskAnswers& reply) {
                       return room->checkoutDesk().ConfirmCheckout(
                           {u"2"_qs, u"1"_qs, u"20"_qs, u"20"_qs, u"0"_qs, u"20"_qs, u"0"_qs}, {}, reply);
                   }));
                   QVERIFY(
                       room->asking([&](const DeskAnswers& reply) { return room->tableDesk().ResetRegister(reply); })
                           .done);
               })
            << QStringList{kAt + u"登录"_qs,
                           kAt + u"结账\t第2台（2号大厅）\t时长 1小时\t台费 20\t商品 0\t共付 20\t付款 20\t找零 0"_qs,
                           kAt + u"重设\t清空了屏幕上的4张台"_qs};
        QTest::newRow("the setup page locking when the window hides") << Action([](TestRoom& room) {
            room.logIn();
            room->staffDesk().LockSetup(StaffDesk::LockReason::Hidden);
            room->staffDesk().LockSetup(StaffDesk::LockReason::Idle); // locked already: nothing more
            QVERIFY(!room->staffDesk().loggedIn());
        }) << QStringList{kAt + u"登录"_qs, kAt + u"锁定\t主窗口隐藏到通知区域"_qs};
        QTest::newRow("the setup page locking after a time without input") << Action([](TestRoom& room) {
            room->staffDesk().LockSetup(StaffDesk::LockReason::Idle); // nobody logged in: nothing to lock
            room.logIn();
            room->staffDesk().LockSetup(StaffDesk::LockReason::Idle);
        }) << QStringList{kAt + u"登录"_qs, kAt + u"锁定\t长时间没有操作"_qs};
        QTest::newRow("the member card's check set and taken off")
            << Action([](TestRoom& room) {
                   QVERIFY(room->asking([&](const DeskAnswers& reply) {
                                   return room->memberDesk().SetCardCheck(true, reply);
                               })
                               .done);
                   QVERIFY(room->members().cardHolderCheckRequired());
                   QVERIFY(room->asking([&](const DeskAnswers& reply) {
                                   return room->memberDesk().SetCardCheck(false, reply);
                               })
                               .done);
               })
            << QStringList{kAt + u"会员卡付款核对\t用会员卡付款要输会员密码或核对持卡人"_qs,
                           kAt + u"会员卡付款核对\t用会员卡付款不再核对"_qs};
        QTest::newRow("an edit in place") << Action([](TestRoom& room) {
            room.logIn();
            GridStore& grid = room.tables.grid();
            QVERIFY(grid.setData(grid.index(3, RegisterColumn::Price), u"15"_qs));
        }) << QStringList{kAt + u"登录"_qs, kAt + u"改台\t第3台（3号大厅）\t单价/h：20 → 15"_qs};
    }

    void eachOperationHasItsLine() {
        QFETCH(Action, action);
        QFETCH(QStringList, lines);
        TestRoom room(TestRoom::NotOpened);
        openRoom(room);
        QCOMPARE(linesOf(room, action), lines);
    }

    // Whatever the operator is refused, by the room or by a window through the room's message
    // boxes, is recorded with the message shown, once.
    void refusalsAreRecorded_data() {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<Action>("refused");
        QTest::newRow("opening a table in use")
            << false
            << Action([](TestRoom& room) { QVERIFY(!room->tableDesk().OpenFreeTable(TableType::Mahjong, 2).started); });
        QTest::newRow("opening with no table picked") << false << Action([](TestRoom& room) {
            QVERIFY(!room->tableDesk().OpenFreeTable(TableType::Billiard, -1).started);
        });
        QTest::newRow("a number with line breaks that names no table") << false << Action([](TestRoom& room) {
            QVERIFY(!room->asking([&](const DeskAnswers& reply) {
                             return room->tableDesk().OpenTableByNumber(u"9\n\t\\2"_qs, reply);
                         })
                         .started);
        });
        QTest::newRow("changing from a free table")
            << false
            << Action([](TestRoom& room) { QVERIFY(!room->tableDesk().ChangeTable(TableType::Billiard, 1, 3).moved); });
        QTest::newRow("charging a free table")
            << false << Action([](TestRoom& room) { QVERIFY(!room->checkoutDesk().ChargeToTable(1)); });
        QTest::newRow("checking out a free table, as the window asks") << false << Action([](TestRoom& room) {
            QCOMPARE(StartCheckout(room.tables, TableType::Billiard, 1, room->messages()).table, 0);
        });
        QTest::newRow("checking out by a number that names no table")
            << false
            << Action([](TestRoom& room) { QCOMPARE(CheckoutByNumber(room.tables, u"abc"_qs, room->messages()), 0); });
        QTest::newRow("adding tables before a login") << false << Action([](TestRoom& room) {
            QCOMPARE(room->tableDesk().AddTables({u"2"_qs, mahjongType(), u"包间"_qs, u"30"_qs, u"10"_qs}), 0);
        });
        QTest::newRow("a price that is no number") << true << Action([](TestRoom& room) {
            QCOMPARE(room->tableDesk().AddTables({u"2"_qs, mahjongType(), u"包间"_qs, u"abc"_qs, u"10"_qs}), 0);
        });
        QTest::newRow("重设 while a table is in use") << true << Action([](TestRoom& room) {
            QVERIFY(
                !room->asking([&](const DeskAnswers& reply) { return room->tableDesk().ResetRegister(reply); }).done);
        });
        QTest::newRow("a refused edit in place") << true << Action([](TestRoom& room) {
            GridStore& grid = room.tables.grid();
            QVERIFY(!grid.setData(grid.index(3, RegisterColumn::Rate), u"八"_qs));
        });
        QTest::newRow("an edit in place before a login") << false << Action([](TestRoom& room) {
            GridStore& grid = room.tables.grid();
            QVERIFY(!grid.setData(grid.index(3, RegisterColumn::Name), u"3号包间"_qs));
        });
        QTest::newRow("a price edit of a table in use") << true << Action([](TestRoom& room) {
            GridStore& grid = room.tables.grid();
            QVERIFY(!grid.setData(grid.index(2, RegisterColumn::Price), u"1"_qs));
        });
        QTest::newRow("checking out a free table by its number")
            << false
            << Action([](TestRoom& room) { QCOMPARE(CheckoutByNumber(room.tables, u"3"_qs, room->messages()), 0); });
        QTest::newRow("修改 before a login") << false << Action([](TestRoom& room) {
            QVERIFY(!room->staffDesk().ChangeAccount(u"x"_qs, u"y"_qs, u"y"_qs).changed);
        });
        QTest::newRow("修改 with the new password typed twice differently") << true << Action([](TestRoom& room) {
            QVERIFY(!room->staffDesk().ChangeAccount(u"前台"_qs, u"abc"_qs, u"abd"_qs).changed);
        });
        QTest::newRow("goods the file cannot hold") << false << Action([](TestRoom& room) {
            QVERIFY(!room->goods().AddGoods(u"可乐😀"_qs, u"1"_qs, u"3"_qs, u"A1"_qs, room->messages()));
        });
    }

    void refusalsAreRecorded() {
        QFETCH(bool, loggedIn);
        QFETCH(Action, refused);
        TestRoom room(TestRoom::NotOpened);
        openRoom(room);
        if (loggedIn)
            room.logIn();
        const QStringList lines = linesOf(room, refused);
        QCOMPARE(room.messages.shown().size(), 1);
        QCOMPARE(room.messages.shown().constFirst().icon, MessageIcon::None);
        QCOMPARE(lines, QStringList{OperationsLog::lineText(room.clock.now(), u"拒绝"_qs, {room.messages.lastText()})});
    }

    // A plain notice is a refusal and a warning is recorded as one; questions (a Yes leads to the
    // operation's own line) and boxes that only inform are not recorded.
    void noticesByKind_data() {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("plain") << Message{u"请选择类型"_qs} << u"拒绝\t请选择类型"_qs;
        QTest::newRow("warning") << Message{u"无法读取\n文件"_qs, MessageButtons::Ok, MessageIcon::Warning}
                                 << u"警告\t无法读取\\n文件"_qs;
        QTest::newRow("critical") << Message{u"坏了"_qs, MessageButtons::Ok, MessageIcon::Critical} << u"警告\t坏了"_qs;
        QTest::newRow("information") << Message{u"关于"_qs, MessageButtons::Ok, MessageIcon::Information} << QString();
        QTest::newRow("question") << Message{u"是否结账？"_qs, MessageButtons::YesNo, MessageIcon::Question}
                                  << QString();
    }

    void noticesByKind() {
        QFETCH(Message, message);
        QFETCH(QString, recorded);
        TestRoom room(TestRoom::NotOpened);
        openRoom(room);
        room.messages.setNextAnswers({MessageButton::Yes});
        const QStringList lines =
            linesOf(room, [&](TestRoom& r) { QCOMPARE(r->messages().show(message), MessageButton::Yes); });
        QCOMPARE(room.messages.shownTexts(), QStringList{message.text});
        QCOMPARE(lines, recorded.isNull() ? QStringList() : QStringList{kAt + recorded});
    }

    // What an operator types can hold anything: each operation stays one line that shows it.
    void lineText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("Chinese and blanks stay") << u"3号 大厅"_qs << u"3号 大厅"_qs;
        QTest::newRow("tab") << u"a\tb"_qs << u"a\\tb"_qs;
        QTest::newRow("line breaks") << u"a\r\nb\nc"_qs << u"a\\r\\nb\\nc"_qs;
        QTest::newRow("backslash, so that \\n stays readable") << u"a\\nb"_qs << u"a\\\\nb"_qs;
        QTest::newRow("next line, line and paragraph separators")
            << u"a\u0085b\u2028c\u2029d"_qs << u"a\\u0085b\\u2028c\\u2029d"_qs;
        QTest::newRow("other controls and a direction override")
            << u"\u0001a\u007f\u202eb"_qs << u"\\u0001a\\u007f\\u202eb"_qs;
    }

    void lineText() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        const QDateTime at(QDate(2013, 5, 20), QTime(9, 3, 7));
        QCOMPARE(OperationsLog::lineText(at, u"开台"_qs, {typed, u"x"_qs}),
                 u"2013-05-20 09:03:07\t开台\t"_qs + written + u"\tx"_qs);
    }

    // A line goes into the file of the day the clock shows at that moment.
    void theClockNamesTheDay() {
        TestRoom room(TestRoom::NotOpened);
        room.clock.set(QDateTime(QDate(2013, 5, 20), QTime(23, 59, 59)));
        openRoom(room, {});
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        room.tick(2);
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"3"_qs, reply); })
                .started);
        const QStringList evening = logLines(room, QDate(2013, 5, 20));
        QCOMPARE(evening.size(), 2);
        QVERIFY2(evening[0].startsWith(u"2013-05-20 23:59:59\t启动\t"_qs), qPrintable(evening[0]));
        QCOMPARE(evening[1], u"2013-05-20 23:59:59\t开台\t第1台（1号大厅）"_qs);
        QCOMPARE(logLines(room, QDate(2013, 5, 21)), QStringList{u"2013-05-21 00:00:01\t开台\t第3台（3号大厅）"_qs});
    }

    // A line that cannot be written stops nothing: the operation is done and saved, the operator
    // is told once, and once a line could be written again the next failure is told again.
    void failedWriteIsToldOnce_data() {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::newRow("the folder is a file") << Obstacle::FolderIsAFile;
        QTest::newRow("the day's file is a folder") << Obstacle::DayFileIsAFolder;
        if (QFileInfo(u"/dev/full"_qs).exists())
            QTest::newRow("a full disk") << Obstacle::FullDisk;
    }

    void failedWriteIsToldOnce() {
        QFETCH(Obstacle, obstacle);
        TestRoom room(TestRoom::NotOpened);
        openRoom(room, {});
        QVERIFY(block(obstacle, room.data));
        // A device in the file's place (here /dev/full, which takes no byte) is refused before it is
        // opened: no line is lost into it, and Qt has nothing to say about seeking on it.

        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"1"_qs, reply); })
                .started);
        QCOMPARE(room.messages.shown().size(), 1);
        const Message told = room.messages.shown().constFirst();
        QCOMPARE(told.icon, MessageIcon::Warning);
        QVERIFY2(told.text.startsWith(u"操作记录没有写进文件“操作记录/2013-05-20.log”："_qs), qPrintable(told.text));
        TableRegister saved;
        QVERIFY(saved.LoadRegister(room.data));
        QVERIFY(saved.isInUse(1));

        room.logIn();
        QVERIFY(
            !room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"9"_qs, reply); })
                 .started); // a refusal: its own message only
        QCOMPARE(room.messages.shown().size(), 2);

        QVERIFY(unblock(obstacle, room.data));
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"3"_qs, reply); })
                .started);
        QCOMPARE(logLines(room), QStringList{kAt + u"开台\t第3台（3号大厅）"_qs});
        QVERIFY(block(obstacle, room.data));
        QVERIFY(
            room->asking([&](const DeskAnswers& reply) { return room->tableDesk().OpenTableByNumber(u"4"_qs, reply); })
                .started);
        QCOMPARE(room.messages.shown().size(), 3);
        QCOMPARE(room.messages.lastText(), told.text);
    }

    // Every line also goes through the category "cuemora.desk", the same text as in the file; the
    // account typed, right or wrong, reaches neither (the file keeps name and password scrambled).
    void linesReachTheCategoryAndNoAccount() {
        captured().clear();
        const QtMessageHandler previous = qInstallMessageHandler(capture);
        auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        TestRoom room(TestRoom::NotOpened);
        openRoom(room, {});
        QVERIFY(!room->staffDesk().Login(u"店长王"_qs, u"s3cret9"_qs));
        room.logIn();
        QVERIFY(room->staffDesk().ChangeAccount(u"店长王"_qs, u"s3cret9"_qs, u"s3cret9"_qs).changed);
        QVERIFY(room->staffDesk().Login(u"店长王"_qs, u"s3cret9"_qs));
        restore.dismiss();
        qInstallMessageHandler(previous);

        QStringList shown;
        for (const CapturedLog& message : std::as_const(captured())) {
            if (message.category != u"cuemora.desk"_qs)
                continue;
            QCOMPARE(message.type, QtInfoMsg);
            shown.append(message.text);
        }
        QCOMPARE(shown, logLines(room));
        QCOMPARE(shown.mid(1),
                 (QStringList{kAt + u"登录失败"_qs, kAt + u"登录"_qs, kAt + u"修改账号"_qs, kAt + u"登录"_qs}));
        for (const QString& line : std::as_const(shown)) {
            for (const QString& typed : {u"店长王"_qs, u"s3cret9"_qs, u"tulip"_qs})
                QVERIFY2(!line.contains(typed), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestOperationsLog)
#include "test_operations_log.moc"
