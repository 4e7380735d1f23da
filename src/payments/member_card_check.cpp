/*
 * Decides what a card payment asks for first, and checks, hashes and vets member passwords through
 * accounts/password_hash.
 */
#include "payments/member_card_check.h"

#include "accounts/password_hash.h"

namespace cuemora {

CardHolderCheck cardHolderCheck(bool roomRequiresCheck, const Member& member, Fen cardPays) {
    // A zero or negative amount asks nothing, even in a room that requires the check.
    if (!roomRequiresCheck || cardPays <= 0)
        return CardHolderCheck::None;
    return member.hasPassword() ? CardHolderCheck::Password : CardHolderCheck::ConfirmHolder;
}

bool memberPasswordMatches(const Member& member, const QString& typed) {
    return member.hasPassword() && passwordMatches(typed, member.passwordHash);
}

QString memberPasswordRefusal(const QString& password) {
    if (password.size() < 4 || password.size() > 20)
        return QStringLiteral("会员密码要4到20个字符");
    for (const QChar c : password) {
        // A tab or a line break counts as a blank here.
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("会员密码里不能有空格或控制字符");
    }
    return {};
}

QString memberPasswordHash(const QString& password) {
    return hashPassword(password);
}

} // namespace cuemora
