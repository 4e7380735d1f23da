/*
 * Derives PBKDF2-SHA256 keys through QPasswordDigestor and stores a password as one text of four
 * parts joined by '$': the scheme name, the round count, the base64 salt and the base64 32-byte
 * hash. hashPassword builds that text, drawing a fresh 16-byte salt from the system generator
 * unless a salt is passed in. passwordMatches splits a stored text and refuses any that does not
 * parse. Otherwise it derives the hash again from the typed password, with the stored salt and
 * rounds, and compares the two.
 */
#include "accounts/password_hash.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace cuemora {

namespace {

constexpr qsizetype kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Beyond this a stored text would hold a login for minutes: such a text was not made here.
constexpr int kMostRounds = 10'000'000;

QString scheme() {
    return QStringLiteral("pbkdf2-sha256");
}

// Compares in a time that does not depend on where the two first differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds, int length) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, rounds, length);
}

QString hashPassword(const QString& password, const QByteArray& salt, int rounds) {
    const QByteArray hash = pbkdf2Sha256(password.toUtf8(), salt, rounds, kHashBytes);
    return QStringList{scheme(), QString::number(rounds), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(QLatin1Char('$'));
}

QString hashPassword(const QString& password, int rounds) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // fillRange writes 32-bit words, so the 16 salt bytes are filled as 16 / 4 = 4 quint32 values.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / sizeof(quint32));
    return hashPassword(password, salt, rounds);
}

bool passwordMatches(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != scheme())
        return false;
    bool number = false;
    const int rounds = parts.at(1).toInt(&number);
    if (!number || rounds < 1 || rounds > kMostRounds)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A stored hash of any size but 32 bytes could never equal the 32 recomputed bytes, and an
    // empty salt is refused as well.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    return sameBytes(pbkdf2Sha256(password.toUtf8(), salt.decoded, rounds, kHashBytes), hash.decoded);
}

} // namespace cuemora
