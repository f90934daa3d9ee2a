#include "panels/timeline/ClipViewKinds.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/Path.h"
#include "core/TimeCode.h"
#include "grading/Annotations.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "media/movies/FileUsage.h"
#include "panels/timeline/DissolveToggle.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/RectMath.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kWhite = 0xffffffffu;
constexpr std::uint32_t kFaintWhite = 0x7fffffffu;

std::int32_t WidthOf(const CKvRasterImage* image) {
    return image ? static_cast<std::int32_t>(image->GetWidth()) : 0;
}
std::int32_t HeightOf(const CKvRasterImage* image) {
    return image ? static_cast<std::int32_t>(image->GetHeight()) : 0;
}

CKvTextSize Measure(const CKvString& text, float size = WidgetText::kSize) {
    if (text.IsEmpty()) return {0, WidgetText::Font().LinePitch(size)};
    return WidgetText::Font().MeasureText(text.GetText(), size);
}

// A box of a size centred on the rectangle's centre.
CKvRect Centred(const CKvRect& r, std::int32_t width, std::int32_t height) {
    const std::int32_t left = (r.left + r.right) / 2 - width / 2;
    const std::int32_t top = (r.top + r.bottom) / 2 - height / 2;
    return {left, top, left + width, top + height};
}

CKvString Room(std::int32_t frames) {
    if (frames == kKvUnlimitedFrames) return CKvString();
    CKvString text;
    text.Format("%d", frames);
    return text;
}

CKvString Placeholder() {
    return CKvDictionary::Instance().Translate(
        CKvString("$$$/Timeline/Clips/Placeholder/NotLoaded= - Reel not loaded"));
}

// The clip's index on its track: clips are in start order, so halving finds it whatever the track's length.
std::int32_t IndexOnTrack(const CKvTrack& track, const CKvClip& clip) {
    std::int32_t low = 0;
    std::int32_t high = track.GetClipCount();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (track.GetClip(middle)->GetPosition() < clip.GetPosition())
            low = middle + 1;
        else
            high = middle;
    }
    return low < track.GetClipCount() && track.GetClip(low) == &clip ? low : track.IndexOf(&clip);
}

void DrawText(CKvPaintScope& scope, const CKvString& text, const CKvPoint& at, const CKvRect& clip,
              std::uint32_t colour, std::int32_t horizontal, std::int32_t vertical, float size = WidgetText::kSize) {
    if (text.IsEmpty()) return;
    scope.DrawTextClipped(text.GetText(), at, clip, WidgetText::Font(), size, colour, horizontal, vertical, nullptr);
}

}  // namespace

// --- Making views ---

std::unique_ptr<CKvClipView> CKvClipView::Create(CKvTrackView& trackView, CKvClip& clip) {
    std::unique_ptr<CKvClipView> view;
    switch (clip.GetKind()) {
        case EKvClipKind::Shot:
            view = std::make_unique<CKvShotClipView>(trackView, static_cast<CKvShotClip&>(clip));
            break;
        case EKvClipKind::Operator:
            view = std::make_unique<CKvDissolveClipView>(trackView, static_cast<CKvOperatorClip&>(clip));
            break;
        case EKvClipKind::Grading:
            view = std::make_unique<CKvGradingClipView>(trackView, static_cast<CKvGradingClip&>(clip));
            break;
        case EKvClipKind::Mask:
            view = std::make_unique<CKvMaskClipView>(trackView, static_cast<CKvMaskClip&>(clip));
            break;
        case EKvClipKind::PanScan:
            view = std::make_unique<CKvPanScanClipView>(trackView, static_cast<CKvPanScanClip&>(clip));
            break;
        case EKvClipKind::Sound:
            view = std::make_unique<CKvAudioClipView>(trackView, static_cast<CKvSoundClip&>(clip));
            break;
        case EKvClipKind::GroupBegin:
        case EKvClipKind::GroupEnd:
            return nullptr;
    }
    view->UpdateGeometry();
    return view;
}

// --- Views that hear undo restores ---

// The listener base registers the view with the undo manager for its lifetime.
CKvRestoredClipView::CKvRestoredClipView(CKvTrackView& trackView) : CKvClipView(trackView) {}

void CKvRestoredClipView::OnStateRestored(IKvSharedDataHolder* object) {
    if (!HoldsRestored(object)) return;
    if (m_selected)
        m_trackView.GetEditor().RefreshSelectedClip();
    else
        Invalidate();
    GetClip()->NotifyTrack();
    if (CKvPlaybackEngine* engine = m_trackView.GetEditor().GetPlaybackEngine()) engine->NotifyPositionChanged(false);
}

// --- The content of shots and sounds ---

void CKvClipView::PaintMediaContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner,
                                    const CKvRect& unclipped, const CKvString& name, bool loaded, const CKvString& path,
                                    std::int32_t badgeSpace, bool timeCodes) {
    // The name; a missing reel shows its path, or its name, and says so when there is room.
    CKvString shown = name;
    if (!loaded) {
        const CKvString withPath = path + Placeholder();
        const CKvString withName = name + Placeholder();
        if (Measure(withPath).width <= inner.Width())
            shown = withPath;
        else if (Measure(withName).width <= inner.Width())
            shown = withName;
    }
    // The clip's number on its track, in a box after the name and badges.
    CKvString number;
    number.Format("%d", IndexOnTrack(m_trackView.GetTrack(), *GetClip()) + 1);
    const std::int32_t boxWidth = Measure(number).width + 8;
    const std::int32_t extra = badgeSpace;
    // A name too long for the part of the clip in view gives up its folders, so that the file's own name reads,
    // and that name is cut at its end when it is still too long: the name and its badges stay centred, with the
    // number box after them and clear of the slide zone, inside what is shown of the clip.
    constexpr std::int32_t kBoxGap = 3;
    const std::int32_t centre = (r.left + r.right) / 2;
    const std::int32_t room =
        2 * std::min(centre - inner.left, inner.right - centre - kBoxGap - boxWidth - kBoxGap) - extra;
    // A clip too narrow for the box as well gives the name all its width: the box only shows where it fits.
    const std::int32_t roomAlone = 2 * std::min(centre - inner.left, inner.right - centre) - extra;
    constexpr std::int32_t kLeastElided = 40;  // below this a cut name says nothing: it is drawn clipped
    const std::int32_t elidedTo = room >= kLeastElided ? room : roomAlone;
    if (shown == name && Measure(shown).width > room) shown = GetFileName(name);
    if (elidedTo >= kLeastElided && Measure(shown).width > elidedTo)
        shown = WidgetText::Font().ElideText(shown.GetText(), WidgetText::kSize, elidedTo, false, true);
    const CKvTextSize size = Measure(shown);
    const CKvRect nameZone = Centred(r, size.width + extra, size.height);
    m_nameZone = ToView(nameZone, r);
    const std::int32_t cy = (r.top + r.bottom) / 2;
    DrawText(scope, shown, {nameZone.left, cy}, inner, m_selected ? kWhite : kFaintWhite, 0, 2);

    const CKvRect box{nameZone.right + kBoxGap, nameZone.top + 1, nameZone.right + kBoxGap + boxWidth,
                      nameZone.bottom - 1};
    if (box.right + kBoxGap <= inner.right) {
        const std::uint32_t colour = m_selected ? 0xff000000u : 0x7f000000u;
        scope.DrawRect(box, colour);
        DrawText(scope, number, {(box.left + box.right) / 2, (box.top + box.bottom) / 2}, box, colour, 2, 2);
    }

    if (!(m_selected || IsHovered())) return;
    const auto* media = dynamic_cast<const CKvMediaClip*>(GetClip());
    if (!media || path.IsEmpty()) return;
    const auto text = [&](std::int32_t frame) {
        CKvString out;
        if (timeCodes)
            out = CKvTimeCode::FromFrames(frame, GetClip()->GetFrameRate(), false).Format(0);
        else
            out.Format("%d", frame);
        return out;
    };
    const CKvString in = text(media->GetSourceIn());
    const CKvString out = text(media->GetLastSourceFrame());
    const std::int32_t inWidth = Measure(in).width;
    const std::int32_t outWidth = Measure(out).width;
    const std::uint32_t colour = m_selected ? kWhite : kFaintWhite;
    if (nameZone.left - unclipped.left >= inWidth + 18) {
        m_sourceInText = ToView({unclipped.left, inner.top, unclipped.left + inWidth + 8, nameZone.bottom}, r);
        DrawText(scope, in, {unclipped.left + 4, cy}, inner, colour, 0, 2);
    }
    if (unclipped.right - nameZone.right >= outWidth + boxWidth + 26) {
        m_sourceOutText = ToView({unclipped.right - outWidth - 8, nameZone.top, unclipped.right, inner.bottom}, r);
        DrawText(scope, out, {unclipped.right - 4, cy}, inner, colour, 1, 2);
    }
}

// --- Shots ---

CKvShotClipView::CKvShotClipView(CKvTrackView& trackView, CKvShotClip& clip)
    : CKvRestoredClipView(trackView), m_clip(clip) {
    AddTypeId<CKvShotClipView>();
    FollowMovies();
}

CKvShotClipView::~CKvShotClipView() {
    if (!m_leftMovie.IsEmpty()) CKvFileUsage::Decrement(m_leftMovie);
    if (!m_rightMovie.IsEmpty()) CKvFileUsage::Decrement(m_rightMovie);
}

void CKvShotClipView::FollowMovies() {
    // Movie files in view stay open: the movie loaders count their users.
    CKvString left;
    CKvString right;
    const CKvAsset* leftAsset = m_clip.GetReelAsset(false);
    if (leftAsset && leftAsset->GetKind() == EAssetKind::VideoFile) left = leftAsset->GetPath();
    const CKvAsset* rightAsset = m_clip.GetRightReel() ? m_clip.GetReelAsset(true) : nullptr;
    if (rightAsset && rightAsset->GetKind() == EAssetKind::VideoFile)
        right = rightAsset->GetPath();
    else if (!m_clip.GetRightReel() && leftAsset && leftAsset->IsStereo())
        right = left;
    const auto follow = [](CKvString& counted, const CKvString& shown) {
        if (counted == shown) return;
        if (!shown.IsEmpty()) CKvFileUsage::Increment(shown);
        if (!counted.IsEmpty()) CKvFileUsage::Decrement(counted);
        counted = shown;
    };
    follow(m_leftMovie, left);
    follow(m_rightMovie, right);
}

CKvClip* CKvShotClipView::GetClip() const {
    return &m_clip;
}

bool CKvShotClipView::IsLoaded() const {
    const CKvTimelineReel* reel = m_clip.GetReel();
    return reel && !reel->IsNotLoaded();
}

bool CKvShotClipView::HasScrollZone() const {
    const CKvAsset* asset = m_clip.GetReelAsset(false);
    return !(asset && asset->GetKind() == EAssetKind::SolidColor);
}

CKvString CKvShotClipView::HeadRoomText() const {
    return Room(m_clip.GetHeadRoom());
}
CKvString CKvShotClipView::TailRoomText() const {
    return Room(m_clip.GetTailRoom());
}

CKvClipView::SColours CKvShotClipView::GetColours() const {
    const bool grey = !m_trackView.GetTrack().IsVisible();
    if (IsLoaded()) return {0xffa08c82u, 0xc8a08c82u, 0xffb4a096u, 0xc8b4a096u, grey};
    return {0xff6e7da0u, 0xc86e7da0u, 0xff8291b4u, 0xc88291b4u, grey};
}

void CKvShotClipView::PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner,
                                   const CKvRect& unclipped) {
    // A relinked or replaced reel is drawn here first, wherever it was changed: the files kept open follow it.
    FollowMovies();
    const CKvTimelineReel* reel = m_clip.GetReel();
    const CKvAsset* asset = m_clip.GetReelAsset(false);
    CKvString name = reel ? reel->GetDisplayName() : CKvString();
    if (name.IsEmpty()) name = m_clip.GetName();
    const CKvString path = reel ? reel->GetPath() : CKvString();

    const CKvKeyframedGrading& grading = m_clip.GetKeyframedGrading();
    const CKvGrading* current = grading.GetCurrentGrading();
    const bool graded = grading.GetKeyframes().GetCount() >= 2 || (current && !current->IsNeutral(true));
    const CKvMask* mask = m_clip.GetMask();
    const bool masked = mask && !mask->HoldsNoShape();
    const CKvAnnotationsData& notes = m_clip.GetNotes().Data();
    const bool noted = !notes.clipNote.IsEmpty() || !notes.frameNotes.empty();
    const CKvRasterImage* gradingIcon = graded ? WidgetImage("GradingIcon") : nullptr;
    const CKvRasterImage* maskIcon = masked ? WidgetImage("MaskIcon") : nullptr;
    const CKvString note("A");
    const std::int32_t noteWidth = noted ? Measure(note, 14.0f).width : 0;
    const std::int32_t badges = WidthOf(gradingIcon) + WidthOf(maskIcon) + noteWidth;

    const bool timeCodes =
        asset && (asset->GetTimeBase() == ETimeBase::TimeCode || asset->GetTimeBase() == ETimeBase::AlternateTimeCode);
    const bool solid = asset && asset->GetKind() == EAssetKind::SolidColor;
    // The name zone holds the badges after 4 pixels, and 4 more beside a picture badge.
    const std::int32_t badgeSpace = badges + 4 + (gradingIcon || maskIcon ? 4 : 0);
    PaintMediaContent(scope, r, inner, unclipped, name, IsLoaded(), solid ? CKvString() : path, badgeSpace, timeCodes);

    // The badges, leftwards from the end of the name zone.
    const CKvRect zone{m_nameZone.left + r.left, m_nameZone.top + r.top, m_nameZone.right + r.left,
                       m_nameZone.bottom + r.top};
    CKvPoint at{zone.right, zone.top + 1};
    if (badges == 0 || !RectContains(inner, at)) return;
    const auto alpha = static_cast<std::uint16_t>(ImageAlpha() * (m_selected ? 2 : 1));
    if (noted) {
        at.x -= noteWidth;
        DrawText(scope, note, {at.x, at.y}, inner, kWhite, 0, 3, 14.0f);
        at.x -= 4;
    }
    if (maskIcon) {
        at.x -= WidthOf(maskIcon);
        scope.DrawImageAt(*maskIcon, at, alpha, true);
        at.x -= 4;
    }
    if (gradingIcon) {
        at.x -= WidthOf(gradingIcon);
        scope.DrawImageAt(*gradingIcon, {at.x, at.y - 2}, alpha, true);
    }
}

bool CKvShotClipView::HoldsRestored(const IKvSharedDataHolder* object) const {
    return object == static_cast<const IKvSharedDataHolder*>(&m_clip.GetKeyframedGrading()) ||
           (m_clip.GetMask() && object == static_cast<const IKvSharedDataHolder*>(m_clip.GetMask()));
}

// --- Dissolves ---

CKvDissolveClipView::CKvDissolveClipView(CKvTrackView& trackView, CKvOperatorClip& clip)
    : CKvClipView(trackView), m_clip(clip), m_toggle(std::make_unique<CKvDissolveToggle>(trackView, clip)) {
    AddTypeId<CKvDissolveClipView>();
}

CKvDissolveClipView::~CKvDissolveClipView() = default;

CKvClip* CKvDissolveClipView::GetClip() const {
    return &m_clip;
}

void CKvDissolveClipView::PlaceToggle(const CKvRect& rect) {
    // A toggle already hidden stays so without room: a long track scrolls past thousands of them.
    if (rect.Width() <= 0 && !m_toggle->IsVisible()) return;
    m_toggle->StopAnimation();
    m_toggle->SetGeometry(rect, true);
}

bool CKvDissolveClipView::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        CKvPoint local{mouse.x, mouse.y};
        MapPointToLocal(local);
        if (mouse.kind == EMouseKind::LeftPress && RectContains(m_nameZone, local)) {
            CKvTimelineEditor& editor = m_trackView.GetEditor();
            if (!m_selected) editor.SelectClip(&m_trackView.GetTimelineView(), this);
            // A locked track keeps its dissolves as they are.
            if (!IsLockedHere()) {
                if (local.x < m_nameZone.right - 16)
                    ToggleOperator();
                else
                    CycleEnvelope();
            }
            return true;
        }
    }
    return CKvClipView::OnEvent(event);
}

CKvString CKvDissolveClipView::GetToolTip(const CKvPoint& point) const {
    CKvPoint local = point;
    MapPointToLocal(local);
    if (!RectContains(m_nameZone, local) || IsLockedHere()) return CKvClipView::GetToolTip(point);
    if (local.x < m_nameZone.right - 16)
        return KvDissolveOperatorTitle(m_clip.GetOperator()) +
               Tr("$$$/Timeline/Tooltips/ClickToToggle=\nClick to toggle");
    static const char* const kEnvelopes[] = {
        "$$$/Timeline/Tooltips/TopClick=Top\nClick to toggle",
        "$$$/Timeline/Tooltips/BottomClick=Bottom\nClick to toggle",
        "$$$/Timeline/Tooltips/BottomToTopClick=Bottom to top\nClick to toggle",
        "$$$/Timeline/Tooltips/TopToBottomClick=Top to bottom\nClick to toggle",
    };
    const std::int32_t envelope = m_clip.GetEnvelope();
    return Tr(envelope >= 0 && envelope < 4 ? kEnvelopes[envelope]
                                            : "$$$/Timeline/Tooltips/UnknownEnvelope=Unknown envelope");
}

void CKvDissolveClipView::ToggleOperator() {
    ChangeClip("$$$/Timeline/UndoEntries/DissolveClipOperator=Toggle dissolve clip operator",
               &CKvOperatorClip::ToggleOperator);
}

void CKvDissolveClipView::CycleEnvelope() {
    ChangeClip("$$$/Timeline/UndoEntries/DissolveClipEnvelope=Toggle dissolve clip envelope",
               &CKvOperatorClip::CycleEnvelope);
}

void CKvDissolveClipView::ChangeClip(const char* undoName, void (CKvOperatorClip::*change)()) {
    CKvPlaybackEngine* engine = m_trackView.GetEditor().GetPlaybackEngine();
    if (engine == nullptr) return;
    {
        CKvPlaybackEditLock edit(*engine, Tr(undoName), true);
        (m_clip.*change)();
    }
    Invalidate();
}

CKvClipView::SColours CKvDissolveClipView::GetColours() const {
    return {0xffa0828cu, 0xc8a0828cu, 0xffb496a0u, 0xc8b496a0u, !m_trackView.GetTrack().IsVisible()};
}

void CKvDissolveClipView::PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner,
                                       const CKvRect& unclipped) {
    (void)unclipped;
    static const char* const kEnvelopes[] = {"EffectsUp", "EffectsDown", "EffectsBottomToTop", "EffectsTopToBottom"};
    const CKvRasterImage* op =
        WidgetImage(m_clip.GetOperator() == CKvOperatorClip::Over ? "EffectsBlendForeground" : "EffectsBlend");
    const CKvRasterImage* envelope = WidgetImage(kEnvelopes[std::clamp(m_clip.GetEnvelope(), 0, 3)]);
    m_durationBox = kNoZone;
    if (!op || inner.Width() < WidthOf(op) + 16) return;
    const CKvRect zone = Centred(r, WidthOf(op) + WidthOf(envelope) + 4, HeightOf(op));
    m_nameZone = ToView(zone, r);
    const auto alpha = static_cast<std::uint16_t>(ImageAlpha() * (m_selected ? 2 : 1));
    scope.DrawImageAt(*op, {zone.left, zone.top}, alpha, true);
    if (envelope) scope.DrawImageAt(*envelope, {zone.right - WidthOf(envelope), zone.top}, alpha, true);
    CKvString duration;
    duration.Format("%d", m_clip.GetDuration());
    const std::int32_t width = std::max(32, Measure(duration).width);
    if (inner.right - zone.right < width + 4) return;
    const std::int32_t top = (zone.top + zone.bottom) / 2 - 8;
    const CKvRect box{zone.right + 4, top, zone.right + 4 + width, top + 16};
    m_durationBox = ToView(box, r);
    DrawText(scope, duration, {box.left, (box.top + box.bottom) / 2}, box, m_selected ? kWhite : kFaintWhite, 0, 2);
}

// --- Gradings and masks ---

namespace {

void PaintNamed(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner, CKvRect& nameZone, const CKvString& name,
                const CKvRasterImage* badge, bool bright, bool centredText) {
    const CKvTextSize size = Measure(name);
    const std::int32_t width = centredText ? size.width : size.width + 10 + (badge ? WidthOf(badge) + 8 : 0);
    const CKvRect zone = Centred(r, width, size.height);
    nameZone = {zone.left - r.left, zone.top - r.top, zone.right - r.left, zone.bottom - r.top};
    const std::uint32_t colour = bright ? kWhite : kFaintWhite;
    if (centredText)
        DrawText(scope, name, {(zone.left + zone.right) / 2, (zone.top + zone.bottom) / 2}, inner, colour, 2, 2);
    else
        DrawText(scope, name, {zone.left, zone.top}, inner, colour, 0, 3);
    if (badge) scope.DrawImageAt(*badge, {zone.right - WidthOf(badge), zone.top}, bright ? 255 : 127, true);
}

}  // namespace

CKvGradingClipView::CKvGradingClipView(CKvTrackView& trackView, CKvGradingClip& clip)
    : CKvRestoredClipView(trackView), m_clip(clip) {
    AddTypeId<CKvGradingClipView>();
}

CKvClip* CKvGradingClipView::GetClip() const {
    return &m_clip;
}

CKvClipView::SColours CKvGradingClipView::GetColours() const {
    const bool grey = !m_trackView.GetTrack().IsVisible() || !m_trackView.GetTimelineView().GetTimeline().IsGrading();
    return {0xff8c82a0u, 0xc88c82a0u, 0xffa096b4u, 0xc8a096b4u, grey};
}

void CKvGradingClipView::PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner,
                                      const CKvRect& unclipped) {
    (void)unclipped;
    const CKvMask* mask = m_clip.GetMask();
    const CKvRasterImage* badge = mask && !mask->HoldsNoShape() ? WidgetImage("MaskIcon") : nullptr;
    PaintNamed(scope, r, inner, m_nameZone, m_clip.GetName(), badge, m_selected || IsHovered(), false);
}

bool CKvGradingClipView::HoldsRestored(const IKvSharedDataHolder* object) const {
    return object == static_cast<const IKvSharedDataHolder*>(&m_clip.GetKeyframedGrading());
}

CKvMaskClipView::CKvMaskClipView(CKvTrackView& trackView, CKvMaskClip& clip)
    : CKvRestoredClipView(trackView), m_clip(clip) {
    AddTypeId<CKvMaskClipView>();
}

CKvClip* CKvMaskClipView::GetClip() const {
    return &m_clip;
}

CKvClipView::SColours CKvMaskClipView::GetColours() const {
    return {0xff828ca0u, 0xc8828ca0u, 0xff96a0b4u, 0xc896a0b4u, !m_trackView.GetTrack().IsVisible()};
}

void CKvMaskClipView::PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner,
                                   const CKvRect& unclipped) {
    (void)unclipped;
    PaintNamed(scope, r, inner, m_nameZone, m_clip.GetName(), nullptr, m_selected || IsHovered(), true);
}

bool CKvMaskClipView::HoldsRestored(const IKvSharedDataHolder* object) const {
    return m_clip.GetMask() && object == static_cast<const IKvSharedDataHolder*>(m_clip.GetMask());
}

// --- Pan and scan ---

CKvPanScanClipView::CKvPanScanClipView(CKvTrackView& trackView, CKvPanScanClip& clip)
    : CKvClipView(trackView), m_clip(clip) {
    AddTypeId<CKvPanScanClipView>();
    SetVisible(false);
}

CKvClip* CKvPanScanClipView::GetClip() const {
    return &m_clip;
}
IKvKeyframed* CKvPanScanClipView::GetKeyframed() const {
    return &m_clip.GetPanScan();
}

void CKvPanScanClipView::PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner,
                                      const CKvRect& unclipped) {
    (void)scope;
    (void)r;
    (void)inner;
    (void)unclipped;
}

// --- Sound ---

CKvAudioClipView::CKvAudioClipView(CKvTrackView& trackView, CKvSoundClip& clip) : CKvClipView(trackView), m_clip(clip) {
    AddTypeId<CKvAudioClipView>();
}

CKvClip* CKvAudioClipView::GetClip() const {
    return &m_clip;
}

CKvString CKvAudioClipView::HeadRoomText() const {
    return Room(m_clip.GetHeadRoom());
}
CKvString CKvAudioClipView::TailRoomText() const {
    return Room(m_clip.GetTailRoom());
}

CKvClipView::SColours CKvAudioClipView::GetColours() const {
    return {0xff8ca082u, 0xc88ca082u, 0xffa0b496u, 0xc8a0b496u, !m_trackView.GetTrack().IsAudible()};
}

void CKvAudioClipView::PaintContent(CKvPaintScope& scope, const CKvRect& r, const CKvRect& inner,
                                    const CKvRect& unclipped) {
    const CKvString path = m_clip.GetSource().GetPath();
    CKvString name = path;
    const std::string_view view = path.View();
    if (const auto slash = view.find_last_of('/'); slash != std::string_view::npos)
        name = CKvString(std::string(view.substr(slash + 1)).c_str());
    PaintMediaContent(scope, r, inner, unclipped, name, !m_clip.IsSourceMissing(), path, 0, false);
}
