#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace cuemora {

// Where a window of `size` (its frame included) opens on `screen`: beside the main window's frame
// where the screen has room, so that it hides nothing of the main window; otherwise where it
// covers as little as it can of `keepClear` (the register), then of the rest of the main window,
// and stays nearest the main window's right edge. The window is kept on the screen.
QPoint placeBeside(const QRect& mainFrame, const QRect& keepClear, const QSize& size, const QRect& screen);

// Where a window whose frame is `frame` goes so that it lies wholly inside `available` (a screen's
// area that no panel covers): moved in, and first shrunk to that area when it is larger.
QRect fittedFrame(const QRect& frame, const QRect& available);

// Puts the contents of a window laid out by its form into a scroll area, so that the window can be
// shrunk to a small screen and its controls still be reached; at a size that holds them it looks
// as before. Answers the widget that now holds the form's layout.
QWidget* scrollWhenSmall(QWidget* window);

// The screen area, free of panels, that a window of this frame stands on (mostly), or the primary
// screen's for a frame off every screen.
QRect availableAreaFor(const QRect& frame);

// Makes a window at least `wanted` big, as far as the available area of its screen allows, and
// keeps it wholly inside that area.
void growWithinScreen(QWidget* window, const QSize& wanted);

// Moves and, if need be, shrinks a window so that its frame lies wholly inside the available area
// of its screen; contents that need more than that area then scroll (scrollWhenSmall). A window
// that has not been shown yet is given the frame `frameExtra` says, if valid.
void keepOnScreen(QWidget* window, const QSize& frameExtra = QSize(-1, -1));

// Looks after the places of the program's windows: the main window and each secondary window
// come back where the operator left them, at the size they had; a secondary window with no place
// kept yet opens beside the main window (placeBeside). A place is kept each time a window hides.
// Whatever was kept, each showing puts a window wholly inside the available area of its screen, as
// big as its contents ask where the screen has room; a place kept on a larger screen is moved in
// and shrunk, and the window's contents scroll.
class WindowPlaces : public QObject {
    Q_OBJECT

public:
    // `keepClear` is the part of the main window that the others should not cover.
    WindowPlaces(QWidget* main, QWidget* keepClear);
    ~WindowPlaces() override;

    // Puts the main window back where it was kept, if anywhere, and looks after it from now on.
    void restoreMain();
    // Looks after a secondary window from its next showing on.
    void manage(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeSecondary(QWidget* window);
    void fit(QWidget* window);
    void remember(const QWidget* window);
    static QString keyOf(const QWidget* window);

    QWidget* m_main;
    QWidget* m_keepClear;
    std::unique_ptr<QSettings> m_settings;
    QSet<QWidget*> m_placed; // shown at least once: Qt keeps their places from then on
};

} // namespace cuemora
