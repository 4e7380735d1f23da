/*
 * Locks the setup page after idle time. Room's unlocked and locked signals start and stop a
 * single-shot timer, so it runs only while a login is open. An event filter on the whole
 * application restarts it on operator input, and its timeout locks the staff desk with the Idle
 * reason.
 */
#include "app/shell/setup_lock.h"

#include "app/shell/user_settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace cuemora {

namespace {

const QString kMinutesKey = QStringLiteral("setup/lockMinutes");
// Upper bound of the clamp: 480 × 60 × 1000 = 28,800,000 ms, well within int. Negative minutes
// clamp to 0.
constexpr int kMostMinutes = 480;

int clampedMinutes(int minutes) {
    return std::clamp(minutes, 0, kMostMinutes);
}

} // namespace

SetupLock::SetupLock(Room& room, QObject* parent)
    : QObject(parent)
    , m_room(room) {
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("setupLockTimer"));
    m_timer->setSingleShot(true);
    bool number = false;
    // A value that is not a number falls back on the default; a number is clamped.
    const int kept = userSettings()->value(kMinutesKey, kDefaultMinutes).toInt(&number);
    m_minutes = number ? clampedMinutes(kept) : kDefaultMinutes;
    connect(&m_room, &Room::unlocked, this, &SetupLock::Unlocked);
    connect(&m_room, &Room::locked, this, &SetupLock::Locked);
    connect(m_timer, &QTimer::timeout, this, &SetupLock::IdleTimeout);
    QCoreApplication::instance()->installEventFilter(this);
    // A login already open at construction gets its timer now, since its unlocked signal has
    // passed.
    if (m_room.staffDesk().loggedIn())
        Unlocked();
}

SetupLock::~SetupLock() {
    QCoreApplication::instance()->removeEventFilter(this);
}

void SetupLock::setMinutes(int minutes) {
    m_minutes = clampedMinutes(minutes);
    userSettings()->setValue(kMinutesKey, m_minutes);
    // The open login restarts with the new minutes; 0 stops it.
    if (m_room.staffDesk().loggedIn())
        Unlocked();
}

void SetupLock::Unlocked() {
    if (m_minutes == 0) {
        m_timer->stop();
        return;
    }
    // For example, 10 minutes gives 600,000 ms.
    m_timer->start(m_minutes * 60 * 1000);
}

void SetupLock::Locked() {
    m_timer->stop();
}

void SetupLock::IdleTimeout() {
    m_room.staffDesk().LockSetup(StaffDesk::LockReason::Idle);
}

bool SetupLock::eventFilter(QObject* watched, QEvent* event) {
    // Only the operator's hand counts as use: timers and repaints do not keep the page open.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // Restarted only while running: input on a locked page starts nothing. start() without an
        // argument reuses the interval last set.
        if (m_timer->isActive())
            m_timer->start();
        break;
    default:
        break;
    }
    // The event always goes on; the filter only watches.
    return QObject::eventFilter(watched, event);
}

} // namespace cuemora
