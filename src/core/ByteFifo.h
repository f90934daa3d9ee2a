#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Mutex.h"

/// The growable byte queue between a reader thread (a socket, a child's pipe) and the code that parses what was
/// read. The valid bytes always start at the front of the block.
///
/// The FIFO carries its own mutex and never takes it except in its destructor: a producer holds it around
/// `Append`, a consumer holds a `CKvByteFifo::Lock` while it inspects, copies out and consumes. The mutex is
/// re-entrant.
class CKvByteFifo {
public:
    static constexpr std::uint32_t kInitialCapacity = 4096;

    CKvByteFifo();
    CKvByteFifo(const CKvByteFifo&) = delete;
    CKvByteFifo& operator=(const CKvByteFifo&) = delete;
    virtual ~CKvByteFifo();

    /// Adds bytes at the end, growing the block to the size plus `length` rounded up to a multiple of 512 when
    /// they do not fit. Sets the data-arrived flag, also for 0 bytes. False, with nothing added, when the block
    /// cannot grow.
    [[nodiscard]] bool Append(const void* bytes, std::uint32_t length);
    /// The byte `index` places from the front; 0 when the index is not below the size.
    [[nodiscard]] std::uint8_t PeekByte(std::uint32_t index) const;
    /// Removes `count` bytes from the front (all of them when there are fewer); the freed tail of the block is
    /// filled with 0xFC.
    void Consume(std::uint32_t count);

    [[nodiscard]] std::uint32_t GetSize() const { return m_size; }
    [[nodiscard]] std::uint32_t GetCapacity() const { return static_cast<std::uint32_t>(m_block.size()); }
    /// The front of the queue; valid until the next `Append` or `Consume`.
    [[nodiscard]] const std::uint8_t* GetData() const { return m_block.data(); }

    /// Whether anything was appended since the flag was last cleared; may be polled without the lock.
    [[nodiscard]] bool HasDataArrived() const { return m_dataArrived.load(std::memory_order_acquire); }
    void ClearDataArrived() { m_dataArrived.store(false, std::memory_order_release); }

    [[nodiscard]] CKvMutex& GetMutex() { return m_mutex; }

    /// A consumer's hold on the FIFO: the mutex is held from construction to destruction.
    class Lock {
    public:
        explicit Lock(CKvByteFifo& fifo) : m_fifo(fifo), m_lock(&fifo.m_mutex) {}
        [[nodiscard]] std::uint32_t GetSize() const { return m_fifo.GetSize(); }
        [[nodiscard]] const std::uint8_t* GetData() const { return m_fifo.GetData(); }
        [[nodiscard]] std::uint8_t PeekByte(std::uint32_t index) const { return m_fifo.PeekByte(index); }
        void Consume(std::uint32_t count) { m_fifo.Consume(count); }

    private:
        CKvByteFifo& m_fifo;
        CKvMutexLock m_lock;
    };

private:
    std::atomic<bool> m_dataArrived{false};
    CKvMutex m_mutex;
    std::vector<std::uint8_t> m_block;  // its size is the capacity; it never shrinks
    std::uint32_t m_size = 0;           // valid bytes at the front
};
