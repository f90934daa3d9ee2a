#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

/// The process-wide limits on load tickets: how many tickets a loader may have between creation and the end of
/// their read stage (SingleFrame for stills and the whole-file and simulated loaders; Uncompressed and Compressed
/// for the movie loaders), and the thread counts that plug-in loaders ask for. Each limit is 1 to 6. Changes pass
/// on to the current frame cache's ticket threads. Safe from any thread.
class CKvLoaderThreadLimits {
public:
    static constexpr std::uint32_t kMinimum = 1;
    static constexpr std::uint32_t kMaximum = 6;

    /// Built on first use from "System.Cache.ThreadLimits.SingleFrame", ".Uncompressed" and ".Compressed"
    /// (default 2 each).
    [[nodiscard]] static CKvLoaderThreadLimits& Instance();

    [[nodiscard]] std::uint32_t GetSingleFrame() const;
    [[nodiscard]] std::uint32_t GetUncompressed() const;
    [[nodiscard]] std::uint32_t GetCompressed() const;
    /// The largest of the three: the ticket threads that a new frame cache starts with.
    [[nodiscard]] std::uint32_t GetLargest() const;

    void SetSingleFrame(std::uint32_t limit);
    void SetUncompressed(std::uint32_t limit);
    void SetCompressed(std::uint32_t limit);

    /// A loader asks for `threads` ticket threads; each demand is counted by the loaders that make it.
    void AddThreadDemand(std::uint32_t threads);
    void RemoveThreadDemand(std::uint32_t threads);

    /// The ticket threads the current cache should have: twice the largest limit, raised to the largest demand.
    [[nodiscard]] std::uint32_t GetTicketThreads() const;
    /// Passes `GetTicketThreads` to the current frame cache; nothing when there is none.
    void ApplyToFrameCache();

    /// Reads the three settings again (tests and the settings dialog).
    void Reload();

private:
    CKvLoaderThreadLimits();

    struct Demand {
        std::uint32_t threads;
        std::uint32_t users;
    };
    mutable std::mutex m_mutex;
    struct Guarded {  // by m_mutex
        std::uint32_t singleFrame = 2;
        std::uint32_t uncompressed = 2;
        std::uint32_t compressed = 2;
        std::vector<Demand> demands;
    } m_guarded;
};
