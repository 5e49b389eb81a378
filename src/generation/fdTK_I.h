#pragma once
// The one writer of ticket rows: a TK_I row inserted on a given connection,
// its generated RNo read back through the dialect's gNewRNoSQL.
#include "base/qserror.h"
#include <QString>

class AdoConnection;

// A TK_I row as the generation fills it. Dates are texts; an empty one is
// written as NULL.
struct TK_IRow {
    QString CSNO, TKBatch, TKType, TKNo;
    double TKPrice = 0;
    QString TKDateS, TKDateU, TKDateE;
    QString CheckNo, StoreID, DelMark, UStoreID, EStoreID, TKRemark;
    long long RNo = 0;   // set by ADD_TK_I
};

// Inserts the row and sets its RNo. False after a failure, which is already
// reported under "ADD_TK_I"; the caller decides whether to go on. A caller
// inside a transaction passes failure instead and reports it itself once the
// transaction has ended, so that no error box waits while it holds the database.
bool ADD_TK_I(TK_IRow &row, AdoConnection &cn, PendingError *failure = nullptr);
