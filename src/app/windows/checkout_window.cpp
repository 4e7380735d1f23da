#include "app/windows/checkout_window.h"

#include "app/printing/printing.h"
#include "app/shell/window_keys.h"
#include "app/shell/window_places.h"
#include "app/widgets/payment_panel.h"
#include "app/windows/member_card_prompt.h"
#include "common/text_rules.h"
#include "common/typed_text.h"
#include "takings/receipt.h"
#include "ui_checkout_window.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace cuemora {

namespace {

// F9 in a box of a method of payment: the key reaches the box itself, whatever the window's state.
class RestKey : public QObject {
public:
    RestKey(QObject* box, std::function<void()> put)
        : QObject(box)
        , m_put(std::move(put)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F9 &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            m_put();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_put;
};

} // namespace

CheckoutWindow::CheckoutWindow(Room& room, Printing& printing, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CheckoutWindow>())
    , m_room(room)
    , m_printing(printing) {
    m_ui->setupUi(this);
    chainTabOrder(m_ui->otherPaymentsButton, m_ui->otherPaymentsPanel->boxes(), m_ui->结账结束按钮);
    // Every keystroke in the payment shows its change at once.
    connect(m_ui->paymentEdit, &QLineEdit::textChanged, this, &CheckoutWindow::ChangeText);
    connect(m_ui->detailsButton, &QPushButton::clicked, this, &CheckoutWindow::ShowGoodsDetails);
    connect(m_ui->结账结束按钮, &QPushButton::clicked, this, &CheckoutWindow::ConfirmCheckout);
    // Enter after the payment is "结账" (which still asks); Escape is the close box.
    connect(m_ui->paymentEdit, &QLineEdit::returnPressed, this, &CheckoutWindow::ConfirmCheckout);
    closeOnEscape(this);
    m_ui->printReceiptButton->setShortcut(QKeySequence::Print);
    placeSideColumn();
    m_hoursClock = new QLabel(m_ui->chargeGroup);
    m_hoursClock->setObjectName(QStringLiteral("hoursClockLabel"));
    m_hoursClock->setAccessibleName(QStringLiteral("时长（时:分:秒）"));
    m_ui->chargeTopLayout->addWidget(m_hoursClock, 1, 3);
    m_ui->piecesTable->hide();
    m_ui->piecesNotesLabel->hide();
    connect(m_ui->printReceiptButton, &QPushButton::clicked, this, &CheckoutWindow::PrintReceipt);
    m_ui->otherPaymentsPanel->hide();
    connect(m_ui->otherPaymentsButton, &QPushButton::toggled, this, &CheckoutWindow::ShowOtherPayments);
    connect(m_ui->otherPaymentsPanel, &PaymentPanel::amountsChanged, this, &CheckoutWindow::PaymentChanged);
    connect(m_ui->otherPaymentsPanel, &PaymentPanel::memberCardTyped, this, &CheckoutWindow::FindMember);
    placeRestToPay();
    m_memberFigure = std::make_unique<MemberPriceFigure>(m_ui->chargeBottomLayout, m_ui->totalEdit);
}

void CheckoutWindow::ShowMemberFigure() {
    const PaymentTexts texts = paymentTexts();
    const bool member =
        !m_ui->otherPaymentsPanel->isHidden() && m_room.memberDesk().memberByCard(texts.card).has_value();
    m_memberFigure->show(member ? std::optional<Fen>(m_room.checkoutDesk().checkoutTotal(confirmInput(), texts))
                                : std::nullopt,
                         fenFromText(m_ui->totalEdit->text()));
}

void CheckoutWindow::placeRestToPay() {
    // Under the other methods: what is left for the cash to pay, always in sight while the bill is
    // split; F9 in a method's box puts the rest of the bill into it.
    m_restToPay = new QLabel(m_ui->otherPaymentsPanel);
    m_restToPay->setObjectName(QStringLiteral("restToPayLabel"));
    m_restToPay->setWordWrap(true);
    QFont bold = m_restToPay->font();
    bold.setBold(true);
    m_restToPay->setFont(bold);
    m_ui->otherPaymentsPanel->grid()->addWidget(m_restToPay, m_ui->otherPaymentsPanel->grid()->rowCount(), 0, 1, 4);
    for (QLineEdit* box : methodBoxes()) {
        box->installEventFilter(new RestKey(box, [this, box] { PutRestInto(box); }));
        box->setToolTip(QStringLiteral("按 F9 填入还没有分到的金额"));
    }
}

QList<QLineEdit*> CheckoutWindow::methodBoxes() const {
    return m_ui->otherPaymentsPanel->methodBoxes();
}

void CheckoutWindow::PutRestInto(QLineEdit* box) {
    // The rest of the bill beside what the other boxes pay: this box's own amount counts again.
    const PaymentTexts texts = paymentTexts();
    const Fen rest = m_room.checkoutDesk().checkoutTotal(confirmInput(), texts) - otherMethodsPay(texts) +
                     std::max<Fen>(fenFromText(box->text().trimmed()), 0);
    if (rest > 0)
        box->setText(fenToText(rest));
}

void CheckoutWindow::ShowRestToPay() {
    if (m_memberFigure)
        ShowMemberFigure();
    if (m_restToPay == nullptr || m_ui->otherPaymentsPanel->isHidden())
        return;
    const PaymentTexts texts = paymentTexts();
    const Fen total = m_room.checkoutDesk().checkoutTotal(confirmInput(), texts);
    const Fen others = otherMethodsPay(texts);
    const Fen cash = total - others;
    m_restToPay->setText(
        cash >= 0 ? QStringLiteral("共付 %1 元，其他方式 %2 元，现金还要付 %3 元")
                        .arg(fenToText(total), fenToText(others), fenToText(cash))
                  : QStringLiteral("共付 %1 元，其他方式多了 %2 元").arg(fenToText(total), fenToText(-cash)));
}

CheckoutWindow::~CheckoutWindow() = default;

void CheckoutWindow::placeSideColumn() {
    // The pieces of a charge under price rules and the other methods of payment stand beside the
    // boxes of the charge, not under them: with both shown the window still fits a screen 600
    // pixels high, "结账" and "打印小票" in sight. Without either the window is the narrow one it
    // always was.
    m_side = new QWidget(this);
    m_side->setObjectName(QStringLiteral("checkoutSideColumn"));
    auto* side = new QVBoxLayout(m_side);
    side->setContentsMargins(0, 8, 0, 0);
    side->setSpacing(8);
    for (QWidget* moved :
         std::initializer_list<QWidget*>{m_ui->piecesTable, m_ui->piecesNotesLabel, m_ui->otherPaymentsPanel}) {
        m_ui->chargeLayout->removeWidget(moved);
        side->addWidget(moved);
    }
    side->addStretch(1);
    m_ui->checkoutWindowLayout->setDirection(QBoxLayout::LeftToRight);
    m_ui->checkoutWindowLayout->addWidget(m_side, 1);
    m_side->hide();
    // The two buttons that end a checkout side by side: one line less to reach.
    auto* buttons = new QHBoxLayout;
    for (QWidget* button : std::initializer_list<QWidget*>{m_ui->结账结束按钮, m_ui->printReceiptButton}) {
        m_ui->chargeLayout->removeWidget(button);
        buttons->addWidget(button, 1);
    }
    m_ui->printReceiptButton->setMinimumHeight(m_ui->结账结束按钮->minimumHeight());
    m_ui->chargeLayout->addLayout(buttons);
}

void CheckoutWindow::showSideColumn() {
    const bool shown =
        !m_ui->piecesTable->isHidden() || !m_ui->piecesNotesLabel->isHidden() || !m_ui->otherPaymentsPanel->isHidden();
    if (shown == !m_side->isHidden())
        return;
    if (shown) {
        m_narrowWidth = width();
        m_side->show();
        layout()->activate();
        growWithinScreen(this, QSize(sizeHint().width(), height()));
        return;
    }
    m_side->hide();
    layout()->activate();
    // Back to the width it had before the column widened it.
    if (m_narrowWidth > 0)
        resize(std::max(m_narrowWidth, minimumSizeHint().width()), height());
}

void CheckoutWindow::FillCheckout(int n) {
    fill(n, false);
}

void CheckoutWindow::fill(int n, bool keepPayment) {
    show();
    raise();
    activateWindow();
    const CheckoutTexts texts = cuemora::FillCheckout(m_room.tables(), n);
    m_session = checkoutSession(m_room.tables(), n);
    m_ui->startEdit->setText(texts.start);
    m_ui->hoursEdit->setText(texts.hours);
    // The hours as a clock reads them beside the hours the charge counts.
    const qint64 seconds = std::max<qint64>(m_session.seconds, 0);
    m_hoursClock->setText(QStringLiteral("（%1:%2:%3）")
                              .arg(seconds / 3600)
                              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    m_ui->rateEdit->setText(texts.rate);
    m_ui->priceEdit->setText(texts.price);
    m_ui->goodsSubtotalEdit->setText(texts.goods);
    m_ui->dueEdit->setText(texts.due);
    m_ui->discountedEdit->setText(texts.afterDiscount);
    m_ui->totalEdit->setText(texts.total);
    showPieces(texts);
    m_computedTotal = texts.total;
    // A payment and its change belong to the guest they were typed for: the next table starts
    // with both empty (the payment first, since emptying it computes a change).
    if (keepPayment) {
        ChangeText();
    } else {
        m_ui->otherPaymentsButton->setChecked(false);
        ShowOtherPayments(false);
        m_ui->paymentEdit->clear();
        m_ui->changeEdit->clear();
    }
    m_ui->paymentEdit->setFocus(Qt::OtherFocusReason);
    // The label keeps the number where the window always showed it; the window's routines read the
    // session it was filled for, a value, never the label's text.
    m_ui->作用透明标签->setText(texts.tableNumber);
}

void CheckoutWindow::showPieces(const CheckoutTexts& texts) {
    // Under price rules the time charge is the sum of its pieces; a table with no rule has none,
    // and the window looks as it always did.
    m_pieces = texts.pieces;
    m_notes = texts.notes;
    QTableWidget* table = m_ui->piecesTable;
    table->setRowCount(static_cast<int>(texts.pieces.size()));
    for (int row = 0; row < texts.pieces.size(); ++row) {
        const ChargePieceTexts& piece = texts.pieces.at(row);
        const QStringList cells{piece.from, piece.to, piece.minutes, piece.price, piece.amount};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    table->resizeColumnsToContents();
    // Every piece in sight up to a dozen of them (an evening has three or four), the columns whole.
    const int rowsShown = std::min(table->rowCount(), 12);
    const bool scrolls = table->rowCount() > rowsShown;
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                          rowsShown * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
    table->setMinimumWidth(table->horizontalHeader()->length() + 2 * table->frameWidth() +
                           (scrolls ? table->verticalScrollBar()->sizeHint().width() : 0));
    table->setVisible(!texts.pieces.isEmpty());
    m_ui->piecesNotesLabel->setText(texts.notes.join(QStringLiteral("；")));
    m_ui->piecesNotesLabel->setVisible(!texts.notes.isEmpty());
    showSideColumn();
}

void CheckoutWindow::ChangeText() {
    ShowRestToPay();
    const PaymentTexts texts = paymentTexts();
    if (texts.cashOnly()) {
        m_ui->changeEdit->setText(cuemora::ChangeText(m_ui->paymentEdit->text(), m_ui->totalEdit->text()));
        return;
    }
    // Split: the cash handed over against the cash part; nothing while the boxes do not add up.
    const PaymentPlan plan = planPayment(texts, m_room.checkoutDesk().checkoutTotal(confirmInput(), texts));
    m_ui->changeEdit->setText(plan.refusal.isEmpty() && plan.change > 0 ? fenToText(plan.change) : QString());
}

void CheckoutWindow::PaymentChanged() {
    ChangeText();
}

void CheckoutWindow::ShowOtherPayments(bool shown) {
    m_ui->otherPaymentsPanel->setVisible(shown);
    showSideColumn();
    if (shown) {
        ShowRestToPay();
        return;
    }
    m_ui->otherPaymentsPanel->clear();
    ShowMemberFigure();
}

void CheckoutWindow::FindMember() {
    const MemberDesk::MemberCardNote note =
        m_room.memberDesk().memberCardNote(paymentTexts().card, fenFromText(m_ui->totalEdit->text()),
                                           m_room.checkoutDesk().checkoutTotal(confirmInput(), paymentTexts()));
    m_ui->otherPaymentsPanel->showMemberNote(note.text, note.cardPays);
    ChangeText();
}

PaymentTexts CheckoutWindow::paymentTexts() const {
    return m_ui->otherPaymentsPanel->texts(m_ui->paymentEdit->text());
}

void CheckoutWindow::ShowGoodsDetails() {
    const int n = m_session.table;
    if (!m_room.tables().isTable(n)) {
        m_room.messages().inform(QStringLiteral("没有要结账的台"));
        return;
    }
    const int table = n;
    const GridStore& grid = m_room.tables().grid();
    Message details;
    details.title = QStringLiteral("明细表");
    details.text = goodsDetails(countGoodsNames(grid.cellText(table, RegisterColumn::GoodsNames)),
                                grid.cellText(table, RegisterColumn::GoodsTotal), tableTitle(m_room.tables(), table));
    m_room.messages().show(details);
}

void CheckoutWindow::ConfirmCheckout() {
    if (!memberCardAllowed())
        return;
    checkoutEnded(m_room.asking([&](const DeskAnswers& reply) {
        return m_room.checkoutDesk().ConfirmCheckout(confirmInput(), paymentTexts(), reply);
    }));
}

bool CheckoutWindow::memberCardAllowed() {
    const PaymentTexts texts = paymentTexts();
    if (fenFromText(texts.memberCard) <= 0)
        return true;
    // A payment that cannot be taken is told first: no password is asked for a bill not paid.
    if (m_room.checkoutDesk().PaymentRefused(confirmInput(), texts))
        return false;
    return cardHolderChecked(m_room, this, texts.card, texts.memberCard);
}

void CheckoutWindow::checkoutEnded(const CheckoutOutcome& outcome) {
    // The operator has been told what changed; he checks the new figures and confirms again.
    if (outcome.result == CheckoutResult::Changed) {
        fill(m_session.table, true);
        return;
    }
    // A payment that does not make the bill keeps the window open for the operator to mend it.
    if (outcome.result == CheckoutResult::PaymentRefused)
        return;
    hide();
}

ConfirmInput CheckoutWindow::confirmInput() const {
    // The boxes as they stand now: a duration or a total the operator corrected is what is kept.
    return {integerToText(m_session.table),
            m_ui->hoursEdit->text(),
            m_ui->totalEdit->text(),
            m_ui->discountedEdit->text(),
            m_ui->goodsSubtotalEdit->text(),
            m_ui->paymentEdit->text(),
            m_ui->changeEdit->text(),
            m_session,
            m_computedTotal};
}

void CheckoutWindow::PrintReceipt() {
    // The receipt is taken from the boxes and the table's row before the checkout empties the row
    // of its goods.
    CheckoutReceiptInput receipt;
    receipt.tableNumber = integerToText(m_session.table);
    if (m_room.tables().isTable(m_session.table))
        receipt.tableName = m_room.tables().name(m_session.table);
    // The goods of the bill, as they were when it was filled (a change is refused below).
    receipt.goodsNames = m_session.goodsNames;
    receipt.start = m_ui->startEdit->text();
    receipt.hours = m_ui->hoursEdit->text();
    receipt.price = m_ui->priceEdit->text();
    receipt.rate = m_ui->rateEdit->text();
    receipt.due = m_ui->dueEdit->text();
    receipt.afterDiscount = m_ui->discountedEdit->text();
    receipt.goods = m_ui->goodsSubtotalEdit->text();
    receipt.total = m_ui->totalEdit->text();
    receipt.payment = m_ui->paymentEdit->text();
    receipt.change = m_ui->changeEdit->text();
    for (const ChargePieceTexts& piece : m_pieces)
        receipt.pieces.append({piece.from, piece.to, piece.minutes, piece.price, piece.amount});
    receipt.notes = m_notes;
    if (!memberCardAllowed())
        return;
    // No receipt for a checkout that was not recorded: the answer No only hides the window.
    const CheckoutOutcome outcome = m_room.asking([&](const DeskAnswers& reply) {
        return m_room.checkoutDesk().ConfirmCheckout(confirmInput(), paymentTexts(), reply);
    });
    if (outcome) {
        receipt.checkedOut = m_room.clock().now();
        m_room.checkoutDesk().putLastPayment(receipt.paymentFields, receipt.total);
        m_printing.PreviewAndPrint(this, PrintKind::Receipt, QStringLiteral("打印小票"),
                                   [receipt](const QString& roomName) {
                                       CheckoutReceiptInput named = receipt;
                                       named.roomName = roomName;
                                       return checkoutReceipt(named);
                                   });
    }
    checkoutEnded(outcome);
}

void CheckoutWindow::closeEvent(QCloseEvent* event) {
    hide();
    m_room.checkoutDesk().CancelCheckout();
    event->accept();
}

} // namespace cuemora
