#pragma once

#include "common/clock.h"
#include "common/data_directory.h"
#include "common/messages.h"
#include "ledger/desk_event_book.h"

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace cuemora {

// What happens at the desk, as the operations log writes it: run from a terminal, every line also
// shows there (and under a service manager it reaches the journal). Rules such as
// QT_LOGGING_RULES="cuemora.desk.info=false" quiet it; the file is written all the same.
Q_DECLARE_LOGGING_CATEGORY(lcDesk)

// The operations log: one line for each thing done at the desk (a table opened, moved, charged or
// checked out, a cash sale, the goods saved, a login, a change of the account, a refusal), in the
// file of the day "操作记录/2013-05-20.log" beside the data files, in UTF-8. A line holds the date
// and time, the operation and its details, separated by tabs:
//
//     2013-05-20 14:30:05	开台	第3台（3号大厅）
//
// It is no data file of the room: nothing reads it back, and the daily backup leaves it alone.
// Each line is appended as one write to the file opened for appending, so it reaches the system
// at once and whole, even beside a second program on the same files; it is not flushed to the disk
// itself, which would hold up the click that made it. A line that cannot be written never stops
// what the operator does: the failure is told once, and again only after a line was written since.
class OperationsLog {
public:
    // `operatorMessages` are the operator's message boxes; messages() records what they show.
    OperationsLog(const DataDirectory& data, const Clock& clock, MessageService& operatorMessages);

    static QString folderName(); // "操作记录"
    // "操作记录/2013-05-20.log"
    static QString fileNameFor(const QDate& day);
    // The line for an operation, without its line break. The texts the operator typed may hold
    // anything: tabs, line breaks, backslashes and other control characters are written as \t, \n,
    // \r, \\ and \uXXXX, so that each operation stays one line of the file.
    static QString lineText(const QDateTime& at, const QString& operation, const QStringList& details = {});

    // Appends the operation's line to the file of the clock's day. While an operator is on duty,
    // the line ends with "收银员：" and the operator's name.
    void record(const QString& operation, const QStringList& details = {});
    // Who is on duty at each line: an operator's name, or empty when operator accounts are not used.
    void setOnDuty(std::function<QString()> onDuty) { m_onDuty = std::move(onDuty); }

    // Where an operation that the room's database keeps as well happened: the table, the table the
    // guests went to, the session's key.
    struct Place {
        std::optional<int> table;
        std::optional<int> toTable;
        QString sessionKey;
    };
    // Records the operation as record() does and hands the same event to the keeper (the room's
    // database): one time, one operator and the same texts for the line and the row, so that the
    // two cannot tell different stories. The refusals of messages() are recorded so.
    void recordKept(const QString& operation, const QStringList& details, const Place& place = {});
    // Who keeps the events of recordKept(); none keeps the line alone.
    void setKeeper(std::function<void(const DeskEvent&)> keep) { m_keep = std::move(keep); }

    // The operator's message boxes, recording every notice they show: a plain notice is how the
    // program refuses what was asked ("拒绝" and its text), a warning tells of a file that could not
    // be read or written or a request that could not be carried out ("警告"). Questions are not
    // recorded (a Yes leads to the operation's own line, a No changes nothing), nor boxes that only
    // inform, such as "关于".
    MessageService& messages() { return m_notices; }
    // The same boxes recording nothing: for the notices that are no refusal, and for those whose
    // operation records a line of its own.
    MessageService& unrecorded() const { return m_operator; }

    // The operator has been told that nothing can be written in the data directory: a line that
    // cannot be written is not told again until one could be.
    void failureAlreadyTold() { m_failing = true; }

private:
    class RecordedNotices : public MessageService {
    public:
        explicit RecordedNotices(OperationsLog& log)
            : m_log(log) {}
        MessageButton show(const Message& message) override;

    private:
        OperationsLog& m_log;
    };

    void write(const QString& operation, const QStringList& details, const Place* kept);
    bool append(const QString& fileName, const QString& line, QString* error) const;

    const DataDirectory& m_data;
    const Clock& m_clock;
    MessageService& m_operator;
    RecordedNotices m_notices{*this};
    std::function<QString()> m_onDuty;
    std::function<void(const DeskEvent&)> m_keep;
    // The last line could not be written and the operator has been told.
    bool m_failing = false;
};

} // namespace cuemora
