#include "receipts/network_printer.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace cuemora {

namespace {

// DLE EOT 4: the roll paper sensor's status, answered at once, ahead of what the printer has
// buffered.
const QByteArray& paperQuestion() {
    static const QByteArray question("\x10\x04\x04", 3);
    return question;
}

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

enum class Answer { Paper, NoPaper, Silent, Closed };

// Asks the roll sensor and reads its one byte of answer within `ms`.
Answer askPaper(QTcpSocket& socket, int ms) {
    socket.write(paperQuestion());
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(remainingMs(deadline))) {
            char answer = 0;
            while (socket.getChar(&answer)) {
                // Anything else the printer sends unasked (an automatic status) is passed over.
                if (isPaperStatus(answer))
                    return paperRanOut(answer) ? Answer::NoPaper : Answer::Paper;
            }
            continue;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            return Answer::Closed;
    }
    return Answer::Silent;
}

} // namespace

bool isPaperStatus(char answer) {
    // Bits 1 and 4 always set, bits 0 and 7 always clear.
    return (static_cast<unsigned char>(answer) & 0x93) == 0x12;
}

bool paperRanOut(char answer) {
    return (static_cast<unsigned char>(answer) & 0x60) != 0;
}

NetworkPrinter::NetworkPrinter(QString host, quint16 port, NetworkTimeouts timeouts, bool askPaper)
    : m_host(std::move(host))
    , m_port(port)
    , m_timeouts(timeouts)
    , m_answers(askPaper ? Answers::Unknown : Answers::No) {}

QString NetworkPrinter::name() const {
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

PrintOutcome NetworkPrinter::send(const QByteArray& bytes, const QString& title) {
    Q_UNUSED(title); // a raw port keeps no list of jobs
    QTcpSocket socket;
    socket.connectToHost(m_host, m_port);
    if (!socket.waitForConnected(m_timeouts.connectMs)) {
        switch (socket.error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return failedOutcome(PrintState::Refused, name(), QStringLiteral("打印机拒绝了连接，请看地址和端口是否对"));
        case QAbstractSocket::HostNotFoundError:
            return failedOutcome(PrintState::Away, name(), QStringLiteral("找不到这个地址"));
        case QAbstractSocket::SocketTimeoutError:
            return failedOutcome(
                PrintState::Away, name(),
                QStringLiteral("%1秒内没有应答，请看打印机是否开着、网线是否插好").arg(m_timeouts.connectMs / 1000.0));
        default:
            return failedOutcome(PrintState::Away, name(), socket.errorString());
        }
    }
    // The short questions to the printer go at once: held back until the receipt before them was
    // acknowledged (the printer acknowledges late), each would wait some 40 ms.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QDeadlineTimer deadline(m_timeouts.sendMs);
    if (m_answers.load() != Answers::No) {
        switch (askPaper(socket, std::min(m_timeouts.statusMs, remainingMs(deadline)))) {
        case Answer::NoPaper:
            m_answers = Answers::Yes;
            return failedOutcome(PrintState::NoPaper, name(), QStringLiteral("请换上纸卷后重打小票"));
        case Answer::Closed:
            return failedOutcome(PrintState::Refused, name(), QStringLiteral("打印机断开了连接"));
        case Answer::Silent:
            if (m_answers.load() == Answers::Yes)
                return failedOutcome(PrintState::Away, name(),
                                     QStringLiteral("打印机没有应答，请看打印机是否开着、是否卡纸"));
            m_answers = Answers::No;
            break;
        case Answer::Paper:
            m_answers = Answers::Yes;
            break;
        }
    }
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(remainingMs(deadline))) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return failedOutcome(PrintState::Refused, name(), QStringLiteral("打印机断开了连接，小票没有打完"));
            return failedOutcome(PrintState::Away, name(),
                                 QStringLiteral("%1秒内没有收完小票").arg(m_timeouts.sendMs / 1000.0));
        }
    }
    if (m_answers.load() == Answers::Yes) {
        // The answer comes once the printer has read every byte before the question.
        switch (askPaper(socket, std::max(remainingMs(deadline), 1))) {
        case Answer::Closed:
            return failedOutcome(PrintState::Refused, name(), QStringLiteral("打印机断开了连接，小票可能没有打完"));
        case Answer::NoPaper:
            return failedOutcome(PrintState::NoPaper, name(), QStringLiteral("纸卷用完了，小票可能没有打完"));
        case Answer::Silent:
            return failedOutcome(PrintState::Away, name(),
                                 QStringLiteral("%1秒内没有收完小票").arg(m_timeouts.sendMs / 1000.0));
        case Answer::Paper:
            break;
        }
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(std::max(remainingMs(deadline), 1));
    return printedOutcome();
}

} // namespace cuemora
