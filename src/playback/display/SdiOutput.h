#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Mutex.h"
#include "core/String.h"
#include "playback/display/SdiDevice.h"

class CKvDisplayBlitter;
class CKvGLContext;
class CKvGLRenderTarget;
class CKvMetadata;

/// Whether an SDI output runs anywhere in the process.
[[nodiscard]] bool IsSdiOutputRunning();

/// A frame that travels with a present: attached by the caller, stamped by the output with the video clock when
/// issued and with the completion time once the board showed it.
struct SKvSdiFrameRecord {
    std::int64_t frame = 0;
    std::uint64_t time = 0;  ///< video-clock nanoseconds: issue, then completion
};

/// Sends the composed picture to an SDI board: the views are drawn into its render targets, and each finished
/// frame is handed over with the fields its pull-down cadence gives it and the time code in the ancillary data.
/// Presents queue on the board (at most five outstanding); six slots with a timing query each follow them.
///
/// The blitter, its context and the device are borrowed and outlive the output. Main thread, with the context
/// current; the mutex guards the frame records only.
class CKvSdiOutput {
public:
    static constexpr std::uint32_t kMaxQueuedPresents = 5;
    static constexpr std::size_t kSlotCount = 6;

    /// Probes the device once and logs under "SDIOut" what it can send.
    CKvSdiOutput(CKvDisplayBlitter& blitter, CKvGLContext& context, IKvSdiDevice& device);
    ~CKvSdiOutput();
    CKvSdiOutput(const CKvSdiOutput&) = delete;
    CKvSdiOutput& operator=(const CKvSdiOutput&) = delete;

    /// Opens the output for a signal format, a data format (our number), a sync mode (0 none, 1 genlock to a
    /// matching signal, 2 frame lock; above 2 reads as 0) and pull-down. False with the reason in `error`.
    [[nodiscard]] bool Open(int signalFormat, int dataFormat, int sync, bool pullDown, CKvString& error);
    void Close();
    [[nodiscard]] bool IsRunning() const { return m_running; }

    /// Stream 0 or 1 of the set being drawn while running (set B while a field is pending); null otherwise, and
    /// for stream 1 of a single-link format.
    [[nodiscard]] CKvGLRenderTarget* GetRenderTarget(unsigned stream);
    [[nodiscard]] bool HasSecondStream() const { return m_setA[1] != nullptr; }
    /// Hands the frame drawn into the current set to the board, with the time code taken from `metadata`.
    void PresentFrame(const CKvMetadata* metadata);
    /// Polls the slots' queries; the presents whose completion has not arrived.
    [[nodiscard]] std::uint32_t GetQueuedFrames();
    /// phase = the clock now, period = 1e9 / the signal rate, truncated.
    void GetTiming(std::uint64_t& phase, std::uint64_t& period) const;

    [[nodiscard]] bool IsSdiHardwarePresent() const { return m_hardwarePresent; }
    /// 4 running, 0 without hardware, 2 held by another application, 1 failing, 3 free.
    [[nodiscard]] int GetSdiAvailability();
    [[nodiscard]] bool IsHardwareAvailable() const { return m_hardwareAvailable; }
    /// Our data formats the board can send, ascending.
    [[nodiscard]] const std::vector<int>& GetSupportedDataFormats() const { return m_supportedFormats; }
    [[nodiscard]] double GetSignalRate() const { return m_signalRate; }
    [[nodiscard]] double GetLastLatency() const { return m_lastLatency; }

    /// The key whose value is sent as time code ("TimeLine.TimeCode" for the timeline's position), and frames
    /// added to it.
    void SetTimeCodeSource(const CKvString& key, int offset);
    void SetTimeCodeKey(const CKvString& key) { m_timeCodeSource = key; }
    void SetTimeCodeOffset(int offset) { m_timeCodeOffset = offset; }
    [[nodiscard]] const CKvString& GetTimeCodeKey() const { return m_timeCodeSource; }
    [[nodiscard]] int GetTimeCodeOffset() const { return m_timeCodeOffset; }
    /// Travels with the next present.
    void SetCurrentFrameRecord(std::unique_ptr<SKvSdiFrameRecord> record);
    /// Used as the next present's issue time instead of the clock.
    void SetPendingIssueTime(std::uint64_t time) { m_pendingIssueTime = time; }
    /// A copy of the newest record the board showed; null before any.
    [[nodiscard]] std::unique_ptr<SKvSdiFrameRecord> GetShownFrameRecord() const;

private:
    struct Slot {
        std::uint32_t query = 0;
        std::uint64_t issueTime = 0;   // 0: free
        std::uint64_t completion = 0;  // 0: not arrived
        std::unique_ptr<SKvSdiFrameRecord> record;
    };
    struct Records {  // by m_mutex
        std::unique_ptr<SKvSdiFrameRecord> current;
        std::unique_ptr<SKvSdiFrameRecord> shown;
    };

    void ProbeHardware();
    [[nodiscard]] bool FailOpen(CKvString& error, const CKvString& text);
    [[nodiscard]] bool ConfigureSync(int signalFormat, int sync, SKvSdiConfig& config, CKvString& error);
    [[nodiscard]] bool CreateTargets(const std::uint32_t width, std::uint32_t height, int dataFormat);
    /// The ancillary record for the metadata's time code; false when there is none to send.
    [[nodiscard]] bool BuildTimeCodeRecord(const CKvMetadata& metadata, CKvSdiAncillaryRecord& record);
    [[nodiscard]] Slot& ChooseSlot();
    void FinishRendering();
    void DestroyTargets();

    CKvDisplayBlitter& m_blitter;
    CKvGLContext& m_context;
    IKvSdiDevice& m_device;

    std::array<std::unique_ptr<CKvGLRenderTarget>, 2> m_setA;  // stream 1, stream 2 (dual link)
    std::array<std::unique_ptr<CKvGLRenderTarget>, 2> m_setB;  // interlaced only: the next frame while a field waits
    bool m_interlaced = false;
    double m_signalRate = 0;
    bool m_pullDown = false;
    CKvString m_cadence{"2"};
    std::size_t m_cadencePosition = 0;
    bool m_fieldPending = false;

    std::uint32_t m_pendingPresents = 0;
    double m_lastLatency = 0;
    std::array<Slot, kSlotCount> m_slots;
    std::uint64_t m_pendingIssueTime = 0;

    mutable CKvMutex m_mutex;
    Records m_records;

    std::vector<int> m_supportedFormats;
    bool m_ancillaryInitialised = false;
    CKvString m_timeCodeSource;
    int m_timeCodeOffset = 0;
    bool m_hardwarePresent = false;
    bool m_hardwareAvailable = false;
    bool m_running = false;
};
