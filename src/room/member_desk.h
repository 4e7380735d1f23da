#pragma once

#include "common/asking.h"
#include "payments/member.h"
#include "payments/money.h"
#include "payments/payment_entry.h"

#include <QString>

#include <optional>

namespace cuemora {

class LiveRoom;
class RoomParts;
class StaffDesk;

// The members' desk (the member page, behind the login): members, their levels and their stored
// value, through MemberBook; and the member a card number names, for the checkout and the sale.
//
// Each routine tells the operator why it refused (the database not open, a box that reads as
// nothing, what MemberBook refuses) and records what it did in the operations log. The operator on
// duty is the ledger row's "who".
class MemberDesk {
public:
    MemberDesk(RoomParts& parts, LiveRoom& live, StaffDesk& staff)
        : m_parts(parts)
        , m_live(live)
        , m_staff(staff) {}

    std::optional<qint64> AddMember(const MemberInput& input);
    bool ChangeMember(qint64 id, const MemberInput& input);
    // Asks first: a stopped member cannot pay or top up, and stays on the page with the balance.
    DeskDone StopMember(qint64 id, const DeskAnswers& answers = {});
    // The amount and bonus boxes as readTopUp reads them ("充1000送200" among them).
    bool TopUpMember(qint64 id, const QString& amount, const QString& bonus);
    // Principal only, asked first with the bonus that goes with it; while operators are set, only
    // with the owner's consent and a reason. The ledger row names the operator on duty and carries
    // the note and the owner's reason.
    DeskDone RefundMember(qint64 id, const QString& amount, const QString& note = {}, const DeskAnswers& answers = {});
    std::optional<qint64> AddMemberLevel(const QString& name, const QString& timeRate, const QString& goodsRate);
    // Whether paying by a member's card asks the member's password (or a check of the card's holder):
    // a rule of paying, the owner's, so a clerk changes it only with the owner's password. Recorded
    // in the operations log; false (told) when it was not changed.
    DeskDone SetCardCheck(bool required, const DeskAnswers& answers = {});

    // The member a card number names, found exactly; nothing for an empty or unknown number.
    std::optional<Member> memberByCard(const QString& card);
    // What the 会员卡 box of a checkout or a sale says of the card typed: the member and the
    // member's price beside the normal one, or why there is none (empty for no card); and what the
    // card pays when its amount box is still empty: the member's price, where a card in use holds it.
    struct MemberCardNote {
        QString text;
        std::optional<Fen> cardPays;
    };
    MemberCardNote memberCardNote(const QString& card, Fen normal, Fen memberPrice);
    // The member the payment names, checked for what the card pays: nothing in `why` when no card
    // is named or the card can pay; the member found in `member`.
    void checkMember(const PaymentTexts& texts, std::optional<Member>* member, QString* why);

private:
    // False, and the operator told, when the database is not open or the live room is away.
    bool membersAvailable();
    // The member of that id, or nothing with the operator told to choose one first.
    std::optional<Member> chosenMember(qint64 id);

    RoomParts& m_parts;
    LiveRoom& m_live;
    StaffDesk& m_staff;
};

} // namespace cuemora
