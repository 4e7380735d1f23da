/*
 * Keeps the desk's operator accounts in the operators table: adding, stopping, resuming, resetting
 * a password, checking a login, counting and listing. Each routine that changes a row first clears
 * m_refusal and ends through refuse(), so refusal() only ever explains the latest call. Passwords
 * go through hashPassword() before they are stored and through passwordMatches() at login. Verify
 * and the two readers leave m_refusal as it is.
 */
#include "ledger/operator_book.h"

#include "accounts/password_hash.h"

#include <QSqlQuery>

namespace cuemora {

namespace {

QString timeText(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// QChar::Other_Control covers line breaks and tabs, and Other_Format covers invisible marks such
// as zero-width characters. Either kind in a name would break how it shows in lists and records.
bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

// Compared with QString::size(), which counts UTF-16 code units, so a character outside the Basic
// Multilingual Plane uses two of the 20.
constexpr qsizetype kLongestName = 20;

} // namespace

QString ownerOperatorName() {
    return QStringLiteral("店长");
}

OperatorBook::OperatorBook(LedgerDatabase& database)
    : m_db(database) {}

bool OperatorBook::refuse(const QString& why) {
    m_refusal = why;
    return false;
}

// Stopped operators count as well, so Add cannot reuse the name of a stopped operator.
bool OperatorBook::exists(const QString& name) {
    return m_db.value(QStringLiteral("SELECT COUNT(*) FROM operators WHERE name = ?"), {name}).toLongLong() > 0;
}

bool OperatorBook::Add(const QString& typedName, const QString& password, const QDateTime& at) {
    m_refusal.clear();
    // Only Add trims the name. Stop, Resume and ResetPassword match the name exactly, so callers
    // must pass the name as it was stored.
    const QString name = typedName.trimmed();
    if (name.isEmpty())
        return refuse(QStringLiteral("请输入收银员的名字"));
    if (name.size() > kLongestName || hasControlCharacter(name))
        return refuse(QStringLiteral("收银员的名字最多%1个字，不能有换行等控制字符").arg(kLongestName));
    // Checked after trimming, so the owner's name with spaces around it is refused too.
    if (name == ownerOperatorName())
        return refuse(QStringLiteral("“店长”是店长自己的账号，收银员请用别的名字"));
    if (password.isEmpty())
        return refuse(QStringLiteral("请给收银员设一个密码"));
    if (exists(name))
        return refuse(QStringLiteral("已经有叫“%1”的收银员").arg(name));
    if (!m_db.run(
            QStringLiteral("INSERT INTO operators (name, password_hash, stopped, created_at) VALUES (?, ?, 0, ?)"),
            {name, hashPassword(password), timeText(at)}))
        return refuse(QStringLiteral("收银员没有存上：") + m_db.errorString());
    return true;
}

bool OperatorBook::Stop(const QString& name) {
    m_refusal.clear();
    if (!exists(name))
        return refuse(QStringLiteral("没有叫“%1”的收银员").arg(name.left(40)));
    if (!m_db.run(QStringLiteral("UPDATE operators SET stopped = 1 WHERE name = ?"), {name}))
        return refuse(QStringLiteral("收银员没有停用：") + m_db.errorString());
    return true;
}

bool OperatorBook::Resume(const QString& name) {
    m_refusal.clear();
    if (!exists(name))
        return refuse(QStringLiteral("没有叫“%1”的收银员").arg(name.left(40)));
    if (!m_db.run(QStringLiteral("UPDATE operators SET stopped = 0 WHERE name = ?"), {name}))
        return refuse(QStringLiteral("收银员没有恢复：") + m_db.errorString());
    return true;
}

bool OperatorBook::ResetPassword(const QString& name, const QString& password) {
    m_refusal.clear();
    if (password.isEmpty())
        return refuse(QStringLiteral("请给收银员设一个密码"));
    if (!exists(name))
        return refuse(QStringLiteral("没有叫“%1”的收银员").arg(name.left(40)));
    if (!m_db.run(QStringLiteral("UPDATE operators SET password_hash = ? WHERE name = ?"),
                  {hashPassword(password), name}))
        return refuse(QStringLiteral("密码没有重设：") + m_db.errorString());
    return true;
}

// An unknown name, a stopped operator and a failed query all give false, with no reason recorded.
bool OperatorBook::Verify(const QString& name, const QString& password) {
    QSqlQuery q = m_db.prepare(QStringLiteral("SELECT password_hash FROM operators WHERE name = ? AND stopped = 0"));
    if (!m_db.exec(q, {name}) || !q.next())
        return false;
    return passwordMatches(password, q.value(0).toString());
}

// A failed query gives an invalid value, which reads as 0.
int OperatorBook::activeCount() {
    return int(m_db.value(QStringLiteral("SELECT COUNT(*) FROM operators WHERE stopped = 0")).toLongLong());
}

// Lists stopped operators too, in id order. A failed query gives an empty list.
QList<OperatorAccount> OperatorBook::operators() {
    QList<OperatorAccount> result;
    QSqlQuery q = m_db.prepare(QStringLiteral("SELECT id, name, stopped, created_at FROM operators ORDER BY id"));
    if (!m_db.exec(q))
        return result;
    while (q.next())
        result.append(
            {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong() != 0, q.value(3).toString()});
    return result;
}

} // namespace cuemora
