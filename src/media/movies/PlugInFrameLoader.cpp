#include "media/movies/PlugInFrameLoader.h"

#include "core/File.h"
#include "core/Metadata.h"
#include "core/settings/Settings.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/LoaderThreadLimits.h"
#include "media/plugins/LoaderPlugInRegistry.h"

namespace {

constexpr const char* kSettingsPrefix = "Asset.R3D.";

/// One frame decoded on a ticket thread by the plug-in copy of the slot it holds.
class CKvPlugInTicket : public CKvFrameLoaderTicket {
public:
    CKvPlugInTicket(CKvPlugInFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality,
                    std::uint32_t frame, bool nonRgbAllowed)
        : CKvFrameLoaderTicket(loader, entry, std::move(quality)),
          m_plugIn(loader),
          m_frame(frame),
          m_nonRgbAllowed(nonRgbAllowed),
          m_slot(loader.AcquireSlot()) {}
    ~CKvPlugInTicket() override { Release(); }  // a ticket dropped before its read gives its copy back

protected:
    [[nodiscard]] bool ReadStage(CKvString& error) override {
        if (m_slot < 0) {
            error = "Could not open plug-in instance for thread 0";
            return false;
        }
        const auto slot = static_cast<std::uint32_t>(m_slot);
        void* file = m_plugIn.FileForSlot(slot);
        if (file == nullptr) {
            error = slot > 0 ? "Could not open additional file handle for thread " + CKvString::FromUInt(slot + 1)
                             : CKvString("Error opening file");
            Release();
            return false;
        }
        const CKvString settings = m_plugIn.UpdateSettings(GetEntry().GetMetadata());
        std::unique_ptr<CKvImageBuffer> frame = m_plugIn.PlugInForSlot(slot)->DecodeFileFrame(
            file, m_frame, m_nonRgbAllowed, &GetQuality(), settings, &error);
        Release();
        if (frame == nullptr) return false;
        SetResult(std::move(frame));
        return true;
    }

private:
    void Release() {
        if (m_slot >= 0) m_plugIn.ReleaseSlot(m_slot);
        m_slot = -1;
    }

    CKvPlugInFrameLoader& m_plugIn;  // the base holds the reference
    std::uint32_t m_frame;
    bool m_nonRgbAllowed;
    std::int32_t m_slot;
};

}  // namespace

CKvPlugInFrameLoader::CKvPlugInFrameLoader(CKvLoaderPlugIn& slotZero, const CKvString& path)
    : m_slotZero(slotZero), m_plugInPath(path) {
    AddTypeId<CKvPlugInFrameLoader>();
    m_guarded.slotPlugIns[0] = &slotZero;
    if (slotZero.units != 0) {
        m_threadDemand = slotZero.units;
    } else {
        m_slotCount = CKvLoaderPlugInRegistry::Instance().GetSlotCount(path);
        m_threadDemand = m_slotCount;
    }
    if (m_threadDemand != 0) CKvLoaderThreadLimits::Instance().AddThreadDemand(m_threadDemand);
}

CKvPlugInFrameLoader::~CKvPlugInFrameLoader() {
    const std::lock_guard lock(m_mutex);
    for (const auto& [slot, file] : m_guarded.slotFiles) {
        if (CKvLoaderPlugIn* plugIn = m_guarded.slotPlugIns[slot]) plugIn->CloseFile(file);
    }
    if (m_threadDemand != 0) CKvLoaderThreadLimits::Instance().RemoveThreadDemand(m_threadDemand);
}

CKvLoaderPlugIn* CKvPlugInFrameLoader::PlugInForSlot(std::uint32_t slot) const {
    const std::lock_guard lock(m_mutex);
    auto [it, inserted] = m_guarded.slotPlugIns.try_emplace(slot, nullptr);
    if (inserted) it->second = CKvLoaderPlugInRegistry::Instance().GetPlugInForFile(m_plugInPath, slot);
    return it->second;
}

void* CKvPlugInFrameLoader::FileForSlot(std::uint32_t slot) {
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_guarded.slotFiles.find(slot);
        if (it != m_guarded.slotFiles.end()) return it->second;
    }
    CKvLoaderPlugIn* plugIn = PlugInForSlot(slot);
    if (plugIn == nullptr) return nullptr;
    // Only the ticket that holds the slot opens its file, so no second open can race this one.
    std::uint32_t units = 0, count = 0;
    double rate = 0;
    void* file = plugIn->OpenFile(m_plugInPath, units, count, rate);
    if (file == nullptr) return nullptr;
    if (slot == 0) {
        m_fileUnits = units;
        SetFrameInfo(count, rate);
    }
    const std::lock_guard lock(m_mutex);
    m_guarded.slotFiles[slot] = file;
    return file;
}

CKvString CKvPlugInFrameLoader::UpdateSettings(const CKvMetadata& metadata) {
    const std::uint32_t checksum = metadata.GetChecksum(kSettingsPrefix);
    const std::lock_guard lock(m_mutex);
    if (m_guarded.settingsBuilt && checksum == m_guarded.settingsChecksum) return m_guarded.settingsText;
    CKvMetadata selected;
    selected.Merge(metadata, true, kSettingsPrefix);
    if (selected.GetCount() > 0) {
        CKvString text;
        CKvSettings document(&text, "values", true);
        ImportMetadata(document, selected, CKvString(), kSettingsPrefix);
        if (document.Save(false)) m_guarded.settingsText = text;
    }
    m_guarded.settingsBuilt = true;
    m_guarded.settingsChecksum = checksum;
    return m_guarded.settingsText;
}

bool CKvPlugInFrameLoader::OpenFile(const CKvString& path, const CKvRenderQuality* /*quality*/) {
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return false;
    if (file.UpdateTimes()) SetFileTimes(file.CreationTime(), file.ModificationTime());
    file.Close();
    return FileForSlot(0) != nullptr;
}

std::unique_ptr<CKvFrameBuffer> CKvPlugInFrameLoader::ReadFrameDirect(CKvFrameCacheEntry& entry,
                                                                      const CKvRenderQuality& quality,
                                                                      const CKvMovieFrameRequest& request,
                                                                      CKvString& error) {
    // Files that decode in parallel go through tickets.
    void* file = FileForSlot(0);
    if (file == nullptr || m_fileUnits >= 2 || m_slotCount >= 2 || m_slotZero.units >= 2) return nullptr;
    const CKvString settings = UpdateSettings(entry.GetMetadata());
    return m_slotZero.DecodeFileFrame(file, request.frame, request.nonRgbAllowed, &quality, settings, &error);
}

std::unique_ptr<CKvFrameLoaderTicket> CKvPlugInFrameLoader::CreateFrameTicket(
    CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality>& quality, const CKvMovieFrameRequest& request,
    CKvString& /*error*/) {
    return std::make_unique<CKvPlugInTicket>(*this, entry, std::move(quality), request.frame, request.nonRgbAllowed);
}

std::uint32_t CKvPlugInFrameLoader::SlotZeroUnits() const {
    return m_slotZero.units != 0 ? m_slotZero.units : m_fileUnits;
}

std::int32_t CKvPlugInFrameLoader::AcquireSlot() {
    for (std::uint32_t slot = 0; slot < SlotLimit(); ++slot) {
        CKvLoaderPlugIn* plugIn = PlugInForSlot(slot);
        if (plugIn == nullptr) break;
        // Slot 0 takes as many decodes as `CanStartTicket` lets start: a file that allows several at once shares
        // its first copy even when the plug-in itself names no units.
        if ((slot == 0 ? SlotZeroUnits() : plugIn->units) > 1) {
            plugIn->inUse.fetch_add(1);
            return static_cast<std::int32_t>(slot);
        }
        std::int32_t idle = 0;
        if (plugIn->inUse.compare_exchange_strong(idle, 1)) return static_cast<std::int32_t>(slot);
    }
    return -1;
}

void CKvPlugInFrameLoader::ReleaseSlot(std::int32_t slot) {
    if (CKvLoaderPlugIn* plugIn = PlugInForSlot(static_cast<std::uint32_t>(slot))) plugIn->inUse.fetch_sub(1);
}

bool CKvPlugInFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    const std::uint32_t units = SlotZeroUnits();
    if (units != 0) return m_slotZero.inUse.load() < static_cast<std::int32_t>(units);
    if (m_slotCount == 0) return m_slotZero.inUse.load() == 0;
    for (std::uint32_t slot = 0; slot < m_slotCount; ++slot) {
        const CKvLoaderPlugIn* plugIn = PlugInForSlot(slot);
        if (plugIn == nullptr) break;
        if (plugIn->inUse.load() == 0) return true;
    }
    return false;
}
