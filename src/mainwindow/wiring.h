#pragma once
// Each part of the program connects its own buttons and fields to the main
// window and enables what it connects; the window itself knows only its layout.
class fmQS412;

void WireCriteriaFields(fmQS412 &form);   // mainwindow/: checks, pickers and keys of the criteria fields
void WirePeriodReports(fmQS412 &form);    // reports/period/: the "統計報表" page
void WireQueries(fmQS412 &form);          // queries/: the "票券記錄查詢" page
void WireChecks(fmQS412 &form);           // reports/checks/: the "分店回收統計" page
void WireMonthlyReports(fmQS412 &form);   // reports/monthly/: the "特殊報表" page
void WireGeneration(fmQS412 &form);       // generation/: the "設定" page
