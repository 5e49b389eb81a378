#pragma once
// Where generated rows go: one table at a time, values in column order.
// Failures throw std::runtime_error with the database's text.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AdoConnection;

class Sink {
public:
    virtual ~Sink() = default;
    virtual void begin(const std::string &table, const std::vector<std::string> &columns) = 0;
    virtual void text(std::string_view v) = 0;
    virtual void null() = 0;
    virtual void endRow() = 0;
    virtual void end() = 0;
    void num(long long v) { text(std::to_string(v)); }
};

// SQLite: one prepared insert per table, inside the caller's transaction.
std::unique_ptr<Sink> SqliteSink(AdoConnection &cn);
// PostgreSQL: COPY FROM STDIN on the connection's own libpq session.
std::unique_ptr<Sink> PgCopySink(AdoConnection &cn);

struct Model;
// Writes every row of the model; the store sales tables only when asked.
void WriteModel(const Model &m, Sink &sink);
