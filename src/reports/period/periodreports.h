#pragma once
// The report handlers of the "統計報表" page.
class fmQS412;

void cmdPrint1_Click(fmQS412 &form);   // 回收期間統計表(A)
void cmdPrintE_Click(fmQS412 &form);        // 取消回收明細表-依日期(E)
void cmdPrintOrderI_Click(fmQS412 &form);   // 本店銷售明細表
void cmdPrintVoid_Click(fmQS412 &form);     // 報廢統計表
