// Opening composition and playlist files, and replacing the player's composition.

#include <algorithm>
#include <unordered_map>

#include "composition/Composition.h"
#include "composition/CompositionPlayer.h"
#include "composition/CompositionSwap.h"
#include "composition/CompositionText.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/PathOps.h"
#include "timeline/Timeline.h"
#include "timeline/commandline/PlaylistComposition.h"

namespace {

std::unique_ptr<CKvError> PathEntry(const char* literal, const CKvString& path) {
    return std::make_unique<CKvError>(Tr(literal), path, 0, 0, EKvSeverity::Error);
}

}  // namespace

bool KvReadWholeFile(const CKvString& path, CKvString& text, std::unique_ptr<CKvError>& report) {
    if (LoadFromFile(text, path, true)) return true;
    report = PathEntry("$$$/Errors/UnableToOpenCompositionFile=Unable to open composition file", path);
    return false;
}

bool CKvComposition::OpenFile(CKvString path, bool replace, std::unique_ptr<CKvError>& report,
                              const SKvCompositionReadOptions& options) {
    report.reset();
    path.NormalizePath();
    CKvString text;
    if (!KvReadWholeFile(path, text, report)) return false;
    if (path.EndsWith(CKvString(".kvpl"), false)) {
        // Appending keeps the rate; only a replacing playlist may take the rate of its first movie.
        const double rate = m_player ? m_player->GetBaseFrameRate() : m_frameRate;
        if (!WritePlaylistComposition(text, text, rate, !replace, false)) {
            report = PathEntry("$$$/Errors/ErrorWhileParsingKVPLFile=Error while parsing KVPL file", path);
            return false;
        }
    }
    SKvCompositionReadOptions read = options;
    read.sourceName = path;
    return Load(text, replace, report, read);
}

namespace {

/// An identifier that names something: the all-zero one is what every source without an identifier carries.
bool Identifies(const CKvGuid& guid) {
    const auto& tail = guid.GetData4();
    return guid.GetData1() != 0 || guid.GetData2() != 0 || guid.GetData3() != 0 ||
           std::any_of(tail.begin(), tail.end(), [](std::uint8_t byte) { return byte != 0; });
}

/// The reels and sound files of a composition by GUID text, for a composition read in its place. Sources without
/// an identifier are left out: shared by a zero identifier, every shot would take the first of them.
void CollectReusable(const CKvComposition& composition, CKvReelReuseMap& reels,
                     std::unordered_map<CKvString, CKvRef<IKvSoundFile>>& sounds) {
    for (std::int32_t t = 0; t < composition.GetTimelineCount(); ++t) {
        CKvTimeline& timeline = *composition.GetTimeline(t);
        const CKvReelTable& table = *timeline.GetReelTable();
        for (std::size_t r = 0; r < table.GetCount(); ++r) {
            const CKvRef<CKvTimelineReel>& reel = table.GetEntry(r)->reel;
            if (reel && Identifies(reel->GetGuid())) reels.try_emplace(reel->GetGuid().ToText(), reel);
        }
        for (const CKvRef<IKvSoundFile>& sound : timeline.GetSoundSources().sources)
            if (sound && Identifies(sound->GetGuid())) sounds.try_emplace(sound->GetGuid().ToText(), sound);
    }
}

}  // namespace

bool KvLoadComposition(IKvCompositionPlayer& player, const CKvString& text, const CKvString& sourceName,
                       std::unique_ptr<CKvError>& report, bool reuseSources, IKvSoundFileOpener* soundOpener) {
    // The text is read into a composition of its own first; the open work goes only once that has succeeded.
    CKvReelReuseMap reels;
    std::unordered_map<CKvString, CKvRef<IKvSoundFile>> sounds;
    if (reuseSources && player.GetComposition()) CollectReusable(*player.GetComposition(), reels, sounds);
    SKvCompositionReadOptions options;
    options.sourceName = sourceName;
    options.reelReuse = &reels;
    options.soundReuse = &sounds;
    options.soundOpener = soundOpener;

    player.BeginReplacement();
    auto fresh = CKvRef<CKvComposition>::Adopt(new CKvComposition(&player));
    const bool read = fresh->Load(text, true, report, options);
    if (read) {
        CKvMutexLock lock(&player.GetPositionMutex());
        player.InstallComposition(fresh);
        fresh->PropagateFrameRate(player.GetBaseFrameRate());
        fresh->NotifyPlayheadsChanged();
    }
    player.EndReplacement();
    return read;
}
