#pragma once
// The "票券記錄查詢" page: one ticket's history and its cancelled redemptions,
// listed in fgList and printed as reports G and F.
#include "reportoutput/datatable.h"
#include <initializer_list>
#include <vector>

struct ReportCriteria;
struct ReportContext;
class FlexGrid;
class QString;

void cmdQueryB_Click(const ReportCriteria &c, ReportContext &ctx);   // the ticket's history into fgList
void cmdPrintG_Click(const ReportCriteria &c, ReportContext &ctx);   // report G: that history, queried afresh
void cmdQuery_Click(const ReportCriteria &c, ReportContext &ctx);    // the ticket number's cancelled redemptions into fgList
void cmdPrintF_Click(const ReportCriteria &c, ReportContext &ctx);   // report F: those cancellations, grouped by ticket type

// What both queries do to the list before and after reading: a fresh layout
// (caption row only, these columns hidden, widths fitted, left-aligned) ...
void ResetList(FlexGrid &g, const QString &format, std::initializer_list<int> hiddenCols);
// ... and, whatever happened in between, the widths fitted again and the rows
// sorted by their key in column 0, case-sensitively, with the caption row current.
void FinishList(FlexGrid &g) noexcept;
// The list's data export, its visible columns typed as given, with the run's criteria.
void ListData(const ReportCriteria &c, ReportContext &ctx, const std::vector<DataTable::Type> &types) noexcept;
