/*
 * Loads ticket tables for tests from pipe-separated text. The text form of LoadTable splits it
 * into a header line and rows. The list form checks each column against the ticket schema,
 * converts each cell by its column's kind, and inserts all rows with one prepared statement in one
 * transaction on gCN. On any problem the helpers record a test failure through QTest::qFail, roll
 * the transaction back, and return false (CountRows and FirstText give -1 and "").
 * CreateFixtureSchema needs gCN open and must run before any load.
 */
#include "fixtures.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "tickets/tkschema.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
bool failed(const QString &why)
{
    // The failure is reported at this file and line, not the caller's; the constant false lets
    // callers return the call directly.
    QTest::qFail(qPrintable(why), __FILE__, __LINE__);
    return false;
}

const QString kNull = QStringLiteral("NULL");

// The bound value of one cell; false with the reason when it does not fit its column.
bool cellValue(const TkColumn &col, const QString &cell, QVariant &out, QString &why)
{
    // "NULL" gives a null in every kind, and "" gives a null in every kind but text, where ""
    // itself is stored; the null is a QVariant of type QString with no value.
    if (cell == kNull || (cell.isEmpty() && col.kind != TkColKind::Text)) {
        out = QVariant(QMetaType(QMetaType::QString));
        return true;
    }
    switch (col.kind) {
    case TkColKind::Date:
    case TkColKind::Stamp: {
        QDateTime t = ParseDate(cell);
        if (!t.isValid()) {
            why = QStringLiteral("not a date in %1: '%2'").arg(col.name, cell);
            return false;
        }
        // the stored form: what QuotDate writes, midnight as the bare day
        out = t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd")) : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return true;
    }
    case TkColKind::Number:
    case TkColKind::Integer:
    case TkColKind::Key: {
        bool ok = false;
        // The parse only checks the cell; the cell text itself is bound, not the parsed double.
        cell.toDouble(&ok);
        if (!ok) {
            why = QStringLiteral("not a number in %1: '%2'").arg(col.name, cell);
            return false;
        }
        out = cell;
        return true;
    }
    case TkColKind::Text:
        out = cell;
        return true;
    }
    // Reached only for a kind the switch does not list.
    return true;
}
} // namespace

bool CreateFixtureSchema()
{
    try {
        CreateTicketSchema(gCN);
        return true;
    } catch (const QsError &e) {
        return failed(QStringLiteral("creating the ticket tables failed: ") + e.description);
    }
}

bool LoadTable(const QString &table, const QString &rows)
{
    QStringList columns;
    QList<QStringList> data;
    // Blank lines are skipped, so the newlines at both ends of a raw string literal do no harm.
    const QStringList lines = rows.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // Every "|" splits and every cell is trimmed, so cells holding "|" or surrounding blanks
        // need the list overload.
        QStringList cells = line.split(QLatin1Char('|'));
        for (QString &c : cells)
            c = c.trimmed();
        if (columns.isEmpty())
            columns = cells;
        else
            data << cells;
    }
    if (columns.isEmpty())
        return failed(QStringLiteral("LoadTable(%1): no column line").arg(table));
    return LoadTable(table, columns, data);
}

bool LoadTable(const QString &table, const QStringList &columns, const QList<QStringList> &rows)
{
    const TkTable *t = FindTicketTable(table);
    if (!t)
        return failed(QStringLiteral("LoadTable: unknown table ") + table);
    // Column pointers are kept in the given order, so cell i of each row is converted by cols[i].
    std::vector<const TkColumn *> cols;
    for (const QString &name : columns) {
        const TkColumn *c = t->column(name);
        if (!c)
            return failed(QStringLiteral("LoadTable(%1): unknown column %2").arg(table, name));
        cols.push_back(c);
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // For two columns this gives "INSERT INTO TK_H (StoreID, TKBatch) VALUES (?, ?)", with the
    // table name as the schema spells it.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t->name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    try {
        // If BeginTrans throws there is nothing to roll back yet.
        gCN.BeginTrans();
    } catch (const QsError &e) {
        return failed(e.description);
    }
    // The query uses gCN's own database handle, so every insert falls inside the transaction.
    QSqlQuery q(gCN.db());
    if (!q.prepare(sql)) {
        gCN.RollbackTrans();
        return failed(QStringLiteral("LoadTable(%1): %2").arg(table, q.lastError().text()));
    }
    // lineNo counts data rows from 1; the header and blank lines are not counted.
    int lineNo = 0;
    for (const QStringList &row : rows) {
        ++lineNo;
        // A row with too few or too many cells rolls back every row inserted before it.
        if (row.size() != columns.size()) {
            gCN.RollbackTrans();
            return failed(QStringLiteral("LoadTable(%1): row %2 has %3 cells for %4 columns").arg(table).arg(lineNo).arg(row.size()).arg(columns.size()));
        }
        for (qsizetype i = 0; i < row.size(); ++i) {
            QVariant v;
            QString why;
            if (!cellValue(*cols[i], row[i], v, why)) {
                gCN.RollbackTrans();
                return failed(QStringLiteral("LoadTable(%1) row %2: %3").arg(table).arg(lineNo).arg(why));
            }
            q.bindValue(int(i), v);
        }
        if (!q.exec()) {
            // The error text is saved before the rollback runs.
            QString why = q.lastError().text();
            gCN.RollbackTrans();
            return failed(QStringLiteral("LoadTable(%1) row %2: %3").arg(table).arg(lineNo).arg(why));
        }
    }
    try {
        gCN.CommitTrans();
    } catch (const QsError &e) {
        return failed(e.description);
    }
    return true;
}

int CountRows(const QString &sql)
{
    try {
        int n = 0;
        // The count comes from walking the recordset; -1 on error keeps a failure apart from an
        // empty result.
        for (Recordset rs = gCN.OpenRecordset(sql); !rs.EOF_(); rs.MoveNext())
            ++n;
        return n;
    } catch (const QsError &e) {
        failed(sql + QStringLiteral(" -> ") + e.description);
        return -1;
    }
}

QString FirstText(const QString &sql)
{
    try {
        Recordset rs = gCN.OpenRecordset(sql);
        // No row gives "", the same as an error.
        return rs.EOF_() ? QString() : rs.Text(0);
    } catch (const QsError &e) {
        failed(sql + QStringLiteral(" -> ") + e.description);
        return {};
    }
}
