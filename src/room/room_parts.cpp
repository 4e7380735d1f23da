#include "room/room_parts.h"

#include "common/text_rules.h"

#include <QUuid>

namespace cuemora {

RoomParts::RoomParts(const DataDirectory& dataDirectory, const Clock& deskClock, MessageService& shown)
    : data(dataDirectory)
    , clock(deskClock)
    , log(data, clock, shown)
    , messages(log.messages())
    , lock(data)
    , takings(data, clock)
    , goods(data)
    , accounts(data)
    , backup(data, clock)
    , intents(data)
    , runTag(QUuid::createUuid().toString(QUuid::Id128).left(8)) {
    takings.setDaySaved([this](const QString& day) { intents.daySaved(day); });
    tables.setPricing(&pricing);
    log.setOnDuty([this] {
        if (!roster || !roster->operatorsSet())
            return QString();
        // With operators set every line names who stood at the desk, also when nobody did (at
        // start before the login, after a handover before the next one).
        const QString name = roster->onDuty();
        return name.isEmpty() ? QStringLiteral("无人当班") : name;
    });
}

QString RoomParts::tableText(qint64 n) const {
    const QString number = QString::number(n);
    return tables.isTable(n) ? QStringLiteral("第%1台（%2）").arg(number, tables.name(static_cast<int>(n)))
                             : QStringLiteral("第%1台").arg(number);
}

QDateTime RoomParts::sessionStart(int n) const {
    return dateTimeFromText(tables.grid().cellText(n, RegisterColumn::Start));
}

void RoomParts::forgetSession(qint64 n) {
    pricing.pauses.remove(static_cast<int>(n));
    pricing.packages.remove(static_cast<int>(n));
    packageWarned.remove(static_cast<int>(n));
}

void RoomParts::sessionNotSaved() {
    const QString why = ledger.errorString();
    log.record(QStringLiteral("数据库"), {QStringLiteral("暂停或套餐没有存进数据库：") + why});
    if (m_sessionSaveFailing)
        return;
    m_sessionSaveFailing = true;
    log.unrecorded().show(
        Message{QStringLiteral(
                    "暂停或套餐没有存进数据库（%1）。屏幕上照常计时；如果程序意外退出，重新启动后请核对这张台的时间。")
                    .arg(why),
                MessageButtons::Ok, MessageIcon::Warning});
}

void RoomParts::saveTables() {
    lock.keep();
    if (tablesKeptAside || resetPending) {
        // This run saves no register (the operator was told why): nothing of it is to land.
        intents.registerSaved();
        settleIntents();
        return;
    }
    // A record that a full disk refused goes first once the disk takes bytes again: a kill between
    // this save and the takings' would otherwise find a freed table and nothing of its row.
    if (!intents.written())
        settleIntents();
    // The operator's place in the register (its cursor) is no part of the grid: a save leaves it.
    QString error;
    const bool saved = tables.SaveRegister(data, &error);
    if (saved) {
        saveFailing = false;
        intents.registerSaved();
        // A disk that takes the register may take the takings that waited for it.
        if (takings.pendingRowCount() > 0)
            takings.writePending(messages);
        settleIntents();
        return;
    }
    if (saveFailing)
        return;
    saveFailing = true;
    messages.show(Message{QStringLiteral("台的状态没有保存到文件“%1”：%2\n屏幕上的台照常使用，但还没有存到磁盘；"
                                         "以后每次开台、换台、记账、结账都会再保存。")
                              .arg(TableRegister::fileName(), error),
                          MessageButtons::Ok, MessageIcon::Warning});
}

QString RoomParts::beginIntent(const IntentOperation& operation) {
    QString error;
    if (intents.add(operation, &error)) {
        m_intentFailing = false;
        return {};
    }
    // A record that is no file of ours (told at the start) keeps nothing from landing, and never
    // will: the operation goes on without it. A disk that refuses it keeps the day file's rows
    // pending with it (TakingsBook::BeforeSave), told with the disk's reason.
    QString reason = intents.refused() ? QString() : error;
    // A disk that refuses these few bytes refuses the operation's files too, and each of those is
    // told; a record that is no file of ours was told at the start. The log keeps it once.
    if (m_intentFailing)
        return reason;
    m_intentFailing = true;
    log.record(QStringLiteral("警告"),
               {QStringLiteral("操作的中间记录没有写进文件“%1”：%2").arg(IntentRecord::fileName(), error)});
    return reason;
}

void RoomParts::settleIntents() {
    QString error;
    if (intents.settle(&error))
        m_intentFailing = false;
    const int pending = pendingTakingsRows();
    if (pending != m_pendingShown) {
        m_pendingShown = pending;
        if (pendingChanged)
            pendingChanged(pending);
    }
}

void RoomParts::dropIntent(const QString& key) {
    for (IntentOperation* op : intents.unsettled()) {
        if (op->key == key) {
            op->registerLanded = true;
            op->takingsLanded = true;
        }
    }
    settleIntents();
}

void RoomParts::keepPaymentPending(IntentOperation& op, const QString& reason) {
    op.paymentLanded = false;
    beginIntent(op);
    QString driver = LedgerDatabase::driverText();
    log.record(QStringLiteral("付款记录"),
               {QStringLiteral("没有存进数据库，已暂存，数据库恢复后补记：") + reason +
                (driver.isEmpty() || reason.contains(driver) ? QString() : QStringLiteral("（%1）").arg(driver))});
}

bool RoomParts::recordPayment(IntentOperation& op, std::optional<Payment>& payment, bool cashOnly) {
    beginIntent(op);
    if (payments.Record(*payment) != PaymentBook::Result::Refused)
        return true;
    if (!cashOnly) {
        dropIntent(op.key);
        messages.inform(payments.refusal());
        return false;
    }
    if (PaymentBook::partsRefusal(*payment).isEmpty()) {
        keepPaymentPending(op, payments.refusal());
    } else {
        log.record(QStringLiteral("付款记录"), {QStringLiteral("没有存进数据库：") + payments.refusal()});
        op.payment = {};
        payment.reset();
    }
    return true;
}

int RoomParts::pendingPayments(bool rowsLanded) const {
    int count = 0;
    for (const IntentOperation& op : intents.operations())
        count += !op.paymentLanded && (op.takingsLanded || !rowsLanded) ? 1 : 0;
    return count;
}

void RoomParts::backUp() {
    QString error;
    if (backup.backUp(&error)) {
        m_backupFailing = false;
        return;
    }
    if (m_backupFailing)
        return;
    m_backupFailing = true;
    messages.show(Message{QStringLiteral("数据文件没有备份到“%1”：\n%2\n程序照常运行，数据文件本身没有受影响。")
                              .arg(backup.todayFolder(), error),
                          MessageButtons::Ok, MessageIcon::Warning});
}

} // namespace cuemora
