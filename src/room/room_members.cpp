// The member page's routines: members, their levels and their stored value, through MemberBook.
#include "room/room.h"

#include "common/typed_text.h"

namespace cuemora {

// Checked first by every member routine here: refusedWhileAway() is asked before the ledger, and a
// closed ledger is told to the operator rather than left to fail inside MemberBook.
bool Room::membersAvailable() {
    if (refusedWhileAway())
        return false;
    if (m_ledger.isOpen())
        return true;
    m_messages.inform(QStringLiteral("数据库没有打开，用不了会员"));
    return false;
}

std::optional<qint64> Room::AddMember(const MemberInput& input) {
    if (!membersAvailable())
        return std::nullopt;
    // The member book stamps the new member with the desk clock's now; a refusal comes back as an
    // empty id, and its text is taken from m_members.refusal().
    const std::optional<qint64> id = m_members.AddMember(input, m_clock.now());
    if (!id) {
        m_messages.inform(m_members.refusal());
        return std::nullopt;
    }
    m_log.record(QStringLiteral("添加会员"), {input.card.trimmed(), input.name.trimmed()});
    return id;
}

bool Room::ChangeMember(qint64 id, const MemberInput& input) {
    if (!membersAvailable())
        return false;
    if (!m_members.ChangeMember(id, input)) {
        m_messages.inform(m_members.refusal());
        return false;
    }
    m_log.record(QStringLiteral("修改会员"), {input.card.trimmed(), input.name.trimmed()});
    return true;
}

bool Room::StopMember(qint64 id) {
    if (!membersAvailable())
        return false;
    // The member is read before the stop so that an unknown id, an already stopped member and the
    // balance shown in the question are all settled from one read.
    const std::optional<Member> member = m_members.member(id);
    if (!member) {
        m_messages.inform(QStringLiteral("请先选择会员"));
        return false;
    }
    if (member->stopped) {
        m_messages.inform(QStringLiteral("会员“%1”已经停用了").arg(quotedInMessage(member->name)));
        return false;
    }
    // The question defaults to No; a declined stop returns false with nothing changed and nothing
    // logged.
    if (!m_messages.ask(
            QStringLiteral("停用会员“%1”（卡号 %2）？停用后不能再用卡付款和充值，余额 %3 元保留。")
                .arg(quotedInMessage(member->name), quotedInMessage(member->card), fenToFixedText(member->balance())),
            MessageIcon::Question, MessageButton::No))
        return false;
    if (!m_members.StopMember(id)) {
        m_messages.inform(m_members.refusal());
        return false;
    }
    // The log names the card and name as read before the stop, since the member is not read again.
    m_log.record(QStringLiteral("停用会员"), {member->card, member->name});
    return true;
}

bool Room::TopUpMember(qint64 id, const QString& amount, const QString& bonus) {
    if (!membersAvailable())
        return false;
    const TopUpAmounts read = readTopUp(amount, bonus);
    if (!read.refusal.isEmpty()) {
        m_messages.inform(read.refusal);
        return false;
    }
    const std::optional<Member> member = m_members.member(id);
    if (!member) {
        m_messages.inform(QStringLiteral("请先选择会员"));
        return false;
    }
    const QDateTime at = m_clock.now();
    // The reference joins the time to the millisecond with this run's tag, so that two top-ups in
    // one millisecond from different runs still get different keys.
    const QString reference = QStringLiteral("topup:%1:%2").arg(at.toString(Qt::ISODateWithMs), m_runTag);
    // Without a roster the top-up is recorded with an empty operator.
    if (!m_members.TopUp(id, read.principal, read.bonus, at, m_roster ? m_roster->onDuty() : QString(), reference)) {
        m_messages.inform(m_members.refusal());
        return false;
    }
    m_log.record(QStringLiteral("会员充值"),
                 {member->card, member->name, QStringLiteral("充 ") + fenToText(read.principal),
                  QStringLiteral("送 ") + fenToText(read.bonus)});
    return true;
}

bool Room::RefundMember(qint64 id, const QString& amount, const QString& note) {
    if (!membersAvailable())
        return false;
    const TopUpAmounts read = readRefund(amount);
    if (!read.refusal.isEmpty()) {
        m_messages.inform(read.refusal);
        return false;
    }
    const std::optional<Member> member = m_members.member(id);
    if (!member) {
        m_messages.inform(QStringLiteral("请先选择会员"));
        return false;
    }
    // Only principal can be refunded; the bonus is named in the refusal so the operator sees why
    // the limit is lower than the balance.
    if (read.principal > member->principal) {
        m_messages.inform(QStringLiteral("最多只能退本金 %1 元（赠送的 %2 元不退）")
                              .arg(fenToFixedText(member->principal), fenToFixedText(member->bonus)));
        return false;
    }
    // Refunding all the principal forfeits the whole bonus; otherwise the bonus is split over the
    // weights {refund, principal left} and the refund's part is the front. For example, a
    // principal of 10000 fen with a refund of 5000 gives the weights {5000, 5000}.
    const Fen forfeited =
        read.principal == member->principal
            ? member->bonus
            : splitInProportion(member->bonus, {read.principal, member->principal - read.principal}).front();
    if (!m_messages.ask(
            QStringLiteral("退给会员“%1”本金 %2 元？随这笔本金赠送的 %3 元一并扣除，不退现金。")
                .arg(quotedInMessage(member->name), fenToFixedText(read.principal), fenToFixedText(forfeited)),
            MessageIcon::Question, MessageButton::No))
        return false;
    const QString what =
        QStringLiteral("%1（%2）退本金%3元").arg(member->name, member->card, fenToText(read.principal));
    // Owner approval comes after the operator's own confirmation; a refusal or cancel returns
    // false and nothing is written or logged.
    const OwnerConsent consent = ApproveByOwner({QStringLiteral("会员退款"), what, true});
    if (!consent.given)
        return false;
    // The stored note is the operator's trimmed note and the owner's reason, joined with "；".
    // Either part is left out when empty.
    QStringList noted;
    if (!note.trimmed().isEmpty())
        noted.append(note.trimmed());
    if (!consent.reason.isEmpty())
        noted.append(QStringLiteral("店长确认：") + consent.reason);
    if (!m_members.Refund(id, read.principal, m_clock.now(), onDuty(), noted.join(QStringLiteral("；")))) {
        m_messages.inform(m_members.refusal());
        return false;
    }
    m_log.record(QStringLiteral("会员退款"),
                 {member->card, member->name, QStringLiteral("本金 ") + fenToText(read.principal),
                  QStringLiteral("扣赠送 ") + fenToText(forfeited)});
    return true;
}

std::optional<qint64> Room::AddMemberLevel(const QString& name, const QString& timeRate, const QString& goodsRate) {
    if (!membersAvailable())
        return std::nullopt;
    // An empty rate is the full price.
    const auto rate = [](const QString& text) {
        return readRate(text.trimmed().isEmpty() ? QStringLiteral("10") : text);
    };
    // Either rate failing to read refuses both, with one message giving the allowed range.
    const std::optional<double> time = rate(timeRate);
    const std::optional<double> goods = rate(goodsRate);
    if (!time || !goods) {
        m_messages.inform(QStringLiteral("折率要大于0，最多是10（10是原价）"));
        return std::nullopt;
    }
    const std::optional<qint64> id = m_members.AddLevel(name, *time, *goods);
    if (!id) {
        m_messages.inform(m_members.refusal());
        return std::nullopt;
    }
    // The log keeps the rates as typed and trimmed, so an empty rate shows empty here even though
    // 10 was stored.
    m_log.record(QStringLiteral("会员等级"), {name.trimmed(), QStringLiteral("台费 %1").arg(timeRate.trimmed()),
                                              QStringLiteral("商品 %1").arg(goodsRate.trimmed())});
    return id;
}

} // namespace cuemora
