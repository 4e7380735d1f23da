#pragma once

#include "room/room.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace cuemora {

// How the member's password is asked at the till: a box that hides what is typed. Nothing when the
// operator cancels. Tests put their own in its place (setMemberPasswordAsk).
using MemberPasswordAsk = std::function<std::optional<QString>(QWidget* parent, const QString& prompt)>;
// An empty function puts the program's box back.
void setMemberPasswordAsk(MemberPasswordAsk ask);

// Asked by the checkout and the sales windows before a payment that the member's card takes part in:
// where the owner set so (MemberBook::cardHolderCheckRequired), the member's password, or for a
// member without one the operator's "核对持卡人". True when the payment may go on; a wrong password
// is told, and a cancel or a "否" stops it with nothing changed. The rule is cardHolderCheck; the
// window only asks. A card that names nobody is left to the payment's own refusal.
bool cardHolderChecked(Room& room, QWidget* parent, const QString& card, const QString& cardPays);

} // namespace cuemora
