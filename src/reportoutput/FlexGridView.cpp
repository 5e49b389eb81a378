/*
 * Shows a FlexGrid, which the view owns as its own model, in a QTableView and keeps the two in
 * step. Grid changes flow into the view through syncLayout, syncCurrent and the topRowChanged
 * handler: widths, hidden columns, outline rows, the current cell and the top row. The user's
 * selection and scrolling flow back through SetRow, SetCol and SetTopRow. The shared m_syncing
 * flag stops each direction from echoing into the other. A zero-interval single-shot timer gathers
 * resets, inserts and data changes into one FitColumns pass. Caption-row edges are dragged with
 * the mouse handlers, using captionEdgeAt and the m_drag fields.
 */
#include "reportoutput/FlexGridView.h"
#include "base/twips.h"
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

FlexGridView::FlexGridView(QWidget *parent) : QTableView(parent)
{
    // the measuring font stays the one the view was made with, whatever font it shows in
    m_grid.SetFont(font());
    // setModel creates the selection model that the currentChanged connection further down
    // attaches to, so it has to come before that connect.
    setModel(&m_grid);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Row height is the current font's line height plus padding; changeEvent repeats this whenever
    // the font changes.
    fitRowHeight();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: #c0c0c0; }"));

    // Once the caption rows have scrolled out of sight, the column header
    // shows them, so the list never loses its captions.
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FlexGridView::syncCaptionHeader);

    // a load ends when the program gives the event loop back: then the columns fit
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this, &FlexGridView::FitColumns);
    // start() restarts a running timer, so a burst of resets, inserts and changes within one
    // event-loop turn ends in a single FitColumns call.
    connect(&m_grid, &QAbstractItemModel::modelReset, m_fitTimer, qOverload<>(&QTimer::start));
    connect(&m_grid, &QAbstractItemModel::rowsInserted, m_fitTimer, qOverload<>(&QTimer::start));
    connect(&m_grid, &QAbstractItemModel::dataChanged, m_fitTimer, qOverload<>(&QTimer::start));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // This minimum is also the floor that a caption-row drag in mouseMoveEvent clamps to.
    horizontalHeader()->setMinimumSectionSize(8);
    viewport()->setMouseTracking(true);   // the resize pointer over a caption edge

    connect(&m_grid, &FlexGrid::layoutAttributesChanged, this, &FlexGridView::syncLayout);
    connect(&m_grid, &QAbstractItemModel::modelReset, this, &FlexGridView::syncLayout);
    // New rows the grid marks invisible are hidden here. A single row asks RowVisible once; a
    // range fetches RowsVisible once and indexes it by row number, so that vector must reach at
    // least row `last`.
    connect(&m_grid, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        if (first == last) {
            if (!m_grid.RowVisible(first))
                setRowHidden(first, true);
            return;
        }
        const std::vector<bool> visible = m_grid.RowsVisible();
        for (int r = first; r <= last; ++r)
            if (!visible[size_t(r)])
                setRowHidden(r, true);
    });
    connect(&m_grid, &FlexGrid::currentChanged, this, &FlexGridView::syncCurrent);
    // Setting the scroll bar would fire its valueChanged handler, which writes SetTopRow back;
    // m_syncing keeps that from looping.
    connect(&m_grid, &FlexGrid::topRowChanged, this, [this](int row) {
        if (m_syncing)
            return;
        m_syncing = true;
        verticalScrollBar()->setValue(row);
        scrollTo(m_grid.index(row, 0), QAbstractItemView::PositionAtTop);
        m_syncing = false;
    });
    // The user's current cell goes to the grid. m_syncing makes the grid's currentChanged reply
    // return early in syncCurrent. An invalid index (current cleared) is ignored, so the grid
    // keeps its row.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &cur, const QModelIndex &) {
                if (m_syncing || !cur.isValid())
                    return;
                m_syncing = true;
                m_grid.SetRow(cur.row());
                m_grid.SetCol(cur.column());
                m_syncing = false;
            });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) {
        if (m_syncing)
            return;
        // rowAt(0) is the row at the top edge of the viewport; it is -1 when there are no rows,
        // and then the grid's top row is left alone.
        int top = rowAt(0);
        if (top >= 0) {
            m_syncing = true;
            m_grid.SetTopRow(top);
            m_syncing = false;
        }
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &ix) {
        // Only subtotal rows toggle; a double click on any other row does nothing here.
        if (ix.isValid() && m_grid.IsSubtotal(ix.row()))
            m_grid.SetIsCollapsed(ix.row(), !m_grid.IsCollapsed(ix.row()));
    });
}

void FlexGridView::syncLayout()
{
    // the grid's widths only where the program changed them: a width the
    // user dragged or the fit widened stays through an outline step
    m_appliedWidths.resize(size_t(m_grid.Cols()), -1);
    bool reapplied = false;
    for (int c = 0; c < m_grid.Cols(); ++c) {
        const int px = TwipsToPx(m_grid.ColWidth(c));
        // A width is set only when the grid's own value changed since the last pass. A column the
        // user dragged to 200 px keeps that width while the grid still reports the same 90 px it
        // reported before.
        if (m_appliedWidths[size_t(c)] != px) {
            setColumnWidth(c, px);
            m_appliedWidths[size_t(c)] = px;
            reapplied = true;
        }
        setColumnHidden(c, m_grid.ColHidden(c));
    }
    // A width set by the program may be too narrow for its text, so the fit runs again; it only
    // widens.
    if (reapplied)
        m_fitTimer->start();
    // one pass over the outline instead of asking row by row
    struct Open { int level; bool closed; };
    // Each entry is an open subtotal level and whether it, or any subtotal above it, is collapsed.
    std::vector<Open> stack;
    for (int r = 0; r < m_grid.Rows(); ++r) {
        bool underClosed = false;
        // Fixed (caption) rows never take part in the outline; only their own RowHidden flag hides
        // them.
        if (r >= m_grid.FixedRows()) {
            if (m_grid.IsSubtotal(r)) {
                // Siblings and deeper levels are closed off. With levels 1 (collapsed), 2, then
                // another 1, the second 1 pops both, so rows after it depend only on it.
                while (!stack.empty() && stack.back().level >= m_grid.RowOutlineLevel(r))
                    stack.pop_back();
                underClosed = !stack.empty() && stack.back().closed;
                // A subtotal row is judged by its parent; its own collapsed flag only hides the
                // rows below it. Closed state is inherited, so an expanded subtotal inside a
                // collapsed one still hides its detail.
                stack.push_back({m_grid.RowOutlineLevel(r), underClosed || m_grid.IsCollapsed(r)});
            } else {
                underClosed = !stack.empty() && stack.back().closed;
            }
        }
        const bool hide = underClosed || m_grid.RowHidden(r);
        // Only rows whose state actually changes are touched, which avoids a relayout for every
        // row.
        if (isRowHidden(r) != hide)
            setRowHidden(r, hide);
    }
    // Hiding rows can hide the current one, so the current cell and the caption header are
    // refreshed last.
    syncCurrent();
    syncCaptionHeader();
}

void FlexGridView::syncCaptionHeader()
{
    // The header stands in for the caption rows only when the grid has some and the view has
    // scrolled off its first row.
    const bool show = m_grid.FixedRows() > 0 && verticalScrollBar()->value() > 0;
    if (horizontalHeader()->isHidden() == show)
        horizontalHeader()->setHidden(!show);
}

void FlexGridView::syncCurrent()
{
    if (m_syncing)
        return;
    m_syncing = true;
    // An out-of-range grid row clears the view's current cell. The column is clamped: Col 7 with 5
    // columns becomes 4, and with no columns max(0, -1) gives 0.
    if (m_grid.Row() >= 0 && m_grid.Row() < m_grid.Rows())
        setCurrentIndex(m_grid.index(m_grid.Row(), std::clamp(m_grid.Col(), 0, std::max(0, m_grid.Cols() - 1))));
    else
        selectionModel()->clearCurrentIndex();
    m_syncing = false;
}

void FlexGridView::fitRowHeight()
{
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void FlexGridView::changeEvent(QEvent *e)
{
    // The base class runs first so font() already returns the new font below.
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // the caption header, styled apart, would keep the toolkit's font
        horizontalHeader()->setFont(font());
        fitRowHeight();
        // m_fitTimer is null until the constructor creates it, so a font change before then only
        // sets the row height.
        if (m_fitTimer)
            m_fitTimer->start();
    }
}

void FlexGridView::FitColumns()
{
    if (!model())
        return;
    for (int c = 0; c < m_grid.Cols(); ++c) {
        // Hidden columns keep their width; FitColumns only ever widens a column.
        if (isColumnHidden(c))
            continue;
        // the rows around the screen (Qt's hint reads the rows in view and
        // a bounded number beside them), and the captions as the header shows them
        const int want = std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
        if (columnWidth(c) < want)
            setColumnWidth(c, want);
    }
}

int FlexGridView::captionEdgeAt(const QPoint &pos) const
{
    const int row = rowAt(pos.y());
    // Edges are grabbed only inside the caption rows; elsewhere the press is a normal cell click.
    if (row < 0 || row >= m_grid.FixedRows())
        return -1;
    constexpr int Grip = 4;   // pixels either side of the line
    // Scanning from the last column down means that when two edges lie within the grip of one
    // point, as with very narrow columns, the rightmost column is taken.
    for (int c = m_grid.Cols() - 1; c >= 0; --c) {
        if (isColumnHidden(c))
            continue;
        // columnViewportPosition accounts for horizontal scrolling, so the edge is compared in
        // viewport coordinates like pos.
        const int right = columnViewportPosition(c) + columnWidth(c);
        if (std::abs(pos.x() - right) <= Grip)
            return c;
    }
    return -1;
}

void FlexGridView::mousePressEvent(QMouseEvent *e)
{
    const int c = e->button() == Qt::LeftButton ? captionEdgeAt(e->position().toPoint()) : -1;
    if (c < 0)
        return QTableView::mousePressEvent(e);
    // The drag width is start width plus mouse travel: width 80 pressed at x 300 gives 110 at x
    // 330; at x 200 it would be -20 and is clamped to the minimum section size.
    m_dragCol = c;
    m_dragStartX = e->position().toPoint().x();
    m_dragStartWidth = columnWidth(c);
    e->accept();
}

void FlexGridView::mouseMoveEvent(QMouseEvent *e)
{
    if (m_dragCol >= 0) {
        setColumnWidth(m_dragCol, std::max(horizontalHeader()->minimumSectionSize(),
                                           m_dragStartWidth + e->position().toPoint().x() - m_dragStartX));
        e->accept();
        return;
    }
    // The cursor changes only while no button is held, so a selection drag across a caption edge
    // does not flicker it.
    if (e->buttons() == Qt::NoButton) {
        if (captionEdgeAt(e->position().toPoint()) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
    }
    QTableView::mouseMoveEvent(e);
}

void FlexGridView::mouseReleaseEvent(QMouseEvent *e)
{
    // Ending the drag leaves the grid's ColWidth untouched, so syncLayout keeps the dragged width
    // until the program changes that column's width.
    if (m_dragCol >= 0 && e->button() == Qt::LeftButton) {
        m_dragCol = -1;
        e->accept();
        return;
    }
    QTableView::mouseReleaseEvent(e);
}
