#include "timeline/edl/EdlExport.h"

#include "core/Path.h"
#include "core/PathOps.h"
#include "core/TimeCode.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "timeline/edl/Edl.h"

namespace {

constexpr int kReelWidth = 8;

CKvString PadReel(CKvString reel) {
    while (reel.GetLength() < kReelWidth) reel += " ";
    return reel;
}

bool IsBlank(const CKvString& text) {
    for (int i = 0; i < text.GetLength(); ++i)
        if (text.GetAt(i) != ' ') return false;
    return true;
}

bool IsOpaque(const float* rgba, float value) {
    return rgba[0] == value && rgba[1] == value && rgba[2] == value && rgba[3] == 1.0f;
}

CKvTimeCode NonDrop(std::int64_t frames, double rate) {
    return CKvTimeCode::FromFrames(frames, rate, false);
}

}  // namespace

CKvString EdlReelName(CKvShotClip& shot) {
    const CKvTimelineReel* reel = shot.GetReel();
    CKvString name = reel != nullptr ? reel->GetReelId() : CKvString();
    const CKvAsset* asset = reel != nullptr ? reel->GetAsset() : nullptr;
    if (asset != nullptr && asset->GetKind() == EAssetKind::SolidColor) {
        if (IsOpaque(asset->GetColor(), 0.0f)) name = "BL";
        if (IsOpaque(asset->GetColor(), 1.0f)) name = "WH";
        name = PadReel(name);
    }
    if (!IsBlank(name)) return name;
    CKvString file;
    SplitPath(shot.GetName(), nullptr, nullptr, &file, nullptr);
    file.RemoveChars("\n\t \r");
    MakeSimpleName(file, '_');
    if (file.IsEmpty()) file = "AX";
    file = PadReel(file.Left(kReelWidth));
    file.MakeUpper();
    return file;
}

CKvString EdlSpeedText(double frameRate, std::int32_t sourceIn, std::int32_t sourceOut, std::int32_t duration) {
    CKvString text("0.0");
    if (duration != 0) text.Format("%.1f", frameRate * double(sourceOut - sourceIn) / double(duration));
    while (text.GetLength() < 5) text = "0" + text;
    return text;
}

bool CanExportEdl(const CKvTimeline& timeline) {
    return timeline.GetTrackCount() == 1 && timeline.GetTrack(0) != nullptr &&
           timeline.GetTrack(0)->GetKind() == EKvClipKind::Shot;
}

std::unique_ptr<CKvEdl> BuildTimelineEdl(const CKvTimeline& timeline, double recordRate, const CKvString& title) {
    if (!CanExportEdl(timeline)) return nullptr;
    auto edl = std::make_unique<CKvEdl>();
    const CKvTrack& track = *timeline.GetTrack(0);
    std::int32_t line = 5;
    std::int32_t number = 1;
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i) {
        auto* shot = dynamic_cast<CKvShotClip*>(track.GetClip(i));
        if (shot == nullptr || shot->GetReel() == nullptr) continue;
        const CKvString reel = EdlReelName(*shot);
        const double sourceRate = shot->GetFrameRate();
        const CKvTimeCode sourceIn = NonDrop(shot->GetSourceIn(), sourceRate);
        const CKvTimeCode sourceOut = NonDrop(shot->GetSourceOut(), sourceRate);
        const CKvTimeCode recordIn = NonDrop(shot->GetPosition(), recordRate);
        const CKvTimeCode recordOut = NonDrop(std::int64_t(shot->GetPosition()) + shot->GetDuration(), recordRate);
        const CKvString clipName = shot->GetName();
        auto cut = std::make_unique<CKvEdlEvent>(number, reel, "V", "C", CKvString(), sourceIn, sourceOut, recordIn,
                                                 recordOut, line++);
        cut->SetClipName(clipName, false);
        edl->AddEvent(std::move(cut));
        if (shot->IsStretched()) {
            const CKvString speed =
                EdlSpeedText(sourceRate, shot->GetSourceIn(), shot->GetSourceOut(), shot->GetDuration());
            auto motion = std::make_unique<CKvEdlEvent>(number, reel, CKvString(), "M2", speed, sourceIn, sourceOut,
                                                        recordIn, recordOut, line++);
            motion->SetClipName(clipName, false);
            edl->AddEvent(std::move(motion));
        }
        ++number;
    }
    edl->title = title;
    edl->fcm = "NON-DROP FRAME";
    return edl;
}

bool ExportTimelineEdl(const CKvTimeline& timeline, double recordRate, CKvString& path, CKvString& error) {
    SetDefaultExtension(path, ".edl");
    CKvString title;
    SplitPath(path, nullptr, nullptr, &title, nullptr);
    const std::unique_ptr<CKvEdl> edl = BuildTimelineEdl(timeline, recordRate, title);
    if (!edl) {
        error = "Only a timeline of one track of shots can be written as an edit list";
        return false;
    }
    if (!SaveToFile(edl->ToText(), path, false)) {
        error = "The edit list \"" + path + "\" could not be written";
        return false;
    }
    return true;
}
