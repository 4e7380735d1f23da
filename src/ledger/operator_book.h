#pragma once

#include "ledger/ledger_database.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace cuemora {

// An operator account (收银员): a name for the records and a password to log in at the desk.
struct OperatorAccount {
    qint64 id = 0;
    QString name;
    bool stopped = false;
    QString createdAt;
};

// The operators of the room's database. Their passwords are kept as salted PBKDF2 hashes
// (accounts/password_hash.h), never in clear; the owner (店长) keeps the account file of old and is
// no row here. A stopped operator stays in the records (every payment names who took it) but can
// no longer log in.
class OperatorBook {
public:
    explicit OperatorBook(LedgerDatabase& database);

    // Why the last routine refused or failed, in the operator's words.
    const QString& refusal() const { return m_refusal; }

    // A new operator. The name is trimmed; it must be new, not the owner's "店长", and hold no
    // control character; the password must not be empty.
    bool Add(const QString& name, const QString& password, const QDateTime& at);
    bool Stop(const QString& name);
    // Lets a stopped operator log in again.
    bool Resume(const QString& name);
    bool ResetPassword(const QString& name, const QString& password);
    // True when the name is an operator who is not stopped and the password is theirs.
    bool Verify(const QString& name, const QString& password);
    // Operators who may log in: while there is one, the desk asks who is on duty.
    int activeCount();
    QList<OperatorAccount> operators();

private:
    bool refuse(const QString& why);
    bool exists(const QString& name);

    LedgerDatabase& m_db;
    QString m_refusal;
};

// The owner's name in the records, for whoever stands at the desk when no operator is set.
QString ownerOperatorName(); // "店长"

} // namespace cuemora
