/*
 * Guards a payment that a member's card takes part in: cardHolderChecked lets it through
 * untouched, asks the operator to confirm the holder, or asks the member's password through a
 * prompt kept in one static function that tests may replace.
 */
#include "app/windows/member_card_prompt.h"

#include "common/typed_text.h"
#include "payments/member_card_check.h"

#include <QInputDialog>
#include <QLineEdit>

namespace cuemora {

namespace {

std::optional<QString> askInABox(QWidget* parent, const QString& prompt) {
    bool ok = false;
    const QString typed =
        QInputDialog::getText(parent, QStringLiteral("会员密码"), prompt, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return typed;
}

// Made on first use; setMemberPasswordAsk assigns through this reference, and every later ask
// calls whatever it holds.
MemberPasswordAsk& passwordAsk() {
    static MemberPasswordAsk ask = askInABox;
    return ask;
}

} // namespace

void setMemberPasswordAsk(MemberPasswordAsk ask) {
    passwordAsk() = ask ? std::move(ask) : MemberPasswordAsk(askInABox);
}

bool cardHolderChecked(Room& room, QWidget* parent, const QString& card, const QString& cardPays) {
    // Each early true leaves the payment unchecked: no open ledger, a blank card, a card part of
    // zero or less, or a card that names no member.
    if (!room.ledgerOpen() || card.trimmed().isEmpty())
        return true;
    const Fen pays = fenFromText(cardPays);
    if (pays <= 0)
        return true;
    const std::optional<Member> member = room.memberDesk().memberByCard(card.trimmed());
    if (!member)
        return true;
    const QString who =
        QStringLiteral("会员“%1”（卡号 %2）").arg(quotedInMessage(member->name), quotedInMessage(member->card));
    switch (cardHolderCheck(room.members().cardHolderCheckRequired(), *member, pays)) {
    case CardHolderCheck::None:
        return true;
    case CardHolderCheck::ConfirmHolder:
        return room.messages().ask(who +
                                       QStringLiteral("没有设密码。核对持卡人：付款的是会员本人（或会员同意的人）吗？"),
                                   MessageIcon::Question, MessageButton::No);
    case CardHolderCheck::Password:
        break;
    }
    const std::optional<QString> typed =
        passwordAsk()(parent, who + QStringLiteral("用会员卡付 %1 元，请会员输入密码：").arg(fenToFixedText(pays)));
    // Cancelling stops the payment without a message; only a wrong password is told.
    if (!typed)
        return false;
    if (!memberPasswordMatches(*member, *typed)) {
        room.messages().inform(QStringLiteral("会员密码不对，没有付款。"));
        return false;
    }
    return true;
}

} // namespace cuemora
