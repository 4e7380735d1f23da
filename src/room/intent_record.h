#pragma once

#include "common/data_directory.h"
#include "takings/takings_book.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace cuemora {

// One operation at the desk that changes more than one thing on disk (a checkout: a takings row
// and a freed table), or whose money must not be lost while the disk refuses it (a cash sale, a
// charge to a table, a change of table). It is written to the intent record before the first of
// its files changes, and taken out once every part has landed.
//
// Each part is described by what the file shows before and after it, never by a count of changes,
// so that finishing it twice is finishing it once: a part whose file already shows the "after" is
// left alone, one that shows the "before" is done now, and one that shows neither is not touched
// and is named to the operator.
struct IntentOperation {
    enum class Kind { Checkout, CashSale, ChangeTable, Charge };
    Kind kind = Kind::Checkout;
    // One per session and operation ("结账|127|2013年5月20日14时30分5秒"): the same step tried again
    // takes the place of its first entry, and never counts twice.
    QString key;

    // The register: the table (for a change of table, the one the guests leave), the table the
    // guests go to, and the start time that names the session on both.
    int table = 0;
    int to = 0;
    QString start;
    // A charge: the goods names and total of the table before and after it.
    QString goodsBefore;
    QString totalBefore;
    QString goodsAfter;
    QString totalAfter;
    bool registerLanded = true;

    // The takings: the day file, how many data rows it holds before this operation's rows (those of
    // earlier operations still to land counted as landed), and the rows, in the order given to
    // TakingsBook::AddTakingsRows (the last ends on top of the file). A rowsBefore below 0: the
    // rows were not yet given to the day file (a checkout noted before its payment), so they are
    // not in it.
    QString day;
    int rowsBefore = 0;
    QList<TakingsRow> rows;
    bool takingsLanded = true;

    // A checkout: how it was paid, as the room's database records it (paymentToJson), written here
    // before the database has it; empty when the bill was not recorded there. The database keys it
    // by its session, so recording it again at the start never records or debits twice.
    QJsonObject payment;
    // A checkout on a room server: the request sent to the server (its key, the session, the
    // amounts), noted before it is sent. At the start the same request sent again tells whether the
    // server recorded the checkout (then its row is written here once) or not (nothing was begun).
    QJsonObject serverCheckout;

    // A cash payment the database refused (it could not be written): the cash was taken and its
    // row written, and the payment waits here until the database takes it (Room::RetryPendingTakings).
    bool paymentLanded = true;

    bool landed() const { return registerLanded && takingsLanded && paymentLanded; }
};

// The intent record: ".cuemora.intent" in the data directory, a file of this program's own (JSON,
// UTF-8) beside the room's files, which stay exactly as they are. It exists only while an
// operation is under way or has parts that the disk has not taken yet.
class IntentRecord {
public:
    explicit IntentRecord(const DataDirectory& data);

    static QString fileName(); // ".cuemora.intent"

    // Reads the record the last run left. A missing file is an empty record. A file that cannot
    // be read as one is set aside (or, when it is not a regular file, left alone) and the reason
    // given; the record is then empty.
    bool load(QString* error);

    const QList<IntentOperation>& operations() const { return m_operations; }
    bool isEmpty() const { return m_operations.isEmpty(); }

    // Adds the operation (in place of one of the same key) and writes the record. False, with the
    // reason, when the record could not be written: the operation goes on all the same, and the
    // record is written whole at the next change.
    bool add(const IntentOperation& operation, QString* error);
    // The register file was saved: every operation's change of the register has landed.
    void registerSaved();
    // The day file was saved with every row given to it: every operation's rows of that day landed.
    void daySaved(const QString& day);
    // The operations the disk has not wholly taken yet, by key.
    QList<IntentOperation*> unsettled();
    // Takes out what has landed and writes the record (removes the file once nothing is left).
    // False, with the reason, when that could not be written.
    bool settle(QString* error);
    // True when every operation still unsettled is in the file.
    bool written() const { return !m_dirty; }
    // The path holds something that is not this program's file: the record is never written.
    bool refused() const { return m_refused; }

private:
    bool write(QString* error);

    DataDirectory m_data;
    QList<IntentOperation> m_operations;
    bool m_dirty = false;   // what the file holds is behind m_operations
    bool m_refused = false; // the path holds something that is not our file: never written
};

// The words for an operation as the start's message and the operations log name it:
// "第127台的结账", "现金销售（可乐×2=6）", "第3台换到第5台", "第3台的记账（可乐）".
QString intentText(const IntentOperation& operation);

} // namespace cuemora
