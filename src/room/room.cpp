#include "room/room.h"

#include "checkout/tariff_checkout.h"
#include "checkout/tariff_text.h"
#include "common/amounts.h"
#include "common/plain_file.h"
#include "common/safe_save.h"
#include "common/text_rules.h"
#include "common/typed_text.h"
#include "grid/grid_file_guard.h"
#include "room/recovery.h"
#include "room/room_export.h"
#include "room/stray_saves.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace cuemora {

namespace {

// A tick of a precise one-second timer may come a little before its second is full on the steady
// clock; it counts that second all the same. The seconds counted stay whole multiples of 1000 ms
// of the steady clock, so this never adds up: the count runs at most this far ahead.
constexpr qint64 kEarlyTickMs = 100;

// A wall clock that parts from the steady one by more than this between two ticks was stepped.
constexpr qint64 kClockStepMs = 5000;

// How often the clock writes its sighting of the tables in use (the seconds a crash can cost the
// vouched count, which the wall clock makes up when it was not stepped).
constexpr qint64 kSeenEverySeconds = 10;

QString noLedgerForOperatorsMessage() {
    return QStringLiteral("数据库没有打开，收银员账号用不了");
}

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
    , m_backup(m_data, m_clock)
    , m_intents(m_data)
    , m_runTag(QUuid::createUuid().toString(QUuid::Id128).left(8)) {
    m_takings.setDaySaved([this](const QString& day) { m_intents.daySaved(day); });
    m_tables.setPricing(&m_pricing);
    m_log.setOnDuty([this] {
        if (!m_roster || !m_roster->operatorsSet())
            return QString();
        // With operators set every line names who stood at the desk, also when nobody did (at
        // start before the login, after a handover before the next one).
        const QString name = m_roster->onDuty();
        return name.isEmpty() ? QStringLiteral("无人当班") : name;
    });
    m_log.setKeeper([this](const DeskEvent& event) { keepDeskEvent(event); });
    m_tables.setEditCheck(
        [this](int row, int column, const QString& text) { return checkEditInPlace(row, column, text); });
    m_tables.setEditedInPlace(
        [this](int row, int column, const QString& before) { registerEditedInPlace(row, column, before); });
}

Room::~Room() {
    // The server's clock goes with the link; whatever reads the clock from here on reads the desk's.
    m_clock.setLink(nullptr);
}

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
    // A directory that cannot be written cannot hold the database either: that was told already.
    // On a room server the database is the server's: without it there is no room to show.
    if (m_server) {
        if (!openOnServer())
            return false;
    } else if (writable) {
        openLedger();
    }
    // The day's first start keeps the files as the last evening left them, before anything here
    // loads, sets aside or writes one. A directory that cannot be written has been told already.
    if (writable && !m_backup.hasToday())
        backUp();
    migrateLedger();

    // A missing file leaves the empty register; an unreadable one is set aside, so that the next
    // save does not write over the tables it may still hold. On a room server the file is this
    // counter's copy: the room is read from the server below.
    QString why;
    const GridFileLoad load =
        m_server ? GridFileLoad::Loaded
                 : loadKeepingDamaged(m_tables.grid(), m_data, TableRegister::fileName(), m_messages, &why);
    // What is not a file at all was named as such already.
    if (load == GridFileLoad::NotAFile)
        m_tablesKeptAside = true;
    if (load == GridFileLoad::Unreadable) {
        m_tablesKeptAside = true;
        m_messages.show(Message{
            QStringLiteral("文件“%1”无法读取（%2），也无法改名保留。为了不覆盖它，这次运行不会把台的变化存到磁盘；"
                           "请把这个文件移走，然后重新启动程序。")
                .arg(TableRegister::fileName(), why),
            MessageButtons::Ok, MessageIcon::Warning});
    }
    loadPriceRules();
    finishIntents();
    finishPaidSessions();
    if (m_server && !ReadServer()) {
        m_log.unrecorded().inform(
            QStringLiteral("从房间服务器读不到台和商品（%1），程序不能启动。").arg(m_server->store().errorString()));
        return false;
    }
    loadSessions();
    m_tables.RefreshPictures();
    if (!m_server)
        m_goods.ReloadGoods(m_messages);
    else if (m_tables.tableCount() == 0 && fileKindAt(m_data.filePath(TableRegister::fileName())) == FileKind::Regular)
        m_messages.inform(
            QStringLiteral("房间服务器上还没有台，这个数据目录里的台没有搬上去。请先用“cuemora-grid import”"
                           "把这个房间搬上服务器，或者在设置页添加台。"));
    m_accounts.EnsureAccountFile();
    // The account file is read at each login; what is no file is named now, once.
    if (const FileKind kind = fileKindAt(m_data.filePath(AccountBook::fileName()));
        kind != FileKind::Missing && kind != FileKind::Regular)
        m_messages.show(
            Message{notAFileMessage(AccountBook::fileName(), kind), MessageButtons::Ok, MessageIcon::Warning});
    // What became of the database is told after the room's own files: those hold the tables.
    if (!m_ledgerNotice.isEmpty())
        m_messages.show(Message{m_ledgerNotice, MessageButtons::Ok, MessageIcon::Warning});
    if (m_server) {
        // The server counted the tables in use while no counter ran: nothing to recover here.
        if (m_tables.lastTableInUse() > 0)
            startClock();
        return true;
    }
    recoverTablesInUse();
    return true;
}

void Room::recoverTablesInUse() {
    const QList<RecoveredTable> recovered = RecoverTablesInUse(m_tables, m_clock.now(), readLastSeen());
    // A folder that cuemora-grid export wrote: its tables in use are the server's, no program died.
    const std::optional<QString> exportedFrom = takeExportMark(m_data);
    if (recovered.isEmpty())
        return;
    // The guests kept playing: their time counts on at once.
    startClock();
    QString text = recoveryMessage(recovered);
    if (exportedFrom)
        text = QStringLiteral("这个房间是用 cuemora-grid export 从房间服务器%1导出的，导出时这%2张台在使用中，"
                              "已经接着计时，请核对：")
                   .arg(exportedFrom->isEmpty() ? QString() : QStringLiteral(" %1 ").arg(*exportedFrom))
                   .arg(recovered.size()) +
               text.mid(text.indexOf(QLatin1Char('\n')));
    m_messages.show(Message{text, MessageButtons::Ok, MessageIcon::Warning});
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
    // Once a second is cheap enough (two looks at a file) to have a deleted lock file back at once.
    m_lock.keep();
    const qint64 steady = m_clock.steadyMs();
    const qint64 seconds = (steady - m_lastCountedMs + kEarlyTickMs) / 1000;
    if (seconds <= 0)
        return;
    m_lastCountedMs += seconds * 1000;
    // A paused table's clock stands: its count is put back after the tick of the others.
    QList<std::pair<int, QString>> standing;
    for (auto it = m_pricing.pauses.cbegin(); it != m_pricing.pauses.cend(); ++it) {
        if (m_pricing.isPaused(it.key()) && m_tables.isInUse(it.key()))
            standing.append({it.key(), m_tables.grid().cellText(it.key(), RegisterColumn::Seconds)});
    }
    countSeconds(m_tables, seconds);
    for (const auto& [n, count] : standing)
        m_tables.grid().setCell(n, RegisterColumn::Seconds, count);
    warnOfPackages();
    watchWallClock(steady);
    if (steady - m_lastSeenSteadyMs >= kSeenEverySeconds * 1000)
        writeLastSeen();
}

void Room::watchWallClock(qint64 steady) {
    const qint64 wall = m_clock.now().toMSecsSinceEpoch();
    const bool watched = m_watching;
    const qint64 drift = (wall - m_watchedWallMs) - (steady - m_watchedSteadyMs);
    m_watching = true;
    m_watchedWallMs = wall;
    m_watchedSteadyMs = steady;
    if (!watched || std::abs(drift) <= kClockStepMs)
        return;
    // The guests' seconds are counted on the steady clock and go on as they were; only a start
    // time read back after a crash could be misled, so the sighting is written at once.
    m_log.record(QStringLiteral("时钟跳变"),
                 {drift > 0 ? QStringLiteral("电脑时钟向前跳了%1秒").arg(drift / 1000)
                            : QStringLiteral("电脑时钟向后跳了%1秒").arg(-drift / 1000),
                  QStringLiteral("现在是") + dateTimeToText(m_clock.now()), QStringLiteral("台的计时照常，不受影响")});
    writeLastSeen();
}

void Room::writeLastSeen() {
    m_lastSeenSteadyMs = m_clock.steadyMs();
    QJsonArray tables;
    for (int n = 1; n <= m_tables.tableCount(); ++n) {
        if (m_tables.isInUse(n))
            tables.append(QJsonArray{n, m_tables.grid().cellText(n, RegisterColumn::Start),
                                     truncateToWhole(m_tables.grid().cellNumber(n, RegisterColumn::Seconds))});
    }
    const QJsonObject seen{{QStringLiteral("version"), 1},
                           {QStringLiteral("wallMs"), m_clock.now().toMSecsSinceEpoch()},
                           {QStringLiteral("tables"), tables}};
    // Not through the room's writer: the sighting is the clock's own note, not one of the room's
    // files, and a disk that refuses it costs only the check it allows after a crash.
    saveWholeFile(m_data.filePath(lastSeenFileName()), QJsonDocument(seen).toJson(QJsonDocument::Compact));
}

LastSeen Room::readLastSeen() const {
    LastSeen seen;
    QByteArray bytes;
    if (readPlainFile(m_data.filePath(lastSeenFileName()), qint64(16) << 20, bytes) != PlainRead::Read)
        return seen;
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.value(QStringLiteral("version")).toInt() != 1)
        return seen;
    seen.wallMs = qint64(o.value(QStringLiteral("wallMs")).toDouble());
    for (const QJsonValue& value : o.value(QStringLiteral("tables")).toArray()) {
        const QJsonArray t = value.toArray();
        if (t.size() == 3)
            seen.tables.insert(t[0].toInt(), {t[1].toString(), qint64(t[2].toDouble())});
    }
    return seen;
}

void Room::loadPriceRules() {
    if (!m_ledger.isOpen())
        return;
    const std::optional<TariffBook> rules = m_priceRuleBook.Load();
    if (!rules) {
        m_messages.show(Message{QStringLiteral("数据库里的价格规则读不出（%1）。这次运行每张台按单价/h和折率收费，"
                                               "请检查“设置”页的价格规则。")
                                    .arg(m_priceRuleBook.errorString()),
                                MessageButtons::Ok, MessageIcon::Warning});
        return;
    }
    m_pricing.rules = *rules;
}

QDateTime Room::sessionStart(int n) const {
    return dateTimeFromText(m_tables.grid().cellText(n, RegisterColumn::Start));
}

void Room::loadSessions() {
    if (!m_ledger.isOpen())
        return;
    for (int n = 1; n <= m_tables.tableCount(); ++n) {
        if (!m_tables.isInUse(n))
            continue;
        const QDateTime start = sessionStart(n);
        if (!start.isValid())
            continue;
        const QList<Pause> pauses = m_sessions.Pauses(n, start);
        if (!pauses.isEmpty())
            m_pricing.pauses.insert(n, pauses);
        const Package package = m_sessions.SessionPackage(n, start);
        if (!package.isEmpty())
            m_pricing.packages.insert(n, package);
    }
}

void Room::sessionNotSaved() {
    const QString why = m_ledger.errorString();
    m_log.record(QStringLiteral("数据库"), {QStringLiteral("暂停或套餐没有存进数据库：") + why});
    if (m_sessionSaveFailing)
        return;
    m_sessionSaveFailing = true;
    m_log.unrecorded().show(
        Message{QStringLiteral(
                    "暂停或套餐没有存进数据库（%1）。屏幕上照常计时；如果程序意外退出，重新启动后请核对这张台的时间。")
                    .arg(why),
                MessageButtons::Ok, MessageIcon::Warning});
}

void Room::keepDeskEvent(const DeskEvent& event) {
    if (!m_ledger.isOpen())
        return;
    // The banner says the server is away already: the line alone, no second box.
    if (serverAway()) {
        m_log.record(QStringLiteral("数据库"), {event.what + QStringLiteral("没有存进数据库：和房间服务器的连接断了")});
        return;
    }
    if (m_deskEvents.Record(event)) {
        m_deskEventFailing = false;
        return;
    }
    const QString why = m_deskEvents.errorString();
    // A line of its own, not a refusal: nothing here is kept again.
    m_log.record(QStringLiteral("数据库"), {event.what + QStringLiteral("没有存进数据库：") + why});
    // A server lost before its link noticed: the banner tells of it within the second, and the
    // refusal being kept has its own box; a third about this record would only stand in between.
    if (m_deskEventFailing || (onServer() && !m_ledger.value(QStringLiteral("SELECT 1")).isValid()))
        return;
    m_deskEventFailing = true;
    m_log.unrecorded().show(Message{QStringLiteral("换台和拒绝的记录没有存进数据库（%1）。程序照常运行，操作记录文件里"
                                                   "照样记着；以后的每次都会再试着存进数据库。")
                                        .arg(why),
                                    MessageButtons::Ok, MessageIcon::Warning});
}

bool Room::SetPriceRules(const TariffBook& rules) {
    // What changed, line by line in the page's own words, so that the log tells which price held when.
    // A rule line is named with its table type or table ("[桌球台] 平日 18:00-02:00 30").
    const auto ruleLines = [](const TariffBook& book) {
        QStringList lines;
        QString section;
        for (const QString& line : tariffText(book).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(u'['))
                section = line + u' ';
            else
                lines.append(section + line);
        }
        return lines;
    };
    const QStringList before = ruleLines(m_pricing.rules);
    const QStringList after = ruleLines(rules);
    QStringList details;
    for (const QString& line : before) {
        if (!after.contains(line))
            details.append(QStringLiteral("删去 ") + line);
    }
    for (const QString& line : after) {
        if (!before.contains(line))
            details.append(QStringLiteral("加上 ") + line);
    }
    // A clerk changes what every table is charged only with the owner's password and a reason, as
    // any other price; rules saved unchanged ask nothing.
    if (!details.isEmpty() &&
        !ApproveByOwner({QStringLiteral("改价格规则"), details.join(QStringLiteral("\n")), true}).given)
        return false;
    if (m_ledger.isOpen() && !m_priceRuleBook.Save(rules)) {
        m_messages.inform(QStringLiteral("价格规则没有保存：") + m_priceRuleBook.errorString());
        return false;
    }
    if (details.isEmpty())
        details.append(QStringLiteral("没有变化"));
    if (!m_ledger.isOpen())
        details.append(QStringLiteral("数据库没有打开，只在这次运行有效"));
    m_pricing.rules = rules;
    m_log.record(QStringLiteral("价格规则"), details);
    if (!m_ledger.isOpen())
        m_log.unrecorded().show(Message{QStringLiteral("数据库“%1”没有打开：价格规则只在这次运行有效，"
                                                       "重新启动后要再设一次。")
                                            .arg(LedgerDatabase::fileName()),
                                        MessageButtons::Ok, MessageIcon::Warning});
    Q_EMIT priceRulesChanged();
    return true;
}

void Room::warnOfPackages() {
    const QList<int> onPackage = m_pricing.packages.keys();
    for (const int n : onPackage) {
        const PackageAlert alert = packageAlert(m_tables, n);
        const int level = alert == PackageAlert::Ended ? 2 : alert == PackageAlert::Soon ? 1 : 0;
        if (level <= m_packageWarned.value(n))
            continue;
        m_packageWarned.insert(n, level);
        m_log.record(QStringLiteral("套餐提醒"),
                     {tableText(n), level == 2 ? QStringLiteral("套餐时间到了") : QStringLiteral("套餐还剩10分钟")});
        Q_EMIT packageWarning(n, level == 2);
    }
}

OpenOutcome Room::OpenTableOnPackage(const QString& typed, const Package& package) {
    if (package.isEmpty()) {
        m_messages.inform(QStringLiteral("请先选择套餐"));
        return {};
    }
    const OpenOutcome outcome = OpenTableByNumber(typed);
    if (outcome.started) {
        m_pricing.packages.insert(outcome.table, package);
        if (m_ledger.isOpen() && !m_sessions.SetPackage(outcome.table, sessionStart(outcome.table), package))
            sessionNotSaved();
        m_log.record(QStringLiteral("套餐"),
                     {tableText(outcome.table),
                      QStringLiteral("%1：%2分钟%3元")
                          .arg(package.name, QString::number(package.minutes), realToText(package.price))});
    }
    return outcome;
}

bool Room::PauseTable(int n) {
    if (refusedWhileAway())
        return false;
    if (!m_tables.isTable(n) || !m_tables.isInUse(n)) {
        m_messages.inform(QStringLiteral("第%1台没有在使用，不能暂停").arg(n));
        return false;
    }
    if (isPaused(n)) {
        m_messages.inform(QStringLiteral("%1已经暂停了").arg(tableText(n)));
        return false;
    }
    const Pause pause{m_clock.now(), {}};
    m_pricing.pauses[n].append(pause);
    if (m_ledger.isOpen() && !m_sessions.AddPause(n, sessionStart(n), pause, onDuty()))
        sessionNotSaved();
    m_log.record(QStringLiteral("暂停"),
                 {tableText(n), QStringLiteral("已用%1秒").arg(m_tables.grid().cellText(n, RegisterColumn::Seconds))});
    Q_EMIT pauseChanged(n);
    return true;
}

bool Room::ResumeTable(int n) {
    if (refusedWhileAway())
        return false;
    if (!isPaused(n) || !m_tables.isInUse(n)) {
        m_messages.inform(QStringLiteral("第%1台没有暂停，不用继续").arg(n));
        return false;
    }
    Pause& pause = m_pricing.pauses[n].last();
    // A wall clock set back while the table was paused must not make a pause that ends before it
    // began: the pause then ends where it started.
    pause.to = std::max(m_clock.now(), pause.from);
    if (m_ledger.isOpen() && !m_sessions.EndPause(n, sessionStart(n), pause.from, pause.to, onDuty()))
        sessionNotSaved();
    m_log.record(QStringLiteral("继续"), {tableText(n), QStringLiteral("暂停了%1秒").arg(pause.from.secsTo(pause.to))});
    Q_EMIT pauseChanged(n);
    return true;
}

bool Room::TogglePause(int n) {
    return isPaused(n) ? ResumeTable(n) : PauseTable(n);
}

void Room::saveTables() {
    m_lock.keep();
    if (m_tablesKeptAside || m_resetPending) {
        // This run saves no register (the operator was told why): nothing of it is to land.
        m_intents.registerSaved();
        settleIntents();
        return;
    }
    // A record that a full disk refused goes first once the disk takes bytes again: a kill between
    // this save and the takings' would otherwise find a freed table and nothing of its row.
    if (!m_intents.written())
        settleIntents();
    // The operator's place in the register (its cursor) is no part of the grid: a save leaves it.
    QString error;
    const bool saved = m_tables.SaveRegister(m_data, &error);
    if (saved) {
        m_saveFailing = false;
        m_intents.registerSaved();
        // A disk that takes the register may take the takings that waited for it.
        if (m_takings.pendingRowCount() > 0)
            m_takings.writePending(m_messages);
        settleIntents();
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
    if (!refusal.isEmpty()) {
        m_messages.inform(refusal);
        return false;
    }
    // A price or a rate is what the guests pay: a clerk changes it only with the owner's password
    // and a reason, as every other change of money at the desk.
    const bool charged = column == RegisterColumn::Price || column == RegisterColumn::Rate;
    const QString before = m_tables.grid().cellText(row, column);
    if (!charged || text == before)
        return true;
    return ApproveByOwner(
               {QStringLiteral("改价"),
                QStringLiteral("%1 %2：%3 → %4").arg(tableText(row), m_tables.grid().cellText(0, column), before, text),
                true})
        .given;
}

void Room::registerEditedInPlace(int row, int column, const QString& before) {
    // A type typed in place decides the row's picture.
    m_tables.RefreshPictures();
    if (m_server && !putOnServer(row, row))
        return;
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
    if (refusedWhileAway())
        return {};
    OpenOutcome outcome = openChosenTable(m_tables, type, chosen, m_clock, m_messages);
    if (outcome.started && m_server && !openedOnServer(outcome.table))
        outcome.started = false;
    tableStarted(outcome);
    return outcome;
}

OpenOutcome Room::OpenTableByNumber(const QString& typed) {
    if (refusedWhileAway())
        return {};
    // Starting a table in use afresh throws its time, and so its charge, away: only the owner may.
    // On a room server the session is another counter's business too: it is checked out instead.
    const auto ownerAllows = [this](int n) {
        if (m_server) {
            m_messages.inform(QStringLiteral("%1正在使用中。多台收银时不能重新开台，请先结账。").arg(tableText(n)));
            return false;
        }
        return ApproveByOwner({QStringLiteral("重新开台"),
                               QStringLiteral("%1已用%2秒，重新开台从头计时")
                                   .arg(tableText(n), m_tables.grid().cellText(n, RegisterColumn::Seconds)),
                               true})
            .given;
    };
    OpenOutcome outcome = openTypedTable(m_tables, typed, m_clock, m_messages, ownerAllows);
    if (outcome.started && m_server && !openedOnServer(outcome.table))
        outcome.started = false;
    tableStarted(outcome);
    return outcome;
}

void Room::tableStarted(const OpenOutcome& outcome) {
    if (!outcome.started)
        return;
    forgetSession(outcome.table); // a table started anew starts without the pauses of before
    closeEarlierPayments(outcome.table);
    startClock();
    saveTables();
    QStringList details{tableText(outcome.table)};
    // The time a table in use had counted is gone from the register: only this line keeps it.
    if (outcome.afresh)
        details.append(QStringLiteral("重新开台，原来已用%1秒").arg(outcome.wipedSeconds));
    m_log.record(QStringLiteral("开台"), details);
}

ChangeOutcome Room::ChangeTable(TableType type, int from, int to) {
    if (refusedWhileAway())
        return {};
    ChangeOutcome outcome = moveGuestsToTable(m_tables, type, from, to, m_messages);
    if (outcome.moved && m_server && !movedOnServer(from, to))
        outcome.moved = false;
    if (outcome.moved) {
        IntentOperation change;
        change.kind = IntentOperation::Kind::ChangeTable;
        change.table = from;
        change.to = to;
        change.start = m_tables.grid().cellText(to, RegisterColumn::Start);
        change.key = QStringLiteral("换台|%1|%2|%3").arg(QString::number(from), QString::number(to), change.start);
        change.registerLanded = false;
        beginIntent(change);
        // The pauses and the prepaid time go with the guests, as their start time does.
        if (m_pricing.pauses.contains(from))
            m_pricing.pauses.insert(to, m_pricing.pauses.take(from));
        if (m_pricing.packages.contains(from))
            m_pricing.packages.insert(to, m_pricing.packages.take(from));
        if (m_ledger.isOpen() && (m_pricing.pauses.contains(to) || m_pricing.packages.contains(to)) &&
            !m_sessions.MoveSession(from, to, sessionStart(to)))
            sessionNotSaved();
        if (m_packageWarned.contains(from))
            m_packageWarned.insert(to, m_packageWarned.take(from));
        closeEarlierPayments(to);
        saveTables();
        // The session goes on at the new table: its key there is the one its payment will have.
        const QDateTime start = sessionStart(to);
        m_log.recordKept(QStringLiteral("换台"), {tableText(from), QStringLiteral("到") + tableText(to)},
                         {from, to, start.isValid() ? tableSessionKey(to, start) : QString()});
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
    if (!requireLogin() || refusedWhileAway())
        return 0;
    const int before = m_tables.grid().rowCount();
    const int added = appendTables(m_tables, input, m_messages);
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
    const int last = m_tables.tableCount();
    const int first = last - added + 1;
    if (m_server && !putOnServer(first, last))
        return 0;
    saveTables();
    m_log.record(
        QStringLiteral("添加"),
        {first == last ? QStringLiteral("第%1台").arg(first) : QStringLiteral("第%1台到第%2台").arg(first).arg(last),
         input.type, input.name, QStringLiteral("单价 ") + input.price, QStringLiteral("折率 ") + input.rate});
    return added;
}

bool Room::ResetRegister() {
    if (!requireLogin())
        return false;
    if (m_server) {
        m_messages.inform(QStringLiteral("多台收银时台在房间服务器上，不能在收银台上重设。"));
        return false;
    }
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
    if (!ApproveByOwner({QStringLiteral("重设"),
                         QStringLiteral("清空屏幕上的全部%1张台").arg(QString::number(m_tables.tableCount()))})
             .given)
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

void Room::forgetSession(qint64 n) {
    m_pricing.pauses.remove(static_cast<int>(n));
    m_pricing.packages.remove(static_cast<int>(n));
    m_packageWarned.remove(static_cast<int>(n));
}

Room::MemberCardNote Room::memberCardNote(const QString& card, Fen normal, Fen memberPrice) {
    if (card.trimmed().isEmpty())
        return {};
    const std::optional<Member> member = memberByCard(card);
    if (!member)
        return {m_ledger.isOpen() ? QStringLiteral("没有卡号是“%1”的会员").arg(quotedInMessage(card.trimmed()))
                                  : QStringLiteral("数据库没有打开，用不了会员卡"),
                std::nullopt};
    const std::optional<MemberLevel> level =
        member->levelId > 0 ? m_members.level(member->levelId) : std::optional<MemberLevel>();
    MemberCardNote note;
    note.text = QStringLiteral("%1\n会员价 %2 元（原价 %3 元）%4")
                    .arg(memberLine(*member, level), fenToText(memberPrice), fenToText(normal),
                         member->stopped ? QStringLiteral("  已停用") : QString());
    if (!member->stopped && memberPrice > 0 && member->balance() >= memberPrice)
        note.cardPays = memberPrice;
    return note;
}

std::optional<Member> Room::memberByCard(const QString& card) {
    const QString typed = card.trimmed();
    if (typed.isEmpty() || !m_ledger.isOpen())
        return std::nullopt;
    for (const Member& member : m_members.Find(typed)) {
        if (member.card == typed)
            return member;
    }
    return std::nullopt;
}

Fen Room::checkoutTotal(const ConfirmInput& input, const PaymentTexts& payment) {
    const std::optional<Member> member = memberByCard(payment.card);
    if (!member)
        return fenFromText(input.total);
    const std::optional<MemberLevel> level = member->levelId > 0 ? m_members.level(member->levelId) : std::nullopt;
    // A 共付 the operator lowered by hand (a discount the owner allows) stands when it is the lower,
    // as the rules' rounding of the whole does.
    return memberBill(input.afterDiscount, input.goods, fenFromText(input.total), level);
}

void Room::checkMember(const PaymentTexts& texts, std::optional<Member>* member, QString* why) {
    if (texts.card.trimmed().isEmpty())
        return;
    *member = memberByCard(texts.card);
    if (!*member) {
        *why = QStringLiteral("没有卡号是“%1”的会员").arg(quotedInMessage(texts.card.trimmed()));
        return;
    }
    // Told before the question, rather than by the database after the Yes.
    const Fen byCard = fenFromText(texts.memberCard);
    if (byCard > 0 && (*member)->stopped) {
        *why = QStringLiteral("会员“%1”的卡已经停用").arg((*member)->name);
        return;
    }
    if (byCard > (*member)->balance())
        *why = QStringLiteral("会员“%1”的余额 %2 元，不够付 %3 元")
                   .arg((*member)->name, fenToFixedText((*member)->balance()), fenToFixedText(byCard));
}

std::optional<Payment> Room::checkoutPayment(const ConfirmInput& input, const PaymentTexts& texts, QString* why) {
    Payment payment;
    payment.kind = QStringLiteral("table");
    const qint64 n = truncateToWhole(textToNumber(input.tableNumber));
    payment.tableNumber = static_cast<int>(n);
    const QString startText =
        m_tables.isTable(n) ? m_tables.grid().cellText(static_cast<int>(n), RegisterColumn::Start) : QString();
    payment.startedAt = dateTimeFromText(startText);
    // A start the register no longer reads as a moment still names the session by its text.
    payment.sessionKey = payment.startedAt.isValid() ? tableSessionKey(payment.tableNumber, payment.startedAt)
                                                     : QStringLiteral("table:%1:%2").arg(QString::number(n), startText);
    payment.paidAt = m_clock.now();
    payment.operatorName = onDuty();
    std::optional<Member> member;
    checkMember(texts, &member, why);
    if (!why->isEmpty())
        return std::nullopt;
    if (member)
        payment.memberId = member->id;
    payment.total = checkoutTotal(input, texts);
    if (texts.cashOnly()) {
        // The cash the desk always took, never refused: what was handed over is kept when it
        // covered the bill.
        PaymentPart cash;
        cash.amount = payment.total;
        const Fen tendered = fenFromText(texts.cashTendered.isEmpty() ? input.payment : texts.cashTendered);
        if (tendered >= payment.total && tendered > 0) {
            cash.tendered = tendered;
            cash.change = tendered - payment.total;
        }
        payment.parts = {cash};
        if (const QString refusal = PaymentBook::partsRefusal(payment); !refusal.isEmpty()) {
            *why = refusal;
            return std::nullopt;
        }
        return payment;
    }
    const PaymentPlan plan = planPayment(texts, payment.total);
    if (!plan.refusal.isEmpty()) {
        *why = plan.refusal;
        return std::nullopt;
    }
    payment.parts = plan.parts;
    if (const QString refusal = PaymentBook::partsRefusal(payment); !refusal.isEmpty()) {
        *why = refusal;
        return std::nullopt;
    }
    // Told before the question; the database checks it again as it records the payment.
    if (const QString refusal = m_payments.voucherRefusal(payment); !refusal.isEmpty()) {
        *why = refusal;
        return std::nullopt;
    }
    return payment;
}

std::optional<MethodTotals> Room::methodTotals(const QDate& first, const QDate& last) {
    if (!m_ledger.isOpen() || !first.isValid() || !last.isValid())
        return std::nullopt;
    MethodTotals totals = m_payments.Totals(first, last);
    // Cash payments still waiting for the database are no part of its sums: said, never missed.
    if (const int waiting = pendingPayments(); waiting > 0)
        totals.problems.append(
            QStringLiteral("还有%1笔现金付款暂存，还没有记进数据库，没有算进上面的合计（按主窗口上的“重试”补记）")
                .arg(waiting));
    return totals;
}

std::optional<MethodTotals> Room::methodTotals(const QString& day) {
    const QDate date = dateTimeFromText(day.trimmed()).date();
    return methodTotals(date, date);
}

bool Room::PaymentRefused(const ConfirmInput& input, const PaymentTexts& payment) {
    if (payment.cashOnly())
        return false;
    QString why;
    if (!m_ledger.isOpen())
        why = QStringLiteral("数据库没有打开，只能收现金");
    else
        checkoutPayment(input, payment, &why);
    if (why.isEmpty())
        return false;
    m_messages.inform(why);
    return true;
}

CheckoutOutcome Room::ConfirmCheckout(const ConfirmInput& input, const PaymentTexts& texts) {
    m_lastPayment.reset();
    if (refusedWhileAway()) {
        m_tables.RefreshPictures();
        return CheckoutOutcome{CheckoutResult::PaymentRefused};
    }
    const qint64 n = truncateToWhole(textToNumber(input.tableNumber));
    // A session whose payment the database already holds (its checkout cut short by a full disk and
    // a kill) is finished from that payment: nothing is asked and nothing is taken again.
    if (m_tables.isTable(n)) {
        if (const std::optional<Payment> paid = paidSession(static_cast<int>(n))) {
            m_lastPayment = paid;
            const QString text = finishPaidSession(*paid);
            m_messages.inform(
                QStringLiteral("%1这次开台已经付过款，没有再收款：%2。结账已经补记完成。").arg(tableText(n), text));
            return CheckoutOutcome{CheckoutResult::Recorded};
        }
    }
    // Parts that do not make the bill are told before anything is asked: the window stays open.
    if (PaymentRefused(input, texts)) {
        m_tables.RefreshPictures();
        return CheckoutOutcome{CheckoutResult::PaymentRefused};
    }
    // A "共付：" lowered by hand below what the window computed is a discount: the owner allows it,
    // with a reason, before anything is asked or recorded.
    const QString discount = ownerApprovalRequired() ? loweredTotalDiscount(input) : QString();
    OwnerConsent discountConsent;
    if (!discount.isEmpty()) {
        const QString table = tableText(n);
        discountConsent = ApproveByOwner(
            {QStringLiteral("减免"),
             QStringLiteral("%1共付从%2元改为%3元，减免%4元").arg(table, input.computedTotal, input.total, discount),
             true});
        if (!discountConsent.given) {
            m_tables.RefreshPictures();
            return CheckoutOutcome{CheckoutResult::Declined};
        }
    }
    ConfirmInput recorded = input;
    std::optional<Payment> payment;
    if (m_ledger.isOpen()) {
        QString why;
        payment = checkoutPayment(input, texts, &why);
        // The member's price is what the room takes: it is the total of the takings row.
        if (payment && !texts.card.trimmed().isEmpty())
            recorded.total = fenToText(payment->total);
    }
    // One step on disk: the intent is written before the payment and the takings row, and the
    // table is freed and saved only after them; a kill anywhere leaves the start to finish what the
    // intent names (finishIntents). A row that did not land is pending, and the operator was told so.
    IntentOperation checkout;
    checkout.kind = IntentOperation::Kind::Checkout;
    checkout.table = m_tables.isTable(n) ? static_cast<int>(n) : 0;
    checkout.start = checkout.table > 0 ? m_tables.grid().cellText(checkout.table, RegisterColumn::Start) : QString();
    checkout.key = QStringLiteral("结账|%1|%2").arg(QString::number(n), checkout.start);
    // After the Yes and the checks of the bill, before the takings row: the payment reaches the
    // database, keyed by its session. The intent that names it goes first, so a kill from here on
    // is finished at the start: the payment recorded there at most once, the row written once.
    bool goneOnServer = false;
    const auto recordPayment = [&] {
        if (payment) {
            // The table is in use with this session, so a payment already under its key is another
            // session's: two sessions of one table that began in the same second (guests moved onto a
            // table whose last guests began in that second; the register keeps no finer start). This
            // one gets a key of its own, so that it is recorded rather than taken for a retry.
            // (A payment under the key whose checkout never finished is this session's: paidSession()
            // found none above, so every one met here is finished.)
            const QString plainKey = payment->sessionKey;
            for (int other = 2; m_payments.find(payment->sessionKey); ++other)
                payment->sessionKey = QStringLiteral("%1#%2").arg(plainKey).arg(other);
            // Unfinished until its takings row and the register have landed (see MarkFinished below);
            // on a room server the checkout and its payment are one transaction of the server's.
            payment->finished = m_server != nullptr;
            payment->takingsDetail = recorded.hours;
            payment->takingsCharge = recorded.total;
            checkout.payment = paymentToJson(*payment);
        }
        checkout.day = TakingsBook::fileNameFor(dayText(m_clock.now().date()));
        checkout.rowsBefore = -1; // not yet given to the day file
        checkout.rows = {checkoutTakingsRow(recorded)};
        checkout.takingsLanded = false;
        checkout.registerLanded = checkout.table == 0;
        // On a room server the server's checkout comes first, with the payment in its transaction: of
        // two counters, the one it refuses records nothing here.
        if (m_server)
            return checkedOutOnServer(static_cast<int>(n), recorded, payment, &goneOnServer, checkout);
        if (!payment)
            return true; // cash alone without the database: as the desk always worked
        beginIntent(checkout);
        if (m_payments.Record(*payment) != PaymentBook::Result::Refused)
            return true;
        // Cash is taken all the same, as the desk always took it: its takings row is written, and its
        // payment waits in the intent record (the pending bar counts it) until the database takes it.
        // Any other method must not be taken unrecorded.
        if (texts.cashOnly()) {
            if (PaymentBook::partsRefusal(*payment).isEmpty()) {
                keepPaymentPending(checkout, m_payments.refusal());
            } else {
                // Parts the database will never take: the row alone keeps the cash, as ever.
                m_log.record(QStringLiteral("付款记录"), {QStringLiteral("没有存进数据库：") + m_payments.refusal()});
                checkout.payment = {};
                payment.reset();
            }
            return true;
        }
        dropIntent(checkout.key);
        m_messages.inform(m_payments.refusal());
        return false;
    };
    const CheckoutOutcome outcome = recordCheckout(
        m_tables, m_takings, recorded, m_messages,
        [&](const QString& day, int rowsBefore, const QList<TakingsRow>& rows) {
            checkout.day = day;
            checkout.rowsBefore = rowsBefore;
            checkout.rows = rows;
            checkout.takingsLanded = false;
            checkout.registerLanded = checkout.table == 0;
            return beginIntent(checkout);
        },
        recordPayment);
    m_tables.RefreshPictures();
    if (goneOnServer)
        return CheckoutOutcome{CheckoutResult::Gone};
    if (!outcome)
        return outcome;
    forgetSession(n);
    saveTables();
    if (payment && !payment->finished)
        markFinishedIfLanded(payment->sessionKey);
    // The bill as the window showed it, whether or not its takings row reached the file: when it
    // did not, the row is pending and the operator was told, and this line keeps it too.
    m_log.record(QStringLiteral("结账"),
                 {tableText(n), QStringLiteral("时长 %1小时").arg(input.hours),
                  QStringLiteral("台费 ") + input.afterDiscount, QStringLiteral("商品 ") + input.goods,
                  QStringLiteral("共付 ") + recorded.total, QStringLiteral("付款 ") + input.payment,
                  QStringLiteral("找零 ") + input.change});
    if (!discount.isEmpty())
        m_log.record(QStringLiteral("减免"),
                     {tableText(n), QStringLiteral("应收 ") + input.computedTotal,
                      QStringLiteral("实收 ") + input.total, QStringLiteral("减免 ") + discount,
                      QStringLiteral("店长确认"), QStringLiteral("原因：") + discountConsent.reason});
    m_lastPayment = payment;
    if (payment && !texts.cashOnly()) {
        QStringList parts;
        for (const PaymentPart& part : payment->parts)
            parts.append(payMethodName(part.method) + QLatin1Char(' ') + fenToText(part.amount));
        m_log.record(QStringLiteral("付款方式"), {tableText(n), parts.join(QStringLiteral("、"))});
    }
    settleIntents();
    return outcome;
}

QList<Payment> Room::paymentsOfThisStart(int n) {
    QList<Payment> found;
    if (m_server || !m_ledger.isOpen() || !m_tables.isTable(n))
        return found;
    const QDateTime start = sessionStart(n);
    if (!start.isValid())
        return found;
    const QString plainKey = tableSessionKey(n, start);
    QString key = plainKey;
    for (int other = 2;; ++other) {
        std::optional<Payment> paid = m_payments.find(key);
        if (!paid)
            return found;
        found.append(*paid);
        key = QStringLiteral("%1#%2").arg(plainKey).arg(other);
    }
}

std::optional<Payment> Room::paidSession(int n) {
    if (!m_tables.isTable(n) || !m_tables.isInUse(n))
        return std::nullopt;
    // A finished payment was an earlier session's, an unfinished one is this session's.
    for (const Payment& paid : paymentsOfThisStart(n)) {
        if (!paid.finished)
            return paid;
    }
    return std::nullopt;
}

void Room::closeEarlierPayments(int n) {
    // A table free on this desk was checked out whole: a payment of a session that began in the same
    // second as the one starting now is that checkout's, whatever its row's fate on the disk.
    for (const Payment& paid : paymentsOfThisStart(n)) {
        if (!paid.finished)
            m_payments.MarkFinished(paid.sessionKey);
    }
}

void Room::markFinishedIfLanded(const QString& sessionKey) {
    // Landed: the register saved and no takings row waiting for the disk. Otherwise the payment stays
    // unfinished, and the next start looks for what its checkout left.
    if (m_saveFailing || m_tablesKeptAside || m_resetPending || m_takings.pendingRowCount() > 0)
        return;
    m_payments.MarkFinished(sessionKey);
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

QString Room::finishPaidSession(const Payment& paid) {
    const int n = paid.tableNumber;
    const TakingsRow row = paidRow(paid);
    // Its row is not in the day file: a row reaches its file only after its intent record (see
    // TakingsBook::BeforeSave), and a checkout whose intent was on the disk was finished by it, its
    // table freed, before this is asked. (Rows of equal texts are no sign: two one-second sessions of
    // one table bill the same.)
    IntentOperation checkout;
    checkout.kind = IntentOperation::Kind::Checkout;
    checkout.table = n;
    checkout.start = m_tables.grid().cellText(n, RegisterColumn::Start);
    checkout.key = QStringLiteral("结账|%1|%2").arg(QString::number(n), checkout.start);
    checkout.registerLanded = false;
    m_takings.AddTakingsRows({row}, m_messages, [&](const QString& day, int rowsBefore, const QList<TakingsRow>& rows) {
        checkout.day = day;
        checkout.rowsBefore = rowsBefore;
        checkout.rows = rows;
        checkout.takingsLanded = false;
        return beginIntent(checkout);
    });
    FreeTable(m_tables, n);
    forgetSession(n);
    saveTables();
    markFinishedIfLanded(paid.sessionKey);
    const QString text = QStringLiteral("共付%1元（%2），付款时间%3")
                             .arg(fenToText(paid.total), paymentPartsText(paid),
                                  paid.paidAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    m_log.record(QStringLiteral("结账"), {tableText(n), QStringLiteral("已付款的结账补记，没有再收款"), text});
    m_tables.RefreshPictures();
    settleIntents();
    return text;
}

void Room::finishPaidSessions() {
    if (m_server || !m_ledger.isOpen())
        return;
    QStringList finished;
    QStringList missing;
    const auto pendingHolds = [&](const TakingsRow& row) {
        for (const TakingsBook::PendingDay& day : m_takings.pending()) {
            for (const TakingsRow& kept : day.rows) {
                if (sameRow(kept, row))
                    return true;
            }
        }
        return false;
    };
    for (const Payment& paid : m_payments.unfinishedTablePayments()) {
        const int n = paid.tableNumber;
        const bool stillInUse = m_tables.isTable(n) && m_tables.isInUse(n) && sessionStart(n) == paid.startedAt;
        if (!stillInUse) {
            // Its table was freed: the checkout reached the register, and its row was written or
            // decided by the intent record just now. A row missing all the same (a pending row lost
            // with the program) is named for the operator to check, never written on a guess.
            m_payments.MarkFinished(paid.sessionKey);
            const TakingsRow row = paidRow(paid);
            const QString paidDay = TakingsBook::fileNameFor(dayText(paid.paidAt.date()));
            if (!m_checkoutsFinishedAtStart.contains(paid.sessionKey.section(u'#', 0, 0)) &&
                !dayFileHolds(m_data, paidDay, row) && !pendingHolds(row))
                missing.append(tableText(n) +
                               QStringLiteral("：已经付款（%1，共付%2元），但收入文件“%3”里没有它的一行，请核对")
                                   .arg(paymentPartsText(paid), fenToText(paid.total), paidDay));
            continue;
        }
        finished.append(tableText(n) + QStringLiteral("：") + finishPaidSession(paid));
    }
    if (!missing.isEmpty())
        m_messages.show(Message{missing.join(QStringLiteral("\n")), MessageButtons::Ok, MessageIcon::Warning});
    if (finished.isEmpty())
        return;
    for (const QString& line : finished)
        m_log.record(QStringLiteral("自动补完"), {line});
    m_messages.show(Message{QStringLiteral("上次程序在操作中途停止了（停电或出错），启动时已经处理：\n"
                                           "这些结账已经付过款，没有再收款，只把结账记完：\n") +
                                finished.join(QStringLiteral("\n")),
                            MessageButtons::Ok, MessageIcon::Information});
}

void Room::dropIntent(const QString& key) {
    for (IntentOperation* op : m_intents.unsettled()) {
        if (op->key == key) {
            op->registerLanded = true;
            op->takingsLanded = true;
        }
    }
    settleIntents();
}

void Room::CancelCheckout() {
    m_tables.RefreshPictures();
}

void Room::ReloadGoods() {
    if (m_server) {
        ReadServer();
        return;
    }
    m_goods.ReloadGoods(m_messages);
}

bool Room::SaveGoods() {
    if (m_server) {
        m_messages.inform(QStringLiteral("多台收银时商品和库存在房间服务器上：请用“cuemora-grid import”入库。"));
        ReadServer();
        return false;
    }
    backUp();
    if (!m_goods.SaveGoods(m_messages))
        return false;
    m_log.record(QStringLiteral("保存数据"), {QStringLiteral("%1种商品").arg(m_goods.names().size())});
    return true;
}

QList<TakingsRow> Room::saleRows(const std::optional<Member>& member) {
    QList<TakingsRow> rows = m_sale.takingsRows();
    const std::optional<MemberLevel> level =
        member && member->levelId > 0 ? m_members.level(member->levelId) : std::optional<MemberLevel>();
    if (!level)
        return rows;
    // Each entry at the member's rate, rounded to the fen: the rows of the day file then add up to
    // exactly what the member paid.
    for (TakingsRow& row : rows)
        row.charge = fenToText(applyRateToText(row.charge, level->goodsRate));
    return rows;
}

Fen Room::saleTotal(const PaymentTexts& texts) {
    Fen total = 0;
    for (const TakingsRow& row : saleRows(memberByCard(texts.card)))
        total += fenFromText(row.charge);
    return total;
}

std::optional<Payment> Room::salePayment(const PaymentTexts& texts, QList<TakingsRow>* rows, QString* why) {
    Payment payment;
    payment.kind = QStringLiteral("sale");
    payment.paidAt = m_clock.now();
    payment.operatorName = onDuty();
    payment.sessionKey = saleSessionKey(payment.paidAt, QStringLiteral("%1-%2").arg(m_runTag).arg(++m_intentSerial));
    std::optional<Member> member;
    checkMember(texts, &member, why);
    if (!why->isEmpty())
        return std::nullopt;
    if (member)
        payment.memberId = member->id;
    *rows = saleRows(member);
    for (const TakingsRow& row : *rows)
        payment.total += fenFromText(row.charge);
    if (texts.cashOnly()) {
        // The cash the desk always took, never refused: what was handed over is kept when it
        // covered the sale.
        PaymentPart cash;
        cash.amount = payment.total;
        const Fen tendered = fenFromText(texts.cashTendered);
        if (tendered >= payment.total && tendered > 0) {
            cash.tendered = tendered;
            cash.change = tendered - payment.total;
        }
        payment.parts = {cash};
    } else {
        if (rows->isEmpty()) {
            *why = QStringLiteral("没有要卖的商品");
            return std::nullopt;
        }
        const PaymentPlan plan = planPayment(texts, payment.total);
        if (!plan.refusal.isEmpty()) {
            *why = plan.refusal;
            return std::nullopt;
        }
        payment.parts = plan.parts;
    }
    if (const QString refusal = PaymentBook::partsRefusal(payment); !refusal.isEmpty()) {
        *why = refusal;
        return std::nullopt;
    }
    if (const QString refusal = m_payments.voucherRefusal(payment); !refusal.isEmpty()) {
        *why = refusal;
        return std::nullopt;
    }
    return payment;
}

bool Room::SalePaymentRefused(const PaymentTexts& texts) {
    if (texts.cashOnly())
        return false;
    QString why;
    QList<TakingsRow> rows;
    if (!m_ledger.isOpen())
        why = QStringLiteral("数据库没有打开，只能收现金");
    else
        salePayment(texts, &rows, &why);
    if (why.isEmpty())
        return false;
    m_messages.inform(why);
    return true;
}

bool Room::CashCheckout(const CashPayment& cash, const PaymentTexts& given) {
    m_lastPayment.reset();
    PaymentTexts texts = given;
    if (texts.cashTendered.isEmpty())
        texts.cashTendered = cash.paid;
    if (refusedWhileAway() || SalePaymentRefused(texts))
        return false;
    IntentOperation sale;
    sale.kind = IntentOperation::Kind::CashSale;
    sale.key = QStringLiteral("现金销售|%1|%2").arg(m_clock.now().toMSecsSinceEpoch()).arg(m_intentSerial + 1);
    QList<TakingsRow> rows = m_sale.takingsRows();
    std::optional<Payment> payment;
    if (m_ledger.isOpen() && !rows.isEmpty()) {
        QString why;
        payment = salePayment(texts, &rows, &why);
    } else {
        ++m_intentSerial;
    }
    // On a room server the server's sale comes first, with the rows as they are recorded here: the
    // counter that the server refuses (stock) records nothing.
    if (m_server && !soldOnServer(rows))
        return false;
    // As at a table's checkout: the intent, with the payment in it, is written before the database
    // has the payment, and the database has it before the takings rows are written, so that a kill
    // anywhere is finished at the next start with the payment recorded once and the rows once.
    if (payment) {
        sale.payment = paymentToJson(*payment);
        sale.day = TakingsBook::fileNameFor(dayText(m_clock.now().date()));
        sale.rowsBefore = -1; // not yet given to the day file
        sale.rows = rows;
        sale.takingsLanded = false;
        beginIntent(sale);
        if (m_payments.Record(*payment) == PaymentBook::Result::Refused) {
            // Cash taken without its record in the database still has its takings rows; any other
            // method must not be taken unrecorded.
            if (!texts.cashOnly()) {
                dropIntent(sale.key);
                m_messages.inform(m_payments.refusal());
                return false;
            }
            if (PaymentBook::partsRefusal(*payment).isEmpty()) {
                keepPaymentPending(sale, m_payments.refusal());
            } else {
                m_log.record(QStringLiteral("付款记录"), {QStringLiteral("没有存进数据库：") + m_payments.refusal()});
                sale.payment = {};
                payment.reset();
            }
        }
    }
    const bool recorded = recordCashSale(rows, m_takings, m_messages,
                                         [&](const QString& day, int rowsBefore, const QList<TakingsRow>& written) {
                                             sale.day = day;
                                             sale.rowsBefore = rowsBefore;
                                             sale.rows = written;
                                             sale.takingsLanded = false;
                                             return beginIntent(sale);
                                         });
    // The cash is taken either way (see ConfirmCheckout).
    const QString total = payment ? fenToText(payment->total) : m_sale.UpdateSaleTotal();
    m_log.record(QStringLiteral("现金销售"),
                 {saleText(m_sale), QStringLiteral("合计 ") + total, QStringLiteral("付款 ") + cash.paid,
                  QStringLiteral("找零 ") + cash.change});
    m_lastPayment = payment;
    if (payment && !texts.cashOnly()) {
        QStringList parts;
        for (const PaymentPart& part : payment->parts)
            parts.append(payMethodName(part.method) + QLatin1Char(' ') + fenToText(part.amount));
        m_log.record(QStringLiteral("付款方式"), {QStringLiteral("现金销售"), parts.join(QStringLiteral("、"))});
    }
    settleIntents();
    return recorded;
}

bool Room::ChargeToTable(int chosen) {
    if (refusedWhileAway())
        return false;
    // The server's charge first: the goods leave its stock, or the sale stays on screen.
    if (m_server && m_tables.isTable(chosen) && m_tables.isInUse(chosen) && m_sale.grid().rowCount() > 1 &&
        !chargedOnServer(chosen))
        return false;
    IntentOperation charge;
    charge.kind = IntentOperation::Kind::Charge;
    if (m_tables.isTable(chosen)) {
        charge.table = chosen;
        charge.start = m_tables.grid().cellText(chosen, RegisterColumn::Start);
        charge.goodsBefore = m_tables.grid().cellText(chosen, RegisterColumn::GoodsNames);
        charge.totalBefore = m_tables.grid().cellText(chosen, RegisterColumn::GoodsTotal);
    }
    if (!chargeSaleToTable(m_sale, m_tables, chosen, m_messages))
        return false;
    charge.goodsAfter = m_tables.grid().cellText(chosen, RegisterColumn::GoodsNames);
    charge.totalAfter = m_tables.grid().cellText(chosen, RegisterColumn::GoodsTotal);
    charge.key = QStringLiteral("记账|%1|%2|%3").arg(QString::number(chosen), charge.start, charge.goodsAfter);
    charge.registerLanded = false;
    beginIntent(charge);
    saveTables();
    // The server's goods names and total replace the ones worked out here (its prices decide).
    if (m_server)
        ReadServer();
    m_log.record(QStringLiteral("记账"),
                 {tableText(chosen), saleText(m_sale), QStringLiteral("合计 ") + m_sale.UpdateSaleTotal()});
    return true;
}

bool Room::DeleteGoods(const QString& name) {
    if (m_server) {
        m_messages.inform(QStringLiteral("多台收银时商品在房间服务器上，不能在收银台上删除。"));
        return false;
    }
    if (!m_goods.hasGoodsNamed(name))
        return false;
    if (!ApproveByOwner({QStringLiteral("删除商品"), name}).given)
        return false;
    m_goods.DeleteGoods(name);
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

AccountChange Room::ChangeAccount(const QString& name, const QString& password, const QString& again) {
    if (!requireLogin())
        return {false, notLoggedInMessage()};
    if (password != again) {
        const QString differ = AccountBook::passwordsDifferMessage();
        m_messages.inform(differ);
        return {false, differ};
    }
    backUp();
    const AccountChange change = m_accounts.change(name, password, again);
    if (!change.changed) {
        m_messages.show(Message{change.message, MessageButtons::Ok, MessageIcon::Warning});
        return change;
    }
    m_log.record(QStringLiteral("修改账号"));
    m_log.unrecorded().inform(change.message);
    return change;
}

QString Room::beginIntent(const IntentOperation& operation) {
    QString error;
    if (m_intents.add(operation, &error)) {
        m_intentFailing = false;
        return {};
    }
    // A record that is no file of ours (told at the start) keeps nothing from landing, and never
    // will: the operation goes on without it. A disk that refuses it keeps the day file's rows
    // pending with it (TakingsBook::BeforeSave), told with the disk's reason.
    const QString reason = m_intents.refused() ? QString() : error;
    // A disk that refuses these few bytes refuses the operation's files too, and each of those is
    // told; a record that is no file of ours was told at the start. The log keeps it once.
    if (m_intentFailing)
        return reason;
    m_intentFailing = true;
    m_log.record(QStringLiteral("警告"),
                 {QStringLiteral("操作的中间记录没有写进文件“%1”：%2").arg(IntentRecord::fileName(), error)});
    return reason;
}

void Room::keepPaymentPending(IntentOperation& op, const QString& reason) {
    op.paymentLanded = false;
    beginIntent(op);
    QString driver = LedgerDatabase::driverText();
    m_log.record(QStringLiteral("付款记录"),
                 {QStringLiteral("没有存进数据库，已暂存，数据库恢复后补记：") + reason +
                  (driver.isEmpty() || reason.contains(driver) ? QString() : QStringLiteral("（%1）").arg(driver))});
}

int Room::pendingPayments(bool rowsLanded) const {
    int count = 0;
    for (const IntentOperation& op : m_intents.operations())
        count += !op.paymentLanded && (op.takingsLanded || !rowsLanded) ? 1 : 0;
    return count;
}

bool Room::retryPendingPayments() {
    bool left = false;
    for (IntentOperation* op : m_intents.unsettled()) {
        if (op->paymentLanded)
            continue;
        const std::optional<Payment> paid = paymentFromJson(op->payment);
        if (!paid) {
            // Unreadable: nothing can be offered; the log keeps what the record held.
            m_log.record(QStringLiteral("付款记录"), {intentText(*op), QStringLiteral("暂存的付款读不出来，没有补记")});
            op->paymentLanded = true;
            continue;
        }
        if (m_ledger.isOpen() && m_payments.Record(*paid) != PaymentBook::Result::Refused) {
            op->paymentLanded = true;
            m_log.record(QStringLiteral("付款记录"), {intentText(*op), QStringLiteral("暂存的付款已经补记进数据库")});
        } else {
            left = true;
        }
    }
    return !left;
}

void Room::settleIntents() {
    QString error;
    if (m_intents.settle(&error))
        m_intentFailing = false;
    const int pending = pendingTakingsRows();
    if (pending != m_pendingShown) {
        m_pendingShown = pending;
        Q_EMIT pendingTakingsChanged(pending);
    }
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

void Room::finishIntents() {
    QString error;
    if (!m_intents.load(&error) && !error.isEmpty())
        m_messages.show(Message{QStringLiteral("上次未完成操作的记录无法使用：%1").arg(error), MessageButtons::Ok,
                                MessageIcon::Warning});
    if (m_intents.isEmpty())
        return;
    QStringList finished;
    QStringList unsure;
    bool registerChanged = false;
    // Per day file: the rows it holds with the rows taken up again so far, as each next operation
    // of that day expects them.
    QHash<QString, int> dayCounts;
    QHash<QString, std::shared_ptr<GridStore>> days;
    const GridStore& reg = m_tables.grid();
    const auto session = [&](int n, const QString& start) {
        return m_tables.isTable(n) && m_tables.isInUse(n) && reg.cellText(n, RegisterColumn::Start) == start;
    };
    for (IntentOperation* op : m_intents.unsettled()) {
        const QString what = intentText(*op);
        // A checkout on the room server: the server says whether it was made (with its payment, in
        // one transaction); only then is its row written here, once.
        if (op->kind == IntentOperation::Kind::Checkout && op->table > 0)
            m_checkoutsFinishedAtStart.insert(tableSessionKey(op->table, dateTimeFromText(op->start)));
        if (!op->serverCheckout.isEmpty() && !finishServerIntent(op, &finished, &unsure))
            continue;
        // A checkout paid through the database notes its payment here before the database has it,
        // and the database before the takings row: whatever moment the kill fell on, the payment is
        // recorded now, once (a session recorded before is left as it is).
        if (!op->payment.isEmpty() && (!op->takingsLanded || !op->paymentLanded) && op->serverCheckout.isEmpty()) {
            const std::optional<Payment> paid = paymentFromJson(op->payment);
            const bool recorded = paid && m_ledger.isOpen() && m_payments.Record(*paid) != PaymentBook::Result::Refused;
            const QString why = !paid                ? QStringLiteral("付款记录读不出来")
                                : !m_ledger.isOpen() ? QStringLiteral("数据库没有打开")
                                                     : m_payments.refusal();
            // Cash alone is taken without its database record, as at the desk (the log keeps why).
            const bool cashAlone = paid && paid->memberId == 0 &&
                                   std::all_of(paid->parts.cbegin(), paid->parts.cend(),
                                               [](const PaymentPart& part) { return part.method == PayMethod::Cash; });
            // The cash was taken: a payment the database could not write keeps waiting for it, counted
            // as pending; one whose parts it will never take is left to the row, as ever.
            const bool waits =
                !recorded && cashAlone && m_ledger.isOpen() && PaymentBook::partsRefusal(*paid).isEmpty();
            op->paymentLanded = !waits;
            if (waits) {
                m_log.record(QStringLiteral("付款记录"), {what, QStringLiteral("没有存进数据库，已暂存：") + why});
            } else if (!recorded && cashAlone) {
                m_log.record(QStringLiteral("付款记录"), {what, QStringLiteral("没有存进数据库：") + why});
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
        if (!op->registerLanded && !m_tablesKeptAside) {
            switch (op->kind) {
            case IntentOperation::Kind::Checkout:
                // Still in use with the session paid for: the freeing is what is left to do.
                if (session(op->table, op->start)) {
                    FreeTable(m_tables, op->table);
                    registerChanged = true;
                }
                break;
            case IntentOperation::Kind::ChangeTable:
                if (session(op->table, op->start) && m_tables.isTable(op->to) && !m_tables.isInUse(op->to)) {
                    MoveGuests(m_tables, op->table, op->to);
                    // The pauses and the prepaid time go along, unless they went before the end.
                    if (m_ledger.isOpen())
                        m_sessions.MoveSession(op->table, op->to, dateTimeFromText(op->start));
                    registerChanged = true;
                } else if (session(op->table, op->start)) {
                    unsure.append(what + QStringLiteral("：第%1台已经有人在用，没有换台，请核对").arg(op->to));
                }
                break;
            case IntentOperation::Kind::Charge:
                if (session(op->table, op->start)) {
                    GridStore& grid = m_tables.grid();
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
                dayCounts.insert(op->day, dayRows(m_data, op->day, *grid));
                days.insert(op->day, grid);
            }
            int& count = dayCounts[op->day];
            const GridStore& grid = *days.value(op->day);
            if (op->rowsBefore >= 0 && count >= 0 && holdsRows(grid, count, *op)) {
                op->takingsLanded = true;
            } else if (count == op->rowsBefore || op->rowsBefore < 0) {
                // Not in the file: the rows go in now, as pending rows of their day.
                m_takings.keepPending(op->day, op->rows);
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
        saveTables();
    QString pendingError;
    if (m_takings.pendingRowCount() > 0 && !m_takings.writePending(m_messages, &pendingError))
        finished.append(QStringLiteral("（还有%1笔收入没能写进收入文件：%2；已暂存，磁盘有空间后会补写。）")
                            .arg(QString::number(m_takings.pendingRowCount()), pendingError));
    settleIntents();
    for (const QString& line : finished)
        m_log.record(QStringLiteral("自动补完"), {line});
    QStringList lines{QStringLiteral("上次程序在操作中途停止了（停电或出错），启动时已经处理：")};
    lines.append(finished);
    lines.append(unsure);
    m_messages.show(Message{lines.join(QStringLiteral("\n")), MessageButtons::Ok,
                            unsure.isEmpty() ? MessageIcon::Information : MessageIcon::Warning});
}

bool Room::RetryPendingTakings() {
    // The payments that waited for the database first: each is keyed by its session, so one that
    // reached it after all is not recorded twice. What is still refused is told with the rows.
    const int payments = pendingPayments();
    QString paymentsLeft;
    if (payments > 0) {
        const bool allIn = retryPendingPayments();
        settleIntents();
        if (allIn)
            m_log.unrecorded().inform(QStringLiteral("暂存的%1笔现金付款已经记进数据库。").arg(payments));
        else
            paymentsLeft =
                QStringLiteral("暂存的%1笔现金付款还是没能记进数据库：%2\n请检查数据库（或腾出磁盘空间）后再按“重试”。")
                    .arg(QString::number(pendingPayments()), m_payments.refusal());
    }
    // The register that a full disk kept from its file goes with them: the checkouts that freed
    // their tables are then whole on disk.
    const int before = m_takings.pendingRowCount();
    if (m_saveFailing)
        saveTables();
    QString rowsLeft;
    if (before > 0) {
        QString error;
        if (!m_intents.written())
            settleIntents();
        // Rows of a checkout whose table the register still holds in use go to their file only once
        // the intent record that names them is on the disk (see finishPaidSession).
        const bool noted = m_intents.written() || m_intents.refused();
        if (!noted)
            error = QStringLiteral("操作的中间记录“%1”写不进磁盘").arg(IntentRecord::fileName());
        const bool written = m_takings.pendingRowCount() == 0 || (noted && m_takings.writePending(m_messages, &error));
        settleIntents();
        if (written) {
            m_log.record(QStringLiteral("补写收入"), {QStringLiteral("%1笔").arg(before)});
            m_log.unrecorded().inform(QStringLiteral("暂存的%1笔收入已经写进收入文件。").arg(before));
        } else {
            rowsLeft = QStringLiteral("暂存的%1笔收入还是没能写进收入文件：%2\n请腾出磁盘空间后再按“重试”。")
                           .arg(QString::number(m_takings.pendingRowCount()), error);
        }
    }
    if (paymentsLeft.isEmpty() && rowsLeft.isEmpty())
        return true;
    QStringList left{paymentsLeft, rowsLeft};
    left.removeAll(QString());
    m_messages.show(Message{left.join(QStringLiteral("\n")), MessageButtons::Ok, MessageIcon::Warning});
    return false;
}

QString Room::exitRefusal() const {
    // On a room server the tables in use are the server's: they run on without this counter.
    const QString tables = m_server ? QString() : cuemora::exitRefusal(m_tables);
    if (!tables.isEmpty())
        return tables;
    const int pending = m_takings.pendingRowCount();
    if (pending > 0 && !m_intents.written())
        return QStringLiteral("还有%1笔收入没有存到磁盘，现在退出会丢掉它们。请腾出磁盘空间后在主窗口上按“重试”。")
            .arg(pending);
    return {};
}

void Room::openLedger() {
    m_backup.setDatabase(&m_ledger);
    // SQLite would open a FIFO or a device as readily as a file: what is no file of ours is named
    // and left alone, as for the room's other files.
    if (const FileKind kind = fileKindAt(m_data.filePath(LedgerDatabase::fileName()));
        kind != FileKind::Missing && kind != FileKind::Regular) {
        m_ledgerNotice = notAFileMessage(LedgerDatabase::fileName(), kind);
        return;
    }
    const LedgerDatabase::OpenResult result =
        m_ledger.open(LedgerLocation::sqliteFile(m_data.filePath(LedgerDatabase::fileName())));
    // Opened, it may still have something to say (a stray file beside it moved aside).
    if (result != LedgerDatabase::OpenResult::Opened || !m_ledger.notice().isEmpty())
        m_ledgerNotice = m_ledger.notice();
}

void Room::migrateLedger() {
    if (!m_ledger.isOpen() || m_ledger.migrate()) {
        refreshRoster();
        return;
    }
    const QString why = m_ledger.errorString();
    m_ledger.close();
    m_ledgerNotice = QStringLiteral("数据库“%1”无法升级（%2）。这次运行记不下付款方式，也用不了会员卡。")
                         .arg(LedgerDatabase::fileName(), why);
}

void Room::LockSetup(LockReason reason) {
    if (!m_loggedIn)
        return;
    m_loggedIn = false;
    m_log.record(QStringLiteral("锁定"), {reason == LockReason::Hidden ? QStringLiteral("主窗口隐藏到通知区域")
                                                                       : QStringLiteral("长时间没有操作")});
    Q_EMIT locked();
}

bool Room::ownerApprovalRequired() const {
    // Until a room sets an operator account, nobody but the owner stands at the desk.
    return m_roster && m_roster->operatorsSet();
}

OwnerConsent Room::ApproveByOwner(const OwnerRequest& request) {
    if (!ownerApprovalRequired())
        return {true, {}};
    const OwnerConsent consent = AskOwner(m_accounts, m_ownerPrompt, request, m_messages);
    if (consent.given) {
        QStringList details{request.action, request.detail};
        if (!consent.reason.isEmpty())
            details.append(QStringLiteral("原因：") + consent.reason);
        m_log.record(QStringLiteral("店长确认"), details);
    }
    return consent;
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

// --- Operators and who is on duty ------------------------------------------------------------------

void Room::refreshRoster() {
    const bool set = m_ledger.isOpen() && m_operators.activeCount() > 0;
    if (!set)
        m_desk.m_onDuty.clear();
    m_desk.m_set = set;
}

void Room::ownerKeepsTheDesk(bool operatorsWereSet) {
    // The first operator is set up by the owner, logged in with the owner's password (the one 当班
    // asks of 店长): the desk stays the owner's, and the log names 店长, until the next start or
    // handover asks who stands at it, rather than the owner being asked at once to log in again.
    if (operatorsWereSet || !m_desk.m_set || !m_desk.m_onDuty.isEmpty())
        return;
    m_desk.m_onDuty = ownerOperatorName();
    m_log.record(QStringLiteral("当班"), {m_desk.m_onDuty});
}

bool Room::dutyWanted() const {
    return m_roster && m_roster->operatorsSet() && m_roster->onDuty().isEmpty();
}

bool Room::checkOperatorPasswords(const QString& password, const QString& again) {
    if (password == again)
        return true;
    m_messages.inform(operatorPasswordsDifferMessage());
    return false;
}

QString Room::operatorPasswordsDifferMessage() {
    // Not the account window's words: the owner's account is not what was being changed.
    return QStringLiteral("两次输入的密码不一样，收银员没有添加或修改。请把密码在两个框里再输入一次");
}

bool Room::AddOperator(const QString& name, const QString& password, const QString& again) {
    if (!requireLogin() || !checkOperatorPasswords(password, again))
        return false;
    if (!m_ledger.isOpen()) {
        m_messages.inform(noLedgerForOperatorsMessage());
        return false;
    }
    if (!m_operators.Add(name, password, m_clock.now())) {
        m_messages.inform(m_operators.refusal());
        return false;
    }
    m_log.record(QStringLiteral("添加收银员"), {name.trimmed()});
    const bool wasSet = m_desk.m_set;
    refreshRoster();
    ownerKeepsTheDesk(wasSet);
    Q_EMIT dutyChanged();
    return true;
}

bool Room::StopOperator(const QString& name) {
    return setOperatorStopped(name, true);
}

bool Room::ResumeOperator(const QString& name) {
    return setOperatorStopped(name, false);
}

bool Room::setOperatorStopped(const QString& name, bool stopped) {
    if (!requireLogin())
        return false;
    if (!m_ledger.isOpen() || !(stopped ? m_operators.Stop(name) : m_operators.Resume(name))) {
        m_messages.inform(m_ledger.isOpen() ? m_operators.refusal() : noLedgerForOperatorsMessage());
        return false;
    }
    m_log.record(stopped ? QStringLiteral("停用收银员") : QStringLiteral("恢复收银员"), {name});
    // A stopped operator's duty ends with the account: the next one must log in.
    if (stopped && m_desk.m_onDuty == name)
        m_desk.m_onDuty.clear();
    const bool wasSet = m_desk.m_set;
    refreshRoster();
    ownerKeepsTheDesk(wasSet);
    Q_EMIT dutyChanged();
    return true;
}

bool Room::ResetOperatorPassword(const QString& name, const QString& password, const QString& again) {
    if (!requireLogin() || !checkOperatorPasswords(password, again))
        return false;
    if (!m_ledger.isOpen() || !m_operators.ResetPassword(name, password)) {
        m_messages.inform(m_ledger.isOpen() ? m_operators.refusal() : noLedgerForOperatorsMessage());
        return false;
    }
    m_log.record(QStringLiteral("重设收银员密码"), {name});
    return true;
}

bool Room::TakeDuty(const QString& typedName, const QString& password) {
    const QString name = typedName.trimmed();
    const bool owner = name == ownerOperatorName();
    const bool matches =
        owner ? m_accounts.passwordMatches(password) : (m_ledger.isOpen() && m_operators.Verify(name, password));
    if (!matches) {
        // The name only: what was typed as the password is never written anywhere.
        m_log.record(QStringLiteral("当班登录失败"), {name});
        m_log.unrecorded().inform(owner ? QStringLiteral("店长密码不对")
                                        : QStringLiteral("收银员或密码不对，或者这个收银员已经停用"));
        return false;
    }
    m_desk.m_onDuty = name;
    m_log.record(QStringLiteral("当班"), {name});
    Q_EMIT dutyChanged();
    return true;
}

// --- Shifts ---------------------------------------------------------------------------------------

std::optional<Shift> Room::currentShift() {
    if (!m_ledger.isOpen())
        return std::nullopt;
    return m_shifts.current();
}

bool Room::OpenShift(const QString& floatText) {
    if (refusedWhileAway())
        return false;
    if (!m_ledger.isOpen()) {
        m_messages.inform(QStringLiteral("数据库没有打开，不能开班"));
        return false;
    }
    const std::optional<qint64> amount = typedCash(floatText);
    if (!amount || *amount > kMostTypedFen) {
        m_messages.inform(amount ? amountRefusal(AmountKind::Price, QStringLiteral("备用金"), floatText.trimmed())
                                 : QStringLiteral("备用金请填金额，例如 500 或 200.5"));
        return false;
    }
    const QString name = onDuty().isEmpty() ? ownerOperatorName() : onDuty();
    if (!m_shifts.Open(name, *amount, m_clock.now())) {
        m_messages.inform(m_shifts.refusal());
        return false;
    }
    m_log.record(QStringLiteral("开班"), {name, QStringLiteral("备用金 ") + cashText(*amount)});
    Q_EMIT shiftChanged();
    return true;
}

std::optional<ShiftFigures> Room::currentShiftFigures() {
    const std::optional<Shift> open = currentShift();
    if (!open)
        return std::nullopt;
    return m_shifts.Figures(*open, m_clock.now());
}

std::optional<Shift> Room::CloseShift(const QString& countedText) {
    if (refusedWhileAway())
        return std::nullopt;
    if (!currentShift()) {
        m_messages.inform(QStringLiteral("现在没有开着的班"));
        return std::nullopt;
    }
    const std::optional<qint64> counted = typedCash(countedText);
    if (!counted || *counted > kMostTypedFen) {
        m_messages.inform(counted ? amountRefusal(AmountKind::Price, QStringLiteral("实点现金"), countedText.trimmed())
                                  : QStringLiteral("请填实点现金的金额，例如 586.5"));
        return std::nullopt;
    }
    const QString closedBy = onDuty().isEmpty() ? ownerOperatorName() : onDuty();
    const std::optional<Shift> closed = m_shifts.Close(*counted, m_clock.now(), closedBy);
    if (!closed) {
        m_messages.inform(m_shifts.refusal());
        return std::nullopt;
    }
    m_log.record(QStringLiteral("交班"),
                 {closed->operatorName, QStringLiteral("应有现金 ") + cashText(closed->expectedCash),
                  QStringLiteral("实点现金 ") + cashText(closed->countedCash),
                  QStringLiteral("差额 ") + cashText(closed->difference)});
    // The handover: whoever comes next logs in before the desk goes on.
    if (m_desk.m_set) {
        m_desk.m_onDuty.clear();
        Q_EMIT dutyChanged();
    }
    Q_EMIT shiftChanged();
    return closed;
}

Receipt Room::shiftReceipt(const Shift& shift, const QString& roomName, std::optional<qint64> counted) {
    ShiftReportInput input;
    input.roomName = roomName;
    input.operatorName = shift.operatorName;
    input.openedAt = shift.openedAt;
    input.closedAt = shift.isOpen() ? m_clock.now() : shift.closedAt;
    if (shift.isOpen()) {
        input.figures = m_shifts.Figures(shift, input.closedAt);
    } else {
        // What the handover said, as it was kept: the figures are not computed again.
        input.figures.floatAmount = shift.floatAmount;
        input.figures.byMethod = shift.byMethod;
        input.figures.expectedCash = shift.expectedCash;
        const ShiftFigures now = m_shifts.Figures(shift, shift.closedAt);
        input.figures.cashTaken = now.cashTaken;
        input.figures.cashTopUps = now.cashTopUps;
        input.figures.cashRefunds = now.cashRefunds;
        input.figures.changeGiven = now.changeGiven;
    }
    input.countedCash = shift.isOpen() ? counted.value_or(input.figures.expectedCash) : shift.countedCash;
    return shiftReport(input);
}

QList<Shift> Room::shiftsOfDay(const QDate& day) {
    if (!m_ledger.isOpen() || !day.isValid())
        return {};
    return m_shifts.ShiftsOfDay(day);
}

} // namespace cuemora
