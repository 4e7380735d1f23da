#include "ledger/server_book.h"

#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtNumeric>

namespace cuemora {

namespace {

// The keys of the rows, one namespace a kind of routine: a desk that reused a sale's key for a
// charge must not find the sale's movements and take the charge for one already recorded.
QString saleKey(const QString& key) {
    return QStringLiteral("sale:") + key;
}
QString chargeKey(const QString& key) {
    return QStringLiteral("charge:") + key;
}
QString receiptKey(const QString& key) {
    return QStringLiteral("receipt:") + key;
}
QString checkoutKey(const QString& key) {
    return QStringLiteral("checkout:") + key;
}

QString importKey(const QString& key) {
    return QStringLiteral("import:") + key;
}

QString tableText(int number) {
    return QStringLiteral("第%1台").arg(number);
}

const QVariant kNoSession(QMetaType::fromType<qint64>());

} // namespace

ServerBook::ServerBook(LedgerDatabase& database, QString counter)
    : m_db(database)
    , m_counter(std::move(counter)) {
    // A counter makes its store before it connects: the id is read once the database is open.
    if (m_db.isOpen())
        reload();
}

bool ServerBook::reload() {
    if (!m_db.isOpen()) {
        m_roomId.clear();
        m_error = QStringLiteral("服务器的数据库没有打开");
        return false;
    }
    m_roomId = m_db.value(QStringLiteral("SELECT value FROM room_settings WHERE name = 'room_id'")).toString();
    if (m_roomId.isEmpty()) {
        m_error = QStringLiteral("服务器上没有店的编号：") + m_db.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

bool ServerBook::connectionAlive() {
    // Qt's driver has no "connection lost" signal: a statement that needs no table tells.
    QSqlDatabase db = QSqlDatabase::database(m_db.connectionName(), false);
    if (!db.isOpen())
        return false;
    QSqlQuery probe(db);
    return probe.exec(QStringLiteral("SELECT 1"));
}

ServerBook::Step ServerBook::refuse(StoreReply& reply, const QString& message) {
    reply.message = message;
    return Step::Refuse;
}

StoreReply ServerBook::transact(const QString& what, StoreReply reply, const std::function<Step(StoreReply&)>& work) {
    if (m_roomId.isEmpty() && !reload()) {
        reply.outcome = StoreOutcome::NotRecorded;
        reply.message = QStringLiteral("%1没有记下：%2").arg(what, m_error);
        return reply;
    }
    QSqlDatabase db = QSqlDatabase::database(m_db.connectionName(), false);
    if (!db.isOpen() || !db.transaction()) {
        const QString reason = db.lastError().text().trimmed();
        reply.outcome = StoreOutcome::NotRecorded;
        reply.message = QStringLiteral("连不上服务器（%1），%2没有记下。")
                            .arg(reason.isEmpty() ? QStringLiteral("连接已经断开") : reason, what);
        return reply;
    }
    m_db.setError({});
    const Step step = work(reply);
    // Named after its table once the work found it ("第3台的结账").
    const QString named = reply.tableNumber > 0 && !what.startsWith(QChar(u'第'))
                              ? tableText(reply.tableNumber) + QStringLiteral("的") + what
                              : what;
    const QString error = m_db.errorString().isEmpty() ? QStringLiteral("未知错误") : m_db.errorString();
    if (step != Step::Commit) {
        if (db.isOpen())
            db.rollback();
        switch (step) {
        case Step::Already:
            reply.outcome = StoreOutcome::AlreadyRecorded;
            reply.message.clear();
            break;
        case Step::Refuse:
            reply.outcome = StoreOutcome::Refused;
            break;
        default:
            // No COMMIT was sent: whatever broke, the server keeps nothing of this transaction.
            reply.outcome = StoreOutcome::NotRecorded;
            reply.message = connectionAlive()
                                ? QStringLiteral("服务器没有记下%1（%2）。").arg(named, error)
                                : QStringLiteral("和服务器的连接断了（%1），%2没有记下。服务器恢复以后请再做一次。")
                                      .arg(error, named);
            break;
        }
        return reply;
    }
    if (!db.commit()) {
        const QString reason = db.lastError().text().trimmed();
        // A live connection that refused the commit rolled the transaction back. A broken one may have
        // lost the reply of a commit that the server made: only the key, sent again, can tell.
        if (connectionAlive()) {
            reply.outcome = StoreOutcome::NotRecorded;
            reply.message = QStringLiteral("服务器没有记下%1（%2）。").arg(named, reason);
        } else {
            reply.outcome = StoreOutcome::Unknown;
            reply.message = QStringLiteral("%1送到了服务器，但还没有回话连接就断了（%2），不知道记下了没有。"
                                           "服务器恢复以后请再做一次：已经记下的不会再记一次。")
                                .arg(named, reason);
        }
        return reply;
    }
    reply.outcome = StoreOutcome::Recorded;
    reply.message.clear();
    return reply;
}

QString ServerBook::linesRefusal(const QList<GoodsLine>& lines, const QString& empty) {
    if (lines.isEmpty())
        return empty;
    for (const GoodsLine& line : lines) {
        if (line.goods.isEmpty())
            return QStringLiteral("没有填商品名称");
        if (line.quantity <= 0 || line.quantity > kMaxQuantity)
            return QStringLiteral("“%1”的数量是%2，要是1到%3的整数")
                .arg(line.goods)
                .arg(line.quantity)
                .arg(kMaxQuantity);
    }
    return {};
}

ServerBook::Step ServerBook::takeGoods(StoreReply& reply, const QString& opKey, qint64 sessionId,
                                       const QList<GoodsLine>& lines, QList<Fen>* amounts,
                                       const std::function<std::optional<Step>()>& findOwn) {
    // One movement a goods, however many lines name it; the rows are locked in the order of their
    // names, the same order at every counter.
    QMap<QString, qint64> wanted;
    for (const GoodsLine& line : lines)
        wanted[line.goods] += line.quantity;
    QMap<QString, Fen> prices;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        QSqlQuery lock =
            m_db.prepare(QStringLiteral("SELECT price_fen FROM room_goods WHERE room_id = ? AND name = ? FOR UPDATE"));
        if (!m_db.exec(lock, {m_roomId, it.key()}))
            return Step::Error;
        if (!lock.next())
            return refuse(reply, QStringLiteral("没有商品“%1”，请重新选择商品").arg(it.key()));
        prices.insert(it.key(), lock.value(0).toLongLong());
    }
    // The same key sent twice at once: the second waited on the locks and finds the first recorded.
    if (findOwn) {
        if (const auto found = findOwn())
            return *found;
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // Read after the lock, by a statement of its own: its snapshot is taken once the lock is held,
        // so every movement of a sale that held it before is committed and counted. A sum inside the
        // locking statement would be read from that statement's snapshot, taken before it waited, and
        // miss the very sale it waited for.
        const QVariant stock = m_db.value(
            QStringLiteral("SELECT COALESCE(SUM(delta), 0) FROM stock_movements WHERE room_id = ? AND goods = ?"),
            {m_roomId, it.key()});
        if (!stock.isValid())
            return Step::Error;
        if (stock.toLongLong() < it.value())
            return refuse(
                reply,
                QStringLiteral("“%1”的库存只有%2，不够这次的%3").arg(it.key()).arg(stock.toLongLong()).arg(it.value()));
    }
    for (const GoodsLine& line : lines) {
        Fen amount = line.amount.value_or(0);
        if ((!line.amount && qMulOverflow(prices.value(line.goods), Fen(line.quantity), &amount)) ||
            qAddOverflow(reply.amount, amount, &reply.amount))
            return refuse(reply, QStringLiteral("“%1”的金额太大，不能卖").arg(line.goods));
        amounts->append(amount);
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!m_db.run(QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key, session_id)"
                                     " VALUES (?, ?, ?, ?, ?)"),
                      {m_roomId, it.key(), -it.value(), opKey, sessionId > 0 ? QVariant(sessionId) : kNoSession}))
            return Step::Error;
    }
    return Step::Commit;
}

StoreReply ServerBook::PutTable(const ServerTable& table) {
    StoreReply reply;
    reply.tableNumber = table.number;
    const QString what = tableText(table.number);
    if (table.number <= 0) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = QStringLiteral("台号从1开始");
        return reply;
    }
    if (table.name.trimmed().isEmpty()) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = QStringLiteral("%1没有台名称").arg(what);
        return reply;
    }
    if (table.hourly < 0 || !qIsFinite(table.rate) || table.rate < 0) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = QStringLiteral("%1的单价和折率不能小于0").arg(what);
        return reply;
    }
    return transact(what + QStringLiteral("的设置"), reply, [&](StoreReply& r) {
        // As at the desk: the time already used would be charged at the new price. The table's row is
        // locked so that its price cannot change twice at once.
        QSqlQuery current = m_db.prepare(QStringLiteral("SELECT hourly_fen, rate FROM room_tables"
                                                        " WHERE room_id = ? AND table_number = ? FOR UPDATE"));
        if (!m_db.exec(current, {m_roomId, table.number}))
            return Step::Error;
        if (current.next() &&
            (current.value(0).toLongLong() != table.hourly || current.value(1).toDouble() != table.rate)) {
            const QVariant open =
                m_db.value(QStringLiteral("SELECT COUNT(*) FROM room_sessions"
                                          " WHERE room_id = ? AND table_number = ? AND closed_at IS NULL"),
                           {m_roomId, table.number});
            if (!open.isValid())
                return Step::Error;
            if (open.toLongLong() > 0)
                return refuse(r, QStringLiteral("%1正在使用中，不能修改单价和折率：已经用过的时间也会按新的计算。"
                                                "请先给这张台结账，再修改。")
                                     .arg(what));
        }
        return m_db.run(QStringLiteral("INSERT INTO room_tables (room_id, table_number, name, kind, hourly_fen, rate)"
                                       " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (room_id, table_number) DO UPDATE SET"
                                       " name = EXCLUDED.name, kind = EXCLUDED.kind,"
                                       " hourly_fen = EXCLUDED.hourly_fen, rate = EXCLUDED.rate"),
                        {m_roomId, table.number, table.name, table.kind, table.hourly, table.rate})
                   ? Step::Commit
                   : Step::Error;
    });
}

StoreReply ServerBook::ReceiveGoods(const QString& key, const QString& goods, Fen price, const QString& code,
                                    int quantity) {
    StoreReply reply;
    const QString what = QStringLiteral("“%1”的进货").arg(goods);
    QString refusal;
    if (key.isEmpty())
        refusal = QStringLiteral("进货没有单号");
    else if (goods.isEmpty())
        refusal = QStringLiteral("没有填商品名称");
    else if (price < 0)
        refusal = QStringLiteral("“%1”的单价不能小于0").arg(goods);
    else if (quantity <= 0 || quantity > kMaxQuantity)
        refusal = QStringLiteral("“%1”的数量是%2，要是1到%3的整数").arg(goods).arg(quantity).arg(kMaxQuantity);
    if (!refusal.isEmpty()) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = refusal;
        return reply;
    }
    return transact(what, reply, [&](StoreReply& r) {
        if (!m_db.run(QStringLiteral("INSERT INTO room_goods (room_id, name, price_fen, code) VALUES (?, ?, ?, ?)"
                                     " ON CONFLICT (room_id, name) DO NOTHING"),
                      {m_roomId, goods, price, code}))
            return Step::Error;
        // Goods known already keep their price and code: a receipt that names others would change
        // what the other counters charge without anyone asking, so it is refused, not half done.
        QSqlQuery known =
            m_db.prepare(QStringLiteral("SELECT price_fen, code FROM room_goods WHERE room_id = ? AND name = ?"));
        if (!m_db.exec(known, {m_roomId, goods}) || !known.next())
            return Step::Error;
        if (known.value(0).toLongLong() != price || known.value(1).toString() != code)
            return refuse(r, QStringLiteral("“%1”已经有了，单价 %2 元、商品编码“%3”，和这次写的（%4 元、“%5”）不一样，"
                                            "没有进货")
                                 .arg(goods, fenToText(known.value(0).toLongLong()), known.value(1).toString(),
                                      fenToText(price), code));
        QSqlQuery insert = m_db.prepare(QStringLiteral("INSERT INTO stock_movements (room_id, goods, delta, op_key)"
                                                       " VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING at"));
        if (!m_db.exec(insert, {m_roomId, goods, quantity, receiptKey(key)}))
            return Step::Error;
        if (!insert.next())
            return Step::Already;
        r.at = insert.value(0).toDateTime();
        return Step::Commit;
    });
}

StoreReply ServerBook::OpenTable(const QString& key, int tableNumber, const QString& operatorName) {
    StoreReply reply;
    reply.tableNumber = tableNumber;
    const QString what = tableText(tableNumber) + QStringLiteral("的开台");
    if (key.isEmpty()) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = QStringLiteral("开台没有单号");
        return reply;
    }
    return transact(what, reply, [&](StoreReply& r) {
        // The same key sent again finds its session, even when the table has been checked out since.
        const auto findOwn = [&]() -> std::optional<Step> {
            QSqlQuery own = m_db.prepare(QStringLiteral("SELECT id, table_number, opened_at FROM room_sessions"
                                                        " WHERE room_id = ? AND open_key = ?"));
            if (!m_db.exec(own, {m_roomId, key}))
                return Step::Error;
            if (!own.next())
                return std::nullopt;
            if (own.value(1).toInt() != tableNumber)
                return refuse(r, QStringLiteral("这个开台单号已经用在%1，%2没有开台")
                                     .arg(tableText(own.value(1).toInt()), tableText(tableNumber)));
            r.sessionId = own.value(0).toLongLong();
            r.at = own.value(2).toDateTime();
            return Step::Already;
        };
        if (const auto found = findOwn())
            return *found;
        QSqlQuery table =
            m_db.prepare(QStringLiteral("SELECT name FROM room_tables WHERE room_id = ? AND table_number = ?"));
        if (!m_db.exec(table, {m_roomId, tableNumber}))
            return Step::Error;
        if (!table.next())
            return refuse(r, QStringLiteral("没有序号为“%1”的台，请输入台的序号").arg(tableNumber));
        // The one open session per table is the database's to enforce: of two counters inserting at
        // once, the second waits for the first and then inserts nothing. A session that was closed in
        // between leaves room for another try.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QSqlQuery insert = m_db.prepare(
                QStringLiteral("INSERT INTO room_sessions (room_id, table_number, opened_counter, opened_by, open_key)"
                               " VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id, opened_at"));
            if (!m_db.exec(insert, {m_roomId, tableNumber, m_counter, operatorName, key}))
                return Step::Error;
            if (insert.next()) {
                r.sessionId = insert.value(0).toLongLong();
                r.at = insert.value(1).toDateTime();
                return Step::Commit;
            }
            if (const auto found = findOwn())
                return *found;
            QSqlQuery open =
                m_db.prepare(QStringLiteral("SELECT opened_counter, opened_by FROM room_sessions"
                                            " WHERE room_id = ? AND table_number = ? AND closed_at IS NULL"));
            if (!m_db.exec(open, {m_roomId, tableNumber}))
                return Step::Error;
            if (open.next()) {
                const QString counter = open.value(0).toString();
                if (counter == m_counter)
                    return refuse(r, QStringLiteral("%1已经开台了，请重新选择空闲的台").arg(tableText(tableNumber)));
                return refuse(r, QStringLiteral("%1已由另一个收银台（%2）开台，请重新选择空闲的台")
                                     .arg(tableText(tableNumber), counter));
            }
        }
        return refuse(r, QStringLiteral("%1刚刚开台又结账了，请再开一次").arg(tableText(tableNumber)));
    });
}

StoreReply ServerBook::MoveSession(qint64 sessionId, int toTable) {
    StoreReply reply;
    reply.sessionId = sessionId;
    reply.tableNumber = toTable;
    return transact(QStringLiteral("换台"), reply, [&](StoreReply& r) {
        QSqlQuery session = m_db.prepare(QStringLiteral("SELECT table_number, closed_at IS NULL, opened_at"
                                                        " FROM room_sessions WHERE room_id = ? AND id = ? FOR UPDATE"));
        if (!m_db.exec(session, {m_roomId, sessionId}))
            return Step::Error;
        if (!session.next())
            return refuse(r, QStringLiteral("服务器上没有这一场，没有换台"));
        const int from = session.value(0).toInt();
        r.at = session.value(2).toDateTime();
        if (from == toTable)
            return Step::Already;
        if (!session.value(1).toBool())
            return refuse(r, QStringLiteral("%1已由另一个收银台结账，没有换台").arg(tableText(from)));
        QSqlQuery table =
            m_db.prepare(QStringLiteral("SELECT name FROM room_tables WHERE room_id = ? AND table_number = ?"));
        if (!m_db.exec(table, {m_roomId, toTable}))
            return Step::Error;
        if (!table.next())
            return refuse(r, QStringLiteral("没有序号为“%1”的台，请输入台的序号").arg(toTable));
        // Of a move and an opening of the same free table at once, the index lets one through; the
        // other finds the table taken (the savepoint keeps this transaction usable to say so).
        if (!m_db.run(QStringLiteral("SAVEPOINT move_session")))
            return Step::Error;
        QSqlQuery move =
            m_db.prepare(QStringLiteral("UPDATE room_sessions SET table_number = ? WHERE room_id = ? AND id = ?"));
        if (m_db.exec(move, {toTable, m_roomId, sessionId}))
            return Step::Commit;
        if (!m_db.run(QStringLiteral("ROLLBACK TO SAVEPOINT move_session")))
            return Step::Error;
        QSqlQuery taken = m_db.prepare(QStringLiteral("SELECT opened_counter FROM room_sessions"
                                                      " WHERE room_id = ? AND table_number = ? AND closed_at IS NULL"));
        if (!m_db.exec(taken, {m_roomId, toTable}))
            return Step::Error;
        if (taken.next())
            return refuse(r, QStringLiteral("%1已由收银台（%2）开台，请重新选择空闲的台")
                                 .arg(tableText(toTable), taken.value(0).toString()));
        return Step::Error;
    });
}

StoreReply ServerBook::ChargeSession(const QString& key, qint64 sessionId, const QList<GoodsLine>& lines,
                                     const QString& operatorName) {
    StoreReply reply;
    reply.sessionId = sessionId;
    QString refusal =
        key.isEmpty() ? QStringLiteral("记账没有单号") : linesRefusal(lines, QStringLiteral("没有要记账的商品"));
    if (!refusal.isEmpty()) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = refusal;
        return reply;
    }
    const QString opKey = chargeKey(key);
    return transact(QStringLiteral("记账"), reply, [&](StoreReply& r) {
        // The session's row, locked: a checkout of it waits for this charge, or this charge for it.
        QSqlQuery session = m_db.prepare(QStringLiteral("SELECT table_number, closed_at IS NOT NULL, closed_counter"
                                                        " FROM room_sessions WHERE room_id = ? AND id = ? FOR UPDATE"));
        if (!m_db.exec(session, {m_roomId, sessionId}))
            return Step::Error;
        if (!session.next())
            return refuse(r, QStringLiteral("这张台的这次开台不在服务器上，不能记账，请重新选择使用中的台"));
        r.tableNumber = session.value(0).toInt();
        QSqlQuery own = m_db.prepare(QStringLiteral("SELECT session_id, SUM(amount_fen), MIN(at) FROM room_charges"
                                                    " WHERE room_id = ? AND op_key = ? GROUP BY session_id"));
        if (!m_db.exec(own, {m_roomId, opKey}))
            return Step::Error;
        if (own.next()) {
            if (own.value(0).toLongLong() != sessionId)
                return refuse(r,
                              QStringLiteral("这个记账单号已经用在别的台上，%1没有记账").arg(tableText(r.tableNumber)));
            r.amount = own.value(1).toLongLong();
            r.at = own.value(2).toDateTime();
            return Step::Already;
        }
        if (session.value(1).toBool()) {
            const QString counter = session.value(2).toString();
            if (counter != m_counter)
                return refuse(r,
                              QStringLiteral("%1已由另一个收银台（%2）结账，没有在使用，不能记账，请重新选择使用中的台")
                                  .arg(tableText(r.tableNumber), counter));
            return refuse(
                r,
                QStringLiteral("%1已经结账，没有在使用，不能记账，请重新选择使用中的台").arg(tableText(r.tableNumber)));
        }
        QList<Fen> amounts;
        const Step taken = takeGoods(r, opKey, sessionId, lines, &amounts, {});
        if (taken != Step::Commit) {
            if (taken == Step::Refuse)
                r.message = QStringLiteral("%1没有记账：%2").arg(tableText(r.tableNumber), r.message);
            return taken;
        }
        for (int k = 0; k < lines.size(); ++k) {
            QSqlQuery insert = m_db.prepare(
                QStringLiteral("INSERT INTO room_charges (room_id, op_key, line, session_id, counter, operator, goods,"
                               " quantity, amount_fen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING at"));
            if (!m_db.exec(insert, {m_roomId, opKey, k + 1, sessionId, m_counter, operatorName, lines[k].goods,
                                    lines[k].quantity, amounts[k]}) ||
                !insert.next())
                return Step::Error;
            r.at = insert.value(0).toDateTime();
        }
        return Step::Commit;
    });
}

StoreReply ServerBook::SellForCash(const QString& key, const QList<GoodsLine>& lines, const QString& operatorName) {
    StoreReply reply;
    QString refusal =
        key.isEmpty() ? QStringLiteral("卖东西没有单号") : linesRefusal(lines, QStringLiteral("没有要卖的商品"));
    if (!refusal.isEmpty()) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = refusal;
        return reply;
    }
    const QString opKey = saleKey(key);
    return transact(QStringLiteral("现金卖东西"), reply, [&](StoreReply& r) {
        const auto findOwn = [&]() -> std::optional<Step> {
            QSqlQuery own = m_db.prepare(QStringLiteral("SELECT COUNT(*), SUM(amount_fen), MIN(at) FROM room_takings"
                                                        " WHERE room_id = ? AND op_key = ?"));
            if (!m_db.exec(own, {m_roomId, opKey}) || !own.next())
                return Step::Error;
            if (own.value(0).toLongLong() == 0)
                return std::nullopt;
            r.amount = own.value(1).toLongLong();
            r.at = own.value(2).toDateTime();
            return Step::Already;
        };
        if (const auto found = findOwn())
            return *found;
        QList<Fen> amounts;
        const Step taken = takeGoods(r, opKey, 0, lines, &amounts, findOwn);
        if (taken != Step::Commit) {
            if (taken == Step::Refuse)
                r.message = QStringLiteral("没有卖出：%1").arg(r.message);
            return taken;
        }
        for (int k = 0; k < lines.size(); ++k) {
            QSqlQuery insert = m_db.prepare(QStringLiteral(
                "INSERT INTO room_takings (room_id, op_key, line, day, kind, item, amount_fen, detail, counter,"
                " operator) VALUES (?, ?, ?, to_char(now(), 'YYYY-MM-DD'), 'sale', ?, ?, ?, ?, ?) RETURNING at"));
            if (!m_db.exec(insert, {m_roomId, opKey, k + 1, lines[k].goods, amounts[k],
                                    QString::number(lines[k].quantity), m_counter, operatorName}) ||
                !insert.next())
                return Step::Error;
            r.at = insert.value(0).toDateTime();
        }
        return Step::Commit;
    });
}

StoreReply ServerBook::CheckOut(const CheckoutRequest& request,
                                const std::function<bool(QString* why)>& inTheSameStep) {
    StoreReply reply;
    reply.sessionId = request.sessionId;
    QString refusal;
    if (request.key.isEmpty())
        refusal = QStringLiteral("结账没有单号");
    else if (request.time < 0 || request.goods < 0 || request.paid < 0)
        refusal = QStringLiteral("结账的金额不能小于0");
    if (!refusal.isEmpty()) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = refusal;
        return reply;
    }
    return transact(QStringLiteral("结账"), reply, [&](StoreReply& r) {
        QSqlQuery session = m_db.prepare(
            QStringLiteral("SELECT table_number, closed_at, closed_counter, checkout_key, paid_fen FROM room_sessions"
                           " WHERE room_id = ? AND id = ? FOR UPDATE"));
        if (!m_db.exec(session, {m_roomId, request.sessionId}))
            return Step::Error;
        if (!session.next())
            return refuse(r, QStringLiteral("这张台的这次开台不在服务器上，不能结账，请重新选择使用中的台"));
        const int table = session.value(0).toInt();
        r.tableNumber = table;
        if (!session.value(1).isNull()) {
            if (session.value(3).toString() == request.key) {
                r.at = session.value(1).toDateTime();
                r.amount = session.value(4).toLongLong();
                return Step::Already;
            }
            const QString counter = session.value(2).toString();
            if (counter != m_counter)
                return refuse(
                    r, QStringLiteral("%1已由另一个收银台（%2）结账，没有在使用").arg(tableText(table), counter));
            return refuse(r, QStringLiteral("%1已经结账，没有在使用").arg(tableText(table)));
        }
        QSqlQuery used = m_db.prepare(
            QStringLiteral("SELECT table_number FROM room_sessions WHERE room_id = ? AND checkout_key = ?"));
        if (!m_db.exec(used, {m_roomId, request.key}))
            return Step::Error;
        if (used.next())
            return refuse(r, QStringLiteral("这个结账单号已经用在%1，%2没有结账")
                                 .arg(tableText(used.value(0).toInt()), tableText(table)));
        const QVariant goods = m_db.value(QStringLiteral("SELECT COALESCE(SUM(amount_fen), 0) FROM room_charges"
                                                         " WHERE room_id = ? AND session_id = ?"),
                                          {m_roomId, request.sessionId});
        if (!goods.isValid())
            return Step::Error;
        // The bill must be of the goods the session holds now: a charge from another counter since the
        // checkout window opened would otherwise go unpaid.
        if (goods.toLongLong() > request.goods)
            return refuse(r, QStringLiteral("打开结账窗口以后，%1又记了商品（现在商品共 %2 元），%1没有结账。"
                                            "共付要按现在的商品重新计算，请核对后再结账。")
                                 .arg(tableText(table), fenToText(goods.toLongLong())));
        if (goods.toLongLong() != request.goods)
            return refuse(r, QStringLiteral("%1的商品共 %2 元，结账算的是 %3 元，%1没有结账。请核对后再结账。")
                                 .arg(tableText(table), fenToText(goods.toLongLong()), fenToText(request.goods)));
        QSqlQuery close =
            m_db.prepare(QStringLiteral("UPDATE room_sessions SET closed_at = now(), closed_counter = ?, closed_by = ?,"
                                        " checkout_key = ?, time_fen = ?, goods_fen = ?, paid_fen = ?"
                                        " WHERE room_id = ? AND id = ? RETURNING closed_at"));
        if (!m_db.exec(close, {m_counter, request.operatorName, request.key, request.time, request.goods, request.paid,
                               m_roomId, request.sessionId}) ||
            !close.next())
            return Step::Error;
        r.at = close.value(0).toDateTime();
        r.amount = request.paid;
        if (!m_db.run(QStringLiteral("INSERT INTO room_takings (room_id, op_key, line, day, kind, table_number,"
                                     " session_id, item, amount_fen, detail, counter, operator)"
                                     " VALUES (?, ?, 1, to_char(now(), 'YYYY-MM-DD'), 'table', ?, ?, ?, ?, ?, ?, ?)"),
                      {m_roomId, checkoutKey(request.key), table, request.sessionId,
                       QString::number(table) + QStringLiteral("号台收费"), request.paid, request.hours, m_counter,
                       request.operatorName}))
            return Step::Error;
        if (inTheSameStep) {
            QString why;
            if (!inTheSameStep(&why))
                return why.isEmpty() ? Step::Error : refuse(r, why);
        }
        return Step::Commit;
    });
}

StoreReply ServerBook::ImportGoods(const QString& key, const QString& goods, Fen price, const QString& code,
                                   int quantity) {
    if (quantity != 0)
        return ReceiveGoods(importKey(key), goods, price, code, quantity);
    StoreReply reply;
    if (goods.isEmpty() || price < 0) {
        reply.outcome = StoreOutcome::Refused;
        reply.message =
            goods.isEmpty() ? QStringLiteral("没有填商品名称") : QStringLiteral("“%1”的单价不能小于0").arg(goods);
        return reply;
    }
    return transact(QStringLiteral("“%1”").arg(goods), reply, [&](StoreReply& r) {
        QSqlQuery insert = m_db.prepare(QStringLiteral("INSERT INTO room_goods (room_id, name, price_fen, code)"
                                                       " VALUES (?, ?, ?, ?) ON CONFLICT (room_id, name) DO NOTHING"
                                                       " RETURNING name"));
        if (!m_db.exec(insert, {m_roomId, goods, price, code}))
            return Step::Error;
        if (insert.next())
            return Step::Commit;
        QSqlQuery known =
            m_db.prepare(QStringLiteral("SELECT price_fen, code FROM room_goods WHERE room_id = ? AND name = ?"));
        if (!m_db.exec(known, {m_roomId, goods}) || !known.next())
            return Step::Error;
        if (known.value(0).toLongLong() != price || known.value(1).toString() != code)
            return refuse(r, QStringLiteral("“%1”已经有了，单价 %2 元、商品编码“%3”，和这次写的（%4 元、“%5”）不一样")
                                 .arg(goods, fenToText(known.value(0).toLongLong()), known.value(1).toString(),
                                      fenToText(price), code));
        return Step::Already;
    });
}

StoreReply ServerBook::ImportSession(const QString& key, int tableNumber, const QDateTime& openedAt,
                                     const QString& goodsNames, Fen goods) {
    StoreReply reply;
    reply.tableNumber = tableNumber;
    if (key.isEmpty() || !openedAt.isValid() || goods < 0) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = key.isEmpty()         ? QStringLiteral("开台没有单号")
                        : !openedAt.isValid() ? QStringLiteral("%1没有开始时间").arg(tableText(tableNumber))
                                              : QStringLiteral("%1的商品金额不能小于0").arg(tableText(tableNumber));
        return reply;
    }
    const QString openKey = importKey(key);
    return transact(tableText(tableNumber) + QStringLiteral("的开台"), reply, [&](StoreReply& r) {
        QSqlQuery own = m_db.prepare(QStringLiteral("SELECT id, table_number, opened_at FROM room_sessions"
                                                    " WHERE room_id = ? AND open_key = ?"));
        if (!m_db.exec(own, {m_roomId, openKey}))
            return Step::Error;
        if (own.next()) {
            if (own.value(1).toInt() != tableNumber)
                return refuse(r, QStringLiteral("这个开台单号已经用在%1").arg(tableText(own.value(1).toInt())));
            r.sessionId = own.value(0).toLongLong();
            r.at = own.value(2).toDateTime();
            return Step::Already;
        }
        QSqlQuery table =
            m_db.prepare(QStringLiteral("SELECT 1 FROM room_tables WHERE room_id = ? AND table_number = ?"));
        if (!m_db.exec(table, {m_roomId, tableNumber}))
            return Step::Error;
        if (!table.next())
            return refuse(r, QStringLiteral("服务器上没有%1").arg(tableText(tableNumber)));
        // The one open session per table holds for imports too: a table the server already has in use
        // is another session than the one the files show, and neither may be lost.
        QSqlQuery insert = m_db.prepare(
            QStringLiteral("INSERT INTO room_sessions (room_id, table_number, opened_at, opened_counter, open_key)"
                           " VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id, opened_at"));
        if (!m_db.exec(insert, {m_roomId, tableNumber, openedAt, m_counter, openKey}))
            return Step::Error;
        if (!insert.next())
            return refuse(r, QStringLiteral("%1在服务器上已经在使用中，没有导入这次开台").arg(tableText(tableNumber)));
        r.sessionId = insert.value(0).toLongLong();
        r.at = insert.value(1).toDateTime();
        if (goods == 0 && goodsNames.isEmpty())
            return Step::Commit;
        r.amount = goods;
        return m_db.run(QStringLiteral("INSERT INTO room_charges (room_id, op_key, line, session_id, counter, goods,"
                                       " quantity, amount_fen) VALUES (?, ?, 1, ?, ?, ?, 1, ?)"),
                        {m_roomId, openKey, r.sessionId, m_counter, goodsNames, goods})
                   ? Step::Commit
                   : Step::Error;
    });
}

StoreReply ServerBook::ImportTakings(const QString& key, const QString& day, const QDateTime& at,
                                     const QList<ImportedTakings>& rows, int* added) {
    StoreReply reply;
    *added = 0;
    if (key.isEmpty() || rows.isEmpty()) {
        reply.outcome = StoreOutcome::Refused;
        reply.message = key.isEmpty() ? QStringLiteral("收入没有单号") : QStringLiteral("没有要导入的收入");
        return reply;
    }
    const QString opKey = importKey(key);
    int landed = 0;
    StoreReply done = transact(QStringLiteral("%1的收入").arg(day), reply, [&](StoreReply&) {
        landed = 0;
        for (int k = 0; k < rows.size(); ++k) {
            const ImportedTakings& row = rows[k];
            QSqlQuery insert = m_db.prepare(QStringLiteral(
                "INSERT INTO room_takings (room_id, op_key, line, day, at, kind, table_number, item, amount_fen,"
                " detail, counter) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING RETURNING id"));
            if (!m_db.exec(insert,
                           {m_roomId, opKey, k + 1, day, at,
                            row.tableNumber > 0 ? QStringLiteral("table") : QStringLiteral("sale"),
                            row.tableNumber > 0 ? QVariant(row.tableNumber) : QVariant(QMetaType::fromType<int>()),
                            row.item, row.amount, row.detail, m_counter}))
                return Step::Error;
            if (insert.next())
                ++landed;
        }
        return landed > 0 ? Step::Commit : Step::Already;
    });
    if (done.outcome == StoreOutcome::Recorded)
        *added = landed;
    return done;
}

std::optional<LiveState> ServerBook::liveState() {
    if (m_roomId.isEmpty() && !reload())
        return std::nullopt;
    LiveState state;
    bool read = false;
    // One transaction: the server's time and the sessions are of the same moment.
    m_db.inTransaction([&] {
        const QVariant now = m_db.value(QStringLiteral("SELECT now()"));
        if (!now.isValid())
            return false;
        state.serverNow = now.toDateTime();
        QSqlQuery sessions = m_db.prepare(
            QStringLiteral("SELECT s.id, s.table_number, COALESCE(t.name, ''), s.opened_at, s.opened_counter,"
                           " s.opened_by FROM room_sessions s LEFT JOIN room_tables t"
                           " ON t.room_id = s.room_id AND t.table_number = s.table_number"
                           " WHERE s.room_id = ? AND s.closed_at IS NULL ORDER BY s.table_number"));
        if (!m_db.exec(sessions, {m_roomId}))
            return false;
        while (sessions.next()) {
            LiveSession s;
            s.id = sessions.value(0).toLongLong();
            s.tableNumber = sessions.value(1).toInt();
            s.tableName = sessions.value(2).toString();
            s.openedAt = sessions.value(3).toDateTime();
            s.openedCounter = sessions.value(4).toString();
            s.openedBy = sessions.value(5).toString();
            state.sessions.append(s);
        }
        QSqlQuery charges = m_db.prepare(
            QStringLiteral("SELECT c.session_id, c.goods, c.amount_fen FROM room_charges c JOIN room_sessions s"
                           " ON s.room_id = c.room_id AND s.id = c.session_id"
                           " WHERE c.room_id = ? AND s.closed_at IS NULL ORDER BY c.id"));
        if (!m_db.exec(charges, {m_roomId}))
            return false;
        QHash<qint64, qsizetype> index;
        for (qsizetype k = 0; k < state.sessions.size(); ++k)
            index.insert(state.sessions[k].id, k);
        while (charges.next()) {
            const auto found = index.constFind(charges.value(0).toLongLong());
            if (found == index.cend())
                continue;
            LiveSession& s = state.sessions[*found];
            s.goods += charges.value(2).toLongLong();
            s.goodsNames.append(charges.value(1).toString());
        }
        read = true;
        return true;
    });
    if (!read) {
        m_error = m_db.errorString();
        return std::nullopt;
    }
    return state;
}

std::optional<RoomSnapshot> ServerBook::snapshot(Takings withTakings) {
    if (m_roomId.isEmpty() && !reload())
        return std::nullopt;
    RoomSnapshot room;
    bool read = false;
    m_db.inTransaction([&] {
        room = RoomSnapshot();
        // One snapshot of the database for every read: a checkout committed by a counter in between
        // must not close a session here and miss its takings row there.
        if (!m_db.run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY")))
            return false;
        const QVariant now = m_db.value(QStringLiteral("SELECT now()"));
        if (!now.isValid())
            return false;
        room.serverNow = now.toDateTime();
        QSqlQuery tables =
            m_db.prepare(QStringLiteral("SELECT table_number, name, kind, hourly_fen, rate FROM room_tables"
                                        " WHERE room_id = ? ORDER BY table_number"));
        if (!m_db.exec(tables, {m_roomId}))
            return false;
        while (tables.next()) {
            room.tables.append({tables.value(0).toInt(), tables.value(1).toString(), tables.value(2).toString(),
                                tables.value(3).toLongLong(), tables.value(4).toDouble()});
        }
        QSqlQuery sessions =
            m_db.prepare(QStringLiteral("SELECT id, table_number, opened_at FROM room_sessions"
                                        " WHERE room_id = ? AND closed_at IS NULL ORDER BY table_number"));
        if (!m_db.exec(sessions, {m_roomId}))
            return false;
        QHash<qint64, qsizetype> index;
        while (sessions.next()) {
            index.insert(sessions.value(0).toLongLong(), room.sessions.size());
            room.sessions.append({sessions.value(1).toInt(), sessions.value(0).toLongLong(),
                                  sessions.value(2).toDateTime(), QString(), 0});
        }
        // The charge an import made holds the register's goods as the files listed them; every other
        // charge is one goods of a sale list, which the register lists after a "、".
        QSqlQuery charges = m_db.prepare(
            QStringLiteral("SELECT c.session_id, c.goods, c.amount_fen, c.op_key = s.open_key FROM room_charges c"
                           " JOIN room_sessions s ON s.room_id = c.room_id AND s.id = c.session_id"
                           " WHERE c.room_id = ? AND s.closed_at IS NULL ORDER BY c.id"));
        if (!m_db.exec(charges, {m_roomId}))
            return false;
        while (charges.next()) {
            const auto found = index.constFind(charges.value(0).toLongLong());
            if (found == index.cend())
                continue;
            RoomSnapshot::OpenSession& s = room.sessions[*found];
            s.goodsNames +=
                (charges.value(3).toBool() ? QString() : QStringLiteral("、")) + charges.value(1).toString();
            s.goods += charges.value(2).toLongLong();
        }
        QSqlQuery goods = m_db.prepare(
            QStringLiteral("SELECT g.name, g.price_fen, g.code, COALESCE(SUM(m.delta), 0) FROM room_goods g"
                           " LEFT JOIN stock_movements m ON m.room_id = g.room_id AND m.goods = g.name"
                           " WHERE g.room_id = ? GROUP BY g.name, g.price_fen, g.code ORDER BY g.name"));
        if (!m_db.exec(goods, {m_roomId}))
            return false;
        while (goods.next()) {
            room.goods.append({goods.value(0).toString(), goods.value(1).toLongLong(), goods.value(2).toString(),
                               goods.value(3).toLongLong()});
        }
        if (withTakings == Takings::Without) {
            read = true;
            return true;
        }
        // A day's rows in the order they were taken; the rows of one operation (and of one import) by
        // their line.
        QSqlQuery takings = m_db.prepare(QStringLiteral("SELECT day, item, detail, amount_fen FROM room_takings"
                                                        " WHERE room_id = ? ORDER BY day, at, id"));
        if (!m_db.exec(takings, {m_roomId}))
            return false;
        while (takings.next()) {
            room.takings.append({takings.value(0).toString(), takings.value(1).toString(), takings.value(2).toString(),
                                 takings.value(3).toLongLong()});
        }
        read = true;
        return true;
    });
    if (!read) {
        m_error = m_db.errorString();
        return std::nullopt;
    }
    return room;
}

std::optional<qint64> ServerBook::stockOf(const QString& goods) {
    const QVariant known =
        m_db.value(QStringLiteral("SELECT COUNT(*) FROM room_goods WHERE room_id = ? AND name = ?"), {m_roomId, goods});
    if (!known.isValid() || known.toLongLong() == 0)
        return std::nullopt;
    const QVariant stock = m_db.value(
        QStringLiteral("SELECT COALESCE(SUM(delta), 0) FROM stock_movements WHERE room_id = ? AND goods = ?"),
        {m_roomId, goods});
    if (!stock.isValid())
        return std::nullopt;
    return stock.toLongLong();
}

} // namespace cuemora
