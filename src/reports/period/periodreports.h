#pragma once
// The report handlers of the "統計報表" page.
#include <QString>

struct ReportCriteria;
struct ReportContext;

void cmdPrint1_Click(const ReportCriteria &c, ReportContext &ctx);   // 回收期間統計表(A)
void cmdPrintH_Click(const ReportCriteria &c, ReportContext &ctx);   // 回收分店期間表(H)
void cmdPrint3_Click(const ReportCriteria &c, ReportContext &ctx);   // 客戶銷售回收報表(A4), report C
void cmdPrint2_Click(const ReportCriteria &c, ReportContext &ctx);   // 客戶銷售回收報表(TM88), report B
void cmdPrintD_Click(const ReportCriteria &c, ReportContext &ctx);   // 票券銷售統計表(D)
void cmdPrintE_Click(const ReportCriteria &c, ReportContext &ctx);        // 取消回收明細表-依日期(E)
void cmdPrintOrderI_Click(const ReportCriteria &c, ReportContext &ctx);   // 本店銷售明細表
void cmdPrintVoid_Click(const ReportCriteria &c, ReportContext &ctx);     // 報廢統計表
void cmd2TaiShinFile_Click(const ReportCriteria &c, ReportContext &ctx);   // 轉台新註銷檔
// The name the save dialog offers for the bank file of a period starting on
// that date: "TaiShin-YYYYMM.txt", as the month-end job names it.
QString BankFileName(const QString &periodStart);
// Whether the last cmd2TaiShinFile_Click wrote its file whole and showed its
// summary (the batch runner's exit status for that button).
inline bool gTaiShinFileWritten = false;
// How long a transfer waits for another one writing the same file.
inline int gBankFileLockWaitMs = 30000;
