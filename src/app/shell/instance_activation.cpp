#include "app/shell/instance_activation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace cuemora {

namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");

QString userName() {
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return user.isEmpty() ? QStringLiteral("user") : user;
}

} // namespace

InstanceActivation::InstanceActivation(const QString& dataDirectory, QObject* parent)
    : QObject(parent)
    , m_name(serverName(dataDirectory)) {}

InstanceActivation::~InstanceActivation() = default;

QString InstanceActivation::serverName(const QString& dataDirectory) {
    // The directory as the lock sees it: one name for every way of writing its path.
    const QFileInfo info(dataDirectory);
    const QString canonical =
        info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : info.canonicalFilePath();
    const QByteArray key = (userName() + QLatin1Char('\n') + canonical).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("cuemora-") + QString::fromLatin1(hash);
}

bool InstanceActivation::callRunning(const QString& dataDirectory, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName(dataDirectory));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShow);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer tells that the program took the call, not only that a socket was there.
    QByteArray answer;
    while (answer.size() < kShown.size() && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith(kShown);
}

bool InstanceActivation::listen() {
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceActivation::answer);
    if (m_server->listen(m_name))
        return true;
    // This program holds the directory (the lock said so): a socket of that name is one a
    // program on it left behind when it ended without closing it.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

void InstanceActivation::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request, and only once: anything else on the socket is ignored.
            if (socket->property("answered").toBool())
                return;
            if (socket->bytesAvailable() < kShow.size() && !socket->canReadLine())
                return;
            const QByteArray request = socket->read(kShow.size());
            socket->setProperty("answered", true);
            if (request == kShow) {
                socket->write(kShown);
                socket->flush();
                Q_EMIT activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace cuemora
