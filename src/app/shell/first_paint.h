#pragma once

// How long a start takes, as the operator waits for it: from the program's start to its window's
// first paint. With the environment variable CUEMORA_EXIT_AFTER_FIRST_PAINT set, the program ends
// at once when the window has been painted and handed to the screen for the first time, without
// the teardown of a normal end, so that the processor time the system counts for the process
// (wait4, getrusage) is the start and nothing more. bench_room's start-up figure runs the program
// so, and a bare Qt window built with the same header beside it.
//
// Header-only, on Qt Widgets alone, so that the bare window measures the same way.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace cuemora {

namespace firstpaint {

// The first paint event of the window starts its first paint; the whole window is painted and
// flushed to the screen before the event loop turns again, and then the program ends.
class ExitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return false;
    }
};

} // namespace firstpaint

// Installs the ending on `window` when the environment asks for it; nothing otherwise.
inline void exitAfterFirstPaintIfAsked(QWidget& window) {
    if (qEnvironmentVariableIsSet("CUEMORA_EXIT_AFTER_FIRST_PAINT"))
        window.installEventFilter(new firstpaint::ExitAfterFirstPaint(&window));
}

} // namespace cuemora
