#pragma once

#include "accounts/account_book.h"
#include "accounts/owner_approval.h"
#include "checkout/checkout.h"
#include "checkout/tariff.h"
#include "common/clock.h"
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
#include "payments/payment_entry.h"
#include "room/daily_backup.h"
#include "room/instance_lock.h"
#include "room/intent_record.h"
#include "room/operations_log.h"
#include "room/recovery.h"
#include "room/room_server.h"
#include "tables/table_change.h"
#include "tables/table_lists.h"
#include "tables/table_opening.h"
#include "tables/table_register.h"
#include "tables/table_setup.h"
#include "takings/shift_cash.h"
#include "takings/takings_book.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace cuemora {

// The room: the one owner of its data. It holds the register of the tables, the day's takings,
// the goods stock, the list of goods being sold and the account, all built from the data
// directory, the clock and the message service that main() (or a test) hands it. The windows are
// handed the Room, show its grids and call its routines; they keep no data of their own.
//
// The rule of its interface: every routine that changes what a file keeps runs here, so that the
// change reaches its file, and every such routine takes the texts of the boxes and shows its own
// messages. Routines that only read (the lists of tables, the charge, the change, finding goods)
// are the free functions of their subsystems, run on tables(), goods() and saleList().
//
// The live state on disk: every change of a table's state (opening it, changing tables, charging
// goods to it, its checkout, an edit of the register in place, adding tables) saves "表格设置" at
// once, whole, through the same save that replaces the file only when every byte has landed. The
// clock's seconds are not saved at each tick: after a crash the start time tells them (open()).
//
// What was done at the desk is written, one line an operation, to the operations log of the day
// (OperationsLog): each routine here records its own operation once it is done, and every notice the
// operator is shown through messages() (a refusal, a warning) is recorded as it is shown, whoever
// shows it. A line that cannot be written stops nothing.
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

    const DataDirectory& data() const { return m_data; }
    const Clock& clock() const { return m_clock; }
    // The operator's message boxes; the notices they show are recorded in the operations log.
    MessageService& messages() const { return m_messages; }

    // The parts, for the windows to show and for the routines that only read them.
    TableRegister& tables() { return m_tables; }
    const TableRegister& tables() const { return m_tables; }
    TakingsBook& takings() { return m_takings; }
    GoodsStock& goods() { return m_goods; }
    const GoodsStock& goods() const { return m_goods; }
    SaleList& saleList() { return m_sale; }
    const SaleList& saleList() const { return m_sale; }
    // The room's database ("cuemora.db" beside the files): how bills were paid, members and their
    // stored value. Not open when it could not be (the operator was told at start): then a checkout
    // takes cash as it always did, and the other methods and the member page say why they cannot.
    LedgerDatabase& ledger() { return m_ledger; }
    bool ledgerOpen() const { return m_ledger.isOpen(); }
    MemberBook& members() { return m_members; }
    PaymentBook& payments() { return m_payments; }
    // The changes of table and the refusals, with who was on duty (the database's "desk_events").
    DeskEventBook& deskEvents() { return m_deskEvents; }
    // The price rules, and the pauses and prepaid time of the tables in use, that every charge of
    // a table reads (through the register). No rule: every table is charged by its price and rate.
    const Pricing& pricing() const { return m_pricing; }
    // "保存规则" of the setup page: the rules are the room's from the next charge on, kept in the
    // room's database (a restart keeps them) and written in the operations log with what changed.
    // The setup page asks for the login before. Without the database the rules hold for this run only, and the
    // operator is told so; false when the database refused them (nothing changed then).
    bool SetPriceRules(const TariffBook& rules);

    // --- The clock -------------------------------------------------------------------------------

    // True from the first opening of a table (or a table that came back in use at start) on; then
    // the program's one-second timer runs until the program ends (clockStarted() says when).
    bool clockRunning() const { return m_clockRunning; }
    // One tick of the timer: every table in use counts the whole seconds that passed on the steady
    // clock since the last counted one, normally 1; after a stall (a window blocked, the program
    // stopped) the seconds catch up, and a change of the wall clock changes nothing.
    void ClockTick();

    // --- Tables ----------------------------------------------------------------------------------

    // "开    台": the table picked from the list of free tables (its number, -1 for none).
    OpenOutcome OpenFreeTable(TableType type, int chosen);
    // "输号开台": the table whose number is typed.
    OpenOutcome OpenTableByNumber(const QString& typed);
    // "换台": the guests of table `from` go to the free table `to`.
    ChangeOutcome ChangeTable(TableType type, int from, int to);
    // "暂停": the clock of table n stands from now until "继续", and the time paused is not charged.
    // Refused with a message for a table that is not in use or is paused already.
    bool PauseTable(int n);
    // "继续": the clock of the paused table n runs again.
    bool ResumeTable(int n);
    // The one key and button for both: pauses a table that plays, resumes a paused one.
    bool TogglePause(int n);
    bool isPaused(int n) const { return m_pricing.isPaused(n); }
    // "套餐开台": opens the table whose number is typed, as "输号开台" does, on prepaid time: the
    // package's minutes at its price, the time beyond by the rules. A package of no minutes is
    // refused with a message.
    OpenOutcome OpenTableOnPackage(const QString& typed, const Package& package);
    // --- The room on its server (several counters) ------------------------------------------------

    // Before open(): the room lives on the room server at `address`, and this counter is named
    // `counter` in its records. The data directory still holds this counter's own files (its
    // operations log, its copy of the register, the takings it took, its backups); the tables in
    // use, the goods and their stock, and the room's database are the server's.
    void useServer(const ServerAddress& address, const QString& counter);
    bool onServer() const { return m_server != nullptr; }
    // The server does not answer: what is on screen stays, and what would change money is refused
    // until it is back.
    bool serverAway() const { return m_server && m_server->away(); }
    // The server as the banner names it (no password); empty in file mode.
    QString serverShown() const { return m_server ? m_server->address().shown() : QString(); }
    // This counter's name on the server; empty in file mode.
    QString serverCounter() const { return m_server ? m_server->counter() : QString(); }
    // Reads the room from the server again and shows it; false when it could not be read.
    bool ReadServer();

    // Why the program may not end now, or the empty text: a table in use, or takings that are
    // neither in their day file nor in the intent record (they would be lost with the program).
    QString exitRefusal() const;

    // --- The setup page: refused with a message until an operator has logged in ------------------

    // "添加": appends the batch; the register is saved only when tables were added.
    int AddTables(const AddTablesInput& input);
    // "重设": after a Yes (the default is No), empties the register on screen, never while a table
    // is in use. The file keeps the tables of the last save until the next "添加" that adds tables,
    // and nothing is saved in between: that is how a room is defined afresh.
    bool ResetRegister();
    // "统计": the takings of the day the query names, with the total row.
    bool ShowDayTotals(const QString& query);
    // True once an operator has logged in; otherwise tells the operator to log in first.
    bool requireLogin();
    // Whether the operator may start to edit the register's cell in place (the views ask before an
    // editor opens; the edit is asked again when it lands). What a table is, is the setup page's
    // business: without a login no cell opens. The price and the rate of a table in use stay as
    // they are, since the whole session played so far would be charged at the new ones; only a
    // price or rate that no checkout can charge by may be put right. A refusal is told.
    bool mayEditInPlace(int row, int column);

    // --- Checkout, goods and sales ---------------------------------------------------------------

    // "结账": asks; on Yes checks that the bill is still the table's (CheckCheckoutStillCurrent),
    // then records the takings row of today, frees the table and saves the register. Whatever the
    // result every row shows its picture again. True (as a truth value) when recorded.
    //
    // `payment` is how the bill is paid: cash alone (the default, all its boxes empty but the cash
    // handed over) checks out exactly as it always did. Any other method needs the room's database.
    // With the database open the payment is written into the intent record with the checkout, then
    // recorded in the database keyed by the table's session (its number and start), then the takings
    // row is written: a checkout finished again at the start after a kill, or retried, is never
    // recorded or debited twice. With a member's card named, the bill is the member's price
    // (memberTablePrice) and that is the total of the takings row.
    CheckoutOutcome ConfirmCheckout(const ConfirmInput& input, const PaymentTexts& payment = {});
    // Why the payment cannot be taken for this bill (told to the operator, true), or false when it
    // can: the window keeps itself open then, for the operator to mend the boxes.
    bool PaymentRefused(const ConfirmInput& input, const PaymentTexts& payment);
    // How the days from `first` to `last` were paid, from the database; nothing when it is not open.
    std::optional<MethodTotals> methodTotals(const QDate& first, const QDate& last);
    // The same for the day a day text names ("2013年5月20日"); nothing for a text that names no day.
    std::optional<MethodTotals> methodTotals(const QString& day);
    // The payment of the last checkout recorded, for its receipt; nothing when it was not recorded.
    const std::optional<Payment>& lastPayment() const { return m_lastPayment; }
    // The member a card number names, found exactly; nothing for an empty or unknown number.
    std::optional<Member> memberByCard(const QString& card);
    // What the 会员卡 box of a checkout or a sale says of the card typed: the member and the
    // member's price beside the normal one, or why there is none (empty for no card); and what the
    // card pays when its amount box is still empty: the member's price, where a card in use holds it.
    struct MemberCardNote {
        QString text;
        std::optional<Fen> cardPays;
    };
    MemberCardNote memberCardNote(const QString& card, Fen normal, Fen memberPrice);
    // The bill of the checkout as the member pays it, with the member's rates (a 共付 lowered by hand
    // below it is kept); the total as it is when no member is named.
    Fen checkoutTotal(const ConfirmInput& input, const PaymentTexts& payment);
    // The checkout window closed without "结账": nothing is recorded, and every row shows its
    // picture again, as after the answer No.
    void CancelCheckout();
    // Loads the goods file (GoodsStock::ReloadGoods: nothing is built anew while the stock is what
    // the file holds).
    void ReloadGoods();
    // "删除": removes every goods row of that name (on screen, until "保存数据"); while operators
    // are set, only with the owner's consent. False when nothing was removed.
    bool DeleteGoods(const QString& name);
    // "保存数据".
    bool SaveGoods();
    // "结账" of the cash sale: every entry of the sale list into today's takings.
    //
    // `texts` is how the sale is paid, as at a table's checkout: cash alone (the default) sells
    // exactly as it always did. With the room's database open the payment is written into the
    // intent record with the sale, then recorded in the database under a "sale:..." key of its own,
    // then the takings rows are written. With a member's card named, each entry is sold at the
    // level's rate on goods (each row rounded to the fen, so that the rows add up to what was paid).
    // False when the rows did not reach the file, or when the payment was refused (told; nothing
    // recorded: check SalePaymentRefused first to keep the sale on screen).
    bool CashCheckout(const CashPayment& payment = {}, const PaymentTexts& texts = {});
    // Why the sale cannot be paid so (told to the operator, true), or false when it can.
    bool SalePaymentRefused(const PaymentTexts& texts);
    // The sale's total as the member the card names pays it; the list's total with no member.
    Fen saleTotal(const PaymentTexts& texts);
    // "记录": the sale list onto the account of table `chosen` (-1 for none); saves the register.
    bool ChargeToTable(int chosen);
    // The end of a sale: the list emptied and the goods loaded again.
    void EndSale();

    // --- Members (the member page, behind the login; room_members.cpp) ---------------------------

    // Each routine tells the operator why it refused (the database not open, a box that reads as
    // nothing, what MemberBook refuses) and records what it did in the operations log. The operator
    // on duty is the ledger row's "who".
    std::optional<qint64> AddMember(const MemberInput& input);
    bool ChangeMember(qint64 id, const MemberInput& input);
    // Asks first: a stopped member cannot pay or top up, and stays on the page with the balance.
    bool StopMember(qint64 id);
    // The amount and bonus boxes as readTopUp reads them ("充1000送200" among them).
    bool TopUpMember(qint64 id, const QString& amount, const QString& bonus);
    // Principal only, asked first with the bonus that goes with it; while operators are set, only
    // with the owner's consent and a reason. The ledger row names the operator on duty and carries
    // the note and the owner's reason.
    bool RefundMember(qint64 id, const QString& amount, const QString& note = {});
    std::optional<qint64> AddMemberLevel(const QString& name, const QString& timeRate, const QString& goodsRate);

    // --- Takings the disk has not taken yet ------------------------------------------------------

    // The rows of checkouts and sales that met a full disk (or a day file that cannot be written),
    // kept until their day file takes them; the main window shows them as pending.
    // Cash payments the database could not take count too (they wait in the intent record): a
    // checkout whose row and payment both wait counts once.
    int pendingTakingsRows() const { return m_takings.pendingRowCount() + pendingPayments(true); }
    // The cash payments waiting for the database; with `rowsLanded`, only those whose takings rows
    // are in their day file.
    int pendingPayments(bool rowsLanded = false) const;
    // The operator's "重试": writes the pending rows and says how it went. True when none is left.
    bool RetryPendingTakings();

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

    // --- What only the owner may allow ------------------------------------------------------------

    // How the owner is asked: the program's dialog, or a test's script. Without one, what only the
    // owner may allow is refused while operators are set.
    void setOwnerPrompt(OwnerPrompt* prompt) { m_ownerPrompt = prompt; }
    // Who stands at the desk (the operators of the room's database); none: the owner alone, as ever.
    // Every line of the operations log then names the operator on duty.
    void setRoster(const DeskRoster* roster) { m_roster = roster; }
    const DeskRoster* roster() const { return m_roster; }
    OwnerPrompt* ownerPrompt() const { return m_ownerPrompt; }
    // True while operator accounts (收银员) are set: then what only the owner may do asks the owner's
    // password, once for each action. With none set, the desk is the owner's, as it always was.
    bool ownerApprovalRequired() const;
    // Asks the owner when ownerApprovalRequired(): the consent (with the reason where the request
    // needs one) is recorded in the operations log as "店长确认". Given at once when no operator is
    // set.
    OwnerConsent ApproveByOwner(const OwnerRequest& request);

    // --- Operators (收银员) and who is on duty ---------------------------------------------------------

    // The operators of the room's database. Without the database there are none: the desk is the
    // owner's, as it always was.
    OperatorBook& operators() { return m_operators; }
    // The setup page's "收银员": refused before a login, and when the password's second typing
    // (`again`) differs. Neither the password nor anything made of it reaches the operations log.
    // The first operator set leaves the owner, who is logged in, on duty as 店长: the next start or
    // handover asks who stands at the desk.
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
    QString onDuty() const { return m_roster ? m_roster->onDuty() : QString(); }
    // Operator accounts are set and nobody is on duty yet: the desk must ask who is.
    bool dutyWanted() const;

    // --- Shifts (班次) -----------------------------------------------------------------------------

    ShiftBook& shifts() { return m_shifts; }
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
    // --- On a room server (room_on_server.cpp) ---
    // At start, in place of the files' register and goods: false (told) when the room cannot be
    // had from the server, and then the program must end.
    bool openOnServer();
    // Refuses (told) what would change the room while the server is away; false when it is there.
    bool refusedWhileAway();
    // The server's side of an opening the register has just made: false, the table shown as the
    // server has it and the operator told, when the server did not record it.
    bool openedOnServer(int n);
    bool movedOnServer(int from, int to);
    // The takings rows of a sale as the server's goods lines, each with the amount the desk charges
    // for it; nullopt (told) for a quantity that is no whole number of units.
    std::optional<QList<GoodsLine>> saleLines(const QList<TakingsRow>& rows);
    bool chargedOnServer(int n);
    // `rows` are the sale's takings rows as this counter records them (at a member's rate).
    bool soldOnServer(const QList<TakingsRow>& rows);
    // The checkout of table n's session on the server, before its takings row is written here.
    // `gone` is set when the session is no longer open on the server (another counter's checkout).
    // `payment` is how the bill is paid (kept with a checkout whose fate is not known, to be
    // recorded with it once the server says it was).
    // `intent` is the checkout as the intent record notes it before the request is sent; the
    // request goes into it, so that a start after a kill can ask the server what became of it.
    bool checkedOutOnServer(int n, const ConfirmInput& recorded, const std::optional<Payment>& payment, bool* gone,
                            IntentOperation intent);
    // The server's checkout of `request`, with `payment` recorded in its transaction.
    StoreReply checkOutOnServer(const CheckoutRequest& request, const std::optional<Payment>& payment);
    // At start: a checkout on the server that the last run noted and never heard of, sent again;
    // false when the server could not say, and the checkout waits for its return.
    bool finishServerIntent(IntentOperation* op, QStringList* finished, QStringList* unsure);
    // What became of checkouts whose reply the server never gave, told once the server is back.
    void settleUncertainCheckouts();
    // Puts tables first to last of the register on the server (after "添加" or an edit in place);
    // false (told, and the room read again) when the server did not take them.
    bool putOnServer(int first, int last);
    void serverLostNow(const QString& reason);
    void serverBack();
    QString serverKey(const QString& what) const;
    // At start: every operation the last run left in the intent record is finished (or, where its
    // files show neither its before nor its after, named to the operator), before the tables that
    // came back in use are counted.
    void finishIntents();
    // Notes an operation in the intent record before its files change; a record that cannot be
    // written is told once, and the operation goes on.
    // Empty when the record holds it (or is no file of ours, told at the start, and never will);
    // otherwise why the disk refused it.
    QString beginIntent(const IntentOperation& operation);
    // Takes what has landed out of the intent record, and tells the windows of pending takings.
    void settleIntents();
    // The database refused the payment of a cash checkout or sale: the cash is taken, and the payment
    // waits in the intent record (`op`, noted again) until the database takes it; the log says why.
    void keepPaymentPending(IntentOperation& op, const QString& reason);
    // Offers every waiting payment to the database again; true when none is left waiting.
    bool retryPendingPayments();
    // Takes the operation of that key out of the intent record: it was begun and then refused
    // before any of its files changed.
    void dropIntent(const QString& key);
    // The clock's sighting of the tables in use, for a restart after a crash (LastSeen); written
    // every kSeenEverySeconds while tables are in use, and at once after a step of the wall clock.
    void writeLastSeen();
    LastSeen readLastSeen() const;
    void watchWallClock(qint64 steadyMs);
    // After an opening: the clock runs, the register is saved and the opening recorded.
    void tableStarted(const OpenOutcome& outcome);
    void recoverTablesInUse();
    // At start: the rules from the database, and the pauses and prepaid time of every table that
    // came back in use, found by its session (its number and the register's start time).
    void loadPriceRules();
    void loadSessions();
    // The start of table n's session as the register holds it (invalid when it cannot be read).
    QDateTime sessionStart(int n) const;
    // A change of a session the database did not take is told once, and the desk goes on.
    void sessionNotSaved();
    // The operations log's events that the database keeps too (换台, 拒绝), with the operator on
    // duty. Without the database nothing is kept but the line; a row the database does not take is
    // told once (again only after a row was taken since), and the desk goes on.
    void keepDeskEvent(const DeskEvent& event);
    // Tells, once each, of tables on prepaid time that reach 10 minutes left or the end.
    void warnOfPackages();
    // A table freed: its pauses and its prepaid time are done with.
    void forgetSession(qint64 n);
    bool checkEditInPlace(int row, int column, const QString& text);
    void registerEditedInPlace(int row, int column, const QString& before);
    // "第3台（3号大厅）", as the operations log names a table; "第N台" alone for no table of the
    // register.
    QString tableText(qint64 n) const;
    // Writes the register to "表格设置"; see the class comment. A failure is told once, with the
    // system's reason, and the save is tried again at the next change.
    void saveTables();
    // Copies the data files into today's backup folder. A failure is told once, until a backup
    // succeeds again, and never stops what the operator is doing.
    void backUp();
    // Opens the room's database before the day's first backup; a file set aside, a newer database or
    // one that cannot be opened is told to the operator, and the program goes on without it.
    void openLedger();
    // Brings the database's schema up to date after the backup has kept it as it was.
    void migrateLedger();
    // The payment of table n's checkout as the database keeps it, or a refusal in `why`.
    std::optional<Payment> checkoutPayment(const ConfirmInput& input, const PaymentTexts& texts, QString* why);
    // The payment the database holds of the session table n is in use with, whose checkout never
    // finished (a full disk, then a kill): that session is paid. Nothing in server mode, where the
    // checkout and its payment are one transaction of the server's.
    std::optional<Payment> paidSession(int n);
    // The payments of the sessions of table n that began in the second its register start names, in
    // the order they were paid (the key, then "#2", "#3"...).
    QList<Payment> paymentsOfThisStart(int n);
    // Finishes the checkout of a session paid already: its takings row (unless its day file holds
    // it), the table freed and saved, the payment marked finished. The payment as the operator is
    // told it ("共付40.07元（会员卡 40.07元），付款时间...").
    QString finishPaidSession(const Payment& paid);
    // At start, after the intents: every payment whose checkout did not finish is finished, and named.
    void finishPaidSessions();
    // A session starts on table n: payments of earlier sessions that began in the same second are
    // finished ones.
    void closeEarlierPayments(int n);
    void markFinishedIfLanded(const QString& sessionKey);
    // False, and the operator told, when the database is not open.
    bool membersAvailable();
    // The member the payment names, checked for what the card pays: nothing in `why` when no card
    // is named or the card can pay; the member found in `member`.
    void checkMember(const PaymentTexts& texts, std::optional<Member>* member, QString* why);
    // The sale list's takings rows, at the member's rate on goods when `member` has a level.
    QList<TakingsRow> saleRows(const std::optional<Member>& member);
    // The payment of the cash sale, or a refusal in `why`; `rows` gets the takings rows it pays.
    std::optional<Payment> salePayment(const PaymentTexts& texts, QList<TakingsRow>* rows, QString* why);

    DataDirectory m_data;
    // The desk's clock; on a room server, moved onto the server's (see ServerTimeClock).
    ServerTimeClock m_clock;
    OperationsLog m_log;
    // Every routine shows its notices here, so that they are recorded; the few that are no refusal,
    // or whose operation records its own line, go to m_log.unrecorded().
    MessageService& m_messages;
    InstanceLock m_lock;
    TableRegister m_tables;
    Pricing m_pricing;
    // The last warning given for each table on prepaid time: 1 the ten minutes, 2 the end.
    QHash<int, int> m_packageWarned;
    TakingsBook m_takings;
    GoodsStock m_goods;
    SaleList m_sale;
    AccountBook m_accounts;
    DailyBackup m_backup;
    IntentRecord m_intents;
    LedgerDatabase m_ledger;
    MemberBook m_members{m_ledger};
    PaymentBook m_payments{m_ledger, m_members};
    PriceRuleBook m_priceRuleBook{m_ledger};
    SessionBook m_sessions{m_ledger};
    DeskEventBook m_deskEvents{m_ledger};
    // The last desk event could not be kept in the database, and the operator has been told.
    bool m_deskEventFailing = false;
    // What start-up found of the database, told once the room's files are loaded.
    QString m_ledgerNotice;
    bool m_sessionSaveFailing = false;
    OperatorBook m_operators{m_ledger};
    ShiftBook m_shifts{m_ledger};
    // The desk's own roster: the operators of the database and who took the duty. A test may set
    // another (setRoster).
    class Roster : public DeskRoster {
    public:
        bool operatorsSet() const override { return m_set; }
        QString onDuty() const override { return m_set ? m_onDuty : QString(); }
        bool m_set = false;
        QString m_onDuty;
    };
    Roster m_desk;
    // Reads again whether operator accounts are set (after the database opened, after a change).
    void refreshRoster();
    // StopOperator and ResumeOperator: the login, the change, its log line, the roster read again.
    bool setOperatorStopped(const QString& name, bool stopped);
    // A password typed twice for an operator: refused, and told, when the two differ.
    bool checkOperatorPasswords(const QString& password, const QString& again);
    // After the operators changed on the setup page: see room.cpp.
    void ownerKeepsTheDesk(bool operatorsWereSet);
    OwnerPrompt* m_ownerPrompt = nullptr;
    const DeskRoster* m_roster = &m_desk;
    std::optional<Payment> m_lastPayment;

    // The sessions whose checkout the intent record decided at this start (finished, or told as
    // unsure): their payments are not looked at again.
    QSet<QString> m_checkoutsFinishedAtStart;

    std::unique_ptr<RoomServer> m_server;
    // The open session of each table in use, as the last read of the server found them.
    QHash<int, qint64> m_serverSessions;
    // Checkouts sent whose reply was lost (the session, and what would have been recorded here).
    struct UncertainCheckout {
        int table = 0;
        ConfirmInput recorded;
        CheckoutRequest request;
        std::optional<Payment> payment;
        IntentOperation intent;
    };
    QHash<qint64, UncertainCheckout> m_uncertain;
    bool m_serverReadFailing = false;

    bool m_clockRunning = false;
    qint64 m_lastCountedMs = 0; // steady clock: the moment of the last second counted
    // The wall clock against the steady one at the last tick, to notice a step of the wall clock.
    qint64 m_watchedWallMs = 0;
    qint64 m_watchedSteadyMs = 0;
    bool m_watching = false;
    qint64 m_lastSeenSteadyMs = 0; // when the sighting was last written
    int m_pendingShown = 0;        // the count of pending rows the windows were last told
    int m_intentSerial = 0;        // makes each cash sale's key its own
    // Tells this run's sale keys from those of a run before a kill (see saleSessionKey).
    QString m_runTag;
    bool m_intentFailing = false; // the intent record could not be written, and the log says so
    bool m_loggedIn = false;
    // The register file could be neither read nor moved aside at start: it is never written over.
    bool m_tablesKeptAside = false;
    // "重设" emptied the screen and no "添加" has followed: the file keeps the last room.
    bool m_resetPending = false;
    // The last save of the register failed and the operator has been told.
    bool m_saveFailing = false;
    // The last backup failed and the operator has been told.
    bool m_backupFailing = false;
};

} // namespace cuemora
