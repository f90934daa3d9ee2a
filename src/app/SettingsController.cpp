#include "app/SettingsController.h"

#include <algorithm>
#include <climits>

#include "app/MainWindowPlacement.h"
#include "app/tangent/TangentDevices.h"
#include "composition/Composition.h"
#include "core/CpuFeatures.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/MemoryManager.h"
#include "core/SystemInfo.h"
#include "core/TimeCode.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/Property.h"
#include "core/undo/UndoManager.h"
#include "grading/TransformGizmo.h"
#include "media/cache/IFrameCache.h"
#include "media/cache/LoaderThreadLimits.h"
#include "media/plugins/LoaderPlugIn.h"
#include "media/plugins/LoaderPlugInRegistry.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "playback/display/Hud.h"
#include "playback/display/SdiOutput.h"
#include "raster/UIPreferences.h"
#include "sound/SoundSubsystem.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

constexpr const char* kRestartMessage =
    "$$$/Settings/Labels/PleaseRestartToTakeEffect=Please restart the program for this setting to take effect.";

/// Whether no timeline of the window holds a clip (a window without timelines holds none).
bool ShowsNoClip(const CKvTimelineEditor& editor) {
    for (const auto& view : editor.GetTimelineViews()) {
        const CKvTimeline& timeline = view->GetTimeline();
        for (std::int32_t i = 0; i < timeline.GetTrackCount(); ++i) {
            if (timeline.GetTrack(i)->GetClipCount() > 0) return false;
        }
    }
    return true;
}

}  // namespace

/// One change under judgement: its key, the stored value and the verdict so far.
struct CKvSettingsController::Change {
    const CKvString& key;
    CKvProperty& value;
    CKvString& message;
    bool accepted = true;

    [[nodiscard]] bool Is(const char* name) const { return key.EqualsNoCase(name); }
    [[nodiscard]] bool Begins(const char* prefix) const { return key.StartsWith(CKvString(prefix), false); }
    [[nodiscard]] bool Ends(const char* suffix) const { return key.EndsWith(CKvString(suffix), false); }
    void Say(const char* literal) { message = CKvDictionary::Instance().Translate(CKvString(literal)); }
    /// Refuses the value with the message; the caller has written the correction.
    void Refuse(const char* literal) {
        Say(literal);
        accepted = false;
    }
};

CKvSettingsController::CKvSettingsController(CKvObservableSettings& store)
    : m_store(store), m_undo(&CKvUndoManager::Instance()) {
    const CKvString coefficients("ColorTransforms.YUV.Coefficients");
    m_store.Set(coefficients, std::min<std::uint32_t>(m_store.GetUInt(coefficients, 0), 3));
    m_store.SetValidator(this);
}

CKvSettingsController::~CKvSettingsController() {
    if (m_store.GetValidator() == this) m_store.SetValidator(nullptr);
}

void CKvSettingsController::SetPlaybackEngine(CKvPlaybackEngine* engine) {
    m_engine = engine;
    m_frameCache = engine ? &engine->GetFrameCache() : nullptr;
}

bool CKvSettingsController::Validate(const CKvString& key, IKvSettings* settings, CKvProperty* property,
                                     CKvString& message) {
    (void)settings;
    if (property == nullptr) return true;
    Change change{key, *property, message};
    // Strictly in this order; the first rule that takes the key decides.
    if ((m_engine && PlaybackRules(change)) || (m_frameCache && FrameCacheRules(change)) ||
        (m_display && DisplayRules(change)) || (m_timelineEditor && TimelineRules(change)) || GeneralRules(change) ||
        (m_placement && PlacementRules(change)) || ColourTransformRules(change) || FileFormatRules(change) ||
        HudRules(change)) {
        return change.accepted;
    }
    RemainingRules(change);
    return change.accepted;
}

bool CKvSettingsController::PlaybackRules(Change& change) {
    CKvProperty& value = change.value;
    CKvPlaybackEngine& engine = *m_engine;
    if (change.Is("Playback.BaseFps")) {
        const double fps = value.GetDouble(0);
        if (fps >= 0.999999999) {
            engine.SetFrameRate(fps);
        } else {
            value.SetDouble(engine.GetBaseFrameRate());
            change.Refuse("$$$/Settings/Labels/BaseFrameRateMustBeGreater=Base frame rate must be greater than one.");
        }
    } else if (change.Is("Playback.FrameStep")) {
        const std::uint32_t step = value.GetUInt(0);
        if (step != 0) {
            engine.SetFrameStep(step);
        } else {
            value.SetUInt(engine.GetFrameStep());
            change.Refuse("$$$/Settings/Labels/FrameStepMustBe=Frame step must be a whole number greater than zero.");
        }
    } else if (change.Is("Playback.MirrorAuto")) {
        engine.SetMirrorAutomatically(value.GetBool(false));
    } else if (change.Is("Playback.LoopMode")) {
        const std::uint32_t mode = value.GetUInt(UINT_MAX);
        if (mode <= 2) {
            engine.SetLoopMode(mode);
        } else {
            value.SetUInt(engine.GetRawLoopMode());
            change.Refuse(
                "$$$/Settings/Labels/TooManDropdownListEntries=Error in dialog template: too many "
                "drop-down list entries.");
        }
    } else if (change.Is("Playback.MaxFrameDrop")) {
        const std::uint32_t frames = value.GetUInt(UINT_MAX);
        if (frames != UINT_MAX) {
            engine.SetMaxFrameDrop(frames);
        } else {
            value.SetUInt(engine.GetMaxFrameDrop());
            change.Refuse("$$$/Settings/Labels/MaxDroppedFramesMustBe=Max. dropped frames must be a whole number.");
        }
    } else if (change.Is("LTC.SlaveToLTC")) {
        engine.SetSlaveToLtc(value.GetBool(false));
    } else if (change.Is("LTC.Multiplier")) {
        engine.SetLtcMultiplier(value.GetDouble(0));
    } else if (change.Is("Playback.DefaultFps")) {
        // Nothing is on the timelines yet: the player takes the new rate at once, through its own rule. Footage
        // on them keeps the rate it plays at.
        if (m_timelineEditor && ShowsNoClip(*m_timelineEditor)) {
            m_store.Set(CKvString("Playback.BaseFps"), value.GetDouble(24));
        }
    } else if (change.Is("Application.ShowLogoWhenEmpty")) {
        engine.SetShowLogoWhenEmpty(value.GetBool(false));
        engine.SetDirty();
    } else if (change.Is("Playback.BackColor")) {
        if (m_display) {
            const std::uint32_t grey = value.GetUInt(45) & 0xFF;
            m_display->SetBackColour(0xFF000000u | grey << 16 | grey << 8 | grey);
        }
    } else {
        return false;
    }
    return true;
}

bool CKvSettingsController::FrameCacheRules(Change& change) {
    CKvProperty& value = change.value;
    if (change.Is("System.Cache.RAMPercentage")) {
        if (m_store.GetUInt(change.key, UINT_MAX) <= 80) {
            if (m_engine) m_engine->SetupRamCache();
        } else {
            // The percentage that the present cache budget is of the machine's memory; validated in turn.
            const std::uint64_t physical = m_engine ? m_engine->GetPhysicalMemoryMB() : 0;
            const std::uint64_t limitMB = CKvMemoryManager::Instance().GetLimit() / 1'048'576;
            // Kept within the rule, so that the nested judgement cannot refuse it again (a budget of its 64 MB
            // least on a smaller machine is more than 80 percent).
            const std::uint64_t percent = std::min<std::uint64_t>(physical ? limitMB * 100 / physical : 0, 80);
            change.Refuse(
                "$$$/Settings/Labels/RAMPercentageMustBe=RAM percentage must be a whole number between 0 "
                "and 80.");
            m_store.Set(change.key, percent);
        }
    } else if (change.Begins("System.Cache.ThreadLimits")) {
        const std::uint32_t limit = value.GetUInt(UINT_MAX);
        if (limit >= CKvLoaderThreadLimits::kMinimum && limit <= CKvLoaderThreadLimits::kMaximum) {
            CKvLoaderThreadLimits& limits = CKvLoaderThreadLimits::Instance();
            if (change.Ends(".SingleFrame")) {
                limits.SetSingleFrame(limit);
            } else if (change.Ends(".Uncompressed")) {
                limits.SetUncompressed(limit);
            } else if (change.Ends(".Compressed")) {
                limits.SetCompressed(limit);
            } else {
                return true;
            }
            limits.ApplyToFrameCache();
        } else {
            value.SetUInt(m_frameCache->GetTicketThreads());
            change.Refuse(
                "$$$/Settings/Labels/IOThreadLimitMustBe=IO thread limit must be a whole number between 1 and 6.");
        }
    } else if (change.Begins("System.Cache.SAN")) {
    } else {
        return false;
    }
    return true;
}

bool CKvSettingsController::DisplayRules(Change& change) {
    CKvProperty& value = change.value;
    CKvDisplayBlitter& display = *m_display;
    if (change.Is("Application.OpenGLBlitter.DeBayerAlgorithm")) {
        // Read by the display's shared state block, which this display does not keep.
    } else if (change.Begins("Application.OpenGLBlitter.Stereo")) {
        const std::uint32_t mode = value.GetUInt(0);
        const bool switched = m_engine ? m_engine->SetDisplayStereoMode(mode) : display.SetStereoMode(mode);
        if (switched) {
            RequestRedraw();
        } else {
            change.Say(
                "$$$/Settings/Labels/PleaseRestartToSwithToStereoMode=Please restart the program to switch to "
                "this stereo mode.");
        }
    } else if (change.Begins("Application.OpenGLBlitter.SwapStereoEyes")) {
        const bool swap = value.GetBool(false);
        if (swap != display.IsSwapStereoEyes()) {
            display.SetSwapStereoEyes(swap);
            display.MarkPictureDirty();
        }
        RequestRedraw();
    } else if (change.Begins("Application.OpenGLBlitter.SDI.")) {
        SdiRule(change);
    } else if (change.Is("Application.SecondaryWindow.Enable")) {
        return SecondaryWindowRule(change);
    } else if (change.Begins("Application.SecondaryWindow.")) {
        if (m_host) m_host->ApplySecondaryWindowGeometry();
    } else if (change.Is("Application.SyncDevice")) {
        (void)display.SelectSyncDevice(value.GetString());
    } else if (change.Is("Application.SyncRounding")) {
        display.GetRefreshTiming().SetSyncRounding(static_cast<double>(value.GetUInt(0)));
    } else {
        return false;
    }
    return true;
}

void CKvSettingsController::SdiRule(Change& change) {
    CKvSdiOutput* sdi = m_display->GetSdiOutput();
    if (change.Ends(".Enable") || change.Ends(".SignalFormat") || change.Ends(".DataFormat") || change.Ends(".Sync") ||
        change.Ends(".PullDown")) {
        if (!sdi || !sdi->IsSdiHardwarePresent()) return;
        const CKvString secondary("Application.SecondaryWindow.Enable");
        // SDI output and the secondary window are never on together: its own rule closes the window.
        if (m_store.GetBool(CKvString("Application.OpenGLBlitter.SDI.Enable"), false) &&
            m_store.GetBool(secondary, false))
            m_store.Set(secondary, false);
        CKvString error;
        if (!m_display->ApplySdiSettings(m_store, error)) {
            change.message = error;
            change.accepted = false;
        } else if (sdi->IsRunning() && m_host) {
            m_host->RequestPictureRedraw();
        }
    } else if (change.Ends(".TimeCode")) {
        if (sdi) sdi->SetTimeCodeKey(change.value.GetString());
    } else if (change.Ends(".TimeCodeOffset")) {
        if (sdi) sdi->SetTimeCodeOffset(change.value.GetInt(0));
    }
}

bool CKvSettingsController::SecondaryWindowRule(Change& change) {
    const CKvString sdiEnable("Application.OpenGLBlitter.SDI.Enable");
    // SDI output and the secondary window are never on together: the SDI rule closes the output in turn.
    if (change.value.GetBool(false) && m_store.GetBool(sdiEnable, false)) m_store.Set(sdiEnable, false);
    if (m_host) m_host->SetSecondaryWindow(change.value.GetBool(m_host->HasSecondaryWindow()));
    // The HUD lays itself out over the window it now shows on.
    if (m_hud) {
        m_hud->Relayout();
        if (m_host) m_host->RequestPictureRedraw();
    }
    return true;
}

bool CKvSettingsController::TimelineRules(Change& change) {
    CKvTimelineEditor& editor = *m_timelineEditor;
    CKvProperty& value = change.value;
    if (change.Is("Timeline.ShowTimeInFrames")) {
        editor.SetShowTimeInFrames(value.GetBool(editor.IsShowTimeInFrames()));
    } else if (change.Is("Timeline.MasterAutoselect")) {
        editor.SetMasterAutoselect(value.GetBool(editor.IsMasterAutoselect()));
    } else if (change.Is("Timeline.FollowDissolves")) {
        editor.SetFollowDissolves(value.GetBool(editor.FollowsDissolves()));
    } else if (change.Is("Timeline.DefaultOrigin")) {
        // A frame number or a time code at the timeline's rate, as a new timeline reads it.
        const bool frames = value.GetInt(INT_MAX) != INT_MAX;
        if (!frames && CKvTimeCode::FromText(value.GetString(), editor.GetFrameRate(), false).IsInvalid()) {
            value.SetString(CKvString("0"));
            change.Refuse("$$$/Settings/Labels/EnterAWholeNumberOrTimecode=Enter a whole number or time code");
        }
    } else if (change.Is("Timeline.LockNewTimelines") || change.Is("Timeline.MissingFrameMode") ||
               change.Is("Timeline.DefaultTimeBase") || change.Is("Timeline.DefaultStereo") ||
               change.Is("Timeline.InOutToClipAddLeft") || change.Is("Timeline.InOutToClipAddRight") ||
               change.Is("Timeline.FlipLeftEyeByDefault") || change.Is("Timeline.FlipRightEyeByDefault") ||
               change.Is("Timeline.FlopLeftEyeByDefault") || change.Is("Timeline.FlopRightEyeByDefault") ||
               change.Is("Timeline.PrecacheGradings")) {
        // Read where they are used: a new timeline, a new shot, the next in and out points, the next precache.
    } else {
        return false;
    }
    return true;
}

bool CKvSettingsController::GeneralRules(Change& change) {
    CKvProperty& value = change.value;
    if (change.Is("Histogram.UpdateMode")) {
        const std::uint32_t mode = value.GetUInt(2);
        if (mode <= 2) {
            if (m_engine) m_engine->SetHistogramUpdateMode(mode);
        } else {
            if (m_engine) value.SetUInt(m_engine->GetHistogramUpdateMode());
            change.Refuse("$$$/Settings/Labels/InvalidHistogramUpdateMode=Invalid histogram update mode.");
        }
    } else if (change.Begins("Histogram") || change.Begins("Vectorscope")) {
        // The scopes read them when they draw.
    } else if (change.Is("Application.Tooltips.Enable")) {
        if (m_host) m_host->EnableToolTips(value.GetBool(m_host->AreToolTipsEnabled()));
    } else if (change.Begins("Application.AutoHideMouse.")) {
        const double seconds = m_store.GetDouble(CKvString("Application.AutoHideMouse.Interval"), 0);
        const bool enable = m_store.GetBool(CKvString("Application.AutoHideMouse.Enable"), false);
        const double ns = seconds * 1e9;
        if (m_host) m_host->SetAutoHide(enable, ns > 0 ? static_cast<std::uint64_t>(ns) : 0);
    } else if (change.Is("Application.TransformationWidget.Scale")) {
        const double before = GetTransformWidgetScale();
        SetTransformWidgetScale(value.GetDouble(25));
        // The widget is drawn over the picture: its new size shows at once.
        if (m_host && GetTransformWidgetScale() != before) m_host->RequestPictureRedraw();
    } else if (change.Is("Application.TransformationWidget.Opacity")) {
        const double before = GetTransformWidgetOpacity();
        SetTransformWidgetOpacity(value.GetDouble(1.5));
        if (m_host && GetTransformWidgetOpacity() != before) m_host->RequestPictureRedraw();
    } else if (change.Is("Application.TransformationWidget.Sensitivity")) {
        SetTransformWidgetSensitivity(TransformWidgetSensitivityFactor(value.GetDouble(0.5)));
    } else if (change.Is("Application.ColorWheel.RedPointsUp")) {
        CKvUIPreferences::Instance().SetColorWheelRedPointsUp(value.GetBool(true));
    } else if (change.Begins("UserInteraction.VTrackball.SpeedRatio")) {
        if (change.Ends("Shift")) {
            CKvUIPreferences::Instance().SetTrackballSpeedRatioShift(value.GetDouble(0.1));
        } else {
            CKvUIPreferences::Instance().SetTrackballSpeedRatio(value.GetDouble(0.01));
        }
    } else if (change.Begins("Desktop.")) {
        // The desktop browser reads them when it shows.
    } else {
        return false;
    }
    return true;
}

bool CKvSettingsController::PlacementRules(Change& change) {
    const CKvString prefix("Application.MainWindow.Fullscreen.");
    if (!change.key.StartsWith(prefix, false)) return false;
    const CKvString rest = change.key.Mid(prefix.GetLength());
    CKvMainWindowPlacement& placement = *m_placement;
    CKvProperty& value = change.value;
    // The chosen video mode's values that follow the one set, written back when they differ from the request.
    enum EField { Width, Height, Bpp, Hz };
    static constexpr const char* kFields[] = {"Width", "Height", "Bpp", "Hz"};
    const auto writeBack = [&](EField from, std::uint32_t requested) {
        SKvVideoMode mode;
        if (!placement.GetVideoModes().GetMode(static_cast<std::uint32_t>(placement.GetChosenMode()), nullptr, &mode))
            return;
        const std::uint32_t values[] = {mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate};
        for (int field = from; field <= Hz; ++field) {
            if (field == from && values[field] == requested) continue;
            m_store.Set(prefix + kFields[field], values[field]);
        }
    };
    CKvRect rect = placement.GetFullScreenWindowRect();
    if (rest.EqualsNoCase("Mode")) {
        placement.SetFullScreenMode(static_cast<std::int32_t>(value.GetUInt(0)));
    } else if (rest.EqualsNoCase("Width")) {
        placement.SetModeWidth(value.GetUInt(0));
        writeBack(Width, value.GetUInt(0));
    } else if (rest.EqualsNoCase("Height")) {
        placement.SetModeHeight(value.GetUInt(0));
        writeBack(Height, value.GetUInt(0));
    } else if (rest.EqualsNoCase("Bpp")) {
        placement.SetModeBpp(value.GetUInt(0));
        writeBack(Bpp, value.GetUInt(0));
    } else if (rest.EqualsNoCase("Hz")) {
        placement.SetModeHz(value.GetUInt(0));
        writeBack(Hz, value.GetUInt(0));
    } else if (rest.EqualsNoCase("WindowLeft")) {
        const std::int32_t width = rect.Width();
        rect.left = value.GetInt(0);
        rect.right = rect.left + width;
        placement.SetFullScreenWindowRect(rect);
    } else if (rest.EqualsNoCase("WindowTop")) {
        const std::int32_t height = rect.Height();
        rect.top = value.GetInt(0);
        rect.bottom = rect.top + height;
        placement.SetFullScreenWindowRect(rect);
    } else if (rest.EqualsNoCase("WindowWidth")) {
        rect.right = rect.left + value.GetInt(0);
        placement.SetFullScreenWindowRect(rect);
    } else if (rest.EqualsNoCase("WindowHeight")) {
        rect.bottom = rect.top + value.GetInt(0);
        placement.SetFullScreenWindowRect(rect);
    } else {
        return false;
    }
    return true;
}

bool CKvSettingsController::HudRules(Change& change) {
    // Accepted with or without a HUD; the HUD reads the rest (its colours, sizes and place) as it paints.
    if (change.Begins("HUD.Position")) {
        if (m_hud) m_hud->Relayout();
        if (m_hud && m_host) m_host->RequestPictureRedraw();
    } else if (change.Begins("HUD.Size")) {
        if (m_hud) {
            m_hud->ReadSizes();
            m_hud->Relayout();
            m_hud->Invalidate();
            if (m_host) m_host->RequestPictureRedraw();
        }
    } else if (change.Begins("HUD.Color")) {
        if (m_hud) m_hud->Invalidate();
    } else if (change.Begins("HUD.Transparency")) {
        if (m_hud) m_hud->SetOpacity(change.value.GetUInt(100) / 100.0);
    } else if (change.Is("HUD.Display.Mode")) {
        if (m_hud) m_hud->SetDisplayMode(change.value.GetUInt(0));
    } else {
        return false;
    }
    return true;
}

bool CKvSettingsController::ColourTransformRules(Change& change) {
    if (!change.Begins("ColorTransforms.")) return false;
    const CKvString rest = change.key.Mid(16);
    const auto restBegins = [&rest](const char* prefix) { return rest.StartsWith(CKvString(prefix), false); };
    const int channel = rest.EndsWith(CKvString(".Red"), false)     ? 0
                        : rest.EndsWith(CKvString(".Green"), false) ? 1
                        : rest.EndsWith(CKvString(".Blue"), false)  ? 2
                                                                    : -1;
    CKvProperty& value = change.value;
    if (restBegins("LUTPath")) {
        CKvUIPreferences::Instance().RefreshLuts();
    } else if (restBegins("PrinterLights.PointsPerFStop.") && channel >= 0) {
        CKvUIPreferences::Instance().SetPointsPerFStop(channel, value.GetDouble(8));
    } else if (restBegins("PrinterLights.PointsNeutral.") && channel >= 0) {
        CKvUIPreferences::Instance().SetPointsNeutral(channel, value.GetDouble(25));
    } else if (restBegins("PrinterLights.CodeValuesPerFStop.") && channel >= 0) {
        CKvUIPreferences::Instance().SetCodeValuesPerFStop(channel, value.GetDouble(90));
    } else if (rest.EqualsNoCase("PrinterLights.MaxCodeValue")) {
        CKvUIPreferences::Instance().SetMaxCodeValue(value.GetDouble(1023));
    } else if (restBegins("yuv.")) {
        if (rest.EqualsNoCase("yuv.realtime")) {
            // Shots read the mode as they build their keys; YCbCr pictures need the display's programs.
            const bool on = value.GetBool(false) && m_display && m_display->SupportsGpuCompositing();
            CKvShotClip::SetYuvRealtimeMode(on ? EKvYuvRealtimeMode::On : EKvYuvRealtimeMode::Off);
        }
        // The YUV conversions are read as frames decode: the decoded ones go.
        if (m_engine) m_engine->FlushFrames(false, CKvString());
    }
    return true;
}

bool CKvSettingsController::FileFormatRules(Change& change) {
    if (!change.Begins("Application.FileFormats")) return false;
    if (change.Begins("Application.FileFormats.R3D")) {
        change.Refuse(kRestartMessage);
    } else if (change.Begins("Application.FileFormats.DPX") || change.Begins("Application.FileFormats.JPEG") ||
               change.Begins("Application.FileFormats.OpenEXR") || change.Begins("Application.FileFormats.ARI")) {
        FlushFrames();
    } else if (change.Begins("Application.FileFormats.YUV")) {
        if (!change.Ends("LoadAsFrameSequence")) FlushFrames();
    }
    return true;
}

void CKvSettingsController::RemainingRules(Change& change) {
    if (change.Begins("DynamicQuality")) {
        if (m_engine && (change.Begins("DynamicQuality.WhenPaused") || change.Begins("DynamicQuality.WhenPlaying") ||
                         change.Is("DynamicQuality.EnableDownsampling"))) {
            // New qualities, the playheads' set-ups made again, a redraw and the frames decoded anew.
            m_engine->ApplySetting(change.key);
        }
    } else if (change.Begins("TangentDevices")) {
        if (change.Ends("Sensitivity")) {
            if (m_tangent) m_tangent->ReadSensitivity();
        } else if (!change.Ends(".Status")) {
            // The panels' own status lines are written by the program; the rest is read when the panels are found.
            change.Say(
                "$$$/Settings/Labels/PleaseRestartToConnectPanels=Please restart to connect panels with new IDs.");
        }
    } else if (change.Is("Application.TimeCodeScanMode")) {
        // The desktop browser reads the scan mode when it lists.
    } else if (change.Is("Timeline.EnableUndo")) {
        if (m_undo) {
            if (change.value.GetBool(false)) {
                m_undo->Enable(CKvString("Undo enabled"));
            } else {
                m_undo->Disable();
            }
        }
    } else if (change.Is("Timeline.ShowContextUI")) {
        if (m_showPanels) m_showPanels(change.value.GetBool(true));
    } else if (change.Is("LookBrowser.LookLUTSize")) {
        change.Say(
            "$$$/Settings/Labels/NextTimeYouModifyALook=This setting will take effect the next time you modify "
            "a look.");
    } else if (change.Begins("AutoSave") || change.Is("DI.SaveSessionOnExit") || change.Begins("RtPlayout") ||
               change.Begins("EDL.") || change.Is("Waveform.ShowWhite")) {
        // Read where they are used; no waveform window is made here.
    } else if (change.Is("Lanternlog.Change")) {
        if (m_showOptInDialog) m_showOptInDialog();
    } else {
        change.Say(kRestartMessage);
    }
}

void CKvSettingsController::FlushFrames() {
    if (m_engine) {
        m_engine->FlushFrames(false, CKvString());
    } else if (m_frameCache) {
        m_frameCache->InvalidateEdited(CKvString());
    }
}

void CKvSettingsController::RequestRedraw() {
    if (m_engine) {
        m_engine->SetDirty();
    } else if (m_host) {
        m_host->RequestPictureRedraw();
    }
}

void CKvSettingsController::ExpandPlaceholders(CKvString& text) {
    SKvPlaceholderSources sources;
    sources.settings = &m_store;
    sources.soundDrivers = [] { return EnumerateSoundDrivers(); };
    sources.soundDevices = [](ESoundDriverKind kind) { return EnumerateSoundDevices(kind); };
    if (m_placement != nullptr) {
        sources.hasPlacement = true;
        const CKvVideoModeList& modes = m_placement->GetVideoModes();
        for (std::uint32_t i = 0; i < modes.GetCount(); ++i) {
            SKvVideoMode mode;
            if (modes.GetMode(i, nullptr, &mode)) sources.videoModes.push_back(mode);
        }
        const auto chosen = static_cast<std::uint32_t>(std::max(m_placement->GetChosenMode(), 0));
        if (chosen < sources.videoModes.size()) sources.currentMode = sources.videoModes[chosen];
    }
    sources.lutFolders = CKvEnvironment::Instance().GetLutFolders();
    sources.sdiPresent = IsSdiPresent();
    if (sources.sdiPresent) sources.sdiDataFormats = m_display->GetSdiOutput()->GetSupportedDataFormats();
    sources.sdiLists = &m_sdiLists;
    if (m_display != nullptr) {
        sources.syncNames = m_display->GetRefreshTiming().GetSyncDeviceNames();
        sources.syncValues = m_display->GetRefreshTiming().GetSyncDeviceIds();
    }
    sources.maxFrameSize = GetMaxFrameSize();
    sources.computerName = ComputerName();
    sources.domainName = DomainName();
    sources.userName = UserName();
    sources.graphicsDriver = DisplayDriverName(DisplayDeviceId());
    CKvCpuFeatures& cpu = CKvCpuFeatures::Instance();
    sources.cpuName = cpu.Brand();
    sources.cpuModel = cpu.Model();
    sources.cpuFamily = cpu.Family();
    sources.cpuStepping = cpu.Stepping();
    sources.cpuThreads = cpu.ProcessorCountText();
    sources.cpuFeatures = cpu.FeatureText();
    // Asking for the plug-in loads its module: only a page that shows the boards does.
    if (text.Find("%REDROCKETS%") >= 0)
        if (const CKvLoaderPlugIn* plugIn =
                CKvLoaderPlugInRegistry::Instance().GetPlugInForFile(CKvString("Dummy.r3d"), 0))
            sources.r3dAcceleratorWord = static_cast<std::uint32_t>(plugIn->GetAcceleratorUnits());
    ExpandOptionPlaceholders(text, sources);
}

std::int32_t CKvSettingsController::GetMaxFrameSize() const {
    return m_display != nullptr ? m_display->GetMaxTextureSize() : -1;
}

bool CKvSettingsController::IsSdiPresent() const {
    return m_display != nullptr && m_display->GetSdiOutput() != nullptr &&
           m_display->GetSdiOutput()->IsSdiHardwarePresent();
}
