#include "db/statementstop.h"
#include <chrono>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace {
// The cancel requests not yet answered, for WaitForRequests.
std::mutex requestsMutex;
std::condition_variable requestsDone;
int requestsOpen = 0;

struct OpenRequest {
    OpenRequest()
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        ++requestsOpen;
    }
    ~OpenRequest()
    {
        {
            std::lock_guard<std::mutex> lock(requestsMutex);
            --requestsOpen;
        }
        requestsDone.notify_all();
    }
};
} // namespace

PgStatementStop::PgStatementStop(pg_conn *connection)
    : m_socket(PQsocket(connection)), m_connection(connection), m_cancel(PQgetCancel(connection))
{
}

PgStatementStop::~PgStatementStop()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
}

void PgStatementStop::Begin()
{
    std::lock_guard<std::mutex> lock(m_m);
    m_running = true;
    ++m_serial;
}

void PgStatementStop::End()
{
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_running = false;
    }
    m_cv.notify_all();
}

bool PgStatementStop::WaitForRequests(int ms)
{
    std::unique_lock<std::mutex> lock(requestsMutex);
    return requestsDone.wait_for(lock, std::chrono::milliseconds(ms), [] { return requestsOpen == 0; });
}

void PgStatementStop::Stop(const std::shared_ptr<PgStatementStop> &statement)
{
    if (!statement)
        return;
    unsigned serial;
    {
        std::lock_guard<std::mutex> lock(statement->m_m);
        if (!statement->m_running)
            return;
        serial = statement->m_serial;
    }
    // The request holds its own reference: a connection closed meanwhile
    // leaves the key valid until the request is done (or the program ends).
    // A thread that cannot be had leaves the stop undone rather than the
    // caller (a signal's thread, the time limit) ended by an exception.
    try {
        auto request = std::make_shared<OpenRequest>();
        std::thread([statement, request] {
            if (!statement->m_cancel)
                return;
            char why[256];
            PQcancel(statement->m_cancel, why, sizeof why);
        }).detach();
        std::thread([statement, serial] {
            std::unique_lock<std::mutex> lock(statement->m_m);
            const bool ended = statement->m_cv.wait_for(lock, std::chrono::milliseconds(SeverAfterMs), [&] {
                return !statement->m_running || statement->m_serial != serial;
            });
            // under the lock, while the statement still runs: the socket is the
            // connection's own and cannot have been closed and reused
            if (!ended && statement->m_socket >= 0)
                shutdown(statement->m_socket, SHUT_RDWR);
        }).detach();
    } catch (const std::system_error &) {
    }
}
