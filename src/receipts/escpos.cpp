#include "receipts/escpos.h"

#include "common/cp936.h"

#include <algorithm>

namespace cuemora {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kGs = 0x1D;
constexpr char kFs = 0x1C;
constexpr char kLf = 0x0A;

// The rows of one `GS v 0` band.
constexpr int kBandRows = 256;
// A logo heads a receipt: at most 1024 dots (some 13 cm) of paper, whatever picture was chosen.
constexpr int kTallestLogo = 1024;

QByteArray command(std::initializer_list<int> bytes) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (int b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

// A pulse in the printer's steps of 2 ms, within what one byte holds.
int pulseSteps(int ms) {
    return std::clamp(ms / 2, 1, 255);
}

// The print mode of a line: double width and height, bold.
struct Mode {
    bool large = false;
    bool bold = false;
    bool operator==(const Mode&) const = default;
};

Mode modeOf(LaidOutLine::Style style) {
    switch (style) {
    case LaidOutLine::Style::Heading:
    case LaidOutLine::Style::Emphasised:
        return {true, true};
    case LaidOutLine::Style::Normal:
        break;
    }
    return {};
}

void setMode(QByteArray& out, const Mode& mode, bool twoByteMode) {
    // GS ! sizes every character; the printers of the Chinese mode size theirs with FS ! as well.
    out += command({kGs, '!', mode.large ? 0x11 : 0x00});
    if (twoByteMode)
        out += command({kFs, '!', mode.large ? 0x0C : 0x00});
    out += command({kEsc, 'E', mode.bold ? 1 : 0});
}

PaperWidth rollOf(const PrinterProfile& profile) {
    return profile.paper == PaperWidth::Roll58mm ? PaperWidth::Roll58mm : PaperWidth::Roll80mm;
}

} // namespace

int paperDots(PaperWidth paper) {
    return paper == PaperWidth::Roll58mm ? 384 : 576;
}

int rollCharacters(const PrinterProfile& profile) {
    return paperCharacters(rollOf(profile));
}

QByteArray drawerKick(const PrinterProfile& profile) {
    return command(
        {kEsc, 'p', profile.drawerPin == 1 ? 1 : 0, pulseSteps(profile.drawerOnMs), pulseSteps(profile.drawerOffMs)});
}

QByteArray escposReceipt(const Receipt& receipt, const PrinterProfile& profile) {
    QByteArray out;
    out.reserve(2048 + profile.logo.size());
    out += command({kEsc, '@'});
    if (profile.twoByteMode)
        out += command({kFs, '&'});
    if (!profile.logo.isEmpty())
        out += profile.logo;
    Mode current;
    setMode(out, current, profile.twoByteMode);
    for (const LaidOutLine& line : layOutReceipt(receipt, rollCharacters(profile), true)) {
        const Mode mode = modeOf(line.style);
        if (!(mode == current)) {
            setMode(out, mode, profile.twoByteMode);
            current = mode;
        }
        out += toCp936(line.text);
        out += kLf;
    }
    if (!(current == Mode{}))
        setMode(out, Mode{}, profile.twoByteMode);
    if (profile.twoByteMode)
        out += command({kFs, '.'});
    if (profile.cutter) {
        out += command({kEsc, 'd', std::clamp(profile.feedBeforeCut, 0, 255)});
        out += command({kGs, 'V', profile.partialCut ? 1 : 0});
    } else {
        // No cutter: the last line fed past the tear bar.
        out += command({kEsc, 'd', std::clamp(profile.feedBeforeCut, 0, 255)});
    }
    return out;
}

QByteArray rasterLogo(const QImage& image, int maxDots) {
    if (image.isNull() || maxDots < 8)
        return {};
    // Within the roll's dots across and kTallestLogo down, never blown up.
    const QSize fitted = image.size().boundedTo(QSize(maxDots, kTallestLogo));
    const QImage scaled =
        (fitted == image.size() ? image : image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation))
            .convertToFormat(QImage::Format_ARGB32);
    const int width = scaled.width();
    const int height = scaled.height();
    if (width <= 0 || height <= 0)
        return {};
    // Transparent parts are paper: each dot's grey as if the image lay on white.
    const auto dark = [](QRgb pixel) {
        const int alpha = qAlpha(pixel);
        const int grey = (qGray(pixel) * alpha + 255 * (255 - alpha)) / 255;
        return grey < 128;
    };
    const int rowBytes = (width + 7) / 8;
    QByteArray out = command({kEsc, 'a', 1});
    for (int top = 0; top < height; top += kBandRows) {
        const int rows = std::min(kBandRows, height - top);
        out += command({kGs, 'v', '0', 0, rowBytes & 0xFF, rowBytes >> 8, rows & 0xFF, rows >> 8});
        for (int y = top; y < top + rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
            for (int byte = 0; byte < rowBytes; ++byte) {
                int bits = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = byte * 8 + bit;
                    if (x < width && dark(line[x]))
                        bits |= 0x80 >> bit;
                }
                out += static_cast<char>(bits);
            }
        }
    }
    out += command({kEsc, 'a', 0});
    return out;
}

} // namespace cuemora
