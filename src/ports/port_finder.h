#pragma once

#include <QList>
#include <QString>

namespace cuemora {

// Where a board is plugged in, as the setup keeps it. The tty or COM name alone changes when a board
// is plugged into another socket or the computer restarts, and a CH340 carries no serial number:
// two equal boards are told apart by the USB socket they sit in (the port path, "1-1.2": bus 1,
// port 1 of the root hub, port 2 of the hub behind it), which stays as long as the cables do.
struct PortLocation {
    QString name;          // /dev/ttyUSB0, a link to it, or COM3: the fallback
    quint16 vendorId = 0;  // USB vendor id (0x1A86 for a CH340), 0 when not known
    quint16 productId = 0; // USB product id (0x7523 for a CH340)
    QString usbPath;       // the USB port path, empty when not known
};

// A serial port the system has, and the USB device behind it when it is one.
struct UsbSerialPort {
    QString device; // /dev/ttyUSB0
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString usbPath; // 1-1.2
};

// The USB serial ports under `sysRoot` (/sys on Linux: class/tty/*/device leads into the USB device's
// folder, whose idVendor and idProduct name the chip and whose folder name is the port path), with
// their devices under `devRoot`, sorted by device. Empty on Windows, where the COM name is used.
QList<UsbSerialPort> listUsbSerialPorts(const QString& sysRoot = u"/sys"_qs, const QString& devRoot = u"/dev"_qs);

// The device to open for `where`: the port with its USB ids at its port path when one is there; when
// no port path was kept, the one port with its USB ids if there is exactly one; otherwise the name
// kept. Never an error: a board that is not there fails when it is opened, with the name tried.
QString findPort(const PortLocation& where, const QList<UsbSerialPort>& present);

} // namespace cuemora
