#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "media/movies/VideoFrameLoader.h"

class CKvLoaderPlugIn;
class CKvMetadata;

/// The frame source of a file that a loader plug-in decodes (".r3d", ".rdc"). Each decoding thread slot has a
/// plug-in copy and a file opened through it, so tickets decode in parallel; a plug-in that runs several
/// decodes at once serves them all from slot 0. The clip's "Asset.R3D." properties go to the plug-in as its
/// decode settings.
class CKvPlugInFrameLoader : public CKvVideoFrameLoader {
public:
    /// Serves the file through the plug-in of slot 0 (from the registry), which must offer the file API.
    explicit CKvPlugInFrameLoader(CKvLoaderPlugIn& slotZero, const CKvString& path);

    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;

    /// The settings document built from the entry's "Asset.R3D." properties, rebuilt when they changed.
    [[nodiscard]] CKvString UpdateSettings(const CKvMetadata& metadata);
    /// The plug-in's handle of the file for a slot, opened on first use; null when there is no plug-in there or
    /// it cannot open the file.
    [[nodiscard]] void* FileForSlot(std::uint32_t slot);
    [[nodiscard]] CKvLoaderPlugIn* PlugInForSlot(std::uint32_t slot) const;
    /// Takes the first free plug-in copy (or one that runs several decodes): its slot, or -1 when none is free.
    [[nodiscard]] std::int32_t AcquireSlot();
    void ReleaseSlot(std::int32_t slot);

    [[nodiscard]] std::uint32_t GetSlotCount() const { return m_slotCount; }
    [[nodiscard]] std::uint32_t GetFileUnits() const { return m_fileUnits; }

protected:
    ~CKvPlugInFrameLoader() override;
    [[nodiscard]] bool OpenFile(const CKvString& path, const CKvRenderQuality* quality) override;
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> ReadFrameDirect(CKvFrameCacheEntry& entry,
                                                                  const CKvRenderQuality& quality,
                                                                  const CKvMovieFrameRequest& request,
                                                                  CKvString& error) override;
    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateFrameTicket(CKvFrameCacheEntry& entry,
                                                                          std::unique_ptr<CKvRenderQuality>& quality,
                                                                          const CKvMovieFrameRequest& request,
                                                                          CKvString& error) override;

private:
    /// Walks are bounded by the slots the file may use (one at least).
    [[nodiscard]] std::uint32_t SlotLimit() const { return m_slotCount > 0 ? m_slotCount : 1; }
    /// Decodes the first copy may run at once: the plug-in's own count, else what the file allows; 0 when neither
    /// says.
    [[nodiscard]] std::uint32_t SlotZeroUnits() const;

    CKvLoaderPlugIn& m_slotZero;  // the registry keeps every plug-in to the end of the process
    const CKvString m_plugInPath;
    std::uint32_t m_fileUnits = 0;     // concurrent decodes the file allows, as slot 0's open said
    std::uint32_t m_slotCount = 0;     // plug-in copies for the file; 0 when the plug-in serves several itself
    std::uint32_t m_threadDemand = 0;  // ticket threads asked of the limits, given back at the end

    mutable std::mutex m_mutex;
    struct Guarded {  // by m_mutex
        std::map<std::uint32_t, CKvLoaderPlugIn*> slotPlugIns;
        std::map<std::uint32_t, void*> slotFiles;
        CKvString settingsText;
        std::uint32_t settingsChecksum = 0;
        bool settingsBuilt = false;
    };
    mutable Guarded m_guarded;
};
