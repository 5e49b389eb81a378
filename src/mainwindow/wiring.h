#pragma once
// Each part of the program connects its own buttons and fields to the main
// window and enables what it connects; the window itself knows only its layout.
#include <QString>
#include <functional>

class fmQS412;
class QPushButton;

// Connects a button whose handler reads the database and enables it. Each
// press is one run: the status line starts afresh, the main window takes no
// input until the run has ended (what was clicked or typed meanwhile is
// dropped, not delivered later), a progress window with 取消 shows when the
// run takes a moment, and the status line tells how it ended.
void WireHandler(fmQS412 &form, QPushButton *button, void (*handler)(fmQS412 &));
// The same for work that checks something of its own before the handler.
void WireHandler(fmQS412 &form, QPushButton *button, std::function<void()> work);
// The same run around any work of the window; `name` is what the progress window shows.
void RunHandler(fmQS412 &form, const QString &name, const std::function<void()> &handler);

void WireCriteriaFields(fmQS412 &form);   // mainwindow/: checks, pickers and keys of the criteria fields
void WirePeriodReports(fmQS412 &form);    // reports/period/: the "統計報表" page
void WireQueries(fmQS412 &form);          // queries/: the "票券記錄查詢" page
void WireChecks(fmQS412 &form);           // reports/checks/: the "分店回收統計" page
void WireMonthlyReports(fmQS412 &form);   // reports/monthly/: the "特殊報表" page
void WireGeneration(fmQS412 &form);       // generation/: the "設定" page
