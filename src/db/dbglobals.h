#pragma once
// The one database connection and the SQL dialect it speaks.
#include <QSqlDatabase>
#include <QString>

inline QString gAPID;          // site id, "ZHQ" at headquarters
inline QString gGCNT;          // store connection string, password appended
inline QString gDBPwd;         // unscrambled database password
inline QString gSQL;           // the SQL text being built

// Dialect values set by SetDBType after every successful open.
inline QString gDBType;
inline QString gNowSQL;
inline QString gLikeChar = QStringLiteral("%");
inline QString gDateQuote = QStringLiteral("'");
inline QString gNewRNoSQL;
// Appended to an ordering column that can be NULL: NULL sorts first on every
// server, as SQLite and the chain's older servers sort it.
inline QString gNullsFirst;
// Put before a column of a condition or an ordering that the server must not
// use an index for ("+" on SQLite, which has no statistics to judge by and
// otherwise walks every ticket of the listed types, or every ticket in order,
// instead of the period's): nothing elsewhere.
inline QString gNoIndex;
