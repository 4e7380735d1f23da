#pragma once

#include "takings/receipt.h"

#include <QByteArray>
#include <QImage>

namespace cuemora {

// What differs between the room's receipt printers, as the setup page keeps it for each.
struct PrinterProfile {
    // The roll: 58 mm (32 Latin characters, 384 dots) or 80 mm (48, 576 dots). A4 is no roll: a
    // profile that names it prints as 80 mm.
    PaperWidth paper = PaperWidth::Roll80mm;
    // The printer reads GBK only after `FS &` (and is put back with `FS .`); printers that start in
    // their Chinese mode take the bytes as they are.
    bool twoByteMode = true;
    // The drawer hangs on pin 2 (0) or pin 5 (1) of the printer's drawer port; the pulse that opens
    // it, on and off, in milliseconds (sent in steps of 2 ms, 2 to 510).
    int drawerPin = 0;
    int drawerOnMs = 100;
    int drawerOffMs = 200;
    // Lines fed past the cutter before the cut, so that the last line is not cut through; a
    // printer without a cutter is left uncut.
    int feedBeforeCut = 4;
    bool cutter = true;
    bool partialCut = true;
    // The logo printed above the heading, as rasterLogo made it (empty: none).
    QByteArray logo{};
};

// The dots across the roll: 384 on 58 mm, 576 on 80 mm.
int paperDots(PaperWidth paper);
// The Latin characters across the roll the profile prints on (a Chinese character takes two).
int rollCharacters(const PrinterProfile& profile);

// The ESC/POS bytes of a receipt: the printer reset, the logo, the lines as laid out for the roll (the heading
// and the emphasised sum in double size, in GBK through the program's CP936 codec), the feed and
// the cut. Built byte by byte: no text of the receipt can put a command byte on the wire (the
// layout turns control characters into blanks, and GBK never uses bytes below 0x40 in a character).
QByteArray escposReceipt(const Receipt& receipt, const PrinterProfile& profile);

// `ESC p m t1 t2` with the profile's pin and pulse: sent before a receipt whose payment opens the
// drawer (paymentOpensDrawer), so that the drawer opens while the paper prints, and alone for the
// operator's 开钱箱. Kept apart from the receipt's bytes, so that a receipt printed again never
// opens the drawer again.
QByteArray drawerKick(const PrinterProfile& profile);

// An image as the raster command `GS v 0`, centred on the roll: scaled down to at most `maxDots`
// across and 1024 dots down (never up), transparent parts white, each dot black where the image is darker than
// half. Tall images go in bands of at most 256 rows, which every printer's buffer holds. Empty for
// a null image.
QByteArray rasterLogo(const QImage& image, int maxDots);

} // namespace cuemora
