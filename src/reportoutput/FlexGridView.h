#pragma once
#include "reportoutput/FlexGrid.h"
#include <QTableView>
#include <vector>

class QMouseEvent;
class QTimer;

// A grid shown on screen: a QTableView over its own FlexGrid. Caption rows are
// drawn as shaded rows of the table (clicks on them report row 0 like any other);
// once the rows scroll, the column header shows the captions in their place.
//
// On screen a column is never narrower than its widest text among the rows
// in view and its caption: after each load the columns widen to fit (the
// grid's own widths, which printing uses, stay as the program set them).
// The user widens or narrows a column by dragging its edge in the column
// header or in the caption row.
class FlexGridView : public QTableView {
    Q_OBJECT
public:
    explicit FlexGridView(QWidget *parent = nullptr);
    FlexGrid &grid() { return m_grid; }
    const FlexGrid &grid() const { return m_grid; }
    // Widens every visible column to its texts on screen and its caption
    // (runs by itself once a load has ended).
    void FitColumns();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    // A new font (the window's, given once the view is placed) sets the row height and refits.
    void changeEvent(QEvent *e) override;

private:
    void syncLayout();
    void syncCurrent();
    void syncCaptionHeader();
    void fitRowHeight();
    // The column whose right edge lies under a point of the caption row, -1 when none.
    int captionEdgeAt(const QPoint &pos) const;
    FlexGrid m_grid;
    bool m_syncing = false;
    QTimer *m_fitTimer = nullptr;
    std::vector<int> m_appliedWidths;   // the grid's widths last put on screen, in pixels
    int m_dragCol = -1, m_dragStartX = 0, m_dragStartWidth = 0;
};
