#include "reportoutput/basADOFG.h"
#include "db/basADODB.h"
#include "reportoutput/FlexGrid.h"
#include "base/errlog.h"

namespace {
enum class Shape { WorkGrid, Picker };

// Each field goes into its own cell. Joining the values with tabs and
// splitting them again would shift the rest of a row whenever a value holds a
// tab itself, so the cells are written directly.
bool load(FlexGrid &g, const QString &sql, int *recCount, Shape shape)
{
    const QString label = QStringLiteral("%1\r\npvSQL:%2")
                              .arg(shape == Shape::WorkGrid ? QStringLiteral("FGLoad") : QStringLiteral("FGLoad_NoRedraw"), sql);
    bool result = false;
    Recordset rs;
    try {
        rs = gCN.OpenRecordset(sql);
        if (shape == Shape::WorkGrid) {
            g.SetRedraw(false);
            g.SetRows(g.FixedRows());
        } else {
            g.SetRows(1);
        }
        if (!rs.EOF_()) {
            const int fields = rs.FieldCount();
            if (shape == Shape::WorkGrid)
                g.SetCols(fields);
            else
                g.SetRedraw(false);
            const int cols = std::min(fields, g.Cols());
            int count = 0;
            while (!rs.EOF_()) {
                ++count;
                g.SetRows(g.Rows() + 1);
                const int row = g.Rows() - 1;
                for (int i = 0; i < cols; ++i)
                    g.SetTextMatrix(row, i, rs.Text(i));
                rs.MoveNext();
            }
            if (recCount)
                *recCount = count + 1;
            result = true;
        }
    } catch (const std::exception &e) {
        // closed before the error box: a result left open would hold the
        // store database while the box waits for the user
        rs.Close();
        ShowErrLog(label, e);
        result = false;
    }
    rs.Close();
    // Redrawing comes back on also after a failure: a grid left frozen would
    // never show the rows it holds.
    g.SetRedraw(true);
    if (shape == Shape::WorkGrid && g.Rows() >= 2)
        g.SetRow(1);
    return result;
}
} // namespace

bool FGLoad(FlexGrid &pFG, const QString &pvSQL, int *pvRecCount)
{
    return load(pFG, pvSQL, pvRecCount, Shape::WorkGrid);
}

bool FGLoad_NoRedraw(FlexGrid &pFG, const QString &pvSQL, int *pvRecCount)
{
    return load(pFG, pvSQL, pvRecCount, Shape::Picker);
}
