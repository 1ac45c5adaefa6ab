#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

namespace RTE
{
//! A bounded first-in-first-out queue: producers block while it holds `capacity` items,
//! consumers block while it is empty. A queue can be closed: it then takes no more items
//! through EnqueueUnlessClosed, and DequeueUnlessClosed hands out what is left and then
//! reports the end instead of waiting.
template <typename T>
class BlockingQueue
{
public:
    static constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();

    explicit BlockingQueue(std::uint64_t capacity = unbounded) : m_capacity(capacity) {}
    BlockingQueue(const BlockingQueue&) = delete;
    BlockingQueue& operator=(const BlockingQueue&) = delete;

    //! Appends a copy of the item, waiting while the queue is full.
    void Enqueue(const T& item)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_notFull.wait(lock, [this] { return m_items.size() < m_capacity.load(); });
            m_items.push_back(item);
        }
        m_notEmpty.notify_one();
    }

    //! Takes the oldest item, waiting while the queue is empty.
    T Dequeue()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notEmpty.wait(lock, [this] { return !m_items.empty(); });
        T item = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.notify_one();
        return item;
    }

    //! Appends a copy of the item unless the queue is closed, waiting while it is full.
    //! False when the queue was closed before the item found room: the item is not taken.
    bool EnqueueUnlessClosed(const T& item)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_notFull.wait(lock, [this] { return m_closed || m_items.size() < m_capacity.load(); });
            if (m_closed)
                return false;
            m_items.push_back(item);
        }
        m_notEmpty.notify_one();
        return true;
    }

    //! Takes the oldest item, waiting while the queue is empty and open; nothing once the
    //! queue is closed and empty.
    std::optional<T> DequeueUnlessClosed()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notEmpty.wait(lock, [this] { return m_closed || !m_items.empty(); });
        if (m_items.empty())
            return std::nullopt;
        std::optional<T> item(std::move(m_items.front()));
        m_items.pop_front();
        m_notFull.notify_one();
        return item;
    }

    //! Takes no more items through EnqueueUnlessClosed from now on and wakes every waiting
    //! producer and consumer; the items queued stay to be taken. Closing is for good.
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }

    bool IsClosed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }

    //! Replaces the bound (`unbounded` for none) and wakes the blocked producers when it
    //! grew. Items beyond a lowered bound stay; producers wait until the queue is below it.
    void SetCapacity(std::uint64_t capacity)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_capacity.exchange(capacity) < capacity)
            m_notFull.notify_all();
    }

    //! Destroys every waiting item and wakes all blocked producers.
    void Clear()
    {
        std::deque<T> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            dropped.swap(m_items);
            m_notFull.notify_all();
        }
        // The items are destroyed outside the lock: their destructors may do anything.
    }

    //! Lifts the bound for good and wakes all blocked producers when it grew.
    void RaiseCapacityToMaximum()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_capacity.exchange(unbounded) != unbounded)
            m_notFull.notify_all();
    }

    std::uint64_t Capacity() const { return m_capacity.load(); }

    std::size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

private:
    std::deque<T> m_items;
    mutable std::mutex m_mutex;
    std::condition_variable m_notEmpty;
    std::condition_variable m_notFull;
    std::atomic<std::uint64_t> m_capacity;
    bool m_closed = false;
};
} // namespace RTE
