#pragma once

#include <QListWidget>

#include <QElapsedTimer>
#include <functional>

class QWidget;

namespace cuemora {

// Escape closes the window as its close box does (for the checkout window: nothing is recorded).
void closeOnEscape(QWidget* window);

// The goods list of the sales window. Enter picks the current goods as a double-click does, and
// typing jumps to goods by the first letters of a name or of a code: the list shows names only, so
// the window tells it where a typed text leads.
//
// A stock holds thousands of goods: every item is one line of the list's width, so that laying the
// list out measures no name. A name too long for the line ends in "…" and shows whole as the
// item's tooltip.
class GoodsListView : public QListWidget {
    Q_OBJECT

public:
    explicit GoodsListView(QWidget* parent = nullptr);

    // The item that a typed text leads to, -1 for none.
    void setFinder(std::function<int(const QString& typed)> finder) { m_finder = std::move(finder); }
    // What each item shows after its name, at the right of its line (the price and the stock):
    // asked as the item is drawn, so that a list of thousands is built with names alone. The item's
    // text stays the name: a pick takes it, and typing finds goods by it.
    void setDetails(std::function<QString(int item)> details);
    QString details(int item) const { return m_details ? m_details(item) : QString(); }
    void keyboardSearch(const QString& search) override;

Q_SIGNALS:
    // Enter or Return on the current item.
    void picked(int item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    std::function<int(const QString&)> m_finder;
    std::function<QString(int)> m_details;
    QString m_typed;
    QElapsedTimer m_sinceLastKey;
};

} // namespace cuemora
