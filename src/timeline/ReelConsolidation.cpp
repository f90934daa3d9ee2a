#include "timeline/ReelConsolidation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "core/FileCopy.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "media/assets/ReelTable.h"
#include "media/reels/Reel.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

// Files go through the framework's block copy 16 MiB at a time.
constexpr std::uint32_t kCopyBlockSize = 0x1000000;
constexpr int kPathElements = 10;

CKvString ReasonOf(int error) {
    return CKvString(error != 0 ? std::strerror(error) : "the copy does not match its source");
}

CKvString WithSlash(CKvString folder) {
    if (!folder.IsEmpty() && !folder.EndsWith("/")) folder += "/";
    return folder;
}

// The files of a reel: a sequence's frames in their sorted order, or the movie file itself.
std::vector<CKvString> FilesOf(const CKvAsset& asset) {
    std::vector<CKvString> files;
    if (CKvReel* reel = asset.GetReel()) {
        const std::uint32_t count = reel->GetSequenceCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            if (const CKvReelSequence* entry = reel->GetSequence(i)) files.push_back(entry->GetPath());
        }
    } else if (asset.GetKind() == EAssetKind::VideoFile && FileExists(asset.GetPath(), true)) {
        files.push_back(asset.GetPath());
    }
    return files;
}

}  // namespace

CKvString CKvReelConsolidation::ExpandPathElements(const CKvString& path, const CKvString& subfolderTemplate) {
    CKvString drive, folder, name, extension;
    SplitPath(path, &drive, &folder, &name, &extension);
    std::vector<CKvString> elements{name};
    std::vector<CKvString> folders;
    CKvString rest = folder;
    CKvString piece;
    while (rest.NextToken("/", piece)) {
        if (!piece.IsEmpty()) folders.push_back(piece);
    }
    elements.insert(elements.end(), folders.rbegin(), folders.rend());
    if (!drive.IsEmpty()) {
        drive.ReplaceChar(':', '-');
        elements.push_back(drive);
    }
    CKvString result = subfolderTemplate;
    for (int n = 0; n < kPathElements; ++n) {
        const CKvString token = "{Src.Pathelement." + CKvString::FromInt(n) + "}";
        const auto at = static_cast<std::size_t>(n);
        result.Replace(token, at < elements.size() ? elements[at] : CKvString(), false);
    }
    return result;
}

CKvReelConsolidation::CKvReelConsolidation(const CKvReelTable& table, const CKvString& baseFolder,
                                           const CKvString& subfolderTemplate) {
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        const CKvTimelineReel& reel = *table.GetEntry(i)->reel;
        const CKvAsset* asset = reel.GetAsset();
        if (asset == nullptr || asset->GetKind() == EAssetKind::SolidColor ||
            asset->GetKind() == EAssetKind::Placeholder)
            continue;
        std::vector<CKvString> files = FilesOf(*asset);
        if (files.empty()) continue;
        const CKvString source = asset->GetReel() != nullptr ? asset->GetReel()->GetPath() : asset->GetPath();
        m_reels.push_back(SReel{reel.GetPath(), source, std::move(files), CKvString()});
    }
    PlaceFolders(baseFolder, subfolderTemplate);
}

void CKvReelConsolidation::PlaceFolders(const CKvString& baseFolder, const CKvString& subfolderTemplate) {
    const CKvString base = WithSlash(baseFolder);
    // The file names each folder receives in this run: a reel that would replace another reel's file goes into a
    // numbered folder inside it instead, so that every reel of the new timeline shows its own pictures.
    std::map<CKvString, std::set<CKvString>> claimed;
    for (SReel& reel : m_reels) {
        CKvString folder = base + ExpandPathElements(reel.source, subfolderTemplate);
        folder.NormalizePath();
        folder = WithSlash(folder);
        const auto collides = [&](const CKvString& at) {
            const auto names = claimed.find(at);
            if (names == claimed.end()) return false;
            return std::any_of(reel.files.begin(), reel.files.end(),
                               [&](const CKvString& file) { return names->second.count(GetFileName(file)) != 0; });
        };
        CKvString chosen = folder;
        for (int n = 2; collides(chosen); ++n) chosen = folder + CKvString::FromInt(n) + "/";
        for (const CKvString& file : reel.files) claimed[chosen].insert(GetFileName(file));
        reel.folder = chosen;
    }
}

std::uint32_t CKvReelConsolidation::GetReelsToCopy() const {
    return m_firstPassDone ? GetFailedReels() : static_cast<std::uint32_t>(m_reels.size());
}

std::uint32_t CKvReelConsolidation::GetFilesToCopy() const {
    if (m_firstPassDone) return static_cast<std::uint32_t>(m_failures.size());
    std::uint32_t files = 0;
    for (const SReel& reel : m_reels) files += static_cast<std::uint32_t>(reel.files.size());
    return files;
}

std::uint32_t CKvReelConsolidation::GetFailedReels() const {
    std::set<std::uint32_t> reels;
    for (const SFailure& failure : m_failures) reels.insert(failure.reel);
    return static_cast<std::uint32_t>(reels.size());
}

double CKvReelConsolidation::GetProgress() const {
    const std::uint32_t files = GetFilesInPass();
    return files > 1 ? double(GetFileNumber()) / double(files - 1) : 0.0;
}

CKvReelConsolidation::EPass CKvReelConsolidation::RunPass(const std::atomic<bool>& stop) {
    // The work of this pass: every file of every reel first, the failed ones after.
    std::vector<SFailure> work;
    if (m_firstPassDone) {
        work = std::move(m_failures);
    } else {
        for (std::uint32_t r = 0; r < m_reels.size(); ++r)
            for (std::uint32_t f = 0; f < m_reels[r].files.size(); ++f) work.push_back(SFailure{r, f, CKvString()});
    }
    m_firstPassDone = true;
    m_failures.clear();
    m_fileNumber = 0;
    m_filesInPass = static_cast<std::uint32_t>(work.size());
    std::int64_t folderOf = -1;  // the reel whose folder was made last
    bool folderMade = false;
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (stop.load()) {
            // What was not tried stays to do.
            m_failures.insert(m_failures.end(), work.begin() + static_cast<std::ptrdiff_t>(i), work.end());
            return EPass::Stopped;
        }
        SFailure item = work[i];
        const SReel& reel = m_reels[item.reel];
        m_fileNumber = static_cast<std::uint32_t>(i);
        if (folderOf != item.reel) {
            folderOf = item.reel;
            errno = 0;
            folderMade = CreateFolderPath(reel.folder);
        }
        if (!folderMade) {
            item.message = "Cannot create the folder " + reel.folder + ": " + ReasonOf(errno);
            m_failures.push_back(item);
            continue;
        }
        const CKvString& source = reel.files[item.file];
        if (!CopyFileIntoPlace(source, reel.folder + GetFileName(source), kCopyBlockSize, m_verify, item.message))
            m_failures.push_back(item);
    }
    return m_failures.empty() ? EPass::Completed : EPass::NotCompleted;
}

std::unique_ptr<CKvTimeline> CKvReelConsolidation::BuildTimeline(const CKvTimeline& source) const {
    std::unique_ptr<CKvTimeline> copy = CKvTimeline::CopyConstruct(source, false, true, 0);
    // By the reel's name, unique in its table: reels read from older files may all carry the empty GUID.
    std::map<CKvString, CKvString> newPaths;
    for (const SReel& reel : m_reels) newPaths[reel.name] = reel.folder + GetFileName(reel.source);
    CKvReelTable* table = copy->GetReelTable();
    for (std::int32_t t = 0; t < copy->GetTrackCount(); ++t) {
        CKvTrack& track = *copy->GetTrack(t);
        if (track.GetKind() != EKvClipKind::Shot) continue;
        for (std::int32_t c = 0; c < track.GetClipCount(); ++c) {
            auto* shot = dynamic_cast<CKvShotClip*>(track.GetClip(c));
            if (shot == nullptr || shot->GetReel() == nullptr) continue;
            const auto found = newPaths.find(shot->GetReel()->GetPath());
            if (found == newPaths.end()) continue;
            if (CKvTimelineReel* reel = table->OpenMovie(found->second, true))
                shot->SetReel(CKvRef<CKvTimelineReel>::Retain(reel), false);
        }
    }
    return copy;
}
