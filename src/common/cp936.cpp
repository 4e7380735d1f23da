#include "common/cp936.h"

#include "common/typed_text.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QStringDecoder>
#include <QStringEncoder>
#endif

namespace cuemora {

namespace {

#ifdef Q_OS_WIN
// Qt for Windows is built here without ICU, and Qt's own converters know only the UTF and Latin-1
// forms; Windows itself has code page 936, the very table the room's files were written with.
constexpr UINT kCodePage = 936;

int wideLength(const QString& text) {
    return int(text.size());
}

QByteArray encodeCp936(const QString& text) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    // No "best fit": a character 936 lacks becomes "?" rather than a look-alike, as on Linux.
    const int size =
        WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, wideLength(text), nullptr, 0, "?", nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    if (size > 0)
        WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, wideLength(text), bytes.data(), size, "?", nullptr);
    return bytes;
}

// The text of a run of bytes that 936 reads as a whole, or a null string when it holds a byte
// sequence that names no character.
QString decodeStrict(const char* bytes, int size) {
    const int length = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (length <= 0)
        return {};
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, size, reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

QString decodeCp936(const QByteArray& bytes) {
    if (QString whole = decodeStrict(bytes.constData(), int(bytes.size())); !whole.isNull())
        return whole;
    // Damaged bytes: read character by character so that what names no character becomes one
    // replacement character each, the way the Linux build reads it, and the rest stays readable.
    // A lead byte whose second byte cannot follow it stands alone, and the second byte is read
    // again on its own.
    QString text;
    text.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype k = 0; k < size;) {
        const unsigned char lead = data[k];
        if (lead < 0x80) {
            text += QChar(lead);
            ++k;
            continue;
        }
        const bool isLead = lead >= 0x81 && lead <= 0xFE;
        const bool hasTrail = k + 1 < size && data[k + 1] >= 0x40 && data[k + 1] <= 0xFE && data[k + 1] != 0x7F;
        const int length = isLead && hasTrail ? 2 : 1;
        const QString one = decodeStrict(bytes.constData() + k, length);
        text += one.isNull() ? QString(QChar::ReplacementCharacter) : one;
        k += length;
    }
    return text;
}
#else
// ICU's name for the Windows code page 936 (GBK with the euro sign at 0x80).
constexpr const char* kCodecName = "GBK";

// Opening an ICU converter costs far more than converting a cell's text, and the register turns
// thousands of texts a second; each thread keeps one converter each way.
// (Their error flags stick once set, and resetting them closes the ICU converter, so a lossy
// encoding is found by decoding the bytes back instead.)
QStringEncoder& encoder() {
    thread_local QStringEncoder codec(kCodecName, QStringConverter::Flag::Stateless);
    return codec;
}

QStringDecoder& decoder() {
    thread_local QStringDecoder codec(kCodecName, QStringConverter::Flag::Stateless);
    return codec;
}

QByteArray encodeCp936(const QString& text) {
    return encoder().encode(text);
}
QString decodeCp936(const QByteArray& bytes) {
    return decoder().decode(bytes);
}
#endif

// Digits, seconds and prices are plain ASCII, which CP936 keeps byte for byte.
bool isAscii(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray toCp936(const QString& text, bool* lossless) {
    if (isAscii(text)) {
        if (lossless)
            *lossless = true;
        return text.toLatin1();
    }
    QByteArray bytes = encodeCp936(text);
    if (lossless)
        *lossless = fromCp936(bytes) == text;
    return bytes;
}

QString fromCp936(const QByteArray& bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    return decodeCp936(bytes);
}

bool fitsCp936(const QString& text) {
    if (isAscii(text))
        return true;
    bool lossless = false;
    toCp936(text, &lossless);
    return lossless;
}

QString unfitTextMessage(const QString& text) {
    QString bad;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const qsizetype length = text.at(k).isHighSurrogate() && k + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(k, length);
        if (!fitsCp936(character)) {
            bad = character;
            break;
        }
        k += length - 1;
    }
    return QStringLiteral("“%1”里的字符“%2”不能保存，请只用中文、字母、数字和常用符号").arg(quotedInMessage(text), bad);
}

} // namespace cuemora
