#pragma once
// The "分店回收統計" page: three redemption analyses that fill the page's grid
// fgCU, the issue and redemption lists of one store, and the print of the grid.
#include <QString>

struct ReportCriteria;
struct ReportContext;

void cmdStoreChk01_Click(const ReportCriteria &c, ReportContext &ctx);   // 回收數量分析: tickets per redemption bill
void cmdStoreChk02_Click(const ReportCriteria &c, ReportContext &ctx);   // 回收來源分析: where the redeemed tickets were issued
void cmdStoreChk03_Click(const ReportCriteria &c, ReportContext &ctx);   // 回收張數統計: each bill with its issue bills
void cmdPrintS_Click(const ReportCriteria &c, ReportContext &ctx);       // 票券發行明細表
void cmdPrintU_Click(const ReportCriteria &c, ReportContext &ctx);       // 票券回收明細表
void cmdPrintFG_Click(const ReportCriteria &c, ReportContext &ctx);      // 列印: the grid as it is

