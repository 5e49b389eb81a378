#include "dialogs/frmCombo.h"
#include "db/basADODB.h"
#include "reportoutput/FlexGridView.h"
#include "base/errlog.h"
#include "base/modal.h"
#include "base/twips.h"
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr int PageRows = 7;
constexpr int CodeColWidth = 1500;   // twips
} // namespace

frmCombo &frmCombo::instance()
{
    static frmCombo *w = new frmCombo;   // lives as long as the program
    return *w;
}

frmCombo::frmCombo() : CodePicker(QStringLiteral("frmCombo"), QStringLiteral("選取項目輔助視窗"), false)
{
    try {
        auto *down = new QToolButton(this);
        down->setObjectName(QStringLiteral("cmdBottom"));
        down->setArrowType(Qt::DownArrow);
        down->setFixedSize(TwipsToPx(720), TwipsToPx(450));
        down->setFocusPolicy(Qt::NoFocus);   // paging must not take the focus from the list
        down->setToolTip(QStringLiteral("下 7 筆"));
        cmdBottom = down;
        cmdCancel = new QPushButton(QStringLiteral("離開"), this);
        cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
        cmdCancel->setAutoDefault(false);
        cmdCancel->setFixedHeight(TwipsToPx(450));
        ButtonBar()->addWidget(cmdBottom);
        ButtonBar()->addStretch();
        ButtonBar()->addWidget(cmdCancel);
        connect(cmdBottom, &QAbstractButton::clicked, this, [this] { cmdBottom_Click(); });
        connect(cmdCancel, &QPushButton::clicked, this, [this] { Leave(); });
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("載入代碼輸入輔助視窗"), e);
    }
}

bool frmCombo::PickRST(Recordset &pRST, QString &pvItem, QString *pvF2,
                       const std::optional<QString> &pvLabel1, const std::optional<QString> &pvLabel2)
{
    try {
        m_picked = false;
        FlexGrid &g = grid();
        g.SetRows(1);
        g.SetCols(2);
        g.SetRedraw(false);
        while (!pRST.EOF_()) {
            g.AddRow({pRST.Text(0), pRST.Text(1)});
            pRST.MoveNext();
        }
        // the rows are in the grid now: nothing of the query stays open
        // while the list waits for the user
        pRST.Close();
        g.SetRedraw(true);
        g.SetColWidth(0, CodeColWidth);
        SetCaptions(pvLabel1, pvLabel2);
        PlaceBottomRight();
        PrepareShow();
        modal().ShowModal(*this);
        if (!m_picked)
            return false;
        pvItem = m_code;
        if (pvF2)
            *pvF2 = m_dscp;
        return true;
    } catch (const std::exception &e) {
        pRST.Close();
        grid().SetRedraw(true);
        ShowErrLog(QStringLiteral("PickRST"), e);
        return false;
    }
}

void frmCombo::RowPicked(int row)
{
    m_picked = true;
    m_code = grid().TextMatrix(row, 0);
    m_dscp = grid().TextMatrix(row, 1);
    hide();
}

void frmCombo::cmdBottom_Click()
{
    FlexGrid &g = grid();
    // The caption row scrolls with the rows in this grid, so the start of the
    // list is top row 0; the first data row on screen is never above row 1.
    const int first = std::max(g.TopRow(), g.FixedRows());
    if (first + PageRows < g.Rows())
        g.SetTopRow(first + PageRows);
    else
        g.SetTopRow(0);
}
