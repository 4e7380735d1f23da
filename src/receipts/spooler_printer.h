#pragma once

#include "receipts/receipt_printer.h"

namespace cuemora {

// A receipt printer installed on Windows, reached through the system's spooler as a RAW job: the
// bytes pass the printer's driver untouched, so any receipt printer the system lists will do.
class SpoolerPrinter : public ReceiptPrinter {
public:
    explicit SpoolerPrinter(QString printer);
    QString name() const override;
    PrintOutcome send(const QByteArray& bytes, const QString& title) override;

private:
    QString m_printer;
};

} // namespace cuemora
