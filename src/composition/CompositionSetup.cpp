#include "composition/CompositionSetup.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include "composition/Composition.h"
#include "composition/CompositionPlayer.h"
#include "composition/CompositionText.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/FileFinder.h"
#include "core/settings/ObservableSettings.h"
#include "media/assets/ReelTable.h"
#include "media/reels/MediaPathInfo.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"

namespace {

/// The players of the set-ups still building, once for each.
struct SKvRunningSetups {
    std::mutex mutex;
    std::condition_variable ended;
    std::multiset<const IKvCompositionPlayer*> players;
};

SKvRunningSetups& RunningSetups() {
    // Never destroyed: a set-up thread that nobody waits for may still be ending while the program exits.
    static auto* const running = new SKvRunningSetups;
    return *running;
}

void EndSetupOf(const IKvCompositionPlayer* player) {
    SKvRunningSetups& running = RunningSetups();
    {
        const std::lock_guard lock(running.mutex);
        running.players.erase(running.players.find(player));
    }
    running.ended.notify_all();
}

}  // namespace

void KvWaitForCompositionSetups(const IKvCompositionPlayer& player) {
    SKvRunningSetups& running = RunningSetups();
    std::unique_lock lock(running.mutex);
    running.ended.wait(lock, [&] { return running.players.count(&player) == 0; });
}

CKvCompositionSetup::CKvCompositionSetup(CKvRef<CKvComposition> requesting, const CKvString& path,
                                         const CKvString& name, bool standStill)
    : CKvThread("PlaybackEngine TimeLineSetup"),
      m_requesting(std::move(requesting)),
      m_player(m_requesting->GetPlayer()),
      m_baseRate(m_player ? m_player->GetBaseFrameRate() : m_requesting->GetFrameRate()),
      m_path(path),
      m_name(name),
      m_standStill(standStill),
      m_private(CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr))) {
    // The private composition has no player, but reads playlists at the player's rate.
    m_private->SetFrameRate(m_baseRate);
}

CKvCompositionSetup::~CKvCompositionSetup() {
    RequestStop();
    Wait();
}

CKvRef<CKvCompositionSetup> CKvCompositionSetup::Start(CKvRef<CKvComposition> requesting, const CKvString& path,
                                                       const CKvString& name, bool standStill) {
    if (!requesting) return nullptr;
    auto setup =
        CKvRef<CKvCompositionSetup>::Adopt(new CKvCompositionSetup(std::move(requesting), path, name, standStill));
    // The worker keeps the set-up (and with it both compositions) alive until the body has finished.
    setup->SetOwner(CKvRef<CKvSharedObject>(setup));
    if (setup->m_player) {
        const std::lock_guard lock(RunningSetups().mutex);
        RunningSetups().players.insert(setup->m_player);
    }
    if (!setup->CKvThread::Start()) {
        if (setup->m_player) EndSetupOf(setup->m_player);
        return nullptr;
    }
    return setup;
}

bool StartCompositionSetup(CKvRef<CKvComposition> requesting, const CKvString& path, const CKvString& name,
                           bool standStill) {
    return static_cast<bool>(CKvCompositionSetup::Start(std::move(requesting), path, name, standStill));
}

namespace {

std::unique_ptr<CKvError> SetupError(const char* literal) {
    return std::make_unique<CKvError>(Tr(literal), EKvSeverity::Error);
}

}  // namespace

void CKvCompositionSetup::BuildReelTimeline() {
    const CKvMediaPathInfo info(m_path);
    std::unique_ptr<CKvReel> reel;
    if (info.GetKind() == EMediaKind::Movie || info.GetKind() == EMediaKind::FhgFrame) {
        auto sequence = std::make_unique<CKvReelSequence>(m_path);
        reel = std::make_unique<CKvReel>(m_path, sequence->GetKind());
        reel->AddSequence(std::move(sequence));
    } else {
        // Every file of the folder whose name pattern is the path's, in listing order.
        CKvString search = info.GetFolder() + info.GetPattern();
        const int hash = search.FindChar('#', info.GetFolder().GetLength());
        if (hash >= 0) {
            search = search.Left(hash) + "*" + search.Mid(hash + 1);
            search.RemoveChars(CKvString("#"));
        }
        CKvFileFinder finder(search, false);
        while (finder.Next()) {
            if (finder.IsDotEntry() || finder.IsFolder()) continue;
            auto sequence = std::make_unique<CKvReelSequence>(finder.GetPath());
            const CKvMediaPathInfo entry(finder.GetPath());
            const bool still =
                sequence->GetKind() == EMediaKind::Still || sequence->GetKind() == EMediaKind::NumberedStill;
            if (!still || !IsSameFilePath(entry.GetPattern(), info.GetPattern())) continue;
            if (!reel) reel = std::make_unique<CKvReel>(info.GetFolder() + info.GetPattern(), sequence->GetKind());
            reel->AddSequence(std::move(sequence));
        }
    }
    if (!reel) {
        CKvString message = Tr("$$$/Errors/NoPicturesForSetup=No pictures were found for");
        message += CKvString(" ") + m_path;
        m_report = std::make_unique<CKvError>(message, m_path, 0, 0, EKvSeverity::Error);
        m_failed = true;
        return;
    }
    reel->SetComplete(true);

    auto timeline = std::make_unique<CKvTimeline>(m_baseRate);
    CKvTimeline& built = *timeline;
    m_private->InsertTimeline(std::move(timeline), m_private->GetTimelineCount() - 1);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    CKvTrack& shots = *track;
    built.AddTrack(std::move(track));
    CKvTimelineReel* timelineReel = built.GetReelTable()->GetReelForSequence(*reel);
    if (!timelineReel) {
        m_report = SetupError(
            "$$$/Errors/InternalErrorWhileConstructingReelFromSequence=Internal error while constructing reel from "
            "sequence");
        m_failed = true;
        return;
    }
    const CKvAsset* asset = timelineReel->GetAsset();
    std::int32_t length = asset ? asset->GetFrameCount() : 0;
    const IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    // A stereo timeline shows a camera's pair of eye files as one shot, left eye first, as long as its longer eye.
    CKvTimelineReel* rightReel = nullptr;
    bool partnerIsRight = false;
    if (CKvTimelineReel* partner =
            built.IsStereo() ? built.GetReelTable()->MatchR3DStereoPair(*timelineReel, partnerIsRight) : nullptr) {
        const std::int32_t partnerLength = partner->GetAsset()->GetFrameCount();
        length = static_cast<std::int32_t>(
            std::max(static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(partnerLength)));
        rightReel = partnerIsRight ? partner : timelineReel;
        if (!partnerIsRight) timelineReel = partner;
        timelineReel->ApplyDefaultFlipFlop(settings);
    } else if (asset && (asset->IsStereo() || !asset->GetStereoSource().IsEmpty())) {
        timelineReel->ApplyDefaultFlipFlop(settings);
    }
    auto shot = std::make_unique<CKvShotClip>(0, m_baseRate, CKvRef<CKvTimelineReel>::Retain(timelineReel), 0,
                                              kKvUnlimitedFrames, length);
    if (rightReel) shot->SetReel(CKvRef<CKvTimelineReel>::Retain(rightReel), true);
    shots.InsertClip(0, std::move(shot));
}

void CKvCompositionSetup::Run() {
    // However the body ends, the player may go once it has.
    struct SEnd {
        const IKvCompositionPlayer* player;
        ~SEnd() {
            if (player) EndSetupOf(player);
        }
    } end{m_player};
    const CKvMediaPathInfo info(m_path);
    switch (info.GetKind()) {
        case EMediaKind::Composition:
            m_failed = !m_private->OpenFile(m_path, true, m_report);
            break;
        case EMediaKind::Edl:
            m_failed = !m_private->OpenEDL(m_path, true, m_report);
            break;
        case EMediaKind::Movie:
        case EMediaKind::FhgFrame:
        case EMediaKind::Still:
        case EMediaKind::NumberedStill:
            BuildReelTimeline();
            break;
        default:
            break;  // LUTs, sounds, looks: nothing to build
    }
    if (m_failed && !m_report)
        m_report = SetupError(
            "$$$/Errors/InternalErrorWhileLoadingCompositionFile=Internal error while loading composition file");
    if (!m_name.IsEmpty() && m_private->GetTimelineCount() > 0)
        m_private->GetTimeline(m_private->GetTimelineCount() - 1)->SetTitle(m_name);
    if (m_standStill && m_private->GetTimelineCount() > 0) {
        const CKvTimeline& built = *m_private->GetTimeline(m_private->GetTimelineCount() - 1);
        if (auto* playhead = built.GetPlayheadCount() > 0 ? dynamic_cast<CKvPlayhead*>(built.GetPlayhead(0)) : nullptr)
            playhead->SetFollowsPlayer(false);
    }
    HandOver();
}

void CKvCompositionSetup::HandOver() {
    if (!m_player) {
        // No player: nobody else uses the requesting composition through a frame road or a listener.
        if (!m_failed) m_requesting->AdoptTimelines(*m_private);
        return;
    }
    // The hand-over changes the open document and tells the player's listeners: the main thread does it.
    auto self = CKvRef<CKvCompositionSetup>::Retain(this);
    m_player->PostToMainThread([self] {
        IKvCompositionPlayer& player = *self->m_player;
        if (!self->m_failed) {
            CKvComposition* target = player.GetComposition() ? player.GetComposition() : self->m_requesting.Get();
            // The file keeps the timelines added: one undo step, which a paused history leaves out.
            target->AdoptTimelines(*self->m_private, Tr("$$$/Timeline/UndoEntries/AddTimeline=Add timeline"));
        }
        if (self->m_report) player.ShowReport(*self->m_report);
    });
}
