#include "app/usage/UsageReporter.h"

#include <string>

#include "app/usage/UsageProgram.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "media/assets/TimelineReel.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/Track.h"

namespace {

constexpr const char* kLogCategory = "Lanternlog";

const char* ClipTypeName(EKvClipKind kind) {
    switch (kind) {
        case EKvClipKind::Shot:
            return "Video";
        case EKvClipKind::Operator:
            return "Effect";
        case EKvClipKind::Grading:
            return "Grading";
        case EKvClipKind::Mask:
            return "Mask";
        case EKvClipKind::GroupBegin:
        case EKvClipKind::GroupEnd:
            return "Group";
        case EKvClipKind::PanScan:
            return "PanAndScan";
        case EKvClipKind::Sound:
            return "Audio";
    }
    return "Unknown";
}

/// The source's extension without its dot, at most four characters; a frame or version number is skipped.
CKvString SourceFormat(const CKvClip& clip) {
    CKvString source;
    if (const auto* shot = dynamic_cast<const CKvShotClip*>(&clip)) {
        if (shot->GetReel() != nullptr) source = GetFileName(shot->GetReel()->GetPath());
    } else if (const auto* sound = dynamic_cast<const CKvSoundClip*>(&clip)) {
        source = GetFileName(sound->GetSource().GetPath());
    }
    CKvString extension = GetFrameFileExtension(source);
    if (extension.StartsWith(CKvString("."))) extension = extension.Mid(1);
    return extension.Left(4);
}

}  // namespace

CKvUsageReporter::~CKvUsageReporter() {
    ReportGradingEdit(nullptr);
    m_program.Terminate();
}

bool CKvUsageReporter::Initialize() {
    if (m_initialised) return true;
    m_initialised = true;
    m_log.Log(kLogCategory, "Initializing VUIP...");
    m_program.SetCrashDetection(true);
    const SKvUsageProduct product{CKvString("RX6"), CKvString("Tintara"), CKvString("6.0"), CKvString("6.0x236"),
                                  m_extraText};
    const int result = m_program.Initialize(product, 2, GetProgramFolder(), CKvString());
    if (result == CKvUsageProgram::Done) m_handle = m_program.GetLogHandle();
    m_log.Log(kLogCategory, "%s", m_handle ? "VUIP active" : "VUIP inactive");
    return result == CKvUsageProgram::Done;
}

void CKvUsageReporter::ReportTimelineEdit(const CKvClip* clip, const CKvTrack& track, const CKvTimeline& timeline,
                                          std::int32_t action) {
    (void)Initialize();
    if (m_handle == nullptr || clip == nullptr) return;
    IKvUsageSink& sink = m_program.GetSink();
    std::uint32_t footageTracks = 0;
    std::uint32_t gradingTracks = 0;
    for (std::int32_t i = 0; i < timeline.GetTrackCount(); ++i) {
        const EKvClipKind kind = timeline.GetTrack(i)->GetKind();
        ++(kind == EKvClipKind::Shot || kind == EKvClipKind::Sound ? footageTracks : gradingTracks);
    }
    const EKvClipKind kind = clip->GetKind();
    const CKvString format =
        kind == EKvClipKind::Shot || kind == EKvClipKind::Sound ? SourceFormat(*clip) : CKvString();
    const char* actionName = action == Addition ? "Addition" : action == Removal ? "Removal" : "Reorder";
    std::uint32_t group = 0;
    sink.NewDataGroup(m_handle, "TL", "Clip", actionName, group);
    sink.AddToGroup(m_handle, group, "Type", ClipTypeName(kind));
    if (!format.IsEmpty()) sink.AddToGroup(m_handle, group, "Format", format.GetText());
    sink.AddToGroup(m_handle, group, "Clips", std::to_string(std::uint32_t(track.GetClipCount())).c_str());
    sink.AddToGroup(m_handle, group, "FTtracks", std::to_string(footageTracks).c_str());
    sink.AddToGroup(m_handle, group, "GTracks", std::to_string(gradingTracks).c_str());
    const std::int64_t length = std::int64_t(timeline.GetFullEnd()) - timeline.GetFullStart() + 1;
    sink.AddToGroup(m_handle, group, "TL_Length", std::to_string(length).c_str());
}

void CKvUsageReporter::ReportGradingEdit(const CKvGrading* grading) {
    if (m_handle == nullptr) return;
    IKvUsageSink& sink = m_program.GetSink();
    if (m_gradingStamp != 0 && (grading == nullptr || grading->GetStamp() != m_gradingStamp) && !m_shaderIds.empty()) {
        std::uint32_t group = 0;
        sink.NewDataGroup(m_handle, "Grading", m_gradingOpName.GetText(), "Edit", group);
        for (std::size_t i = 0; i < m_shaderIds.size(); ++i) {
            sink.AddToGroup(m_handle, group, ("Shader" + std::to_string(i)).c_str(), m_shaderIds[i].GetText());
        }
    }
    if (grading == nullptr) {
        m_gradingStamp = 0;
        return;
    }
    m_gradingOpName = grading->GetOpName();
    m_gradingStamp = grading->GetStamp();
    m_shaderIds.clear();
    for (std::uint32_t i = 0; i < grading->GetLayerCount(); ++i) {
        if (const CKvGradingLayer* layer = grading->FindLayer(i)) m_shaderIds.push_back(layer->GetShaderId());
    }
}

void CKvUsageReporter::ReportRenderPasses(std::uint32_t count) {
    if (m_handle == nullptr || count == m_lastPasses) return;
    m_program.GetSink().LogEvent(m_handle, "TL", "Passes", std::to_string(count).c_str());
    m_lastPasses = count;
}

void CKvUsageReporter::ReportVideoMemory(std::uint64_t bytes) {
    const auto mib = static_cast<std::uint32_t>(bytes >> 20);
    if (m_handle == nullptr || mib == m_lastVideoMemoryMiB) return;
    m_program.GetSink().LogEvent(m_handle, "TL", "VRAM", std::to_string(mib).c_str());
    m_lastVideoMemoryMiB = mib;
}
