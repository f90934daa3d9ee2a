#pragma once

#include <atomic>
#include <cstdint>

/// Base of the models whose state goes into cache keys and composition strings (gradings, masks, pan and scan,
/// parameter sets). Every construction and every `Touch` draws a stamp from one process-wide counter, so that
/// a stamp names one state of one object and is never handed out twice (until the 32-bit counter wraps).
/// 0 is never a stamp. Stamps may be read on any thread.
class CKvVersioned {
public:
    CKvVersioned() noexcept : m_stamp(NextStamp()) {}
    /// A copy is a new object and takes a stamp of its own: a copy may differ from its source in what its own
    /// constructor did, and a stamp never claims more than it knows.
    CKvVersioned(const CKvVersioned&) noexcept : m_stamp(NextStamp()) {}
    /// Assignment changes the object, so it takes a new stamp.
    CKvVersioned& operator=(const CKvVersioned&) noexcept {
        Touch();
        return *this;
    }
    virtual ~CKvVersioned() = default;

    /// Marks a change: takes the next stamp, keeps it and returns it. Every model calls it on each change.
    virtual std::uint32_t Touch() noexcept {
        const std::uint32_t stamp = NextStamp();
        m_stamp.store(stamp, std::memory_order_relaxed);
        return stamp;
    }
    [[nodiscard]] std::uint32_t GetStamp() const noexcept { return m_stamp.load(std::memory_order_relaxed); }
    /// The object's stamp, 0 for a null pointer.
    [[nodiscard]] static std::uint32_t GetStamp(const CKvVersioned* object) noexcept {
        return object ? object->GetStamp() : 0;
    }
    /// Draws a stamp from the process-wide counter; the first is 1.
    [[nodiscard]] static std::uint32_t NextStamp() noexcept;

private:
    std::atomic<std::uint32_t> m_stamp;
};
