/*
 * Shows the shared picker grid as the caller filled it and reports the picked row's first two
 * columns. m_cancelled is set before showing and only RowPicked clears it, so any way out other
 * than a pick returns false. The pick is read from the grid's current row after the modal loop,
 * where RowPicked left it.
 */
#include "dialogs/frmPickF2.h"
#include "reportoutput/FlexGridView.h"
#include "base/errlog.h"
#include "base/modal.h"
#include "base/twips.h"
#include <QHBoxLayout>
#include <QPushButton>

frmPickF2 &frmPickF2::instance()
{
    static frmPickF2 *w = new frmPickF2;   // lives as long as the program
    return *w;
}

frmPickF2::frmPickF2() : CodePicker(QStringLiteral("frmPickF2"), QStringLiteral("代碼輸入輔助視窗"), true)
{
    try {
        cmdCancel = new QPushButton(QStringLiteral("取消"), this);
        cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
        cmdCancel->setAutoDefault(false);
        cmdCancel->setFixedHeight(TwipsToPx(450));
        ButtonBar()->addStretch();
        ButtonBar()->addWidget(cmdCancel);
        connect(cmdCancel, &QPushButton::clicked, this, [this] { Leave(); });
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("載入代碼輸入輔助視窗"), e);
    }
}

bool frmPickF2::PickList(const std::optional<QString> &pvColHead1, const std::optional<QString> &pvColHead2)
{
    try {
        // Cleared first, so a cancel leaves both empty rather than holding the last pick.
        PickCode.clear();
        PickDscp.clear();
        PlaceBottomRight();
        m_cancelled = true;
        FlexGrid &g = grid();
        SetCaptions(pvColHead1, pvColHead2);
        // fitted after the captions, so that they show whole too
        g.AutoSize(0, 1);
        PrepareShow();
        modal().ShowModal(*this);
        if (m_cancelled)
            return false;
        // g.Row() is the row RowPicked made current just before it hid the window.
        PickCode = g.TextMatrix(g.Row(), 0);
        PickDscp = g.TextMatrix(g.Row(), 1);
        return true;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmPickF2_PickList"), e);
        return false;
    }
}

void frmPickF2::RowPicked(int row)
{
    grid().SetRow(row);
    m_cancelled = false;
    hide();
}
