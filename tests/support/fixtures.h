#pragma once
// Ticket databases for the tests, written as small tables in the test code.
//
//   QS412_OPEN_BACKEND(backend, dir.path());   // gCN on a fresh SQLite file or PostgreSQL database
//   QVERIFY(CreateFixtureSchema());            // every ticket table and index
//   QVERIFY(LoadTable("TK_H", R"(
//       StoreID | TKBatch | TKType | TKDscp  | TKNoB  | TKNoE  | TKDateS    | TKCount | TKPrice | TKAmt | TKCust
//       S01     | B1      | A      | 禮券500 | A00001 | A00003 | 2024/04/01 | 3       | 500     | 1425  | O'Neil
//   )"));
//   QVERIFY(LoadTable("TK_I", R"(
//       StoreID | TKBatch | TKType | TKNo   | TKPrice | TKDateS    | TKDateU             | UStoreID | CheckNo | DelMark
//       S01     | B1      | A      | A00001 | 500     | 2024/04/01 | 2024/05/01          | S02      | R1      |
//       S01     | B1      | A      | A00002 | 500     | 2024/04/01 | 2024/05/31 10:00:00 | S02      | R2      |
//       S01     | B1      | A      | A00003 | 500     | 2024/04/01 | NULL                |          |         |
//   )"));
//
// The first non-blank line names the columns, each further line is a row;
// cells are trimmed. A cell reads by its column's kind:
//   text columns: the text itself, "" included; NULL gives a null;
//   date columns: a date (2024/5/1, 2024-05-01, with an optional time) stored as
//     the program stores dates; "" or NULL gives a null; any other text is a failure;
//   number columns: the number; "" or NULL gives a null.
// Columns left out take the table's defaults: RNo generated, FileDate and
// UpdDate the current time, text columns ''. A table loads in one transaction;
// on any error (unknown table or column, bad date, refused row) the helper
// records a test failure with the reason and returns false.
#include <QList>
#include <QString>
#include <QStringList>

// Creates every ticket table (the store sales tables included) and their indexes on gCN.
[[nodiscard]] bool CreateFixtureSchema();

// Rows of one table, in the text form above.
[[nodiscard]] bool LoadTable(const QString &table, const QString &rows);
// The same from lists, for cells that hold "|" or surrounding blanks.
[[nodiscard]] bool LoadTable(const QString &table, const QStringList &columns, const QList<QStringList> &rows);

// The count of rows a query returns, and the first field of its first row as
// text (ValueText form), for short checks; both record a test failure on
// error (and give -1 / "").
int CountRows(const QString &sql);
QString FirstText(const QString &sql);
