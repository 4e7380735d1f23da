#pragma once

#include "room/room.h"

#include <QWidget>

#include <memory>

namespace Ui {
class MembersWindow;
}

namespace cuemora {

class Printing;

// The member page, opened by "会员" on the setup page once an operator has logged in: on the left
// members are found and chosen, with the chosen member's ledger (printed or exported); on the right
// a page each for the chosen member (changed, stopped), its money (top up with a bonus, refund
// principal), a new member (boxes of its own, never the chosen member's) and the levels. Every rule is the room's
// (room_members.cpp); the window reads its boxes and shows what the room keeps.
class MembersWindow : public QWidget {
    Q_OBJECT

public:
    MembersWindow(Room& room, Printing& printing, QWidget* parent = nullptr);
    ~MembersWindow() override;

    // Shows the page with every member (the last found, when a search was typed).
    void ShowMembers();

private:
    // "查找": the members whose card, phone or name is the text (every member for none).
    void FindMembers();
    // A row chosen: its fields in the boxes, its balance and its ledger below.
    void MemberChosen();
    void AddMember();
    void ChangeMember();
    void StopMember();
    void TopUpMember();
    void RefundMember();
    void AddMemberLevel();
    // "用会员卡付款要输会员密码": the room's setting, with the owner's word while a clerk is on duty.
    void SetCardCheck(bool required);
    void PrintStatement();
    void ExportStatement();

    // The chosen member's boxes; the new member's, apart from them.
    MemberInput memberInput() const;
    MemberInput newMemberInput() const;
    // The member chosen in the list, or 0.
    qint64 chosenId() const;
    // The list found again, `id` chosen in it.
    void showFound(qint64 id);
    void fillLevels();
    void showStatement(qint64 id);

    std::unique_ptr<Ui::MembersWindow> m_ui;
    Room& m_room;
    Printing& m_printing;
};

} // namespace cuemora
