#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/String.h"
#include "media/plugins/LoaderPlugIn.h"

/// The process's loader plug-ins. The program folder holds numbered copies of a plug-in module, "cmt*.kvf"
/// ("cmt0.kvf" aside); the n-th file found serves decoding thread slot n, so that threads decode in parallel
/// through separate copies. Plug-ins load on first demand and stay loaded to the end of the process. Safe from
/// any thread. No plug-in is chosen by codec: compressed AVI and QuickTime go to the movie host.
class CKvLoaderPlugInRegistry {
public:
    [[nodiscard]] static CKvLoaderPlugInRegistry& Instance();

    /// The plug-in that serves the file's kind (".r3d"; ".rdc" counts as ".r3d") at a thread slot; a plug-in
    /// with accelerator units serves every slot from its first copy. Null for other kinds and for slots beyond
    /// the module files. The registry keeps ownership.
    [[nodiscard]] CKvLoaderPlugIn* GetPlugInForFile(const CKvString& path, std::uint32_t slot);
    /// For ".r3d" and ".rdc" files, the smaller of the module files and the processors; 0 for others.
    [[nodiscard]] std::uint32_t GetSlotCount(const CKvString& path);

    /// Where the module files are looked for; the program folder unless set. Forgets the scan, not the plug-ins
    /// already loaded (tests).
    void SetModuleFolder(const CKvString& folder);

private:
    CKvLoaderPlugInRegistry() = default;
    /// Finds the module files once; by m_mutex.
    void ScanModules();

    struct Slot {
        std::uint32_t slot;
        CKvLoaderPlugIn* plugIn;
    };
    struct NoCaseLess {
        bool operator()(const CKvString& a, const CKvString& b) const { return a.CompareNoCase(b.GetText()) < 0; }
    };

    std::mutex m_mutex;
    struct Guarded {                                                          // by m_mutex
        std::vector<std::unique_ptr<CKvLoaderPlugIn>> loaded;                 // in order of loading
        std::map<CKvString, std::vector<Slot>, NoCaseLess> slotsByExtension;  // each sorted by slot
        std::vector<CKvString> moduleFiles;
        bool scanned = false;
        CKvString folder;  // empty: the program folder
    } m_guarded;
};
