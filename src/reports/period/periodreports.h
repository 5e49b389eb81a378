#pragma once
// The report handlers of the "統計報表" page.
class fmQS412;

void cmdPrint1_Click(fmQS412 &form);   // 回收期間統計表(A)
