#include "dialogs/frmCode.h"
#include "db/basADODB.h"
#include "reportoutput/FlexGrid.h"
#include "startup/errlog.h"
#include "startup/modal.h"
#include <QLineEdit>

frmCode &frmCode::instance()
{
    static frmCode *w = new frmCode;   // lives as long as the program
    return *w;
}

frmCode::frmCode() : CodePicker(QStringLiteral("frmCode"), QStringLiteral("代碼輸入輔助視窗"), true)
{
}

// ---- loader: stands in for the shared query-to-grid core until it is on main ----
namespace {
bool loadQueryRows(FlexGrid &g, const QString &sql, int *recCount, const QString &label)
{
    bool loaded = false;
    try {
        Recordset rs = gCN.OpenRecordset(sql);
        g.SetRows(1);
        if (rs.EOF_()) {
            rs.Close();
            return false;
        }
        g.SetRedraw(false);
        const int fields = rs.FieldCount();
        int n = 0;
        QStringList cells;
        while (!rs.EOF_()) {
            ++n;
            cells.clear();
            for (int i = 0; i < fields; ++i)
                cells << rs.Text(i);
            g.AddRow(cells);
            rs.MoveNext();
        }
        if (recCount)
            *recCount = n + 1;
        rs.Close();
        loaded = true;
    } catch (const std::exception &e) {
        ShowErrLog(label + QStringLiteral("\r\npvSQL:") + sql, e);
    }
    // never leave the grid frozen, not even after a failure
    g.SetRedraw(true);
    return loaded;
}
} // namespace
// ---- end of the stand-in loader ----

bool frmCode::FGLoad_NoRedraw(FlexGrid &pFG, const QString &pvSQL, int *pvRecCount)
{
    return loadQueryRows(pFG, pvSQL, pvRecCount, QStringLiteral("FGLoad_NoRedraw"));
}

bool frmCode::ShowPick(const QString &pvSQL, QLineEdit *ptxt1_, QLineEdit *ptxt2_,
                       const std::optional<QString> &pvLabel1, const std::optional<QString> &pvLabel2)
{
    try {
        fvCode.clear();
        FlexGrid &g = grid();
        g.SetRows(1);
        FGLoad_NoRedraw(g, pvSQL);
        if (g.Rows() <= 1)
            return false;
        ptxt1 = ptxt1_;
        ptxt2 = ptxt2_;
        SetCaptions(pvLabel1, pvLabel2);
        // fitted after the captions, so that they show whole too
        g.AutoSize(0, 1);
        PrepareShow();
        modal().ShowModal(*this);
        ptxt1 = ptxt2 = nullptr;
        return true;
    } catch (const std::exception &e) {
        ptxt1 = ptxt2 = nullptr;
        ShowErrLog(QStringLiteral("ShowPick"), e);
        return false;
    }
}

void frmCode::RowPicked(int row)
{
    fvCode = grid().TextMatrix(row, 0);
    if (ptxt1)
        ptxt1->setText(fvCode);
    if (ptxt2)
        ptxt2->setText(grid().TextMatrix(row, 1));
    hide();
}
