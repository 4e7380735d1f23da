#pragma once

#include "payments/money.h"
#include "payments/payment_entry.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace cuemora {

// The ways to pay beside cash, one panel for the checkout and the sales windows: 微信, 支付宝,
// 银行卡, 挂账 and its 签字人, 代金券 with its 券号 and 面值, the member's card and what it pays, and
// the member's note under them. Its boxes carry the names the windows' forms gave them
// (wechatEdit, memberCardEdit, ...), so that the keys, the tests and the screenshots find them.
class PaymentPanel : public QWidget {
    Q_OBJECT

public:
    explicit PaymentPanel(QWidget* parent = nullptr);

    // What the boxes hold, with the cash handed over as the window's own box has it.
    PaymentTexts texts(const QString& cashTendered) const;
    // The boxes whose amounts pay a part of the bill.
    QList<QLineEdit*> methodBoxes() const;
    // Every box in the order Tab goes through them.
    QList<QLineEdit*> boxes() const;
    // Empties every box and the member's note.
    void clear();
    // The note on the member whose card was typed; `cardPays` goes into 会员卡付 when that is empty.
    void showMemberNote(const QString& text, std::optional<Fen> cardPays);
    // The grid of the boxes, for a line a window adds under them.
    QGridLayout* grid() const { return m_grid; }

Q_SIGNALS:
    // An amount that pays a part of the bill was changed.
    void amountsChanged();
    // The member's card number was typed (Enter, or the focus left the box).
    void memberCardTyped();

private:
    QLineEdit* addBox(int row, int column, const QString& label, const QString& name, int maxLength);

    QGridLayout* m_grid = nullptr;
    QLineEdit* m_wechat = nullptr;
    QLineEdit* m_alipay = nullptr;
    QLineEdit* m_bankCard = nullptr;
    QLineEdit* m_credit = nullptr;
    QLineEdit* m_voucher = nullptr;
    QLineEdit* m_signer = nullptr;
    QLineEdit* m_voucherCode = nullptr;
    QLineEdit* m_voucherFace = nullptr;
    QLineEdit* m_memberCard = nullptr;
    QLineEdit* m_memberPay = nullptr;
    QLabel* m_memberInfo = nullptr;
};

// Tab goes from `before` through `boxes` to `after`, as the forms listed them before the panel
// held the boxes. Called right after the form is set up, as the form's own tab stops are: a view
// given its model since may have put widgets of its own in the focus chain.
void chainTabOrder(QWidget* before, const QList<QLineEdit*>& boxes, QWidget* after);

} // namespace cuemora
