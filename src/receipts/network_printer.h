#pragma once

#include "receipts/receipt_printer.h"

#include <atomic>

namespace cuemora {

// How long a printer on the network may take: to take the connection, to take the bytes of one
// receipt (measured from the connection), and to answer the question of its paper.
struct NetworkTimeouts {
    int connectMs = 3000;
    int sendMs = 10000;
    int statusMs = 800;
};

// A receipt printer on the network's raw port (TCP 9100): the bytes go as they are. When asked
// (`askPaper`) it first asks the printer for its paper (`DLE EOT 4`) and prints nothing when the
// roll has run out, then asks again after the last byte, whose answer says the printer read the
// whole receipt. A printer that has never answered the question is asked no more and printed to as
// one that cannot say; one that has answered before and falls silent is told as not answering.
class NetworkPrinter : public ReceiptPrinter {
public:
    explicit NetworkPrinter(QString host, quint16 port = 9100, NetworkTimeouts timeouts = {}, bool askPaper = true);
    QString name() const override;
    PrintOutcome send(const QByteArray& bytes, const QString& title) override;

private:
    QString m_host;
    quint16 m_port;
    NetworkTimeouts m_timeouts;
    // Whether the printer answers the paper question: not known until it is first asked; a
    // printer that cannot answer is not kept waiting for at every receipt.
    enum class Answers { Unknown, Yes, No };
    std::atomic<Answers> m_answers;
};

// The printer's answer to `DLE EOT 4` (the roll sensor): whether it is a sensor's answer at all
// (its fixed bits), and whether it says the paper has run out.
bool isPaperStatus(char answer);
bool paperRanOut(char answer);

} // namespace cuemora
