#pragma once
// Every button that runs a report, a query, the generation or the bank file:
// its name, caption and page as the window shows it, what it checks before it
// runs and the routine it runs. The window builds and wires its buttons from
// this table; the batch runner presses them from it, without a window.
#include "reports/core/criteria.h"
#include "db/basADODB.h"
#include "reportoutput/datatable.h"
#include <QString>
#include <functional>
#include <vector>

class FlexGrid;

// What a routine works with besides its criteria: the grids the query and
// analysis buttons fill (the window shows them; the runner saves them), the
// caption of the analysis or list run last, which the grid print takes as its
// heading, and where to put the cursor when a criterion is refused (the
// window's field; nowhere without a window).
struct ReportContext {
    FlexGrid &fgList;
    FlexGrid &fgCU;
    QString fgCUCaption;
    std::function<void(const QString &field)> focus;
    // The connection the routine reads (and, for the generation, writes):
    // RunButton sets it, the report connection for what only reads, the
    // primary for what writes. Parameters (xxPARAM) always go to gCN.
    AdoConnection *cn = &gCN;
    // The data exports of the two grids, made with their rows (GridData).
    DataTable fgListData{}, fgCUData{};
    // The page of the button running: its fields are the run's criteria.
    CriteriaPage page = CriteriaPage::Reports;
    void Focus(const QString &field) const
    {
        if (focus)
            focus(field);
    }
};

enum class ButtonKind { Report, Grid, Bank, Generation };
// The period fields a button checks before its routine runs.
enum class PeriodCheck { None, Dates, DatesOpenEnd, CUDates };

using ButtonRoutine = void (*)(const ReportCriteria &, ReportContext &);
struct ReportButton {
    QString name;
    QString caption;   // as the window shows it, with its mnemonic
    CriteriaPage page;
    ButtonKind kind;
    PeriodCheck check;
    ButtonRoutine routine;
    QString Caption() const { return QString(caption).remove(QLatin1Char('&')); }
};
// In the order of the pages and their buttons.
const std::vector<ReportButton> &ReportButtons();
const ReportButton *FindReportButton(const QString &name);

// The period fields checked before a report reads anything: a field that
// holds no date stops it with "<PeriodFieldLabel>:日期格式錯誤" on the status
// line and the cursor in that field. False when stopped.
bool PeriodFieldsOK(const ReportCriteria &c, ReportContext &ctx, const QString &start, const QString &end,
                    PeriodEnds ends = PeriodEnds::Required);

// What the status line says while a report is being built, before its
// preview shows ("開始列印" said so too early: nothing prints yet).
inline const QString BuildingReport = QStringLiteral("產生報表…");

// One run of any work: the status line starts afresh, progress shows when it
// takes a moment and 取消 stops it, and the status line tells how it ended
// ("完成 (n 頁)", "已取消", or what the work said). A run inside a run is
// part of it. True when the run was cancelled.
bool RunWork(const QString &name, const std::function<void()> &work);
// The criteria of a run as the data export's "條件" sheet lists them: each
// filled field of the button's page with its label, and the name beside a code.
std::vector<std::pair<QString, QString>> RunCriteria(const ReportCriteria &c, const ReportContext &ctx);
// A grid's data export: its visible columns named by the caption row and
// typed as given (in the order of the visible columns), one row per grid
// row. A grid that shows a group's own columns on its first row only names
// them in `carried`: a row that leaves them all empty takes the row above's.
DataTable GridData(const FlexGrid &g, const std::vector<DataTable::Type> &types, const std::vector<int> &carried = {});

// A button's run: its period check, then its routine.
bool RunButton(const ReportButton &b, const ReportCriteria &c, ReportContext &ctx);
