#pragma once

#include "room/room.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;

namespace Ui {
class ShiftWindow;
}

namespace cuemora {

class Printing;

// "开班和交班": 开班 with the float in the drawer; 交班 shows the shift report as it stands (the
// takings by method, the drawer's sum to the expected cash), takes the cash counted and shows the
// difference as it is typed; the report of the handover is previewed and printed like a receipt.
class ShiftWindow : public QDialog {
    Q_OBJECT

public:
    ShiftWindow(Room& room, Printing& printing, QWidget* parent = nullptr);
    ~ShiftWindow() override;

    // Shows the open shift, or the 开班 of the next one.
    void ShowShift();

Q_SIGNALS:
    // A shift was handed over: the next operator comes to the desk.
    void handedOver();

private:
    void OpenShift();
    void CloseShift();
    void PrintShiftReport();
    // The difference of the cash typed against the expected cash, as it is typed.
    void ShowDifference();
    // The expected cash, the cash counted and the difference at the top, in large type.
    void placeFigures();
    // Shows them; nothing for a figure not known (yet).
    void showFigures(std::optional<qint64> expected, std::optional<qint64> counted, std::optional<qint64> difference);

    std::unique_ptr<Ui::ShiftWindow> m_ui;
    QLabel* m_expectedValue = nullptr;
    QLabel* m_countedValue = nullptr;
    Room& m_room;
    Printing& m_printing;
    // The shift handed over last in this window: its report stays shown for printing.
    std::optional<Shift> m_handedOver;
};

} // namespace cuemora
