#pragma once

#include "accounts/account_book.h"
#include "accounts/owner_approval.h"
#include "checkout/tariff.h"
#include "common/data_directory.h"
#include "common/messages.h"
#include "goods/goods_stock.h"
#include "goods/sale_list.h"
#include "ledger/desk_event_book.h"
#include "ledger/ledger_database.h"
#include "ledger/member_book.h"
#include "ledger/operator_book.h"
#include "ledger/payment_book.h"
#include "ledger/price_rule_book.h"
#include "ledger/shift_book.h"
#include "room/daily_backup.h"
#include "room/instance_lock.h"
#include "room/intent_record.h"
#include "room/operations_log.h"
#include "room/room_server.h"
#include "tables/table_register.h"
#include "takings/takings_book.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

namespace cuemora {

// What every desk of the room shares: the room's files and books as the start-up opened them, and
// the few notes that every desk writes the same way (the register's save, the intent record, the
// operations log, the day's backup). One instance, owned by Room; each desk is handed it with the
// other desks it calls. Nothing here shows a window or decides what the operator may do: the desks
// do.
class RoomParts {
public:
    RoomParts(const DataDirectory& data, const Clock& clock, MessageService& messages);

    DataDirectory data;
    // The desk's clock; on a room server, moved onto the server's (see ServerTimeClock).
    ServerTimeClock clock;
    OperationsLog log;
    // Every routine shows its notices here, so that they are recorded; the few that are no refusal,
    // or whose operation records its own line, go to log.unrecorded().
    MessageService& messages;
    InstanceLock lock;
    TableRegister tables;
    Pricing pricing;
    // The last warning given for each table on prepaid time: 1 the ten minutes, 2 the end.
    QHash<int, int> packageWarned;
    TakingsBook takings;
    GoodsStock goods;
    SaleList sale;
    AccountBook accounts;
    DailyBackup backup;
    IntentRecord intents;
    LedgerDatabase ledger;
    MemberBook members{ledger};
    PaymentBook payments{ledger, members};
    PriceRuleBook priceRules{ledger};
    SessionBook sessions{ledger};
    DeskEventBook deskEvents{ledger};
    OperatorBook operators{ledger};
    ShiftBook shifts{ledger};

    // The desk's own roster: the operators of the database and who took the duty. A test may set
    // another (Room::setRoster).
    class Roster : public DeskRoster {
    public:
        bool operatorsSet() const override { return m_set; }
        QString onDuty() const override { return m_set ? m_onDuty : QString(); }
        bool m_set = false;
        QString m_onDuty;
    };
    Roster desk;
    const DeskRoster* roster = &desk;
    // The operator on duty as the records name them; empty while no operator account is set.
    QString onDuty() const { return roster ? roster->onDuty() : QString(); }

    // Tells this run's keys (sales, top-ups) from those of a run before a kill.
    QString runTag;
    int intentSerial = 0; // makes each cash sale's key its own

    // "第3台（3号大厅）", as the operations log names a table; "第N台" alone for no table of the
    // register.
    QString tableText(qint64 n) const;
    // The start of table n's session as the register holds it (invalid when it cannot be read).
    QDateTime sessionStart(int n) const;
    // A table freed: its pauses and its prepaid time are done with.
    void forgetSession(qint64 n);
    // A change of a session the database did not take is told once, and the desk goes on.
    void sessionNotSaved();

    // --- The register on disk --------------------------------------------------------------------

    // Writes the register to "表格设置": every change of a table's state saves it at once, whole,
    // through the save that replaces the file only when every byte has landed. A failure is told
    // once, with the system's reason, and the save is tried again at the next change.
    void saveTables();
    // The register file could be neither read nor moved aside at start: it is never written over.
    bool tablesKeptAside = false;
    // "重设" emptied the screen and no "添加" has followed: the file keeps the last room.
    bool resetPending = false;
    // The last save of the register failed and the operator has been told.
    bool saveFailing = false;
    // Everything of the last change has landed: the register saved, no takings row waiting.
    bool landed() const { return !saveFailing && !tablesKeptAside && !resetPending && takings.pendingRowCount() == 0; }

    // --- The intent record -----------------------------------------------------------------------

    // Notes an operation in the intent record before its files change. Empty when the record holds
    // it (or is no file of ours, told at the start, and never will); otherwise why the disk refused
    // it. A record that cannot be written is told once in the log, and the operation goes on.
    QString beginIntent(const IntentOperation& operation);
    // Takes what has landed out of the intent record, and tells the windows of pending takings.
    void settleIntents();
    // Takes the operation of that key out of the intent record: it was begun and then refused
    // before any of its files changed.
    void dropIntent(const QString& key);
    // The database refused the payment of a cash checkout or sale: the cash is taken, and the payment
    // waits in the intent record (`op`, noted again) until the database takes it; the log says why.
    void keepPaymentPending(IntentOperation& op, const QString& reason);
    // Records the payment of a checkout or a sale in the database, after noting `op` (with the payment
    // in it) in the intent record. Cash is taken all the same when the database refuses it, as the
    // desk always took it: its payment waits in the intent record (the pending bar counts it) until the
    // database takes it, or, with parts the database will never take, is dropped (`payment` reset)
    // and the takings rows alone keep the cash. Any other method must not be taken unrecorded: false,
    // the operation taken out of the record and the operator told.
    bool recordPayment(IntentOperation& op, std::optional<Payment>& payment, bool cashOnly);
    // The cash payments waiting for the database; with `rowsLanded`, only those whose takings rows
    // are in their day file.
    int pendingPayments(bool rowsLanded = false) const;
    // The rows of checkouts and sales that met a full disk, and the cash payments the database could
    // not take: a checkout whose row and payment both wait counts once.
    int pendingTakingsRows() const { return takings.pendingRowCount() + pendingPayments(true); }
    // Called when the count of pending takings rows changed (0: every row has landed).
    std::function<void(int)> pendingChanged;

    // Copies the data files into today's backup folder. A failure is told once, until a backup
    // succeeds again, and never stops what the operator is doing.
    void backUp();

private:
    bool m_intentFailing = false; // the intent record could not be written, and the log says so
    int m_pendingShown = 0;       // the count of pending rows the windows were last told
    bool m_backupFailing = false;
    bool m_sessionSaveFailing = false;
};

} // namespace cuemora
