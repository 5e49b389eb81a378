// Report D (A4): the issue batches of a period by ticket type, in the order
// of the type code list, with a subtotal per type and a grand total.
#include "db/basADODB.h"
#include "reports/core/buttons.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reports/period/PeriodShape.h"
#include "reports/period/periodreports.h"

// Lists the issue batches of the period, one table row per batch, with a subtotal each time the
// type code changes and a grand total at the end. Each row is also added to an eleven-column
// export.
void cmdPrintD_Click(const ReportCriteria &c, ReportContext &ctx)
{
    PeriodReport::Run(c, ctx, QStringLiteral("fmQS412_cmdPrintD_Click"), [&](PeriodReport &r) {
        r.Hourglass();
        const QDateTime dateB = CDate(c.textDateB);
        const QDateTime dateE = CDate(c.textDateE);
        // eleven columns: with the usual ten the export would lose the selling amounts
        r.NewPreview(11);

        PrintDocument &p = r.vsp();
        r.A4Title(QStringLiteral("票券銷售統計表(D)"));
        p.SetFontSize(8);
        p.SetTextAlign(PrintDocument::Align::Left);
        // There is no border for the period and criteria lines; the border is set back to All
        // before the table starts.
        p.SetTableBorder(PrintDocument::Border::None);
        r.Line(QStringLiteral("統計期間:") + ShortDate(dateB.date()) + QStringLiteral("-") + ShortDate(dateE.date()));
        // These are the same four criteria the query filters on below.
        r.CriteriaLine({QStringLiteral("txtTKType"), QStringLiteral("txtTKBatch"), QStringLiteral("txtTKCust"), QStringLiteral("txtStoreID")});
        p.SetFontBold(false);
        p.SetFontSize(8);
        p.Paragraph(QString());
        p.SetTableBorder(PrintDocument::Border::All);
        p.SetTextAlign(PrintDocument::Align::Center);

        const QString caption = QStringLiteral("券類|券別|券名|發行批次|發行日期|客戶名稱|起號|迄號|張數|面額|售價;");
        const QString format = QStringLiteral("<600|<600|<1600|<1200|<1000|<1000|>1000|>1000|>800|>800|>800;");
        // With empty row text and false, only the caption row is printed, as the table's heading.
        r.Table(format, caption, QString(), false, QColor(Qt::yellow));

        auto filled = [](const QString &text) { return !text.trimmed().isEmpty(); };
        // The left join starts from the code list, but the conditions on `h` in the where clause
        // drop code rows with no batch, so only codes with a batch issued in the period appear.
        gSQL = QStringLiteral(" Select x.progcode , x.code , h.tkdscp , h.tkbatch , h.tkdates ,");
        gSQL += QStringLiteral("   h.tkcust , h.tknob , h.tknoe , h.tkcount , h.tkprice , h.tkamt");
        gSQL += QStringLiteral("   from xxcode x left join tk_h h");
        gSQL += QStringLiteral("     on  x.code = h.tktype");
        gSQL += QStringLiteral(" where h.tkdates >= ") + QuotDate(dateB);
        gSQL += QStringLiteral("   and h.tkdates <= ") + QuotDate(dateE);
        // Only code rows of the 'TKType1' code type are read, so each batch joins to one code row
        // of that list.
        gSQL += QStringLiteral("   and x.codetype = 'TKType1' ");
        // A criterion that is empty or only spaces adds no condition.
        if (filled(c.txtTKType))
            gSQL += QStringLiteral("   And h.TKType = ") + QuotStr(c.txtTKType);
        if (filled(c.txtTKBatch))
            gSQL += QStringLiteral("    And h.TKBatch = ") + QuotStr(c.txtTKBatch);
        if (filled(c.txtTKCust))
            gSQL += QStringLiteral("   And h.TKCust = ") + QuotStr(c.txtTKCust);
        if (filled(c.txtStoreID))
            gSQL += QStringLiteral("   And h.StoreID = ") + QuotStr(c.txtStoreID);
        // The rows of each code come together because of this sort, and the change-of-code
        // subtotal below depends on that.
        gSQL += QStringLiteral(" order by x.code") + gNullsFirst + QStringLiteral(" , h.tkbatch") + gNullsFirst + QStringLiteral(" , h.tknob") + gNullsFirst;

        // The label goes in the second column, the count in the ninth (張數) and the amount in the
        // eleventh (售價), leaving the price column empty.
        auto totalRow = [&](const QString &label, double count, double amount) {
            r.Table(format, caption,
                    QStringLiteral("|") + label + QStringLiteral("|") + QStringLiteral("||||||") + NumberText(count) +
                        QStringLiteral("|") + QStringLiteral("|") + NumberText(amount) + QStringLiteral(";"),
                    true, QColor(Qt::yellow));
        };
        using T = DataTable::Type;
        r.pv->data.SetColumns({{QStringLiteral("券類"), T::Text}, {QStringLiteral("券別"), T::Text}, {QStringLiteral("券名"), T::Text},
                               {QStringLiteral("發行批次"), T::Text}, {QStringLiteral("發行日期"), T::Date}, {QStringLiteral("客戶名稱"), T::Text},
                               {QStringLiteral("起號"), T::Text}, {QStringLiteral("迄號"), T::Text}, {QStringLiteral("張數"), T::Integer},
                               {QStringLiteral("面額"), T::Amount}, {QStringLiteral("售價"), T::Amount}});
        // `previous` holds the code whose rows are being summed. The type totals reset at each
        // code change, while the grand totals never reset.
        QString previous;
        bool first = true;
        double typeCount = 0, typeAmount = 0, grandCount = 0, grandAmount = 0;
        for (Recordset rows = ctx.cn->OpenRecordset(gSQL); !rows.EOF_(); rows.MoveNext()) {
            const QString code = rows.Text(QStringLiteral("Code"));
            const double count = Val(rows.Text(QStringLiteral("TKCount")));
            const double price = Val(rows.Text(QStringLiteral("TKPrice")));
            const double amount = Val(rows.Text(QStringLiteral("TKAmt")));
            // The first row only records its code, so no subtotal is printed before any row.
            if (first) {
                previous = code;
                first = false;
            } else if (code != previous) {
                totalRow(QStringLiteral("合計"), typeCount, typeAmount);
                r.pv->AddFGLine(QString());
                r.SkipDown(300);
                r.Table(format, caption, QString(), false, QColor(Qt::yellow));
                typeCount = typeAmount = 0;
                previous = code;
            }
            r.Table(format, caption,
                    rows.Cell(QStringLiteral("ProgCode")) + QStringLiteral("|") + rows.Cell(QStringLiteral("Code")) +
                        QStringLiteral("|") + rows.Cell(QStringLiteral("TKDscp")) + QStringLiteral("|") +
                        rows.Cell(QStringLiteral("TKBatch")) + QStringLiteral("|") +
                        rows.Cell(QStringLiteral("TKDateS")) + QStringLiteral("|") +
                        rows.Cell(QStringLiteral("TKCust")) + QStringLiteral("|") + rows.Cell(QStringLiteral("TKNoB")) +
                        QStringLiteral("|") + rows.Cell(QStringLiteral("TKNoE")) + QStringLiteral("|") +
                        NumberText(count) + QStringLiteral("|") + NumberText(price) + QStringLiteral("|") +
                        NumberText(amount) + QStringLiteral(";"),
                    true, QColor(Qt::yellow));
            // The numeric fields are exported as the same NumberText strings that are printed.
            r.pv->data.AddRow({rows.Text(QStringLiteral("ProgCode")), code, rows.Text(QStringLiteral("TKDscp")),
                               rows.Text(QStringLiteral("TKBatch")), rows.Text(QStringLiteral("TKDateS")), rows.Text(QStringLiteral("TKCust")),
                               rows.Text(QStringLiteral("TKNoB")), rows.Text(QStringLiteral("TKNoE")), NumberText(count), NumberText(price),
                               NumberText(amount)});
            // Every row is added to both its type's totals and the grand totals, after it has been
            // printed.
            typeCount += count;
            typeAmount += amount;
            grandCount += count;
            grandAmount += amount;
        }
        // The last code's subtotal is printed here, after the loop. With no rows at all, both
        // lines print zero totals.
        totalRow(QStringLiteral("合計"), typeCount, typeAmount);
        totalRow(QStringLiteral("總計"), grandCount, grandAmount);
        r.Finish();
    });
}
