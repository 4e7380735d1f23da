#include "room/table_desk.h"

#include "checkout/tariff_checkout.h"
#include "checkout/tariff_text.h"
#include "common/amounts.h"
#include "common/text_rules.h"
#include "room/live_room.h"
#include "room/recovery_desk.h"
#include "room/room_parts.h"
#include "room/staff_desk.h"

#include <algorithm>

namespace cuemora {

TableDesk::TableDesk(RoomParts& parts, LiveRoom& live, StaffDesk& staff, RecoveryDesk& recovery, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_live(live)
    , m_staff(staff)
    , m_recovery(recovery) {
    m_parts.tables.setEditCheck(
        [this](int row, int column, const QString& text) { return checkEditInPlace(row, column, text); });
    m_parts.tables.setEditedInPlace(
        [this](int row, int column, const QString& before) { registerEditedInPlace(row, column, before); });
}

bool TableDesk::isPaused(int n) const {
    return m_parts.pricing.isPaused(n);
}

const Pricing& TableDesk::pricing() const {
    return m_parts.pricing;
}

void TableDesk::loadPriceRules() {
    if (!m_parts.ledger.isOpen())
        return;
    const std::optional<TariffBook> rules = m_parts.priceRules.Load();
    if (!rules) {
        m_parts.messages.show(
            Message{QStringLiteral("数据库里的价格规则读不出（%1）。这次运行每张台按单价/h和折率收费，"
                                   "请检查“设置”页的价格规则。")
                        .arg(m_parts.priceRules.errorString()),
                    MessageButtons::Ok, MessageIcon::Warning});
        return;
    }
    m_parts.pricing.rules = *rules;
}

void TableDesk::loadSessions() {
    if (!m_parts.ledger.isOpen())
        return;
    for (int n = 1; n <= m_parts.tables.tableCount(); ++n) {
        if (!m_parts.tables.isInUse(n))
            continue;
        const QDateTime start = m_parts.sessionStart(n);
        if (!start.isValid())
            continue;
        const QList<Pause> pauses = m_parts.sessions.Pauses(n, start);
        if (!pauses.isEmpty())
            m_parts.pricing.pauses.insert(n, pauses);
        const Package package = m_parts.sessions.SessionPackage(n, start);
        if (!package.isEmpty())
            m_parts.pricing.packages.insert(n, package);
    }
}

DeskDone TableDesk::SetPriceRules(const TariffBook& rules, const DeskAnswers& answers) {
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
    const QStringList before = ruleLines(m_parts.pricing.rules);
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
    if (!details.isEmpty()) {
        const OwnerConsent consent =
            m_staff.ApproveByOwner({QStringLiteral("改价格规则"), details.join(QStringLiteral("\n")), true}, answers);
        if (!consent.given)
            return {false, consent.need};
    }
    if (m_parts.ledger.isOpen() && !m_parts.priceRules.Save(rules)) {
        m_parts.messages.inform(QStringLiteral("价格规则没有保存：") + m_parts.priceRules.errorString());
        return false;
    }
    if (details.isEmpty())
        details.append(QStringLiteral("没有变化"));
    if (!m_parts.ledger.isOpen())
        details.append(QStringLiteral("数据库没有打开，只在这次运行有效"));
    m_parts.pricing.rules = rules;
    m_parts.log.record(QStringLiteral("价格规则"), details);
    if (!m_parts.ledger.isOpen())
        m_parts.log.unrecorded().show(Message{QStringLiteral("数据库“%1”没有打开：价格规则只在这次运行有效，"
                                                             "重新启动后要再设一次。")
                                                  .arg(LedgerDatabase::fileName()),
                                              MessageButtons::Ok, MessageIcon::Warning});
    Q_EMIT priceRulesChanged();
    return true;
}

void TableDesk::warnOfPackages() {
    const QList<int> onPackage = m_parts.pricing.packages.keys();
    for (const int n : onPackage) {
        const PackageAlert alert = packageAlert(m_parts.tables, n);
        const int level = alert == PackageAlert::Ended ? 2 : alert == PackageAlert::Soon ? 1 : 0;
        if (level <= m_parts.packageWarned.value(n))
            continue;
        m_parts.packageWarned.insert(n, level);
        m_parts.log.record(
            QStringLiteral("套餐提醒"),
            {m_parts.tableText(n), level == 2 ? QStringLiteral("套餐时间到了") : QStringLiteral("套餐还剩10分钟")});
        Q_EMIT packageWarning(n, level == 2);
    }
}

OpenOutcome TableDesk::OpenTableOnPackage(const QString& typed, const Package& package, const DeskAnswers& answers) {
    if (package.isEmpty()) {
        m_parts.messages.inform(QStringLiteral("请先选择套餐"));
        return {};
    }
    OpenOutcome outcome = OpenTableByNumber(typed, answers);
    if (outcome.started) {
        m_parts.pricing.packages.insert(outcome.table, package);
        if (m_parts.ledger.isOpen() &&
            !m_parts.sessions.SetPackage(outcome.table, m_parts.sessionStart(outcome.table), package))
            m_parts.sessionNotSaved();
        m_parts.log.record(QStringLiteral("套餐"),
                           {m_parts.tableText(outcome.table),
                            QStringLiteral("%1：%2分钟%3元")
                                .arg(package.name, QString::number(package.minutes), realToText(package.price))});
    }
    return outcome;
}

bool TableDesk::PauseTable(int n) {
    if (m_live.refusedWhileAway())
        return false;
    if (!m_parts.tables.isTable(n) || !m_parts.tables.isInUse(n)) {
        m_parts.messages.inform(QStringLiteral("第%1台没有在使用，不能暂停").arg(n));
        return false;
    }
    if (m_parts.pricing.isPaused(n)) {
        m_parts.messages.inform(QStringLiteral("%1已经暂停了").arg(m_parts.tableText(n)));
        return false;
    }
    const Pause pause{m_parts.clock.now(), {}};
    m_parts.pricing.pauses[n].append(pause);
    if (m_parts.ledger.isOpen() && !m_parts.sessions.AddPause(n, m_parts.sessionStart(n), pause, m_staff.onDuty()))
        m_parts.sessionNotSaved();
    m_parts.log.record(QStringLiteral("暂停"),
                       {m_parts.tableText(n),
                        QStringLiteral("已用%1秒").arg(m_parts.tables.grid().cellText(n, RegisterColumn::Seconds))});
    Q_EMIT pauseChanged(n);
    return true;
}

bool TableDesk::ResumeTable(int n) {
    if (m_live.refusedWhileAway())
        return false;
    if (!m_parts.pricing.isPaused(n) || !m_parts.tables.isInUse(n)) {
        m_parts.messages.inform(QStringLiteral("第%1台没有暂停，不用继续").arg(n));
        return false;
    }
    Pause& pause = m_parts.pricing.pauses[n].last();
    // A wall clock set back while the table was paused must not make a pause that ends before it
    // began: the pause then ends where it started.
    pause.to = std::max(m_parts.clock.now(), pause.from);
    if (m_parts.ledger.isOpen() &&
        !m_parts.sessions.EndPause(n, m_parts.sessionStart(n), pause.from, pause.to, m_staff.onDuty()))
        m_parts.sessionNotSaved();
    m_parts.log.record(QStringLiteral("继续"),
                       {m_parts.tableText(n), QStringLiteral("暂停了%1秒").arg(pause.from.secsTo(pause.to))});
    Q_EMIT pauseChanged(n);
    return true;
}

bool TableDesk::TogglePause(int n) {
    return m_parts.pricing.isPaused(n) ? ResumeTable(n) : PauseTable(n);
}

bool TableDesk::mayEditInPlace(int row, int column) {
    if (!TableRegister::isEditableInPlace(column) || !m_parts.tables.isTable(row))
        return false;
    if (!m_staff.requireLogin())
        return false;
    const bool charged = column == RegisterColumn::Price || column == RegisterColumn::Rate;
    if (!charged || !m_parts.tables.isInUse(row))
        return true;
    const bool price = column == RegisterColumn::Price;
    if (!amountValue(price ? AmountKind::Price : AmountKind::Rate, m_parts.tables.grid().cellText(row, column)))
        return true; // the checkout refuses it: the only way to a bill is to put it right
    const QString box = price ? QStringLiteral("单价/h") : QStringLiteral("折率");
    m_parts.messages.inform(
        QStringLiteral("第%1台（%2）正在使用中，不能修改%3：已经用过的时间也会按新的%3计算。请先给这张台结账，再修改。")
            .arg(QString::number(row), m_parts.tables.name(row), box));
    return false;
}

bool TableDesk::checkEditInPlace(int row, int column, const QString& text) {
    if (m_approvedEdit && m_approvedEdit->row == row && m_approvedEdit->column == column &&
        m_approvedEdit->text == text) {
        m_approvedEdit.reset();
        return true;
    }
    // Checked here, with nobody asked: an approval made on the way is used at once, not kept.
    const DeskDone approved = ApproveEditInPlace(row, column, text, {});
    m_approvedEdit.reset();
    if (approved.need)
        m_parts.messages.inform(noOwnerPromptMessage());
    return approved.done;
}

DeskDone TableDesk::ApproveEditInPlace(int row, int column, const QString& text, const DeskAnswers& answers) {
    m_approvedEdit.reset();
    // Asked again as the edit lands: the table may have been opened while the editor was open.
    if (!mayEditInPlace(row, column))
        return {};
    // A table's type, name, price and rate typed into the register keep to the rule of "添加".
    const QString refusal = tableTextRefusal(column, text);
    if (!refusal.isEmpty()) {
        m_parts.messages.inform(refusal);
        return {};
    }
    // A price or a rate is what the guests pay: a clerk changes it only with the owner's password
    // and a reason, as every other change of money at the desk.
    const bool charged = column == RegisterColumn::Price || column == RegisterColumn::Rate;
    const QString before = m_parts.tables.grid().cellText(row, column);
    if (charged && text != before) {
        const OwnerConsent consent = m_staff.ApproveByOwner(
            {QStringLiteral("改价"),
             QStringLiteral("%1 %2：%3 → %4")
                 .arg(m_parts.tableText(row), m_parts.tables.grid().cellText(0, column), before, text),
             true},
            answers);
        if (!consent.given)
            return {false, consent.need};
    }
    m_approvedEdit = ApprovedEdit{row, column, text};
    return {true};
}

void TableDesk::registerEditedInPlace(int row, int column, const QString& before) {
    // A type typed in place decides the row's picture.
    m_parts.tables.RefreshPictures();
    if (!m_live.put(row, row))
        return;
    m_parts.saveTables();
    m_parts.log.record(QStringLiteral("改台"),
                       {m_parts.tableText(row), QStringLiteral("%1：%2 → %3")
                                                    .arg(m_parts.tables.grid().cellText(0, column), before,
                                                         m_parts.tables.grid().cellText(row, column))});
}

OpenOutcome TableDesk::OpenFreeTable(TableType type, int chosen) {
    if (m_live.refusedWhileAway())
        return {};
    OpenOutcome outcome = openChosenTable(m_parts.tables, type, chosen, m_parts.clock, m_parts.messages);
    if (outcome.started && !m_live.opened(outcome.table))
        outcome.started = false;
    tableStarted(outcome);
    return outcome;
}

OpenOutcome TableDesk::OpenTableByNumber(const QString& typed, const DeskAnswers& answers) {
    if (m_live.refusedWhileAway())
        return {};
    // Starting a table in use afresh throws its time, and so its charge, away: only the owner may.
    DeskNeed ownerNeed;
    const auto ownerAllows = [&](int n) {
        if (const QString refusal = m_live.restartRefusal(n); !refusal.isEmpty()) {
            m_parts.messages.inform(refusal);
            return false;
        }
        OwnerConsent consent = m_staff.ApproveByOwner(
            {QStringLiteral("重新开台"),
             QStringLiteral("%1已用%2秒，重新开台从头计时")
                 .arg(m_parts.tableText(n), m_parts.tables.grid().cellText(n, RegisterColumn::Seconds)),
             true},
            answers);
        ownerNeed = std::move(consent.need);
        return consent.given;
    };
    OpenOutcome outcome = openTypedTable(m_parts.tables, typed, m_parts.clock, m_parts.messages, answers, ownerAllows);
    if (ownerNeed)
        outcome.need = std::move(ownerNeed);
    if (outcome.started && !m_live.opened(outcome.table))
        outcome.started = false;
    tableStarted(outcome);
    return outcome;
}

void TableDesk::tableStarted(const OpenOutcome& outcome) {
    if (!outcome.started)
        return;
    m_parts.forgetSession(outcome.table); // a table started anew starts without the pauses of before
    m_recovery.closeEarlierPayments(outcome.table);
    Q_EMIT clockWanted();
    m_parts.saveTables();
    QStringList details{m_parts.tableText(outcome.table)};
    // The time a table in use had counted is gone from the register: only this line keeps it.
    if (outcome.afresh)
        details.append(QStringLiteral("重新开台，原来已用%1秒").arg(outcome.wipedSeconds));
    m_parts.log.record(QStringLiteral("开台"), details);
}

ChangeOutcome TableDesk::ChangeTable(TableType type, int from, int to) {
    if (m_live.refusedWhileAway())
        return {};
    ChangeOutcome outcome = moveGuestsToTable(m_parts.tables, type, from, to, m_parts.messages);
    if (outcome.moved && !m_live.moved(from, to))
        outcome.moved = false;
    if (outcome.moved) {
        IntentOperation change;
        change.kind = IntentOperation::Kind::ChangeTable;
        change.table = from;
        change.to = to;
        change.start = m_parts.tables.grid().cellText(to, RegisterColumn::Start);
        change.key = QStringLiteral("换台|%1|%2|%3").arg(QString::number(from), QString::number(to), change.start);
        change.registerLanded = false;
        m_parts.beginIntent(change);
        // The pauses and the prepaid time go with the guests, as their start time does.
        if (m_parts.pricing.pauses.contains(from))
            m_parts.pricing.pauses.insert(to, m_parts.pricing.pauses.take(from));
        if (m_parts.pricing.packages.contains(from))
            m_parts.pricing.packages.insert(to, m_parts.pricing.packages.take(from));
        if (m_parts.ledger.isOpen() && (m_parts.pricing.pauses.contains(to) || m_parts.pricing.packages.contains(to)) &&
            !m_parts.sessions.MoveSession(from, to, m_parts.sessionStart(to)))
            m_parts.sessionNotSaved();
        if (m_parts.packageWarned.contains(from))
            m_parts.packageWarned.insert(to, m_parts.packageWarned.take(from));
        m_recovery.closeEarlierPayments(to);
        m_parts.saveTables();
        // The session goes on at the new table: its key there is the one its payment will have.
        const QDateTime start = m_parts.sessionStart(to);
        m_parts.log.recordKept(QStringLiteral("换台"),
                               {m_parts.tableText(from), QStringLiteral("到") + m_parts.tableText(to)},
                               {from, to, start.isValid() ? tableSessionKey(to, start) : QString()});
    }
    return outcome;
}

int TableDesk::AddTables(const AddTablesInput& input) {
    if (!m_staff.requireLogin() || m_live.refusedWhileAway())
        return 0;
    const int before = m_parts.tables.grid().rowCount();
    const int added = appendTables(m_parts.tables, input, m_parts.messages);
    // A check that failed, or a count of none, changed nothing: the file keeps its tables. (After
    // "重设", saving here would write an empty register over every table of the room.)
    if (added == 0)
        return 0;
    m_parts.tables.RefreshPictures();
    // A register that its file cannot hold could never be saved again: no opening, change of table
    // or checkout after it would reach the disk. The batch is taken back.
    if (const QString beyond = m_parts.tables.grid().fileBoundsRefusal(); !beyond.isEmpty()) {
        m_parts.tables.grid().setRowCount(before);
        m_parts.messages.inform(QStringLiteral("再添加%1张台，文件“%2”就放不下了（%3），这%1张台没有添加。")
                                    .arg(QString::number(added), TableRegister::fileName(), beyond));
        return 0;
    }
    m_parts.resetPending = false;
    const int last = m_parts.tables.tableCount();
    const int first = last - added + 1;
    if (!m_live.put(first, last))
        return 0;
    m_parts.saveTables();
    m_parts.log.record(
        QStringLiteral("添加"),
        {first == last ? QStringLiteral("第%1台").arg(first) : QStringLiteral("第%1台到第%2台").arg(first).arg(last),
         input.type, input.name, QStringLiteral("单价 ") + input.price, QStringLiteral("折率 ") + input.rate});
    return added;
}

DeskDone TableDesk::ResetRegister(const DeskAnswers& answers) {
    if (!m_staff.requireLogin())
        return {};
    if (const QString refusal = m_live.resetRefusal(); !refusal.isEmpty()) {
        m_parts.messages.inform(refusal);
        return {};
    }
    if (const int inUse = m_parts.tables.lastTableInUse(); inUse > 0) {
        m_parts.messages.inform(QStringLiteral("第%1台还在使用中，不能重设。请先给使用中的台结账。").arg(inUse));
        return {};
    }
    if (!answers.confirmed) {
        Message question{QStringLiteral("重设会清空屏幕上的全部%1张台。\r\n文件“%2”里的台不变，下次启动还在，直到下一"
                                        "次“添加”。\r\n是否重设？")
                             .arg(QString::number(m_parts.tables.tableCount()), TableRegister::fileName()),
                         MessageButtons::YesNo, MessageIcon::Question};
        question.defaultButton = MessageButton::No;
        return {false, DeskNeed::confirmation(std::move(question))};
    }
    const OwnerConsent consent = m_staff.ApproveByOwner(
        {QStringLiteral("重设"),
         QStringLiteral("清空屏幕上的全部%1张台").arg(QString::number(m_parts.tables.tableCount()))},
        answers);
    if (!consent.given)
        return {false, consent.need};
    const int tables = m_parts.tables.tableCount();
    m_parts.tables.reset();
    m_parts.resetPending = true;
    m_parts.log.record(QStringLiteral("重设"), {QStringLiteral("清空了屏幕上的%1张台").arg(tables)});
    return true;
}

} // namespace cuemora
