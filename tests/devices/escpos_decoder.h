#pragma once

// Reads an ESC/POS stream back into what a receipt printer would do with it: lines of text (the
// GBK decoded, with the print mode each was printed in) and the commands between them, so that a
// test can check a receipt line by line. A byte the decoder does not know is an error: a receipt
// holds only the commands it means to send.

#include "common/cp936.h"
#include "takings/receipt.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace cuemora {

struct EscposItem {
    enum class Kind {
        Line,         // text ended by LF
        Init,         // ESC @
        Kick,         // ESC p m t1 t2: args pin, on, off
        Size,         // GS ! n
        ChineseSize,  // FS ! n
        Bold,         // ESC E n
        TwoByteOn,    // FS &
        TwoByteOff,   // FS .
        Align,        // ESC a n
        Feed,         // ESC d n
        Cut,          // GS V m (args: m), or GS V m n (args: m, n)
        Raster,       // GS v 0 m xL xH yL yH d...: args mode, bytes a row, rows; data in bytes
        PaperQuestion // DLE EOT n
    };
    Kind kind = Kind::Line;
    QList<int> args{};
    QByteArray bytes{}; // Line: the bytes as sent; Raster: the dots
    QString text{};     // Line: the bytes through CP936
    bool large = false; // Line: printed with GS ! 0x11
    bool bold = false;
    bool twoByte = false; // Line: printed after FS & (and before FS .)
    int align = 0;
};

struct DecodedEscpos {
    QList<EscposItem> items;
    QString error; // empty when every byte was understood

    QList<EscposItem> lines() const {
        QList<EscposItem> out;
        for (const EscposItem& item : items)
            if (item.kind == EscposItem::Kind::Line)
                out.append(item);
        return out;
    }
    QStringList texts() const {
        QStringList out;
        for (const EscposItem& line : lines())
            out.append(line.text);
        return out;
    }
    QList<EscposItem> commands(EscposItem::Kind kind) const {
        QList<EscposItem> out;
        for (const EscposItem& item : items)
            if (item.kind == kind)
                out.append(item);
        return out;
    }
    // The kinds of the items in order, lines as "L", for a test of where a command stands.
    int indexOf(EscposItem::Kind kind, int from = 0) const {
        for (int k = from; k < items.size(); ++k)
            if (items[k].kind == kind)
                return k;
        return -1;
    }
};

// The cells a printed line takes on the paper: a Chinese character two, each doubled in the
// double size.
inline int printedCells(const EscposItem& line) {
    return textCells(line.text) * (line.large ? 2 : 1);
}

inline DecodedEscpos decodeEscpos(const QByteArray& stream) {
    DecodedEscpos out;
    bool large = false;
    bool bold = false;
    bool twoByte = false;
    int align = 0;
    QByteArray pending;
    qsizetype i = 0;
    const qsizetype n = stream.size();
    const auto byteAt = [&](qsizetype k) { return k < n ? static_cast<unsigned char>(stream[k]) : -1; };
    const auto need = [&](qsizetype count) {
        if (i + count > n) {
            out.error = QStringLiteral("command cut short at byte %1").arg(i);
            return false;
        }
        return true;
    };
    const auto command = [&](EscposItem::Kind kind, QList<int> args) {
        if (!pending.isEmpty()) {
            // Commands inside a line are allowed by printers, but a receipt never needs them.
            out.error = QStringLiteral("command inside a line at byte %1").arg(i);
        }
        out.items.append({.kind = kind, .args = std::move(args)});
    };
    while (i < n && out.error.isEmpty()) {
        const int b = byteAt(i);
        if (b == 0x0A) {
            out.items.append({.kind = EscposItem::Kind::Line,
                              .bytes = pending,
                              .text = fromCp936(pending),
                              .large = large,
                              .bold = bold,
                              .twoByte = twoByte,
                              .align = align});
            pending.clear();
            ++i;
        } else if (b == 0x1B) {
            if (!need(2))
                break;
            const int c = byteAt(i + 1);
            if (c == '@') {
                command(EscposItem::Kind::Init, {});
                large = bold = false;
                align = 0;
                i += 2;
            } else if (c == 'p' && need(5)) {
                command(EscposItem::Kind::Kick, {byteAt(i + 2), byteAt(i + 3), byteAt(i + 4)});
                i += 5;
            } else if (c == 'E' && need(3)) {
                bold = byteAt(i + 2) & 1;
                command(EscposItem::Kind::Bold, {byteAt(i + 2)});
                i += 3;
            } else if (c == 'a' && need(3)) {
                align = byteAt(i + 2);
                command(EscposItem::Kind::Align, {align});
                i += 3;
            } else if (c == 'd' && need(3)) {
                command(EscposItem::Kind::Feed, {byteAt(i + 2)});
                i += 3;
            } else if (out.error.isEmpty()) {
                out.error = QStringLiteral("unknown ESC %1 at byte %2").arg(c).arg(i);
            }
        } else if (b == 0x1D) {
            if (!need(2))
                break;
            const int c = byteAt(i + 1);
            if (c == '!' && need(3)) {
                const int mode = byteAt(i + 2);
                large = mode == 0x11;
                if (mode != 0x11 && mode != 0x00)
                    out.error = QStringLiteral("size %1 other than normal and double at byte %2").arg(mode).arg(i);
                command(EscposItem::Kind::Size, {mode});
                i += 3;
            } else if (c == 'V' && need(3)) {
                const int m = byteAt(i + 2);
                if (m == 65 || m == 66) {
                    if (!need(4))
                        break;
                    command(EscposItem::Kind::Cut, {m, byteAt(i + 3)});
                    i += 4;
                } else {
                    command(EscposItem::Kind::Cut, {m});
                    i += 3;
                }
            } else if (c == 'v' && need(8) && byteAt(i + 2) == '0') {
                const int rowBytes = byteAt(i + 4) + 256 * byteAt(i + 5);
                const int rows = byteAt(i + 6) + 256 * byteAt(i + 7);
                if (!need(8 + qsizetype(rowBytes) * rows))
                    break;
                command(EscposItem::Kind::Raster, {byteAt(i + 3), rowBytes, rows});
                out.items.last().bytes = stream.mid(i + 8, qsizetype(rowBytes) * rows);
                i += 8 + qsizetype(rowBytes) * rows;
            } else if (out.error.isEmpty()) {
                out.error = QStringLiteral("unknown GS %1 at byte %2").arg(c).arg(i);
            }
        } else if (b == 0x1C) {
            if (!need(2))
                break;
            const int c = byteAt(i + 1);
            if (c == '&') {
                twoByte = true;
                command(EscposItem::Kind::TwoByteOn, {});
                i += 2;
            } else if (c == '.') {
                twoByte = false;
                command(EscposItem::Kind::TwoByteOff, {});
                i += 2;
            } else if (c == '!' && need(3)) {
                command(EscposItem::Kind::ChineseSize, {byteAt(i + 2)});
                i += 3;
            } else if (out.error.isEmpty()) {
                out.error = QStringLiteral("unknown FS %1 at byte %2").arg(c).arg(i);
            }
        } else if (b == 0x10) {
            if (!need(3) || byteAt(i + 1) != 0x04) {
                out.error = QStringLiteral("unknown DLE at byte %1").arg(i);
                break;
            }
            command(EscposItem::Kind::PaperQuestion, {byteAt(i + 2)});
            i += 3;
        } else if (b < 0x20 || b == 0x7F) {
            out.error = QStringLiteral("stray control byte %1 at byte %2").arg(b).arg(i);
        } else {
            pending.append(static_cast<char>(b));
            ++i;
        }
    }
    if (out.error.isEmpty() && !pending.isEmpty())
        out.error = QStringLiteral("text without its line feed at the end");
    return out;
}

} // namespace cuemora
