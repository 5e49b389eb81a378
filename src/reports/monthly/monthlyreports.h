#pragma once
// The report handlers of the "特殊報表" page.
struct ReportCriteria;
struct ReportContext;

void cmdPrintI_Click(const ReportCriteria &c, ReportContext &ctx);   // 分店票券回收統計表(I)
void cmdPrintJ_Click(const ReportCriteria &c, ReportContext &ctx);   // 分店票券單月回收表(J)
void cmdPrintP_Click(const ReportCriteria &c, ReportContext &ctx);   // 單店票券統計表(P)
void cmdPrintN_Click(const ReportCriteria &c, ReportContext &ctx);   // 票券銷售統計表-依店別(N)
void cmdPrintM_Click(const ReportCriteria &c, ReportContext &ctx);   // 票券銷售統計表-依日期(M)
void cmdPrintK_Click(const ReportCriteria &c, ReportContext &ctx);   // 已回收票券統計分析表(K)
void cmdPrintL_Click(const ReportCriteria &c, ReportContext &ctx);   // 已回收票券來源分析表(L)
