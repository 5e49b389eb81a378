/*
 * Describes the ticket schema as data (tables, typed columns, primary keys and a flag for a
 * store's sales tables) and turns it into CREATE TABLE statements for PostgreSQL or SQLite. Index
 * statements come from a built-in script for each backend and are filtered by the same scope, so
 * indexes on sales tables are dropped whenever those tables are left out. The table list is built
 * once on first use and is shared by the lookup by name, the statement builders and the Create
 * functions. Those functions create tables before indexes, because each index names a table that
 * must already exist.
 */
#include "tickets/tkschema.h"
#include "base/qserror.h"
#include <QFile>
#include <QRegularExpression>

namespace {
using K = TkColKind;

// Only text columns carry a width; the other helpers pass 0, which columnType does not use for
// their kinds.
TkColumn T(const char *n, int w) { return {QString::fromLatin1(n), K::Text, w}; }
TkColumn N(const char *n) { return {QString::fromLatin1(n), K::Number, 0}; }
TkColumn I(const char *n) { return {QString::fromLatin1(n), K::Integer, 0}; }
TkColumn D(const char *n) { return {QString::fromLatin1(n), K::Date, 0}; }
TkColumn S(const char *n) { return {QString::fromLatin1(n), K::Stamp, 0}; }
// RNo declares its own generated key, so every table listed with RNo() leaves its primaryKey list
// empty.
TkColumn RNo() { return {QStringLiteral("RNo"), K::Key, 0}; }

std::vector<TkTable> buildTables()
{
    // The order of this list is the order in which the CREATE TABLE statements are produced.
    std::vector<TkTable> t;
    t.push_back({QStringLiteral("xxPARAM"),
                 {T("ParamID", 30), T("ParamValue", 255), S("FileDate"), S("UpdDate")},
                 {QStringLiteral("ParamID")}});
    t.push_back({QStringLiteral("xxCODE"),
                 {T("CodeType", 20), T("Code", 20), T("Dscp", 60), T("Remark", 100), T("ProgCode", 20), RNo(), S("FileDate")},
                 {}});
    t.push_back({QStringLiteral("CUST"), {T("CustNo", 20), T("CustName", 80), S("FileDate")}, {QStringLiteral("CustNo")}});
    t.push_back({QStringLiteral("Store"),
                 {T("StoreID", 10), T("StoreName", 40), T("ZoneNo", 10), I("ListNo"), S("FileDate")},
                 {QStringLiteral("StoreID")}});
    t.push_back({QStringLiteral("StoreRight"),
                 {T("StoreID", 10), T("APID", 10), T("GrpID", 10), T("CFlag", 1)},
                 {QStringLiteral("StoreID"), QStringLiteral("APID"), QStringLiteral("GrpID")}});
    t.push_back({QStringLiteral("xxAPLOG"),
                 {T("UserID", 20), T("LoginWS", 30), T("ProgID", 20), T("ActionID", 30), T("LogMsg", 255), T("Remark", 255),
                  S("FileDate"), RNo()},
                 {}});
    t.push_back({QStringLiteral("TK_H"),
                 {RNo(), T("CSNO", 20), T("TKBatch", 20), T("TKType", 20), T("TKDscp", 60), T("TKNoB", 30), T("TKNoE", 30),
                  D("TKDateS"), D("TKValidDate"), I("TKCount"), N("TKPrice"), N("TKAmt"), T("TKCust", 80), T("TEL1", 20),
                  T("TEL2", 20), T("Mobile", 20), T("ZIP", 10), T("ADDR1", 120), T("ADDR2", 120), T("StoreID", 10),
                  T("Remark", 255), S("FileDate"), S("UpdDate")},
                 {}});
    t.push_back({QStringLiteral("TK_I"),
                 {RNo(), T("CSNO", 20), T("TKBatch", 20), T("TKType", 20), T("TKNo", 30), N("TKPrice"), D("TKDateS"),
                  D("TKDateU"), D("TKDateE"), T("CheckNo", 30), T("StoreID", 10), T("DelMark", 1), T("UStoreID", 10),
                  T("EStoreID", 10), T("TKRemark", 255), S("FileDate"), S("UpdDate")},
                 {}});
    // the store's own sales system
    t.push_back({QStringLiteral("MENUITEM"),
                 {T("ItemNo", 20), T("ItemName", 60), T("TypeNo", 10), T("CtrlFlag", 10), N("Price"), S("FileDate")},
                 {QStringLiteral("ItemNo")}, true});
    // The trailing true marks a sales table, which any scope other than All leaves out.
    t.push_back({QStringLiteral("OCHECK"),
                 {RNo(), T("CheckNo", 30), T("StoreID", 10), D("CheckDate"), N("CheckAmt"), T("DelMark", 1), S("FileDate")},
                 {}, true});
    t.push_back({QStringLiteral("ORDERI"),
                 {RNo(), D("OrderDate"), T("RefCheckNo", 30), T("ItemNo", 20), T("ItemName", 60), N("Qty"), N("Amt"),
                  T("Remark", 255), S("FileDate")},
                 {}, true});
    t.push_back({QStringLiteral("INVOICE"),
                 {RNo(), T("InvNo", 20), T("CheckNo", 30), D("InvDate"), N("InvAmt"), T("DelMark", 1), S("FileDate")},
                 {}, true});
    return t;
}

// For example, a Text column of width 20 gives varchar(20) on both backends, while a Date column
// gives timestamp(0) on PostgreSQL and date on SQLite.
QString columnType(const TkColumn &c, AdoConnection::Backend b)
{
    const bool pg = b == AdoConnection::Backend::PostgreSQL;
    switch (c.kind) {
    case K::Key:
        return pg ? QStringLiteral("serial PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case K::Text:
        return QStringLiteral("varchar(%1)").arg(c.width);
    case K::Number:
        return QStringLiteral("numeric(14,2)");
    case K::Integer:
        return QStringLiteral("integer");
    case K::Date:
        return pg ? QStringLiteral("timestamp(0)") : QStringLiteral("date");
    case K::Stamp:
        return pg ? QStringLiteral("timestamp(0)") : QStringLiteral("datetime");
    }
    return {};
}

// Only All includes the sales tables; any other scope keeps just the tables whose sales flag is
// false.
bool inScope(const TkTable &t, TkSchemaScope scope) { return scope == TkSchemaScope::All || !t.sales; }
} // namespace

const TkColumn *TkTable::column(const QString &n) const
{
    // The match ignores case, so "tkno" finds "TKNo"; the pointer refers into the shared static
    // list and stays valid for the program's life.
    for (const TkColumn &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const std::vector<TkTable> &TicketTables()
{
    // Built on the first call only; later calls and all returned pointers refer to this one list.
    static const std::vector<TkTable> tables = buildTables();
    return tables;
}

const TkTable *FindTicketTable(const QString &name)
{
    for (const TkTable &t : TicketTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QStringList TicketTableStatements(AdoConnection::Backend b, TkSchemaScope scope)
{
    const bool pg = b == AdoConnection::Backend::PostgreSQL;
    // Stamp columns default to the local time of the insert in whole seconds, written as
    // LOCALTIMESTAMP(0) on PostgreSQL and as strftime text on SQLite.
    const QString now = pg ? QStringLiteral("LOCALTIMESTAMP(0)") : QStringLiteral("(strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))");
    QStringList out;
    for (const TkTable &t : TicketTables()) {
        if (!inScope(t, scope))
            continue;
        QStringList cols;
        for (const TkColumn &c : t.columns) {
            QString def = c.name + QLatin1Char(' ') + columnType(c, b);
            // For example, xxPARAM gives "ParamID varchar(30) NOT NULL" because ParamID is a key
            // column, and "ParamValue varchar(255) DEFAULT ''", so an insert that omits a non-key
            // text column reads "" rather than NULL; the key test compares names exactly as
            // written.
            if (c.kind == K::Stamp)
                def += QStringLiteral(" DEFAULT ") + now;
            else if (c.kind == K::Text && !t.primaryKey.contains(c.name))
                def += QStringLiteral(" DEFAULT ''");
            else if (c.kind == K::Text)
                def += QStringLiteral(" NOT NULL");
            cols << def;
        }
        // Composite keys are joined in list order; StoreRight gives PRIMARY KEY (StoreID, APID,
        // GrpID).
        if (!t.primaryKey.isEmpty())
            cols << QStringLiteral("PRIMARY KEY (") + t.primaryKey.join(QStringLiteral(", ")) + QLatin1Char(')');
        out << QStringLiteral("CREATE TABLE ") + t.name + QStringLiteral(" (\n  ") + cols.join(QStringLiteral(",\n  ")) +
                   QStringLiteral("\n)");
    }
    return out;
}

QStringList TicketIndexStatements(AdoConnection::Backend b, TkSchemaScope scope)
{
    // The deployment's index scripts, built into the program, so that a new
    // demo or test database gets exactly the indexes a site gets by running them.
    const QString name = b == AdoConnection::Backend::PostgreSQL ? QStringLiteral(":/qs412/indexes-pg.sql")
                                                                  : QStringLiteral(":/qs412/indexes-sqlite.sql");
    QFile f(name);
    // A missing resource throws QsError -1 naming the resource path.
    if (!f.open(QIODevice::ReadOnly))
        throw QsError(-1, QStringLiteral("cannot read ") + name);
    // Captures the first word after whitespace and ON, which is the index's table; "CREATE INDEX
    // ix ON TK_I (TKNo)" gives TK_I.
    static const QRegularExpression onTable(QStringLiteral("\\sON\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    // The script is split line by line, so each statement must sit on a single line; a statement
    // spread over several lines would become several pieces.
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        QString s = line.trimmed();
        if (s.isEmpty() || s.startsWith(QStringLiteral("--")))
            continue;
        // The trailing semicolon is dropped because each line is executed as a statement of its
        // own.
        if (s.endsWith(QLatin1Char(';')))
            s.chop(1);
        // a store's sales tables are not there at headquarters
        const QRegularExpressionMatch m = onTable.match(s);
        // A line that names no table, or a table outside the list, is kept whatever the scope.
        const TkTable *t = m.hasMatch() ? FindTicketTable(m.captured(1)) : nullptr;
        if (t && !inScope(*t, scope))
            continue;
        out << s;
    }
    return out;
}

namespace {
void run(AdoConnection &cn, const QStringList &statements)
{
    // Statements run in order; if one throws, the rest are not run, while those before it have
    // already been executed.
    for (const QString &s : statements)
        cn.Execute(s);
}
} // namespace

void CreateTicketTables(AdoConnection &cn, TkSchemaScope scope) { run(cn, TicketTableStatements(cn.backend(), scope)); }
void CreateTicketIndexes(AdoConnection &cn, TkSchemaScope scope) { run(cn, TicketIndexStatements(cn.backend(), scope)); }

void CreateTicketSchema(AdoConnection &cn, TkSchemaScope scope)
{
    // Tables come first, since the index statements refer to them.
    CreateTicketTables(cn, scope);
    CreateTicketIndexes(cn, scope);
}
