#pragma once

#include <QByteArray>
#include <QString>

namespace cuemora {

// The passwords of the operators (收银员) are kept as salted, slow hashes: PBKDF2 with HMAC-SHA256
// from Qt's QPasswordDigestor, a fresh random salt for each password, and the count of rounds
// stored beside it, so that a later raise of the count leaves the passwords set before valid.
// The stored text reads
//
//     pbkdf2-sha256$50000$<salt in base64>$<hash in base64>
//
// The clear password is never stored, logged or returned. (The owner's account keeps its old
// scrambled file: files of earlier installations depend on it.)

// The rounds a new password gets. QPasswordDigestor spends about 2.7 µs of processor time a round
// (134 ms for the 50,000, median of five, on the build machine), so a login costs about a seventh
// of a second: slow for a guesser, unnoticed at the till.
constexpr int kPasswordRounds = 50000;

// The stored text for a password, with a fresh salt.
QString hashPassword(const QString& password, int rounds = kPasswordRounds);
// The same with a given salt: the same inputs always give the same text.
QString hashPassword(const QString& password, const QByteArray& salt, int rounds);

// True when the password is the one the stored text was made from. A text that is not a stored
// hash (damaged, empty, another scheme, absurd rounds) matches no password.
bool passwordMatches(const QString& password, const QString& stored);

// PBKDF2-HMAC-SHA256 itself, as the library computes it: the bytes derived from the password's
// UTF-8 and the salt.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int rounds, int length);

} // namespace cuemora
