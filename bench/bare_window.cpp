// The baseline of bench_room's start-up figure: the bare window of bare_window.h as a process of
// its own, started and ended as the program is under bench_room startup (app/first_paint.h), so
// that the two are measured the same way.

#include "bare_window.h"
#include "app/shell/first_paint.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto window = benchbare::makeBareWindow();
    cuemora::exitAfterFirstPaintIfAsked(*window);
    window->show();
    return QApplication::exec();
}
