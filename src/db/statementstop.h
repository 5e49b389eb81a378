#pragma once
// Stopping a PostgreSQL statement from any thread without ever waiting for
// the server. libpq's cancel request (PQcancel) opens a connection of its own
// to the server and waits for its answer: a frozen host, a dropped link or a
// stopped postmaster keeps it waiting for ever. So the request is sent from a
// thread of its own, with its own copy of the cancel key, and whoever asked
// for the stop (the 取消 button, the runner's time limit, a signal) goes on
// at once. Should the statement still not have ended a few seconds later, the
// connection's socket is shut down: the blocked client call returns with a
// lost connection, which the next statement opens again.
#include <condition_variable>
#include <memory>
#include <mutex>

struct pg_conn;
struct pg_cancel;

class PgStatementStop {
public:
    // The cancel key and socket of an open connection, read on the thread
    // that owns the connection.
    explicit PgStatementStop(pg_conn *connection);
    ~PgStatementStop();
    PgStatementStop(const PgStatementStop &) = delete;
    PgStatementStop &operator=(const PgStatementStop &) = delete;

    // A statement is sent and ends. Between the two, Stop may shut the
    // socket down; after End it never touches it (the connection may close).
    void Begin();
    void End();

    // The connection while it is open (the thread that owns it asks), null
    // once it is closed: a result read later must not reach for it.
    pg_conn *Connection() const { return m_connection; }
    void Closed() { m_connection = nullptr; }

    // Any thread, returns at once.
    static void Stop(const std::shared_ptr<PgStatementStop> &statement);

    // For a process about to end (the runner's time limit, a signal): waits
    // until the cancel requests sent so far have been answered, at most
    // `ms`; false when one is still waiting for its server.
    static bool WaitForRequests(int ms);

    // How long a stopped statement may take to end before its connection is
    // given up: a live server answers a cancel request within milliseconds.
    static inline int SeverAfterMs = 3000;

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_running = false;
    unsigned m_serial = 0;   // which statement a stop was asked for
    int m_socket = -1;
    pg_conn *m_connection;
    pg_cancel *m_cancel = nullptr;
};
