#pragma once
// The report handlers of the "統計報表" page.
class fmQS412;

void cmdPrint1_Click(fmQS412 &form);   // 回收期間統計表(A)
void cmdPrintH_Click(fmQS412 &form);   // 回收分店期間表(H)
void cmdPrint3_Click(fmQS412 &form);   // 客戶銷售回收報表(A4), report C
void cmdPrint2_Click(fmQS412 &form);   // 客戶銷售回收報表(TM88), report B
void cmdPrintD_Click(fmQS412 &form);   // 票券銷售統計表(D)
