#pragma once
// Work done in the order it was handed over, on a thread of its own, beside
// the thread that hands it over: a long list lays out the rows it has read
// while it reads the next ones.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class OrderedWorker {
public:
    OrderedWorker() = default;
    // Work not yet begun is dropped; the piece under way ends first.
    ~OrderedWorker();
    OrderedWorker(const OrderedWorker &) = delete;
    OrderedWorker &operator=(const OrderedWorker &) = delete;

    // Hands one piece of work over (from one thread only). The pieces go
    // over in batches: waking the thread for each would cost more than many
    // a piece does. Far ahead of the thread, it waits for it.
    void Post(std::function<void()> work);
    // Returns when every piece handed over is done. The first failure of a
    // piece is thrown here; the pieces after it were not done.
    void Wait();

private:
    void handOver();
    void loop();
    std::vector<std::function<void()>> m_batch;   // the poster's, not yet handed over
    std::mutex m_m;
    std::condition_variable m_wake, m_idle, m_room;
    std::vector<std::function<void()>> m_queue;
    bool m_busy = false;
    std::atomic<bool> m_quit{false};
    std::exception_ptr m_error;
    std::thread m_thread;
};
