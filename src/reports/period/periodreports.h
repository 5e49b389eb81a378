#pragma once
// The report handlers of the "統計報表" page.
class fmQS412;

void cmdPrint1_Click(fmQS412 &form);   // 回收期間統計表(A)
void cmd2TaiShinFile_Click(fmQS412 &form);   // 轉台新註銷檔
// Whether the last cmd2TaiShinFile_Click wrote its file whole and showed its
// summary (the batch runner's exit status for that button).
inline bool gTaiShinFileWritten = false;
