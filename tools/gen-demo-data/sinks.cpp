/*
 * Streams generated rows into a live database through the native driver handle behind an
 * AdoConnection. Each sink takes one table at a time: begin names the table and columns, text or
 * null supplies each value in column order, endRow closes the row, and end finishes the table.
 * SQLite rows go through one prepared insert that is rebound for each row. PostgreSQL rows are
 * escaped into COPY text, buffered and sent in chunks. Every database error becomes a
 * runtime_error that carries the table name and the driver's message.
 */
#include "sink.h"
#include "db/basADODB.h"
#include <QSqlDriver>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>

namespace {
// Reads the native pointer that the Qt driver keeps in its handle variant. The type-name check
// means a connection to another kind of database fails with a message naming what was found,
// rather than having its pointer misread.
template <typename T>
T *driverHandle(AdoConnection &cn, const char *typeName)
{
    QVariant h = cn.db().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), typeName) != 0)
        throw std::runtime_error(std::string("no ") + typeName + " behind the connection (" + (h.isValid() ? h.typeName() : "none") + ")");
    return *static_cast<T *const *>(h.constData());
}

// Builds the comma-separated column list used by both the INSERT and the COPY statement; for
// example, {a, b} gives "a, b".
std::string joined(const std::vector<std::string> &cols)
{
    std::string s;
    for (const std::string &c : cols)
        s += (s.empty() ? "" : ", ") + c;
    return s;
}

class SqliteRows : public Sink {
public:
    explicit SqliteRows(AdoConnection &cn) : m_db(driverHandle<sqlite3>(cn, "sqlite3*")) {}
    ~SqliteRows() override { sqlite3_finalize(m_st); }
    void begin(const std::string &table, const std::vector<std::string> &columns) override
    {
        std::string marks;
        // Adds one placeholder per column, so three columns give "?,?,?".
        for (size_t i = 0; i < columns.size(); ++i)
            marks += i ? ",?" : "?";
        std::string sql = "INSERT INTO " + table + " (" + joined(columns) + ") VALUES (" + marks + ")";
        m_table = table;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_st, nullptr) != SQLITE_OK)
            fail();
        m_i = 0;
    }
    void text(std::string_view v) override
    {
        // SQLite numbers parameters from 1, so the counter is incremented before it is used.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view does not need to outlive the
        // call.
        if (sqlite3_bind_text(m_st, ++m_i, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    }
    void null() override
    {
        if (sqlite3_bind_null(m_st, ++m_i) != SQLITE_OK)
            fail();
    }
    void endRow() override
    {
        if (sqlite3_step(m_st) != SQLITE_DONE)
            fail();
        // Reset lets the same statement run for the next row; every parameter is bound again
        // before the next step.
        sqlite3_reset(m_st);
        m_i = 0;
    }
    void end() override
    {
        // Finalizing here lets the next begin prepare a fresh statement. The destructor then
        // finalizes a null pointer, which SQLite ignores.
        sqlite3_finalize(m_st);
        m_st = nullptr;
    }

private:
    [[noreturn]] void fail() { throw std::runtime_error(m_table + ": " + sqlite3_errmsg(m_db)); }
    sqlite3 *m_db;
    sqlite3_stmt *m_st = nullptr;
    std::string m_table;
    int m_i = 0;
};

// COPY's text format: tab between values, \N for null, backslash escapes.
class PgCopy : public Sink {
public:
    explicit PgCopy(AdoConnection &cn) : m_pg(driverHandle<PGconn>(cn, "pg_conn*")) {}   // QPSQL names the struct
    void begin(const std::string &table, const std::vector<std::string> &columns) override
    {
        m_table = table;
        PGresult *res = PQexec(m_pg, ("COPY " + table + " (" + joined(columns) + ") FROM STDIN").c_str());
        bool ok = PQresultStatus(res) == PGRES_COPY_IN;
        PQclear(res);
        if (!ok)
            fail();
        m_buf.clear();
        m_first = true;
    }
    void text(std::string_view v) override
    {
        sep();
        for (char c : v) {
            switch (c) {
            case '\\': m_buf += "\\\\"; break;
            case '\t': m_buf += "\\t"; break;
            case '\n': m_buf += "\\n"; break;
            case '\r': m_buf += "\\r"; break;
            default: m_buf += c;
            }
        }
    }
    void null() override
    {
        sep();
        m_buf += "\\N";
    }
    void endRow() override
    {
        m_buf += '\n';
        m_first = true;
        // Rows collect in memory and are sent once the buffer passes 1 MiB (1u << 20 bytes), which
        // keeps sends few and memory bounded.
        if (m_buf.size() > (1u << 20))
            flush();
    }
    void end() override
    {
        flush();
        if (PQputCopyEnd(m_pg, nullptr) != 1)
            fail();
        bool ok = true;
        // COPY reports its outcome only after the end marker. Every pending result is drained so
        // the session is ready for the next command, and any result that is not COMMAND_OK fails
        // the table.
        while (PGresult *res = PQgetResult(m_pg)) {
            ok = ok && PQresultStatus(res) == PGRES_COMMAND_OK;
            PQclear(res);
        }
        if (!ok)
            fail();
    }

private:
    // Puts a tab before every value except the first one of a row.
    void sep()
    {
        if (!m_first)
            m_buf += '\t';
        m_first = false;
    }
    void flush()
    {
        if (!m_buf.empty() && PQputCopyData(m_pg, m_buf.data(), int(m_buf.size())) != 1)
            fail();
        m_buf.clear();
    }
    [[noreturn]] void fail() { throw std::runtime_error(m_table + ": " + PQerrorMessage(m_pg)); }
    PGconn *m_pg;
    std::string m_table, m_buf;
    bool m_first = true;
};
} // namespace

std::unique_ptr<Sink> SqliteSink(AdoConnection &cn) { return std::make_unique<SqliteRows>(cn); }
std::unique_ptr<Sink> PgCopySink(AdoConnection &cn) { return std::make_unique<PgCopy>(cn); }
