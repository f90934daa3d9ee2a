#include "media/plugins/LoaderPlugInRegistry.h"

#include <algorithm>

#include "core/FileFinder.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "platform/Machine.h"

namespace {

/// The kind of file a plug-in serves, by extension: ".rdc" files are served as ".r3d" ones.
CKvString PlugInExtension(const CKvString& path) {
    CKvString extension = GetFrameFileExtension(path);
    if (extension.EqualsNoCase(".rdc")) extension = ".r3d";
    return extension;
}

}  // namespace

CKvLoaderPlugInRegistry& CKvLoaderPlugInRegistry::Instance() {
    static CKvLoaderPlugInRegistry registry;
    return registry;
}

void CKvLoaderPlugInRegistry::SetModuleFolder(const CKvString& folder) {
    const std::lock_guard lock(m_mutex);
    m_guarded.folder = folder;
    m_guarded.scanned = false;
    m_guarded.moduleFiles.clear();
    m_guarded.slotsByExtension.clear();
}

void CKvLoaderPlugInRegistry::ScanModules() {
    if (m_guarded.scanned) return;
    m_guarded.scanned = true;
    CKvString folder = m_guarded.folder.IsEmpty() ? GetProgramFolder() : m_guarded.folder;
    if (!folder.EndsWith("/")) folder += "/";
    CKvFileFinder finder(folder + "cmt*.kvf", false);
    while (finder.Next()) {
        if (finder.IsDotEntry() || finder.IsFolder()) continue;
        const CKvString path = finder.GetPath();
        if (path.EndsWith("cmt0.kvf", false)) continue;
        m_guarded.moduleFiles.push_back(path);
    }
}

CKvLoaderPlugIn* CKvLoaderPlugInRegistry::GetPlugInForFile(const CKvString& path, std::uint32_t slot) {
    const CKvString extension = PlugInExtension(path);
    const std::lock_guard lock(m_mutex);
    auto& slots = m_guarded.slotsByExtension[extension];
    for (const Slot& entry : slots)
        if (entry.slot == slot) return entry.plugIn;
    if (!slots.empty() && slots.front().plugIn->GetAcceleratorUnits() != 0) return slots.front().plugIn;
    if (!extension.EqualsNoCase(".r3d")) return nullptr;
    ScanModules();
    if (slot >= m_guarded.moduleFiles.size()) return nullptr;
    auto plugIn = std::make_unique<CKvLoaderPlugIn>(m_guarded.moduleFiles[slot]);
    CKvLoaderPlugIn* served = plugIn.get();
    m_guarded.loaded.push_back(std::move(plugIn));
    slots.insert(std::upper_bound(slots.begin(), slots.end(), slot,
                                  [](std::uint32_t s, const Slot& entry) { return s < entry.slot; }),
                 Slot{slot, served});
    return served;
}

std::uint32_t CKvLoaderPlugInRegistry::GetSlotCount(const CKvString& path) {
    if (!PlugInExtension(path).EqualsNoCase(".r3d")) return 0;
    const std::lock_guard lock(m_mutex);
    ScanModules();
    return std::min<std::uint32_t>(static_cast<std::uint32_t>(m_guarded.moduleFiles.size()),
                                   std::max(platform::ProcessorCount(), 1u));
}
