/*
 * Lays out its items left to right and starts a new row when the next item would cross the right
 * edge. arrange does both measuring and placing: heightForWidth calls it with place false to learn
 * the height a width needs, and setGeometry calls it with place true. Items reporting isEmpty,
 * such as hidden widgets, take no room and no spacing. The layout owns its QLayoutItems and
 * deletes them when destroyed.
 */
#include "reportoutput/FlowLayout.h"
#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent) { setSpacing(spacing); }

FlowLayout::~FlowLayout()
{
    // takeAt returns nullptr once the list is empty, which ends the loop; deleting a QWidgetItem
    // does not delete its widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *FlowLayout::takeAt(int index)
{
    // An index out of range yields nullptr instead of touching the list.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// As narrow as the widest item: everything else wraps.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// One row of everything.
QSize FlowLayout::sizeHint() const
{
    int w = 0, h = 0, n = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        w += item->sizeHint().width() + (n++ ? spacing() : 0);
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool place) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x(), y = area.y(), rowHeight = 0;
    // items of one row share its height and are centred in it
    QList<QLayoutItem *> row;
    // Centring needs the row's final height, known only after its last item, so placed items are
    // moved a second time keeping their x: row height 30 and item height 24 put it 3 px down. When
    // only measuring, this just empties the row.
    auto placeRow = [&] {
        if (place)
            for (QLayoutItem *item : row) {
                const QSize s = item->sizeHint();
                item->setGeometry(QRect(QPoint(item->geometry().x(), y + (rowHeight - s.height()) / 2), s));
            }
        row.clear();
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // A wrap happens only when the item is not first in its row, so an item wider than the
        // area gets a row of its own. right()+1 is the edge just past the area: with x 0 and width
        // 100, an item of 50 at x 60 reaches 110 and wraps.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            placeRow();
            x = area.x();
            y += rowHeight + spacing();
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), s));
        row.append(item);
        x += s.width() + spacing();
        rowHeight = std::max(rowHeight, s.height());
    }
    placeRow();
    // The height counts the top margin through y and adds the bottom margin: top margin 4, two
    // rows of 30 with spacing 4 give y 38 and 38 + 30 + 4 = 72.
    return y + rowHeight - rect.y() + m.bottom();
}
