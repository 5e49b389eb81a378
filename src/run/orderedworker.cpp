#include "run/orderedworker.h"
#include <utility>
#include <pthread.h>

namespace {
constexpr std::size_t BatchSize = 128;
// A poster far ahead of the worker waits: what it hands over holds memory
// until the worker is done with it.
constexpr std::size_t MaxQueued = 32 * BatchSize;
}

OrderedWorker::~OrderedWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_quit = true;
        m_queue.clear();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void OrderedWorker::Post(std::function<void()> work)
{
    m_batch.push_back(std::move(work));
    if (m_batch.size() >= BatchSize)
        handOver();
}

void OrderedWorker::handOver()
{
    if (m_batch.empty())
        return;
    {
        std::unique_lock<std::mutex> lock(m_m);
        m_room.wait(lock, [this] { return m_queue.size() < MaxQueued; });
        if (!m_thread.joinable())
            m_thread = std::thread([this] {
                // named for the system's tools (top -H, perf, gdb)
                pthread_setname_np(pthread_self(), "qs412-rows");
                loop();
            });
        if (m_queue.empty())
            m_queue.swap(m_batch);
        else
            for (std::function<void()> &w : m_batch)
                m_queue.push_back(std::move(w));
    }
    m_batch.clear();
    m_wake.notify_one();
}

void OrderedWorker::Wait()
{
    handOver();
    std::unique_lock<std::mutex> lock(m_m);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    if (std::exception_ptr error = std::exchange(m_error, nullptr))
        std::rethrow_exception(error);
}

void OrderedWorker::loop()
{
    std::vector<std::function<void()>> work;
    std::unique_lock<std::mutex> lock(m_m);
    for (;;) {
        if (m_queue.empty()) {
            m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        }
        if (m_quit)
            return;
        work.swap(m_queue);
        m_busy = true;
        m_room.notify_one();
        const bool failed = bool(m_error);
        lock.unlock();
        std::exception_ptr error;
        // after a failure the rest is not done: it would build on what failed
        if (!failed)
            for (std::function<void()> &w : work) {
                // going away drops what has not begun, in this batch too
                if (m_quit.load(std::memory_order_relaxed))
                    break;
                try {
                    w();
                } catch (...) {
                    error = std::current_exception();
                    break;
                }
            }
        // the pieces' captures are let go here, not under the lock
        work.clear();
        lock.lock();
        if (error && !m_error)
            m_error = error;
        m_busy = false;
    }
}
