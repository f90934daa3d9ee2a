#include "panels/editors/MaskEditor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "composition/Composition.h"
#include "core/Clock.h"
#include "core/Dictionary.h"
#include "grading/Keyframed.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "grading/TransformGizmo.h"
#include "media/assets/Asset.h"
#include "panels/editors/FalloffIndicator.h"
#include "panels/editors/MaskEditorShared.h"
#include "panels/editors/MaskTrackingWorker.h"
#include "panels/editors/ViewerPicture.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/MaskHolder.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Slider.h"

using namespace mask_editor;

// ---- Tracking ----------------------------------------------------------------------------------------------------

std::vector<CKvString> CKvMaskEditor::TrackingKeys(std::int32_t first, std::int32_t& last) const {
    std::vector<CKvString> keys;
    CKvTrack* own = m_clip != nullptr ? m_clip->GetTrack() : nullptr;
    const auto* timeline = own != nullptr ? dynamic_cast<const CKvTimeline*>(own->GetTimeline()) : nullptr;
    if (timeline == nullptr) {
        last = first - 1;
        return keys;
    }
    const bool rightEye = own->GetStereoEye() == 1;
    for (std::int32_t frame = first; frame <= last; ++frame) {
        CKvShotClip* shot = nullptr;
        // The footage is the nearest shot at or below the mask's own track.
        for (std::int32_t index = timeline->IndexOfTrack(own); index >= 0 && shot == nullptr; --index) {
            CKvTrack* track = timeline->GetTrack(index);
            if (track == nullptr || track->GetKind() != EKvClipKind::Shot) continue;
            auto* candidate = dynamic_cast<CKvShotClip*>(track->FindClipBefore(frame + 1));
            if (candidate != nullptr && frame < candidate->GetPosition() + candidate->GetDuration()) shot = candidate;
        }
        if (shot == nullptr) {
            last = frame - 1;
            break;
        }
        CKvString key;
        shot->BuildCompositionString(key, frame, CKvString(), CKvShotClip::EMode::SourceOnly, rightEye, nullptr);
        keys.push_back(key);
    }
    return keys;
}

void CKvMaskEditor::TrackObject() {
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    if (m_tracking || m_mask == nullptr || m_clip == nullptr || engine == nullptr) return;
    const std::int32_t frame = engine->GetCurrentFrame();
    if (frame < m_clip->GetPosition() || frame >= m_clip->GetPosition() + m_clip->GetDuration()) return;
    RecordStep("$$$/MaskEditor/UndoEntries/MaskTracking=Mask tracking");
    EvaluateAt(frame - m_clip->GetPosition());
    if (CKvMaskContour* contour = m_mask->GetEditingContour()) contour->SelectAll(false);
    KeyConsideredPoints();
    std::int32_t last = m_clip->GetPosition() + m_clip->GetDuration() - 1;
    if (const CKvComposition* composition = engine->GetComposition())
        last = std::min(last, composition->GetEffectiveOutPoint() - 1);
    if (const CKvMaskContour* contour = ActiveContour(); contour != nullptr && contour->GetShapeTime() != DBL_MAX)
        last =
            std::min(last, m_clip->GetPosition() + static_cast<std::int32_t>(std::lround(contour->GetShapeTime())) - 1);
    m_trackKeys = TrackingKeys(frame, last);
    FinishEdit();
    if (m_trackKeys.size() < 2 || !HasUIHost()) {
        ShowTrackingFailure(
            "$$$/MaskEditor/ErrorDialog/Text/FootageNotFound=Footage for mask tracking could not be "
            "found.\nPlease make sure there's footage under the mask you wish to track.\n");
        m_trackKeys.clear();
        return;
    }
    m_trackFirst = m_trackFrame = frame;
    m_trackLast = last;
    if (!m_tracker) {
        CKvEventQueue* queue = &GetUIHost().GetEventQueue();
        m_tracker = std::make_unique<CKvMaskTrackingWorker>(engine->GetFrameCache(), [this, queue] {
            queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kTrackedMessage)));
        });
    }
    m_progress = std::make_unique<CKvProgressDialog>(
        &GetUIHost().GetRootContainer(), Tr("$$$/MaskEditor/TrackingProgress/Title/Tracking=Mask Tracking"),
        Tr("$$$/MaskEditor/TrackingProgress/Text/TrackingPosition=Tracking mask position"),
        Tr("$$$/MaskEditor/TrackingProgress/Button/Abort=Abort"));
    m_progress->SetVisible(true);
    m_progress->SetModal(false);
    m_tracking = true;
    engine->AddStatusFlag(true);
    if (!StartTrackingStep(true)) FinishTracking();
}

bool CKvMaskEditor::StartTrackingStep(bool first) {
    const CKvMaskContour* contour = ActiveContour();
    const auto index = static_cast<std::size_t>(m_trackFrame - m_trackFirst);
    if (contour == nullptr || index + 1 >= m_trackKeys.size()) return false;
    CKvMaskTrackingWorker::Step step;
    step.contour = *contour;
    step.referenceWidth = m_mask->GetReferenceWidth();
    step.referenceHeight = m_mask->GetReferenceHeight();
    if (first) step.previousKey = m_trackKeys[index];
    step.nextKey = m_trackKeys[index + 1];
    step.progress = m_progress.get();
    return m_tracker->StartStep(std::move(step));
}

void CKvMaskEditor::OnTrackingStep(const CKvMessageEvent& message) {
    (void)message;
    if (!m_tracking || !m_tracker || m_mask == nullptr || m_clip == nullptr) return;
    const SKvMaskTrackResult result = m_tracker->TakeResult();
    CKvPlaybackEngine* engine = m_host.GetPlaybackEngine();
    const bool aborted = m_progress != nullptr && m_progress->IsAborted();
    if (result.outcome == EKvMaskTrackOutcome::Done && !aborted) {
        ++m_trackFrame;
        if (engine != nullptr) engine->Seek(m_trackFrame);
        const double time = m_trackFrame - m_clip->GetPosition();
        EvaluateAt(time);
        KeyConsideredPoints();
        CKvMaskContour& contour = m_mask->EditActiveContour();
        contour.CopyKeyframe(time - 1, time);
        contour.RebuildCurrentShape();
        contour.GetGizmo().ApplyCommand(CKvTransformGizmo::CmdMove, result.dx, result.dy, false, false, true);
        FinishEdit();
        if (m_trackFrame < m_trackLast && StartTrackingStep(false)) return;
        m_mask->EditActiveContour().FitToBox(m_trackFirst - m_clip->GetPosition(), m_trackLast - m_clip->GetPosition(),
                                             1);
        FinishEdit();
        FinishTracking();
        return;
    }
    if (engine != nullptr) engine->Seek(m_trackFrame);
    if (!aborted) {
        switch (result.outcome) {
            case EKvMaskTrackOutcome::NoFrame:
                ShowTrackingFailure(
                    "$$$/MaskEditor/ErrorDialog/Text/CouldNotLoadFrame=The frame for this timeline "
                    "position could not be loaded.\nPlease make sure all of the required footage is "
                    "available before tracking.\n");
                break;
            case EKvMaskTrackOutcome::BadShape:
                ShowTrackingFailure(
                    "$$$/MaskEditor/ErrorDialog/TrackingImpossible=This mask's shape makes tracking "
                    "impossible.\nPlease reshape the mask and try again.\n");
                break;
            default:
                ShowTrackingFailure(
                    "$$$/MaskEditor/ErrorDialog/Text/WrongMaskPosition=The proper "
                    "position/transformation of the mask for this frame could not be determined.\n"
                    "Please adjust the mask manually, then click the \"Track\" button to continue "
                    "the tracking process.\n");
                // The colourist corrects the shape here and tracks on from it.
                EvaluateAt(m_trackFrame - m_clip->GetPosition());
                KeyConsideredPoints();
                FinishEdit();
                break;
        }
    }
    FinishTracking();
}

void CKvMaskEditor::ShowTrackingFailure(const char* text) {
    if (!HasUIHost()) return;
    GetUIHost().GetRootContainer().ShowMessageDialog(
        this, Tr("$$$/MaskEditor/ErrorDialog/Title/TrackingFailed=Mask Tracking Failed"), Tr(text), EDialogButton::OK,
        300);
}

void CKvMaskEditor::FinishTracking() {
    m_tracking = false;
    m_trackKeys.clear();
    if (m_tracker) m_tracker->ForgetPictures();
    if (CKvPlaybackEngine* engine = m_host.GetPlaybackEngine()) engine->RemoveStatusFlag(true);
    m_progress.reset();
}
