#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace cuemora {

// How one receipt's bytes fared on their way to the printer.
enum class PrintState {
    Printed, // every byte was handed to the printer (or to the system's queue for it)
    Away,    // the printer or its queue could not be reached, or did not answer in time
    Refused, // it was reached and would not take the job (closed the connection, refused the queue)
    NoPaper, // it said it is out of paper
    Failed,  // anything else, told in the message
};

struct PrintOutcome {
    PrintState state = PrintState::Failed;
    QString message{}; // for the operator, in the program's Chinese; empty when printed
    bool printed() const { return state == PrintState::Printed; }
};

PrintOutcome printedOutcome();
// An outcome that is not Printed, its message naming the printer: "小票打印机“前台”连不上：…".
PrintOutcome failedOutcome(PrintState state, const QString& printer, const QString& reason);

// Where the bytes of a receipt go: a printer on the network, a system queue. A send returns once
// the bytes are handed over or the printer's timeouts have run out, never throws and never waits
// without bound; the receipt queue calls it away from the window thread.
class ReceiptPrinter {
public:
    virtual ~ReceiptPrinter() = default;
    // The printer as the operator knows it: "192.168.1.50:9100", a queue's name.
    virtual QString name() const = 0;
    // Sends the bytes as they are (no driver, no conversion); `title` names the job where the
    // system lists jobs.
    virtual PrintOutcome send(const QByteArray& bytes, const QString& title) = 0;
};

} // namespace cuemora

Q_DECLARE_METATYPE(cuemora::PrintOutcome)
