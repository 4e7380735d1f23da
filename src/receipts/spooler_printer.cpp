/*
 * Sends receipt bytes as a RAW job through the Windows print spooler. The printer is opened by
 * name and its paper-out flag checked. A document and a page are then started, the bytes written
 * in one call, and everything ended and closed in reverse order. Windows error codes become reason
 * text through FormatMessageW. On other platforms send always reports the printer as Away.
 */
#include "receipts/spooler_printer.h"

#ifdef _WIN32
#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>
#endif

namespace cuemora {

#ifdef _WIN32
namespace {

// With no system text for the code, the reason falls back to the number itself; trimmed drops
// surrounding whitespace such as line ends.
QString systemReason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString reason = length > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed()
                                : QStringLiteral("系统错误 %1").arg(code);
    // The buffer was allocated by the system and must be freed with LocalFree.
    if (text)
        LocalFree(text);
    return reason;
}

// The printer's state as the spooler knows it: true when it says the paper has run out.
bool spoolerSaysNoPaper(HANDLE printer) {
    DWORD needed = 0;
    // This first call passes no buffer and only learns the size; a zero size or a failed second
    // call reads as paper present, so a spooler that cannot say does not stop printing.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed))
        return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    return (info->Status & PRINTER_STATUS_PAPER_OUT) != 0;
}

} // namespace
#endif

SpoolerPrinter::SpoolerPrinter(QString printer)
    : m_printer(std::move(printer)) {}

QString SpoolerPrinter::name() const {
    return m_printer;
}

PrintOutcome SpoolerPrinter::send(const QByteArray& bytes, const QString& title) {
#ifdef _WIN32
    std::wstring printerName = m_printer.toStdWString();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName.data(), &printer, nullptr))
        return failedOutcome(PrintState::Away, name(), systemReason(GetLastError()));
    if (spoolerSaysNoPaper(printer)) {
        // Every early return closes the handle first, so none is left open.
        ClosePrinter(printer);
        return failedOutcome(PrintState::NoPaper, name(), QStringLiteral("请换上纸卷后重打小票"));
    }
    std::wstring documentName = title.toStdWString();
    std::wstring dataType = L"RAW";
    DOC_INFO_1W document{};
    document.pDocName = documentName.data();
    document.pOutputFile = nullptr;
    document.pDatatype = dataType.data();
    if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&document)) == 0) {
        // The code is read before ClosePrinter, which could replace the last error.
        const DWORD code = GetLastError();
        ClosePrinter(printer);
        return failedOutcome(PrintState::Refused, name(), systemReason(code));
    }
    // The outcome starts as Printed and a failing step replaces it; the document is ended and the
    // printer closed either way.
    PrintOutcome outcome = printedOutcome();
    if (!StartPagePrinter(printer)) {
        outcome = failedOutcome(PrintState::Refused, name(), systemReason(GetLastError()));
    } else {
        DWORD written = 0;
        const BOOL wrote =
            WritePrinter(printer, const_cast<char*>(bytes.constData()), static_cast<DWORD>(bytes.size()), &written);
        // A short write also fails, and both counts are given, e.g. 200 of 512 bytes.
        if (!wrote || written != static_cast<DWORD>(bytes.size()))
            outcome = failedOutcome(PrintState::Failed, name(),
                                    wrote ? QStringLiteral("只写进了%1字节，共%2字节").arg(written).arg(bytes.size())
                                          : systemReason(GetLastError()));
        EndPagePrinter(printer);
    }
    EndDocPrinter(printer);
    ClosePrinter(printer);
    return outcome;
#else
    Q_UNUSED(bytes);
    Q_UNUSED(title);
    return failedOutcome(PrintState::Away, name(), QStringLiteral("只有Windows有系统打印队列的RAW方式"));
#endif
}

} // namespace cuemora
