/*
 * Builds the outcomes a printer's send returns: a Printed one with an empty message, or a failed
 * one whose message names the printer, words the state, and appends the reason when one is given.
 */
#include "receipts/receipt_printer.h"

namespace cuemora {

PrintOutcome printedOutcome() {
    return {PrintState::Printed, QString()};
}

PrintOutcome failedOutcome(PrintState state, const QString& printer, const QString& reason) {
    QString what;
    switch (state) {
    case PrintState::Away:
        what = QStringLiteral("连不上");
        break;
    case PrintState::Refused:
        what = QStringLiteral("没有接受小票");
        break;
    case PrintState::NoPaper:
        what = QStringLiteral("缺纸");
        break;
    case PrintState::Printed:
    case PrintState::Failed:
        what = QStringLiteral("没有打印");
        break;
    }
    QString message = QStringLiteral("小票打印机“%1”%2").arg(printer, what);
    if (!reason.isEmpty())
        message += QStringLiteral("：") + reason;
    // A Printed state passed in comes back as Failed, so an outcome that reads as printed never
    // carries a message.
    return {state == PrintState::Printed ? PrintState::Failed : state, message};
}

} // namespace cuemora
