#pragma once

#include "room/room.h"

#include <QWidget>

#include <memory>

namespace Ui {
class MembersWindow;
}

namespace cuemora {

class Printing;

// The member page, opened by "会员" on the setup page once an operator has logged in: find, add,
// change and stop members, top up (with a bonus) and refund principal, the levels and their rates,
// and the chosen member's ledger, printed or exported. Every rule is the room's (room_members.cpp);
// the window reads its boxes and shows what the room keeps.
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
    void PrintStatement();
    void ExportStatement();

    MemberInput memberInput() const;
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
