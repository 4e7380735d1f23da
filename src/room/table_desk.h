#pragma once

#include "checkout/tariff.h"
#include "common/asking.h"
#include "tables/table_change.h"
#include "tables/table_opening.h"
#include "tables/table_setup.h"

#include <QObject>
#include <QString>

namespace cuemora {

class LiveRoom;
class RecoveryDesk;
class RoomParts;
class StaffDesk;

// The tables' desk: opening a table (from the list, by its number, on a package), changing tables,
// pausing, the register's edits in place and "添加"/"重设" of the setup page, and the price rules
// every charge reads. Each routine changes the live room, saves the register and records its line.
class TableDesk : public QObject {
    Q_OBJECT

public:
    TableDesk(RoomParts& parts, LiveRoom& live, StaffDesk& staff, RecoveryDesk& recovery, QObject* parent = nullptr);

    // "开    台": the table picked from the list of free tables (its number, -1 for none).
    OpenOutcome OpenFreeTable(TableType type, int chosen);
    // "输号开台": the table whose number is typed.
    // A table in use is started afresh after the operator's Yes and the owner's consent (the
    // outcome's need until `answers` hold them).
    OpenOutcome OpenTableByNumber(const QString& typed, const DeskAnswers& answers = {});
    // "换台": the guests of table `from` go to the free table `to`.
    ChangeOutcome ChangeTable(TableType type, int from, int to);
    // "暂停": the clock of table n stands from now until "继续", and the time paused is not charged.
    // Refused with a message for a table that is not in use or is paused already.
    bool PauseTable(int n);
    // "继续": the clock of the paused table n runs again.
    bool ResumeTable(int n);
    // The one key and button for both: pauses a table that plays, resumes a paused one.
    bool TogglePause(int n);
    bool isPaused(int n) const;
    // "套餐开台": opens the table whose number is typed, as "输号开台" does, on prepaid time: the
    // package's minutes at its price, the time beyond by the rules. A package of no minutes is
    // refused with a message.
    OpenOutcome OpenTableOnPackage(const QString& typed, const Package& package, const DeskAnswers& answers = {});

    // --- The setup page: refused with a message until an operator has logged in ------------------

    // "添加": appends the batch; the register is saved only when tables were added.
    int AddTables(const AddTablesInput& input);
    // "重设": after a Yes (the default is No), empties the register on screen, never while a table
    // is in use. The file keeps the tables of the last save until the next "添加" that adds tables,
    // and nothing is saved in between: that is how a room is defined afresh.
    DeskDone ResetRegister(const DeskAnswers& answers = {});
    // Whether the operator may start to edit the register's cell in place (the views ask before an
    // editor opens; the edit is asked again when it lands). What a table is, is the setup page's
    // business: without a login no cell opens. The price and the rate of a table in use stay as
    // they are, since the whole session played so far would be charged at the new ones; only a
    // price or rate that no checkout can charge by may be put right. A refusal is told.
    bool mayEditInPlace(int row, int column);
    // An edit in place about to land (the view asks as the editor commits, before the register
    // takes the text): checked again as mayEditInPlace does, the text by the rule of "添加", and a
    // price or rate changed needs the owner's consent while operators are set. When done, the
    // register takes exactly this text in this cell once, without asking again; an edit that
    // reaches the register without it is checked there and refused where the owner is needed.
    DeskDone ApproveEditInPlace(int row, int column, const QString& text, const DeskAnswers& answers);

    // --- The price rules -------------------------------------------------------------------------

    // The price rules, and the pauses and prepaid time of the tables in use, that every charge of
    // a table reads (through the register). No rule: every table is charged by its price and rate.
    const Pricing& pricing() const;
    // "保存规则" of the setup page: the rules are the room's from the next charge on, kept in the
    // room's database (a restart keeps them) and written in the operations log with what changed.
    // A change asks the owner while operators are set. Without the database the rules hold for this
    // run only, and the operator is told so; false when the database refused them (nothing changed).
    DeskDone SetPriceRules(const TariffBook& rules, const DeskAnswers& answers = {});
    // At start: the rules from the database.
    void loadPriceRules();
    // The pauses and prepaid time of every table in use, found by its session (its number and the
    // register's start time): at start, and after each read of the live room.
    void loadSessions();
    // Tells, once each, of tables on prepaid time that reach 10 minutes left or the end.
    void warnOfPackages();

Q_SIGNALS:
    // A table started: the one-second timer must run from now on.
    void clockWanted();
    // The price rules or the packages on sale were set anew.
    void priceRulesChanged();
    // Table n was paused or resumed.
    void pauseChanged(int n);
    // Table n on prepaid time has 10 minutes left (ended false), or none (ended true): each once.
    void packageWarning(int n, bool ended);

private:
    // After an opening: the clock runs, the register is saved and the opening recorded.
    void tableStarted(const OpenOutcome& outcome);
    // The register's own check of an edit landing (see ApproveEditInPlace).
    bool checkEditInPlace(int row, int column, const QString& text);
    struct ApprovedEdit {
        int row = 0;
        int column = 0;
        QString text;
    };
    std::optional<ApprovedEdit> m_approvedEdit;
    void registerEditedInPlace(int row, int column, const QString& before);

    RoomParts& m_parts;
    LiveRoom& m_live;
    StaffDesk& m_staff;
    RecoveryDesk& m_recovery;
};

} // namespace cuemora
