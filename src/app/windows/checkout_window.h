#pragma once

#include "app/widgets/member_price_figure.h"
#include "room/room.h"

#include <QWidget>

class QLabel;
class QLineEdit;

#include <memory>

namespace Ui {
class CheckoutWindow;
}

namespace cuemora {

class Printing;

// The charge of one table, the payment and the change. Made hidden the first time the main window
// needs it (MainWindow::checkoutWindow) and only shown and hidden afterwards; it is not modal, so
// the main window stays usable while it is open. The session it was filled for (the table, its
// start, its goods and prices at the fill) is kept as values, so that "结账" can tell whether the
// table moved on in the meantime.
class CheckoutWindow : public QWidget {
    Q_OBJECT

public:
    CheckoutWindow(Room& room, Printing& printing, QWidget* parent = nullptr);
    ~CheckoutWindow() override;

    // Shows the charge of table n as it stands now, with "付款：" and "找零：" empty, and puts the
    // focus in "付款：".
    void FillCheckout(int n);

protected:
    // The close box is the answer No: the window hides, nothing is recorded, the table stays in use.
    void closeEvent(QCloseEvent* event) override;

private:
    // "明细表": the goods on the table's account, each with its count, and their total.
    void ShowGoodsDetails();
    // "找零：" after every change of "付款：".
    void ChangeText();
    // "结账": asks, records and frees on Yes; hides whatever the answer.
    void ConfirmCheckout();
    // "打印小票" (Ctrl+P): the same confirmation; on Yes the receipt of the checkout just recorded
    // is previewed and printed before the window hides.
    void PrintReceipt();
    // What "结账" records, as the boxes show it now, with the session of the fill.
    ConfirmInput confirmInput() const;
    // Where the member's card pays part of the bill and the owner set so: the member's password,
    // or the check of the holder (member_card_prompt.h). False when the payment must not go on.
    bool memberCardAllowed();
    // Fills the boxes and remembers the session; the payment is kept when the same guests' bill is
    // filled again (their money is already on the counter), else emptied.
    void fill(int n, bool keepPayment);
    // After "结账": the window fills again when the charge changed, and hides otherwise.
    void checkoutEnded(const CheckoutOutcome& outcome);
    // The pieces of the time charge under the boxes, and what else shaped it; hidden without rules.
    void showPieces(const CheckoutTexts& texts);
    // The boxes of "其他付款方式", with the cash handed over.
    PaymentTexts paymentTexts() const;
    // "其他付款方式…": shows or hides the other methods; hidden, they are emptied, and the payment
    // is cash alone again.
    void ShowOtherPayments(bool shown);
    // A member's card number typed: the member found, their balance and their price beside the
    // normal one.
    void FindMember();
    // The change after any box of the payment changed: with other methods, what the cash handed over
    // leaves after the cash part.
    void PaymentChanged();

    // Under the other methods: what the cash has left to pay; F9 in a method's box puts the rest
    // of the bill into it.
    void placeRestToPay();
    void ShowRestToPay();
    void PutRestInto(QLineEdit* box);
    // The boxes of the methods other than cash, and what they pay together (but `except`).
    QList<QLineEdit*> methodBoxes() const;
    // The column beside the charge: the pieces of a charge and the other methods of payment.
    void placeSideColumn();
    // Shows the column while it holds anything, the window widened to hold it; hides it again.
    void showSideColumn();

    std::unique_ptr<Ui::CheckoutWindow> m_ui;
    QWidget* m_side = nullptr;
    QLabel* m_restToPay = nullptr;
    std::unique_ptr<MemberPriceFigure> m_memberFigure; // beside "共付：" while a member pays
    void ShowMemberFigure();
    QLabel* m_hoursClock = nullptr; // beside "时长：", the same time as a clock reads it
    int m_narrowWidth = 0;          // the width before the column widened the window
    CheckoutSession m_session;
    Room& m_room;
    Printing& m_printing;
    // The pieces of the last fill, for the receipt.
    QList<ChargePieceTexts> m_pieces;
    QStringList m_notes;
    // "共付：" as computed at the fill: a total lowered below it by hand is a discount.
    QString m_computedTotal;
};

} // namespace cuemora
