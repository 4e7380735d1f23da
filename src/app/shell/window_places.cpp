#include "app/shell/window_places.h"

#include "app/shell/user_settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace cuemora {

namespace {

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// Moves a rectangle's top-left so that the rectangle lies on the screen; one larger than the
// screen keeps its top-left corner on it.
QPoint keptOnScreen(QPoint at, const QSize& size, const QRect& screen) {
    at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    return at;
}

} // namespace

QRect fittedFrame(const QRect& frame, const QRect& available) {
    if (available.isEmpty())
        return frame;
    const QSize size = frame.size().boundedTo(available.size());
    return QRect(keptOnScreen(frame.topLeft(), size, available), size);
}

QWidget* scrollWhenSmall(QWidget* window) {
    QLayout* form = window->layout();
    if (!form)
        return window;
    auto* contents = new QWidget;
    contents->setObjectName(window->objectName() + QStringLiteral("Contents"));
    // Qt takes a layout over from the widget it belonged to, with the widgets it lays out.
    contents->setLayout(form);
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(window->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(contents);
    // The least size the form's layout gave the window stays until the new layout replaces it.
    window->setMinimumSize(0, 0);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    outer->activate();
    return contents;
}

QRect availableAreaFor(const QRect& frame) {
    const QScreen* best = nullptr;
    qint64 most = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const qint64 on = overlap(frame, screen->geometry());
        if (on > most) {
            most = on;
            best = screen;
        }
    }
    if (!best)
        best = QGuiApplication::screenAt(frame.center());
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

namespace {

// What the window system adds around a window: known once it was shown, else taken from `known`,
// else the title bar the style draws.
QSize frameExtraOf(const QWidget* window, const QSize& known) {
    const QSize extra = window->frameGeometry().size() - window->size();
    if (window->testAttribute(Qt::WA_WState_Created) && !extra.isNull())
        return extra;
    if (known.isValid())
        return known;
    // Before any window was shown the window manager's frame is not known: room for a title bar
    // keeps the bottom of the window above a panel all the same.
    return QSize(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

// The least a window's contents ask for: those inside a scroll area ask for nothing, yet the
// window opens big enough to show them without scrolling where the screen has room.
QSize contentsMinimum(const QWidget* window) {
    const auto* scroll =
        window->findChild<QScrollArea*>(window->objectName() + QStringLiteral("Scroll"), Qt::FindDirectChildrenOnly);
    if (!scroll || !scroll->widget())
        return window->minimumSizeHint().expandedTo(window->minimumSize());
    return scroll->widget()->minimumSizeHint();
}

} // namespace

void keepOnScreen(QWidget* window, const QSize& knownExtra) {
    const QSize extra = frameExtraOf(window, knownExtra);
    // Contents that need more than the screen has: they scroll inside the window, which a screen
    // of the usual size never sees.
    const bool scrolls =
        window->findChild<QScrollArea*>(window->objectName() + QStringLiteral("Scroll"), Qt::FindDirectChildrenOnly);
    if (!scrolls && window->layout()) {
        const QSize least = contentsMinimum(window) + extra;
        const QRect available = availableAreaFor(QRect(window->pos(), window->size() + extra));
        if (least.width() > available.width() || least.height() > available.height())
            scrollWhenSmall(window);
    }
    const QSize size = window->size().expandedTo(contentsMinimum(window));
    const QRect frame(window->pos(), size + extra);
    const QRect fitted = fittedFrame(frame, availableAreaFor(frame));
    const QSize client = (fitted.size() - extra).expandedTo(QSize(1, 1));
    if (client != window->size())
        window->resize(client);
    if (fitted.topLeft() != window->pos())
        window->move(fitted.topLeft());
}

void growWithinScreen(QWidget* window, const QSize& wanted) {
    const QSize extra = frameExtraOf(window, QSize());
    const QRect frame(window->pos(), window->size().expandedTo(wanted) + extra);
    const QRect fitted = fittedFrame(frame, availableAreaFor(QRect(window->pos(), window->size() + extra)));
    window->resize((fitted.size() - extra).expandedTo(window->size().boundedTo(fitted.size() - extra)));
    window->move(fitted.topLeft());
}

QPoint placeBeside(const QRect& mainFrame, const QRect& keepClear, const QSize& size, const QRect& screen) {
    // The places worth trying: against each edge of the main window, of the register and of the
    // screen. The best of them is as good as any place: overlaps change only at such edges.
    const int w = size.width();
    const int h = size.height();
    const int xs[] = {mainFrame.right() + 1, mainFrame.left() - w, mainFrame.left(), mainFrame.right() + 1 - w,
                      keepClear.right() + 1, keepClear.left() - w, screen.left(),    screen.right() + 1 - w};
    const int ys[] = {mainFrame.top(),        mainFrame.bottom() + 1, mainFrame.top() - h, mainFrame.bottom() + 1 - h,
                      keepClear.bottom() + 1, keepClear.top() - h,    screen.top(),        screen.bottom() + 1 - h};
    const QPoint wanted(mainFrame.right() + 1, mainFrame.top());
    QPoint best;
    std::tuple<qint64, qint64, int> bestScore{-1, 0, 0};
    for (int x : xs) {
        for (int y : ys) {
            const QPoint at = keptOnScreen(QPoint(x, y), size, screen);
            const QRect placed(at, size);
            const std::tuple<qint64, qint64, int> score{overlap(placed, keepClear), overlap(placed, mainFrame),
                                                        (at - wanted).manhattanLength()};
            if (std::get<0>(bestScore) < 0 || score < bestScore) {
                bestScore = score;
                best = at;
            }
        }
    }
    return best;
}

WindowPlaces::WindowPlaces(QWidget* main, QWidget* keepClear)
    : QObject(main)
    , m_main(main)
    , m_keepClear(keepClear)
    , m_settings(userSettings()) {}

WindowPlaces::~WindowPlaces() = default;

QString WindowPlaces::keyOf(const QWidget* window) {
    return window->objectName() + QStringLiteral("/geometry");
}

void WindowPlaces::restoreMain() {
    const QByteArray kept = m_settings->value(keyOf(m_main)).toByteArray();
    if (!kept.isEmpty())
        m_main->restoreGeometry(kept); // Qt brings a place off every screen back onto one
    fit(m_main);
    m_main->installEventFilter(this);
}

void WindowPlaces::fit(QWidget* window) {
    // A window not shown yet has no frame: the main window's tells it, once that one was shown.
    const QSize mainExtra = m_main->frameGeometry().size() - m_main->size();
    const bool mainFramed = m_main->testAttribute(Qt::WA_WState_Created) && !mainExtra.isNull();
    keepOnScreen(window, mainFramed ? mainExtra : QSize(-1, -1));
}

void WindowPlaces::manage(QWidget* window) {
    window->installEventFilter(this);
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event) {
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && window != m_main && !m_placed.contains(window)) {
        m_placed.insert(window);
        placeSecondary(window);
        fit(window);
    } else if (event->type() == QEvent::Show && window->isWindow()) {
        // The screens may have changed since the window was last shown.
        fit(window);
    } else if (event->type() == QEvent::Hide && window->isWindow()) {
        remember(window);
    }
    return QObject::eventFilter(watched, event);
}

void WindowPlaces::placeSecondary(QWidget* window) {
    const QByteArray kept = m_settings->value(keyOf(window)).toByteArray();
    if (!kept.isEmpty() && window->restoreGeometry(kept))
        return;
    const QScreen* screen = m_main->screen();
    if (!screen)
        return;
    // The frame of a window not yet shown is not known: the main window's tells its width.
    const QSize frame = m_main->frameGeometry().size() - m_main->geometry().size();
    const QRect keepClear(m_keepClear->mapToGlobal(QPoint(0, 0)), m_keepClear->size());
    const QPoint at =
        placeBeside(m_main->frameGeometry(), keepClear, window->size() + frame, screen->availableGeometry());
    window->move(at);
}

void WindowPlaces::remember(const QWidget* window) {
    m_settings->setValue(keyOf(window), window->saveGeometry());
    m_settings->sync();
}

} // namespace cuemora
