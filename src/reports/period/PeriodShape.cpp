#include "reports/period/PeriodShape.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "mainwindow/basVS.h"
#include "mainwindow/fmQS412.h"
#include "startup/errlog.h"
#include "startup/globals.h"
#include "startup/qserror.h"
#include "startup/modal.h"
#include "startup/settings.h"
#include <QApplication>
#include <QColor>
#include <QLineEdit>

void PeriodReport::Run(fmQS412 &form, const QString &label, const std::function<void(PeriodReport &)> &body)
{
    PeriodReport r(form);
    try {
        body(r);
    } catch (const std::exception &e) {
        ShowErrLog(label, e);
    }
    form.setEnabled(true);
    ResetMousePointer();
}

void PeriodReport::NewPreview(int fgCols)
{
    pv = std::make_unique<frmVSPBlank>();
    pv->ResetPage(fgCols);
}

void PeriodReport::NewFramedPreview(int fgCols)
{
    pv = std::make_unique<frmPrint>();
    pv->ResetPage(fgCols);
}

bool PeriodReport::PeriodOK(const QDateTime &start, const QDateTime &end)
{
    if (start.isValid() && end.isValid() && start > end) {
        gMsg = QStringLiteral("日期設定錯誤");
        DispElaMsg(form.elaMsg, gMsg);
        return false;
    }
    return true;
}

bool PeriodReport::CriteriaDatesOK()
{
    const std::pair<QLineEdit *, const char16_t *> fields[] = {
        {form.txtTKDateS, u"發行日:"}, {form.txtTKDateSE, u"發行日:"},
        {form.txtTKValidDate, u"有效期:"}, {form.txtTKValidDateE, u"有效期:"}};
    for (const auto &[field, label] : fields) {
        const QString text = field->text().trimmed();
        if (!text.isEmpty() && !IsDate(text)) {
            gMsg = QString::fromUtf16(label) + QStringLiteral("日期格式錯誤");
            DispElaMsg(form.elaMsg, gMsg);
            field->setFocus();
            return false;
        }
    }
    return true;
}

bool PeriodReport::ListPageStart(const QString &title, QChar letter)
{
    PrintControl &p = vsp();
    const bool sheet = p.PageWidth() > 5000;
    if (sheet) {
        p.SetColumns(2);
        p.SetMarginLeft(350);
        p.SetMarginRight(350);
    }
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    p.StartDoc();
    Title(title);
    pv->fvProgID = gExeName + QLatin1Char('(') + letter + QLatin1Char(')');
    return sheet;
}

void PeriodReport::ChoosePrinter()
{
    QString printer = GetSetting(QStringLiteral("ZQ7"), QStringLiteral("KP"), QStringLiteral("CPrinter"));
    if (!printer.isEmpty() && pv->IsPrinterInstalled(printer))
        vsp().SetDevice(printer);
    printer = form.txtPrinter->text();
    if (!printer.isEmpty() && pv->IsPrinterInstalled(printer))
        vsp().SetDevice(printer);
}

void PeriodReport::ChooseUserPrinter()
{
    const QString printer = form.txtPrinter->text();
    if (!printer.isEmpty())
        vsp().SetDevice(printer);
}

void PeriodReport::Start(bool hourglass)
{
    gMsg = QStringLiteral("開始列印");
    DispElaMsg(form.elaMsg, gMsg);
    form.setEnabled(false);
    if (hourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void PeriodReport::PageSetup()
{
    PrintControl &p = vsp();
    if (p.PageWidth() > 5000)
        p.SetColumns(2);
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    if (p.PaperWidth() < 8000)
        p.SetMarginLeft(300);
    p.StartDoc();
}

void PeriodReport::Title(const QString &title, double size)
{
    PrintControl &p = vsp();
    p.SetFontSize(size);
    p.SetFontBold(true);
    p.SetTextAlign(PrintDocument::Align::Center);
    p.Paragraph(title);
    pv->AddFGLine(title);
    pv->fvHeader = title;
}

void PeriodReport::PeriodLine(const QString &from, const QString &to, double size)
{
    PrintControl &p = vsp();
    p.SetFontSize(size);
    p.SetCurrentY(p.CurrentY() + 200);
    QString line = QStringLiteral("期間: ") + from + QStringLiteral("-") + to;
    p.Paragraph(line);
    pv->AddFGLine(line);
    p.SetCurrentY(p.CurrentY() + 500);
    p.SetTextAlign(PrintDocument::Align::Left);
}

void PeriodReport::Line(const QString &text)
{
    vsp().Paragraph(text);
    pv->AddFGLine(text);
}

void PeriodReport::Heading(const QString &text)
{
    vsp().KeepWithNext();
    Line(text);
}

void PeriodReport::Caption(const QString &format, const QString &caption, bool continued,
                           const QColor &headerShade, const QColor &bodyShade)
{
    vsp().KeepWithNext();
    Table(format, QString(), caption, continued, headerShade, bodyShade);
}

void PeriodReport::GroupHeading(const QString &line, const QString &format, const QString &caption)
{
    vsp().GroupLabel();
    Heading(line);
    vsp().GroupLabel();
    Caption(format, caption);
}

void PeriodReport::Table(const QString &format, const QString &header, const QString &body, bool continued,
                         const QColor &headerShade, const QColor &bodyShade)
{
    vsp().Table(format, header, body, headerShade, bodyShade, continued);
    if (!header.isEmpty() && !continued)
        pv->AddFGLine(header);
    if (!body.isEmpty())
        pv->AddFGLine(body);
}

void PeriodReport::FramedPageStart(const QString &title, double titleSize, const QString &from, const QString &to)
{
    PrintControl &p = vsp();
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    p.StartDoc();
    p.SetFontSize(titleSize);
    p.SetFontBold(true);
    p.SetTextAlign(PrintDocument::Align::Center);
    pv->AddFGLine(title);
    pv->fvHeader = title;
    p.SetFontSize(12);
    SkipDown(500);
    p.SetFontBold(false);
    p.SetFontSize(8);
    p.SetTextAlign(PrintDocument::Align::Left);
    Line(QStringLiteral("統計期間:") + from + QStringLiteral("-") + to);
    p.SetFontSize(10);
    p.Paragraph(QString());
    p.SetTableBorder(PrintDocument::Border::All);
    p.SetTextAlign(PrintDocument::Align::Center);
}

void PeriodReport::SkipDown(int twips)
{
    vsp().SetCurrentY(vsp().CurrentY() + twips);
}

void PeriodReport::Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void PeriodReport::A4Title(const QString &title)
{
    PrintControl &p = vsp();
    p.SetFontName(QStringLiteral("細明體"));
    p.SetTableSeparators(QStringLiteral("|;"));
    p.StartDoc();
    p.SetFontSize(16);
    p.SetFontBold(true);
    p.SetTextAlign(PrintDocument::Align::Center);
    p.Paragraph(title);
    pv->AddFGLine(title);
    pv->fvHeader = title;
    p.SetFontSize(12);
    SkipDown(500);
}

QString PeriodReport::DetailCriteria(bool withBatch) const
{
    QString sql;
    if (!form.txtTKNoB->text().trimmed().isEmpty()) {
        sql += QStringLiteral("   And i.TKNo >=  ") + QuotStr(form.txtTKNoB->text());
        // the last number counts only together with a first one
        if (!form.txtTKNoE->text().trimmed().isEmpty())
            sql += QStringLiteral("   And i.TKNo <=  ") + QuotStr(form.txtTKNoE->text());
    }
    if (!form.txtTKDateS->text().trimmed().isEmpty()) {
        sql += QStringLiteral("   And i.TKDateS >=  ") + QuotDate(form.txtTKDateS->text());
        if (!form.txtTKDateSE->text().trimmed().isEmpty())
            sql += QStringLiteral("   And i.TKDateS <=  ") + QuotDate(form.txtTKDateSE->text());
    }
    if (!form.txtTKValidDate->text().trimmed().isEmpty()) {
        sql += QStringLiteral("   And h.TKValidDate >=  ") + QuotDate(form.txtTKValidDate->text());
        if (!form.txtTKValidDateE->text().trimmed().isEmpty())
            sql += QStringLiteral("   And h.TKValidDate <=  ") + QuotDate(form.txtTKValidDateE->text());
    }
    if (withBatch && !form.txtTKBatch->text().trimmed().isEmpty())
        sql += QStringLiteral("   And h.TKBatch = ") + QuotStr(form.txtTKBatch->text());
    if (!form.txtTKCust->text().trimmed().isEmpty())
        sql += QStringLiteral("   And h.TKCust = ") + QuotStr(form.txtTKCust->text());
    if (!form.txtStoreID->text().trimmed().isEmpty())
        sql += QStringLiteral("   And h.StoreID = ") + QuotStr(form.txtStoreID->text());
    if (!form.txtUStoreID->text().trimmed().isEmpty())
        sql += QStringLiteral("   And i.UStoreID = ") + QuotStr(form.txtUStoreID->text());
    return sql;
}

void PeriodReport::TypeGroups(const QString &where, const QString &columns, const QString &order, const QString &format,
                              const std::function<void(const TypeGroup &)> &heading,
                              const std::function<QString(const Recordset &)> &line)
{
    const QString batch = form.txtTKBatch->text().trimmed();
    const QString type = form.txtTKType->text().trimmed();
    gSQL = QStringLiteral("Select h.TKType , Min(h.TKDscp) As TKDscp ");
    gSQL += QStringLiteral("   From TK_I i left join TK_H h");
    gSQL += QStringLiteral("     on h.TKBatch = i.TKBatch");
    gSQL += QStringLiteral("    and i.TKType = h.TKType");
    gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
    gSQL += where;
    if (!batch.isEmpty())
        gSQL += QStringLiteral("   And h.TKBatch = ") + QuotStr(batch);
    if (!type.isEmpty())
        gSQL += QStringLiteral("   And h.TKType = ") + QuotStr(type);
    gSQL += QStringLiteral("    And i.TKDateU Is Not Null");
    gSQL += QStringLiteral("  Group By h.TKType");
    gSQL += QStringLiteral("  Order By h.TKType") + gNullsFirst;
    std::vector<TypeGroup> groups;
    QStringList literals;
    for (Recordset types = gCN.OpenRecordset(gSQL); !types.EOF_(); types.MoveNext()) {
        const QString t = types.Text(QStringLiteral("TKType"));
        groups.push_back({types.IsNull(QStringLiteral("TKType")), t, types.Cell(QStringLiteral("TKType")),
                          types.Cell(QStringLiteral("TKDscp"))});
        if (!groups.back().isNull)
            literals << QuotRead(t);
    }
    // The group of tickets without a batch has no type to find its rows by:
    // it prints with none, as it always did.
    Recordset rows;
    if (!literals.isEmpty()) {
        literals.removeDuplicates();
        // every listed type's tickets, each with its own batch
        gSQL = QStringLiteral("Select h.TKType , ") + columns;
        gSQL += QStringLiteral(" From TK_I i join TK_H h");
        gSQL += QStringLiteral(" on h.TKBatch = i.TKBatch");
        gSQL += QStringLiteral("    and i.TKType = h.TKType");
        gSQL += QStringLiteral("    and i.StoreID = h.StoreID");
        gSQL += where;
        gSQL += QStringLiteral("    And i.TKDateU Is Not Null");
        // the period's index finds the rows; the listed types only keep them
        gSQL += QStringLiteral("    And ") + gNoIndex + QStringLiteral("h.TKType In ( ") + literals.join(QStringLiteral(" , ")) +
                QStringLiteral(" )");
        gSQL += DetailCriteria();
        gSQL += QStringLiteral("  Order By h.TKType") + gNullsFirst + QStringLiteral(" , ") + order;
        rows = gCN.OpenRecordset(gSQL);
    }
    for (const TypeGroup &g : groups) {
        heading(g);
        long count = 0;
        double sum = 0;
        // The rows come in the groups' order; a group takes those of its own type.
        while (!g.isNull && !rows.EOF_() && rows.Text(QStringLiteral("TKType")) == g.type) {
            sum += Val(line(rows));
            ++count;
            rows.MoveNext();
        }
        Table(format, QString(),
              QStringLiteral("合計") + QStringLiteral("|") + QStringLiteral("共") + QString::number(count) +
                  QStringLiteral("筆|") + NumberText(sum) + QStringLiteral(";"),
              true);
        SkipDown(500);
    }
    // Only a server that sorted the types two ways could leave rows here;
    // a list without them would be wrong, so it is not shown.
    if (!rows.EOF_())
        throw QsError(qserr::Database, QStringLiteral("票券類別排序不一致: ") + rows.Text(QStringLiteral("TKType")));
}

void PeriodReport::Finish()
{
    vsp().EndDoc();
    ResetMousePointer();
    modal().ShowModal(*pv);
}

QString DayText(const Recordset &row, const QString &field, const QString &picture)
{
    const QString text = row.Text(field);
    bool stored = text.size() >= 10 && text[4] == u'/' && text[7] == u'/';
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        stored = stored && text[i].isDigit();
    if (stored)
        return text.left(10);
    return Format(row.Value(field), picture);
}
