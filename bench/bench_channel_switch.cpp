// What the program adds to a channel switch: a channel set through the Board (the LCUS frame made,
// the late input dropped, the frame written with its deadline) until the frame is on the pty, against
// a bare write(2) of the same four bytes to the same pty until they are there, in the same run,
// rounds interleaved. Median and 99th percentile of each, and their ratios. The board's end of the
// pty is read in the same thread, so a figure is the program's path to the wire and back, without a
// board's time to answer.

#include "lights/board.h"

#include "devices/pretend_boards.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cuemora;

namespace {

constexpr int kRounds = 4000;

// Reads the board's end until `count` bytes have come; false after a second without them.
bool frameArrived(int master, int count) {
    int got = 0;
    QElapsedTimer timer;
    timer.start();
    while (got < count) {
        char buffer[16];
        const ssize_t n = ::read(master, buffer, sizeof(buffer));
        if (n > 0) {
            got += int(n);
            continue;
        }
        pollfd p{master, POLLIN, 0};
        ::poll(&p, 1, 10);
        if (timer.elapsed() > 1000)
            return false;
    }
    return got == count;
}

struct Figures {
    double medianUs;
    double p99Us;
};

Figures figuresOf(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

} // namespace

int main() {
    QTemporaryDir dir;
    devices::Pty pty(dir.filePath(QStringLiteral("ttyBENCH")));
    // The bare writer opens the port before the Board does, which takes it for itself.
    const int bare = ::open(QFile::encodeName(pty.slaveName()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (bare < 0) {
        std::printf("cannot open %s\n", qPrintable(pty.slaveName()));
        return 1;
    }
    BoardSettings settings;
    settings.name = QStringLiteral("一号板");
    settings.kind = BoardKind::Lcus;
    settings.port.name = pty.link();
    settings.channels = 8;
    Board board(settings);

    std::vector<double> viaBoard;
    std::vector<double> bareWrite;
    for (int round = -50; round < kRounds; ++round) { // 50 rounds to warm up, not counted
        const bool on = round % 2 == 0;
        const QByteArray frame = lcusSwitchFrame(1, on, false);
        QElapsedTimer timer;
        timer.start();
        const SwitchOutcome outcome = board.setChannel(1, on);
        if (!outcome.ok || !frameArrived(pty.master(), 4)) {
            std::printf("the board's frame did not arrive: %s\n", qPrintable(outcome.error));
            return 1;
        }
        const double boardUs = double(timer.nsecsElapsed()) / 1e3;
        timer.restart();
        if (::write(bare, frame.constData(), 4) != 4 || !frameArrived(pty.master(), 4)) {
            std::printf("the bare frame did not arrive\n");
            return 1;
        }
        const double bareUs = double(timer.nsecsElapsed()) / 1e3;
        if (round >= 0) {
            viaBoard.push_back(boardUs);
            bareWrite.push_back(bareUs);
        }
    }
    ::close(bare);
    const Figures b = figuresOf(viaBoard);
    const Figures w = figuresOf(bareWrite);
    std::printf("a channel switch to the frame on the pty, %d interleaved rounds\n", kRounds);
    std::printf("bare write(2) of the frame      median %8.1f us   p99 %8.1f us\n", w.medianUs, w.p99Us);
    std::printf("Board::setChannel               median %8.1f us   p99 %8.1f us   ratio %5.2f median %5.2f p99\n",
                b.medianUs, b.p99Us, b.medianUs / w.medianUs, b.p99Us / w.p99Us);
    std::printf("added by the Board              median %8.1f us   p99 %8.1f us\n", b.medianUs - w.medianUs,
                b.p99Us - w.p99Us);
    return 0;
}
