#include "ledger/chain_setup.h"

#include "ledger/server_schema.h"

#include <QRegularExpression>

namespace cuemora::chain {

namespace {

// An SQL string literal: the statements that take a setting or a connection accept no parameters.
QString literal(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool superuser(LedgerDatabase& db, Result* result) {
    db.setError(QString());
    const QVariant super = db.value(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"));
    if (super.toBool())
        return true;
    result->lines.append(super.isValid() ? QStringLiteral("这个用户不是服务器的超级用户，改不了复制的设置")
                                         : QStringLiteral("无法查看这个用户的权限：%1").arg(db.errorString()));
    return false;
}

// A reason from the driver, without the password: its texts can quote a connection string.
QString withoutPassword(QString why, const ServerAddress& server) {
    if (!server.location.password.isEmpty())
        why.replace(server.location.password, QStringLiteral("***"));
    return why;
}

// The room's id on its own server (its room_settings), which every row it sends carries; empty,
// with the reason in *why, when the server cannot be reached or holds no room.
QString roomIdOf(LedgerDatabase& room, const ServerAddress& roomServer, QString* why) {
    if (room.open(roomServer.location, serverSchema()) != LedgerDatabase::OpenResult::Opened) {
        *why = withoutPassword(room.errorString(), roomServer);
        return {};
    }
    QString id = room.value(QStringLiteral("SELECT value FROM room_settings WHERE name = 'room_id'")).toString();
    if (id.isEmpty())
        *why = room.errorString().isEmpty() ? QStringLiteral("这个数据库里没有门店的编号")
                                            : withoutPassword(room.errorString(), roomServer);
    return id;
}

// The statements that give the user `user` the rights named by missingRoomRights(), as a room's
// superuser runs them on the room's database.
QStringList grantsFor(const QStringList& missing, const QString& name) {
    // A name of lower-case letters, digits and "_" as it is, any other in double quotes.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    const QString user =
        plain.match(name).hasMatch()
            ? name
            : QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    QStringList statements;
    QStringList tables;
    for (const QString& right : missing) {
        if (right == QLatin1String("REPLICATION"))
            statements.append(QStringLiteral("ALTER ROLE %1 REPLICATION;").arg(user));
        else if (right.startsWith(QLatin1String("SELECT ON ")))
            tables.append(right.mid(10));
    }
    if (!tables.isEmpty())
        statements.append(QStringLiteral("GRANT SELECT ON %1 TO %2;").arg(tables.join(QStringLiteral(", ")), user));
    return statements;
}

// The name the room was subscribed under, beside its id, for the owner's view.
bool recordRoomName(LedgerDatabase& central, const QString& roomId, const QString& room) {
    return central.run(QStringLiteral("INSERT INTO chain_rooms (room_id, name) VALUES (?, ?)"
                                      " ON CONFLICT (room_id) DO UPDATE SET name = EXCLUDED.name"),
                       {roomId, room});
}

QString setting(LedgerDatabase& db, const char* name) {
    return db.value(QStringLiteral("SELECT current_setting(?)"), {QLatin1String(name)}).toString();
}

} // namespace

QString publicationName() {
    return QStringLiteral("cuemora_chain");
}

QStringList replicatedTables() {
    return {QStringLiteral("room_sessions"), QStringLiteral("room_takings"), QStringLiteral("stock_movements")};
}

QStringList roomTablesToRead() {
    return replicatedTables() + QStringList{QStringLiteral("room_settings"), QStringLiteral("schema_steps")};
}

QStringList missingRoomRights(LedgerDatabase& room) {
    QStringList missing;
    room.setError(QString());
    // A superuser may do everything; any other user streams changes by the REPLICATION attribute.
    const QVariant replication =
        room.value(QStringLiteral("SELECT rolsuper OR rolreplication FROM pg_roles WHERE rolname = current_user"));
    if (!replication.toBool())
        missing.append(replication.isValid() ? QStringLiteral("REPLICATION")
                                             : QStringLiteral("无法查看这个用户的权限：%1").arg(room.errorString()));
    for (const QString& table : roomTablesToRead()) {
        // to_regclass: a table that is not there is NULL, never an error that would end the check.
        const QVariant readable = room.value(QStringLiteral("SELECT CASE WHEN to_regclass(?) IS NULL THEN -1"
                                                            " WHEN has_table_privilege(to_regclass(?), 'SELECT')"
                                                            " THEN 1 ELSE 0 END"),
                                             {table, table});
        if (!readable.isValid())
            missing.append(QStringLiteral("无法查看表 %1 的权限：%2").arg(table, room.errorString()));
        else if (readable.toInt() < 0)
            missing.append(QStringLiteral("没有表 %1（这不是门店的数据库？）").arg(table));
        else if (readable.toInt() == 0)
            missing.append(QStringLiteral("SELECT ON %1").arg(table));
    }
    return missing;
}

Result prepareRoom(LedgerDatabase& room, const QString& keepWal) {
    Result result;
    if (room.engine() != LedgerLocation::Engine::PostgreSQL || !room.isOpen()) {
        result.lines.append(QStringLiteral("连锁复制只用于 PostgreSQL 服务器"));
        return result;
    }
    if (!superuser(room, &result))
        return result;
    // The size is checked by the server itself: a wrong text is refused before anything changes.
    if (!room.run(QStringLiteral("ALTER SYSTEM SET max_slot_wal_keep_size = %1").arg(literal(keepWal))) ||
        !room.value(QStringLiteral("SELECT pg_reload_conf()")).toBool()) {
        result.lines.append(QStringLiteral("无法设置保留日志的上限“%1”：%2").arg(keepWal, room.errorString()));
        return result;
    }
    result.lines.append(
        QStringLiteral("中心服务器连不上时，本店最多保留 %1 的日志（max_slot_wal_keep_size）").arg(keepWal));

    if (setting(room, "wal_level") != QLatin1String("logical")) {
        if (!room.run(QStringLiteral("ALTER SYSTEM SET wal_level = 'logical'"))) {
            result.lines.append(QStringLiteral("无法打开逻辑复制（wal_level）：%1").arg(room.errorString()));
            return result;
        }
        result.restartNeeded = true;
        result.lines.append(QStringLiteral("已打开逻辑复制（wal_level = logical），要重新启动服务器才生效"));
    }

    const QString tables = replicatedTables().join(QStringLiteral(", "));
    const bool exists =
        room.value(QStringLiteral("SELECT count(*) FROM pg_publication WHERE pubname = ?"), {publicationName()})
            .toInt() == 1;
    // SET TABLE makes an existing publication carry exactly these tables again.
    const QString statement = exists ? QStringLiteral("ALTER PUBLICATION %1 SET TABLE %2")
                                     : QStringLiteral("CREATE PUBLICATION %1 FOR TABLE %2");
    if (!room.run(statement.arg(publicationName(), tables))) {
        result.lines.append(QStringLiteral("无法发布 %1：%2").arg(tables, room.errorString()));
        return result;
    }
    result.lines.append(QStringLiteral("已发布 %1（%2）").arg(tables, publicationName()));
    if (result.restartNeeded)
        result.lines.append(QStringLiteral("请重新启动这台 PostgreSQL 服务器，然后再运行一次"));
    result.ok = true;
    return result;
}

Result subscribeRoom(LedgerDatabase& central, const QString& room, const ServerAddress& roomServer) {
    Result result;
    if (central.engine() != LedgerLocation::Engine::PostgreSQL || !central.isOpen()) {
        result.lines.append(QStringLiteral("连锁复制只用于 PostgreSQL 服务器"));
        return result;
    }
    // The name becomes part of the subscription's and of the room's replication slot's names, which
    // PostgreSQL keeps to lower-case letters, digits and "_" and 63 characters.
    static const QRegularExpression plainName(QStringLiteral("^[a-z0-9_]{1,40}$"));
    if (!plainName.match(room).hasMatch()) {
        result.lines.append(QStringLiteral("门店的名字“%1”只能用小写字母、数字和“_”，最多 40 个").arg(room));
        return result;
    }
    if (!superuser(central, &result))
        return result;
    const QString name = QStringLiteral("cuemora_room_") + room;

    // The room's server as its address's user: what that user may not do is told now, before a
    // subscription is made that would fail on the central server where nobody reads its log.
    LedgerDatabase roomDb;
    QString why;
    QString roomId;
    if (!roomDb.connectOnly(roomServer.location)) {
        why = withoutPassword(roomDb.errorString(), roomServer);
    } else {
        const QStringList missing = missingRoomRights(roomDb);
        if (!missing.isEmpty()) {
            // The user the server took the address as (libpq's default when the address names none).
            const QString user = roomDb.value(QStringLiteral("SELECT current_user")).toString();
            result.lines.append(QStringLiteral("门店 %1 的服务器（%2）上，用户 %3 缺少这些权限：%4")
                                    .arg(room, roomServer.shown(), user, missing.join(QStringLiteral("、"))));
            const QStringList grants = grantsFor(missing, user);
            if (!grants.isEmpty())
                result.lines.append(
                    QStringLiteral("请在门店的数据库里由超级用户执行：%1").arg(grants.join(QLatin1Char(' '))));
            result.lines.append(QStringLiteral("没有订阅门店 %1").arg(room));
            return result;
        }
        roomId = roomIdOf(roomDb, roomServer, &why);
    }
    // The room's name beside its id on the central server; false (told, and the run no success) when
    // the id could not be read or the name not written.
    const auto recordName = [&](const QString& runAgain) {
        if (roomId.isEmpty()) {
            result.lines.append(
                QStringLiteral("门店 %1 的编号读不到，名字没有记下：%2。请在连得上门店服务器的地方再运行一次")
                    .arg(room, why));
            result.nameNotRecorded = true;
            return false;
        }
        if (!recordRoomName(central, roomId, room)) {
            result.lines.append(QStringLiteral("门店 %1 的名字没有记下：%2").arg(room, central.errorString()) +
                                runAgain);
            result.nameNotRecorded = true;
            return false;
        }
        return true;
    };
    if (central.value(QStringLiteral("SELECT count(*) FROM pg_subscription WHERE subname = ?"), {name}).toInt() == 1) {
        result.lines.append(QStringLiteral("已经订阅了门店 %1（%2），没有改动").arg(room, name));
        // A subscription made before the names were kept gets its name now. The subscription itself
        // works without it, but the owner's view would list the room by its id: that is no success.
        result.ok = recordName(QString());
        return result;
    }
    // The room's rows that exist already are copied once; from then on every change follows.
    if (!central.run(QStringLiteral("CREATE SUBSCRIPTION %1 CONNECTION %2 PUBLICATION %3")
                         .arg(name, literal(roomServer.conninfo()), publicationName()))) {
        // The driver's text can quote the statement, whose connection string holds the password.
        result.lines.append(QStringLiteral("无法订阅门店 %1（%2）：%3")
                                .arg(room, roomServer.shown(), withoutPassword(central.errorString(), roomServer)));
        return result;
    }
    result.lines.append(QStringLiteral("已订阅门店 %1（%2）").arg(room, roomServer.shown()));
    // The central server reaches the room by the address, this program perhaps not (a room's network
    // open to the central server alone): the subscription stands, but the view would show the room
    // under its id, so the run is no success until chain-central is run again where the room can be
    // reached.
    // Run again, the subscription is found made and the name is recorded then.
    result.ok = recordName(QStringLiteral("，请再运行一次"));
    return result;
}

} // namespace cuemora::chain
