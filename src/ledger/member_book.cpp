/*
 * Keeps the room's members, their levels and their stored value on a LedgerDatabase. Each public
 * method clears m_refusal, checks its input, and on failure records the operator's reason through
 * refuse() and returns false or nullopt. Every change of a balance goes through appendRow():
 * changeBalance()'s guarded UPDATE, a fresh read of the member, then a member_ledger row carrying
 * the balances after it. TopUp() and Refund() wrap that in their own inTransaction();
 * DebitInTransaction() opens none, so its change and its row are atomic only inside a transaction
 * its caller runs. Statement() and statementCsv() read the ledger back, and member_settings holds
 * the card-holder check.
 */
#include "ledger/member_book.h"

#include "common/typed_text.h"
#include "payments/member_card_check.h"

#include <QSqlQuery>

namespace cuemora {

namespace {

// The same local text form as every timestamp of the schema, so that comparing these columns as
// text orders them by time.
QString timeText(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// The order here is the contract of memberFrom(), which reads the columns by position 0 to 10: a
// column added or moved must be changed in both.
const QString kMemberColumns = QStringLiteral(
    "id, card, name, phone, level_id, principal_fen, bonus_fen, stopped, joined_at, note, password_hash");

Member memberFrom(const QSqlQuery& q) {
    Member m;
    m.id = q.value(0).toLongLong();
    m.card = q.value(1).toString();
    m.name = q.value(2).toString();
    m.phone = q.value(3).toString();
    // A member without a level has NULL here (see levelValue()), read back as 0.
    m.levelId = q.value(4).isNull() ? 0 : q.value(4).toLongLong();
    m.principal = q.value(5).toLongLong();
    m.bonus = q.value(6).toLongLong();
    m.stopped = q.value(7).toLongLong() != 0;
    m.joinedAt = q.value(8).toString();
    m.note = q.value(9).toString();
    m.passwordHash = q.value(10).toString();
    return m;
}

// A level of 0 or less is bound as a null of the integer type, so level_id stays NULL instead of
// pointing at a row of member_levels that does not exist.
QVariant levelValue(qint64 levelId) {
    return levelId > 0 ? QVariant(levelId) : QVariant(QMetaType::fromType<qint64>());
}

// Rates lie in (0, 10] with 10 as full price: 8.5 is kept, while 0 and 10.5 are refused.
bool validRate(double rate) {
    return rate > 0.0 && rate <= 10.0;
}

// A CSV field: quoted when it holds a separator, a quote or a line break; a leading = + - @ is kept
// from being taken for a formula by a spreadsheet.
QString csvField(QString text) {
    // Only a leading '-' followed by a digit counts as a number: "-5" is written as it is, "-x"
    // becomes "'-x" and "=SUM(A1)" becomes "'=SUM(A1)".
    const QChar first = text.isEmpty() ? QChar() : text.front();
    const bool negativeNumber = first == QLatin1Char('-') && text.size() > 1 && text[1].isDigit();
    if ((first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('@') ||
         first == QLatin1Char('-')) &&
        !negativeNumber)
        text.prepend(QLatin1Char('\''));
    // Quotes inside are doubled and the whole field quoted: a"b becomes "a""b".
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

} // namespace

// The kind texts stored in member_ledger.kind, shared with the code that reads them back.
const QString MemberBook::kTopUp = kMemberTopUp;
const QString MemberBook::kSpend = kMemberSpend;
const QString MemberBook::kRefund = kMemberRefund;

MemberBook::MemberBook(LedgerDatabase& database)
    : m_db(database) {}

// Always false, so that a method can end with `return refuse(...)`.
bool MemberBook::refuse(const QString& why) {
    m_refusal = why;
    return false;
}

std::optional<qint64> MemberBook::AddLevel(const QString& name, double timeRate, double goodsRate) {
    m_refusal.clear();
    if (name.trimmed().isEmpty()) {
        refuse(QStringLiteral("会员等级要有名称"));
        return std::nullopt;
    }
    if (!validRate(timeRate) || !validRate(goodsRate)) {
        refuse(QStringLiteral("折率要大于0，最多是10（10是原价）"));
        return std::nullopt;
    }
    // The name is compared trimmed, as it is stored; the UNIQUE column would refuse a duplicate
    // too, but this gives the operator a clear reason first.
    if (m_db.value(QStringLiteral("SELECT COUNT(*) FROM member_levels WHERE name = ?"), {name.trimmed()}).toLongLong() >
        0) {
        refuse(QStringLiteral("已经有叫“%1”的会员等级").arg(quotedInMessage(name.trimmed())));
        return std::nullopt;
    }
    // The insert returns its new id as the first column, read through value(); an invalid QVariant
    // means the insert failed.
    const QVariant id = m_db.value(
        QStringLiteral("INSERT INTO member_levels (name, time_rate, goods_rate) VALUES (?, ?, ?) RETURNING id"),
        {name.trimmed(), timeRate, goodsRate});
    if (!id.isValid()) {
        refuse(QStringLiteral("会员等级没有存上：") + m_db.errorString());
        return std::nullopt;
    }
    return id.toLongLong();
}

bool MemberBook::ChangeLevel(const MemberLevel& level) {
    m_refusal.clear();
    if (level.name.trimmed().isEmpty())
        return refuse(QStringLiteral("会员等级要有名称"));
    if (!validRate(level.timeRate) || !validRate(level.goodsRate))
        return refuse(QStringLiteral("折率要大于0，最多是10（10是原价）"));
    // A name taken by another level makes the UNIQUE column fail the update, which is reported
    // with the driver's reason.
    if (!m_db.run(QStringLiteral("UPDATE member_levels SET name = ?, time_rate = ?, goods_rate = ? WHERE id = ?"),
                  {level.name.trimmed(), level.timeRate, level.goodsRate, level.id}))
        return refuse(QStringLiteral("会员等级没有存上：") + m_db.errorString());
    return true;
}

QList<MemberLevel> MemberBook::levels() {
    QList<MemberLevel> result;
    QSqlQuery q = m_db.prepare(QStringLiteral("SELECT id, name, time_rate, goods_rate FROM member_levels ORDER BY id"));
    // On an error of the query the list is empty, the same as having no levels.
    if (!m_db.exec(q))
        return result;
    while (q.next())
        result.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble(), q.value(3).toDouble()});
    return result;
}

// Scans the whole list; nullopt when no level has this id, which AddMember() and ChangeMember()
// use to refuse an unknown level.
std::optional<MemberLevel> MemberBook::level(qint64 id) {
    for (const MemberLevel& l : levels()) {
        if (l.id == id)
            return l;
    }
    return std::nullopt;
}

namespace {

// Why a member's texts cannot be kept: a control character (a line break or a tab pasted in with
// the name) would break the line of the list, the statement's columns and the receipt. Empty when
// they can.
QString controlCharacterRefusal(const MemberInput& input) {
    const struct {
        const QString* text;
        const char16_t* box;
    } boxes[] = {{&input.card, u"卡号"}, {&input.name, u"姓名"}, {&input.phone, u"电话"}, {&input.note, u"备注"}};
    // The boxes are checked in this order and the first control character found names its box; the
    // category covers line breaks and tabs.
    for (const auto& [text, box] : boxes) {
        for (const QChar c : *text) {
            if (c.category() == QChar::Other_Control)
                return QStringLiteral("%1里有换行、制表符之类的控制字符，请删掉再保存").arg(QString::fromUtf16(box));
        }
    }
    return QString();
}

} // namespace

std::optional<qint64> MemberBook::AddMember(const MemberInput& input, const QDateTime& at) {
    m_refusal.clear();
    // The card, name and phone are kept trimmed; the note is kept as typed.
    const QString card = input.card.trimmed();
    if (card.isEmpty()) {
        refuse(QStringLiteral("请输入会员的卡号"));
        return std::nullopt;
    }
    if (input.name.trimmed().isEmpty()) {
        refuse(QStringLiteral("请输入会员的姓名"));
        return std::nullopt;
    }
    if (const QString refusal = controlCharacterRefusal(input); !refusal.isEmpty()) {
        refuse(refusal);
        return std::nullopt;
    }
    if (input.levelId > 0 && !level(input.levelId)) {
        refuse(QStringLiteral("没有这个会员等级"));
        return std::nullopt;
    }
    // No password is allowed: the hash is then empty, which the schema reads as none.
    if (!input.password.isEmpty()) {
        if (const QString refusal = memberPasswordRefusal(input.password); !refusal.isEmpty()) {
            refuse(refusal);
            return std::nullopt;
        }
    }
    // Checked before the insert so the operator sees which card is taken, not the driver's
    // constraint error.
    if (m_db.value(QStringLiteral("SELECT COUNT(*) FROM members WHERE card = ?"), {card}).toLongLong() > 0) {
        refuse(QStringLiteral("卡号“%1”已经有会员了").arg(quotedInMessage(card)));
        return std::nullopt;
    }
    const QString hash = input.password.isEmpty() ? QString() : memberPasswordHash(input.password);
    const QVariant id = m_db.value(
        QStringLiteral("INSERT INTO members (card, name, phone, level_id, joined_at, note, password_hash)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {card, input.name.trimmed(), input.phone.trimmed(), levelValue(input.levelId), timeText(at), input.note, hash});
    if (!id.isValid()) {
        refuse(QStringLiteral("会员没有存上：") + m_db.errorString());
        return std::nullopt;
    }
    return id.toLongLong();
}

bool MemberBook::ChangeMember(qint64 id, const MemberInput& input) {
    m_refusal.clear();
    const QString card = input.card.trimmed();
    if (card.isEmpty())
        return refuse(QStringLiteral("请输入会员的卡号"));
    if (input.name.trimmed().isEmpty())
        return refuse(QStringLiteral("请输入会员的姓名"));
    if (const QString refusal = controlCharacterRefusal(input); !refusal.isEmpty())
        return refuse(refusal);
    if (!member(id))
        return refuse(QStringLiteral("没有这个会员"));
    if (input.levelId > 0 && !level(input.levelId))
        return refuse(QStringLiteral("没有这个会员等级"));
    // A cleared password needs no check of the typed one: clearPassword wins over any text in the
    // box.
    if (!input.clearPassword && !input.password.isEmpty()) {
        if (const QString refusal = memberPasswordRefusal(input.password); !refusal.isEmpty())
            return refuse(refusal);
    }
    // The card may stay the member's own: only another member holding it is a conflict.
    if (m_db.value(QStringLiteral("SELECT COUNT(*) FROM members WHERE card = ? AND id <> ?"), {card, id}).toLongLong() >
        0)
        return refuse(QStringLiteral("卡号“%1”已经有会员了").arg(quotedInMessage(card)));
    // The details and the password change commit together: a refusal inside returns false, and
    // inTransaction() rolls back the first update.
    return m_db.inTransaction([&] {
        if (!m_db.run(
                QStringLiteral("UPDATE members SET card = ?, name = ?, phone = ?, level_id = ?, note = ? WHERE id = ?"),
                {card, input.name.trimmed(), input.phone.trimmed(), levelValue(input.levelId), input.note, id}))
            return refuse(QStringLiteral("会员没有存上：") + m_db.errorString());
        // The password is changed only when asked: an empty box keeps the one the member has.
        if (input.clearPassword || !input.password.isEmpty()) {
            const QString hash = input.clearPassword ? QString() : memberPasswordHash(input.password);
            if (!m_db.run(QStringLiteral("UPDATE members SET password_hash = ? WHERE id = ?"), {hash, id}))
                return refuse(QStringLiteral("会员没有存上：") + m_db.errorString());
        }
        return true;
    });
}

// A stopped member keeps the row and the ledger; TopUp() and DebitInTransaction() refuse them,
// Refund() does not check it.
bool MemberBook::StopMember(qint64 id) {
    m_refusal.clear();
    if (!member(id))
        return refuse(QStringLiteral("没有这个会员"));
    if (!m_db.run(QStringLiteral("UPDATE members SET stopped = 1 WHERE id = ?"), {id}))
        return refuse(QStringLiteral("会员没有存上：") + m_db.errorString());
    return true;
}

std::optional<Member> MemberBook::member(qint64 id) {
    QSqlQuery q =
        m_db.prepare(QStringLiteral("SELECT ") + kMemberColumns + QStringLiteral(" FROM members WHERE id = ?"));
    if (!m_db.exec(q, {id}) || !q.next())
        return std::nullopt;
    return memberFrom(q);
}

// Three lookups in turn: exact card, exact phone, then a part of the name. `seen` keeps a member
// matched twice from appearing twice, and `limit` caps the whole list, so early matches crowd out
// later ones.
QList<Member> MemberBook::Find(const QString& text, int limit) {
    QList<Member> found;
    const QString t = text.trimmed();
    QList<qint64> seen;
    auto collect = [&](const QString& where, const QVariant& value) {
        QSqlQuery q = m_db.prepare(QStringLiteral("SELECT ") + kMemberColumns + QStringLiteral(" FROM members WHERE ") +
                                   where + QStringLiteral(" ORDER BY id"));
        if (!m_db.exec(q, {value}))
            return;
        // A duplicate skipped still uses up its row of the query but not a place in the list.
        while (q.next() && found.size() < limit) {
            const Member m = memberFrom(q);
            if (seen.contains(m.id))
                continue;
            seen.append(m.id);
            found.append(m);
        }
    };
    // Nothing typed: every member, the page's first view.
    if (t.isEmpty()) {
        // Every row id is above 0, so this takes every member in id order, up to the limit.
        collect(QStringLiteral("id > ?"), qint64(0));
        return found;
    }
    collect(QStringLiteral("card = ?"), t);
    collect(QStringLiteral("phone = ?"), t);
    // The name's text matched as typed: % and _ are only themselves here.
    QString pattern = t;
    // The backslash is doubled first, so the escapes added next are not doubled again: "5%_a"
    // becomes the pattern "%5\%\_a%".
    pattern.replace(QStringLiteral("\\"), QStringLiteral("\\\\"))
        .replace(QStringLiteral("%"), QStringLiteral("\\%"))
        .replace(QStringLiteral("_"), QStringLiteral("\\_"));
    collect(QStringLiteral("name LIKE ? ESCAPE '\\'"), QStringLiteral("%") + pattern + QStringLiteral("%"));
    return found;
}

// The amounts are signed changes; both are bound twice because the placeholders are positional. An
// update that would leave a side below 0 matches no row: principal 500 with a change of -600
// affects 0 rows.
bool MemberBook::changeBalance(qint64 id, Fen principal, Fen bonus) {
    // The update asks for enough itself: a balance is never taken below 0, even by two counters at
    // once.
    QSqlQuery q = m_db.prepare(QStringLiteral("UPDATE members SET principal_fen = principal_fen + ?,"
                                              " bonus_fen = bonus_fen + ?"
                                              " WHERE id = ? AND principal_fen + ? >= 0 AND bonus_fen + ? >= 0"));
    if (!m_db.exec(q, {principal, bonus, id, principal, bonus}))
        return refuse(QStringLiteral("余额没有存上：") + m_db.errorString());
    // An unknown id also affects no row and is reported as a short balance.
    if (q.numRowsAffected() != 1)
        return refuse(QStringLiteral("余额不够"));
    return true;
}

bool MemberBook::appendRow(qint64 id, const QString& kind, Fen principal, Fen bonus, const QDateTime& at,
                           const QString& reference, const QString& operatorName, const QString& note) {
    if (!changeBalance(id, principal, bonus))
        return false;
    // Read after the change, inside the same transaction, so the balances recorded are those this
    // change produced.
    const std::optional<Member> after = member(id);
    if (!after)
        return refuse(QStringLiteral("没有这个会员"));
    if (!m_db.run(
            QStringLiteral("INSERT INTO member_ledger (member_id, at, kind, principal_fen, bonus_fen,"
                           " principal_after_fen, bonus_after_fen, reference, operator, note)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, timeText(at), kind, principal, bonus, after->principal, after->bonus, reference, operatorName, note}))
        return refuse(QStringLiteral("会员账没有存上：") + m_db.errorString());
    return true;
}

bool MemberBook::TopUp(qint64 id, Fen principal, Fen bonus, const QDateTime& at, const QString& operatorName,
                       const QString& reference) {
    m_refusal.clear();
    if (principal <= 0)
        return refuse(QStringLiteral("充值金额要大于0"));
    if (bonus < 0)
        return refuse(QStringLiteral("赠送金额不能小于0"));
    const std::optional<Member> m = member(id);
    if (!m)
        return refuse(QStringLiteral("没有这个会员"));
    if (m->stopped)
        return refuse(QStringLiteral("会员“%1”已经停用，不能充值").arg(m->name));
    // When the transaction fails without a refusal, the work succeeded and the commit failed: the
    // refusal then carries the database's reason. Either way the result is false.
    return m_db.inTransaction([&] {
        return appendRow(id, kTopUp, principal, bonus, at, reference, operatorName, QString());
    }) || (m_refusal.isEmpty() ? refuse(QStringLiteral("充值没有存上：") + m_db.errorString()) : false);
}

bool MemberBook::Refund(qint64 id, Fen principal, const QDateTime& at, const QString& operatorName,
                        const QString& note) {
    m_refusal.clear();
    if (principal <= 0)
        return refuse(QStringLiteral("退款金额要大于0"));
    const std::optional<Member> m = member(id);
    if (!m)
        return refuse(QStringLiteral("没有这个会员"));
    if (principal > m->principal)
        return refuse(QStringLiteral("最多只能退本金 %1 元（赠送的 %2 元不退）")
                          .arg(fenToFixedText(m->principal), fenToFixedText(m->bonus)));
    // The bonus was given for the money paid in: it goes in the proportion the money goes back.
    const Fen forfeited = principal == m->principal
                              ? m->bonus
                              : splitInProportion(m->bonus, {principal, m->principal - principal}).front();
    return m_db.inTransaction([&] {
        return appendRow(id, kRefund, -principal, -forfeited, at, QString(), operatorName, note);
    }) || (m_refusal.isEmpty() ? refuse(QStringLiteral("退款没有存上：") + m_db.errorString()) : false);
}

// Opens no transaction: the checks, the update and the ledger row form one unit only inside the
// caller's inTransaction().
bool MemberBook::DebitInTransaction(qint64 id, Fen amount, const QDateTime& at, const QString& reference,
                                    const QString& operatorName) {
    m_refusal.clear();
    const std::optional<Member> m = member(id);
    if (!m)
        return refuse(QStringLiteral("没有这个会员"));
    if (m->stopped)
        return refuse(QStringLiteral("会员“%1”已经停用").arg(m->name));
    if (amount <= 0)
        return refuse(QStringLiteral("会员卡付的金额要大于0"));
    // The whole balance (principal and bonus) may be spent; the check here gives the reason, and
    // changeBalance() still guards each side.
    if (amount > m->balance())
        return refuse(QStringLiteral("会员“%1”的余额只有 %2 元").arg(m->name, fenToFixedText(m->balance())));
    // In proportion to what each holds, so that what stays refundable keeps its share.
    QList<Fen> parts = splitInProportion(amount, {m->principal, m->bonus});
    // Rounding can ask one fen more of a side than it holds; the other side holds it then.
    if (parts[0] > m->principal) {
        parts[1] += parts[0] - m->principal;
        parts[0] = m->principal;
    }
    if (parts[1] > m->bonus) {
        parts[0] += parts[1] - m->bonus;
        parts[1] = m->bonus;
    }
    return appendRow(id, kSpend, -parts[0], -parts[1], at, reference, operatorName, QString());
}

// In id order, which is the order the changes were made; empty on an error of the query.
QList<MemberLedgerRow> MemberBook::Statement(qint64 id) {
    QList<MemberLedgerRow> rows;
    QSqlQuery q = m_db.prepare(QStringLiteral("SELECT id, at, kind, principal_fen, bonus_fen, principal_after_fen,"
                                              " bonus_after_fen, reference, operator, note"
                                              " FROM member_ledger WHERE member_id = ? ORDER BY id"));
    if (!m_db.exec(q, {id}))
        return rows;
    while (q.next()) {
        MemberLedgerRow r;
        r.id = q.value(0).toLongLong();
        r.at = q.value(1).toString();
        r.kind = q.value(2).toString();
        r.principal = q.value(3).toLongLong();
        r.bonus = q.value(4).toLongLong();
        r.principalAfter = q.value(5).toLongLong();
        r.bonusAfter = q.value(6).toLongLong();
        r.reference = q.value(7).toString();
        r.operatorName = q.value(8).toString();
        r.note = q.value(9).toString();
        rows.append(r);
    }
    return rows;
}

// Amounts and kind texts are written without csvField(): they come from the program, not from what
// was typed. The balance column is the sum of the two balances after each row.
QByteArray statementCsv(const Member& member, const QList<MemberLedgerRow>& rows) {
    QStringList lines;
    lines.append(QStringLiteral("会员,%1,卡号,%2").arg(csvField(member.name), csvField(member.card)));
    lines.append(QStringLiteral("时间,类别,本金,赠送,本金余额,赠送余额,余额,单据,操作员,备注"));
    for (const MemberLedgerRow& r : rows) {
        lines.append(QStringList{csvField(r.at), ledgerKindText(r.kind), fenToFixedText(r.principal),
                                 fenToFixedText(r.bonus), fenToFixedText(r.principalAfter),
                                 fenToFixedText(r.bonusAfter), fenToFixedText(r.principalAfter + r.bonusAfter),
                                 csvField(r.reference), csvField(r.operatorName), csvField(r.note)}
                         .join(QLatin1Char(',')));
    }
    // The UTF-8 byte order mark lets a spreadsheet read the Chinese text as UTF-8; every line, the
    // last included, ends in CRLF.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + QByteArray("\r\n");
}

// Without a row the value is invalid and its text empty, so only a stored "1" asks for the check.
bool MemberBook::cardHolderCheckRequired() {
    return m_db.value(QStringLiteral("SELECT value FROM member_settings WHERE name = 'card_holder_check'"))
               .toString() == u"1";
}

bool MemberBook::SetCardHolderCheckRequired(bool required) {
    m_refusal.clear();
    // Delete then insert in one transaction leaves exactly one row; switching off stores "0"
    // instead of removing it. A failed delete stops before the insert, and the whole is rolled
    // back.
    const bool done = m_db.inTransaction([&] {
        return m_db.run(QStringLiteral("DELETE FROM member_settings WHERE name = 'card_holder_check'")) &&
               m_db.run(QStringLiteral("INSERT INTO member_settings (name, value) VALUES ('card_holder_check', ?)"),
                        {required ? QStringLiteral("1") : QStringLiteral("0")});
    });
    // refuse() returns false, so a failure returns false with the reason recorded.
    return done || refuse(QStringLiteral("设置没有存上：") + m_db.errorString());
}

} // namespace cuemora
