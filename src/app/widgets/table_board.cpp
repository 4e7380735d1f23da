/*
 * Shows a scrollable board with one tile per table, laid out in as many columns as fit the
 * viewport's width. Each tile holds a status picture, a name line, a state line, a time line and
 * an owed amount line. setRegister connects the register's grid model to the board. Changes to
 * rows, layout or geometry lay the board out again and redraw it whole. dataChanged goes to
 * cellsChanged, which repaints only the affected tiles in sight. For a change of seconds alone, it
 * repaints only their clock lines, and an amount line only when its text differs from the one last
 * drawn. Arrow keys and clicks move the current tile, and Enter or a double click emits
 * tableActivated. An accessibility factory presents the board as a list with one interface per
 * tile. The tile size is measured from the font and cached until the font or style changes.
 */
#include "app/widgets/table_board.h"

#include "app/widgets/register_presentation.h"
#include "checkout/checkout.h"
#include "checkout/table_glance.h"
#include "checkout/tariff.h"
#include "checkout/tariff_checkout.h"
#include "common/clock.h"
#include "tables/table_register.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QWindow>

namespace cuemora {

namespace {

// kGap is the space between tiles and around the board's edge, in pixels.
constexpr int kGap = 6;
// kPadding is the space inside a tile, between its frame and its contents.
constexpr int kPadding = 6;
// kPicture is the side of the square status picture.
constexpr int kPicture = 32;
// A name of hundreds of characters is cut before it is measured; the tile shows a few dozen.
constexpr qsizetype kMostNameCharacters = 200;

// Cuts a name longer than 200 characters to its first 200 and returns shorter names unchanged.
QString shortName(const QString& name) {
    return name.size() > kMostNameCharacters ? name.left(kMostNameCharacters) : name;
}

} // namespace

namespace {

// A tile as assistive technology reads it: a list item named as the messages name the table,
// described by its state, time and amount, with the place it is drawn at.
class TileAccessible : public QAccessibleInterface {
public:
    // `n` is a table number counted from 1, as the board counts tiles.
    TileAccessible(TableBoard* board, int n)
        : m_board(board)
        , m_n(n) {}

    // The QPointer turns null once the board is destroyed. A tile beyond the board's tableTotal()
    // also reports itself invalid, so a board that shrank leaves stale interfaces invalid rather
    // than pointing past the end.
    bool isValid() const override { return m_board && m_n >= 1 && m_n <= m_board->tableTotal(); }
    // Tiles are painted, not widgets, so there is no QObject behind one.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_board ? m_board->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_board); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // Description and Value both return the same text from tileDescription.
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_board->tileName(m_n);
        case QAccessible::Description:
        case QAccessible::Value:
            return m_board->tileDescription(m_n);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Assistive technology expects screen coordinates, so the tile's viewport position is mapped
    // to global coordinates.
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect tile = m_board->tileRect(m_n);
        return QRect(m_board->viewport()->mapToGlobal(tile.topLeft()), tile.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    // Only the current tile is selected, and it counts as focused only while the board itself
    // holds the keyboard focus. A tile scrolled out of the viewport is marked offscreen.
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        const bool current = m_board->currentTable() == m_n;
        state.selected = current;
        state.focused = current && m_board->hasFocus();
        const QRect tile = m_board->tileRect(m_n);
        state.invisible = !m_board->isVisible();
        state.offscreen = !m_board->viewport()->rect().intersects(tile);
        return state;
    }

private:
    QPointer<TableBoard> m_board;
    int m_n;
};

// The board as a list of its tiles. The tiles' interfaces are made when first asked for and kept
// while the board lives, as Qt asks of the interfaces it hands out.
class BoardAccessible : public QAccessibleWidget {
public:
    explicit BoardAccessible(TableBoard* board)
        : QAccessibleWidget(board, QAccessible::List) {}

    // Every tile interface registered by child() is deleted together with the board's interface.
    ~BoardAccessible() override {
        for (QAccessible::Id id : std::as_const(m_tiles))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return board()->tableTotal(); }
    // Child indices count from 0 and tables from 1, so index 2 is table 3. Each interface is made
    // once and found by its id afterwards, so the same tile is returned every time it is asked
    // for.
    QAccessibleInterface* child(int index) const override {
        const int n = index + 1;
        if (n < 1 || n > board()->tableTotal())
            return nullptr;
        if (const auto known = m_tiles.constFind(n); known != m_tiles.cend())
            return QAccessible::accessibleInterface(*known);
        auto* tile = new TileAccessible(board(), n);
        m_tiles.insert(n, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }
    // Searches only the tiles already made; a tile never asked for gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() - 1;
        }
        return -1;
    }
    // tableAt returns 0 for a point in a gap or past the last tile, which gives no child.
    QAccessibleInterface* childAt(int x, int y) const override {
        const int n = board()->tableAt(board()->viewport()->mapFromGlobal(QPoint(x, y)));
        return n > 0 ? child(n - 1) : nullptr;
    }
    // No tile has the focus while the board does not.
    QAccessibleInterface* focusChild() const override {
        const int n = board()->currentTable();
        return n > 0 && board()->hasFocus() ? child(n - 1) : nullptr;
    }

private:
    TableBoard* board() const { return static_cast<TableBoard*>(widget()); }
    mutable QHash<int, QAccessible::Id> m_tiles;
};

// Answers only for TableBoard widgets and returns null for anything else, so Qt's other factories
// handle those objects.
QAccessibleInterface* boardAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("cuemora::TableBoard") && object && object->isWidgetType())
        return new BoardAccessible(static_cast<TableBoard*>(object));
    return nullptr;
}

} // namespace

TableBoard::TableBoard(QWidget* parent)
    : QAbstractScrollArea(parent) {
    // The static local installs the factory once per process, when the first board is built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(boardAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    // The board scrolls only vertically; the number of columns follows the width instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

// Disconnects from the register so that no signal reaches a board being destroyed.
TableBoard::~TableBoard() {
    setRegister(nullptr, nullptr);
}

// Accepts a null register, which leaves the board empty. Each call drops the previous connections
// and clears the current tile, so one call must never leave signals of two registers wired.
void TableBoard::setRegister(const TableRegister* tables, const Clock* clock) {
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_tables = tables;
    m_clock = clock;
    m_current = 0;
    if (m_tables) {
        const GridStore* grid = &m_tables->grid();
        // These signals change which tiles exist or where they sit, so they re-measure and repaint
        // everything.
        auto structure = [this] {
            layOut();
            redraw();
        };
        m_connections = {
            connect(grid, &QAbstractItemModel::dataChanged, this, &TableBoard::cellsChanged),
            connect(grid, &QAbstractItemModel::rowsInserted, this, structure),
            connect(grid, &QAbstractItemModel::rowsRemoved, this, structure),
            connect(grid, &QAbstractItemModel::modelReset, this, structure),
            connect(grid, &QAbstractItemModel::layoutChanged, this, structure),
            connect(grid, &GridStore::geometryChanged, this, structure),
            // A register that goes first leaves the board empty rather than dangling.
            connect(grid, &QObject::destroyed, this, [this] { setRegister(nullptr, nullptr); }),
        };
    }
    // Lays out even without a register, so the scroll range falls back to 0.
    layOut();
    redraw();
}

int TableBoard::tableCount() const {
    return m_tables ? m_tables->tableCount() : 0;
}

// Measured, the width is at least 160, or the picture plus three paddings plus a sample amount
// text. The height is two paddings, the taller of the picture and two lines, two clock lines and
// one more padding. With a 16-pixel line that is 12 + 32 + 32 + 6 = 82.
QSize TableBoard::tileSize() const {
    if (m_tileSize.isValid())
        return m_tileSize;
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    const int width = qMax(160, kPicture + 3 * kPadding + metrics.horizontalAdvance(QStringLiteral("应付 88888.88")));
    return {width, 2 * kPadding + qMax(kPicture, 2 * line) + 2 * line + kPadding};
}

// Never fewer than one column. A viewport 700 wide with tiles 160 wide gives (700 - 6) / 166 = 4.
int TableBoard::columns() const {
    return qMax(1, (viewport()->width() - kGap) / (tileSize().width() + kGap));
}

// Clears the amount cache because positions may move. The scroll range covers the full height of
// the tile rows minus what the viewport shows. For example, 10 tables in 4 columns make 3 rows.
void TableBoard::layOut() {
    m_amountsDrawn.clear();
    // From here on, tileSize() returns this cached size.
    m_tileSize = tileSize();
    const int step = tileSize().height() + kGap;
    const int rows = (tableCount() + columns() - 1) / columns();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, qMax(0, kGap + rows * step - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(step);
    // A current table beyond a shrunken register is cleared to "none".
    if (m_current > tableCount())
        m_current = 0;
}

// Coalesces repaints: once one is queued, later calls only clear the amount cache until paintEvent
// clears the flag. A hidden board queues nothing, and showEvent redraws it instead.
void TableBoard::redraw() {
    m_amountsDrawn.clear();
    if (!isVisible() || m_redrawQueued)
        return;
    m_redrawQueued = true;
    viewport()->update();
}

// Model rows here are table numbers, as grid.cellText(n, …) reads them.
void TableBoard::cellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (!isVisible() || m_redrawQueued || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // A tick changes the seconds of every table in use: only the clock lines of the tiles in sight
    // are drawn again, and nothing is done for the others.
    const bool clockOnly = topLeft.column() == bottomRight.column() && topLeft.column() == RegisterColumn::Seconds;
    const int step = tileSize().height() + kGap;
    const int top = verticalScrollBar()->value();
    // firstInSight is the first table on the top visible row, and lastInSight is the last table on
    // the row one past the bottom. With scroll 0, height 200, step 88 and 4 columns, these are 1
    // and (2 + 1) * 4 = 12.
    const qint64 firstInSight = qint64(qMax(0, (top - kGap) / step)) * columns() + 1;
    const qint64 lastInSight = qint64((top + viewport()->height()) / step + 1) * columns();
    // The changed rows are clamped to the tiles in sight and to tableCount, so if nothing visible
    // changed, first exceeds last and the loops below do nothing.
    const int first = int(qMax<qint64>(topLeft.row(), firstInSight));
    const int last = int(qMin<qint64>(bottomRight.row(), qMin<qint64>(lastInSight, tableCount())));
    // More than nine changed tiles are cheaper to repaint through one full redraw.
    if (!clockOnly && last - first > 8) {
        redraw();
        return;
    }
    if (!clockOnly) {
        m_amountsDrawn.clear();
        for (int n = first; n <= last; ++n)
            viewport()->update(tileRect(n));
        return;
    }
    // The cache holds one slot per tile in sight, indexed from m_amountsFirst. It is reset
    // whenever scrolling moves the first tile or the number in sight changes.
    const int inSight = int(qMax<qint64>(0, lastInSight - firstInSight + 1));
    if (m_amountsFirst != firstInSight || m_amountsDrawn.size() != inSight) {
        m_amountsFirst = int(firstInSight);
        m_amountsDrawn = QList<std::optional<QString>>(inSight);
    }
    for (int n = first; n <= last; ++n) {
        const QRect clock = clockRect(tileRect(n));
        viewport()->update(timeLine(clock));
        const QString amount = amountText(n);
        // first ≥ firstInSight and last ≤ lastInSight keep this index within 0 to inSight − 1.
        std::optional<QString>& drawn = m_amountsDrawn[n - m_amountsFirst];
        // The time line is always repainted on a tick; the amount line only when its text changed.
        if (!drawn || *drawn != amount) {
            drawn = amount;
            viewport()->update(amountLine(clock));
        }
    }
}

// The clock area starts below the picture or the two header lines, whichever is taller, plus half
// a padding. It is two lines tall and 1 pixel in from each side, so refilling it leaves the
// 1-pixel frame intact.
QRect TableBoard::clockRect(const QRect& tile) const {
    const int line = fontMetrics().height();
    const int lower = tile.top() + kPadding + qMax(kPicture, 2 * line) + kPadding / 2;
    return {tile.left() + 1, lower, tile.width() - 2, 2 * line};
}

QRect TableBoard::timeLine(const QRect& clock) const {
    return {clock.left(), clock.top(), clock.width(), clock.height() / 2};
}

// The amount line takes the remainder, so an odd height loses no pixel row.
QRect TableBoard::amountLine(const QRect& clock) const {
    const int half = clock.height() / 2;
    return {clock.left(), clock.top() + half, clock.width(), clock.height() - half};
}

// Returns an empty rectangle for 0 or any number outside the board, so callers may pass "no
// current table". For table 6 in 4 columns, index 5 sits at column 1, row 1: x = 6 + 166 = 172, y
// = 6 + step minus the scroll.
QRect TableBoard::tileRect(int n) const {
    if (n < 1 || n > tableCount())
        return {};
    const QSize size = tileSize();
    const int index = n - 1;
    const int x = kGap + (index % columns()) * (size.width() + kGap);
    const int y = kGap + (index / columns()) * (size.height() + kGap) - verticalScrollBar()->value();
    return {QPoint(x, y), size};
}

// The inverse of tileRect. A point whose offset within a tile's cell falls in the gap gives 0. For
// example, x = 170 becomes 164, and 164 % 166 = 164 ≥ 160.
int TableBoard::tableAt(const QPoint& point) const {
    const QSize size = tileSize();
    const int x = point.x() - kGap;
    const int y = point.y() + verticalScrollBar()->value() - kGap;
    if (x < 0 || y < 0 || x % (size.width() + kGap) >= size.width() || y % (size.height() + kGap) >= size.height())
        return 0;
    const int column = x / (size.width() + kGap);
    // This catches points right of the last column, in the unused strip of the viewport.
    if (column >= columns())
        return 0;
    const qint64 n = qint64(y / (size.height() + kGap)) * columns() + column + 1;
    return n <= tableCount() ? int(n) : 0;
}

// 0 is accepted and clears the current tile. The old rectangle is taken before scrolling, and the
// new one is taken again after scrolling because scrolling moves it. The 3-pixel margin covers the
// wide focus frame.
void TableBoard::setCurrentTable(int n) {
    if (n < 0 || n > tableCount() || n == m_current)
        return;
    const QRect before = tileRect(m_current);
    m_current = n;
    const QRect tile = tileRect(n);
    QScrollBar* bar = verticalScrollBar();
    if (tile.top() < 0)
        bar->setValue(bar->value() + tile.top() - kGap);
    else if (tile.bottom() > viewport()->height())
        bar->setValue(bar->value() + tile.bottom() - viewport()->height() + kGap);
    viewport()->update(before.adjusted(-3, -3, 3, 3));
    viewport()->update(tileRect(n).adjusted(-3, -3, 3, 3));
    // Tells assistive technology which tile took the focus; children count from 0.
    if (n > 0 && hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(n - 1);
        QAccessible::updateAccessibility(&focus);
    }
}

// Entering with nothing current selects table 1 so the focus frame is visible.
void TableBoard::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The keyboard arrives on a tile, so that the frame shows where it is.
    if (m_current == 0 && tableCount() > 0)
        setCurrentTable(1);
    viewport()->update(tileRect(m_current).adjusted(-3, -3, 3, 3));
}

// Repaints the current tile so its focus frame disappears.
void TableBoard::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update(tileRect(m_current).adjusted(-3, -3, 3, 3));
}

// Returns four texts: head, state, time line and amount. A free table's last two are empty, and
// anything that is not a table gives an empty list.
QStringList TableBoard::tileTexts(int n) const {
    if (!m_tables || !m_tables->isTable(n))
        return {};
    const bool inUse = m_tables->isInUse(n);
    // "第N台", as the program names a table in its messages: the name may hold a number of its own.
    const QString head = QStringLiteral("第%1台 ").arg(n) + shortName(m_tables->name(n));
    if (!inUse)
        return {head, QStringLiteral("空闲"), QString(), QString()};
    const bool paused = m_tables->pricing() != nullptr && m_tables->pricing()->isPaused(n);
    return {head, paused ? QStringLiteral("暂停中") : QStringLiteral("使用中"), timeLineText(n), amountText(n)};
}

QString TableBoard::timeLineText(int n) const {
    // Prepaid time shows what is left beside the time used.
    const QString left = packageLeftText(*m_tables, n);
    const QString used = clockText(m_tables->grid().cellText(n, RegisterColumn::Seconds));
    return left.isEmpty() ? used : used + u' ' + left;
}

QString TableBoard::tileName(int n) const {
    if (!m_tables || !m_tables->isTable(n))
        return {};
    return tableTitle(*m_tables, n);
}

// A free table is described by its state alone; a table in use adds its time line and amount.
QString TableBoard::tileDescription(int n) const {
    const QStringList texts = tileTexts(n);
    if (texts.size() < 4)
        return {};
    if (texts[2].isEmpty())
        return texts[1];
    return texts[1] + QStringLiteral("，使用时长 ") + texts[2] + QStringLiteral("，") + texts[3];
}

// A free table gives an empty text, so nothing is drawn on its amount line.
QString TableBoard::amountText(int n) const {
    return m_tables->isInUse(n) ? QStringLiteral("应付 ") + owedNowText(*m_tables, n) : QString();
}

// Each picture is loaded on first use and kept in m_pictures. The const_cast lets a const method
// fill that cache. A failed load leaves the picture null, it is tried again next time, and
// paintTile skips null pictures.
const QPixmap& TableBoard::pictureFor(int n) const {
    // The picture the register's own refresh gives the row, by its type and state.
    const StatusPicture which = statusPictureFor(m_tables->type(n), m_tables->isInUse(n));
    QPixmap& picture = const_cast<QPixmap&>(m_pictures[size_t(which)]);
    if (picture.isNull())
        picture.loadFromData(statusPictureIcon(which));
    return picture;
}

// Two paths: when the dirty part lies wholly in the clock area and the tile is not the focused
// one, only that area is refilled with the row tint and redrawn. Otherwise the whole tile is
// drawn.
void TableBoard::paintTile(QPainter& painter, int n, const QRect& rect, const QRegion& dirty) const {
    const QPalette& colours = palette();
    const bool inUse = m_tables->isInUse(n);
    const QColor base = colours.color(QPalette::Base);
    painter.setPen(n == m_current ? QPen(colours.color(QPalette::Highlight), 1)
                                  : QPen(colours.color(QPalette::Mid), 1));
    painter.setBrush(RegisterPresentation::rowTint(*m_tables, n, base));
    const QRect clock = clockRect(rect);
    const QRegion part = dirty.intersected(rect);
    // The keyboard's tile is drawn whole: its frames run through the clock lines.
    if (QRegion(clock).intersected(part) == part && !(n == m_current && hasFocus())) {
        // Only the clock lines: drawn over their own background, the rest of the tile as it was.
        painter.fillRect(clock, RegisterPresentation::rowTint(*m_tables, n, base));
        if (inUse)
            paintClockLines(painter, n, clock, part);
        return;
    }
    // The half-pixel inset places the 1-pixel antialiased pen on whole pixels.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (n == m_current && hasFocus()) {
        // The keyboard's tile: a wide frame in the highlight colour, and a dotted one inside it, so
        // that it shows on any palette and to eyes that tell colours apart poorly.
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colours.color(QPalette::Highlight), 3));
        painter.drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
        painter.drawRect(QRectF(rect).adjusted(4.5, 4.5, -4.5, -4.5));
        painter.restore();
    }

    const QPixmap& picture = pictureFor(n);
    if (!picture.isNull())
        painter.drawPixmap(QRect(rect.left() + kPadding, rect.top() + kPadding, kPicture, kPicture), picture);

    const QStringList texts = tileTexts(n);
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    const int textLeft = rect.left() + 2 * kPadding + kPicture;
    // The text runs from the right of the picture to one padding short of the right edge.
    const int textWidth = rect.right() - kPadding - textLeft;
    painter.setPen(colours.color(QPalette::Text));
    QFont bold = painter.font();
    bold.setBold(true);
    const QFont plain = painter.font();

    painter.setFont(bold);
    const QRect head(textLeft, rect.top() + kPadding, textWidth, line);
    // A long name is cut at its end to fit the tile's width.
    painter.drawText(head, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(bold).elidedText(texts[0], Qt::ElideRight, textWidth));
    painter.setFont(plain);
    painter.drawText(head.translated(0, line), Qt::AlignLeft | Qt::AlignVCenter, texts[1]);
    if (inUse)
        paintClockLines(painter, n, clock, part);
}

// The width and left edge undo the clock area's 1-pixel inset on each side. The amount is
// right-aligned and cut from the left, so the end of the figure stays visible.
void TableBoard::paintClockLines(QPainter& painter, int n, const QRect& clock, const QRegion& dirty) const {
    // Each line only where it is to be drawn again: a tick usually moves the time alone.
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    const int width = clock.width() - 2 * kPadding + 2;
    const QRect time(clock.left() + kPadding - 1, clock.top(), width, line);
    painter.setPen(palette().color(QPalette::Text));
    if (dirty.intersects(timeLine(clock))) {
        const QFont plain = painter.font();
        QFont bold = plain;
        bold.setBold(true);
        painter.setFont(bold);
        const QString seconds = timeLineText(n);
        painter.drawText(time, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(bold).elidedText(seconds, Qt::ElideRight, width));
        painter.setFont(plain);
    }
    if (dirty.intersects(amountLine(clock))) {
        painter.drawText(time.translated(0, line), Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(amountText(n), Qt::ElideLeft, width));
    }
}

// The flag is cleared first so that any later redraw() queues again. The loop visits only rows in
// sight and stops at the first number beyond the count, since every later number is beyond it too.
void TableBoard::paintEvent(QPaintEvent* event) {
    m_redrawQueued = false;
    if (!m_tables)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int step = tileSize().height() + kGap;
    const int top = verticalScrollBar()->value();
    const int firstRow = qMax(0, (top - kGap) / step);
    const int lastRow = (top + viewport()->height()) / step;
    const int count = tableCount();
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < columns(); ++column) {
            const qint64 n = qint64(row) * columns() + column + 1;
            if (n > count)
                return;
            const QRect tile = tileRect(int(n));
            if (event->region().intersects(tile))
                paintTile(painter, int(n), tile, event->region());
        }
    }
}

// A new width can change the number of columns and the scroll range.
void TableBoard::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layOut();
}

// A repaint queued before the board was hidden may never have run, so the flag is cleared to let
// this redraw go through.
void TableBoard::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    m_redrawQueued = false;
    layOut();
    redraw();
}

// The cached size is dropped, so layOut measures the tile again.
void TableBoard::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_tileSize = QSize(); // measured again for the new font
        layOut();
        redraw();
    }
}

void TableBoard::mousePressEvent(QMouseEvent* event) {
    const int n = tableAt(event->position().toPoint());
    if (n > 0)
        setCurrentTable(n);
    QAbstractScrollArea::mousePressEvent(event);
}

// Only a left double click on a tile activates a table; anything else goes to the scroll area.
void TableBoard::mouseDoubleClickEvent(QMouseEvent* event) {
    const int n = tableAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && n > 0) {
        setCurrentTable(n);
        Q_EMIT tableActivated(n);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// `at` is the current table, or 1 when there is none, so Right from "none" lands on table 1. Up
// and Down stay put rather than leave the board: with 10 tables in 4 columns, Down from 9 stays at
// 9 and Up goes to 5.
void TableBoard::keyPressEvent(QKeyEvent* event) {
    const int count = tableCount();
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int at = m_current > 0 ? m_current : 1;
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentTable(qMax(1, at - 1));
        break;
    case Qt::Key_Right:
        setCurrentTable(qMin(count, m_current > 0 ? at + 1 : 1));
        break;
    case Qt::Key_Up:
        setCurrentTable(at - columns() >= 1 ? at - columns() : at);
        break;
    case Qt::Key_Down:
        setCurrentTable(at + columns() <= count ? at + columns() : at);
        break;
    case Qt::Key_Home:
        setCurrentTable(1);
        break;
    case Qt::Key_End:
        setCurrentTable(count);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current > 0)
            Q_EMIT tableActivated(m_current);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Only the keys handled above are accepted here; others returned through the scroll area.
    event->accept();
}

// A point between tiles hides any tooltip and consumes the event.
bool TableBoard::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && m_tables) {
        // The whole of what a tile may cut: its name, the start time with its date, the seconds.
        const auto* help = static_cast<QHelpEvent*>(event);
        const int n = tableAt(help->pos());
        if (n == 0) {
            QToolTip::hideText();
            return true;
        }
        QString tip = QStringLiteral("第%1台 ").arg(n) + shortName(m_tables->name(n));
        if (m_tables->isInUse(n)) {
            const GridStore& grid = m_tables->grid();
            tip += QStringLiteral("\n开始时间：") + shortName(grid.cellText(n, RegisterColumn::Start)) +
                   QStringLiteral("\n使用时长：") + shortName(grid.cellText(n, RegisterColumn::Seconds)) +
                   QStringLiteral(" 秒\n共付：") + FillCheckout(*m_tables, n).total;
        }
        // Passing the tile's rectangle keeps the tip shown only while the cursor stays over that
        // tile.
        QToolTip::showText(help->globalPos(), tip, viewport(), tileRect(n));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace cuemora
