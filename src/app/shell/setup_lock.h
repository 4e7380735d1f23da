#pragma once

#include "room/room.h"

#include <QObject>

class QTimer;

namespace cuemora {

// Locks the setup page again after a time without input (keys, clicks, the wheel) anywhere in the
// program, so that a login left open does not stay open for whoever comes to the counter next.
// The minutes are the user's setting "setup/lockMinutes" in the windows' settings file, 10 unless
// set; 0 locks by time never. Hiding the main window locks at once (MainWindow::HideToTray).
class SetupLock : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultMinutes = 10;

    explicit SetupLock(Room& room, QObject* parent = nullptr);
    ~SetupLock() override;

    int minutes() const { return m_minutes; }
    // Keeps the minutes in the settings; a login open now counts its time afresh by them.
    void setMinutes(int minutes);
    // The timer that locks; runs only while the setup page is open.
    QTimer* idleTimer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Unlocked();
    void Locked();
    void IdleTimeout();

    Room& m_room;
    QTimer* m_timer = nullptr;
    int m_minutes = kDefaultMinutes;
};

} // namespace cuemora
