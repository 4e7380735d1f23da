/*
 * Lays out labelled line edits, two caption and box pairs to a row over five rows, with a
 * word-wrapping member note across the sixth row. The constructor builds each pair through addBox,
 * then wires the six amount boxes to amountsChanged and the card number box to memberCardTyped.
 * texts() reads every box into a PaymentTexts, together with the cash text the window passes in.
 * showMemberNote fills the card payment box only while it is blank.
 */
#include "app/widgets/payment_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace cuemora {

PaymentPanel::PaymentPanel(QWidget* parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this)) {
    // With no margins, the grid's edges are the panel's own edges.
    m_grid->setSpacing(4);
    m_grid->setContentsMargins(0, 0, 0, 0);
    // Two boxes to a row, in the order Tab takes them.
    m_wechat = addBox(0, 0, QStringLiteral("微信："), QStringLiteral("wechat"), 20);
    m_alipay = addBox(0, 2, QStringLiteral("支付宝："), QStringLiteral("alipay"), 20);
    m_bankCard = addBox(1, 0, QStringLiteral("银行卡："), QStringLiteral("bankCard"), 20);
    m_credit = addBox(1, 2, QStringLiteral("挂账："), QStringLiteral("credit"), 20);
    m_voucher = addBox(2, 0, QStringLiteral("代金券："), QStringLiteral("voucher"), 20);
    m_signer = addBox(2, 2, QStringLiteral("签字人："), QStringLiteral("signer"), 20);
    // The voucher code allows up to 40 characters; every other box allows 20.
    m_voucherCode = addBox(3, 0, QStringLiteral("券号："), QStringLiteral("voucherCode"), 40);
    m_voucherFace = addBox(3, 2, QStringLiteral("面值："), QStringLiteral("voucherFace"), 20);
    m_memberCard = addBox(4, 0, QStringLiteral("会员卡号："), QStringLiteral("memberCard"), 20);
    m_memberPay = addBox(4, 2, QStringLiteral("会员卡付："), QStringLiteral("memberPay"), 20);
    m_memberInfo = new QLabel(this);
    m_memberInfo->setObjectName(QStringLiteral("memberInfoLabel"));
    m_memberInfo->setWordWrap(true);
    // Row 5, column 0, spanning one row and four columns, so the note lies under both caption and
    // box pairs.
    m_grid->addWidget(m_memberInfo, 5, 0, 1, 4);
    // Only the six amount boxes report changes; the signer, voucher code, face value and card
    // number boxes do not emit amountsChanged.
    for (QLineEdit* box : methodBoxes())
        connect(box, &QLineEdit::textChanged, this, &PaymentPanel::amountsChanged);
    connect(m_memberCard, &QLineEdit::editingFinished, this, &PaymentPanel::memberCardTyped);
}

// The caption goes at `column` and the box at `column + 1`, so columns 0 and 2 hold captions and
// columns 1 and 3 hold boxes. With the name "wechat", the widgets become "wechatLabel" and
// "wechatEdit". The buddy lets the caption's shortcut move the focus to the box.
QLineEdit* PaymentPanel::addBox(int row, int column, const QString& label, const QString& name, int maxLength) {
    auto* caption = new QLabel(label, this);
    caption->setObjectName(name + QStringLiteral("Label"));
    auto* box = new QLineEdit(this);
    box->setObjectName(name + QStringLiteral("Edit"));
    box->setMaxLength(maxLength);
    caption->setBuddy(box);
    m_grid->addWidget(caption, row, column);
    m_grid->addWidget(box, row, column + 1);
    return box;
}

PaymentTexts PaymentPanel::texts(const QString& cashTendered) const {
    PaymentTexts texts;
    texts.cashTendered = cashTendered;
    texts.wechat = m_wechat->text();
    texts.alipay = m_alipay->text();
    texts.bankCard = m_bankCard->text();
    // The field memberCard takes the amount typed in 会员卡付, while the field card (below) takes the
    // card number.
    texts.memberCard = m_memberPay->text();
    texts.voucher = m_voucher->text();
    texts.credit = m_credit->text();
    texts.voucherCode = m_voucherCode->text();
    texts.voucherFace = m_voucherFace->text();
    texts.signer = m_signer->text();
    texts.card = m_memberCard->text();
    return texts;
}

QList<QLineEdit*> PaymentPanel::methodBoxes() const {
    return {m_wechat, m_alipay, m_bankCard, m_credit, m_voucher, m_memberPay};
}

QList<QLineEdit*> PaymentPanel::boxes() const {
    // Lists the boxes row by row, left before right, in the order the constructor placed them.
    return {m_wechat, m_alipay,      m_bankCard,    m_credit,     m_voucher,
            m_signer, m_voucherCode, m_voucherFace, m_memberCard, m_memberPay};
}

void PaymentPanel::clear() {
    for (QLineEdit* box : boxes())
        box->clear();
    m_memberInfo->clear();
}

void PaymentPanel::showMemberNote(const QString& text, std::optional<Fen> cardPays) {
    m_memberInfo->setText(text);
    // A box holding only spaces counts as blank; an amount the operator typed is kept.
    if (cardPays && m_memberPay->text().trimmed().isEmpty())
        m_memberPay->setText(fenToText(*cardPays));
}

// Given before A, boxes [b1, b2] and after Z, the chain is A→b1, b1→b2, b2→Z. An empty list links
// A straight to Z.
void chainTabOrder(QWidget* before, const QList<QLineEdit*>& boxes, QWidget* after) {
    QWidget* previous = before;
    for (QLineEdit* box : boxes) {
        QWidget::setTabOrder(previous, box);
        previous = box;
    }
    QWidget::setTabOrder(previous, after);
}

} // namespace cuemora
