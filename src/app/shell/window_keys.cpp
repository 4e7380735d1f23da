#include "app/shell/window_keys.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace cuemora {

void closeOnEscape(QWidget* window) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
}

namespace {

// Draws an item of the goods list: its name on the left, then what the list adds of it (the
// price and the stock) right-aligned in the text colour's softer shade. The name gives way first:
// cut short with "…", while the figures stay whole.
class GoodsItemDelegate : public QStyledItemDelegate {
public:
    explicit GoodsItemDelegate(const GoodsListView* list)
        : QStyledItemDelegate(const_cast<GoodsListView*>(list))
        , m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString details = m_list->details(index.row());
        if (details.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        const QFontMetrics metrics(shown.font);
        const int margin = 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
        const int detailsWidth = metrics.horizontalAdvance(details) + margin;
        // The name drawn by the style, in what the figures leave of the line.
        const QString name = shown.text;
        shown.text = metrics.elidedText(name, Qt::ElideRight, std::max(0, option.rect.width() - detailsWidth - margin));
        const QWidget* widget = shown.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (!selected)
            colour = option.palette.color(QPalette::PlaceholderText);
        painter->setPen(colour);
        painter->setFont(shown.font);
        const QRect place = option.rect.adjusted(0, 0, -margin / 2, 0);
        painter->drawText(place, Qt::AlignRight | Qt::AlignVCenter, details);
        painter->restore();
    }

private:
    const GoodsListView* m_list;
};

} // namespace

void GoodsListView::setDetails(std::function<QString(int item)> details) {
    m_details = std::move(details);
    viewport()->update();
}

GoodsListView::GoodsListView(QWidget* parent)
    : QListWidget(parent) {
    // The first item's size stands for every item's: laying out the list measures no name, every
    // item is one line as wide as the list, and a longer name ends in "…".
    setUniformItemSizes(true);
    setItemDelegate(new GoodsItemDelegate(this));
}

bool GoodsListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString name = index.data().toString();
        const QRect line = visualRect(index);
        // Only a name that was cut short, beside the price and the stock: the others can be read in
        // the list.
        const QString beside = index.isValid() ? details(index.row()) : QString();
        const int room = line.width() - 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) -
                         (beside.isEmpty() ? 0 : fontMetrics().horizontalAdvance(beside) + 12);
        if (index.isValid() && fontMetrics().horizontalAdvance(name) > room) {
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
