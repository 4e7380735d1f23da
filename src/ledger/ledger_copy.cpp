#include "ledger/ledger_copy.h"

#include "ledger/ledger_schema.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace cuemora {

namespace {

// A column that names a row of another table by its id.
struct Reference {
    QString column;
    QString parent;
};

// The references come from the schema's own statements ("member_id BIGINT NOT NULL REFERENCES members
// (id)"), so a table a later step adds brings its references with it.
QHash<QString, QList<Reference>> ledgerReferences() {
    static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE (\\w+)"));
    static const QRegularExpression references(QStringLiteral("(\\w+) BIGINT[^,]*REFERENCES (\\w+) \\(id\\)"));
    QHash<QString, QList<Reference>> all;
    for (const SchemaStep& step : ledgerSchema()) {
        for (const QString& statement : step.statements) {
            const QRegularExpressionMatch table = createTable.match(statement);
            if (!table.hasMatch())
                continue;
            for (auto it = references.globalMatch(statement); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                all[table.captured(1)].append({m.captured(1), m.captured(2)});
            }
        }
    }
    // A payment names the member whose card paid without a declared reference (the payment stays
    // when a member would be deleted): its member must be the same member on both sides all the same.
    all[QStringLiteral("payments")].append({QStringLiteral("member_id"), QStringLiteral("members")});
    return all;
}

// The tables, each after the tables it names: the schema's order, but for a reference it does not
// declare (a payment's member, whose table a later step made).
QStringList copyOrder(const QStringList& tables, const QHash<QString, QList<Reference>>& references) {
    QStringList ordered;
    QStringList left = tables;
    while (!left.isEmpty()) {
        qsizetype next = 0;
        for (qsizetype k = 0; k < left.size(); ++k) {
            const QList<Reference> refs = references.value(left[k]);
            const bool ready = std::all_of(refs.cbegin(), refs.cend(), [&](const Reference& r) {
                return r.parent == left[k] || ordered.contains(r.parent) || !left.contains(r.parent);
            });
            if (ready) {
                next = k;
                break;
            }
        }
        ordered.append(left.takeAt(next));
    }
    return ordered;
}

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant& v) {
    return isNumber(v) && v.typeId() != QMetaType::Double;
}

// The engines hand the same value back in their own types (SQLite a whole number where PostgreSQL
// has a double): values are compared as what they mean.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (isInteger(a) && isInteger(b))
        return a.toLongLong() == b.toLongLong();
    if (isNumber(a) && isNumber(b))
        return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

QString shown(const QVariant& v) {
    return v.isNull() ? QStringLiteral("空") : QStringLiteral("“%1”").arg(v.toString());
}

QString sqlReason(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}

} // namespace

QStringList LedgerCopy::ledgerTables() {
    static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE (\\w+)"));
    QStringList tables;
    for (const SchemaStep& step : ledgerSchema()) {
        for (const QString& statement : step.statements) {
            const QRegularExpressionMatch m = createTable.match(statement);
            if (m.hasMatch())
                tables.append(m.captured(1));
        }
    }
    return tables;
}

qint64 LedgerCopy::rowCount(LedgerDatabase& database) {
    qint64 total = 0;
    for (const QString& table : ledgerTables()) {
        const QVariant count = database.value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        if (!count.isValid())
            return -1;
        total += count.toLongLong();
    }
    return total;
}

int LedgerCopy::added() const {
    int sum = 0;
    for (const TableTally& t : m_tallies)
        sum += t.added;
    return sum;
}

int LedgerCopy::differing() const {
    int sum = 0;
    for (const TableTally& t : m_tallies)
        sum += t.differing;
    return sum;
}

QStringList LedgerCopy::lines() const {
    QStringList all;
    for (const TableTally& t : m_tallies) {
        if (t.added + t.already + t.differing == 0)
            continue;
        QString line = QStringLiteral("数据库表 %1：新加 %2 行，%3上已有 %4 行")
                           .arg(t.table)
                           .arg(t.added)
                           .arg(m_targetName)
                           .arg(t.already);
        if (t.differing > 0)
            line += QStringLiteral("，与%1上的不同、没有覆盖 %2 行").arg(m_targetName).arg(t.differing);
        all.append(line);
    }
    all += m_conflicts;
    return all;
}

bool LedgerCopy::copy(LedgerDatabase& source, LedgerDatabase& target, const QString& targetName) {
    m_targetName = targetName;
    m_tallies.clear();
    m_conflicts.clear();
    m_error.clear();
    // Rows are only understood alike where both databases hold every step of the ledger: each is
    // brought up to date first (LedgerDatabase refuses a database with a step it does not know).
    const QStringList fromSteps = source.appliedSteps();
    const QStringList toSteps = target.appliedSteps();
    QStringList missing;
    for (const SchemaStep& step : ledgerSchema()) {
        if (!fromSteps.contains(step.name) || !toSteps.contains(step.name))
            missing.append(step.name);
    }
    if (!missing.isEmpty()) {
        m_error = QStringLiteral("两个数据库的结构不一样（缺少：%1），请先用本程序打开并升级")
                      .arg(missing.join(QStringLiteral("、")));
        return false;
    }

    bool copied = false;
    // The source is read in one snapshot: on a server that counters keep writing, a payment's parts
    // are read with the payment they belong to.
    const bool read = source.inTransaction([&] {
        if (source.engine() == LedgerLocation::Engine::PostgreSQL &&
            !source.run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"))) {
            m_error = source.errorString();
            return false;
        }
        copied = target.inTransaction([&] { return copyAll(source, target) && raiseIdentities(target); });
        if (!copied && m_error.isEmpty())
            m_error = target.errorString();
        return copied;
    });
    if (!read || !copied) {
        if (m_error.isEmpty())
            m_error = source.errorString();
        // Nothing was written: the tallies of a rolled-back copy would count rows that are not there.
        m_tallies.clear();
        m_conflicts.clear();
        return false;
    }
    return true;
}

bool LedgerCopy::copyAll(LedgerDatabase& source, LedgerDatabase& target) {
    const QSqlDatabase from = QSqlDatabase::database(source.connectionName(), false);
    const QSqlDatabase to = QSqlDatabase::database(target.connectionName(), false);
    const QHash<QString, QList<Reference>> references = ledgerReferences();
    // The ids of the rows of each table that the target holds otherwise: whatever names them is
    // left out with them.
    QHash<QString, QSet<qint64>> leftOut;

    for (const QString& table : copyOrder(ledgerTables(), references)) {
        TableTally tally;
        tally.table = table;
        // The columns are the database's own, as its schema made them: no second list to keep in step.
        const QSqlRecord columns = from.record(table);
        const QSqlRecord targetColumns = to.record(table);
        QStringList names;
        for (int c = 0; c < columns.count(); ++c)
            names.append(columns.fieldName(c));
        if (names.isEmpty() || targetColumns.count() != columns.count()) {
            m_error = QStringLiteral("数据库表 %1 在两边的列不一样").arg(table);
            return false;
        }
        for (const QString& name : names) {
            if (!targetColumns.contains(name)) {
                m_error = QStringLiteral("数据库表 %1 在%2上没有列 %3").arg(table, m_targetName, name);
                return false;
            }
        }
        const QSqlIndex primary = from.primaryIndex(table);
        QStringList keys;
        for (int c = 0; c < primary.count(); ++c)
            keys.append(primary.fieldName(c));
        if (keys.isEmpty()) {
            m_error = QStringLiteral("数据库表 %1 没有主键").arg(table);
            return false;
        }
        QList<int> keyColumns;
        QStringList keyConditions;
        for (const QString& key : keys) {
            keyColumns.append(int(names.indexOf(key)));
            keyConditions.append(key + QStringLiteral(" = ?"));
        }
        const bool byId = keys == QStringList{QStringLiteral("id")};
        const QList<Reference> tableReferences = references.value(table);

        const QString list = names.join(QStringLiteral(", "));
        QSqlQuery rows(from);
        rows.setForwardOnly(true);
        if (!rows.exec(
                QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(list, table, keys.join(QStringLiteral(", "))))) {
            m_error = QStringLiteral("读不出数据库表 %1：%2").arg(table, sqlReason(rows.lastError()));
            return false;
        }
        QSqlQuery find(to);
        QSqlQuery insert(to);
        if (!find.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                              .arg(list, table, keyConditions.join(QStringLiteral(" AND ")))) ||
            !insert.prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                    .arg(table, list, QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))))) {
            m_error = QStringLiteral("数据库表 %1：%2")
                          .arg(table, sqlReason((find.lastError().isValid() ? find : insert).lastError()));
            return false;
        }

        while (rows.next()) {
            QVariantList values;
            for (int c = 0; c < names.size(); ++c)
                values.append(rows.value(c));
            QStringList keyText;
            for (int k = 0; k < keys.size(); ++k)
                keyText.append(QStringLiteral("%1=%2").arg(keys[k], values[keyColumns[k]].toString()));
            const QString where = QStringLiteral("数据库表 %1（%2）").arg(table, keyText.join(QStringLiteral("，")));
            auto leaveOut = [&](const QString& why) {
                ++tally.differing;
                m_conflicts.append(where + QStringLiteral("：") + why);
                if (byId)
                    leftOut[table].insert(values[keyColumns[0]].toLongLong());
            };

            for (int k = 0; k < keyColumns.size(); ++k)
                find.bindValue(k, values[keyColumns[k]]);
            if (!find.exec()) {
                m_error = QStringLiteral("%1：%2").arg(where, sqlReason(find.lastError()));
                return false;
            }
            if (find.next()) {
                QString differs;
                for (int c = 0; c < names.size() && differs.isEmpty(); ++c) {
                    if (!sameValue(values[c], find.value(c)))
                        differs = QStringLiteral("%1：%2上是%3，要复制的是%4")
                                      .arg(names[c], m_targetName, shown(find.value(c)), shown(values[c]));
                }
                find.finish();
                if (differs.isEmpty())
                    ++tally.already;
                else
                    leaveOut(QStringLiteral("%1上已有这一行，内容不同（%2），没有覆盖").arg(m_targetName, differs));
                continue;
            }
            find.finish();

            QString hangsOn;
            for (const Reference& ref : tableReferences) {
                const QVariant v = values.value(int(names.indexOf(ref.column)));
                if (!v.isNull() && leftOut.value(ref.parent).contains(v.toLongLong()))
                    hangsOn = QStringLiteral("%1=%2").arg(ref.column, v.toString());
            }
            if (!hangsOn.isEmpty()) {
                leaveOut(QStringLiteral("它所属的行（%1）没有复制，它也没有复制").arg(hangsOn));
                continue;
            }

            for (int c = 0; c < names.size(); ++c) {
                // A null goes as a null of the target's column, which PostgreSQL needs typed.
                insert.bindValue(c,
                                 values[c].isNull() ? QVariant(targetColumns.field(names[c]).metaType()) : values[c]);
            }
            if (!insert.exec()) {
                m_error = QStringLiteral("%1：%2").arg(where, sqlReason(insert.lastError()));
                return false;
            }
            if (insert.numRowsAffected() == 1)
                ++tally.added;
            else
                leaveOut(QStringLiteral("%1上另有一行用了它的唯一值（如卡号、名称），没有复制").arg(m_targetName));
        }
        m_tallies.append(tally);
    }
    return true;
}

bool LedgerCopy::raiseIdentities(LedgerDatabase& target) {
    // SQLite numbers a new row past the highest id by itself; PostgreSQL's identity counts on from its
    // sequence, which the copied ids went past without taking: it is moved past the highest id, and
    // never back, so an id a counter took meanwhile is not handed out again.
    if (target.engine() != LedgerLocation::Engine::PostgreSQL)
        return true;
    const QSqlDatabase to = QSqlDatabase::database(target.connectionName(), false);
    for (const QString& table : ledgerTables()) {
        // A table keyed by a name has no row number; asking for its sequence would fail the transaction.
        if (!to.record(table).contains(QStringLiteral("id")))
            continue;
        const QVariant named = target.value(QStringLiteral("SELECT pg_get_serial_sequence(?, 'id')"), {table});
        if (!named.isValid()) {
            m_error = target.errorString();
            return false;
        }
        const QString sequence = named.toString();
        if (sequence.isEmpty())
            continue;
        const QVariant highest = target.value(QStringLiteral("SELECT MAX(id) FROM %1").arg(table));
        if (!highest.isValid()) {
            m_error = target.errorString();
            return false;
        }
        if (highest.isNull())
            continue;
        // The name comes from the server itself, quoted as it must be.
        const QVariant next = target.value(
            QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM %1").arg(sequence));
        if (!next.isValid()) {
            m_error = target.errorString();
            return false;
        }
        if (highest.toLongLong() > next.toLongLong() &&
            !target.value(QStringLiteral("SELECT setval(?, ?)"), {sequence, highest.toLongLong()}).isValid()) {
            m_error = target.errorString();
            return false;
        }
    }
    return true;
}

} // namespace cuemora
