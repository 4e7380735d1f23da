/*
 * Simulates a full disk: FailingWriter either defers to the real FileWriter or pushes each save
 * through a FailingDevice, which forwards bytes to the file until its budget is spent, then
 * returns a short count or -1 with a disk-full message.
 */
#include "support/failing_writer.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace cuemora {

FailingDevice::FailingDevice(QIODevice* target, qint64 limit)
    : m_target(target)
    , m_left(limit) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 FailingDevice::readData(char*, qint64) {
    return -1;
}

qint64 FailingDevice::writeData(const char* data, qint64 size) {
    // Example: with 10 bytes left and 25 asked, 10 reach the file and 10 is returned; the next
    // call forwards none and returns -1.
    const qint64 passed = std::min(size, m_left);
    if (passed > 0) {
        if (m_target->write(data, passed) != passed)
            return -1;
        m_left -= passed;
    }
    if (passed < size) {
        setErrorString(QStringLiteral("设备已满"));
        return passed > 0 ? passed : -1;
    }
    return size;
}

bool FailingWriter::write(QFileDevice& file, const QByteArray& bytes, QString& why) const {
    if (m_failAfter < 0 || (!m_only.isEmpty() && !m_only.contains(QFileInfo(file.fileName()).fileName())))
        return FileWriter::write(file, bytes, why);
    // A fresh device per save, so every save gets the whole m_failAfter budget.
    FailingDevice device(&file, m_failAfter);
    const char* at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = device.write(at, left);
        if (written <= 0) {
            why = diskFullReason(device.errorString());
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

bool FailingWriter::sync(QFileDevice& file, QString& why) const {
    if (m_failAtSync) {
        why = diskFullReason(qt_error_string(ENOSPC));
        return false;
    }
    return FileWriter::sync(file, why);
}

} // namespace cuemora
