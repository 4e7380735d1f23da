#include "ports/port_finder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace cuemora {

#ifndef _WIN32
namespace {

// A hexadecimal id as the kernel writes it ("1a86\n"); 0 when unreadable. Only /sys has them.
quint16 readHexId(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const uint value = file.read(16).trimmed().toUInt(&ok, 16);
    return ok && value <= 0xFFFF ? quint16(value) : 0;
}

} // namespace
#endif

QList<UsbSerialPort> listUsbSerialPorts(const QString& sysRoot, const QString& devRoot) {
    QList<UsbSerialPort> ports;
#ifndef _WIN32
    const QDir ttys(sysRoot + u"/class/tty"_qs);
    const QStringList names = ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        // The tty's device, followed through its links into the USB tree; ttys of no device
        // (consoles, ptys) have no such link.
        const QString device = QFileInfo(ttys.filePath(name) + u"/device"_qs).canonicalFilePath();
        if (device.isEmpty())
            continue;
        // Up from the interface (1-1.2:1.0) to the USB device (1-1.2), the first folder with ids;
        // a few steps at most, and never above the root given.
        QDir up(device);
        for (int step = 0; step < 6 && up.absolutePath().startsWith(QFileInfo(sysRoot).canonicalFilePath()); ++step) {
            if (QFileInfo::exists(up.filePath(u"idVendor"_qs)) && QFileInfo::exists(up.filePath(u"idProduct"_qs))) {
                ports.append({devRoot + u'/' + name, readHexId(up.filePath(u"idVendor"_qs)),
                              readHexId(up.filePath(u"idProduct"_qs)), up.dirName()});
                break;
            }
            if (!up.cdUp())
                break;
        }
    }
    std::sort(ports.begin(), ports.end(),
              [](const UsbSerialPort& a, const UsbSerialPort& b) { return a.device < b.device; });
#else
    Q_UNUSED(sysRoot);
    Q_UNUSED(devRoot);
#endif
    return ports;
}

QString findPort(const PortLocation& where, const QList<UsbSerialPort>& present) {
    if (where.vendorId == 0 && where.productId == 0)
        return where.name;
    QList<const UsbSerialPort*> same;
    for (const UsbSerialPort& port : present)
        if (port.vendorId == where.vendorId && port.productId == where.productId)
            same.append(&port);
    if (!where.usbPath.isEmpty()) {
        for (const UsbSerialPort* port : same)
            if (port->usbPath == where.usbPath)
                return port->device;
        return where.name; // moved to another socket, or not there: the name kept, or nothing
    }
    return same.size() == 1 ? same.front()->device : where.name;
}

} // namespace cuemora
