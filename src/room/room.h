#pragma once

#include "room/asking.h"
#include "room/checkout_desk.h"
#include "room/member_desk.h"
#include "room/recovery_desk.h"
#include "room/room_parts.h"
#include "room/staff_desk.h"
#include "room/table_desk.h"

#include <QObject>
#include <QString>

#include <memory>

namespace cuemora {

class FileRoom;
class LiveRoom;
class ServerRoom;
struct LastSeen;
struct ServerAddress;

// The room: the composition of its parts and its desks. It opens the room (the data directory and
// its lock, the database, the backup, what the last run left), runs the clock, and carries the
// signals the windows follow. What the operator does is done by the desks (tables, checkout and
// sales, members, staff, recovery), each handed the parts it shares and the live room: the room's
// own files, or a room server (useServer) that several counters share.
//
// The windows are handed the Room, show its grids and call the desks' routines; they keep no data of
// their own. Every routine that changes what a file keeps runs in a desk, so that the change reaches
// its file, and records its operation in the day's operations log; every notice the operator is
// shown through messages() (a refusal, a warning) is recorded as it is shown, whoever shows it.
//
// The live state on disk: every change of a table's state saves "表格设置" at once, whole (see
// RoomParts::saveTables). The clock's seconds are not saved at each tick: after a crash the start
// time tells them (open()).
class Room : public QObject {
    Q_OBJECT

public:
    Room(const DataDirectory& data, const Clock& clock, MessageService& messages, QObject* parent = nullptr);
    ~Room() override;

    // The start-up, in this order: the data directory is claimed (a second Cuemora on it is
    // refused: false, and the program must end without touching a file) and checked for writing;
    // the temporary files of saves cut short are removed; the register is loaded and shows its
    // pictures; tables that came back in use are counted on; the goods are loaded; the account file
    // is made when there is none. A file that cannot be read is set aside or, when it cannot even
    // be moved, kept from being written over; every such finding is told to the operator.
    bool open();

    const DataDirectory& data() const { return m_parts.data; }
    const Clock& clock() const { return m_parts.clock; }
    // The operator's message boxes; the notices they show are recorded in the operations log.
    MessageService& messages() const { return m_parts.messages; }

    // How the owner is asked: the program's dialog, or a test's script. Without one, what only the
    // owner may allow is refused while operators are set.
    void setOwnerPrompt(OwnerPrompt* prompt) { m_ownerPrompt = prompt; }
    OwnerPrompt* ownerPrompt() const { return m_ownerPrompt; }
    // Calls a desk's routine that may need the operator's Yes or the owner's password, asking each
    // need between two calls (room/asking.h): `room.asking([&](const DeskAnswers& a) { return
    // room.memberDesk().StopMember(id, a); })`.
    template <typename Routine>
    auto asking(Routine&& routine) {
        return CallAsking(messages(), m_ownerPrompt, std::forward<Routine>(routine));
    }

    // --- The desks ---------------------------------------------------------------------------------

    TableDesk& tableDesk() { return m_tableDesk; }
    CheckoutDesk& checkoutDesk() { return m_checkoutDesk; }
    MemberDesk& memberDesk() { return m_memberDesk; }
    StaffDesk& staffDesk() { return m_staffDesk; }
    RecoveryDesk& recoveryDesk() { return m_recoveryDesk; }

    // --- The parts, for the windows to show and for the routines that only read them ------------------

    TableRegister& tables() { return m_parts.tables; }
    const TableRegister& tables() const { return m_parts.tables; }
    TakingsBook& takings() { return m_parts.takings; }
    GoodsStock& goods() { return m_parts.goods; }
    const GoodsStock& goods() const { return m_parts.goods; }
    SaleList& saleList() { return m_parts.sale; }
    const SaleList& saleList() const { return m_parts.sale; }
    // The room's database ("cuemora.db" beside the files): how bills were paid, members and their
    // stored value. Not open when it could not be (the operator was told at start): then a checkout
    // takes cash as it always did, and the other methods and the member page say why they cannot.
    LedgerDatabase& ledger() { return m_parts.ledger; }
    bool ledgerOpen() const { return m_parts.ledger.isOpen(); }
    MemberBook& members() { return m_parts.members; }
    PaymentBook& payments() { return m_parts.payments; }
    // The changes of table and the refusals, with who was on duty (the database's "desk_events").
    DeskEventBook& deskEvents() { return m_parts.deskEvents; }
    // The operators of the room's database. Without the database there are none.
    OperatorBook& operators() { return m_parts.operators; }
    ShiftBook& shifts() { return m_parts.shifts; }
    // The price rules and the pauses and prepaid time of the tables in use (TableDesk::pricing).
    const Pricing& pricing() const { return m_parts.pricing; }
    // The rows of checkouts and sales that met a full disk (or a day file that cannot be written),
    // kept until their day file takes them, and the cash payments the database could not take; the
    // main window shows them as pending.
    int pendingTakingsRows() const { return m_parts.pendingTakingsRows(); }

    // Why the program may not end now, or the empty text: a table in use, or takings that are
    // neither in their day file nor in the intent record (they would be lost with the program).
    QString exitRefusal() const;

    // --- The clock -------------------------------------------------------------------------------

    // True from the first opening of a table (or a table that came back in use at start) on; then
    // the program's one-second timer runs until the program ends (clockStarted() says when).
    bool clockRunning() const { return m_clockRunning; }
    // One tick of the timer: every table in use counts the whole seconds that passed on the steady
    // clock since the last counted one, normally 1; after a stall (a window blocked, the program
    // stopped) the seconds catch up, and a change of the wall clock changes nothing.
    void ClockTick();

    // --- The room on its server (several counters) ------------------------------------------------

    // Before open(): the room lives on the room server at `address`, and this counter is named
    // `counter` in its records (see ServerRoom).
    void useServer(const ServerAddress& address, const QString& counter);
    bool onServer() const { return m_server != nullptr; }
    // The server does not answer: what is on screen stays, and what would change money is refused
    // until it is back.
    bool serverAway() const;
    // The server as the banner names it (no password); empty in file mode.
    QString serverShown() const;
    // This counter's name on the server; empty in file mode.
    QString serverCounter() const;
    // Reads the room from the server again and shows it; false when it could not be read.
    bool ReadServer();

Q_SIGNALS:
    // Who is on duty changed (TakeDuty), or the operator accounts did.
    void dutyChanged();
    // A shift was opened or closed.
    void shiftChanged();
    // The one-second timer must run from now on.
    void clockStarted();
    // An operator has logged in: the setup page opens.
    void unlocked();
    // The count of pending takings rows changed (0: every row has landed).
    void pendingTakingsChanged(int rows);
    // The price rules or the packages on sale were set anew.
    void priceRulesChanged();
    // Table n was paused or resumed.
    void pauseChanged(int n);
    // Table n on prepaid time has 10 minutes left (ended false), or none (ended true): each once.
    void packageWarning(int n, bool ended);
    // The setup page has locked again (LockSetup).
    void locked();
    // The room server stopped answering (`reason` in the program's Chinese), or answers again (the
    // checkouts its loss cut off are settled and the room read anew right after).
    void serverLost(const QString& reason);
    void serverRestored();
    // The room was read again from its server: the register, the goods and the pauses may have
    // changed under the windows (another counter's opening, checkout, charge or sale).
    void roomChanged();

private:
    void startClock();
    void recoverTablesInUse();
    // The clock's sighting of the tables in use, for a restart after a crash (LastSeen); written
    // every kSeenEverySeconds while tables are in use, and at once after a step of the wall clock.
    void writeLastSeen();
    LastSeen readLastSeen() const;
    void watchWallClock(qint64 steadyMs);
    // The operations log's events that the database keeps too (换台, 拒绝), with the operator on
    // duty. Without the database nothing is kept but the line; a row the database does not take is
    // told once (again only after a row was taken since), and the desk goes on.
    void keepDeskEvent(const DeskEvent& event);
    // Brings the database's schema up to date after the backup has kept it as it was.
    void migrateLedger();
    LiveRoom& live();

    RoomParts m_parts;
    std::unique_ptr<FileRoom> m_files;
    std::unique_ptr<ServerRoom> m_server;
    // The live room the desks are handed: the files, or the server once useServer() chose it.
    class LiveRoomSwitch;
    std::unique_ptr<LiveRoomSwitch> m_live;
    StaffDesk m_staffDesk;
    RecoveryDesk m_recoveryDesk;
    TableDesk m_tableDesk;
    MemberDesk m_memberDesk;
    CheckoutDesk m_checkoutDesk;
    OwnerPrompt* m_ownerPrompt = nullptr;

    // The last desk event could not be kept in the database, and the operator has been told.
    bool m_deskEventFailing = false;
    // What start-up found of the database, told once the room's files are loaded.
    QString m_ledgerNotice;

    bool m_clockRunning = false;
    qint64 m_lastCountedMs = 0; // steady clock: the moment of the last second counted
    // The wall clock against the steady one at the last tick, to notice a step of the wall clock.
    qint64 m_watchedWallMs = 0;
    qint64 m_watchedSteadyMs = 0;
    bool m_watching = false;
    qint64 m_lastSeenSteadyMs = 0; // when the sighting was last written
};

} // namespace cuemora
