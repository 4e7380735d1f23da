#pragma once

#include "payments/member.h"

#include <QString>

namespace cuemora {

// Whether paying with a member's card (会员卡) asks who holds it. A room that sets nothing asks
// nothing; a room whose owner sets so asks, for a member with a password, the password, and for
// a member without one, the operator's word that the holder was checked (核对持卡人). The windows
// only ask; the rule and the comparison are here.
enum class CardHolderCheck { None, Password, ConfirmHolder };

// What a payment of `cardPays` fen from the member's card asks first; nothing when the card pays
// nothing.
CardHolderCheck cardHolderCheck(bool roomRequiresCheck, const Member& member, Fen cardPays);

// True when `typed` is the member's password; a member without one matches nothing.
bool memberPasswordMatches(const Member& member, const QString& typed);

// Why a password cannot be a member's (4 to 20 characters, no blank and no control character); empty
// when it can.
QString memberPasswordRefusal(const QString& password);

// The text kept for a member's password: a salted hash, never the password.
QString memberPasswordHash(const QString& password);

} // namespace cuemora
