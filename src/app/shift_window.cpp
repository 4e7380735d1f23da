/*
 * Dialog for opening and closing the cashier's shift through Room, and for printing the report of
 * the last handover. ShowShift sets the enabled controls, focus and report view from whether a
 * shift is open, and OpenShift and CloseShift call it again after Room accepts. m_handedOver is
 * set by CloseShift and cleared by ShowShift once a new shift is open; printing uses only that
 * kept shift.
 */
#include "app/shift_window.h"

#include "app/printing.h"
#include "ui_shift_window.h"

#include <QFontDatabase>

namespace cuemora {

namespace {

// The report on the screen as the 58 mm roll prints it.
constexpr int kShownCharacters = 32;

// A negative difference gets the first verdict, a positive one the second, and zero gets none.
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
    // Gives the controls their first enabled state and focus.
    ShowShift();
}

ShiftWindow::~ShiftWindow() = default;

void ShiftWindow::ShowShift() {
    const std::optional<Shift> open = m_room.currentShift();
    // A new shift is open: the last handover's report is done with.
    if (open)
        m_handedOver.reset();
    // With nobody on duty, the owner's name is shown instead.
    const QString onDuty = m_room.onDuty().isEmpty() ? ownerOperatorName() : m_room.onDuty();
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
        // A handover's report stays in view after closing; the prompt appears only when none is
        // kept.
        if (!m_handedOver)
            m_ui->shiftReportView->setPlainText(QStringLiteral("现在没有开着的班。填上备用金，按“开班”。"));
        m_ui->differenceValue->clear();
        m_ui->floatEdit->setFocus(Qt::OtherFocusReason);
    }
}

void ShiftWindow::ShowDifference() {
    const std::optional<Shift> open = m_room.currentShift();
    if (!open)
        return;
    // Text that typedCash cannot read yields no amount, so the report is built without counted
    // cash and the difference is left blank.
    const std::optional<qint64> counted = typedCash(m_ui->countedEdit->text());
    // The report as it will print, with the cash as typed so far.
    m_ui->shiftReportView->setPlainText(
        receiptTextLines(m_room.shiftReceipt(*open, {}, counted), kShownCharacters).join(QLatin1Char('\n')));
    const std::optional<ShiftFigures> figures = m_room.currentShiftFigures();
    if (!figures || !counted) {
        m_ui->differenceValue->clear();
        return;
    }
    m_ui->differenceValue->setText(differenceText(drawerDifference(figures->expectedCash, *counted)));
}

void ShiftWindow::OpenShift() {
    // When Room refuses the float, the typed text stays for correcting.
    if (!m_room.OpenShift(m_ui->floatEdit->text()))
        return;
    m_ui->floatEdit->clear();
    m_ui->countedEdit->clear();
    ShowShift();
}

void ShiftWindow::CloseShift() {
    const std::optional<Shift> closed = m_room.CloseShift(m_ui->countedEdit->text());
    if (!closed)
        return;
    // Set before ShowShift so the print button is enabled. ShowShift leaves the view alone while a
    // handover is kept, and the next lines fill it with the closed shift's report.
    // PrintShiftReport also reads this value.
    m_handedOver = closed;
    m_ui->countedEdit->clear();
    ShowShift();
    m_ui->shiftReportView->setPlainText(
        receiptTextLines(m_room.shiftReceipt(*closed), kShownCharacters).join(QLatin1Char('\n')));
    m_ui->differenceValue->setText(differenceText(closed->difference));
    PrintShiftReport();
    Q_EMIT handedOver();
}

void ShiftWindow::PrintShiftReport() {
    if (!m_handedOver)
        return;
    // The lambda captures a copy, so a later reset of m_handedOver cannot change what it prints.
    const Shift shown = *m_handedOver;
    m_printing.PreviewAndPrint(
        this, PrintKind::Receipt, QStringLiteral("打印交班单"),
        [this, shown](const QString& roomName) { return m_room.shiftReceipt(shown, roomName); },
        QStringLiteral("交班单.pdf"));
}

} // namespace cuemora
