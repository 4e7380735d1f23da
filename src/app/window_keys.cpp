#include "app/window_keys.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace cuemora {

void closeOnEscape(QWidget* window) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
}

GoodsListView::GoodsListView(QWidget* parent)
    : QListWidget(parent) {
    // The first item's size stands for every item's: laying out the list measures no name, every
    // item is one line as wide as the list, and a longer name ends in "…".
    setUniformItemSizes(true);
}

bool GoodsListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString name = index.data().toString();
        const QRect line = visualRect(index);
        // Only a name that was cut short: the others can be read in the list.
        if (index.isValid() && fontMetrics().horizontalAdvance(name) >
                                   line.width() - 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin)) {
            QToolTip::showText(help->globalPos(), name, viewport(), line);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QListWidget::viewportEvent(event);
}

void GoodsListView::keyboardSearch(const QString& search) {
    if (search.isEmpty())
        return;
    // Keys typed in quick succession make one text, as in any list; a pause starts a new one.
    if (!m_sinceLastKey.isValid() || m_sinceLastKey.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_sinceLastKey.start();
    m_typed += search;
    const int item = m_finder ? m_finder(m_typed) : -1;
    if (item >= 0 && item < count())
        setCurrentRow(item);
}

void GoodsListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        Q_EMIT picked(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace cuemora
