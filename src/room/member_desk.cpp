// The member page's routines: members, their levels and their stored value, through MemberBook.
#include "room/member_desk.h"

#include "common/text_rules.h"
#include "common/typed_text.h"
#include "payments/member_statement_text.h"
#include "room/live_room.h"
#include "room/room_parts.h"
#include "room/staff_desk.h"

namespace cuemora {

// The gate for every member routine. The live room's away refusal comes first (it tells the
// operator itself), so an away room is reported as such rather than as a closed database; only
// then must the database be open.
bool MemberDesk::membersAvailable() {
    if (m_live.refusedWhileAway())
        return false;
    if (m_parts.ledger.isOpen())
        return true;
    m_parts.messages.inform(QStringLiteral("数据库没有打开，用不了会员"));
    return false;
}

std::optional<qint64> MemberDesk::AddMember(const MemberInput& input) {
    if (!membersAvailable())
        return std::nullopt;
    // The join time comes from the room's clock. On refusal, MemberBook's own reason is shown.
    const std::optional<qint64> id = m_parts.members.AddMember(input, m_parts.clock.now());
    if (!id) {
        m_parts.messages.inform(m_parts.members.refusal());
        return std::nullopt;
    }
    // The log gets the trimmed card and name, which are the texts the book was given to check.
    m_parts.log.record(QStringLiteral("添加会员"), {input.card.trimmed(), input.name.trimmed()});
    return id;
}

bool MemberDesk::ChangeMember(qint64 id, const MemberInput& input) {
    if (!membersAvailable())
        return false;
    if (!m_parts.members.ChangeMember(id, input)) {
        m_parts.messages.inform(m_parts.members.refusal());
        return false;
    }
    m_parts.log.record(QStringLiteral("修改会员"), {input.card.trimmed(), input.name.trimmed()});
    return true;
}

// A two-pass routine. The first call, without answers.confirmed, returns a Yes/No question whose
// default is No; the caller asks it and calls again with the answer, and every earlier check then
// runs again. A member already stopped is refused before anything is asked.
DeskDone MemberDesk::StopMember(qint64 id, const DeskAnswers& answers) {
    if (!membersAvailable())
        return false;
    const std::optional<Member> member = chosenMember(id);
    if (!member)
        return false;
    if (member->stopped) {
        m_parts.messages.inform(QStringLiteral("会员“%1”已经停用了").arg(quotedInMessage(member->name)));
        return false;
    }
    if (!answers.confirmed) {
        Message question{
            QStringLiteral("停用会员“%1”（卡号 %2）？停用后不能再用卡付款和充值，余额 %3 元保留。")
                .arg(quotedInMessage(member->name), quotedInMessage(member->card), fenToFixedText(member->balance())),
            MessageButtons::YesNo, MessageIcon::Question};
        question.defaultButton = MessageButton::No;
        return {false, DeskNeed::confirmation(std::move(question))};
    }
    if (!m_parts.members.StopMember(id)) {
        m_parts.messages.inform(m_parts.members.refusal());
        return false;
    }
    m_parts.log.record(QStringLiteral("停用会员"), {member->card, member->name});
    return true;
}

bool MemberDesk::TopUpMember(qint64 id, const QString& amount, const QString& bonus) {
    if (!membersAvailable())
        return false;
    // The amounts are read before the member is looked up, so a bad amount is reported even when
    // no member is chosen.
    const TopUpAmounts read = readTopUp(amount, bonus);
    if (!read.refusal.isEmpty()) {
        m_parts.messages.inform(read.refusal);
        return false;
    }
    const std::optional<Member> member = chosenMember(id);
    if (!member)
        return false;
    const QDateTime at = m_parts.clock.now();
    // The reference joins the time, to the millisecond, with the run's tag, e.g. "topup:<ISO
    // time>:<runTag>".
    const QString reference = QStringLiteral("topup:%1:%2").arg(at.toString(Qt::ISODateWithMs), m_parts.runTag);
    if (!m_parts.members.TopUp(id, read.principal, read.bonus, at, m_parts.onDuty(), reference)) {
        m_parts.messages.inform(m_parts.members.refusal());
        return false;
    }
    m_parts.log.record(QStringLiteral("会员充值"),
                       {member->card, member->name, QStringLiteral("充 ") + fenToText(read.principal),
                        QStringLiteral("送 ") + fenToText(read.bonus)});
    return true;
}

// The steps run in order: read the amount, choose the member, cap at principal, ask for
// confirmation, get owner approval, then refund. Each step that needs an answer returns a
// DeskNeed, and the caller calls again with the answers gathered, repeating every earlier check.
DeskDone MemberDesk::RefundMember(qint64 id, const QString& amount, const QString& note, const DeskAnswers& answers) {
    if (!membersAvailable())
        return false;
    const TopUpAmounts read = readRefund(amount);
    if (!read.refusal.isEmpty()) {
        m_parts.messages.inform(read.refusal);
        return false;
    }
    const std::optional<Member> member = chosenMember(id);
    if (!member)
        return false;
    // Only principal can be refunded; the bonus is never paid out.
    if (read.principal > member->principal) {
        m_parts.messages.inform(QStringLiteral("最多只能退本金 %1 元（赠送的 %2 元不退）")
                                    .arg(fenToFixedText(member->principal), fenToFixedText(member->bonus)));
        return false;
    }
    // Refunding all the principal forfeits the whole bonus. Otherwise the bonus is split over the
    // refunded and the kept principal, and the refunded part's share is forfeited. For example,
    // principal 10000 fen, bonus 2000 fen and a refund of 4000 split 2000 over {4000, 6000},
    // giving 800 forfeited.
    const Fen forfeited =
        read.principal == member->principal
            ? member->bonus
            : splitInProportion(member->bonus, {read.principal, member->principal - read.principal}).front();
    if (!answers.confirmed) {
        Message question{
            QStringLiteral("退给会员“%1”本金 %2 元？随这笔本金赠送的 %3 元一并扣除，不退现金。")
                .arg(quotedInMessage(member->name), fenToFixedText(read.principal), fenToFixedText(forfeited)),
            MessageButtons::YesNo, MessageIcon::Question};
        question.defaultButton = MessageButton::No;
        return {false, DeskNeed::confirmation(std::move(question))};
    }
    const QString what =
        QStringLiteral("%1（%2）退本金%3元").arg(member->name, member->card, fenToText(read.principal));
    const OwnerConsent consent = m_staff.ApproveByOwner({QStringLiteral("会员退款"), what, true}, answers);
    if (!consent.given)
        return {false, consent.need};
    // The operator's note and the owner's reason are joined with "；"; either may be absent.
    QStringList noted;
    if (!note.trimmed().isEmpty())
        noted.append(note.trimmed());
    if (!consent.reason.isEmpty())
        noted.append(QStringLiteral("店长确认：") + consent.reason);
    if (!m_parts.members.Refund(id, read.principal, m_parts.clock.now(), m_parts.onDuty(),
                                noted.join(QStringLiteral("；")))) {
        m_parts.messages.inform(m_parts.members.refusal());
        return false;
    }
    m_parts.log.record(QStringLiteral("会员退款"),
                       {member->card, member->name, QStringLiteral("本金 ") + fenToText(read.principal),
                        QStringLiteral("扣赠送 ") + fenToText(forfeited)});
    return true;
}

std::optional<qint64> MemberDesk::AddMemberLevel(const QString& name, const QString& timeRate,
                                                 const QString& goodsRate) {
    if (!membersAvailable())
        return std::nullopt;
    // An empty rate is the full price.
    const auto rate = [](const QString& text) {
        // An empty rate is read as "10", the full price. readRate's refusal covers anything not
        // above 0 and at most 10.
        return readRate(text.trimmed().isEmpty() ? QStringLiteral("10") : text);
    };
    const std::optional<double> time = rate(timeRate);
    const std::optional<double> goods = rate(goodsRate);
    if (!time || !goods) {
        m_parts.messages.inform(QStringLiteral("折率要大于0，最多是10（10是原价）"));
        return std::nullopt;
    }
    const std::optional<qint64> id = m_parts.members.AddLevel(name, *time, *goods);
    if (!id) {
        m_parts.messages.inform(m_parts.members.refusal());
        return std::nullopt;
    }
    // The log records the rates as typed, so an empty rate appears empty rather than as 10.
    m_parts.log.record(QStringLiteral("会员等级"), {name.trimmed(), QStringLiteral("台费 %1").arg(timeRate.trimmed()),
                                                    QStringLiteral("商品 %1").arg(goodsRate.trimmed())});
    return id;
}

// A blank card gives an empty note. An unknown card (or a closed database) gives text only, with
// no card payment. cardPays is set only for a member who is not stopped, with a positive member
// price and a balance that covers the whole of it: a balance of 5000 fen pays a price of 4500,
// while a balance of 4000 pays nothing.
MemberDesk::MemberCardNote MemberDesk::memberCardNote(const QString& card, Fen normal, Fen memberPrice) {
    if (card.trimmed().isEmpty())
        return {};
    const std::optional<Member> member = memberByCard(card);
    if (!member)
        return {m_parts.ledger.isOpen() ? QStringLiteral("没有卡号是“%1”的会员").arg(quotedInMessage(card.trimmed()))
                                        : QStringLiteral("数据库没有打开，用不了会员卡"),
                std::nullopt};
    // A levelId of 0 or below means no level is looked up.
    const std::optional<MemberLevel> level =
        member->levelId > 0 ? m_parts.members.level(member->levelId) : std::optional<MemberLevel>();
    MemberCardNote note;
    note.text = QStringLiteral("%1\n会员价 %2 元（原价 %3 元）%4")
                    .arg(memberLine(*member, level), fenToText(memberPrice), fenToText(normal),
                         member->stopped ? QStringLiteral("  已停用") : QString());
    if (!member->stopped && memberPrice > 0 && member->balance() >= memberPrice)
        note.cardPays = memberPrice;
    return note;
}

// Find may return more than exact matches; only a card equal to the trimmed input is taken. A
// closed database gives no member and no message.
std::optional<Member> MemberDesk::memberByCard(const QString& card) {
    const QString typed = card.trimmed();
    if (typed.isEmpty() || !m_parts.ledger.isOpen())
        return std::nullopt;
    for (const Member& member : m_parts.members.Find(typed)) {
        if (member.card == typed)
            return member;
    }
    return std::nullopt;
}

// Leaves member and why untouched when no card is typed. The checks run in order: the member
// exists, the card is not stopped (only when it pays something), then the balance covers the card
// amount. A stopped member paying nothing by card passes.
void MemberDesk::checkMember(const PaymentTexts& texts, std::optional<Member>* member, QString* why) {
    if (texts.card.trimmed().isEmpty())
        return;
    *member = memberByCard(texts.card);
    if (!*member) {
        *why = QStringLiteral("没有卡号是“%1”的会员").arg(quotedInMessage(texts.card.trimmed()));
        return;
    }
    // Told before the question, rather than by the database after the Yes.
    const Fen byCard = fenFromText(texts.memberCard);
    if (byCard > 0 && (*member)->stopped) {
        *why = QStringLiteral("会员“%1”的卡已经停用").arg((*member)->name);
        return;
    }
    if (byCard > (*member)->balance())
        *why = QStringLiteral("会员“%1”的余额 %2 元，不够付 %3 元")
                   .arg((*member)->name, fenToFixedText((*member)->balance()), fenToFixedText(byCard));
}

// Owner approval is asked on every call, whichever way the setting goes; an approval still needed
// is returned to the caller.
DeskDone MemberDesk::SetCardCheck(bool required, const DeskAnswers& answers) {
    if (!membersAvailable())
        return false;
    const QString what =
        required ? QStringLiteral("用会员卡付款要输会员密码或核对持卡人") : QStringLiteral("用会员卡付款不再核对");
    const OwnerConsent consent = m_staff.ApproveByOwner({QStringLiteral("会员卡付款核对"), what, false}, answers);
    if (!consent.given)
        return {false, consent.need};
    if (!m_parts.members.SetCardHolderCheckRequired(required)) {
        m_parts.messages.inform(m_parts.members.refusal());
        return false;
    }
    m_parts.log.record(QStringLiteral("会员卡付款核对"), {what});
    return true;
}

// Any id the book does not return, including when no member is chosen, is told as "请先选择会员".
std::optional<Member> MemberDesk::chosenMember(qint64 id) {
    std::optional<Member> member = m_parts.members.member(id);
    if (!member)
        m_parts.messages.inform(QStringLiteral("请先选择会员"));
    return member;
}

} // namespace cuemora
