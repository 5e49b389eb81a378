#pragma once
// The "設定" page: the tickets of one issue batch are made here, one TK_I row
// per ticket number of the batch.
struct ReportCriteria;
struct ReportContext;

// Generates the TK_I rows of the batch in textTKBatch sold by the store in
// txtUStoreID4, all of them or, after a failed insert, none.
void cmdGenDetail_Click(const ReportCriteria &c, ReportContext &ctx);
