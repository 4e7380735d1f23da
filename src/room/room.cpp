#include "room/room.h"

#include "common/amounts.h"
#include "common/text_rules.h"
#include "room/recovery.h"
#include "room/stray_saves.h"
#include "store/grid_file_guard.h"

#include <QDir>

namespace cuemora {

namespace {

// A tick of a precise one-second timer may come a little before its second is full on the steady
// clock; it counts that second all the same. The seconds counted stay whole multiples of 1000 ms
// of the steady clock, so this never adds up: the count runs at most this far ahead.
constexpr qint64 kEarlyTickMs = 100;

QString notLoggedInMessage() {
    return QStringLiteral("还没有登陆，请先在“设置”页登陆");
}

QString shownDirectory(const DataDirectory& data) {
    return QDir::toNativeSeparators(QDir::cleanPath(data.prefix()));
}

// The entries of a sale as the operations log lists them: "可乐×2=6、瓜子×1=2".
QString saleText(const SaleList& sale) {
    QStringList entries;
    for (const TakingsRow& row : sale.takingsRows())
        entries.append(row.name + QStringLiteral("×") + row.detail + QStringLiteral("=") + row.charge);
    return entries.isEmpty() ? QStringLiteral("（没有商品）") : entries.join(QStringLiteral("、"));
}

} // namespace

Room::Room(const DataDirectory& data, const Clock& clock, MessageService& messages, QObject* parent)
    : QObject(parent)
    , m_data(data)
    , m_clock(clock)
    , m_log(m_data, m_clock, messages)
    , m_messages(m_log.messages())
    , m_lock(m_data)
    , m_takings(m_data, m_clock)
    , m_goods(m_data)
    , m_accounts(m_data)
    , m_backup(m_data, m_clock) {
    m_tables.setEditCheck(
        [this](int row, int column, const QString& text) { return checkEditInPlace(row, column, text); });
    m_tables.setEditedInPlace(
        [this](int row, int column, const QString& before) { registerEditedInPlace(row, column, before); });
}

Room::~Room() = default;

bool Room::open() {
    switch (m_lock.tryLock()) {
    case InstanceLock::Result::HeldElsewhere:
        // Not even a line in the operations log: the room is the other program's.
        m_log.unrecorded().inform(QStringLiteral("Cuemora 已经在运行，同一个数据目录只能打开一个：\n") +
                                  shownDirectory(m_data));
        return false;
    case InstanceLock::Result::Locked:
    case InstanceLock::Result::NotPossible:
        break;
    }
    QString reason;
    const bool writable = canWriteDataDirectory(m_data, &reason);
    if (!writable) {
        m_log.unrecorded().inform(QStringLiteral("数据目录不能写入，台桌、商品和收入都无法保存：\n") +
                                  shownDirectory(m_data) + QStringLiteral("\n") + reason);
        // The operations log cannot be written there either: no second message for it.
        m_log.failureAlreadyTold();
    }
    // The start heads the day's lines: what start-up finds below is told after it.
    m_log.record(QStringLiteral("启动"), {shownDirectory(m_data)});
    // Only now that this program holds the directory: another one's save is never taken for stray.
    removeStraySaves(m_data);
    // The day's first start keeps the files as the last evening left them, before anything here
    // loads, sets aside or writes one. A directory that cannot be written has been told already.
    if (writable && !m_backup.hasToday())
        backUp();

    // A missing file leaves the empty register; an unreadable one is set aside, so that the next
    // save does not write over the tables it may still hold.
    if (loadKeepingDamaged(m_tables.grid(), m_data, TableRegister::fileName(), m_messages) ==
        GridFileLoad::Unreadable) {
        m_tablesKeptAside = true;
        m_messages.show(Message{
            QStringLiteral("文件“%1”无法读取（%2），也无法改名保留。为了不覆盖它，这次运行不会把台的变化存到磁盘；"
                           "请把这个文件移走，然后重新启动程序。")
                .arg(TableRegister::fileName(), m_tables.grid().errorString()),
            MessageButtons::Ok, MessageIcon::Warning});
    }
    m_tables.RefreshPictures();
    m_goods.ReloadGoods(m_messages);
    m_accounts.EnsureAccountFile();
    recoverTablesInUse();
    return true;
}

void Room::recoverTablesInUse() {
    const QList<RecoveredTable> recovered = RecoverTablesInUse(m_tables, m_clock.now());
    if (recovered.isEmpty())
        return;
    // The guests kept playing: their time counts on at once.
    startClock();
    m_messages.show(Message{recoveryMessage(recovered), MessageButtons::Ok, MessageIcon::Warning});
}

void Room::startClock() {
    if (m_clockRunning)
        return;
    m_clockRunning = true;
    m_lastCountedMs = m_clock.steadyMs();
    Q_EMIT clockStarted();
}

void Room::ClockTick() {
    if (!m_clockRunning)
        return;
    const qint64 seconds = (m_clock.steadyMs() - m_lastCountedMs + kEarlyTickMs) / 1000;
    if (seconds <= 0)
        return;
    m_lastCountedMs += seconds * 1000;
    cuemora::ClockTick(m_tables, seconds);
}

void Room::saveTables() {
    if (m_tablesKeptAside || m_resetPending)
        return;
    // The operator's place in the register stays where it was: a save is no reason to lose it.
    GridStore& grid = m_tables.grid();
    const int focusRow = grid.focusRow();
    const int focusColumn = grid.focusColumn();
    QString error;
    const bool saved = m_tables.SaveRegister(m_data, &error);
    grid.setFocusCell(focusRow, focusColumn);
    if (saved) {
        m_saveFailing = false;
        return;
    }
    if (m_saveFailing)
        return;
    m_saveFailing = true;
    m_messages.show(Message{QStringLiteral("台的状态没有保存到文件“%1”：%2\n屏幕上的台照常使用，但还没有存到磁盘；"
                                           "以后每次开台、换台、记账、结账都会再保存。")
                                .arg(TableRegister::fileName(), error),
                            MessageButtons::Ok, MessageIcon::Warning});
}

bool Room::mayEditInPlace(int row, int column) {
    if (!TableRegister::isEditableInPlace(column) || !m_tables.isTable(row))
        return false;
    if (!requireLogin())
        return false;
    const bool charged = column == RegisterColumn::Price || column == RegisterColumn::Rate;
    if (!charged || !m_tables.isInUse(row))
        return true;
    const bool price = column == RegisterColumn::Price;
    if (!amountValue(price ? AmountKind::Price : AmountKind::Rate, m_tables.grid().cellText(row, column)))
        return true; // the checkout refuses it: the only way to a bill is to put it right
    const QString box = price ? QStringLiteral("单价/h") : QStringLiteral("折率");
    m_messages.inform(
        QStringLiteral("第%1台（%2）正在使用中，不能修改%3：已经用过的时间也会按新的%3计算。请先给这张台结账，再修改。")
            .arg(QString::number(row), m_tables.name(row), box));
    return false;
}

bool Room::checkEditInPlace(int row, int column, const QString& text) {
    // Asked again as the edit lands: the table may have been opened while the editor was open.
    if (!mayEditInPlace(row, column))
        return false;
    // A table's type, name, price and rate typed into the register keep to the rule of "添加".
    const QString refusal = tableTextRefusal(column, text);
    if (refusal.isEmpty())
        return true;
    m_messages.inform(refusal);
    return false;
}

void Room::registerEditedInPlace(int row, int column, const QString& before) {
    // A type typed in place decides the row's picture.
    m_tables.RefreshPictures();
    saveTables();
    m_log.record(QStringLiteral("改台"), {tableText(row), QStringLiteral("%1：%2 → %3")
                                                              .arg(m_tables.grid().cellText(0, column), before,
                                                                   m_tables.grid().cellText(row, column))});
}

QString Room::tableText(qint64 n) const {
    const QString number = QString::number(n);
    return m_tables.isTable(n) ? QStringLiteral("第%1台（%2）").arg(number, m_tables.name(static_cast<int>(n)))
                               : QStringLiteral("第%1台").arg(number);
}

OpenOutcome Room::OpenFreeTable(TableType type, int chosen) {
    const OpenOutcome outcome = cuemora::OpenFreeTable(m_tables, type, chosen, m_clock, m_messages);
    tableStarted(outcome);
    return outcome;
}

OpenOutcome Room::OpenTableByNumber(const QString& typed) {
    const OpenOutcome outcome = cuemora::OpenTableByNumber(m_tables, typed, m_clock, m_messages);
    tableStarted(outcome);
    return outcome;
}

void Room::tableStarted(const OpenOutcome& outcome) {
    if (!outcome.started)
        return;
    startClock();
    saveTables();
    QStringList details{tableText(outcome.table)};
    // The time a table in use had counted is gone from the register: only this line keeps it.
    if (outcome.afresh)
        details.append(QStringLiteral("重新开台，原来已用%1秒").arg(outcome.wipedSeconds));
    m_log.record(QStringLiteral("开台"), details);
}

ChangeOutcome Room::ChangeTable(TableType type, int from, int to) {
    const ChangeOutcome outcome = cuemora::ChangeTable(m_tables, type, from, to, m_messages);
    if (outcome.moved) {
        saveTables();
        m_log.record(QStringLiteral("换台"), {tableText(from), QStringLiteral("到") + tableText(to)});
    }
    return outcome;
}

bool Room::requireLogin() {
    if (m_loggedIn)
        return true;
    m_messages.inform(notLoggedInMessage());
    return false;
}

int Room::AddTables(const AddTablesInput& input) {
    if (!requireLogin())
        return 0;
    const int before = m_tables.grid().rowCount();
    const int added = cuemora::AddTables(m_tables, input, m_messages);
    // A check that failed, or a count of none, changed nothing: the file keeps its tables. (After
    // "重设", saving here would write an empty register over every table of the room.)
    if (added == 0)
        return 0;
    m_tables.RefreshPictures();
    // A register that its file cannot hold could never be saved again: no opening, change of table
    // or checkout after it would reach the disk. The batch is taken back.
    if (const QString beyond = m_tables.grid().fileBoundsRefusal(); !beyond.isEmpty()) {
        m_tables.grid().setRowCount(before);
        m_messages.inform(QStringLiteral("再添加%1张台，文件“%2”就放不下了（%3），这%1张台没有添加。")
                              .arg(QString::number(added), TableRegister::fileName(), beyond));
        return 0;
    }
    m_resetPending = false;
    saveTables();
    const int last = m_tables.tableCount();
    const int first = last - added + 1;
    m_log.record(
        QStringLiteral("添加"),
        {first == last ? QStringLiteral("第%1台").arg(first) : QStringLiteral("第%1台到第%2台").arg(first).arg(last),
         input.type, input.name, QStringLiteral("单价 ") + input.price, QStringLiteral("折率 ") + input.rate});
    return added;
}

bool Room::ResetRegister() {
    if (!requireLogin())
        return false;
    if (const int inUse = m_tables.lastTableInUse(); inUse > 0) {
        m_messages.inform(QStringLiteral("第%1台还在使用中，不能重设。请先给使用中的台结账。").arg(inUse));
        return false;
    }
    const bool reset = m_messages.ask(
        QStringLiteral(
            "重设会清空屏幕上的全部%1张台。\r\n文件“%2”里的台不变，下次启动还在，直到下一次“添加”。\r\n是否重设？")
            .arg(QString::number(m_tables.tableCount()), TableRegister::fileName()),
        MessageIcon::Question, MessageButton::No);
    if (!reset)
        return false;
    const int tables = m_tables.tableCount();
    m_tables.reset();
    m_resetPending = true;
    m_log.record(QStringLiteral("重设"), {QStringLiteral("清空了屏幕上的%1张台").arg(tables)});
    return true;
}

bool Room::ShowDayTotals(const QString& query) {
    if (!requireLogin())
        return false;
    m_takings.ShowDayTotals(query, m_messages);
    return true;
}

CheckoutOutcome Room::ConfirmCheckout(const ConfirmInput& input) {
    // The takings row is on disk before the table is freed: a crash in between brings the table
    // back in use, and the money is never lost.
    const CheckoutOutcome outcome = cuemora::ConfirmCheckout(m_tables, m_takings, input, m_messages);
    m_tables.RefreshPictures();
    if (!outcome)
        return outcome;
    saveTables();
    // The bill as the window showed it, whether or not its takings row reached the file: when it
    // did not, the operator was shown the row to write down, and this line keeps it too.
    m_log.record(QStringLiteral("结账"),
                 {tableText(truncateToWhole(textToNumber(input.tableNumber))),
                  QStringLiteral("时长 %1小时").arg(input.hours), QStringLiteral("台费 ") + input.afterDiscount,
                  QStringLiteral("商品 ") + input.goods, QStringLiteral("共付 ") + input.total,
                  QStringLiteral("付款 ") + input.payment, QStringLiteral("找零 ") + input.change});
    return outcome;
}

void Room::CancelCheckout() {
    m_tables.RefreshPictures();
}

void Room::ReloadGoods() {
    m_goods.ReloadGoods(m_messages);
}

bool Room::SaveGoods() {
    backUp();
    if (!m_goods.SaveGoods(m_messages))
        return false;
    m_log.record(QStringLiteral("保存数据"), {QStringLiteral("%1种商品").arg(m_goods.names().size())});
    return true;
}

bool Room::CashCheckout(const CashPayment& payment) {
    const bool recorded = cuemora::CashCheckout(m_sale, m_takings, m_messages);
    // The cash is taken either way (see ConfirmCheckout).
    m_log.record(QStringLiteral("现金销售"),
                 {saleText(m_sale), QStringLiteral("合计 ") + m_sale.UpdateSaleTotal(),
                  QStringLiteral("付款 ") + payment.paid, QStringLiteral("找零 ") + payment.change});
    return recorded;
}

bool Room::ChargeToTable(int chosen) {
    if (!cuemora::ChargeToTable(m_sale, m_tables, chosen, m_messages))
        return false;
    saveTables();
    m_log.record(QStringLiteral("记账"),
                 {tableText(chosen), saleText(m_sale), QStringLiteral("合计 ") + m_sale.UpdateSaleTotal()});
    return true;
}

void Room::EndSale() {
    m_sale.clearList();
    ReloadGoods();
}

// The account is the key of the setup page, name and password alike (the file keeps both
// scrambled): the operations log never holds what was typed for either.
bool Room::Login(const QString& name, const QString& password) {
    switch (m_accounts.login(name, password)) {
    case LoginResult::LoggedIn:
        break;
    case LoginResult::Wrong:
        m_log.record(QStringLiteral("登录失败"));
        m_log.unrecorded().inform(AccountBook::loginFailedMessage());
        return false;
    case LoginResult::Unreadable:
        m_log.record(QStringLiteral("登录失败"), {QStringLiteral("账号文件里没有能读出的账号")});
        m_log.unrecorded().show(Message{m_accounts.unreadableMessage(), MessageButtons::Ok, MessageIcon::Warning});
        return false;
    }
    m_log.record(QStringLiteral("登录"));
    if (!m_loggedIn) {
        m_loggedIn = true;
        Q_EMIT unlocked();
    }
    return true;
}

AccountChange Room::ChangeAccount(const QString& name, const QString& password) {
    if (!requireLogin())
        return {false, notLoggedInMessage()};
    backUp();
    const AccountChange change = m_accounts.change(name, password);
    if (!change.changed) {
        m_messages.show(Message{change.message, MessageButtons::Ok, MessageIcon::Warning});
        return change;
    }
    m_log.record(QStringLiteral("修改账号"));
    m_log.unrecorded().inform(change.message);
    return change;
}

void Room::backUp() {
    QString error;
    if (m_backup.backUp(&error)) {
        m_backupFailing = false;
        return;
    }
    if (m_backupFailing)
        return;
    m_backupFailing = true;
    m_messages.show(Message{QStringLiteral("数据文件没有备份到“%1”：\n%2\n程序照常运行，数据文件本身没有受影响。")
                                .arg(m_backup.todayFolder(), error),
                            MessageButtons::Ok, MessageIcon::Warning});
}

} // namespace cuemora
