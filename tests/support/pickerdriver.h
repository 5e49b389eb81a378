#pragma once
// Driving a picker as a user does, from inside the scripted modal step: the
// window is shown (offscreen) and its grid clicked or typed into.
#include "reportoutput/FlexGridView.h"
#include "base/modal.h"
#include <QAbstractItemView>
#include <QTableView>
#include <QtTest>
#include <functional>

// Queues an action on the modal window; the window is shown first so that
// clicks land where the user would see the rows.
inline void WhenShown(ScriptedModal &m, std::function<void(QWidget &)> act)
{
    m.answers.enqueue(std::function<void(QWidget &)>([act](QWidget &w) {
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("window not exposed");
        act(w);
    }));
}

inline void ClickCell(QTableView &v, int row, int col = 0)
{
    const QRect r = v.visualRect(v.model()->index(row, col));
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, r.center());
    // keeps two clicks of one test from counting as a double-click
    QTest::qWait(QApplication::doubleClickInterval() / 10 + 1);
}

// The grid cell (below the caption row) holding exactly this text; -1, -1 when none.
struct GridCell {
    int row = -1, col = -1;
};
inline GridCell CellOf(const FlexGrid &g, const QString &text)
{
    for (int r = 1; r < g.Rows(); ++r)
        for (int c = 0; c < g.Cols(); ++c)
            if (g.TextMatrix(r, c) == text)
                return {r, c};
    return {};
}
inline GridCell CellOf(const FlexGrid &g, int day) { return CellOf(g, QString::number(day)); }

// Every step of an action ran while the window was shown; a step that hid it
// is a pick (or a leave).
inline bool StillShown(const QWidget &w) { return w.isVisible(); }
