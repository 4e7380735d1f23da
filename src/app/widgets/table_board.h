#pragma once

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QPixmap>

#include <array>
#include <optional>

namespace cuemora {

class Clock;
class TableRegister;

// The register as a board: one tile per table in register order, each with its number, name,
// picture, state, the time in use as h:mm:ss and what it would owe if checked out now. It draws
// the register's cells as they are at each paint and keeps nothing of its own, so that it can
// never show another state than the register's.
class TableBoard : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TableBoard(QWidget* parent = nullptr);
    ~TableBoard() override;

    // Shows the register (nullptr shows nothing); it must outlive the board or be set back first.
    void setRegister(const TableRegister* tables, const Clock* clock);

    // The table whose tile is at a point of the viewport, 0 for none.
    int tableAt(const QPoint& point) const;
    // The tile of table n in viewport coordinates (scrolled), an empty rectangle for no table.
    QRect tileRect(int n) const;
    // The table the keyboard is on, 0 for none.
    int currentTable() const { return m_current; }
    void setCurrentTable(int n);

    // The texts a tile draws, top to bottom: "第N台" and the name, the state, h:mm:ss, the amount.
    QStringList tileTexts(int n) const;
    // What assistive technology reads of a tile: its name ("第3台 丙厅"), and what it says of the
    // table now ("使用中，使用时长 1:02:03，应付 36.5"; "空闲").
    QString tileName(int n) const;
    QString tileDescription(int n) const;
    int tableTotal() const { return tableCount(); }

Q_SIGNALS:
    // A double-click on a tile, or Enter on the current one.
    void tableActivated(int n);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int tableCount() const;
    QSize tileSize() const;
    int columns() const;
    void layOut();
    void redraw();
    void cellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // The part of a tile that changes with the clock: the time and, below it, the amount.
    QRect clockRect(const QRect& tile) const;
    QRect timeLine(const QRect& clock) const;
    QRect amountLine(const QRect& clock) const;
    // What the amount line of table n shows.
    QString amountText(int n) const;
    // What the time line of table n shows: the time used, and the prepaid time left.
    QString timeLineText(int n) const;
    void paintTile(QPainter& painter, int n, const QRect& rect, const QRegion& dirty) const;
    void paintClockLines(QPainter& painter, int n, const QRect& clock, const QRegion& dirty) const;
    const QPixmap& pictureFor(int n) const;

    const TableRegister* m_tables = nullptr;
    const Clock* m_clock = nullptr;
    QList<QMetaObject::Connection> m_connections;
    int m_current = 0;
    QSize m_tileSize; // from the font; empty until measured
    // A tick changes a thousand cells: the board is drawn again once for all of them.
    bool m_redrawQueued = false;
    std::array<QPixmap, 4> m_pictures;
    // The amount lines as they were last drawn, for the tiles in sight from table m_amountsFirst
    // on: a tick moves every clock, but an amount shows another cent only now and then.
    int m_amountsFirst = 0;
    QList<std::optional<QString>> m_amountsDrawn;
};

} // namespace cuemora
