#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/TimeCode.h"
#include "media/plugins/DynamicModule.h"
#include "media/plugins/LoaderPlugInApi.h"

class CKvImageBuffer;
class CKvRenderQuality;

/// One copy of a loader plug-in module: loaded and initialised at construction, its entry points resolved.
/// The file API opens camera files and decodes their frames; the data API would decode frames held in memory.
/// A plug-in whose module does not load, lacks a required entry point or refuses to initialise offers neither
/// API (logged under "LoaderPlugIn"); it stays loaded, and callers test `HasFileApi`.
///
/// One copy serves one decoding thread at a time, unless it reports accelerator units: then it serves all.
class CKvLoaderPlugIn : public CKvDynamicModule {
public:
    explicit CKvLoaderPlugIn(const CKvString& modulePath);
    ~CKvLoaderPlugIn() override;

    [[nodiscard]] bool HasFileApi() const { return m_fileApi; }
    [[nodiscard]] bool HasDataApi() const { return m_dataApi; }
    /// Accelerator units the plug-in reported; 0 without an accelerator.
    [[nodiscard]] std::uint32_t GetAcceleratorUnits() const { return static_cast<std::uint32_t>(m_acceleratorUnits); }

    /// The plug-in's handle of an open file, with its concurrent decodes, frame count and rate; null without
    /// the file API or when it cannot open the file.
    [[nodiscard]] void* OpenFile(const CKvString& path, std::uint32_t& units, std::uint32_t& frameCount,
                                 double& frameRate);
    void CloseFile(void* file);
    /// The time code of a frame on the first or second time-code track; false when there is none.
    [[nodiscard]] bool GetTimeCode(void* file, std::uint32_t frame, bool secondTrack, CKvTimeCode& timeCode,
                                   bool& contiguous);
    /// Decodes a frame of an open file: the native representation when `keepNative`, else red-green-blue.
    /// Null with the reason in `error` when given.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> DecodeFileFrame(void* file, std::uint32_t frame, bool keepNative,
                                                                  const CKvRenderQuality* quality,
                                                                  const CKvString& settings, CKvString* error);
    /// Turns a frame handle into an image buffer and releases the handle, whatever the outcome.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> DecodeFrame(void* frame, bool keepNative,
                                                              const CKvRenderQuality* quality, CKvString* error);

    /// Decodes that this copy runs now (raised and lowered by the tickets of the plug-in loader).
    std::atomic<std::int32_t> inUse{0};
    /// Decodes this copy may run at once; 0 or 1 means one.
    std::uint32_t units = 0;

private:
    std::uint64_t m_acceleratorUnits = 0;
    bool m_fileApi = false;
    bool m_dataApi = false;
    KvexInitializeFn m_initialize = nullptr;
    KvexOpenFileFn m_openFile = nullptr;
    KvexCloseFileFn m_closeFile = nullptr;
    KvexGetTimeCodeFn m_getTimeCode = nullptr;
    KvexFrameFromFileFn m_frameFromFile = nullptr;
    KvexNewInstanceFn m_newInstance = nullptr;
    KvexDeleteInstanceFn m_deleteInstance = nullptr;
    KvexFrameFromDataFn m_frameFromData = nullptr;
    KvexGetFrameInfoFn m_getFrameInfo = nullptr;
    KvexGetPixelDataFn m_getPixelData = nullptr;
    KvexReleaseFrameFn m_releaseFrame = nullptr;
};
