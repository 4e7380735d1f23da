/*
 * Reads and rewrites a profile file whole on every call, through readPlainFile (capped at
 * kLargestProfileFile) and saveWholeFile with the writer given at construction. read() is the base
 * of the others: sectionNames and readKey use it and drop its reason, while writeKeys reads, edits
 * the text, saves it whole and then puts back the hidden attribute.
 */
#include "accounts/profile_file.h"

#include "common/plain_file.h"
#include "common/platform.h"
#include "common/safe_save.h"

#include <QFile>

namespace cuemora {

bool setFileHidden(const QString& path, QString* error) {
    return platform::setFileHidden(path, error);
}

ProfileFile::ProfileFile(QString path, const FileWriter& writer)
    : m_path(std::move(path))
    , m_writer(&writer) {}

bool ProfileFile::read(ProfileText* text, QString* error) const {
    QByteArray bytes;
    switch (readPlainFile(m_path, kLargestProfileFile, bytes, error)) {
    case PlainRead::Missing:
        *text = ProfileText();
        // A missing file is a success, so any reason left in the caller's error is cleared and a
        // true result never carries stale text.
        if (error)
            error->clear();
        return true;
    case PlainRead::Read:
        *text = ProfileText(std::move(bytes));
        return true;
    case PlainRead::Refused:
    case PlainRead::TooLarge:
    case PlainRead::Failed:
        break;
    }
    return false;
}

QStringList ProfileFile::sectionNames() const {
    ProfileText text;
    // An unreadable file gives the same empty list as a missing one.
    return read(&text) ? text.sectionNames() : QStringList();
}

QString ProfileFile::readKey(const QString& section, const QString& key) const {
    ProfileText text;
    return read(&text) ? text.value(section, key) : QString();
}

bool ProfileFile::writeKeys(const QString& section, const QList<ProfileKey>& keys, QString* error) const {
    // A file that is there but cannot be read is not replaced: its other lines would be lost.
    ProfileText text;
    if (!read(&text, error))
        return false;
    if (!text.setValues(section, keys, error))
        return false;
    // The new file takes the old one's place and with it would lose the hidden attribute.
    const bool hidden = platform::isFileHidden(m_path);
    if (!saveWholeFile(m_path, text.bytes(), error, *m_writer))
        return false;
    // The save has already succeeded here, so the result of re-hiding does not change the true
    // returned.
    if (hidden)
        setFileHidden(m_path);
    return true;
}

bool ProfileFile::writeKey(const QString& section, const QString& key, const QString& value, QString* error) const {
    return writeKeys(section, {ProfileKey{key, value}}, error);
}

} // namespace cuemora
