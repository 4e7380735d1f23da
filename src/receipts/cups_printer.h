#pragma once

#include "receipts/receipt_printer.h"

namespace cuemora {

// A receipt printer behind a queue of the system's print service (CUPS, on Linux): the bytes go
// to the queue as a raw job, which the service hands to the printer untouched. `server` is the
// service to ask ("/run/cups/cups.sock", "host:631"); empty, the system's own.
class CupsPrinter : public ReceiptPrinter {
public:
    explicit CupsPrinter(QString queue, QString server = {}, int timeoutMs = 5000);
    QString name() const override;
    PrintOutcome send(const QByteArray& bytes, const QString& title) override;

private:
    QString m_queue;
    QString m_server;
    int m_timeoutMs;
};

} // namespace cuemora
