#pragma once

#include "accounts/account_book.h"
#include "accounts/owner_approval.h"
#include "common/asking.h"
#include "takings/receipt.h"
#include "takings/shift_cash.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace cuemora {

class LiveRoom;
class RoomParts;

// The staff's desk: the owner's account and the login of the setup page, what only the owner may
// allow, the operators (收银员) and who is on duty, and the shifts (班次) with their cash.
//
// Each routine tells the operator why it refused and records what it did in the operations log;
// neither a password nor anything made of one ever reaches the log.
class StaffDesk : public QObject {
    Q_OBJECT

public:
    StaffDesk(RoomParts& parts, LiveRoom& live, QObject* parent = nullptr);

    // --- The account -----------------------------------------------------------------------------

    bool loggedIn() const { return m_loggedIn; }
    // "进入": true when the typed account is the stored one; otherwise the operator is told why.
    // The first success emits unlocked().
    bool Login(const QString& name, const QString& password);
    // "修改": refused before a login, and when the new password's second typing (`again`) differs.
    // The operator is told how it went ("修改成功", or why not).
    AccountChange ChangeAccount(const QString& name, const QString& password, const QString& again);
    // Why the setup page locks again by itself.
    enum class LockReason { Hidden, Idle };
    // The setup page locks again: the next use of it asks for the login. Nothing happens when it is
    // locked already.
    void LockSetup(LockReason reason);
    // True once an operator has logged in; otherwise tells the operator to log in first.
    bool requireLogin();

    // --- What only the owner may allow ------------------------------------------------------------

    // Who stands at the desk (the operators of the room's database); none: the owner alone, as ever.
    // Every line of the operations log then names the operator on duty.
    void setRoster(const DeskRoster* roster);
    const DeskRoster* roster() const;
    // True while operator accounts (收银员) are set: then what only the owner may do asks the owner's
    // password, once for each action. With none set, the desk is the owner's, as it always was.
    bool ownerApprovalRequired() const;
    // What only the owner may allow, with the answers the window has asked: given at once when
    // ownerApprovalRequired() is false. Otherwise, without the owner's answer, not given and
    // `need` names what to ask the owner (nothing is told); with it, the answer is checked (a wrong
    // password or a missing reason told) and a consent recorded in the operations log as
    // "店长确认", with the reason where the request needs one. A routine that asks the owner
    // before its own question checks the answer on every call, and records it (`recordNow`) only
    // with the call that acts, so that a consent is recorded once, for what was done.
    OwnerConsent ApproveByOwner(const OwnerRequest& request, const DeskAnswers& answers, bool recordNow = true);

    // --- Operators (收银员) and who is on duty ---------------------------------------------------------

    // The setup page's "收银员": refused before a login, and when the password's second typing
    // (`again`) differs. The first operator set leaves the owner, who is logged in, on duty as 店长:
    // the next start or handover asks who stands at the desk.
    bool AddOperator(const QString& name, const QString& password, const QString& again);
    // The refusal of an operator's password typed differently the second time.
    static QString operatorPasswordsDifferMessage();
    bool StopOperator(const QString& name);
    bool ResumeOperator(const QString& name);
    bool ResetOperatorPassword(const QString& name, const QString& password, const QString& again);
    // Who is on duty (at start and at each handover): an operator who is not stopped, with the
    // operator's password, or the owner ("店长") with the owner's. A wrong password is told.
    bool TakeDuty(const QString& name, const QString& password);
    // The operator on duty as the records name them; empty while no operator account is set.
    QString onDuty() const;
    // Operator accounts are set and nobody is on duty yet: the desk must ask who is.
    bool dutyWanted() const;
    // Reads again whether operator accounts are set (after the database opened, after a change).
    void refreshRoster();

    // --- Shifts (班次) -----------------------------------------------------------------------------

    // The open shift; nothing when none is open or the database is not open.
    std::optional<Shift> currentShift();
    // 开班: the operator on duty ("店长" while no operator account is set) with the float typed in
    // 备用金. Refused with a message for a float that is no amount, while a shift is open, or
    // without the database.
    bool OpenShift(const QString& floatText);
    // What the drawer of the open shift should hold now.
    std::optional<ShiftFigures> currentShiftFigures();
    // 交班: the cash counted typed in; the shift is closed with its figures and the difference. While
    // operator accounts are set the duty ends with it: the next operator logs in (dutyWanted()).
    std::optional<Shift> CloseShift(const QString& countedText);
    // The shift report of a shift closed, headed by the room's name (the receipts' default when
    // empty). For the open shift: its figures now, with `counted` as the cash counted (the expected
    // cash while nothing is counted yet), as the 交班 window shows it before the handover.
    Receipt shiftReceipt(const Shift& shift, const QString& roomName = {}, std::optional<qint64> counted = {});
    // The shifts opened on the day; nothing without the database.
    QList<Shift> shiftsOfDay(const QDate& day);

Q_SIGNALS:
    // Who is on duty changed (TakeDuty), or the operator accounts did.
    void dutyChanged();
    // A shift was opened or closed.
    void shiftChanged();
    // An operator has logged in: the setup page opens.
    void unlocked();
    // The setup page has locked again (LockSetup).
    void locked();

private:
    // StopOperator and ResumeOperator: the login, the change, its log line, the roster read again.
    bool setOperatorStopped(const QString& name, bool stopped);
    // A password typed twice for an operator: refused, and told, when the two differ.
    bool checkOperatorPasswords(const QString& password, const QString& again);
    // After the operators changed on the setup page: see staff_desk.cpp.
    void ownerKeepsTheDesk(bool operatorsWereSet);

    RoomParts& m_parts;
    LiveRoom& m_live;
    bool m_loggedIn = false;
};

} // namespace cuemora
