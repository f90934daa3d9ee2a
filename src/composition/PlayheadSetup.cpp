#include "composition/Playhead.h"

#include <algorithm>

#include "grading/Annotations.h"
#include "imaging/FrameBuffer.h"
#include "imaging/RenderQuality.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/ShotClip.h"

namespace {

// Two qualities ask for the same pictures when level, depth and draft flag agree; the size is not compared.
bool SameQuality(const CKvRenderQuality* a, const CKvRenderQuality* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->GetLevel() == b->GetLevel() && a->GetDepth() == b->GetDepth() && a->IsDraft() == b->IsDraft();
}

std::unique_ptr<CKvRenderQuality> CopyOf(const CKvRenderQuality* quality) {
    return quality != nullptr ? std::make_unique<CKvRenderQuality>(*quality) : nullptr;
}

// The timeline frame at which the shot's source would show its first frame: the shot's start less the source
// frames before its in point. A source without a known length has no such frame, and the shot's start stands in.
std::int32_t SourceTimeOrigin(const CKvShotClip& shot) {
    const std::int32_t room = shot.GetForwardHeadRoom();
    if (room == kKvUnlimitedFrames) return shot.GetPosition();
    const std::int64_t origin = std::int64_t{shot.GetPosition()} - room;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(origin, INT32_MIN, INT32_MAX));
}

}  // namespace

CKvPlayhead::Switches CKvPlayhead::SwitchesFor(bool ignoreSwitches) const {
    Switches switches;
    switches.grading = m_timeline == nullptr || m_timeline->IsGrading();
    if (ignoreSwitches || m_player == nullptr) return switches;
    switches.grading = switches.grading && m_player->IsGradingEnabled();
    switches.gradingPanel = m_player->IsGradingPanelEnabled();
    switches.stereoGeometry = m_player->IsStereoGeometryEnabled();
    return switches;
}

bool CKvPlayhead::KeepQualities(const CKvFrameRequest& request) {
    if (SameQuality(request.quality, m_last.quality.get()) &&
        SameQuality(request.readAheadQuality, m_last.readAheadQuality.get()))
        return false;
    m_last.quality = CopyOf(request.quality);
    m_last.readAheadQuality = CopyOf(request.readAheadQuality);
    m_readAhead.Forget();  // the read-ahead keys carry the quality
    return true;
}

void CKvPlayhead::BuildRenderSetup(const CKvFrameRequest& request) {
    const Switches switches = SwitchesFor(request.ignoreSwitches);
    const std::int32_t position = GetPosition();
    const bool qualityChanged = KeepQualities(request);
    if (!qualityChanged && position == m_builtPosition && request.forward == m_last.forward &&
        request.ignoreSwitches == m_last.ignoreSwitches && switches == m_last.switches)
        return;

    m_builtPosition = position;
    m_last.forward = request.forward;
    m_last.ignoreSwitches = request.ignoreSwitches;
    m_last.switches = switches;
    UpdateTrackCursors(position);
    UpdateReadAhead(position, request);

    m_pending->Reset();
    m_pending->position = position;
    if (m_timeline == nullptr) return;

    const int eyes = m_timeline->IsStereo() ? 2 : 1;
    std::array<CKvCompositionTerms, 2> terms;
    std::array<bool, 2> hadTerms{false, false};
    for (int eye = 0; eye < eyes; ++eye) {
        BuildEye(position, eye, switches, m_last.quality.get(), terms[eye]);
        hadTerms[eye] = !terms[eye].empty();
        KvComposeLayers(terms[eye]);
    }
    const auto textOf = [](const CKvCompositionTerms& list) { return list.empty() ? CKvString() : list.front().text; };
    if (hadTerms[0]) {
        m_pending->mainString = textOf(terms[0]);
        m_pending->secondString = hadTerms[1] ? textOf(terms[1]) : m_pending->mainString;
    }
    for (const CKvString& name : m_timeline->GetCalibration()) m_pending->suffix += "|" + name + "|*lut";
}

bool CKvPlayhead::ServesEye(const CKvTrack& track, int eye) const {
    return !m_timeline->IsStereo() || track.GetStereoEye() == 2 || track.GetStereoEye() == eye;
}

// Without compositing only the topmost shot under the position shows, with what lies above it.
std::int32_t CKvPlayhead::FirstTrackFor(std::int32_t position, int eye) const {
    if (m_timeline->IsCompositing()) return 0;
    for (std::int32_t index = m_timeline->GetTrackCount() - 1; index >= 0; --index) {
        const CKvTrack& track = *m_timeline->GetTrack(index);
        if (track.GetKind() == EKvClipKind::Shot && track.IsVisible() && ServesEye(track, eye) &&
            KvFindCoveringClip(track, position) != nullptr)
            return index;
    }
    return 0;
}

void CKvPlayhead::BuildEye(std::int32_t position, int eye, const Switches& switches, const CKvRenderQuality* quality,
                           CKvCompositionTerms& terms) {
    const std::int32_t count = m_timeline->GetTrackCount();
    for (std::int32_t index = FirstTrackFor(position, eye); index < count; ++index) {
        const CKvTrack& track = *m_timeline->GetTrack(index);
        if (!track.IsVisible() || !ServesEye(track, eye)) continue;
        const CKvTrackCursor& cursor = m_cursors[static_cast<std::size_t>(index)];
        CKvClip* covering = cursor.GetCoveringClip(track);
        // Transitions and the pan and scan hold between their clips: the track's first clip stands in.
        CKvClip* held = cursor.GetClip(track) != nullptr ? cursor.GetClip(track) : track.GetClip(0);
        switch (track.GetKind()) {
            case EKvClipKind::Shot:
                if (covering == nullptr) {
                    terms.push_back({"?", EKvClipKind::Shot});
                    break;
                }
                AddShotTerm(*static_cast<CKvShotClip*>(covering), position, eye, switches, quality, terms);
                break;
            case EKvClipKind::Operator:
                if (held != nullptr)
                    terms.push_back(
                        {static_cast<CKvOperatorClip*>(held)->BuildCompositionString(position), EKvClipKind::Operator});
                break;
            case EKvClipKind::Grading:
                if (switches.grading && covering != nullptr) {
                    auto* clip = static_cast<CKvGradingClip*>(covering);
                    terms.push_back({clip->BuildCompositionString(position), EKvClipKind::Grading});
                    AddLookObjects(*clip, clip->GetPosition());
                } else {
                    terms.push_back({"*noop", EKvClipKind::Grading});
                }
                break;
            case EKvClipKind::Mask:
                if (covering != nullptr) {
                    auto* clip = static_cast<CKvMaskClip*>(covering);
                    const CKvString name = clip->GetMaskOpName();
                    m_pending->AddMask(name, clip->GetMask(), clip->GetPosition());
                    terms.push_back({name, EKvClipKind::Mask});
                }
                break;
            case EKvClipKind::Sound:
                break;
            case EKvClipKind::GroupBegin:
            case EKvClipKind::GroupEnd:
                terms.push_back({CKvString(), track.GetKind()});
                break;
            case EKvClipKind::PanScan:
                if (held != nullptr) {
                    CKvPanScan& panScan = static_cast<CKvPanScanClip*>(held)->GetPanScan();
                    const CKvString name = panScan.GetPanScanOpName();
                    m_pending->AddPanScan(name, &panScan, held->GetPosition());
                    terms.push_back({name, EKvClipKind::PanScan});
                }
                break;
        }
    }
}

void CKvPlayhead::AddLookObjects(CKvLookHolder& look, std::int32_t timeOrigin) {
    if (CKvGrading* current = look.GetCurrentGrading()) m_pending->AddGrading(current->GetOpName(), current);
    if (CKvGrading* next = look.GetNextGrading()) m_pending->AddGrading(look.GetNextGradingOpName(), next);
    if (CKvMask* mask = look.GetMask()) m_pending->AddMask(mask->GetOpName(), mask, timeOrigin);
}

void CKvPlayhead::AddShotTerm(CKvShotClip& shot, std::int32_t position, int eye, const Switches& switches,
                              const CKvRenderQuality* quality, CKvCompositionTerms& terms) {
    const std::int32_t start = shot.GetPosition();
    CKvString prefix;
    const auto addPrefix = [&](const CKvString& term) {
        if (!prefix.IsEmpty()) prefix += "|";
        prefix += term;
    };
    if (switches.stereoGeometry) {
        CKvPanScan& correction = shot.GetCorrection();
        if (!correction.IsBypassed()) {
            addPrefix(correction.GetXformOpName());
            m_pending->AddPanScan(correction.GetXformOpName(), &correction, start);
        }
        if (CKvAsset* asset = shot.GetReelAsset(false)) {
            // The source's own geometry correction of this eye. Every shot of the source shares it, so it is
            // keyed in the source's frames: its time 0 is where the source's first frame would stand.
            CKvTransformationStack& stack = asset->GetTransformationStack(eye);
            const std::int32_t origin = SourceTimeOrigin(shot);
            stack.SetFrame(static_cast<double>(std::int64_t{position} - origin));
            if (!stack.IsIdentity()) {
                addPrefix(stack.GetOpName());
                m_pending->AddGeometry(stack.GetOpName(), &stack, origin);
            }
        }
        CKvPanScan& adjustment = shot.GetAdjustment();
        if (!adjustment.IsBypassed()) {
            addPrefix(adjustment.GetXformOpName());
            m_pending->AddPanScan(adjustment.GetXformOpName(), &adjustment, start);
        }
        CKvFloatingWindow& window = shot.GetFloatingWindow();
        if (window.IsActive()) {
            addPrefix(window.GetOpName());
            m_pending->AddFloatingWindow(window.GetOpName(), &window, start);
        }
    }
    const CKvShotClip::EMode mode = !switches.grading        ? CKvShotClip::EMode::SourceOnly
                                    : !switches.gradingPanel ? CKvShotClip::EMode::WithoutEyeCorrection
                                                             : CKvShotClip::EMode::Full;
    auto properties = std::make_unique<CKvMetadata>();
    CKvString text;
    shot.BuildCompositionString(text, position, prefix, mode, eye == 1, properties.get());
    // The objects of the terms that the shot gave for its reel's own grade.
    CKvGrading* reelGrading = mode != CKvShotClip::EMode::SourceOnly ? shot.GetReelGrading(position) : nullptr;
    if (reelGrading && !reelGrading->IsNeutral()) {
        m_pending->AddGrading(reelGrading->GetOpName(), reelGrading);
        if (CKvMask* reelMask = shot.GetReelMask();
            reelMask && !reelMask->IsEmptyAt(static_cast<double>(std::int64_t{position} - start)))
            m_pending->AddMask(reelMask->GetOpName(), reelMask, start);
    }
    KvQualifyInputKeys(text, quality);
    // The first new input carries the shot's frame properties; the set goes when no input took it.
    KvForEachInputTerm(text, [&](const CKvString& key) { (void)m_pending->AddInput(key, properties); });
    terms.push_back({text, EKvClipKind::Shot});

    if (switches.grading) {
        CKvGrading& eyeGrading = shot.GetEyeGrading(eye == 1);
        if (switches.gradingPanel && !eyeGrading.IsNeutral(true))
            m_pending->AddGrading(eyeGrading.GetOpName(), &eyeGrading, true);
        CKvGrading& colourSpace = shot.GetColorSpaceGrading();
        if (!colourSpace.IsNeutral()) m_pending->AddGrading(colourSpace.GetOpName(), &colourSpace);
        AddLookObjects(shot, start);
    }
    m_pending->annotations.push_back(&shot.GetNotes());
}

// --- Finishing ---

void CKvPlayhead::FinishRenderSetup() {
    const bool same = m_pending->mainString == m_pending->secondString;
    ResolveFormatColourSpace(m_pending->mainString);
    if (same)
        m_pending->secondString = m_pending->mainString;
    else
        ResolveFormatColourSpace(m_pending->secondString);

    if (m_timeline == nullptr) return;
    static const char* const kWhiteBalanceNames[] = {"Internal.Format.BayerWB.Red", "Internal.Format.BayerWB.Green1",
                                                     "Internal.Format.BayerWB.Green2", "Internal.Format.BayerWB.Blue"};
    for (const auto& entry : m_pending->inputs) {
        CKvFrameBuffer* picture = entry.value->picture;
        if (picture == nullptr) continue;
        const CKvString format = picture->GetMetadata().GetString("Src.FileFormat");
        if (format.IsEmpty()) continue;
        const std::array<double, 4>& gains = *m_timeline->GetBayerWhiteBalance(format);
        if (KvIsDefaultWhiteBalance(gains)) continue;
        for (std::size_t i = 0; i < gains.size(); ++i)
            picture->GetMetadata().Add(std::make_unique<CKvProperty>(kWhiteBalanceNames[i], gains[i]));
    }
}

// Each "|*formatcs" becomes the colour-space grading the timeline keeps for the file format of the picture it
// follows, or goes when the format needs none.
void CKvPlayhead::ResolveFormatColourSpace(CKvString& string) {
    static const CKvString kMarker("|*formatcs");
    int at = 0;
    while ((at = string.Find(kMarker.GetText(), at)) >= 0) {
        CKvString replacement;
        // The input is the nearest term before the marker that is not an operator.
        int end = at;
        while (end > 0) {
            const int bar = string.ReverseFindChar('|', end - 1);
            const CKvString term = string.Mid(bar + 1, end - bar - 1);
            if (!term.IsEmpty() && term.GetAt(0) != '*') {
                const CKvSetupInput* input = m_pending->FindInput(term);
                const CKvString format = input != nullptr && input->picture != nullptr && m_timeline != nullptr
                                             ? input->picture->GetMetadata().GetString("Src.FileFormat")
                                             : CKvString();
                if (!format.IsEmpty()) {
                    CKvGrading* grading = m_timeline->GetColorSpaceGrading(format);
                    if (!grading->IsNeutral()) {
                        m_pending->AddGrading(grading->GetOpName(), grading);
                        replacement = "|" + grading->GetOpName();
                    }
                }
                break;
            }
            if (bar < 0) break;
            end = bar;
        }
        string = string.Left(at) + replacement + string.Mid(at + kMarker.GetLength());
        at += replacement.GetLength();
    }
}
