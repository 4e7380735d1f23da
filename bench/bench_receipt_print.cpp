// A checkout's receipt at the printer: from rendering the receipt (its ESC/POS bytes for an 80 mm
// roll with a logo, the drawer's kick for a cash payment) through the queue of receipts and the
// printer on the raw port (asked for its paper before and after, as the counter sends), to the
// last byte received by a printer on 127.0.0.1, against a bare send of the same bytes in the same
// run (a socket connected, the bytes written, closed). Both timed on the printer's clock, rounds
// interleaved; median and 99th percentile, and their ratios.

#include "devices/raw_port_printer.h"
#include "devices/receipt_inputs.h"
#include "receipts/cash_drawer.h"
#include "receipts/escpos.h"
#include "receipts/network_printer.h"
#include "receipts/receipt_queue.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cuemora;

namespace {

constexpr int kRounds = 400;
const QByteArray kQuestion("\x10\x04\x04", 3);

Payment cashPayment() {
    Payment payment;
    PaymentPart cash;
    cash.method = PayMethod::Cash;
    cash.amount = 4450;
    cash.tendered = 5000;
    cash.change = 550;
    payment.parts.append(cash);
    return payment;
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures figuresOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    RawPortPrinter printer;
    PrinterProfile profile;
    QImage logo(240, 80, QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int y = 0; y < 80; ++y)
        for (int x = y % 2; x < 240; x += 2)
            logo.setPixel(x, y, qRgb(0, 0, 0));
    profile.logo = rasterLogo(logo, paperDots(profile.paper));
    const CheckoutReceiptInput input = receipts_test::checkoutInput();
    const Payment payment = cashPayment();
    ReceiptQueue queue(std::make_shared<NetworkPrinter>(QStringLiteral("127.0.0.1"), printer.port()));

    const QByteArray sample = drawerKick(profile) + escposReceipt(checkoutReceipt(input), profile);
    const qsizetype queued = kQuestion.size() + sample.size() + kQuestion.size();

    // Rendered, queued and sent; over when the printer has the last byte.
    const auto receipt = [&] {
        printer.clear();
        const qint64 start = printer.nowNs();
        const QByteArray kick = paymentOpensDrawer(payment) ? drawerKick(profile) : QByteArray();
        queue.print(QStringLiteral("3号台结账"), escposReceipt(checkoutReceipt(input), profile), kick);
        const qint64 end = printer.waitFor(queued, 10000);
        queue.waitIdle(10000);
        QCoreApplication::processEvents();
        return end < 0 ? -1.0 : double(end - start) / 1e6;
    };
    // The same bytes, already made, through a bare socket on the calling thread.
    const auto bare = [&] {
        printer.clear();
        const qint64 start = printer.nowNs();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, printer.port());
        socket.waitForConnected(10000);
        socket.write(sample);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(10000)) {
        }
        const qint64 end = printer.waitFor(sample.size(), 10000);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(10000);
        return end < 0 ? -1.0 : double(end - start) / 1e6;
    };

    receipt();
    bare();
    std::vector<double> receipts;
    std::vector<double> bares;
    for (int k = 0; k < kRounds; ++k) {
        const double r = receipt();
        const double b = bare();
        if (r < 0 || b < 0) {
            std::printf("the printer did not receive every byte\n");
            return 1;
        }
        receipts.push_back(r);
        bares.push_back(b);
    }
    if (printer.received() != sample) {
        std::printf("the bare send's bytes differ from the receipt's\n");
        return 1;
    }
    const Figures r = figuresOf(receipts);
    const Figures b = figuresOf(bares);
    std::printf("a checkout's receipt (%lld bytes, 80 mm, logo, drawer kick) to its last byte at a printer on "
                "127.0.0.1, %d interleaved rounds\n",
                static_cast<long long>(sample.size()), kRounds);
    std::printf("bare send of the same bytes                 median %7.3f ms   p99 %7.3f ms\n", b.median, b.p99);
    std::printf("rendered, queued, asked for paper, sent     median %7.3f ms   p99 %7.3f ms   ratio %5.2f median "
                "%5.2f p99\n",
                r.median, r.p99, r.median / b.median, r.p99 / b.p99);
    return 0;
}
