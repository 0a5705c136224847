#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Hands items from the thread that reads them to a thread of its own that
// consumes them (formats and writes a list), in order, so that reading the
// next rows and writing the last ones overlap. Items travel in batches; at
// most maxBatches wait at a time, so the memory held stays bounded however
// many items pass: a reader ahead of the writer waits for it.
template<typename T>
class CtlPipeline
{
public:
    explicit CtlPipeline(std::function<void(const T &)> consume, std::size_t batchSize = 256,
                         std::size_t maxBatches = 16)
        : m_consume(std::move(consume))
        , m_batchSize(batchSize)
        , m_maxBatches(maxBatches)
        , m_thread([this] { run(); })
    {
        m_current.reserve(m_batchSize);
    }
    ~CtlPipeline() { finish(); }
    CtlPipeline(const CtlPipeline &) = delete;
    CtlPipeline &operator=(const CtlPipeline &) = delete;

    void push(T item)
    {
        m_current.push_back(std::move(item));
        if (m_current.size() >= m_batchSize)
            hand(false);
    }

    // Hands over what is left and waits until every item is consumed. After
    // it the consumer's thread has ended; the caller may write again.
    void finish()
    {
        if (!m_thread.joinable())
            return;
        hand(true);
        m_thread.join();
    }

private:
    void hand(bool last)
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [this] { return m_batches.size() < m_maxBatches; });
        if (!m_current.empty()) {
            m_batches.push_back(std::move(m_current));
            m_current = {};
            m_current.reserve(m_batchSize);
        }
        m_ended = m_ended || last;
        m_ready.notify_one();
    }

    void run()
    {
        for (;;) {
            std::vector<T> batch;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_batches.empty() || m_ended; });
                if (m_batches.empty())
                    return;
                batch = std::move(m_batches.front());
                m_batches.pop_front();
                m_space.notify_one();
            }
            for (const T &item : batch)
                m_consume(item);
        }
    }

    std::function<void(const T &)> m_consume;
    const std::size_t m_batchSize;
    const std::size_t m_maxBatches;
    std::vector<T> m_current; // the reader's batch being filled
    std::mutex m_mutex;
    std::condition_variable m_ready; // a batch waits, or the end
    std::condition_variable m_space; // room for another batch
    std::deque<std::vector<T>> m_batches;
    bool m_ended = false;
    std::thread m_thread; // last: started once the members above exist
};
