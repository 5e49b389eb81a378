/*
 * Holds the table of every runnable button and the path a press takes. RunButton picks the
 * connection and page into the ReportContext, then hands RunWork a closure that does the button's
 * period check and then its routine. RunWork frames that closure with the shared progress() object
 * and the status line. A refused period stops the closure before the routine, and its message
 * stays on the status line. RunCriteria and GridData read the criteria, the page RunButton set and
 * a filled grid to build a run's data export.
 */
#include "reports/core/buttons.h"
#include "generation/gendetail.h"
#include "queries/queries.h"
#include "reports/checks/checks.h"
#include "reports/monthly/monthlyreports.h"
#include "reports/period/periodreports.h"
#include "base/errlog.h"
#include "base/globals.h"
#include <QHash>
#include <algorithm>
#include "base/modal.h"
#include "reportoutput/FlexGrid.h"

// Grouped by page in the order the pages are listed. Several Checks-page routines look themselves
// up here by name, so a renamed entry must keep its name string.
const std::vector<ReportButton> &ReportButtons()
{
    using P = CriteriaPage;
    using K = ButtonKind;
    using C = PeriodCheck;
    // Built once on first call and never changed, so the pointers FindReportButton hands out stay
    // valid for the rest of the program.
    static const std::vector<ReportButton> buttons = {
        {QStringLiteral("cmdPrint1"), QStringLiteral("回收期間統計表(&A)"), P::Reports, K::Report, C::Dates, cmdPrint1_Click},
        // report H leaves an empty end of its period open
        {QStringLiteral("cmdPrintH"), QStringLiteral("回收分店期間表(&H)"), P::Reports, K::Report, C::DatesOpenEnd, cmdPrintH_Click},
        {QStringLiteral("cmdPrint3"), QStringLiteral("客戶銷售回收報表(&C)A4"), P::Reports, K::Report, C::Dates, cmdPrint3_Click},
        {QStringLiteral("cmdPrint2"), QStringLiteral("客戶銷售回收報表(&B)TM88"), P::Reports, K::Report, C::Dates, cmdPrint2_Click},
        {QStringLiteral("cmdPrintD"), QStringLiteral("票券銷售統計表(&D)A4"), P::Reports, K::Report, C::Dates, cmdPrintD_Click},
        {QStringLiteral("cmdPrintE"), QStringLiteral("取消回收明細表(&E)-依日期"), P::Reports, K::Report, C::Dates, cmdPrintE_Click},
        {QStringLiteral("cmdPrintOrderI"), QStringLiteral("本店銷售明細表"), P::Reports, K::Report, C::Dates, cmdPrintOrderI_Click},
        // the bank file is no report: it takes its period as typed and says
        // itself what it found
        {QStringLiteral("cmd2TaiShinFile"), QStringLiteral("轉台新註銷檔"), P::Reports, K::Bank, C::None, cmd2TaiShinFile_Click},
        {QStringLiteral("cmdPrintVoid"), QStringLiteral("作廢統計表"), P::Reports, K::Report, C::Dates, cmdPrintVoid_Click},

        {QStringLiteral("cmdQueryB"), QStringLiteral("查詢票券記錄"), P::Queries, K::Grid, C::None, cmdQueryB_Click},
        {QStringLiteral("cmdPrintG"), QStringLiteral("票券記錄表(&G)"), P::Queries, K::Report, C::None, cmdPrintG_Click},
        {QStringLiteral("cmdQuery"), QStringLiteral("查詢取消回收記錄"), P::Queries, K::Grid, C::None, cmdQuery_Click},
        {QStringLiteral("cmdPrintF"), QStringLiteral("取消回收明細表(&F)-指定票號"), P::Queries, K::Report, C::None, cmdPrintF_Click},

        // the buttons that read their period stop on a field that holds no
        // date; the grid print prints the period as typed
        {QStringLiteral("cmdStoreChk03"), QStringLiteral("回收張數統計"), P::Checks, K::Grid, C::CUDates, cmdStoreChk03_Click},
        {QStringLiteral("cmdStoreChk01"), QStringLiteral("回收數量分析"), P::Checks, K::Grid, C::CUDates, cmdStoreChk01_Click},
        {QStringLiteral("cmdStoreChk02"), QStringLiteral("回收來源分析"), P::Checks, K::Grid, C::CUDates, cmdStoreChk02_Click},
        {QStringLiteral("cmdPrintFG"), QStringLiteral("列印"), P::Checks, K::Report, C::None, cmdPrintFG_Click},
        {QStringLiteral("cmdPrintS"), QStringLiteral("票券發行明細表"), P::Checks, K::Report, C::CUDates, cmdPrintS_Click},
        {QStringLiteral("cmdPrintU"), QStringLiteral("票券回收明細表"), P::Checks, K::Report, C::CUDates, cmdPrintU_Click},

        {QStringLiteral("cmdPrintI"), QStringLiteral("分店票券回收統計表(I)"), P::Monthly, K::Report, C::None, cmdPrintI_Click},
        {QStringLiteral("cmdPrintJ"), QStringLiteral("分店票券單月回收表(J)"), P::Monthly, K::Report, C::None, cmdPrintJ_Click},
        {QStringLiteral("cmdPrintP"), QStringLiteral("單店票券統計表(P)"), P::Monthly, K::Report, C::None, cmdPrintP_Click},
        {QStringLiteral("cmdPrintN"), QStringLiteral("票券銷售統計表-依店別(N)"), P::Monthly, K::Report, C::None, cmdPrintN_Click},
        {QStringLiteral("cmdPrintM"), QStringLiteral("票券銷售統計表-依日期(M)"), P::Monthly, K::Report, C::None, cmdPrintM_Click},
        {QStringLiteral("cmdPrintK"), QStringLiteral("已回收票券統計分析表(K)"), P::Monthly, K::Report, C::None, cmdPrintK_Click},
        {QStringLiteral("cmdPrintL"), QStringLiteral("已回收票券來源分析表(L)"), P::Monthly, K::Report, C::None, cmdPrintL_Click},

        {QStringLiteral("cmdGenDetail"), QStringLiteral("產生票券明細"), P::Settings, K::Generation, C::None, cmdGenDetail_Click},
    };
    return buttons;
}

// A linear search on the exact name that returns the first match, or nullptr when no entry has
// that name.
const ReportButton *FindReportButton(const QString &name)
{
    for (const ReportButton &b : ReportButtons())
        if (b.name == name)
            return &b;
    return nullptr;
}

// Both names must be in CriteriaFields, since the lookup is dereferenced without a test. The start
// is checked before the end, and the first refusal stops the check. For example, an empty start
// field with Required sets "統計日期(起):日期格式錯誤", focuses the start field and never reports the end.
bool PeriodFieldsOK(const ReportCriteria &c, ReportContext &ctx, const QString &start, const QString &end, PeriodEnds ends)
{
    for (const QString &field : {start, end}) {
        const QString refusal = PeriodDateRefusal(PeriodFieldLabel(field), FieldText(c, *FindCriteriaField(field)), ends);
        if (refusal.isEmpty())
            continue;
        gMsg = refusal;
        ShowStatus(gMsg);
        ctx.Focus(field);
        return false;
    }
    return true;
}

// Status precedence at the end is cancelled first, then the work's own outcome, then "完成" only
// while the status still reads BuildingReport. Any other text the work left, such as a refusal,
// stays as it is.
bool RunWork(const QString &name, const std::function<void()> &work)
{
    Progress &p = progress();
    // Nested work neither clears the status nor begins a new progress, so the outer run's
    // Begin/End and final status cover it. The inner call only reports whether the outer run has
    // been cancelled.
    if (p.Active()) {   // work that runs other work: one run
        work();
        return p.Cancelled();
    }
    ClearStatus();
    p.Begin(name);
    // The guard ends the progress even when the work throws. The exception then passes on and
    // skips the status lines below.
    struct EndRun {
        Progress &p;
        ~EndRun() { p.End(); }
    } endRun{p};
    work();

    const bool cancelled = p.Cancelled();
    if (cancelled) {
        ResetMousePointer();
        SetStatus(QStringLiteral("已取消"));
    } else if (!p.Outcome().isEmpty()) {
        SetStatus(p.Outcome());
    } else if (StatusText() == BuildingReport) {
        SetStatus(p.Pages() > 0 ? QStringLiteral("完成 (%1 頁)").arg(p.Pages()) : QStringLiteral("完成"));
    }
    return cancelled;
}

// The connection and page are set before the run, so the routine and RunCriteria see them.
// Generation writes and so gets gCN, while every other kind reads ReportConnection().
bool RunButton(const ReportButton &b, const ReportCriteria &c, ReportContext &ctx)
{
    ctx.cn = b.kind == ButtonKind::Generation ? &gCN : &ReportConnection();
    ctx.page = b.page;
    // The check runs inside RunWork, after ClearStatus. Its refusal message is therefore the last
    // status text and survives the end of the run, because it is not BuildingReport.
    return RunWork(b.Caption(), [&] {
        switch (b.check) {
        case PeriodCheck::None: break;
        case PeriodCheck::Dates:
        // Dates needs both ends. DatesOpenEnd lets either be empty, since PeriodDateRefusal
        // accepts blank text only under MayBeEmpty.
        case PeriodCheck::DatesOpenEnd:
            if (!PeriodFieldsOK(c, ctx, QStringLiteral("textDateB"), QStringLiteral("textDateE"),
                                b.check == PeriodCheck::Dates ? PeriodEnds::Required : PeriodEnds::MayBeEmpty))
                return;
            break;
        case PeriodCheck::CUDates:
            // The Checks page's own period fields, with the default Required ends.
            if (!PeriodFieldsOK(c, ctx, QStringLiteral("txtCUDateB"), QStringLiteral("txtCUDateE")))
                return;
            break;
        }
        b.routine(c, ctx);
    });
}

// Lists fields in CriteriaFields order, and only those of ctx.page, so RunButton must have set the
// page first.
std::vector<std::pair<QString, QString>> RunCriteria(const ReportCriteria &c, const ReportContext &ctx)
{
    // the labels the window shows beside its fields
    static const QHash<QString, QString> labels = {
        {QStringLiteral("textDateB"), QStringLiteral("統計日期(起)")},   {QStringLiteral("textDateE"), QStringLiteral("統計日期(迄)")},
        {QStringLiteral("txtCUDateB"), QStringLiteral("統計日期(起)")},  {QStringLiteral("txtCUDateE"), QStringLiteral("統計日期(迄)")},
        {QStringLiteral("txtPrinter"), QStringLiteral("印表機")},         {QStringLiteral("txtTKType"), QStringLiteral("券別")},
        {QStringLiteral("txtTKType2"), QStringLiteral("券別")},           {QStringLiteral("txtTKNoB"), QStringLiteral("券號(起)")},
        {QStringLiteral("txtTKNoE"), QStringLiteral("券號(迄)")},         {QStringLiteral("txtTKNo"), QStringLiteral("票號")},
        {QStringLiteral("txtTKDateS"), QStringLiteral("發行日(起)")},     {QStringLiteral("txtTKDateSE"), QStringLiteral("發行日(迄)")},
        {QStringLiteral("txtTKValidDate"), QStringLiteral("有效期(起)")}, {QStringLiteral("txtTKValidDateE"), QStringLiteral("有效期(迄)")},
        {QStringLiteral("txtTKBatch"), QStringLiteral("批號")},           {QStringLiteral("txtTKCust"), QStringLiteral("客戶")},
        {QStringLiteral("txtStoreID"), QStringLiteral("售出單位")},       {QStringLiteral("txtUStoreID"), QStringLiteral("回收單位")},
        {QStringLiteral("txtUStoreID2"), QStringLiteral("回收分店")},     {QStringLiteral("txtChkTKCount"), QStringLiteral("抵用數量(至少)")},
        {QStringLiteral("txtMonthB"), QStringLiteral("起始月份")},        {QStringLiteral("txtMonthE"), QStringLiteral("結束月份")},
        {QStringLiteral("txtUStoreID3"), QStringLiteral("分店別")},       {QStringLiteral("txtEndDate"), QStringLiteral("統計截止日期")},
    };
    std::vector<std::pair<QString, QString>> out;
    for (const CriteriaField &f : CriteriaFields()) {
        if (f.page != ctx.page)
            continue;
        // a name box goes beside its code
        if (f.name.endsWith(QLatin1String("Name")) || f.name.startsWith(QLatin1String("txtTKTypeName")))
            continue;
        // The startsWith test above catches txtTKTypeName2, whose name ends in "2" rather than
        // "Name".
        const QString text = FieldText(c, f).trimmed();
        if (text.isEmpty())
            continue;
        QString value = text;
        // The code keeps its own text, and a non-empty name field is appended after a space. For
        // example, txtUStoreID2 "A01" with txtUStoreID2Name "X" gives "A01 X".
        if (const QString nameField = NameFieldOf(f.name); !nameField.isEmpty())
            if (const CriteriaField *n = FindCriteriaField(nameField))
                if (const QString name = FieldText(c, *n).trimmed(); !name.isEmpty())
                    value += QStringLiteral(" ") + name;
        QString label = labels.value(f.name);
        // "txtDayRange(" is twelve characters, so mid(12, 1) is the index digit: "txtDayRange(0)"
        // gets 回收天數區間1. A field with neither a label nor this pattern is listed under its own
        // name.
        if (label.isEmpty() && f.name.startsWith(QLatin1String("txtDayRange(")))
            label = QStringLiteral("回收天數區間%1").arg(f.name.mid(12, 1).toInt() + 1);
        out.push_back({label.isEmpty() ? f.name : label, value});
    }
    return out;
}

// types is indexed by visible-column position, not by grid column. With column 1 hidden, types[1]
// types grid column 2, and visible columns beyond the list become Text.
DataTable GridData(const FlexGrid &g, const std::vector<DataTable::Type> &types, const std::vector<int> &carried)
{
    DataTable t;
    std::vector<int> cols;
    std::vector<DataTable::Column> columns;
    for (int col = 0; col < g.Cols(); ++col) {
        if (g.ColHidden(col))
            continue;
        // Reads cols.size() before the push, so this is the new column's position among the
        // visible ones.
        const DataTable::Type type = cols.size() < types.size() ? types[cols.size()] : DataTable::Type::Text;
        cols.push_back(col);
        columns.push_back({g.TextMatrix(0, col).trimmed(), type});
    }
    t.SetColumns(std::move(columns));
    QStringList cells, above;
    // Row 0 is the caption row, which already named the columns.
    for (int r = 1; r < g.Rows(); ++r) {
        if (g.RowHidden(r))
            continue;
        // a group's first row may leave one of its cells empty (a bill without
        // a number): only a row that leaves them all empty goes on with the group
        const bool goesOn = r > 1 && !carried.empty()
                            && std::all_of(carried.begin(), carried.end(), [&](int col) { return g.TextMatrix(r, col).isEmpty(); });
        // A hidden row is skipped entirely and does not become the "above" row for the next one.
        cells.clear();
        for (int col : cols) {
            const bool carry = goesOn && std::find(carried.begin(), carried.end(), col) != carried.end();
            // carried holds grid column numbers, but above is the previous output row, so it is
            // read at the output position. For cmdStoreChk03 with {0,1,2,3}, a bill's second row
            // gets its date, store, number and count back from the first.
            cells << (carry ? above.value(int(cells.size())) : g.TextMatrix(r, col));
        }
        t.AddRow(cells);
        // A carried row becomes "above" with its filled values, so a bill of three issue rows
        // repeats the first row's cells on both followers.
        above = cells;
    }
    return t;
}
