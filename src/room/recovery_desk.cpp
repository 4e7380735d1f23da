#include "room/recovery_desk.h"

#include "checkout/checkout.h"
#include "common/plain_file.h"
#include "common/text_rules.h"
#include "grid/grid_file_io.h"
#include "payments/payment_entry.h"
#include "room/live_room.h"
#include "room/recovery.h"
#include "room/room_parts.h"
#include "tables/table_change.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace cuemora {

QList<Payment> RecoveryDesk::paymentsOfThisStart(int n) {
    QList<Payment> found;
    if (m_live.paymentsFinishWithCheckout() || !m_parts.ledger.isOpen() || !m_parts.tables.isTable(n))
        return found;
    const QDateTime start = m_parts.sessionStart(n);
    if (!start.isValid())
        return found;
    const QString plainKey = tableSessionKey(n, start);
    QString key = plainKey;
    for (int other = 2;; ++other) {
        std::optional<Payment> paid = m_parts.payments.find(key);
        if (!paid)
            return found;
        found.append(*paid);
        key = QStringLiteral("%1#%2").arg(plainKey).arg(other);
    }
}

std::optional<Payment> RecoveryDesk::paidSession(int n) {
    if (!m_parts.tables.isTable(n) || !m_parts.tables.isInUse(n))
        return std::nullopt;
    // A finished payment was an earlier session's, an unfinished one is this session's.
    for (const Payment& paid : paymentsOfThisStart(n)) {
        if (!paid.finished)
            return paid;
    }
    return std::nullopt;
}

void RecoveryDesk::closeEarlierPayments(int n) {
    // A table free on this desk was checked out whole: a payment of a session that began in the same
    // second as the one starting now is that checkout's, whatever its row's fate on the disk.
    for (const Payment& paid : paymentsOfThisStart(n)) {
        if (!paid.finished)
            m_parts.payments.MarkFinished(paid.sessionKey);
    }
}

void RecoveryDesk::markFinishedIfLanded(const QString& sessionKey) {
    // Landed: the register saved and no takings row waiting for the disk. Otherwise the payment stays
    // unfinished, and the next start looks for what its checkout left.
    if (!m_parts.landed())
        return;
    m_parts.payments.MarkFinished(sessionKey);
}

namespace {

// "会员卡 30元、微信 10.07元"
QString paymentPartsText(const Payment& payment) {
    QStringList parts;
    for (const PaymentPart& part : payment.parts)
        parts.append(payMethodName(part.method) + QLatin1Char(' ') + fenToText(part.amount) + QStringLiteral("元"));
    return parts.join(QStringLiteral("、"));
}

// The takings row of a table's checkout as its payment keeps it.
TakingsRow paidRow(const Payment& paid) {
    return {QString::number(paid.tableNumber) + QStringLiteral("号台收费"), paid.takingsDetail,
            paid.takingsCharge.isEmpty() ? fenToText(paid.total) : paid.takingsCharge};
}

bool sameRow(const TakingsRow& a, const TakingsRow& b) {
    return a.name == b.name && a.detail == b.detail && a.charge == b.charge;
}

// True when the day file holds a row of these texts.
bool dayFileHolds(const DataDirectory& data, const QString& day, const TakingsRow& row) {
    GridStore grid;
    const QString path = data.filePath(day);
    if (fileKindAt(path) != FileKind::Regular || !loadGridFile(grid, path))
        return false;
    for (int r = 1; r < grid.rowCount(); ++r) {
        if (sameRow({grid.cellText(r, 0), grid.cellText(r, 1), grid.cellText(r, 2)}, row))
            return true;
    }
    return false;
}

} // namespace

QString RecoveryDesk::finishPaidSession(const Payment& paid) {
    const int n = paid.tableNumber;
    const TakingsRow row = paidRow(paid);
    // Its row is not in the day file: a row reaches its file only after its intent record (see
    // TakingsBook::BeforeSave), and a checkout whose intent was on the disk was finished by it, its
    // table freed, before this is asked. (Rows of equal texts are no sign: two one-second sessions of
    // one table bill the same.)
    IntentOperation checkout;
    checkout.kind = IntentOperation::Kind::Checkout;
    checkout.table = n;
    checkout.start = m_parts.tables.grid().cellText(n, RegisterColumn::Start);
    checkout.key = QStringLiteral("结账|%1|%2").arg(QString::number(n), checkout.start);
    checkout.registerLanded = false;
    m_parts.takings.AddTakingsRows({row}, m_parts.messages,
                                   [&](const QString& day, int rowsBefore, const QList<TakingsRow>& rows) {
                                       checkout.day = day;
                                       checkout.rowsBefore = rowsBefore;
                                       checkout.rows = rows;
                                       checkout.takingsLanded = false;
                                       return m_parts.beginIntent(checkout);
                                   });
    FreeTable(m_parts.tables, n);
    m_parts.forgetSession(n);
    m_parts.saveTables();
    markFinishedIfLanded(paid.sessionKey);
    QString text = QStringLiteral("共付%1元（%2），付款时间%3")
                       .arg(fenToText(paid.total), paymentPartsText(paid),
                            paid.paidAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    m_parts.log.record(QStringLiteral("结账"),
                       {m_parts.tableText(n), QStringLiteral("已付款的结账补记，没有再收款"), text});
    m_parts.tables.RefreshPictures();
    m_parts.settleIntents();
    return text;
}

void RecoveryDesk::finishPaidSessions() {
    if (m_live.paymentsFinishWithCheckout() || !m_parts.ledger.isOpen())
        return;
    QStringList finished;
    QStringList missing;
    const auto pendingHolds = [&](const TakingsRow& row) {
        for (const TakingsBook::PendingDay& day : m_parts.takings.pending()) {
            for (const TakingsRow& kept : day.rows) {
                if (sameRow(kept, row))
                    return true;
            }
        }
        return false;
    };
    for (const Payment& paid : m_parts.payments.unfinishedTablePayments()) {
        const int n = paid.tableNumber;
        const bool stillInUse =
            m_parts.tables.isTable(n) && m_parts.tables.isInUse(n) && m_parts.sessionStart(n) == paid.startedAt;
        if (!stillInUse) {
            // Its table was freed: the checkout reached the register, and its row was written or
            // decided by the intent record just now. A row missing all the same (a pending row lost
            // with the program) is named for the operator to check, never written on a guess.
            m_parts.payments.MarkFinished(paid.sessionKey);
            const TakingsRow row = paidRow(paid);
            const QString paidDay = TakingsBook::fileNameFor(dayText(paid.paidAt.date()));
            if (!m_checkoutsFinishedAtStart.contains(paid.sessionKey.section(u'#', 0, 0)) &&
                !dayFileHolds(m_parts.data, paidDay, row) && !pendingHolds(row))
                missing.append(m_parts.tableText(n) +
                               QStringLiteral("：已经付款（%1，共付%2元），但收入文件“%3”里没有它的一行，请核对")
                                   .arg(paymentPartsText(paid), fenToText(paid.total), paidDay));
            continue;
        }
        finished.append(m_parts.tableText(n) + QStringLiteral("：") + finishPaidSession(paid));
    }
    if (!missing.isEmpty())
        m_parts.messages.show(Message{missing.join(QStringLiteral("\n")), MessageButtons::Ok, MessageIcon::Warning});
    if (finished.isEmpty())
        return;
    for (const QString& line : finished)
        m_parts.log.record(QStringLiteral("自动补完"), {line});
    m_parts.messages.show(Message{QStringLiteral("上次程序在操作中途停止了（停电或出错），启动时已经处理：\n"
                                                 "这些结账已经付过款，没有再收款，只把结账记完：\n") +
                                      finished.join(QStringLiteral("\n")),
                                  MessageButtons::Ok, MessageIcon::Information});
}

bool RecoveryDesk::retryPendingPayments() {
    bool left = false;
    for (IntentOperation* op : m_parts.intents.unsettled()) {
        if (op->paymentLanded)
            continue;
        const std::optional<Payment> paid = paymentFromJson(op->payment);
        if (!paid) {
            // Unreadable: nothing can be offered; the log keeps what the record held.
            m_parts.log.record(QStringLiteral("付款记录"),
                               {intentText(*op), QStringLiteral("暂存的付款读不出来，没有补记")});
            op->paymentLanded = true;
            continue;
        }
        if (m_parts.ledger.isOpen() && m_parts.payments.Record(*paid) != PaymentBook::Result::Refused) {
            op->paymentLanded = true;
            m_parts.log.record(QStringLiteral("付款记录"),
                               {intentText(*op), QStringLiteral("暂存的付款已经补记进数据库")});
        } else {
            left = true;
        }
    }
    return !left;
}

namespace {

// The data rows of a day file as the start finds it (-1 when it cannot be read), and its grid.
int dayRows(const DataDirectory& data, const QString& day, GridStore& grid) {
    const QString path = data.filePath(day);
    if (fileKindAt(path) == FileKind::Missing)
        return 0;
    return loadGridFile(grid, path) ? grid.rowCount() - 1 : -1;
}

// True when the day file holds the operation's rows where they went in: under the rows written
// after them, newest first.
bool holdsRows(const GridStore& grid, int rows, const IntentOperation& op) {
    const int newer = rows - op.rowsBefore - int(op.rows.size());
    if (newer < 0)
        return false;
    for (qsizetype k = 0; k < op.rows.size(); ++k) {
        const TakingsRow& row = op.rows[op.rows.size() - 1 - k];
        const int r = newer + 1 + int(k);
        if (grid.cellText(r, 0) != row.name || grid.cellText(r, 1) != row.detail || grid.cellText(r, 2) != row.charge)
            return false;
    }
    return true;
}

} // namespace

void RecoveryDesk::finishIntents() {
    QString error;
    if (!m_parts.intents.load(&error) && !error.isEmpty())
        m_parts.messages.show(Message{QStringLiteral("上次未完成操作的记录无法使用：%1").arg(error), MessageButtons::Ok,
                                      MessageIcon::Warning});
    if (m_parts.intents.isEmpty())
        return;
    QStringList finished;
    QStringList unsure;
    bool registerChanged = false;
    // Per day file: the rows it holds with the rows taken up again so far, as each next operation
    // of that day expects them.
    QHash<QString, int> dayCounts;
    QHash<QString, std::shared_ptr<GridStore>> days;
    const GridStore& reg = m_parts.tables.grid();
    const auto session = [&](int n, const QString& start) {
        return m_parts.tables.isTable(n) && m_parts.tables.isInUse(n) &&
               reg.cellText(n, RegisterColumn::Start) == start;
    };
    for (IntentOperation* op : m_parts.intents.unsettled()) {
        const QString what = intentText(*op);
        // A checkout on the room server: the server says whether it was made (with its payment, in
        // one transaction); only then is its row written here, once.
        if (op->kind == IntentOperation::Kind::Checkout && op->table > 0)
            m_checkoutsFinishedAtStart.insert(tableSessionKey(op->table, dateTimeFromText(op->start)));
        if (!op->serverCheckout.isEmpty() && !m_live.finishCheckoutIntent(op, &finished, &unsure))
            continue;
        // A checkout paid through the database notes its payment here before the database has it,
        // and the database before the takings row: whatever moment the kill fell on, the payment is
        // recorded now, once (a session recorded before is left as it is).
        if (!op->payment.isEmpty() && (!op->takingsLanded || !op->paymentLanded) && op->serverCheckout.isEmpty()) {
            const std::optional<Payment> paid = paymentFromJson(op->payment);
            const bool recorded =
                paid && m_parts.ledger.isOpen() && m_parts.payments.Record(*paid) != PaymentBook::Result::Refused;
            const QString why = !paid                      ? QStringLiteral("付款记录读不出来")
                                : !m_parts.ledger.isOpen() ? QStringLiteral("数据库没有打开")
                                                           : m_parts.payments.refusal();
            // Cash alone is taken without its database record, as at the desk (the log keeps why).
            const bool cashAlone = paid && paid->memberId == 0 &&
                                   std::all_of(paid->parts.cbegin(), paid->parts.cend(),
                                               [](const PaymentPart& part) { return part.method == PayMethod::Cash; });
            // The cash was taken: a payment the database could not write keeps waiting for it, counted
            // as pending; one whose parts it will never take is left to the row, as ever.
            const bool waits =
                !recorded && cashAlone && m_parts.ledger.isOpen() && PaymentBook::partsRefusal(*paid).isEmpty();
            op->paymentLanded = !waits;
            if (waits) {
                m_parts.log.record(QStringLiteral("付款记录"),
                                   {what, QStringLiteral("没有存进数据库，已暂存：") + why});
            } else if (!recorded && cashAlone) {
                m_parts.log.record(QStringLiteral("付款记录"), {what, QStringLiteral("没有存进数据库：") + why});
            } else if (!recorded && op->rowsBefore < 0) {
                // Its row was never written and its payment cannot be recorded: the checkout is not
                // finished, and its table stays in use for the operator to check out again.
                op->registerLanded = true;
                op->takingsLanded = true;
                unsure.append(what + (op->kind == IntentOperation::Kind::CashSale
                                          ? QStringLiteral("：付款没能记进数据库（%1），这笔销售没有记账，请重新收款")
                                          : QStringLiteral("：付款没能记进数据库（%1），这张台没有结账，请重新结账"))
                                         .arg(why));
                continue;
            } else if (!recorded) {
                unsure.append(what + QStringLiteral("：付款没能记进数据库（%1），请核对付款方式").arg(why));
            }
        }
        if (!op->registerLanded && !m_parts.tablesKeptAside) {
            switch (op->kind) {
            case IntentOperation::Kind::Checkout:
                // Still in use with the session paid for: the freeing is what is left to do.
                if (session(op->table, op->start)) {
                    FreeTable(m_parts.tables, op->table);
                    registerChanged = true;
                }
                break;
            case IntentOperation::Kind::ChangeTable:
                if (session(op->table, op->start) && m_parts.tables.isTable(op->to) &&
                    !m_parts.tables.isInUse(op->to)) {
                    MoveGuests(m_parts.tables, op->table, op->to);
                    // The pauses and the prepaid time go along, unless they went before the end.
                    if (m_parts.ledger.isOpen())
                        m_parts.sessions.MoveSession(op->table, op->to, dateTimeFromText(op->start));
                    registerChanged = true;
                } else if (session(op->table, op->start)) {
                    unsure.append(what + QStringLiteral("：第%1台已经有人在用，没有换台，请核对").arg(op->to));
                }
                break;
            case IntentOperation::Kind::Charge:
                if (session(op->table, op->start)) {
                    GridStore& grid = m_parts.tables.grid();
                    const QString names = grid.cellText(op->table, RegisterColumn::GoodsNames);
                    const QString total = grid.cellText(op->table, RegisterColumn::GoodsTotal);
                    if (names == op->goodsBefore && total == op->totalBefore) {
                        grid.setCell(op->table, RegisterColumn::GoodsNames, op->goodsAfter);
                        grid.setCell(op->table, RegisterColumn::GoodsTotal, op->totalAfter);
                        registerChanged = true;
                    } else if (names != op->goodsAfter || total != op->totalAfter) {
                        unsure.append(what + QStringLiteral("：这张台的商品和记录的不一致，没有自动补记，请核对"));
                    }
                }
                break;
            case IntentOperation::Kind::CashSale:
                break;
            }
        }
        op->registerLanded = true;
        if (!op->takingsLanded) {
            if (!dayCounts.contains(op->day)) {
                auto grid = std::make_shared<GridStore>();
                dayCounts.insert(op->day, dayRows(m_parts.data, op->day, *grid));
                days.insert(op->day, grid);
            }
            int& count = dayCounts[op->day];
            const GridStore& grid = *days.value(op->day);
            if (op->rowsBefore >= 0 && count >= 0 && holdsRows(grid, count, *op)) {
                op->takingsLanded = true;
            } else if (count == op->rowsBefore || op->rowsBefore < 0) {
                // Not in the file: the rows go in now, as pending rows of their day.
                m_parts.takings.keepPending(op->day, op->rows);
                count += int(op->rows.size());
            } else {
                op->takingsLanded = true;
                QStringList rows;
                for (const TakingsRow& row : op->rows)
                    rows.append(row.name + QStringLiteral("  ") + row.detail + QStringLiteral("  ") + row.charge);
                unsure.append(what +
                              QStringLiteral("：收入文件“%1”和记录的不一致，不能确定这笔收入有没有记进去，"
                                             "没有自动补记，请核对：")
                                  .arg(op->day) +
                              rows.join(QStringLiteral("；")));
                continue;
            }
        }
        switch (op->kind) {
        case IntentOperation::Kind::Checkout:
        case IntentOperation::Kind::CashSale:
            finished.append(what + QStringLiteral("已经记账，已自动结束"));
            break;
        case IntentOperation::Kind::ChangeTable:
        case IntentOperation::Kind::Charge:
            finished.append(what + QStringLiteral("已经完成"));
            break;
        }
    }
    if (registerChanged)
        m_parts.saveTables();
    QString pendingError;
    if (m_parts.takings.pendingRowCount() > 0 && !m_parts.takings.writePending(m_parts.messages, &pendingError))
        finished.append(QStringLiteral("（还有%1笔收入没能写进收入文件：%2；已暂存，磁盘有空间后会补写。）")
                            .arg(QString::number(m_parts.takings.pendingRowCount()), pendingError));
    m_parts.settleIntents();
    for (const QString& line : finished)
        m_parts.log.record(QStringLiteral("自动补完"), {line});
    QStringList lines{QStringLiteral("上次程序在操作中途停止了（停电或出错），启动时已经处理：")};
    lines.append(finished);
    lines.append(unsure);
    m_parts.messages.show(Message{lines.join(QStringLiteral("\n")), MessageButtons::Ok,
                                  unsure.isEmpty() ? MessageIcon::Information : MessageIcon::Warning});
}

bool RecoveryDesk::RetryPendingTakings() {
    // The payments that waited for the database first: each is keyed by its session, so one that
    // reached it after all is not recorded twice. What is still refused is told with the rows.
    const int payments = m_parts.pendingPayments();
    QString paymentsLeft;
    if (payments > 0) {
        const bool allIn = retryPendingPayments();
        m_parts.settleIntents();
        if (allIn)
            m_parts.log.unrecorded().inform(QStringLiteral("暂存的%1笔现金付款已经记进数据库。").arg(payments));
        else
            paymentsLeft =
                QStringLiteral("暂存的%1笔现金付款还是没能记进数据库：%2\n请检查数据库（或腾出磁盘空间）后再按“重试”。")
                    .arg(QString::number(m_parts.pendingPayments()), m_parts.payments.refusal());
    }
    // The register that a full disk kept from its file goes with them: the checkouts that freed
    // their tables are then whole on disk.
    const int before = m_parts.takings.pendingRowCount();
    if (m_parts.saveFailing)
        m_parts.saveTables();
    QString rowsLeft;
    if (before > 0) {
        QString error;
        if (!m_parts.intents.written())
            m_parts.settleIntents();
        // Rows of a checkout whose table the register still holds in use go to their file only once
        // the intent record that names them is on the disk (see finishPaidSession).
        const bool noted = m_parts.intents.written() || m_parts.intents.refused();
        if (!noted)
            error = QStringLiteral("操作的中间记录“%1”写不进磁盘").arg(IntentRecord::fileName());
        const bool written =
            m_parts.takings.pendingRowCount() == 0 || (noted && m_parts.takings.writePending(m_parts.messages, &error));
        m_parts.settleIntents();
        if (written) {
            m_parts.log.record(QStringLiteral("补写收入"), {QStringLiteral("%1笔").arg(before)});
            m_parts.log.unrecorded().inform(QStringLiteral("暂存的%1笔收入已经写进收入文件。").arg(before));
        } else {
            rowsLeft = QStringLiteral("暂存的%1笔收入还是没能写进收入文件：%2\n请腾出磁盘空间后再按“重试”。")
                           .arg(QString::number(m_parts.takings.pendingRowCount()), error);
        }
    }
    if (paymentsLeft.isEmpty() && rowsLeft.isEmpty())
        return true;
    QStringList left{paymentsLeft, rowsLeft};
    left.removeAll(QString());
    m_parts.messages.show(Message{left.join(QStringLiteral("\n")), MessageButtons::Ok, MessageIcon::Warning});
    return false;
}

} // namespace cuemora
