/*
 * Keeps the intent record: a JSON object holding "version" 1 and an "operations" array, with each
 * operation mapped to and from an object by toJson and fromJson. load reads what the last run
 * left. It keeps the record only when every operation reads back; otherwise it removes an empty
 * file or renames an unreadable one aside, and a refused path blocks every later write. add,
 * registerSaved, daySaved and settle change the list in memory. add and settle then write the
 * whole list through saveWholeFile, or remove the file once the list is empty, and m_dirty marks a
 * file that lags behind the list. intentText names an operation in words for messages.
 */
#include "room/intent_record.h"

#include "common/plain_file.h"
#include "common/safe_save.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace cuemora {

namespace {

// The record holds a few operations; anything larger is not ours.
constexpr qint64 kLargestRecord = qint64(16) << 20;

// These names are what the "kind" field stores, and kindOf finds a kind only by matching them, so
// changing one leaves records already on disk unreadable. The empty return after the switch is
// reached only by a value outside the enum.
QString kindName(IntentOperation::Kind kind) {
    switch (kind) {
    case IntentOperation::Kind::Checkout:
        return QStringLiteral("checkout");
    case IntentOperation::Kind::CashSale:
        return QStringLiteral("cash-sale");
    case IntentOperation::Kind::ChangeTable:
        return QStringLiteral("change-table");
    case IntentOperation::Kind::Charge:
        return QStringLiteral("charge");
    }
    return {};
}

// Tries each kind in turn. An unknown or empty name leaves *kind untouched and returns false, and
// fromJson then rejects the whole operation.
bool kindOf(const QString& name, IntentOperation::Kind* kind) {
    for (IntentOperation::Kind k : {IntentOperation::Kind::Checkout, IntentOperation::Kind::CashSale,
                                    IntentOperation::Kind::ChangeTable, IntentOperation::Kind::Charge}) {
        if (kindName(k) == name) {
            *kind = k;
            return true;
        }
    }
    return false;
}

// Each takings row becomes a three-item array [name, detail, charge]; fromJson rejects any row
// that is not exactly three items.
QJsonObject toJson(const IntentOperation& op) {
    QJsonArray rows;
    for (const TakingsRow& row : op.rows)
        rows.append(QJsonArray{row.name, row.detail, row.charge});
    QJsonObject o{
        {QStringLiteral("key"), op.key},
        {QStringLiteral("kind"), kindName(op.kind)},
        {QStringLiteral("table"), op.table},
        {QStringLiteral("to"), op.to},
        {QStringLiteral("start"), op.start},
        {QStringLiteral("goodsBefore"), op.goodsBefore},
        {QStringLiteral("totalBefore"), op.totalBefore},
        {QStringLiteral("goodsAfter"), op.goodsAfter},
        {QStringLiteral("totalAfter"), op.totalAfter},
        {QStringLiteral("registerLanded"), op.registerLanded},
        {QStringLiteral("day"), op.day},
        {QStringLiteral("rowsBefore"), op.rowsBefore},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("takingsLanded"), op.takingsLanded},
    };
    // Only a checkout paid through the database has it: every other record stays as it was.
    if (!op.payment.isEmpty())
        o.insert(QStringLiteral("payment"), op.payment);
    if (!op.serverCheckout.isEmpty())
        o.insert(QStringLiteral("serverCheckout"), op.serverCheckout);
    // Written only when false: fromJson reads a missing "paymentLanded" as true, so the flag still
    // round-trips while records without a pending payment keep their earlier shape.
    if (!op.paymentLanded)
        o.insert(QStringLiteral("paymentLanded"), false);
    return o;
}

// Fills op field by field. A missing number reads as 0, a missing text as empty and a missing
// object as empty, while the three landed flags default to true, so a missing flag counts as
// landed. Returns false for an unknown kind, a row that is not three items, a day holding a slash
// or backslash, or an empty key; op may then be partly filled.
bool fromJson(const QJsonObject& o, IntentOperation* op) {
    if (!kindOf(o.value(QStringLiteral("kind")).toString(), &op->kind))
        return false;
    op->key = o.value(QStringLiteral("key")).toString();
    op->table = o.value(QStringLiteral("table")).toInt();
    op->to = o.value(QStringLiteral("to")).toInt();
    op->start = o.value(QStringLiteral("start")).toString();
    op->goodsBefore = o.value(QStringLiteral("goodsBefore")).toString();
    op->totalBefore = o.value(QStringLiteral("totalBefore")).toString();
    op->goodsAfter = o.value(QStringLiteral("goodsAfter")).toString();
    op->totalAfter = o.value(QStringLiteral("totalAfter")).toString();
    op->registerLanded = o.value(QStringLiteral("registerLanded")).toBool(true);
    op->day = o.value(QStringLiteral("day")).toString();
    op->rowsBefore = o.value(QStringLiteral("rowsBefore")).toInt();
    op->takingsLanded = o.value(QStringLiteral("takingsLanded")).toBool(true);
    op->payment = o.value(QStringLiteral("payment")).toObject();
    op->serverCheckout = o.value(QStringLiteral("serverCheckout")).toObject();
    op->paymentLanded = o.value(QStringLiteral("paymentLanded")).toBool(true);
    // Cleared first so that an op being reused keeps none of its earlier rows.
    op->rows.clear();
    for (const QJsonValue value : o.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray row = value.toArray();
        if (row.size() != 3)
            return false;
        op->rows.append({row[0].toString(), row[1].toString(), row[2].toString()});
    }
    // A day file is named by its day alone: a name with a path in it is nobody's day.
    if (op->day.contains(QLatin1Char('/')) || op->day.contains(QLatin1Char('\\')))
        return false;
    // An empty key is rejected because add matches operations by key.
    return !op->key.isEmpty();
}

// For example, the row (可乐, 2, 6) gives "可乐×2=6"; several rows are joined with "、".
QString rowsText(const QList<TakingsRow>& rows) {
    QStringList entries;
    for (const TakingsRow& row : rows)
        entries.append(row.name + QStringLiteral("×") + row.detail + QStringLiteral("=") + row.charge);
    return entries.join(QStringLiteral("、"));
}

} // namespace

IntentRecord::IntentRecord(const DataDirectory& data)
    : m_data(data) {}

QString IntentRecord::fileName() {
    return QStringLiteral(".cuemora.intent");
}

// Resets the list and both flags before reading, so any outcome starts from an empty record and
// from writes being allowed.
bool IntentRecord::load(QString* error) {
    m_operations.clear();
    m_dirty = false;
    m_refused = false;
    const QString path = m_data.filePath(fileName());
    QByteArray bytes;
    QString why;
    // Missing is an empty record. TooLarge and Failed fall through with why set and the bytes not
    // parsed, so below they reach the set-aside branch rather than the removal of an empty file.
    switch (readPlainFile(path, kLargestRecord, bytes, &why)) {
    case PlainRead::Missing:
        return true;
    case PlainRead::Read:
        break;
    case PlainRead::Refused:
        // Not our file: it is left where it is, and this run keeps its record in memory only.
        m_refused = true;
        if (error)
            *error = QStringLiteral("“%1”%2").arg(fileName(), why);
        return false;
    case PlainRead::TooLarge:
    case PlainRead::Failed:
        break;
    }
    QJsonParseError parse{};
    const QJsonDocument document = bytes.isEmpty() ? QJsonDocument() : QJsonDocument::fromJson(bytes, &parse);
    // The record is taken only when the bytes are non-empty, parse without error, form an object
    // and carry version 1.
    bool whole = !bytes.isEmpty() && parse.error == QJsonParseError::NoError && document.isObject() &&
                 document.object().value(QStringLiteral("version")).toInt() == 1;
    if (whole) {
        for (const QJsonValue value : document.object().value(QStringLiteral("operations")).toArray()) {
            IntentOperation op;
            // A single bad operation abandons the whole record; a partial one is never kept.
            if (!value.isObject() || !fromJson(value.toObject(), &op)) {
                whole = false;
                break;
            }
            m_operations.append(op);
        }
    }
    if (whole)
        return true;
    // Drops the operations appended before the bad one.
    m_operations.clear();
    // An empty file is what a power cut leaves of a record being made: no operation had begun.
    if (bytes.isEmpty() && why.isEmpty()) {
        QFile::remove(path);
        return true;
    }
    const QString aside = path + QStringLiteral(".无法读取");
    // The earlier aside copy is removed first because QFile::rename does not replace an existing
    // file.
    QFile::remove(aside);
    QFile::rename(path, aside);
    if (error)
        *error = QStringLiteral("“%1”无法读取%2，已改名为“%3”")
                     .arg(fileName(), why.isEmpty() ? QString() : QStringLiteral("（%1）").arg(why),
                          QFileInfo(aside).fileName());
    return false;
}

// Replaces, in place and keeping its position, every operation with the same key; otherwise
// appends. m_dirty is set before writing, so a failed write leaves written() false and the next
// write carries the operation.
bool IntentRecord::add(const IntentOperation& operation, QString* error) {
    bool replaced = false;
    for (IntentOperation& op : m_operations) {
        if (op.key == operation.key) {
            op = operation;
            replaced = true;
        }
    }
    if (!replaced)
        m_operations.append(operation);
    m_dirty = true;
    return write(error);
}

// Only marks the operations. m_dirty is not set here; settle then takes out whatever is now wholly
// landed and writes.
void IntentRecord::registerSaved() {
    for (IntentOperation& op : m_operations)
        op.registerLanded = true;
}

// Operations are matched by their exact day text.
void IntentRecord::daySaved(const QString& day) {
    for (IntentOperation& op : m_operations) {
        if (op.day == day)
            op.takingsLanded = true;
    }
}

// The pointers point into m_operations and hold only until the list next changes (add, settle,
// load).
QList<IntentOperation*> IntentRecord::unsettled() {
    QList<IntentOperation*> left;
    for (IntentOperation& op : m_operations) {
        if (!op.landed())
            left.append(&op);
    }
    return left;
}

// For example, with three operations of which two have landed, the size goes from 3 to 1, so the
// record is written with one operation. If nothing was taken out and the file is current, the disk
// is not touched.
bool IntentRecord::settle(QString* error) {
    const qsizetype before = m_operations.size();
    m_operations.removeIf([](const IntentOperation& op) { return op.landed(); });
    if (m_operations.size() != before)
        m_dirty = true;
    if (!m_dirty)
        return true;
    return write(error);
}

bool IntentRecord::write(QString* error) {
    // A refused path is never written. The reason is built again each time, and m_dirty stays set.
    if (m_refused) {
        if (error)
            *error = QStringLiteral("“%1”%2").arg(fileName(), plainFileRefusal(m_data.filePath(fileName())));
        return false;
    }
    const QString path = m_data.filePath(fileName());
    // Success when the removal worked or no file was there; otherwise the file is left in place
    // and m_dirty stays set.
    if (m_operations.isEmpty()) {
        // Nothing under way. Should the removal not reach the disk before a power cut, the next
        // start finds every part landed already, and finishing it changes nothing.
        if (QFile::remove(path) || !QFileInfo::exists(path)) {
            m_dirty = false;
            return true;
        }
        if (error)
            *error = QStringLiteral("“%1”无法删除").arg(fileName());
        return false;
    }
    QJsonArray operations;
    for (const IntentOperation& op : m_operations)
        operations.append(toJson(op));
    const QJsonObject record{{QStringLiteral("version"), 1}, {QStringLiteral("operations"), operations}};
    // On failure saveWholeFile supplies the error and m_dirty stays true, so written() reports the
    // lag.
    if (!saveWholeFile(path, QJsonDocument(record).toJson(QJsonDocument::Compact), error, m_data.writer()))
        return false;
    m_dirty = false;
    return true;
}

// For a charge, the goods text shown is what follows the length of goodsBefore. For example,
// before "雪碧" and after "雪碧可乐" give "第3台的记账（可乐）".
QString intentText(const IntentOperation& op) {
    switch (op.kind) {
    case IntentOperation::Kind::Checkout:
        return QStringLiteral("第%1台的结账").arg(op.table);
    case IntentOperation::Kind::CashSale:
        return QStringLiteral("现金销售（%1）").arg(rowsText(op.rows));
    case IntentOperation::Kind::ChangeTable:
        return QStringLiteral("第%1台换到第%2台").arg(op.table).arg(op.to);
    case IntentOperation::Kind::Charge:
        return QStringLiteral("第%1台的记账（%2）")
            .arg(QString::number(op.table), op.goodsAfter.mid(op.goodsBefore.size()));
    }
    return {};
}

} // namespace cuemora
