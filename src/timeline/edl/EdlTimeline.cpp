#include <cmath>
#include <unordered_map>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "media/assets/ReelTable.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/edl/Edl.h"

namespace {

void Warn(CKvError& report, const CKvString& message) {
    report.AddChild(std::make_unique<CKvError>(message, EKvSeverity::Error));
}

/// The rates a list is conformed at: the timeline's, the footage's, and the one its record time codes count in.
struct SRates {
    double timeline = 24;
    double footage = 24;
    double record = 24;
    bool convert = false;  // record and source frames are rescaled from the footage rate to the timeline's
};

SRates ChooseRates(const CKvEdl& edl, double fps) {
    const IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    const std::uint32_t footageMode = settings.GetUInt("EDL.CustomFootageFps", 0);
    SRates rates;
    rates.timeline = fps;
    if (footageMode <= 1 && edl.fps > 1e-9) rates.timeline = edl.fps;
    rates.footage = footageMode != 0 ? settings.GetDouble("EDL.FootageFps", rates.timeline) : rates.timeline;
    rates.convert = footageMode > 1;
    rates.record = rates.convert ? rates.footage : rates.timeline;
    return rates;
}

/// Builds the tracks of one conform and keeps which of the A and B tracks the next clips go to.
class CConform {
public:
    CConform(CKvTimeline& timeline, bool shots, bool gradings)
        : m_timeline(timeline), m_shots(shots), m_gradings(gradings) {
        if (m_shots) m_shotTrack[0] = m_timeline.AddNewTrack(EKvClipKind::Shot);
        if (m_gradings) m_gradingTrack[0] = m_timeline.AddNewTrack(EKvClipKind::Grading);
    }

    /// At the first dissolve: the operator track, then the B tracks inside a group when there are gradings.
    void SwitchTracks(std::int32_t position, std::int32_t frames) {
        if (m_operatorTrack < 0) {
            m_operatorTrack = m_timeline.AddNewTrack(EKvClipKind::Operator);
            if (m_shots) {
                if (m_gradings) (void)m_timeline.AddNewTrack(EKvClipKind::GroupBegin);
                m_shotTrack[1] = m_timeline.AddNewTrack(EKvClipKind::Shot);
            }
            if (m_gradings) {
                m_gradingTrack[1] = m_timeline.AddNewTrack(EKvClipKind::Grading);
                if (m_shots) (void)m_timeline.AddNewTrack(EKvClipKind::GroupEnd);
            }
        }
        m_current = 1 - m_current;
        const bool toB = m_current == 1;
        auto fade = std::make_unique<CKvOperatorClip>(
            position, frames, CKvOperatorClip::Fade, toB ? CKvOperatorClip::LinearUp : CKvOperatorClip::LinearDown,
            CKvOperatorClip::Fade, toB ? CKvOperatorClip::ConstantUp : CKvOperatorClip::ConstantDown);
        (void)m_timeline.GetTrack(m_operatorTrack)->InsertClip(position, std::move(fade));
    }

    CKvClip* InsertShot(std::int32_t position, std::unique_ptr<CKvClip> clip) {
        return m_timeline.GetTrack(m_shotTrack[m_current])->InsertClip(position, std::move(clip));
    }
    CKvClip* InsertGrading(std::int32_t position, std::unique_ptr<CKvClip> clip) {
        return m_timeline.GetTrack(m_gradingTrack[m_current])->InsertClip(position, std::move(clip));
    }

private:
    CKvTimeline& m_timeline;
    const bool m_shots;
    const bool m_gradings;
    std::int32_t m_shotTrack[2] = {-1, -1};
    std::int32_t m_gradingTrack[2] = {-1, -1};
    std::int32_t m_operatorTrack = -1;
    int m_current = 0;  // 0: the A tracks, 1: the B tracks
};

/// The reel of an event: black, white, or the source named by the reel (when reel names are unique) or else by the
/// clip name. A source that a clip name with a folder reaches on disk opens; any other is a placeholder that the
/// user can relink.
CKvTimelineReel* ReelOf(const CKvEdl& edl, const CKvEdlEvent& event, CKvReelTable& table,
                        std::unordered_map<CKvString, CKvTimelineReel*>& byKey) {
    CKvString reelName = event.GetReel();
    CKvString clipName = event.GetClipName();
    reelName.RemoveChars("\"");
    clipName.RemoveChars("\"");
    CKvTimelineReel* reel = nullptr;
    if (reelName.EqualsNoCase("BL") || reelName.EqualsNoCase("WH")) {
        const float value = reelName.EqualsNoCase("WH") ? 1.0f : 0.0f;
        const float rgba[4] = {value, value, value, 1.0f};
        reel = table.GetSolidColorReel(rgba);
    } else {
        CKvString key = edl.reelsUnique ? reelName : clipName;
        key.MakeUpper();  // reel names of lists ignore case
        const auto known = byKey.find(key);
        if (known != byKey.end()) {
            reel = known->second;
        } else {
            const CKvString source = clipName.IsEmpty() ? reelName : clipName;
            if (IsAbsolutePath(source)) reel = table.OpenMovie(source, true);
            if (!reel) reel = table.FindReel(source);
            if (!reel) reel = table.GetOrCreateReel(source);
            if (!reel) return nullptr;
            reel->SetReelName(reelName);
            reel->SetDisplayName(reelName);
            // The list's reel is the source's identity to the editing system: an edit list written from this
            // timeline names it again.
            if (reel->GetReelId().IsEmpty()) reel->SetReelId(reelName);
            byKey.emplace(key, reel);
        }
    }
    // Source time codes name the source's own frame numbers, gaps included; a source that carries time code is
    // numbered by it, as the editing system that wrote the list saw it.
    CKvAsset* asset = reel->MakeAssetUnique();
    asset->SetMissingFrameMode(1);
    if (asset->HasTimeCode(0)) {
        asset->SetFollowsTable(false);
        asset->SetTimeCodeScanMode(ETimeBase::TimeCode, ETimeBase::SequenceNumber);
    }
    return reel;
}

}  // namespace

bool CKvEdl::BuildTimeline(double fps, bool dropFrame, std::unique_ptr<CKvTimeline>& timeline,
                           std::unique_ptr<CKvError>& report, const CKvGrading* grading, bool gradingsOnly) {
    if (gradingsOnly && !grading) return false;
    report = std::make_unique<CKvError>(
        Tr("$$$/Errors/CreatingTimelineFromEDL=Creating timeline from EDL") + " " + title, EKvSeverity::Information);
    const SRates rates = ChooseRates(*this, fps);
    if (recordFrameLimit > rates.record)
        Warn(*report, Tr("$$$/Errors/EDLFrameRateHigherThanCurrent=The timecodes in the EDL indicate a frame "
                         "rate higher than the current one.\nMake sure to set the appropriate frame rate "
                         "before loading an EDL."));
    else if (sourceFrameLimit > rates.footage)
        Warn(*report, Tr("$$$/Errors/EDLFootageFrameRateHigherThanBase=The timecodes in the EDL indicate a "
                         "footage frame rate higher than the base frame rate.\nMake sure to set the proper "
                         "footage frame rate before loading an EDL."));
    DetectInclusiveOutPoints(rates.record);
    // A drop-frame list says so in its frame code mode or in its time codes; its frames count so only at the
    // rates that drop labels.
    CKvString mode = fcm;
    mode.Trim("\n\t \r");
    bool dropLabels = dropFrame || mode.EqualsNoCase("DROP FRAME");
    for (const auto& event : m_events) dropLabels = dropLabels || event->GetRecordIn().IsDropFrame();
    const auto drops = [dropLabels](double rate) {
        const long rounded = std::lround(rate);
        return dropLabels && (rounded == 30 || rounded == 60);
    };

    timeline = std::make_unique<CKvTimeline>(rates.timeline);
    CConform conform(*timeline, !gradingsOnly, grading != nullptr);
    CKvReelTable& reels = *timeline->GetReelTable();
    std::unordered_map<CKvString, CKvTimelineReel*> reelsByKey;
    CKvShotClip* previousShot = nullptr;
    CKvClip* previousGrading = nullptr;

    for (const auto& owned : m_events) {
        const CKvEdlEvent& event = *owned;
        const EKvEdlTransition kind = event.GetTransitionKind();
        if (kind == EKvEdlTransition::TimeWarp) {
            double speed = 0;
            if (!event.GetParameter().ToDouble(speed) || !std::isfinite(speed) || !previousShot) continue;
            if (previousShot->IsStretched() || std::fabs(speed - rates.footage) <= 1e-9) continue;
            const double length = std::floor(previousShot->GetDuration() * speed / rates.footage + 0.5);
            const auto frames = static_cast<std::int32_t>(std::clamp(std::fabs(length), 1.0, 2147483646.0));
            previousShot->SetSourceLength(frames, previousShot->GetDuration());
            if (length < 0) previousShot->Reverse();  // a negative speed plays the same frames backwards
            continue;
        }
        if (!event.IsVideo()) continue;

        CKvTimeCode sourceIn = event.GetSourceIn();
        CKvTimeCode sourceOut = event.GetSourceOut();
        CKvTimeCode recordIn = event.GetRecordIn();
        CKvTimeCode recordOut = event.GetRecordOut();
        sourceIn.SetFps(rates.footage, drops(rates.footage));
        sourceOut.SetFps(rates.footage, drops(rates.footage));
        recordIn.SetFps(rates.record, drops(rates.record));
        recordOut.SetFps(rates.record, drops(rates.record));
        if (rates.convert) {
            sourceIn.ConvertFps(rates.timeline, false);
            recordIn.ConvertFps(rates.timeline, false);
            for (CKvTimeCode* out : {&sourceOut, &recordOut}) {
                if (inclusiveOutPoints) out->AddFrames(1);
                out->ConvertFps(rates.timeline, false);
                if (inclusiveOutPoints) out->SubtractFrames(1);
            }
        }
        const auto position = static_cast<std::int32_t>(recordIn.ToFrames());
        std::int64_t length = recordOut.ToFrames() - recordIn.ToFrames() + (inclusiveOutPoints ? 1 : 0);
        if (length < 0) {
            // Nothing can be placed for an event that ends before it starts.
            Warn(*report, Tr("$$$/Errors/EDLEventEndsBeforeItStarts=An event ends before it starts and was "
                             "left out: event") +
                              " " + CKvString::FromInt(event.GetEventNumber()));
            continue;
        }
        if (length == 0) length = 1;
        const auto duration = static_cast<std::int32_t>(std::min<std::int64_t>(length, kKvUnlimitedFrames - 1));

        std::unique_ptr<CKvShotClip> shot;
        if (!gradingsOnly) {
            CKvTimelineReel* reel = ReelOf(*this, event, reels, reelsByKey);
            if (!reel) continue;
            shot = std::make_unique<CKvShotClip>(position, rates.timeline, CKvRef<CKvTimelineReel>::Retain(reel),
                                                 sourceIn, sourceOut, inclusiveOutPoints, duration);
            shot->SetMirrorH(event.GetFlip());
            shot->SetMirrorV(event.GetFlop());
        }
        std::unique_ptr<CKvGradingClip> gradingClip;
        if (grading)
            gradingClip = std::make_unique<CKvGradingClip>(
                position, duration, MakeRef<CKvKeyframedGrading>(MakeRef<CKvGrading>(*grading)), nullptr);

        if (kind == EKvEdlTransition::Dissolve && (previousShot || previousGrading)) {
            std::uint32_t frames = 0;
            if (!event.GetParameter().ToUInt(frames)) frames = 0;
            const auto n = static_cast<std::int32_t>(std::clamp<std::uint32_t>(frames, 1, 1'000'000));
            if (previousShot) {
                const std::int32_t grow = n + position - previousShot->GetPosition() - previousShot->GetDuration();
                previousShot->ChangeDuration(grow, grow);
            }
            if (previousGrading)
                previousGrading->SetDuration(std::max(1, n + position - previousGrading->GetPosition()));
            conform.SwitchTracks(position, n);
        }
        previousShot = shot ? static_cast<CKvShotClip*>(conform.InsertShot(position, std::move(shot))) : nullptr;
        previousGrading = gradingClip ? conform.InsertGrading(position, std::move(gradingClip)) : nullptr;
    }
    if (report->GetChildCount() == 0) report.reset();
    return true;
}
