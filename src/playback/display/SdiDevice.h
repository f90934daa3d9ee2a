#pragma once

#include <array>
#include <cstdint>
#include <memory>

class CKvGLRenderTarget;

/// The configuration the output gives the board; what is not named here is left zero.
struct SKvSdiConfig {
    static constexpr std::uint32_t kVersion = 0x000119D8;  ///< 6616 bytes, version 1
    std::uint32_t version = kVersion;
    std::uint32_t fieldMask = 0;
    std::int32_t configType = 1;  ///< output
    std::int32_t signalFormat = 0;
    std::int32_t dataFormat = 0;  ///< the board's code
    std::int32_t flipQueueLength = 0;
    std::int32_t syncMode = 0;  ///< 0 genlock, 1 frame lock
    std::int32_t syncSource = 0;
    std::int32_t syncType = 0;
    std::int32_t syncDelay = 0;
    std::int32_t fullRange = 0;
};

/// The incoming sync the board detected.
struct SKvSdiSyncStatus {
    std::int32_t signalFormat = 0;
    std::int32_t syncSource = 0;
    std::int32_t syncType = 0;
};

/// One entry of the board's data-format list.
struct SKvSdiDataFormatEntry {
    std::int32_t code = 0;
    std::uint32_t flags = 0;  ///< bit 0: output
};

/// One present: a whole frame from set A, or two fields (field 0 from set A, field 1 from set B). Stream 2 of a
/// set is null for single-link formats.
struct SKvSdiPresent {
    bool fields = false;
    std::array<CKvGLRenderTarget*, 2> setA{};
    std::array<CKvGLRenderTarget*, 2> setB{};
    std::uint32_t query = 0;  ///< times the present's completion; 0 for the untimed presents of a frame
};

/// The size and version word of the ancillary time code record.
inline constexpr std::uint32_t kSdiAncillaryVersion = 0x000100D8;
/// The ancillary data record: 216 bytes sent with the next frame.
using CKvSdiAncillaryRecord = std::array<std::uint8_t, 216>;

/// The board under the SDI output: its driver's video-output functions, the OpenGL video-output extensions
/// and the ancillary data kit, each reached through one operation here. Codes follow the board's driver: 0 is
/// success, -108 means another application holds the output. Main thread, with the output's OpenGL context
/// current.
class IKvSdiDevice {
public:
    static constexpr std::int32_t kBusy = -108;
    virtual ~IKvSdiDevice() = default;

    /// Looks for a board that can send; false without one or on any failure. Asked once.
    [[nodiscard]] virtual bool Probe() = 0;
    /// The board's data format at `index`; false past the last.
    [[nodiscard]] virtual bool EnumDataFormat(std::uint32_t index, SKvSdiDataFormatEntry& entry) = 0;
    /// Whether the OpenGL driver offers the video-output present and frame buffer objects.
    [[nodiscard]] virtual bool HasVideoOutputExtensions() = 0;

    [[nodiscard]] virtual std::int32_t Open() = 0;
    virtual void CloseDevice() = 0;
    /// Non-zero while the board sends.
    [[nodiscard]] virtual std::int32_t IsRunning() = 0;
    virtual void Stop() = 0;
    /// Starts detecting the incoming sync; the milliseconds to wait before asking for the status.
    [[nodiscard]] virtual std::uint32_t DetectSync() = 0;
    [[nodiscard]] virtual SKvSdiSyncStatus GetSyncStatus() = 0;
    [[nodiscard]] virtual bool IsFrameLockCompatible(std::int32_t detected, std::int32_t signalFormat) = 0;
    [[nodiscard]] virtual std::int32_t SetConfig(const SKvSdiConfig& config) = 0;

    /// Binds the first video device to video slot 1 of the drawable (false when there is none), or unbinds it.
    [[nodiscard]] virtual bool BindVideoDevice(void* deviceContext, bool bind) = 0;
    /// The board's clock, nanoseconds.
    [[nodiscard]] virtual std::uint64_t GetVideoClock() = 0;
    virtual void Present(const SKvSdiPresent& present) = 0;
    [[nodiscard]] virtual std::uint32_t CreateQuery() = 0;
    virtual void DeleteQuery(std::uint32_t query) = 0;
    /// The completion time of the present the query timed, once it arrived.
    [[nodiscard]] virtual bool GetQueryResult(std::uint32_t query, std::uint64_t& completion) = 0;

    [[nodiscard]] virtual bool InitializeAncillary() = 0;
    virtual void ReleaseAncillary() = 0;
    /// Sends the record with the next frame.
    virtual void SendAncillary(const CKvSdiAncillaryRecord& record) = 0;
};

/// The device of this machine. No board driver exists here: it finds no board, so the output is never available.
[[nodiscard]] std::unique_ptr<IKvSdiDevice> CreateSystemSdiDevice();
