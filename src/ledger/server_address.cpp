#include "ledger/server_address.h"

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace cuemora {

namespace {

const int kDefaultPort = 5432;

QString formatHint() {
    return QStringLiteral("应写作 postgresql://用户:密码@主机:端口/数据库");
}

// A value of a libpq connection string, quoted so that spaces, quotes and backslashes stay its own.
QString quoted(const QString& value) {
    QString text = value;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool validPort(const QString& text, int* port) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

} // namespace

std::optional<ServerAddress> ServerAddress::parse(const QString& url, QString* error) {
    const QString text = url.trimmed();
    // QUrl's own error text quotes the whole URL, password included: it is never shown.
    const QUrl parsed(text, QUrl::StrictMode);
    if (text.isEmpty() || !parsed.isValid()) {
        *error = QStringLiteral("服务器地址的格式不对，%1").arg(formatHint());
        return std::nullopt;
    }
    const QString scheme = parsed.scheme();
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) {
        *error = QStringLiteral("服务器地址要以 postgresql:// 开头，%1").arg(formatHint());
        return std::nullopt;
    }
    if (!text.contains(QStringLiteral("://"))) {
        *error = QStringLiteral("服务器地址的格式不对，%1").arg(formatHint());
        return std::nullopt;
    }
    if (parsed.hasFragment()) {
        *error = QStringLiteral("服务器地址里不能有“#”后面的部分（密码里的 # 写作 %23）");
        return std::nullopt;
    }

    ServerAddress address;
    LedgerLocation& l = address.location;
    l.engine = LedgerLocation::Engine::PostgreSQL;
    l.path = parsed.host(QUrl::FullyDecoded);
    l.userName = parsed.userName(QUrl::FullyDecoded);
    l.password = parsed.password(QUrl::FullyDecoded);
    l.port = kDefaultPort;
    if (parsed.port() != -1 && !validPort(QString::number(parsed.port()), &l.port)) {
        *error = QStringLiteral("服务器地址的端口应在 1 到 65535 之间");
        return std::nullopt;
    }
    QString path = parsed.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("服务器地址里的数据库名“%1”不能含有“/”").arg(path);
        return std::nullopt;
    }
    l.databaseName = path;

    QSet<QString> seen;
    const QList<std::pair<QString, QString>> items = QUrlQuery(parsed).queryItems(QUrl::FullyDecoded);
    for (const auto& [key, value] : items) {
        if (seen.contains(key)) {
            *error = QStringLiteral("服务器地址里的“%1”写了不止一次").arg(key);
            return std::nullopt;
        }
        seen.insert(key);
        if (key == QLatin1String("host")) {
            if (value.isEmpty()) {
                *error = QStringLiteral("服务器地址里的 host= 后面是空的");
                return std::nullopt;
            }
            l.path = value;
        } else if (key == QLatin1String("port")) {
            if (!validPort(value, &l.port)) {
                *error = QStringLiteral("服务器地址的端口应在 1 到 65535 之间");
                return std::nullopt;
            }
        } else if (key == QLatin1String("user")) {
            l.userName = value;
        } else if (key == QLatin1String("password")) {
            l.password = value;
        } else if (key == QLatin1String("dbname")) {
            l.databaseName = value;
        } else if (key == QLatin1String("sslmode")) {
            static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                           QStringLiteral("prefer"),    QStringLiteral("require"),
                                           QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
            if (!modes.contains(value)) {
                *error = QStringLiteral("服务器地址里的 sslmode 只能是 %1").arg(modes.join(QStringLiteral("、")));
                return std::nullopt;
            }
            address.sslMode = value;
        } else {
            *error =
                QStringLiteral("服务器地址里有不认识的设置“%1”（认得 host、port、user、password、dbname、sslmode）")
                    .arg(key);
            return std::nullopt;
        }
    }
    // libpq takes the user's name for a database that is not named; without either there is
    // nothing to go on but the system's login, which differs from one counter to the next.
    if (l.databaseName.isEmpty())
        l.databaseName = l.userName;
    if (l.databaseName.isEmpty()) {
        *error = QStringLiteral("服务器地址里没有数据库名，也没有用户名，%1").arg(formatHint());
        return std::nullopt;
    }
    return address;
}

QString ServerAddress::shown() const {
    const LedgerLocation& l = location;
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(l.userName);
    const bool socket = l.path.startsWith(QLatin1Char('/'));
    if (!socket)
        url.setHost(l.path);
    if (l.port != kDefaultPort)
        url.setPort(l.port);
    url.setPath(QLatin1Char('/') + l.databaseName);
    QUrlQuery query;
    if (socket)
        query.addQueryItem(QStringLiteral("host"), l.path);
    if (!sslMode.isEmpty())
        query.addQueryItem(QStringLiteral("sslmode"), sslMode);
    url.setQuery(query);
    // Spaces stay escaped so that the text reads back as the same address; other characters show
    // as themselves. An empty host of a socket address still needs its "//".
    QString text = url.toString(QUrl::EncodeSpaces);
    if (socket && !text.startsWith(QLatin1String("postgresql://")))
        text.replace(0, QStringLiteral("postgresql:").size(), QStringLiteral("postgresql://"));
    return text;
}

QString ServerAddress::connectOptions() const {
    // Nothing may hold the desk for long: a server that does not answer is given up after 3 s
    // (libpq's least is 2 s), and a connection whose peer vanished without a word (a cable pulled,
    // a machine switched off) is found dead by TCP itself within a few seconds, instead of the
    // system's two hours of keepalive. On a Unix socket these settings are ignored.
    QStringList options{QStringLiteral("connect_timeout=3"),       QStringLiteral("keepalives=1"),
                        QStringLiteral("keepalives_idle=5"),       QStringLiteral("keepalives_interval=1"),
                        QStringLiteral("keepalives_count=3"),      QStringLiteral("tcp_user_timeout=5000"),
                        QStringLiteral("application_name=cuemora")};
    if (!sslMode.isEmpty())
        options.append(QStringLiteral("sslmode=") + sslMode);
    return options.join(QLatin1Char(';'));
}

QString ServerAddress::conninfo() const {
    const LedgerLocation& l = location;
    QStringList parts;
    if (!l.path.isEmpty())
        parts.append(QStringLiteral("host=") + quoted(l.path));
    parts.append(QStringLiteral("port=") + QString::number(l.port));
    parts.append(QStringLiteral("dbname=") + quoted(l.databaseName));
    if (!l.userName.isEmpty())
        parts.append(QStringLiteral("user=") + quoted(l.userName));
    if (!l.password.isEmpty())
        parts.append(QStringLiteral("password=") + quoted(l.password));
    if (!sslMode.isEmpty())
        parts.append(QStringLiteral("sslmode=") + sslMode);
    return parts.join(QLatin1Char(' '));
}

} // namespace cuemora
