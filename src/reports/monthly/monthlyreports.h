#pragma once
// The report handlers of the "特殊報表" page.
class fmQS412;

void cmdPrintI_Click(fmQS412 &form);   // 分店票券回收統計表(I)
void cmdPrintJ_Click(fmQS412 &form);   // 分店票券單月回收表(J)
void cmdPrintP_Click(fmQS412 &form);   // 單店票券統計表(P)
void cmdPrintN_Click(fmQS412 &form);   // 票券銷售統計表-依店別(N)
void cmdPrintM_Click(fmQS412 &form);   // 票券銷售統計表-依日期(M)
void cmdPrintK_Click(fmQS412 &form);   // 已回收票券統計分析表(K)
void cmdPrintL_Click(fmQS412 &form);   // 已回收票券來源分析表(L)
