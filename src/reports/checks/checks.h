#pragma once
// The "分店回收統計" page: three redemption analyses that fill the page's grid
// fgCU, the issue and redemption lists of one store, and the print of the grid.
#include <QString>

class fmQS412;

void cmdStoreChk01_Click(fmQS412 &form);   // 回收數量分析: tickets per redemption bill
void cmdStoreChk02_Click(fmQS412 &form);   // 回收來源分析: where the redeemed tickets were issued
void cmdStoreChk03_Click(fmQS412 &form);   // 回收張數統計: each bill with its issue bills
void cmdPrintS_Click(fmQS412 &form);       // 票券發行明細表
void cmdPrintU_Click(fmQS412 &form);       // 票券回收明細表
void cmdPrintFG_Click(fmQS412 &form);      // 列印: the grid as it is

// The print button's tag: the caption of the last analysis or list run, which
// the grid print takes as its heading.
QString PrintFGTag(const fmQS412 &form);
void SetPrintFGTag(fmQS412 &form, const QString &caption);

