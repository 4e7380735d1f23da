/*
 * Keeps the desk's staff state in three parts: whether the setup page is unlocked (set by Login,
 * cleared by LockSetup), who stands on duty, and the shifts. Account and operator changes first
 * pass requireLogin, and operator changes also need the ledger open. After each change to the
 * roster, refreshRoster works out again whether operators are set, and ownerKeepsTheDesk may then
 * put the owner on duty. TakeDuty checks the owner against the account password and anyone else
 * against the operator store. Opening or closing a shift is refused while the live room reports
 * its server away.
 */
#include "room/staff_desk.h"

#include "common/amounts.h"
#include "common/typed_text.h"
#include "room/live_room.h"
#include "room/room_parts.h"

namespace cuemora {

namespace {

QString noLedgerForOperatorsMessage() {
    return QStringLiteral("数据库没有打开，收银员账号用不了");
}

QString notLoggedInMessage() {
    return QStringLiteral("还没有登陆，请先在“设置”页登陆");
}

} // namespace

StaffDesk::StaffDesk(RoomParts& parts, LiveRoom& live, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_live(live) {}

void StaffDesk::setRoster(const DeskRoster* roster) {
    m_parts.roster = roster;
}

const DeskRoster* StaffDesk::roster() const {
    return m_parts.roster;
}

QString StaffDesk::onDuty() const {
    return m_parts.onDuty();
}

// Callers only return on false; the operator has already been told here, so they add no message of
// their own.
bool StaffDesk::requireLogin() {
    if (m_loggedIn)
        return true;
    m_parts.messages.inform(notLoggedInMessage());
    return false;
}

// The account is the key of the setup page, name and password alike (the file keeps both
// scrambled): the operations log never holds what was typed for either.
bool StaffDesk::Login(const QString& name, const QString& password) {
    // Only LoggedIn goes on to record the login; Wrong and Unreadable each log the failure without
    // the typed name or password and return false.
    switch (m_parts.accounts.login(name, password)) {
    case LoginResult::LoggedIn:
        break;
    case LoginResult::Wrong:
        m_parts.log.record(QStringLiteral("登录失败"));
        m_parts.log.unrecorded().inform(AccountBook::loginFailedMessage());
        return false;
    case LoginResult::Unreadable:
        m_parts.log.record(QStringLiteral("登录失败"), {QStringLiteral("账号文件里没有能读出的账号")});
        m_parts.log.unrecorded().show(
            Message{m_parts.accounts.unreadableMessage(), MessageButtons::Ok, MessageIcon::Warning});
        return false;
    }
    m_parts.log.record(QStringLiteral("登录"));
    // unlocked() fires only when the desk goes from locked to unlocked, so logging in again while
    // unlocked records the login but emits nothing.
    if (!m_loggedIn) {
        m_loggedIn = true;
        Q_EMIT unlocked();
    }
    return true;
}

AccountChange StaffDesk::ChangeAccount(const QString& name, const QString& password, const QString& again) {
    // The caller gets back the same words requireLogin has just shown.
    if (!requireLogin())
        return {false, notLoggedInMessage()};
    // The two passwords are compared before backUp, so a mistyped repeat makes no backup and never
    // reaches the account book.
    if (password != again) {
        const QString differ = AccountBook::passwordsDifferMessage();
        m_parts.messages.inform(differ);
        return {false, differ};
    }
    // The backup runs before accounts.change, so it is made even when the change is then refused.
    m_parts.backUp();
    AccountChange change = m_parts.accounts.change(name, password, again);
    if (!change.changed) {
        m_parts.messages.show(Message{change.message, MessageButtons::Ok, MessageIcon::Warning});
        return change;
    }
    m_parts.log.record(QStringLiteral("修改账号"));
    m_parts.log.unrecorded().inform(change.message);
    return change;
}

void StaffDesk::LockSetup(LockReason reason) {
    // Locking a desk that is already locked writes no log entry and emits no locked().
    if (!m_loggedIn)
        return;
    m_loggedIn = false;
    m_parts.log.record(QStringLiteral("锁定"), {reason == LockReason::Hidden ? QStringLiteral("主窗口隐藏到通知区域")
                                                                             : QStringLiteral("长时间没有操作")});
    Q_EMIT locked();
}

bool StaffDesk::ownerApprovalRequired() const {
    // Until a room sets an operator account, nobody but the owner stands at the desk.
    return m_parts.roster && m_parts.roster->operatorsSet();
}

OwnerConsent StaffDesk::ApproveByOwner(const OwnerRequest& request, const DeskAnswers& answers, bool recordNow) {
    // With no roster, or no operators set, consent is given without asking and nothing is logged.
    if (!ownerApprovalRequired())
        return {true, {}};
    // With no answer yet, the request goes back as a DeskNeed so the caller can ask the owner and
    // call again with the answer.
    if (!answers.owner)
        return {false, {}, DeskNeed::owner(request)};
    OwnerConsent consent = CheckOwnerAnswer(m_parts.accounts, request, *answers.owner, m_parts.messages);
    // Only a given consent is logged, and only when recordNow is set; the reason is appended when
    // the owner gave one.
    if (consent.given && recordNow) {
        QStringList details{request.action, request.detail};
        if (!consent.reason.isEmpty())
            details.append(QStringLiteral("原因：") + consent.reason);
        m_parts.log.record(QStringLiteral("店长确认"), details);
    }
    return consent;
}

void StaffDesk::refreshRoster() {
    // Set only when the ledger is open and at least one operator is active; when it is not set,
    // nobody stays on duty.
    const bool set = m_parts.ledger.isOpen() && m_parts.operators.activeCount() > 0;
    if (!set)
        m_parts.desk.m_onDuty.clear();
    m_parts.desk.m_set = set;
}

void StaffDesk::ownerKeepsTheDesk(bool operatorsWereSet) {
    // The first operator is set up by the owner, logged in with the owner's password (the one 当班
    // asks of 店长): the desk stays the owner's, and the log names 店长, until the next start or
    // handover asks who stands at it, rather than the owner being asked at once to log in again.
    if (operatorsWereSet || !m_parts.desk.m_set || !m_parts.desk.m_onDuty.isEmpty())
        return;
    m_parts.desk.m_onDuty = ownerOperatorName();
    m_parts.log.record(QStringLiteral("当班"), {m_parts.desk.m_onDuty});
}

bool StaffDesk::dutyWanted() const {
    // True when operators are set but nobody has taken duty yet.
    return m_parts.roster && m_parts.roster->operatorsSet() && m_parts.roster->onDuty().isEmpty();
}

bool StaffDesk::checkOperatorPasswords(const QString& password, const QString& again) {
    if (password == again)
        return true;
    m_parts.messages.inform(operatorPasswordsDifferMessage());
    return false;
}

QString StaffDesk::operatorPasswordsDifferMessage() {
    // Not the account window's words: the owner's account is not what was being changed.
    return QStringLiteral("两次输入的密码不一样，收银员没有添加或修改。请把密码在两个框里再输入一次");
}

bool StaffDesk::AddOperator(const QString& name, const QString& password, const QString& again) {
    if (!requireLogin() || !checkOperatorPasswords(password, again))
        return false;
    if (!m_parts.ledger.isOpen()) {
        m_parts.messages.inform(noLedgerForOperatorsMessage());
        return false;
    }
    if (!m_parts.operators.Add(name, password, m_parts.clock.now())) {
        m_parts.messages.inform(m_parts.operators.refusal());
        return false;
    }
    m_parts.log.record(QStringLiteral("添加收银员"), {name.trimmed()});
    // wasSet is read before refreshRoster so that ownerKeepsTheDesk can tell a change from unset
    // to set.
    const bool wasSet = m_parts.desk.m_set;
    refreshRoster();
    ownerKeepsTheDesk(wasSet);
    Q_EMIT dutyChanged();
    return true;
}

bool StaffDesk::StopOperator(const QString& name) {
    return setOperatorStopped(name, true);
}

bool StaffDesk::ResumeOperator(const QString& name) {
    return setOperatorStopped(name, false);
}

bool StaffDesk::setOperatorStopped(const QString& name, bool stopped) {
    if (!requireLogin())
        return false;
    // A closed ledger stops the check before Stop or Resume is called, and the same test picks
    // which message to show.
    if (!m_parts.ledger.isOpen() || !(stopped ? m_parts.operators.Stop(name) : m_parts.operators.Resume(name))) {
        m_parts.messages.inform(m_parts.ledger.isOpen() ? m_parts.operators.refusal() : noLedgerForOperatorsMessage());
        return false;
    }
    m_parts.log.record(stopped ? QStringLiteral("停用收银员") : QStringLiteral("恢复收银员"), {name});
    // A stopped operator's duty ends with the account: the next one must log in.
    if (stopped && m_parts.desk.m_onDuty == name)
        m_parts.desk.m_onDuty.clear();
    const bool wasSet = m_parts.desk.m_set;
    refreshRoster();
    ownerKeepsTheDesk(wasSet);
    Q_EMIT dutyChanged();
    return true;
}

bool StaffDesk::ResetOperatorPassword(const QString& name, const QString& password, const QString& again) {
    if (!requireLogin() || !checkOperatorPasswords(password, again))
        return false;
    // A password reset does not change who is active, so the roster is not refreshed and
    // dutyChanged is not emitted.
    if (!m_parts.ledger.isOpen() || !m_parts.operators.ResetPassword(name, password)) {
        m_parts.messages.inform(m_parts.ledger.isOpen() ? m_parts.operators.refusal() : noLedgerForOperatorsMessage());
        return false;
    }
    m_parts.log.record(QStringLiteral("重设收银员密码"), {name});
    return true;
}

bool StaffDesk::TakeDuty(const QString& typedName, const QString& password) {
    const QString name = typedName.trimmed();
    // The owner is recognised by the trimmed name matching exactly and needs no open ledger; any
    // other name needs the ledger open.
    const bool owner = name == ownerOperatorName();
    const bool matches = owner ? m_parts.accounts.passwordMatches(password)
                               : (m_parts.ledger.isOpen() && m_parts.operators.Verify(name, password));
    if (!matches) {
        // The name only: what was typed as the password is never written anywhere.
        m_parts.log.record(QStringLiteral("当班登录失败"), {name});
        m_parts.log.unrecorded().inform(owner ? QStringLiteral("店长密码不对")
                                              : QStringLiteral("收银员或密码不对，或者这个收银员已经停用"));
        return false;
    }
    // Duty is taken even when no operators are set.
    m_parts.desk.m_onDuty = name;
    m_parts.log.record(QStringLiteral("当班"), {name});
    Q_EMIT dutyChanged();
    return true;
}

std::optional<Shift> StaffDesk::currentShift() {
    if (!m_parts.ledger.isOpen())
        return std::nullopt;
    return m_parts.shifts.current();
}

bool StaffDesk::OpenShift(const QString& floatText) {
    // refusedWhileAway tells the operator itself, so this only returns.
    if (m_live.refusedWhileAway())
        return false;
    if (!m_parts.ledger.isOpen()) {
        m_parts.messages.inform(QStringLiteral("数据库没有打开，不能开班"));
        return false;
    }
    const std::optional<qint64> amount = typedCash(floatText);
    // typedCash gives nullopt for text that is not an amount; an amount above kMostTypedFen gets
    // the amount refusal instead of the example hint.
    if (!amount || *amount > kMostTypedFen) {
        m_parts.messages.inform(amount ? amountRefusal(AmountKind::Price, QStringLiteral("备用金"), floatText.trimmed())
                                       : QStringLiteral("备用金请填金额，例如 500 或 200.5"));
        return false;
    }
    // With nobody on duty, the shift opens in the owner's name.
    const QString name = onDuty().isEmpty() ? ownerOperatorName() : onDuty();
    if (!m_parts.shifts.Open(name, *amount, m_parts.clock.now())) {
        m_parts.messages.inform(m_parts.shifts.refusal());
        return false;
    }
    m_parts.log.record(QStringLiteral("开班"), {name, QStringLiteral("备用金 ") + cashText(*amount)});
    Q_EMIT shiftChanged();
    return true;
}

std::optional<ShiftFigures> StaffDesk::currentShiftFigures() {
    const std::optional<Shift> open = currentShift();
    if (!open)
        return std::nullopt;
    return m_parts.shifts.Figures(*open, m_parts.clock.now());
}

std::optional<Shift> StaffDesk::CloseShift(const QString& countedText) {
    if (m_live.refusedWhileAway())
        return std::nullopt;
    // currentShift is also nullopt when the ledger is closed, so that case gets this same message.
    if (!currentShift()) {
        m_parts.messages.inform(QStringLiteral("现在没有开着的班"));
        return std::nullopt;
    }
    const std::optional<qint64> counted = typedCash(countedText);
    if (!counted || *counted > kMostTypedFen) {
        m_parts.messages.inform(
            counted ? amountRefusal(AmountKind::Price, QStringLiteral("实点现金"), countedText.trimmed())
                    : QStringLiteral("请填实点现金的金额，例如 586.5"));
        return std::nullopt;
    }
    // As at opening, an empty duty closes the shift in the owner's name.
    const QString closedBy = onDuty().isEmpty() ? ownerOperatorName() : onDuty();
    std::optional<Shift> closed = m_parts.shifts.Close(*counted, m_parts.clock.now(), closedBy);
    if (!closed) {
        m_parts.messages.inform(m_parts.shifts.refusal());
        return std::nullopt;
    }
    m_parts.log.record(QStringLiteral("交班"),
                       {closed->operatorName, QStringLiteral("应有现金 ") + cashText(closed->expectedCash),
                        QStringLiteral("实点现金 ") + cashText(closed->countedCash),
                        QStringLiteral("差额 ") + cashText(closed->difference)});
    // The handover: whoever comes next logs in before the desk goes on.
    if (m_parts.desk.m_set) {
        // Duty is cleared only when operators are set; without them the desk stays the owner's.
        m_parts.desk.m_onDuty.clear();
        Q_EMIT dutyChanged();
    }
    Q_EMIT shiftChanged();
    return closed;
}

Receipt StaffDesk::shiftReceipt(const Shift& shift, const QString& roomName, std::optional<qint64> counted) {
    ShiftReportInput input;
    input.roomName = roomName;
    input.operatorName = shift.operatorName;
    input.openedAt = shift.openedAt;
    // An open shift is reported as if it closed now, with its figures counted up to that moment.
    input.closedAt = shift.isOpen() ? m_parts.clock.now() : shift.closedAt;
    if (shift.isOpen()) {
        input.figures = m_parts.shifts.Figures(shift, input.closedAt);
    } else {
        // What the handover said, as it was kept: the figures are not computed again.
        input.figures.floatAmount = shift.floatAmount;
        input.figures.byMethod = shift.byMethod;
        input.figures.expectedCash = shift.expectedCash;
        const ShiftFigures now = m_parts.shifts.Figures(shift, shift.closedAt);
        input.figures.cashTaken = now.cashTaken;
        input.figures.cashTopUps = now.cashTopUps;
        input.figures.cashRefunds = now.cashRefunds;
        input.figures.changeGiven = now.changeGiven;
    }
    // A preview of an open shift with no count given takes the expected cash as counted, so it
    // shows a difference of zero.
    input.countedCash = shift.isOpen() ? counted.value_or(input.figures.expectedCash) : shift.countedCash;
    return shiftReport(input);
}

QList<Shift> StaffDesk::shiftsOfDay(const QDate& day) {
    // A closed ledger or an invalid day gives an empty list without asking the shift store.
    if (!m_parts.ledger.isOpen() || !day.isValid())
        return {};
    return m_parts.shifts.ShiftsOfDay(day);
}

} // namespace cuemora
