#pragma once
// What every reader of the ticket tables shares: the ways a ticket row meets
// its issue batch, and the reading of a cancelled redemption's log message.
#include <QString>

// ---- membership of a ticket in a batch ---------------------------------------
// Each is a left join, so tickets without a batch stay; their batch columns
// then read as "" (text) or 0 (numbers). Reports whose SQL is written piece by
// piece keep their own pieces; these are the forms themselves.

// Batch join: store, type and batch number (most reports).
inline const QString TK_JOIN_BATCH = QStringLiteral(
    "TK_I i left join TK_H h on h.TKBatch = i.TKBatch and i.TKType = h.TKType and i.StoreID = h.StoreID");
// Type-and-batch join: a batch number two stores use for one type joins twice.
inline const QString TK_JOIN_TYPEBATCH = QStringLiteral(
    "TK_I i left join TK_H h on i.TKType = h.TKType And i.TKBatch = h.TKBatch");
// Issue-date join: with "h.storeid is null" it finds tickets of no batch.
inline const QString TK_JOIN_ISSUEDATE = QStringLiteral(
    "TK_I i left join TK_H h on i.storeid = h.storeid and i.tkdates = h.tkdates and i.tkbatch = h.tkbatch");

// ---- cancelled redemptions in xxAPLOG ---------------------------------------

// ActionID of a cancelled redemption.
inline const QString TK_CANCEL_ACTION = QStringLiteral("票券取消回收");

// LogMsg is "label:" + ticket type + a two-character label + ":" + ticket number.
// The ticket type: the second field without its last two characters, trimmed.
// Throws QsError (for the reading procedure's guard) when the message has no
// second field, or when that field is shorter than two characters.
QString LogMsgTKType(const QString &logMsg);
// The ticket number: the third field, trimmed. Throws QsError when there is none.
QString LogMsgTKNo(const QString &logMsg);
// Both at once, as the readers of whole entries need them; throws like the two above.
void ReadCancelLogMsg(const QString &logMsg, QString &tkType, QString &tkNo);

// The message the point-of-sale programs write for a cancelled redemption,
// for the demo data and the test fixtures: "取消回收:" + type + "券號:" + number.
QString CancelLogMsg(const QString &tkType, const QString &tkNo);
