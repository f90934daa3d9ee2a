#include "panels/render/RenderDialog.h"

#include <algorithm>
#include <filesystem>

#include "compositing/CompositingEngine.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/SettingsInterface.h"
#include "core/settings/SettingsSection.h"
#include "formats/MetadataTokens.h"
#include "grading/BurnIn.h"
#include "grading/Framing.h"
#include "media/cache/IFrameCache.h"
#include "output/EncodingProfile.h"
#include "output/MoviePath.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/render/OutputPresetDialog.h"
#include "panels/render/PresetLines.h"
#include "panels/render/TimelineSelector.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/Font.h"
#include "timeline/Timeline.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/BottleneckIndicator.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/FileNameTemplateControl.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// The message that the waiting thread posts when the job has ended; its data tells it from the status texts.
constexpr const char* kJobEnded = "RenderJobEnded";
constexpr std::int32_t kBlinkTimer = 0;
constexpr std::int32_t kSameBurnInAsPlayback = 1;  // the burn-in list's row
constexpr std::int32_t kPreviewTimer = 1;          // the preview follows the viewer while the dialog shows
constexpr double kPreviewSeconds = 0.5;
constexpr double kBlinkSeconds = 0.5;

constexpr std::uint32_t kBand = 0xFF373737u;
constexpr std::int32_t kFieldLeft = 360;
constexpr std::int32_t kFolderTop = 68;
constexpr std::int32_t kNameTop = 97;
constexpr std::int32_t kFormatTop = 126;
constexpr std::int32_t kBurnInTop = 155;
constexpr std::int32_t kFlashTop = 184;
constexpr std::int32_t kFramingBand = 221;  // its title band, 33 high
constexpr std::int32_t kProxyTop = 269;
constexpr std::int32_t kFitTop = 298;  // the fit buttons, 50 high
constexpr std::int32_t kTimeCodeTop = 356;
constexpr std::int32_t kChecksTop = 385;
constexpr std::int32_t kStatusTop = 459;
constexpr std::int32_t kStatusListTop = kStatusTop + 35;
constexpr std::int32_t kStatusListLeast = 3 * CKvListBox::kRowHeight + 4;  // three rows
// Below the status list's least height, a page scrolls, so that Render, Stop and the status rows stay within reach
// however little room the timeline window leaves it.
constexpr std::int32_t kContentHeight = kStatusListTop + kStatusListLeast + 4;

// Keys of the dialog's store.
constexpr const char* kOutputFormatKey = "OutputFormat";
constexpr const char* kFileNameKey = "FileName";
constexpr const char* kBurnInKey = "BurnIn";
constexpr const char* kBurnInFramesKey = "BurnInFrames";
constexpr const char* kTimeCodeKey = "TimeCodeSource";
constexpr const char* kProxyKey = "Proxy";
constexpr const char* kDraftKey = "Draft";
constexpr const char* kNotesKey = "RenderNotes";
constexpr const char* kAleKey = "OutputALE";
constexpr const char* kCalibrateKey = "Calibrate";
constexpr const char* kCalibrationLutKey = "CalibrationLUT";
constexpr const char* kAspectKey = "PixelAspect";
constexpr const char* kSizeKey = "OutputRes";
constexpr const char* kFitKey = "FitMode";
constexpr const char* kStereoKey = "StereoMode";
constexpr const char* kSwapKey = "SwapEyes";

// The time code the written frames carry, as the render engine names its sources.
constexpr struct {
    const char* label;
    const char* source;
} kTimeCodeSources[] = {
    {"$$$/RenderDialog/TimeCode/Timeline=Timeline position", "timeline"},
    {"$$$/RenderDialog/TimeCode/Source=Source", "source"},
    {"$$$/RenderDialog/TimeCode/Alternate=Alternate", "Src.TimeCodeAlternate"},
    {"$$$/RenderDialog/TimeCode/External=External", "Src.TimeCodeExternal"},
    {"$$$/RenderDialog/TimeCode/Slate=Slate", "Src.TimeCodeSlate"},
    {"$$$/RenderDialog/TimeCode/FrameIndex=Frame index", "Src.TimeCodeFromFrameIndex"},
    {"$$$/RenderDialog/TimeCode/FrameNumber=Frame number", "Src.TimeCodeFromFrameNo"},
};

// A stored list index, within the list.
[[nodiscard]] std::int32_t StoredIndex(const IKvSettings* settings, const char* key, std::int32_t count) {
    const std::uint32_t stored = settings ? settings->GetUInt(CKvString(key), 0) : 0;
    return count <= 0 ? -1 : static_cast<std::int32_t>(std::min<std::uint32_t>(stored, std::uint32_t(count - 1)));
}

}  // namespace

CKvRenderDialog::CKvRenderDialog(CKvWindowContainer* parent, const CKvRect& rect, IKvSettings* settings)
    : CKvWindow(parent, rect, {.visible = false}, CKvString("RenderDialog")), m_settings(settings) {
    // A page of the desktop's Output tab, which places it below its tab row.
    SetBackground(0xFF2B2B2Bu);
    SetContentSize({0, kContentHeight});
    CKvWindowContainer* children = &GetChildren();
    m_folder = std::make_unique<CKvBreadcrumbControl>(children, CKvRect{kFieldLeft, kFolderTop, 1000, kFolderTop + 21},
                                                      settings, CKvString(), this, true);
    m_recentTokens =
        std::make_unique<CKvSettingsSection>(CKvEnvironment::Instance().GetUserSettings(), CKvString("RecentlyUsed"));
    m_fileName = std::make_unique<CKvFileNameTemplateControl>(
        children, CKvRect{kFieldLeft, kNameTop, 1000, kNameTop + CKvFileNameTemplateControl::kHeight}, 100, settings,
        m_recentTokens.get(), this);
    {
        std::vector<CKvString> tokens;
        for (const auto& token : MetadataTokenTable()) tokens.push_back(token ? *token : CKvString());
        m_fileName->FillTokenMenu(tokens);
    }
    // The name of the last render until the control has a history of its own.
    if (m_fileName->GetTemplate().IsEmpty())
        m_fileName->SetTemplate(settings ? settings->GetString(CKvString(kFileNameKey), CKvString("render_####"))
                                         : CKvString("render_####"));
    m_format = std::make_unique<CKvDropDown>(children, CKvRect{kFieldLeft, kFormatTop, 560, kFormatTop + 21}, true,
                                             false, CKvString("OutputFormat"), 1, this);
    m_other = std::make_unique<CKvButton>(
        children, CKvRect{560, kFormatTop, 640, kFormatTop + 21},
        CKvButtonOptions{
            .text = Tr("$$$/RenderDialog/Buttons/Other=Other..."), .name = CKvString("Other"), .commandTarget = this});
    CreateRenderOptions(children);
    m_render = std::make_unique<CKvButton>(
        children, CKvRect{0, 0, 100, 25},
        CKvButtonOptions{
            .text = Tr("$$$/RenderDialog/Buttons/Render=Render"), .name = CKvString("Render"), .commandTarget = this});
    m_stop = std::make_unique<CKvButton>(children, CKvRect{0, 0, 100, 25},
                                         CKvButtonOptions{.text = Tr("$$$/RenderDialog/Buttons/StopRendering=Stop"),
                                                          .name = CKvString("Stop"),
                                                          .commandTarget = this});
    m_stop->SetEnabled(false);
    m_status = std::make_unique<CKvListBox>(children, CKvRect{0, 0, 21, 21}, true, CKvString("RenderStatus"), this);
    (void)m_status->AddRow(Tr("$$$/RenderDialog/Status/Ready=Ready."), nullptr);
    m_bottleneck = std::make_unique<CKvBottleneckIndicator>(children, CKvRect{0, 0, 220, 100});
    m_bottleneck->SetVisible(false);
    const auto label = [&](const CKvPoint& at, std::int32_t mode, const char* text, float size) {
        m_labels.push_back(std::make_unique<CKvLabel>(children, at, mode, 2, true, Tr(text), size));
    };
    label({243, 37}, 0, "$$$/RenderDialog/Labels/Output=Output", 14.0f);
    label({352, kFolderTop + 10}, 1, "$$$/RenderDialog/Labels/Folder=Folder", 10.0f);
    label({352, kNameTop + 10}, 1, "$$$/RenderDialog/Labels/FileName=File name", 10.0f);
    label({352, kFormatTop + 10}, 1, "$$$/RenderDialog/Labels/FormatAndOptions=Format & Options", 10.0f);
    label({352, kBurnInTop + 10}, 1, "$$$/RenderDialog/Labels/BurnIn=Burn-in", 10.0f);
    label({477, kFlashTop + 10}, 1, "$$$/RenderDialog/Labels/FlashBurnIn=Flash burn-in for", 10.0f);
    label({553, kFlashTop + 10}, 0, "$$$/RenderDialog/Labels/Frames0All=frames (0=all)", 10.0f);
    label({352, kTimeCodeTop + 10}, 1, "$$$/RenderDialog/Labels/TimeCodeSource=Time code source", 10.0f);
    m_timeCodeLabel = m_labels.back().get();
    label({750, kTimeCodeTop + 10}, 1, "$$$/RenderDialog/Labels/FrameNoOffset=Frame number offset", 10.0f);
    m_frameOffsetLabel = m_labels.back().get();
    label({243, kFramingBand + 8}, 0, "$$$/RenderDialog/Labels/Framing=Framing", 14.0f);
    m_labels.back()->SetTextColour(0xFFA0A0A0u);
    label({352, kProxyTop + 10}, 1, "$$$/RenderDialog/Labels/Size=Proxy, aspect, size", 10.0f);
    label({352, kFitTop + 25}, 1, "$$$/RenderDialog/Labels/Fit=Fit", 10.0f);
    label({243, kStatusTop - 20}, 0, "$$$/RenderDialog/Labels/Render=Render", 14.0f);
    m_labels.back()->SetTextColour(0xFFA0A0A0u);
    m_labels.front()->SetTextColour(0xFFA0A0A0u);
    // Until a preset is chosen nothing says whether its files take these.
    for (CKvWindow* control :
         std::initializer_list<CKvWindow*>{m_frameOffset.get(), m_frameOffsetLabel, m_timeCode.get(), m_timeCodeLabel})
        control->SetVisible(false);
    OnSizeChanged(Height());
}

CKvRenderDialog::~CKvRenderDialog() {
    if (m_engine) (void)m_engine->GetEditListeners().Remove(this);
    m_presetDialog.reset();
    m_timelines.reset();
    if (m_job) {
        m_job->Stop();
        if (m_waiter.joinable()) m_waiter.join();
        m_job.reset();
    }
    while (m_heldFlags > 0 && m_engine != nullptr) {
        m_engine->RemoveStatusFlag(true);
        --m_heldFlags;
    }
    SaveRenderOptions();
    if (m_settings) {
        m_settings->Set(CKvString(kFileNameKey), m_fileName->GetTemplate());
        if (m_format->GetCurrentIndex() >= 0 && !m_presetPaths.empty())
            m_settings->Set(CKvString(kOutputFormatKey), m_format->GetItem(m_format->GetCurrentIndex()).text);
    }
}

void CKvRenderDialog::SetTimelineEngine(CKvPlaybackEngine* engine) {
    if (engine == m_engine) return;
    while (m_heldFlags > 0 && m_engine != nullptr) {
        m_engine->RemoveStatusFlag(true);
        --m_heldFlags;
    }
    if (m_engine) (void)m_engine->GetEditListeners().Remove(this);
    m_timelines.reset();
    m_engine = engine;
    if (m_engine) {
        m_timelines = std::make_unique<CKvTimelineSelector>(&GetChildren(), TimelineColumn(), m_engine, [this] {
            UpdateStereoControls();
            Invalidate();
        });
        (void)m_engine->GetEditListeners().Add(this);
        OnSizeChanged(Height());  // a scrolled page moves it with the rest
        if (IsVisible()) m_timelines->Refresh();
    }
    UpdateHandleControls();
    ValidateOutputPath();
}

CKvRect CKvRenderDialog::TimelineColumn() const {
    return {0, 20, kTimelineColumnWidth, std::max(60, ContentHeight() - 25)};
}

void CKvRenderDialog::OnEditEnded(CKvPlaybackEngine* engine) {
    (void)engine;
    if (m_timelines && IsVisible()) m_timelines->Refresh();
    UpdateHandleControls();
    UpdatePreview();
}

void CKvRenderDialog::OnCurrentPlayheadChanged(CKvPlayhead* playhead) {
    (void)playhead;
    if (m_timelines) m_timelines->SelectCurrent();
    UpdateHandleControls();
    UpdatePreview();
}

bool CKvRenderDialog::CanAddHandles() const {
    const CKvComposition* composition = m_engine ? m_engine->GetComposition() : nullptr;
    const CKvPlayhead* playhead = composition ? composition->GetCurrentPlayhead() : nullptr;
    const CKvTimeline* timeline = playhead ? playhead->GetTimeline() : nullptr;
    return timeline && timeline->GetTrackCount() == 1;
}

void CKvRenderDialog::UpdateHandleControls() {
    const bool oneTrack = CanAddHandles();
    m_addHandles->SetEnabled(oneTrack);
    m_handleFrames->SetEnabled(oneTrack && m_addHandles->IsChecked());
}

void CKvRenderDialog::FillPresetList(const CKvString& name) {
    while (m_format->GetCount() > 0) m_format->RemoveItem(m_format->GetCount() - 1);
    m_presetPaths.clear();
    std::int32_t chosen = -1;
    for (const CKvString& file : ListPresetFiles(PresetFolders(), ".kepf")) {
        const CKvString display(std::filesystem::path(file.Str()).stem().string().c_str());
        if (display.EqualsNoCase(name.GetText())) chosen = static_cast<std::int32_t>(m_presetPaths.size());
        m_presetPaths.push_back(file);
        m_format->AddItem(display, m_presetPaths.size());
    }
    if (m_presetPaths.empty())
        m_format->AddItem(Tr("$$$/RenderDialog/Dropdowns/Format/NoPresets=(No Presets Found)"), 0);
    m_format->SetCurrentIndex(chosen >= 0 ? chosen : 0, false);
    LoadSelectedPreset();
}

std::vector<CKvString> CKvRenderDialog::PresetFolders() const {
    return m_presetFolders ? *m_presetFolders : CKvEnvironment::Instance().GetOutputProfileFolders();
}

void CKvRenderDialog::PressOther() {
    if (!m_presetDialog) {
        const std::vector<CKvString> folders = PresetFolders();
        const CKvString templates =
            m_templateFolder.IsEmpty()
                ? CKvString((std::filesystem::path(CKvEnvironment::Instance().GetInstallFolder().Str()) / "resources" /
                             "output")
                                .string()
                                .c_str())
                : m_templateFolder;
        // Over the whole window, not on the page, which the Monitor shrinks to its tab row.
        m_presetDialog = std::make_unique<CKvOutputPresetDialog>(&GetChildren().GetRoot(), this, templates,
                                                                 folders.empty() ? CKvString() : folders.front(),
                                                                 m_codecs ? m_codecs : MovieHostCodecSource());
        // Over the middle of this dialog.
        const CKvPoint origin = GetAbsolutePosition();
        const CKvRect at{origin.x, origin.y, origin.x + Width(), origin.y + Height()};
        const std::int32_t left = (at.left + at.right - CKvOutputPresetDialog::kWidth) / 2;
        const std::int32_t top = std::max(0, (at.top + at.bottom - CKvOutputPresetDialog::kHeight) / 2);
        m_presetDialog->SetGeometry(
            {left, top, left + CKvOutputPresetDialog::kWidth, top + CKvOutputPresetDialog::kHeight}, true);
    }
    const std::uintptr_t data = m_format->GetCurrentIndex() >= 0 ? m_format->GetCurrentData() : 0;
    const bool hasPreset = data != 0 && data <= m_presetPaths.size();
    (void)m_presetDialog->LoadPreset(hasPreset ? m_presetPaths[data - 1] : CKvString());
}

void CKvRenderDialog::LoadSelectedPreset() {
    m_profile.reset();
    const std::uintptr_t data = m_format->GetCurrentIndex() >= 0 ? m_format->GetCurrentData() : 0;
    CKvString text;
    if (data != 0 && data <= m_presetPaths.size() && LoadFromFile(text, m_presetPaths[data - 1], false)) {
        CKvString error;
        m_profile = CKvEncodingProfile::Parse(text, error);
    }
    // What the preset's files can use: a frame number offset names sequence frames, calibration is for movies,
    // and a time-code source only matters to files that carry a time code.
    const bool sequence = m_profile && m_profile->IsSequence();
    m_calibrate->SetVisible(m_profile && !sequence);
    m_frameOffset->SetVisible(sequence);
    m_frameOffsetLabel->SetVisible(sequence);
    const bool timeCode = m_profile && m_profile->HasTimeCode();
    m_timeCode->SetVisible(timeCode);
    m_timeCodeLabel->SetVisible(timeCode);
    UpdateStereoControls();
    ValidateOutputPath();
    Invalidate();
}

CKvString CKvRenderDialog::GetOutputPath() const {
    CKvString error;
    return MakeRenderOutputPath(m_folder->GetPath(), m_fileName->GetTemplate(),
                                m_profile ? m_profile->GetExtension() : CKvString(), error);
}

bool CKvRenderDialog::CanRender() const {
    return m_engine != nullptr && m_profile != nullptr && !GetOutputPath().IsEmpty();
}

void CKvRenderDialog::ValidateOutputPath() {
    if (m_job) return;
    CKvString error;
    (void)MakeRenderOutputPath(m_folder->GetPath(), m_fileName->GetTemplate(),
                               m_profile ? m_profile->GetExtension() : CKvString(), error);
    m_pathError = error;
    m_render->SetEnabled(CanRender());
    UpdatePreview();
    Invalidate();
}

void CKvRenderDialog::UpdatePreview() {
    CKvString preview;
    CKvComposition* composition = m_engine && IsVisible() ? m_engine->GetComposition() : nullptr;
    CKvPlayhead* playhead = composition ? composition->GetCurrentPlayhead() : nullptr;
    if (playhead && m_profile) {
        const CKvString string = playhead->GetCompositionString(false, 0, true);
        if (const CKvFrameBuffer* frame = playhead->GetInputImage(GetCompositionInputName(string))) {
            SKvFileNamePreviewOutput output;
            output.sequence = m_profile->IsSequence();
            output.framePadding = m_profile->GetSettings().GetInt(CKvString("FramePadding"), 4);
            output.extension = m_profile->GetExtension();
            std::int32_t offset = 0;
            (void)m_frameOffset->GetText().ToInt(offset);
            // The name part: the folders a template names are the folder bar's business.
            const std::string name = std::filesystem::path(m_fileName->GetTemplate().Str()).filename().string();
            preview = FormatFileNamePreview(CKvString(name.c_str()), frame->GetMetadata(),
                                            composition->GetFrameRate() > 0 ? composition->GetFrameRate() : 24.0,
                                            playhead->GetPosition() + offset, output);
        }
    }
    m_fileName->SetPreview(preview);
}

void CKvRenderDialog::PressRender() {
    if (m_job) {
        SetPaused(!m_paused);
        return;
    }
    if (!CanRender()) return;
    m_jobFolder = m_folder->GetPath();
    ShowRenderResult();
    CKvRenderJobSettings settings = MakeJobSettings();
    // A movie about to be written over must not stay open in the player's cache.
    if (m_profile && !m_profile->IsSequence())
        m_engine->GetFrameCache().ReleaseSource(WithoutFrameNumberRuns(settings.outputTemplate));
    {
        const CKvRef<CKvComposition> composition = m_engine->CopyComposition();
        if (!composition) return;
        std::int32_t index = -1;
        if (const CKvPlayhead* playhead = composition->GetCurrentPlayhead(); playhead && playhead->GetTimeline())
            index = composition->IndexOfTimeline(playhead->GetTimeline());
        composition->Save(settings.compositionText, index);
    }
    settings.threads = m_settings ? m_settings->GetOrInitUInt(CKvString("InternalRenderThreads"), 4) : 4;
    m_folder->SaveHistory();
    m_fileName->SaveHistory();
    SaveRenderOptions();
    if (m_settings) m_settings->Set(CKvString(kFileNameKey), m_fileName->GetTemplate());
    m_status->RemoveAll();
    m_rows.Clear();
    m_bottleneck->SetVisible(false);

    m_job = std::make_unique<CKvRenderJob>(static_cast<IKvRenderJobListener*>(this));
    if (!m_job->Start(settings)) {
        // The reason is on its way as a status text.
        m_job.reset();
        return;
    }
    m_engine->AddStatusFlag(true);
    ++m_heldFlags;
    m_stop->SetEnabled(true);
    m_render->SetText(Tr("$$$/RenderDialog/Buttons/Pause=Pause"));
    m_render->SetEnabled(true);
    CKvRenderJob* job = m_job.get();
    CKvEventQueue* queue = GetQueue();
    m_waiter = std::thread([this, job, queue] {
        (void)job->Wait();
        queue->PostEvent(std::make_unique<CKvMessageEvent>(this, job, CKvString(kJobEnded)));
    });
}

void CKvRenderDialog::CreateRenderOptions(CKvWindowContainer* children) {
    IKvSettings* settings = m_settings;
    m_burnIn = std::make_unique<CKvDropDown>(children, CKvRect{kFieldLeft, kBurnInTop, 640, kBurnInTop + 21}, true,
                                             false, CKvString("BurnIn"), 1, this);
    // The presets join at the first show; until then the render burns in what the viewer does.
    AddFixedBurnIns();
    m_burnIn->SetCurrentIndex(kSameBurnInAsPlayback, false);
    m_burnInFrames = std::make_unique<CKvEditBox>(
        children, CKvRect{485, kFlashTop, 545, kFlashTop + 21},
        CKvEditBoxOptions{
            .text = settings ? settings->GetString(CKvString(kBurnInFramesKey), CKvString("0")) : CKvString("0"),
            .type = EEditValueType::Unsigned,
            .name = CKvString("BurnInFrames"),
            .listener = this});
    m_handleFrames = std::make_unique<CKvEditBox>(children, CKvRect{650, kFlashTop, 710, kFlashTop + 21},
                                                  CKvEditBoxOptions{.text = CKvString("10"),
                                                                    .type = EEditValueType::Unsigned,
                                                                    .name = CKvString("HandleFrames"),
                                                                    .listener = this});
    m_handleFrames->SetEnabled(false);
    m_addHandles =
        std::make_unique<CKvButton>(children, CKvRect{710, kFlashTop, 820, kFlashTop + 21},
                                    CKvButtonOptions{.text = Tr("$$$/RenderDialog/Buttons/AddHandles=Add Handles"),
                                                     .toggle = true,
                                                     .name = CKvString("AddHandles"),
                                                     .commandTarget = this});
    m_addHandles->SetEnabled(false);
    m_timeCode = std::make_unique<CKvDropDown>(children, CKvRect{kFieldLeft, kTimeCodeTop, 560, kTimeCodeTop + 21},
                                               true, false, CKvString("TimeCodeSource"), 1, this);
    for (const auto& source : kTimeCodeSources) (void)m_timeCode->AddItem(Tr(source.label));
    m_timeCode->SetCurrentIndex(StoredIndex(settings, kTimeCodeKey, m_timeCode->GetCount()), false);
    m_frameOffset = std::make_unique<CKvEditBox>(children, CKvRect{758, kTimeCodeTop, 818, kTimeCodeTop + 21},
                                                 CKvEditBoxOptions{.text = CKvString("0"),
                                                                   .type = EEditValueType::Integer,
                                                                   .name = CKvString("FrameNumberOffset"),
                                                                   .listener = this});
    m_proxy = std::make_unique<CKvDropDown>(children, CKvRect{kFieldLeft, kProxyTop, 540, kProxyTop + 21}, true, false,
                                            CKvString("Proxy"), 1, this);
    for (const char* level :
         {"$$$/RenderDialog/Quality/Full=Full Image (No Proxy)", "$$$/RenderDialog/Quality/Half=Half Proxy",
          "$$$/RenderDialog/Quality/Quarter=Quarter Proxy", "$$$/RenderDialog/Quality/Eighth=Eighth Proxy"})
        (void)m_proxy->AddItem(Tr(level));
    m_proxy->SetCurrentIndex(StoredIndex(settings, kProxyKey, m_proxy->GetCount()), false);
    const bool draft = settings && settings->GetBool(CKvString(kDraftKey), false);
    m_online =
        std::make_unique<CKvButton>(children, CKvRect{kFieldLeft, kStatusTop, 510, kStatusTop + 21},
                                    CKvButtonOptions{.text = Tr("$$$/RenderDialog/Quality/Online=Online Quality"),
                                                     .toggle = true,
                                                     .name = CKvString("Online"),
                                                     .commandTarget = this});
    m_offline = std::make_unique<CKvButton>(
        children, CKvRect{510, kStatusTop, 660, kStatusTop + 21},
        CKvButtonOptions{.text = Tr("$$$/RenderDialog/Quality/Offline=Offline Quality (fast)"),
                         .toggle = true,
                         .name = CKvString("Offline"),
                         .commandTarget = this});
    m_online->SetChecked(!draft, false);
    m_offline->SetChecked(draft, false);
    m_annotations = std::make_unique<CKvCheckButton>(
        children, CKvRect{kFieldLeft, kChecksTop, 540, kChecksTop + 21}, true,
        Tr("$$$/RenderDialog/Checkboxes/Annotations=Render annotations"),
        settings && settings->GetBool(CKvString(kNotesKey), false), 0, CKvString("RenderNotes"), this);
    CreateFramingOptions(children);
    m_stereo = std::make_unique<CKvDropDown>(children, CKvRect{860, kTimeCodeTop, 1120, kTimeCodeTop + 21}, false,
                                             false, CKvString("StereoMode"), 1, this);
    for (const char* mode : {"$$$/RenderDialog/StereoOutput/LeftEye=Render frames for left eye",
                             "$$$/RenderDialog/StereoOutput/RightEye=Render frames for right eye",
                             "$$$/RenderDialog/StereoOutput/Anaglyph=Render red/cyan stereo image",
                             "$$$/RenderDialog/StereoOutput/Pattern=Render pattern stereo image",
                             "$$$/RenderDialog/StereoOutput/LineInterlace=Render eyes to even/odd scanlines",
                             "$$$/RenderDialog/StereoOutput/ColumnInterlace=Render eyes to even/odd columns",
                             "$$$/RenderDialog/StereoOutput/MScope=Render combined M-Scope frames",
                             "$$$/RenderDialog/StereoOutput/SideBySide=Render eyes side by side",
                             "$$$/RenderDialog/StereoOutput/AboveBelow=Render eyes above/below"})
        (void)m_stereo->AddItem(Tr(mode));
    m_stereo->SetVisible(false);
    m_stereo->SetCurrentIndex(StoredIndex(settings, kStereoKey, m_stereo->GetCount()), false);
    m_swapEyes = std::make_unique<CKvCheckButton>(children, CKvRect{860, kChecksTop, 1060, kChecksTop + 21}, false,
                                                  Tr("$$$/RenderDialog/Checkboxes/SwapEyes=Swap eyes"),
                                                  settings && settings->GetBool(CKvString(kSwapKey), false), 0,
                                                  CKvString("SwapEyes"), this);
    m_ale = std::make_unique<CKvCheckButton>(children, CKvRect{548, kChecksTop, 848, kChecksTop + 21}, true,
                                             Tr("$$$/RenderDialog/Checkboxes/WriteALE=Write ALE file to output path"),
                                             settings && settings->GetBool(CKvString(kAleKey), false), 0,
                                             CKvString("OutputALE"), this);
}

void CKvRenderDialog::CreateFramingOptions(CKvWindowContainer* children) {
    IKvSettings* settings = m_settings;
    CKvEnvironment& environment = CKvEnvironment::Instance();
    m_calibrate = std::make_unique<CKvCheckButton>(
        children, CKvRect{650, kFormatTop, 920, kFormatTop + 21}, false,
        Tr("$$$/RenderDialog/Checkboxes/Calibration=Automatic color calibration"),
        settings && settings->GetBool(CKvString(kCalibrateKey), false), 0, CKvString("Calibrate"), this);
    m_calibrationLut = std::make_unique<CKvDropDown>(children, CKvRect{650, kBurnInTop, 920, kBurnInTop + 21}, true,
                                                     false, CKvString("CalibrationLUT"), 1, this);
    (void)m_calibrationLut->AddItem(Tr("$$$/RenderDialog/Calibration/None=No calibration lookup table"));
    for (const CKvString& name : environment.GetLutNames()) (void)m_calibrationLut->AddItem(name);
    m_calibrationLut->SetCurrentIndex(StoredIndex(settings, kCalibrationLutKey, m_calibrationLut->GetCount()), false);

    // Output sizes and pixel aspects from their preset lists.
    bool read = false;
    m_sizes.push_back({Tr("$$$/RenderDialog/Presets/SameAsProxy=Same Size as Proxy"), std::nullopt});
    for (const auto& [name, value] :
         ReadPresetLines(environment.GetPresetFile(CKvEnvironment::EPreset::RenderSizes), read)) {
        CKvScaleSpec size;
        if (size.Parse(value))
            m_sizes.push_back({name, size});
        else
            m_sizes.push_back({Tr("$$$/RenderDialog/Presets/Invalid=(Invalid preset)"), std::nullopt});
    }
    if (!read) m_sizes.push_back({Tr("$$$/RenderDialog/Presets/NoPresets=(No presets found)"), std::nullopt});
    m_aspects.push_back({Tr("$$$/RenderDialog/Presets/Square=1:1 (square)"), 1, 1});
    for (const auto& [name, value] :
         ReadPresetLines(environment.GetPresetFile(CKvEnvironment::EPreset::AspectRatio), read)) {
        CKvString pair = value;
        pair.ReplaceChar(':', ',');
        double x = 1, y = 1;
        if (pair.ToDouble2(x, y) && x > 0 && y > 0)
            m_aspects.push_back({name, x, y});
        else
            m_aspects.push_back({Tr("$$$/RenderDialog/Presets/Invalid=(Invalid preset)"), 1, 1});
    }
    if (!read) m_aspects.push_back({Tr("$$$/RenderDialog/Presets/NoPresets=(No presets found)"), 1, 1});
    m_aspect = std::make_unique<CKvDropDown>(children, CKvRect{548, kProxyTop, 728, kProxyTop + 21}, true, false,
                                             CKvString("PixelAspect"), 1, this);
    for (const AspectPreset& preset : m_aspects) (void)m_aspect->AddItem(preset.name);
    m_aspect->SetCurrentIndex(StoredIndex(settings, kAspectKey, m_aspect->GetCount()), false);
    m_size = std::make_unique<CKvDropDown>(children, CKvRect{736, kProxyTop, 916, kProxyTop + 21}, true, false,
                                           CKvString("OutputRes"), 1, this);
    for (const SizePreset& preset : m_sizes) (void)m_size->AddItem(preset.name);
    m_size->SetCurrentIndex(StoredIndex(settings, kSizeKey, m_size->GetCount()), false);
    const char* icons[] = {"FitCrop", "FitInside", "FitOutside", "FitStretch"};
    for (std::size_t i = 0; i < m_fit.size(); ++i) {
        const auto left = kFieldLeft + static_cast<std::int32_t>(i) * 80;
        m_fit[i] = std::make_unique<CKvButton>(
            children, CKvRect{left, kFitTop, left + 80, kFitTop + 50},
            CKvButtonOptions{
                .iconName = CKvString(icons[i]), .toggle = true, .name = CKvString("Fit"), .commandTarget = this});
    }
    SelectFit(
        std::min<std::int32_t>(3, static_cast<std::int32_t>(settings ? settings->GetUInt(CKvString(kFitKey), 1) : 1)));
}

// One fit is on; they mean something only with an output size.
void CKvRenderDialog::SelectFit(std::int32_t index) {
    for (std::size_t i = 0; i < m_fit.size(); ++i) {
        m_fit[i]->SetChecked(static_cast<std::int32_t>(i) == index, false);
        m_fit[i]->SetEnabled(m_size->GetCurrentIndex() > 0 && m_sizes[std::size_t(m_size->GetCurrentIndex())].size);
    }
}

void CKvRenderDialog::FillBurnInList(std::optional<std::vector<CKvString>> paths) {
    while (m_burnIn->GetCount() > 0) m_burnIn->RemoveItem(m_burnIn->GetCount() - 1);
    m_burnInPaths.clear();
    AddFixedBurnIns();
    for (const CKvString& path : paths ? *paths : CKvEnvironment::Instance().GetBurnInPresets()) {
        const CKvString name(std::filesystem::path(path.Str()).stem().string().c_str());
        if (ReadBurnInTemplate(path)) {
            m_burnInPaths.push_back(path);
            (void)m_burnIn->AddItem(name, m_burnInPaths.size());
        } else {
            // Listed so that the colourist sees why a template is missing, but it cannot be chosen for a render.
            (void)m_burnIn->AddItem(Tr("$$$/RenderDialog/BurnIn/Invalid=Invalid: ") + name, 0);
        }
    }
    m_burnIn->SetCurrentIndex(StoredIndex(m_settings, kBurnInKey, m_burnIn->GetCount()), false);
    m_burnInChosen = true;
}

void CKvRenderDialog::AddFixedBurnIns() {
    (void)m_burnIn->AddItem(Tr("$$$/RenderDialog/BurnIn/None=No burn-in"), 0);
    (void)m_burnIn->AddItem(Tr("$$$/RenderDialog/BurnIn/SameAsPlayback=Use the same burn-in as playback"), 0);
}

void CKvRenderDialog::UpdateStereoControls() {
    bool stereo = false;
    if (m_engine && m_timelines && m_profile) {
        const CKvComposition* composition = m_engine->GetComposition();
        const std::int32_t index = m_timelines->GetSelectedIndex();
        const CKvTimeline* timeline =
            composition && index < composition->GetTimelineCount() ? composition->GetTimeline(index) : nullptr;
        stereo = timeline && timeline->IsStereo();
    }
    const bool bothEyes = stereo && m_profile->HoldsBothEyes();
    m_stereo->SetVisible(stereo && !bothEyes);
    m_swapEyes->SetVisible(bothEyes || (stereo && m_stereo->GetCurrentIndex() >= 2));
}

CKvRenderJobSettings CKvRenderDialog::MakeJobSettings() const {
    CKvRenderJobSettings settings;
    settings.outputTemplate = GetOutputPath();
    if (m_profile) settings.profileText = m_profile->GetText();
    // The stereo choice travels in the profile: the mode the eyes combine by, and which eye comes first. Without a
    // choice (a timeline of one eye) it is one eye, whatever the preset's file says.
    if (m_profile) {
        CKvString error;
        if (auto copy = CKvEncodingProfile::Parse(settings.profileText, error)) {
            const std::int32_t choice = m_stereo->IsVisible() ? std::max(0, m_stereo->GetCurrentIndex()) : 0;
            // 0 and 1 render one eye; the combinations follow in the engine's order.
            copy->GetSettings().Set(CKvString("StereoMode"), static_cast<std::uint32_t>(choice >= 2 ? choice - 1 : 0));
            copy->GetSettings().Set(CKvString("RightEyeFirst"),
                                    choice == 1 || (m_swapEyes->IsVisible() && m_swapEyes->IsChecked()));
            settings.profileText = copy->GetText();
        }
    }
    const std::uintptr_t burnIn = m_burnIn->GetCurrentIndex() >= 0 ? m_burnIn->GetCurrentData() : 0;
    if (burnIn != 0 && burnIn <= m_burnInPaths.size()) {
        settings.burnInPath = m_burnInPaths[burnIn - 1];
    } else if (m_burnIn->GetCurrentIndex() == kSameBurnInAsPlayback && HasDisplayBlitter()) {
        // The viewer's burn-in as it was read from its file; none when the viewer burns nothing in.
        if (const CKvBurnInTemplate* shown = GetDisplayBlitter().GetBurnIn()) settings.burnInPath = shown->path;
    }
    std::int32_t number = 0;
    if (m_burnInFrames->GetText().ToInt(number)) settings.burnInFrames = std::max(0, number);
    const std::int32_t source = std::max(0, m_timeCode->GetCurrentIndex());
    settings.timeCodeSource =
        CKvString(kTimeCodeSources[std::min<std::size_t>(source, std::size(kTimeCodeSources) - 1)].source);
    if (m_frameOffset->GetText().ToInt(number)) settings.frameNumberOffset = number;
    settings.proxyIndex = static_cast<std::uint32_t>(std::clamp(m_proxy->GetCurrentIndex(), 0, 3));
    settings.draft = m_offline->IsChecked();
    settings.renderAnnotations = m_annotations->IsChecked();
    settings.writeAle = m_ale->IsChecked();
    // Calibration is for movies: sequences are never calibrated.
    settings.automaticCalibration = m_calibrate->IsVisible() && m_calibrate->IsChecked();
    if (const std::int32_t lut = m_calibrationLut->GetCurrentIndex(); lut > 0)
        settings.lutPath = CKvEnvironment::Instance().ResolveLutPath(m_calibrationLut->GetItem(lut).text, CKvString());
    if (const std::int32_t size = m_size->GetCurrentIndex(); size > 0 && m_sizes[std::size_t(size)].size)
        settings.outputSize = m_sizes[std::size_t(size)].size;
    if (const std::int32_t aspect = m_aspect->GetCurrentIndex(); aspect > 0)
        settings.pixelAspect = std::pair{m_aspects[std::size_t(aspect)].x, m_aspects[std::size_t(aspect)].y};
    for (std::size_t i = 0; i < m_fit.size(); ++i)
        if (m_fit[i]->IsChecked()) settings.fit = static_cast<CKvFraming::EFit>(i);
    // The timeline may have changed since the controls were last brought up to date.
    if (m_addHandles->IsChecked() && CanAddHandles() && m_handleFrames->GetText().ToInt(number))
        settings.handleFrames = std::max(0, number);
    return settings;
}

void CKvRenderDialog::SaveRenderOptions() {
    if (!m_settings) return;
    if (m_burnInChosen)
        m_settings->Set(CKvString(kBurnInKey), static_cast<std::uint32_t>(std::max(0, m_burnIn->GetCurrentIndex())));
    m_settings->Set(CKvString(kBurnInFramesKey), m_burnInFrames->GetText());
    m_settings->Set(CKvString("Offset"), m_frameOffset->GetText());  // kept for reference; a new page starts at 0
    m_settings->Set(CKvString(kTimeCodeKey), static_cast<std::uint32_t>(std::max(0, m_timeCode->GetCurrentIndex())));
    m_settings->Set(CKvString(kProxyKey), static_cast<std::uint32_t>(std::max(0, m_proxy->GetCurrentIndex())));
    m_settings->Set(CKvString(kDraftKey), m_offline->IsChecked());
    m_settings->Set(CKvString(kNotesKey), m_annotations->IsChecked());
    m_settings->Set(CKvString(kAleKey), m_ale->IsChecked());
    m_settings->Set(CKvString(kCalibrateKey), m_calibrate->IsChecked());
    m_settings->Set(CKvString(kStereoKey), static_cast<std::uint32_t>(std::max(0, m_stereo->GetCurrentIndex())));
    m_settings->Set(CKvString(kSwapKey), m_swapEyes->IsChecked());
    m_settings->Set(CKvString(kCalibrationLutKey),
                    static_cast<std::uint32_t>(std::max(0, m_calibrationLut->GetCurrentIndex())));
    m_settings->Set(CKvString(kAspectKey), static_cast<std::uint32_t>(std::max(0, m_aspect->GetCurrentIndex())));
    m_settings->Set(CKvString(kSizeKey), static_cast<std::uint32_t>(std::max(0, m_size->GetCurrentIndex())));
    for (std::size_t i = 0; i < m_fit.size(); ++i)
        if (m_fit[i]->IsChecked()) m_settings->Set(CKvString(kFitKey), static_cast<std::uint32_t>(i));
}

void CKvRenderDialog::SetPaused(bool paused) {
    if (!m_job || paused == m_paused) return;
    m_paused = paused;
    if (paused) {
        m_job->Pause(true);
        GetWindowTimers().SetTimer(this, kBlinkTimer, kBlinkSeconds);
        m_render->SetText(Tr("$$$/RenderDialog/Buttons/Resume=Resume"));
        // The colourist may play while the job waits.
        if (m_heldFlags > 0 && m_engine) {
            m_engine->RemoveStatusFlag(true);
            --m_heldFlags;
        }
    } else {
        m_job->Resume();
        GetWindowTimers().KillTimer(this, kBlinkTimer);
        m_render->SetText(Tr("$$$/RenderDialog/Buttons/Pause=Pause"));
        if (m_engine) {
            m_engine->AddStatusFlag(true);
            ++m_heldFlags;
        }
    }
}

void CKvRenderDialog::PressStop() {
    if (!m_job) return;
    SetPaused(false);
    m_render->SetText(Tr("$$$/RenderDialog/Buttons/Render=Render"));
    m_render->SetEnabled(false);
    m_job->Stop();
}

void CKvRenderDialog::EndJob() {
    if (m_waiter.joinable()) m_waiter.join();
    // A job that ended while paused leaves nothing paused behind: the next one starts running.
    if (m_paused) {
        m_paused = false;
        GetWindowTimers().KillTimer(this, kBlinkTimer);
    }
    m_job.reset();
    if (const std::uint32_t rows = m_status->GetRowCount(); rows > 0)
        CKvEnvironment::Instance().GetLogger().Log("Render", "ended on %s", m_status->GetRowText(rows - 1)->GetText());
    while (m_heldFlags > 0 && m_engine) {
        m_engine->RemoveStatusFlag(true);
        --m_heldFlags;
    }
    // The player loads its frames anew: the render may have written over files that it holds. The render result
    // window shows what the job wrote.
    PostCommand(CKvString("Timeline.UnloadAll"));
    ShowRenderResult();
    m_render->SetText(Tr("$$$/RenderDialog/Buttons/Render=Render"));
    m_stop->SetEnabled(false);
    ValidateOutputPath();
}

void CKvRenderDialog::ShowRenderResult() {
    CKvParameterSet result;
    (void)result.SetText(CKvString("Path"), m_jobFolder, CKvString());
    PostCommand(CKvString("User_Interface.SetRenderResult"), &result);
}

void CKvRenderDialog::PostCommand(const CKvString& name, const CKvParameterSet* parameters) {
    if (!HasUIHost()) return;
    GetUIHost().PostCommand(
        parameters ? std::make_unique<CKvCommandMessage>(name, *parameters) : std::make_unique<CKvCommandMessage>(name),
        0);
}

void CKvRenderDialog::OnStatus(const CKvString& text) {
    // Any thread: the text travels to the main thread.
    GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, this, text));
}

void CKvRenderDialog::AddStatus(const CKvString& text) {
    CKvString row, timings;
    const auto action = m_rows.Take(text, m_status->GetRowCount() == 0, row, timings);
    if (action == CKvRenderStatusRows::EAction::Ignore) return;
    if (timings.IsEmpty()) {
        m_bottleneck->SetVisible(false);
    } else {
        CKvString status = CKvString("x") + timings;
        m_bottleneck->SetStatus(status);
        m_bottleneck->SetVisible(true);
    }
    if (action == CKvRenderStatusRows::EAction::ReplaceLast)
        m_status->SetRowText(m_status->GetRowCount() - 1, row);
    else
        m_status->SetCurrentRow(m_status->AddRow(row, nullptr), false);
}

void CKvRenderDialog::OnTimer(std::int32_t id) {
    if (id == kPreviewTimer) {
        UpdatePreview();
        return;
    }
    if (id != kBlinkTimer || !m_paused) {
        CKvWindow::OnTimer(id);
        return;
    }
    m_blink = !m_blink;
    m_render->SetText(m_blink ? CKvString() : Tr("$$$/RenderDialog/Buttons/Resume=Resume"));
}

bool CKvRenderDialog::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.kind != EButtonEventKind::Click) return true;
            if (button.source == m_render.get()) PressRender();
            if (button.source == m_stop.get()) PressStop();
            if (button.source == m_other.get()) PressOther();
            if (button.source == m_addHandles.get()) UpdateHandleControls();
            for (std::size_t i = 0; i < m_fit.size(); ++i)
                if (button.source == m_fit[i].get()) SelectFit(static_cast<std::int32_t>(i));
            // Online and offline quality are one choice.
            if (button.source == m_online.get() || button.source == m_offline.get()) {
                const bool draft = button.source == m_offline.get();
                m_online->SetChecked(!draft, false);
                m_offline->SetChecked(draft, false);
            }
            return true;
        }
        case EEventType::DialogResult: {
            // A preset stored by the preset dialog joins the list, chosen.
            const auto& result = static_cast<const CKvDialogResultEvent&>(event);
            if (result.code == EDialogResult::Save) FillPresetList(result.text);
            return true;
        }
        case EEventType::DropDown: {
            const auto& chosen = static_cast<const CKvDropDownEvent&>(event);
            if (chosen.kind != EDropDownEventKind::SelectionChanged) return true;
            if (chosen.source == m_format.get()) LoadSelectedPreset();
            if (chosen.source == m_stereo.get()) UpdateStereoControls();
            if (chosen.source == m_size.get()) {
                for (std::size_t i = 0; i < m_fit.size(); ++i)
                    if (m_fit[i]->IsChecked()) SelectFit(static_cast<std::int32_t>(i));
            }
            return true;
        }
        case EEventType::ValueChanged:
            ValidateOutputPath();
            return true;
        case EEventType::Breadcrumb:
            ValidateOutputPath();
            return true;
        case EEventType::Message: {
            const auto& message = static_cast<const CKvMessageEvent&>(event);
            if (message.target != this) return false;
            if (message.IsNamed(kJobEnded)) {
                if (message.GetData() == m_job.get()) EndJob();
                return true;
            }
            if (message.GetData() == m_fileName.get()) ValidateOutputPath();
            if (message.GetData() == this) AddStatus(message.GetName());
            return true;
        }
        default:
            return false;
    }
}

void CKvRenderDialog::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!m_filled) {
        m_filled = true;
        FillPresetList(m_settings ? m_settings->GetString(CKvString(kOutputFormatKey), CKvString()) : CKvString());
        FillBurnInList();
    }
    // The program may follow the dialog's coming and going; nothing here depends on what it does.
    PostCommand(CKvString("User_Interface.RenderDialogInterface"));
    if (visible) {
        if (m_timelines) m_timelines->Refresh();
        UpdateHandleControls();
        ValidateOutputPath();
        GetWindowTimers().SetTimer(this, kPreviewTimer, kPreviewSeconds);
    } else {
        GetWindowTimers().KillTimer(this, kPreviewTimer);
    }
}

void CKvRenderDialog::OnSizeChanged(std::int32_t /*newHeight*/) {
    if (!m_status) return;
    // The rects are the page's; the children sit where scrolling (only up and down) has moved them.
    const std::int32_t scrolled = GetScrollOffset().y;
    const auto place = [scrolled](CKvWindow& window, const CKvRect& rect) {
        window.SetGeometry({rect.left, rect.top - scrolled, rect.right, rect.bottom - scrolled}, true);
    };
    const std::int32_t right = std::max(kFieldLeft + 200, Width() - 120);
    place(*m_folder, {kFieldLeft, kFolderTop, right, kFolderTop + 21});
    place(*m_fileName, {kFieldLeft, kNameTop, right, kNameTop + 21});
    place(*m_render, {680, kStatusTop, 750, kStatusTop + 21});
    place(*m_stop, {750, kStatusTop, 820, kStatusTop + 21});
    const CKvRect list{kFieldLeft, kStatusListTop, std::max(kFieldLeft + 200, Width() - 260),
                       std::max(kStatusListTop + kStatusListLeast, Height() - 20)};
    place(*m_status, list);
    place(*m_bottleneck, {list.right + 16, list.top, list.right + 16 + 220, list.top + 100});
    if (m_timelines) place(*m_timelines, TimelineColumn());
}

void CKvRenderDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    scope.FillRect({230, 20, Width(), 53}, kBand, false);
    scope.FillRect({230, kFramingBand, Width(), kFramingBand + 33}, kBand, false);
    scope.FillRect({230, kStatusTop - 37, Width(), kStatusTop - 4}, kBand, false);
    if (!m_pathError.IsEmpty() && !m_job) {
        CKvFont& font = WidgetText::Font();
        scope.DrawText(m_pathError.GetText(), {830, kStatusTop + 6}, font, WidgetText::kSize, 0xFF6080FFu);
    }
    scope.DrawRect({0, 0, Width(), ContentHeight()}, 0xFF6A6A6Au);
}

std::int32_t CKvRenderDialog::ContentHeight() const {
    return std::max(Height(), kContentHeight);
}
