/*
 * Loads a query into the shared picker grid and shows it modally only when the query gave rows. A
 * picked row's code and description go straight into the caller's text fields, and then the window
 * hides. The fields are held only while the window is shown and are dropped afterwards, also after
 * an error.
 */
#include "dialogs/frmCode.h"
#include "reportoutput/FlexGridView.h"
#include "reportoutput/basADOFG.h"
#include "base/errlog.h"
#include "base/modal.h"
#include <QLineEdit>

frmCode &frmCode::instance()
{
    static frmCode *w = new frmCode;   // lives as long as the program
    return *w;
}

frmCode::frmCode() : CodePicker(QStringLiteral("frmCode"), QStringLiteral("代碼輸入輔助視窗"), true)
{
}

bool frmCode::FGLoad_NoRedraw(FlexGrid &pFG, const QString &pvSQL, int *pvRecCount)
{
    return ::FGLoad_NoRedraw(pFG, pvSQL, pvRecCount);
}

bool frmCode::ShowPick(const QString &pvSQL, QLineEdit *ptxt1_, QLineEdit *ptxt2_,
                       const std::optional<QString> &pvLabel1, const std::optional<QString> &pvLabel2)
{
    try {
        fvCode.clear();
        FlexGrid &g = grid();
        // Only the caption row is kept, so no rows from the previous query remain under the new
        // load.
        g.SetRows(1);
        FGLoad_NoRedraw(g, pvSQL);
        // Only the caption row remains when the query returned nothing, so there is nothing to
        // pick from.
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
    // QPointer reads as null once a field has been deleted, so a field that went away while the
    // window was open is skipped.
    if (ptxt1)
        ptxt1->setText(fvCode);
    if (ptxt2)
        ptxt2->setText(grid().TextMatrix(row, 1));
    hide();
}
