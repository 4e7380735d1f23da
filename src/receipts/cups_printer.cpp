/*
 * Sends receipt bytes as one raw job to a CUPS queue: send() connects to the configured or the
 * default server, looks the queue up and turns the job down early when the queue takes no jobs or
 * reports no paper, then creates the job, streams the bytes as its one document and finishes it.
 * Each failing step maps to a PrintState with a message, and the connection and destination are
 * freed by unique_ptr deleters on every return.
 */
#include "receipts/cups_printer.h"

#include <cups/cups.h>

#include <memory>

namespace cuemora {

namespace {

// Deleters that let send() release the connection and the destination on every return path.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

// A request that has waited this long is given up, not waited on again.
int giveUp(http_t* /*http*/, void* /*data*/) {
    return 0;
}

QString lastCupsError() {
    return QString::fromUtf8(cupsLastErrorString());
}

} // namespace

CupsPrinter::CupsPrinter(QString queue, QString server, int timeoutMs)
    : m_queue(std::move(queue))
    , m_server(std::move(server))
    , m_timeoutMs(timeoutMs) {}

QString CupsPrinter::name() const {
    return m_queue;
}

PrintOutcome CupsPrinter::send(const QByteArray& bytes, const QString& title) {
    // The service by its address: a socket's path, or a host with its port after a colon
    // ("localhost:631", "[::1]:631").
    QByteArray host = m_server.isEmpty() ? QByteArray(cupsServer()) : m_server.toUtf8();
    int port = ippPort();
    // Finds the colon before a port: "localhost:631" has one colon at index 9, giving host
    // "localhost" and port 631; "[::1]:631" takes the colon after "]", giving "[::1]" and 631; a
    // bare "::1" has two colons and yields -1.
    const qsizetype colon =
        host.startsWith('[') ? host.indexOf("]:") + 1 : (host.count(':') == 1 ? host.indexOf(':') : qsizetype(-1));
    if (!host.startsWith('/') && colon > 0) {
        bool ok = false;
        const int given = host.mid(colon + 1).toInt(&ok);
        // A port that is not a number from 1 to 65535 leaves the host whole and the ippPort()
        // default in place.
        if (ok && given > 0 && given < 65536) {
            port = given;
            host.truncate(colon);
        }
    }
    const std::unique_ptr<http_t, HttpClose> http(httpConnect2(host.constData(), port, nullptr, AF_UNSPEC,
                                                               HTTP_ENCRYPTION_IF_REQUESTED, 1, m_timeoutMs, nullptr));
    if (!http)
        return failedOutcome(PrintState::Away, name(), QStringLiteral("连不上系统的打印服务（CUPS）"));
    // httpSetTimeout takes seconds: 5000 ms becomes 5.0.
    httpSetTimeout(http.get(), m_timeoutMs / 1000.0, giveUp, nullptr);

    const QByteArray queue = m_queue.toUtf8();
    const std::unique_ptr<cups_dest_t, DestFree> dest(cupsGetNamedDest(http.get(), queue.constData(), nullptr));
    if (!dest)
        return failedOutcome(PrintState::Refused, name(), QStringLiteral("系统里没有这个打印队列"));
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (accepting && QByteArray(accepting) == "false")
        return failedOutcome(PrintState::Refused, name(), QStringLiteral("打印队列停止接收任务了"));
    const char* reasons = cupsGetOption("printer-state-reasons", dest->num_options, dest->options);
    // Any reason containing the text matches, so "media-empty-error" and "media-empty-warning"
    // both count as no paper.
    if (reasons && QByteArray(reasons).contains("media-empty"))
        return failedOutcome(PrintState::NoPaper, name(), QStringLiteral("请换上纸卷后重打小票"));

    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsCreateJob(http.get(), queue.constData(), jobTitle.constData(), 0, nullptr);
    if (job == 0)
        return failedOutcome(PrintState::Refused, name(), lastCupsError());
    if (cupsStartDocument(http.get(), queue.constData(), job, jobTitle.constData(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        // The reason is read before cupsCancelJob2, which sends its own request and can replace
        // the last error.
        const QString why = lastCupsError();
        cupsCancelJob2(http.get(), queue.constData(), job, 0);
        return failedOutcome(PrintState::Refused, name(), why);
    }
    if (cupsWriteRequestData(http.get(), bytes.constData(), static_cast<size_t>(bytes.size())) !=
        HTTP_STATUS_CONTINUE) {
        const QString why = lastCupsError();
        // The document request is ended before the cancel is sent on the same connection.
        cupsFinishDocument(http.get(), queue.constData());
        cupsCancelJob2(http.get(), queue.constData(), job, 0);
        return failedOutcome(PrintState::Failed, name(), why);
    }
    if (cupsFinishDocument(http.get(), queue.constData()) != IPP_STATUS_OK)
        return failedOutcome(PrintState::Failed, name(), lastCupsError());
    return printedOutcome();
}

} // namespace cuemora
