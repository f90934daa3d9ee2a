#include "panels/browsers/desktop/DirectoryScanJob.h"

#include <cstdio>
#include <thread>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "platform/Listing.h"

namespace {

// Each finished folder listing pauses, so that a deep tree does not saturate a processor.
constexpr std::chrono::milliseconds kPauseAfterFolder{1};

CKvString WithSlash(const CKvString& folder) {
    return folder.IsEmpty() || folder.EndsWith("/") ? folder : folder + "/";
}

}  // namespace

CKvDirectoryScanJob::CKvDirectoryScanJob() : CKvThread("EnumerateDirTree") {}

CKvDirectoryScanJob::~CKvDirectoryScanJob() {
    RequestStop();
    Wait();
}

void CKvDirectoryScanJob::Start(const CKvString& folder, std::int32_t depth, const CKvString& filePatterns,
                                const CKvString& folderPatterns) {
    Begin(folder, depth, filePatterns, folderPatterns, false);
}

void CKvDirectoryScanJob::StartAfresh(const CKvString& folder, std::int32_t depth, const CKvString& filePatterns,
                                      const CKvString& folderPatterns) {
    Begin(folder, depth, filePatterns, folderPatterns, true);
}

void CKvDirectoryScanJob::Begin(const CKvString& folder, std::int32_t depth, const CKvString& filePatterns,
                                const CKvString& folderPatterns, bool clearFirst) {
    RequestStop();
    Wait();
    m_clearRequest = false;
    m_clearFirst = clearFirst;
    if (clearFirst) m_count.store(0, std::memory_order_release);  // the old entries are as good as gone
    m_depth = depth;
    m_folder = WithSlash(folder);
    m_filePatterns = filePatterns;
    m_folderPatterns = folderPatterns.IsEmpty() ? filePatterns : folderPatterns;
    m_takeCameraFolders =
        CKvEnvironment::Instance().GetUserSettings().GetOrInitBool("Application.FileFormats.EnableExperimental", false);
    {
        std::lock_guard lock(m_mutex);
        m_guarded.errors.clear();
    }
    (void)CKvThread::Start();
}

void CKvDirectoryScanJob::ClearInBackground() {
    RequestStop();
    Wait();
    m_clearRequest = true;
    (void)CKvThread::Start();
}

CKvString CKvDirectoryScanJob::GetStatusText() const {
    std::lock_guard lock(m_mutex);
    return m_guarded.statusText;
}

std::vector<CKvString> CKvDirectoryScanJob::GetErrors() const {
    std::lock_guard lock(m_mutex);
    return m_guarded.errors;
}

std::vector<const CKvReelSequence*> CKvDirectoryScanJob::GetEntryPointers() const {
    std::vector<const CKvReelSequence*> pointers;
    pointers.reserve(m_entries.size());
    for (const auto& entry : m_entries) pointers.push_back(entry.get());
    return pointers;
}

void CKvDirectoryScanJob::PrintProgress() {
    if (!IsRunning()) return;
    char line[80];
    std::snprintf(line, sizeof line, "%c [%08zu] %s", (m_printCounter++ & 1) ? '_' : '.', GetCount(),
                  GetStatusText().GetText());
    std::printf("%s\r", line);
    std::fflush(stdout);
}

void CKvDirectoryScanJob::SetStatusText(const CKvString& text) {
    std::lock_guard lock(m_mutex);
    m_guarded.statusText = text;
}

void CKvDirectoryScanJob::AddError(const CKvString& text) {
    std::lock_guard lock(m_mutex);
    m_guarded.errors.push_back(text);
}

void CKvDirectoryScanJob::AddEntry(const CKvString& path, std::int64_t created, std::int64_t modified) {
    auto entry = std::make_unique<CKvReelSequence>(path);
    entry->SetFileTimes(created, modified);
    m_entries.push_back(std::move(entry));
    m_count.store(m_entries.size(), std::memory_order_release);
}

void CKvDirectoryScanJob::Run() {
    if (m_clearRequest || m_clearFirst) {
        m_entries.clear();
        m_count.store(0, std::memory_order_release);
        if (m_clearRequest) return;
    }
    m_visited.clear();
    OnScanStarted();
    // The network places are the mounts that the folder tree lists; "//" holds no files (the system reads it as
    // the root folder).
    if (m_folder == "//") {
        OnScanFinished();
        return;
    }
    platform::PathFacts facts;
    if (platform::QueryPath(m_folder.Str(), facts)) m_visited.emplace(facts.device, facts.inode);
    ScanFolder(m_folder, m_depth);
    OnScanFinished();
}

void CKvDirectoryScanJob::ScanFolder(const CKvString& folder, std::int32_t depth) {
    static const CKvString enumerating = CKvDictionary::Instance().Translate(
        CKvString("$$$/Desktop/FileFindingStatus/Labels/Enumerating=Enumerating files in "));
    SetStatusText(enumerating + folder);
    std::vector<platform::FolderEntryFacts> entries;
    if (const platform::Status listed = platform::ListFolderWithFacts(folder.Str(), entries); !listed) {
        AddError(CKvString(listed.message));
        std::this_thread::sleep_for(kPauseAfterFolder);
        return;
    }
    for (const auto& entry : entries) {
        if (IsStopRequested()) return;
        if (entry.name.empty() || entry.name[0] == '.') continue;  // hidden
        const CKvString name(entry.name);
        const CKvString path = folder + name;
        const platform::PathFacts& facts = entry.facts;
        if (facts.kind == platform::EEntryKind::Folder) {
            if (m_takeCameraFolders && name.EndsWith(".RDC", false))
                AddEntry(path, facts.creationTime, facts.modificationTime);
            if (depth != 0 && name.MatchesWildcards(m_folderPatterns) &&
                m_visited.emplace(facts.device, facts.inode).second) {
                ScanFolder(path + "/", depth - 1);
                SetStatusText(enumerating + folder);
            }
        } else if (facts.kind == platform::EEntryKind::File && name.MatchesWildcards(m_filePatterns)) {
            AddEntry(path, facts.creationTime, facts.modificationTime);
        }
    }
    std::this_thread::sleep_for(kPauseAfterFolder);
}
