#include "room/room.h"

#include "common/plain_file.h"
#include "common/safe_save.h"
#include "common/text_rules.h"
#include "grid/grid_file_guard.h"
#include "room/file_room.h"
#include "room/recovery.h"
#include "room/room_export.h"
#include "room/server_room.h"
#include "room/stray_saves.h"
#include "tables/table_lists.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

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

QString shownDirectory(const DataDirectory& data) {
    return QDir::toNativeSeparators(QDir::cleanPath(data.prefix()));
}

} // namespace

// The live room the desks hold: the files, until useServer() (before open()) puts the server in
// their place. The desks are made with the room and keep their reference; this is what it names.
class Room::LiveRoomSwitch : public LiveRoom {
public:
    LiveRoom* to = nullptr;

    bool openDatabase(bool writable, QString* notice) override { return to->openDatabase(writable, notice); }
    GridFileLoad loadRegister(QString* why) override { return to->loadRegister(why); }
    bool readAtStart() override { return to->readAtStart(); }
    void loadGoods() override { to->loadGoods(); }
    bool tablesKeptElsewhere() const override { return to->tablesKeptElsewhere(); }
    bool away() const override { return to->away(); }
    bool refusedWhileAway() override { return to->refusedWhileAway(); }
    bool connectionLost() override { return to->connectionLost(); }
    bool read() override { return to->read(); }
    bool opened(int n) override { return to->opened(n); }
    QString restartRefusal(int n) const override { return to->restartRefusal(n); }
    bool moved(int from, int into) override { return to->moved(from, into); }
    bool charging(int n) override { return to->charging(n); }
    void charged() override { to->charged(); }
    bool sold(const QList<TakingsRow>& rows) override { return to->sold(rows); }
    bool checkOut(int n, const ConfirmInput& recorded, std::optional<Payment>& payment, bool cashOnly,
                  IntentOperation& intent, bool* gone) override {
        return to->checkOut(n, recorded, payment, cashOnly, intent, gone);
    }
    bool paymentsFinishWithCheckout() const override { return to->paymentsFinishWithCheckout(); }
    bool put(int first, int last) override { return to->put(first, last); }
    QString resetRefusal() const override { return to->resetRefusal(); }
    void reloadGoods() override { to->reloadGoods(); }
    QString goodsRefusal(GoodsEdit edit) const override { return to->goodsRefusal(edit); }
    bool finishCheckoutIntent(IntentOperation* op, QStringList* finished, QStringList* unsure) override {
        return to->finishCheckoutIntent(op, finished, unsure);
    }
};

Room::Room(const DataDirectory& data, const Clock& clock, MessageService& messages, QObject* parent)
    : QObject(parent)
    , m_parts(data, clock, messages)
    , m_files(std::make_unique<FileRoom>(m_parts))
    , m_live(std::make_unique<LiveRoomSwitch>())
    , m_staffDesk(m_parts, (m_live->to = m_files.get(), *m_live))
    , m_recoveryDesk(m_parts, *m_live)
    , m_tableDesk(m_parts, *m_live, m_staffDesk, m_recoveryDesk)
    , m_memberDesk(m_parts, *m_live, m_staffDesk)
    , m_checkoutDesk(m_parts, *m_live, m_staffDesk, m_recoveryDesk, m_memberDesk) {
    m_parts.log.setKeeper([this](const DeskEvent& event) { keepDeskEvent(event); });
    m_parts.pendingChanged = [this](int rows) { Q_EMIT pendingTakingsChanged(rows); };
    connect(&m_staffDesk, &StaffDesk::dutyChanged, this, &Room::dutyChanged);
    connect(&m_staffDesk, &StaffDesk::shiftChanged, this, &Room::shiftChanged);
    connect(&m_staffDesk, &StaffDesk::unlocked, this, &Room::unlocked);
    connect(&m_staffDesk, &StaffDesk::locked, this, &Room::locked);
    connect(&m_tableDesk, &TableDesk::clockWanted, this, &Room::startClock);
    connect(&m_tableDesk, &TableDesk::priceRulesChanged, this, &Room::priceRulesChanged);
    connect(&m_tableDesk, &TableDesk::pauseChanged, this, &Room::pauseChanged);
    connect(&m_tableDesk, &TableDesk::packageWarning, this, &Room::packageWarning);
}

Room::~Room() = default;

LiveRoom& Room::live() {
    return *m_live;
}

void Room::useServer(const ServerAddress& address, const QString& counter) {
    m_server = std::make_unique<ServerRoom>(m_parts, address, counter);
    m_live->to = m_server.get();
    connect(m_server.get(), &ServerRoom::roomRead, this, [this] {
        // The pauses and prepaid time of the tables in use, as any counter set them.
        m_tableDesk.loadSessions();
        if (m_parts.tables.lastTableInUse() > 0)
            startClock();
        Q_EMIT roomChanged();
    });
    connect(m_server.get(), &ServerRoom::lost, this, &Room::serverLost);
    connect(m_server.get(), &ServerRoom::restored, this, &Room::serverRestored);
}

bool Room::serverAway() const {
    return m_server && m_server->away();
}

QString Room::serverShown() const {
    return m_server ? m_server->shown() : QString();
}

QString Room::serverCounter() const {
    return m_server ? m_server->counter() : QString();
}

bool Room::ReadServer() {
    return m_server && m_server->read();
}

bool Room::open() {
    switch (m_parts.lock.tryLock()) {
    case InstanceLock::Result::HeldElsewhere:
        // Not even a line in the operations log: the room is the other program's.
        m_parts.log.unrecorded().inform(QStringLiteral("Cuemora 已经在运行，同一个数据目录只能打开一个：\n") +
                                        shownDirectory(m_parts.data));
        return false;
    case InstanceLock::Result::Locked:
    case InstanceLock::Result::NotPossible:
        break;
    }
    QString reason;
    const bool writable = canWriteDataDirectory(m_parts.data, &reason);
    if (!writable) {
        m_parts.log.unrecorded().inform(QStringLiteral("数据目录不能写入，台桌、商品和收入都无法保存：\n") +
                                        shownDirectory(m_parts.data) + QStringLiteral("\n") + reason);
        // The operations log cannot be written there either: no second message for it.
        m_parts.log.failureAlreadyTold();
    }
    // The start heads the day's lines: what start-up finds below is told after it.
    m_parts.log.record(QStringLiteral("启动"), {shownDirectory(m_parts.data)});
    // Only now that this program holds the directory: another one's save is never taken for stray.
    removeStraySaves(m_parts.data);
    // On a room server the database is the server's: without it there is no room to show.
    if (!live().openDatabase(writable, &m_ledgerNotice))
        return false;
    // The day's first start keeps the files as the last evening left them, before anything here
    // loads, sets aside or writes one. A directory that cannot be written has been told already.
    if (writable && !m_parts.backup.hasToday())
        m_parts.backUp();
    migrateLedger();

    // On a room server the register's file is this counter's copy: the room is read from the server
    // below.
    QString why;
    const GridFileLoad load = live().loadRegister(&why);
    // What is not a file at all was named as such already.
    if (load == GridFileLoad::NotAFile)
        m_parts.tablesKeptAside = true;
    if (load == GridFileLoad::Unreadable) {
        m_parts.tablesKeptAside = true;
        m_parts.messages.show(Message{
            QStringLiteral("文件“%1”无法读取（%2），也无法改名保留。为了不覆盖它，这次运行不会把台的变化存到磁盘；"
                           "请把这个文件移走，然后重新启动程序。")
                .arg(TableRegister::fileName(), why),
            MessageButtons::Ok, MessageIcon::Warning});
    }
    m_tableDesk.loadPriceRules();
    m_recoveryDesk.finishIntents();
    m_recoveryDesk.finishPaidSessions();
    if (!live().readAtStart())
        return false;
    m_tableDesk.loadSessions();
    m_parts.tables.RefreshPictures();
    live().loadGoods();
    m_parts.accounts.EnsureAccountFile();
    // The account file is read at each login; what is no file is named now, once.
    if (const FileKind kind = fileKindAt(m_parts.data.filePath(AccountBook::fileName()));
        kind != FileKind::Missing && kind != FileKind::Regular)
        m_parts.messages.show(
            Message{notAFileMessage(AccountBook::fileName(), kind), MessageButtons::Ok, MessageIcon::Warning});
    // What became of the database is told after the room's own files: those hold the tables.
    if (!m_ledgerNotice.isEmpty())
        m_parts.messages.show(Message{m_ledgerNotice, MessageButtons::Ok, MessageIcon::Warning});
    if (live().tablesKeptElsewhere()) {
        // The server counted the tables in use while no counter ran: nothing to recover here.
        if (m_parts.tables.lastTableInUse() > 0)
            startClock();
        return true;
    }
    recoverTablesInUse();
    return true;
}

void Room::recoverTablesInUse() {
    const QList<RecoveredTable> recovered = RecoverTablesInUse(m_parts.tables, m_parts.clock.now(), readLastSeen());
    // A folder that cuemora-grid export wrote: its tables in use are the server's, no program died.
    const std::optional<QString> exportedFrom = takeExportMark(m_parts.data);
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
    m_parts.messages.show(Message{text, MessageButtons::Ok, MessageIcon::Warning});
}

void Room::startClock() {
    if (m_clockRunning)
        return;
    m_clockRunning = true;
    m_lastCountedMs = m_parts.clock.steadyMs();
    Q_EMIT clockStarted();
}

void Room::ClockTick() {
    if (!m_clockRunning)
        return;
    // Once a second is cheap enough (two looks at a file) to have a deleted lock file back at once.
    m_parts.lock.keep();
    const qint64 steady = m_parts.clock.steadyMs();
    const qint64 seconds = (steady - m_lastCountedMs + kEarlyTickMs) / 1000;
    if (seconds <= 0)
        return;
    m_lastCountedMs += seconds * 1000;
    // A paused table's clock stands: its count is put back after the tick of the others.
    QList<std::pair<int, QString>> standing;
    for (auto it = m_parts.pricing.pauses.cbegin(); it != m_parts.pricing.pauses.cend(); ++it) {
        if (m_parts.pricing.isPaused(it.key()) && m_parts.tables.isInUse(it.key()))
            standing.append({it.key(), m_parts.tables.grid().cellText(it.key(), RegisterColumn::Seconds)});
    }
    countSeconds(m_parts.tables, seconds);
    for (const auto& [n, count] : standing)
        m_parts.tables.grid().setCell(n, RegisterColumn::Seconds, count);
    m_tableDesk.warnOfPackages();
    watchWallClock(steady);
    if (steady - m_lastSeenSteadyMs >= kSeenEverySeconds * 1000)
        writeLastSeen();
}

void Room::watchWallClock(qint64 steady) {
    const qint64 wall = m_parts.clock.now().toMSecsSinceEpoch();
    const bool watched = m_watching;
    const qint64 drift = (wall - m_watchedWallMs) - (steady - m_watchedSteadyMs);
    m_watching = true;
    m_watchedWallMs = wall;
    m_watchedSteadyMs = steady;
    if (!watched || std::abs(drift) <= kClockStepMs)
        return;
    // The guests' seconds are counted on the steady clock and go on as they were; only a start
    // time read back after a crash could be misled, so the sighting is written at once.
    m_parts.log.record(QStringLiteral("时钟跳变"),
                       {drift > 0 ? QStringLiteral("电脑时钟向前跳了%1秒").arg(drift / 1000)
                                  : QStringLiteral("电脑时钟向后跳了%1秒").arg(-drift / 1000),
                        QStringLiteral("现在是") + dateTimeToText(m_parts.clock.now()),
                        QStringLiteral("台的计时照常，不受影响")});
    writeLastSeen();
}

void Room::writeLastSeen() {
    m_lastSeenSteadyMs = m_parts.clock.steadyMs();
    QJsonArray tables;
    for (int n = 1; n <= m_parts.tables.tableCount(); ++n) {
        if (m_parts.tables.isInUse(n))
            tables.append(QJsonArray{n, m_parts.tables.grid().cellText(n, RegisterColumn::Start),
                                     truncateToWhole(m_parts.tables.grid().cellNumber(n, RegisterColumn::Seconds))});
    }
    const QJsonObject seen{{QStringLiteral("version"), 1},
                           {QStringLiteral("wallMs"), m_parts.clock.now().toMSecsSinceEpoch()},
                           {QStringLiteral("tables"), tables}};
    // Not through the room's writer: the sighting is the clock's own note, not one of the room's
    // files, and a disk that refuses it costs only the check it allows after a crash.
    saveWholeFile(m_parts.data.filePath(lastSeenFileName()), QJsonDocument(seen).toJson(QJsonDocument::Compact));
}

LastSeen Room::readLastSeen() const {
    LastSeen seen;
    QByteArray bytes;
    if (readPlainFile(m_parts.data.filePath(lastSeenFileName()), qint64(16) << 20, bytes) != PlainRead::Read)
        return seen;
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.value(QStringLiteral("version")).toInt() != 1)
        return seen;
    seen.wallMs = qint64(o.value(QStringLiteral("wallMs")).toDouble());
    for (const QJsonValue value : o.value(QStringLiteral("tables")).toArray()) {
        const QJsonArray t = value.toArray();
        if (t.size() == 3)
            seen.tables.insert(t[0].toInt(), {t[1].toString(), qint64(t[2].toDouble())});
    }
    return seen;
}

void Room::keepDeskEvent(const DeskEvent& event) {
    if (!m_parts.ledger.isOpen())
        return;
    // The banner says the server is away already: the line alone, no second box.
    if (live().away()) {
        m_parts.log.record(QStringLiteral("数据库"),
                           {event.what + QStringLiteral("没有存进数据库：和房间服务器的连接断了")});
        return;
    }
    if (m_parts.deskEvents.Record(event)) {
        m_deskEventFailing = false;
        return;
    }
    const QString why = m_parts.deskEvents.errorString();
    // A line of its own, not a refusal: nothing here is kept again.
    m_parts.log.record(QStringLiteral("数据库"), {event.what + QStringLiteral("没有存进数据库：") + why});
    // A server lost before its link noticed: the banner tells of it within the second, and the
    // refusal being kept has its own box; a third about this record would only stand in between.
    if (m_deskEventFailing || live().connectionLost())
        return;
    m_deskEventFailing = true;
    m_parts.log.unrecorded().show(
        Message{QStringLiteral("换台和拒绝的记录没有存进数据库（%1）。程序照常运行，操作记录文件里"
                               "照样记着；以后的每次都会再试着存进数据库。")
                    .arg(why),
                MessageButtons::Ok, MessageIcon::Warning});
}

QString Room::exitRefusal() const {
    // On a room server the tables in use are the server's: they run on without this counter.
    QString tables = m_live->tablesKeptElsewhere() ? QString() : cuemora::exitRefusal(m_parts.tables);
    if (!tables.isEmpty())
        return tables;
    const int pending = m_parts.takings.pendingRowCount();
    if (pending > 0 && !m_parts.intents.written())
        return QStringLiteral("还有%1笔收入没有存到磁盘，现在退出会丢掉它们。请腾出磁盘空间后在主窗口上按“重试”。")
            .arg(pending);
    return {};
}

void Room::migrateLedger() {
    if (!m_parts.ledger.isOpen() || m_parts.ledger.migrate()) {
        m_staffDesk.refreshRoster();
        return;
    }
    const QString why = m_parts.ledger.errorString();
    m_parts.ledger.close();
    m_ledgerNotice = QStringLiteral("数据库“%1”无法升级（%2）。这次运行记不下付款方式，也用不了会员卡。")
                         .arg(LedgerDatabase::fileName(), why);
}

} // namespace cuemora
