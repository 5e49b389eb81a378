// 列印 of the "分店回收統計" page: whatever fgCU shows, printed as one table
// in the framed preview with the grid's own columns, widths, alignments and
// row colours, so any of the analyses prints through this one routine.
#include "db/conversions.h"
#include "reports/core/buttons.h"
#include "reportoutput/FlexGrid.h"
#include "reports/checks/checks.h"
#include "reports/period/PeriodShape.h"
#include "base/globals.h"

namespace {
QString AlignMark(ColAlign a)
{
    if (IsCentred(a))
        return QStringLiteral("^");
    if (IsRightAligned(a))
        return QStringLiteral(">");
    return QStringLiteral("<");
}

// Landscape when the table does not fit between the margins of the page as it
// is set now; a table exactly as wide as that stays portrait.
PrintDocument::Orientation GridPrintOrientation(int tableWidth, const PrintDocument &doc)
{
    return tableWidth > doc.PageWidth() - doc.MarginLeft() - doc.MarginRight() ? PrintDocument::Orientation::Landscape
                                                                               : PrintDocument::Orientation::Portrait;
}
} // namespace

void cmdPrintFG_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrintFG_Click"), [&](PeriodReport &r) {
        r.Hourglass();
        const FlexGrid &g = ctx.fgCU;
        std::vector<int> cols;
        for (int c = 0; c < g.Cols(); ++c)
            if (!g.ColHidden(c))
                cols.push_back(c);
        // the export holds the printed columns only: a hidden column would be an empty one there
        r.NewFramedPreview(int(cols.size()));

        QStringList formats, captions;
        int tableWidth = 0;
        for (int c : cols) {
            formats << AlignMark(g.ColAlignment(c)) + QString::number(g.ColWidth(c));
            captions << TableCell(g.TextMatrix(0, c));
            tableWidth += g.ColWidth(c);
        }
        const QString format = formats.join(QLatin1Char('|')) + QStringLiteral(";");
        const QString caption = captions.join(QLatin1Char('|')) + QStringLiteral(";");

        const QString tag = ctx.fgCUCaption;
        r.pv->fvHeader = tag.isEmpty() ? QStringLiteral("票券回收統計表") : tag;
        r.pv->fvProgID = gExeName;

        PrintDocument &p = r.vsp();
        p.SetTableSeparators(QStringLiteral("|;"));
        p.SetOrientation(PrintDocument::Orientation::Portrait);
        // a table wider than the landscape page is then sliced by whole columns, never cut
        p.SetOrientation(GridPrintOrientation(tableWidth, p));
        p.StartDoc();
        // the page frame prints the heading
        r.pv->AddFGLine(r.pv->fvHeader);

        p.SetFontSize(12);
        p.SetTextAlign(PrintDocument::Align::Left);
        // the dates as the user typed them
        r.Line(QStringLiteral("統計日期:") + c.txtCUDateB + QStringLiteral(" - ") + c.txtCUDateE);
        const QString store = c.txtUStoreID2.trimmed();
        if (!store.isEmpty())
            r.Line(QStringLiteral("回收分店:") + store);

        r.SkipDown(150);
        p.SetTextAlign(PrintDocument::Align::Center);
        p.SetFontSize(10);
        r.Table(format, QString(), caption, true);
        for (int row = 1; row < g.Rows(); ++row) {
            if (g.RowHidden(row))
                continue;
            QStringList cells;
            for (int c : cols)
                cells << TableCell(g.TextMatrix(row, c));
            r.Table(format, caption, cells.join(QLatin1Char('|')) + QStringLiteral(";"), true, {},
                    g.CellBackColor(row, 0));
        }
        r.pv->data = ctx.fgCUData;
        r.Finish();
    });
}
