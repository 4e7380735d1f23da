/*
 * The shift dialog's logic: the constructor wires the buttons and edits, builds the row of large
 * figures, then ShowShift enables the open or the close side by whether the staff desk reports an
 * open shift. While a shift is open, each change to the counted cash rebuilds the report text and
 * the three figures through ShowDifference. CloseShift keeps the closed Shift in m_handedOver,
 * which alone enables printing and keeps that handover's report and figures shown until ShowShift
 * finds a new open shift. Printing asks the staff desk for the receipt of that kept shift, with
 * the room's name filled in.
 */
#include "app/windows/shift_window.h"

#include "app/printing/printing.h"
#include "ui_shift_window.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>

namespace cuemora {

namespace {

// The report on the screen as the 58 mm roll prints it.
constexpr int kShownCharacters = 32;

// A negative difference, say -500 fen, gets 短款 after its amount, a positive one 长款, and zero no
// verdict at all.
QString differenceText(qint64 difference) {
    const QString verdict = difference < 0   ? QStringLiteral("（短款）")
                            : difference > 0 ? QStringLiteral("（长款）")
                                             : QString();
    return cashText(difference) + QStringLiteral("元") + verdict;
}

} // namespace

ShiftWindow::ShiftWindow(Room& room, Printing& printing, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ShiftWindow>())
    , m_room(room)
    , m_printing(printing) {
    m_ui->setupUi(this);
    m_ui->shiftReportView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(m_ui->openShiftButton, &QPushButton::clicked, this, &ShiftWindow::OpenShift);
    connect(m_ui->floatEdit, &QLineEdit::returnPressed, this, &ShiftWindow::OpenShift);
    connect(m_ui->closeShiftButton, &QPushButton::clicked, this, &ShiftWindow::CloseShift);
    connect(m_ui->countedEdit, &QLineEdit::textChanged, this, &ShiftWindow::ShowDifference);
    connect(m_ui->printShiftButton, &QPushButton::clicked, this, &ShiftWindow::PrintShiftReport);
    connect(m_ui->closeShiftWindowButton, &QPushButton::clicked, this, &QDialog::accept);
    // placeFigures must come before ShowShift: showFigures writes into m_expectedValue and
    // m_countedValue, which are null until placeFigures creates them.
    placeFigures();
    ShowShift();
}

void ShiftWindow::placeFigures() {
    // What a handover is about, at the top in large type: the cash the drawer should hold, the cash
    // counted, and the difference, each named for a screen reader by its caption.
    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(24);
    QFont large = font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    // The difference figure is taken out of its old layout so that it can be moved into the grid
    // below.
    m_ui->countedLayout->removeWidget(m_ui->differenceValue);
    m_ui->differenceLabel->hide(); // its caption now stands above the figure
    m_expectedValue = new QLabel(m_ui->closeShiftGroup);
    m_expectedValue->setObjectName(QStringLiteral("expectedCashValue"));
    m_countedValue = new QLabel(m_ui->closeShiftGroup);
    m_countedValue->setObjectName(QStringLiteral("countedCashValue"));
    const struct {
        QLabel* value;
        const char16_t* caption;
    } shown[] = {{m_expectedValue, u"应有现金"}, {m_countedValue, u"实点现金"}, {m_ui->differenceValue, u"差额"}};
    for (int column = 0; column < 3; ++column) {
        const QString caption = QString::fromUtf16(shown[column].caption);
        auto* label = new QLabel(caption, m_ui->closeShiftGroup);
        // The caption is the value's buddy, and its accessible name repeats the caption, so a
        // screen reader names each figure by the word above it.
        label->setBuddy(shown[column].value);
        shown[column].value->setFont(large);
        shown[column].value->setAccessibleName(caption);
        shown[column].value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        figures->addWidget(label, 0, column);
        figures->addWidget(shown[column].value, 1, column);
    }
    // Inserted at index 0, the figures stand above everything else in the close-shift group.
    m_ui->closeShiftLayout->insertLayout(0, figures);
}

void ShiftWindow::showFigures(std::optional<qint64> expected, std::optional<qint64> counted,
                              std::optional<qint64> difference) {
    // A figure not known shows as empty text, not as zero.
    const auto text = [](std::optional<qint64> fen) { return fen ? cashText(*fen) + QStringLiteral("元") : QString(); };
    m_expectedValue->setText(text(expected));
    m_countedValue->setText(text(counted));
    m_ui->differenceValue->setText(difference ? differenceText(*difference) : QString());
}

ShiftWindow::~ShiftWindow() = default;

void ShiftWindow::ShowShift() {
    const std::optional<Shift> open = m_room.staffDesk().currentShift();
    // A new shift is open: the last handover's report is done with.
    if (open)
        m_handedOver.reset();
    // When no one is recorded on duty, the owner's operator name is shown.
    const QString onDuty = m_room.staffDesk().onDuty().isEmpty() ? ownerOperatorName() : m_room.staffDesk().onDuty();
    m_ui->shiftOperatorLabel->setText(QStringLiteral("收银员：") + onDuty);
    m_ui->openShiftGroup->setEnabled(!open);
    m_ui->closeShiftButton->setEnabled(open.has_value());
    m_ui->countedEdit->setEnabled(open.has_value());
    // What is printed is a handover's report: the open shift's figures still move.
    m_ui->printShiftButton->setEnabled(m_handedOver.has_value());
    if (open) {
        ShowDifference();
        m_ui->countedEdit->setFocus(Qt::OtherFocusReason);
    } else {
        // After a handover the view keeps the report that CloseShift wrote; only with nothing
        // handed over does the prompt to open a shift replace it.
        if (!m_handedOver)
            m_ui->shiftReportView->setPlainText(QStringLiteral("现在没有开着的班。填上备用金，按“开班”。"));
        if (m_handedOver)
            showFigures(m_handedOver->expectedCash, m_handedOver->countedCash, m_handedOver->difference);
        else
            showFigures({}, {}, {});
        m_ui->floatEdit->setFocus(Qt::OtherFocusReason);
    }
}

void ShiftWindow::ShowDifference() {
    const std::optional<Shift> open = m_room.staffDesk().currentShift();
    if (!open)
        return;
    // Text that cannot be read as cash gives no value: the report is then built without a counted
    // sum.
    const std::optional<qint64> counted = typedCash(m_ui->countedEdit->text());
    // The report as it will print, with the cash as typed so far.
    m_ui->shiftReportView->setPlainText(
        receiptTextLines(m_room.staffDesk().shiftReceipt(*open, {}, counted), kShownCharacters)
            .join(QLatin1Char('\n')));
    const std::optional<ShiftFigures> figures = m_room.staffDesk().currentShiftFigures();
    const std::optional<qint64> expected = figures ? std::optional(figures->expectedCash) : std::nullopt;
    // Without both the expected and the counted cash there is no difference, so its figure is left
    // empty.
    if (!figures || !counted) {
        showFigures(expected, counted, {});
        return;
    }
    showFigures(expected, counted, drawerDifference(figures->expectedCash, *counted));
}

void ShiftWindow::OpenShift() {
    if (!m_room.staffDesk().OpenShift(m_ui->floatEdit->text()))
        return;
    m_ui->floatEdit->clear();
    m_ui->countedEdit->clear();
    ShowShift();
}

void ShiftWindow::CloseShift() {
    const std::optional<Shift> closed = m_room.staffDesk().CloseShift(m_ui->countedEdit->text());
    if (!closed)
        return;
    m_handedOver = closed;
    m_ui->countedEdit->clear();
    // ShowShift runs with m_handedOver already set, so printing is enabled; the report is written
    // after it because ShowShift leaves the view alone once a shift was handed over.
    ShowShift();
    m_ui->shiftReportView->setPlainText(
        receiptTextLines(m_room.staffDesk().shiftReceipt(*closed), kShownCharacters).join(QLatin1Char('\n')));
    showFigures(closed->expectedCash, closed->countedCash, closed->difference);
    // The report stays on the screen; its print preview comes when "打印交班单" asks for it.
    m_ui->printShiftButton->setFocus(Qt::OtherFocusReason);
    Q_EMIT handedOver();
}

void ShiftWindow::PrintShiftReport() {
    if (!m_handedOver)
        return;
    // The shift is captured by value, so the preview's lambda does not read m_handedOver when it
    // builds the receipt.
    const Shift shown = *m_handedOver;
    m_printing.PreviewAndPrint(
        this, PrintKind::Receipt, QStringLiteral("打印交班单"),
        [this, shown](const QString& roomName) { return m_room.staffDesk().shiftReceipt(shown, roomName); },
        QStringLiteral("交班单.pdf"));
}

} // namespace cuemora
