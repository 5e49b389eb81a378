#include "queries/queries.h"
#include "reportoutput/FlexGrid.h"
#include "reports/core/buttons.h"

void ResetList(FlexGrid &g, const QString &format, std::initializer_list<int> hiddenCols)
{
    g.SetRows(1);
    g.SetFixedCols(0);
    g.SetFormatString(format);
    // the two queries share the list: what one hid, the other may show
    for (int c = 0; c < g.Cols(); ++c) {
        g.SetColHidden(c, false);
        g.SetColAlignment(c, ColAlign::LeftCenter);
    }
    for (int c : hiddenCols)
        g.SetColHidden(c, true);
    g.AutoSize(0, g.Cols() - 1);
}

void FinishList(FlexGrid &g) noexcept
{
    try {
        g.AutoSize(0, g.Cols() - 1);
        if (g.Rows() < 2)
            return;
        g.Sort(SortKind::StringAscending, 0, 1, g.Rows() - 1);
        g.SetRow(0);
    } catch (...) {
        // the finishing step has nothing left to report to
    }
}

void ListData(const ReportCriteria &c, ReportContext &ctx, const std::vector<DataTable::Type> &types) noexcept
{
    try {
        ctx.fgListData = GridData(ctx.fgList, types);
        ctx.fgListData.criteria = RunCriteria(c, ctx);
    } catch (...) {
        // the grid stands; only its data export is missing
        ctx.fgListData = {};
    }
}
