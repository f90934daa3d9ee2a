#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ui/widgets/WidgetHost.h"
#include "app/FakeDisplayModes.h"
#include "app/MainWindowPlacement.h"
#include "app/QuietDisplay.h"
#include "app/SettingsController.h"
#include "core/MemoryManager.h"
#include "core/settings/ObservableSettings.h"
#include "grading/TransformGizmo.h"
#include "media/cache/LoaderThreadLimits.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackFixtures.h"
#include "playback/display/Hud.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/PbufferWindow.h"
#include "playback/display/SdiOutput.h"
#include "playback/display/SoftwareSdiBoard.h"
#include "timeline/TimelineFixtures.h"

namespace {

constexpr const char* kRestart = "Please restart the program for this setting to take effect.";

/// What the windows were asked to do.
struct RecordingHost final : IKvSettingsHost {
    void RequestPictureRedraw() override { ++redraws; }
    [[nodiscard]] bool HasSecondaryWindow() const override { return secondary; }
    void SetSecondaryWindow(bool on) override { secondary = on; }
    void ApplySecondaryWindowGeometry() override { ++geometry; }
    void SetAutoHide(bool on, std::uint64_t intervalNs) override {
        autoHide = on;
        autoHideNs = intervalNs;
    }
    [[nodiscard]] bool AreToolTipsEnabled() const override { return toolTips; }
    void EnableToolTips(bool on) override { toolTips = on; }
    bool toolTips = true;
    int redraws = 0;
    bool secondary = false;
    int geometry = 0;
    bool autoHide = false;
    std::uint64_t autoHideNs = 0;
};

/// Every change as the store's listeners hear it, nested ones first.
struct Heard final : IKvSettingsListener {
    struct Change {
        std::string key, value, message;
        bool accepted;
    };
    void OnSettingChanged(const CKvString& key, IKvSettings*, CKvProperty* property, bool accepted,
                          const CKvString& message) override {
        changes.push_back({key.GetText(), property->GetString().GetText(), message.GetText(), accepted});
    }
    std::vector<Change> changes;
};

/// A cache that counts how often the player empties it.
struct FlushCountingCache final : CKvPlaceholderFrameCache {
    void InvalidateEdited(const CKvString&) override { ++flushes; }
    int flushes = 0;
};

/// A controller on a user settings store that a player, a display and the windows read.
struct ControllerRig {
    explicit ControllerRig(const char* settings = "", std::uint64_t memoryMB = 4096)
        : text(settings), physicalMemoryMB(memoryMB) {
        (void)store.Load();
        controller = std::make_unique<CKvSettingsController>(store);
        controller->SetUndoManager(&player.undo);
        controller->SetHost(&host);
        store.AddListener(&heard);
    }
    ~ControllerRig() { store.RemoveListener(&heard); }
    void Attach() {
        controller->SetPlaybackEngine(player.engine.get());
        controller->SetDisplayOutput(&display);
    }
    /// Sets the text and gives the last change heard.
    Heard::Change Set(const char* key, const char* value) {
        store.Set(CKvString(key), CKvString(value));
        return heard.changes.back();
    }

    CKvString text;
    CKvObservableSettings store{&text, CKvString("values"), false};
    std::uint64_t physicalMemoryMB;
    PlaybackRig player{CKvString(), physicalMemoryMB, std::make_unique<FlushCountingCache>(),
                       [this](SKvPlaybackServices& services) { services.settings = &store; }};
    QuietDisplay display;
    RecordingHost host;
    Heard heard;
    std::unique_ptr<CKvSettingsController> controller;
};

TEST(SettingsController, RefusesWrongPlaybackValuesAndPutsTheEnginesOwnBack) {
    ControllerRig rig;
    rig.Attach();
    CKvPlaybackEngine& engine = *rig.player.engine;
    engine.SetFrameRate(25);
    engine.SetFrameStep(2);
    engine.SetLoopMode(1);
    const struct {
        const char* key;
        const char* value;
        bool accepted;
        const char* stored;  // what the store holds afterwards
        const char* message;
    } cases[] = {
        {"Playback.BaseFps", "1", true, "1", ""},
        {"playback.basefps", "0.5", false, "1", "Base frame rate must be greater than one."},
        {"Playback.BaseFps", "30", true, "30", ""},
        {"Playback.FrameStep", "0", false, "2", "Frame step must be a whole number greater than zero."},
        {"Playback.FrameStep", "two", false, "2", "Frame step must be a whole number greater than zero."},
        {"Playback.FrameStep", "3", true, "3", ""},
        {"Playback.LoopMode", "3", false, "1", "Error in dialog template: too many drop-down list entries."},
        {"Playback.LoopMode", "2", true, "2", ""},
        {"Playback.MaxFrameDrop", "many", false, "0", "Max. dropped frames must be a whole number."},
        {"Histogram.UpdateMode", "5", false, "1", "Invalid histogram update mode."},
    };
    for (const auto& c : cases) {
        const Heard::Change heard = rig.Set(c.key, c.value);
        EXPECT_EQ(heard.accepted, c.accepted) << c.key << " " << c.value;
        EXPECT_EQ(heard.message, c.message) << c.key << " " << c.value;
        EXPECT_EQ(std::string(rig.store.GetString(CKvString(c.key), CKvString()).GetText()), c.stored)
            << c.key << " " << c.value;
    }
    EXPECT_DOUBLE_EQ(engine.GetBaseFrameRate(), 30);
    EXPECT_EQ(engine.GetFrameStep(), 3u);
    EXPECT_EQ(engine.GetRawLoopMode(), 2u);
}

TEST(SettingsController, AnswersWithTheRestartMessageUntilItsComponentExists) {
    ControllerRig rig;
    const double before = rig.player.engine->GetBaseFrameRate();
    // Before the engine is known, the rule is skipped; the engine reads the stored value when it is made.
    Heard::Change heard = rig.Set("Playback.BaseFps", "0.5");
    EXPECT_TRUE(heard.accepted);
    EXPECT_EQ(heard.message, kRestart);
    EXPECT_EQ(heard.value, "0.5");
    EXPECT_DOUBLE_EQ(rig.player.engine->GetBaseFrameRate(), before);
    rig.Attach();
    heard = rig.Set("Application.WindowPositions.Main", "1,2,3,4");  // no rule knows it
    EXPECT_TRUE(heard.accepted);
    EXPECT_EQ(heard.message, kRestart);
    // Refused with the restart message, and the value stays.
    heard = rig.Set("Application.FileFormats.R3D.Decoder", "2");
    EXPECT_FALSE(heard.accepted);
    EXPECT_EQ(heard.message, kRestart);
    EXPECT_EQ(heard.value, "2");
    // Taken without a word.
    for (const char* key : {"Application.FileFormats.DPX.Planar", "ColorTransforms.PrinterLights.MaxCodeValue",
                            "AutoSave.Interval", "Desktop.ShowThumbnails", "TangentDevices.BallSensitivity"}) {
        heard = rig.Set(key, "1");
        EXPECT_TRUE(heard.accepted) << key;
        EXPECT_EQ(heard.message, "") << key;
    }
    // The control panels take new IDs when they are found again.
    EXPECT_EQ(rig.Set("TangentDevices.Panel1.ID", "5").message, "Please restart to connect panels with new IDs.");
    EXPECT_EQ(rig.Set("LookBrowser.LookLUTSize", "33").message,
              "This setting will take effect the next time you modify a look.");
}

TEST(SettingsController, RefusesCacheLimitsAndWritesTheMemoryPercentageThroughTheStore) {
    ControllerRig rig;
    rig.Attach();
    EXPECT_TRUE(rig.Set("System.Cache.RAMPercentage", "80").accepted);
    // 80 percent of the rig's 4096 MB.
    EXPECT_EQ(CKvMemoryManager::Instance().GetLimit(), 3276ull * 1'048'576);
    rig.heard.changes.clear();
    rig.store.Set(CKvString("System.Cache.RAMPercentage"), CKvString("81"));
    // The correction is judged on its own first, then the refusal is heard.
    ASSERT_EQ(rig.heard.changes.size(), 2u);
    EXPECT_TRUE(rig.heard.changes[0].accepted);
    EXPECT_EQ(rig.heard.changes[0].value, "79");  // 3276 * 100 / 4096, whole-numbered
    EXPECT_FALSE(rig.heard.changes[1].accepted);
    EXPECT_EQ(rig.heard.changes[1].message, "RAM percentage must be a whole number between 0 and 80.");

    // On a machine whose memory the cache's least budget (64 MB) fills beyond 80 percent, the correction stays
    // within the rule instead of being refused again and again.
    ControllerRig small("", 64);
    small.Attach();
    EXPECT_FALSE(small.Set("System.Cache.RAMPercentage", "90").accepted);
    EXPECT_EQ(small.store.GetUInt(CKvString("System.Cache.RAMPercentage"), 0), 80u);

    EXPECT_TRUE(rig.Set("System.Cache.ThreadLimits.Compressed", "6").accepted);
    EXPECT_EQ(CKvLoaderThreadLimits::Instance().GetCompressed(), 6u);
    for (const char* wrong : {"0", "7"}) {
        const Heard::Change heard = rig.Set("System.Cache.ThreadLimits.Compressed", wrong);
        EXPECT_FALSE(heard.accepted) << wrong;
        EXPECT_EQ(heard.message, "IO thread limit must be a whole number between 1 and 6.");
        EXPECT_EQ(heard.value, std::to_string(rig.player.engine->GetFrameCache().GetTicketThreads()));
    }
    EXPECT_EQ(CKvLoaderThreadLimits::Instance().GetCompressed(), 6u);
    CKvLoaderThreadLimits::Instance().SetCompressed(2);
}

TEST(SettingsController, PushesAcceptedValuesIntoTheDisplayTheWindowsAndTheUndoHistory) {
    ControllerRig rig;
    rig.Attach();
    EXPECT_TRUE(rig.Set("Playback.BackColor", "128").accepted);
    EXPECT_EQ(rig.display.GetBackColour(), 0xFF808080u);
    EXPECT_TRUE(rig.Set("Application.OpenGLBlitter.SwapStereoEyes", "true").accepted);
    EXPECT_TRUE(rig.display.IsSwapStereoEyes());

    // The secondary window turns SDI output off; the flag is written through the store.
    rig.store.Set(CKvString("Application.OpenGLBlitter.SDI.Enable"), true);
    EXPECT_TRUE(rig.Set("Application.SecondaryWindow.Enable", "true").accepted);
    EXPECT_FALSE(rig.store.GetBool(CKvString("Application.OpenGLBlitter.SDI.Enable"), true));
    EXPECT_TRUE(rig.host.secondary);
    (void)rig.Set("Application.SecondaryWindow.Left", "100");
    EXPECT_EQ(rig.host.geometry, 1);

    (void)rig.Set("Application.Tooltips.Enable", "false");
    EXPECT_FALSE(rig.host.toolTips);
    (void)rig.Set("Application.Tooltips.Enable", "maybe");  // not a flag: the state stays
    EXPECT_FALSE(rig.host.toolTips);

    rig.store.Set(CKvString("Application.AutoHideMouse.Interval"), 2.5);
    (void)rig.Set("Application.AutoHideMouse.Enable", "true");
    EXPECT_TRUE(rig.host.autoHide);
    EXPECT_EQ(rig.host.autoHideNs, 2'500'000'000u);

    // Sensitivity 0 … 1 gives a drag factor of 1000 … 10; outside values act as the nearest end, unstored.
    const struct {
        const char* value;
        double factor;
    } sensitivities[] = {{"2", 10}, {"-1", 1000}, {"0.5", 100}};
    for (const auto& s : sensitivities) {
        EXPECT_TRUE(rig.Set("Application.TransformationWidget.Sensitivity", s.value).accepted);
        EXPECT_NEAR(GetTransformWidgetSensitivity(), s.factor, 1e-9) << s.value;
        EXPECT_EQ(rig.store.GetString(CKvString("Application.TransformationWidget.Sensitivity"), CKvString()),
                  CKvString(s.value));
    }

    // The widget's size and opacity show over the picture at once; a value it has already asks for nothing.
    for (const char* key : {"Application.TransformationWidget.Scale", "Application.TransformationWidget.Opacity"}) {
        const int redraws = rig.host.redraws;
        EXPECT_TRUE(rig.Set(key, "0.625").accepted) << key;
        EXPECT_EQ(rig.host.redraws, redraws + 1) << key;
        EXPECT_TRUE(rig.Set(key, "0.625").accepted) << key;
        EXPECT_EQ(rig.host.redraws, redraws + 1) << key;
    }
    EXPECT_DOUBLE_EQ(GetTransformWidgetScale(), 0.625);
    EXPECT_DOUBLE_EQ(GetTransformWidgetOpacity(), 0.625);
    SetTransformWidgetScale(25);
    SetTransformWidgetOpacity(1.5);

    ASSERT_TRUE(rig.player.undo.IsEnabled());
    (void)rig.Set("Timeline.EnableUndo", "false");
    EXPECT_FALSE(rig.player.undo.IsEnabled());
    (void)rig.Set("Timeline.EnableUndo", "true");
    EXPECT_TRUE(rig.player.undo.IsEnabled());

    // The panels under the picture follow their setting at once, with no word of a restart.
    std::vector<bool> panels;
    rig.controller->SetPanelsHandler([&](bool shown) { panels.push_back(shown); });
    EXPECT_EQ(rig.Set("Timeline.ShowContextUI", "false").message, "");
    EXPECT_EQ(rig.Set("Timeline.ShowContextUI", "true").message, "");
    EXPECT_EQ(panels, (std::vector<bool>{false, true}));
}

TEST(SettingsController, ShowsHidesAndFadesTheHudAsItsKeysChange) {
    PixelHost windows;
    ControllerRig rig;
    // Accepted without a HUD too: the HUD reads them when it comes.
    EXPECT_TRUE(rig.Set("HUD.Display.Mode", "2").accepted);
    EXPECT_EQ(rig.heard.changes.back().message, "");
    auto* hud = new CKvHud(windows.root.get(), rig.display);
    rig.controller->SetHud(hud);
    hud->SetEntry(CKvString("Gain"), CKvString("1.20"));
    hud->SetVisible(false);

    EXPECT_TRUE(rig.Set("HUD.Display.Mode", "2").accepted);
    EXPECT_TRUE(hud->IsVisible());
    EXPECT_TRUE(rig.Set("HUD.Transparency", "40").accepted);
    ASSERT_NE(hud->GetSurface(), nullptr);
    EXPECT_DOUBLE_EQ(hud->GetSurface()->GetOpacity(), 0.4);
    const int redraws = rig.host.redraws;
    EXPECT_TRUE(rig.Set("HUD.Size.ValueSize", "60").accepted);
    EXPECT_EQ(rig.host.redraws, redraws + 1);
    EXPECT_TRUE(rig.Set("HUD.Display.Mode", "1").accepted);
    EXPECT_FALSE(hud->IsVisible());  // mode 1 shows it only while a value changes
    rig.controller->SetHud(nullptr);
    delete hud;
}

TEST(SettingsController, TheYuvRealtimeKeySwitchesTheShotsKeysWhereTheDisplayHasShadersAndFlushes) {
    const YuvRealtimeScope restore(EKvYuvRealtimeMode::Off, false);
    ControllerRig rig;
    rig.Attach();
    auto& cache = static_cast<FlushCountingCache&>(rig.player.engine->GetFrameCache());
    const auto shot = TestShot(0, 10);
    const auto key = [&shot] {
        CKvString term;
        shot->BuildCompositionString(term, 3, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
        return term;
    };
    // A display without fragment programs cannot convert YCbCr: on stays off.
    EXPECT_TRUE(rig.Set("ColorTransforms.YUV.Realtime", "true").accepted);
    EXPECT_EQ(CKvShotClip::GetYuvRealtimeMode(), EKvYuvRealtimeMode::Off);
    EXPECT_EQ(cache.flushes, 1);

    CPbufferWindow window{16, 8};
    ASSERT_EQ(window.GetFailure(), "") << "the display's tests need Mesa's EGL pbuffers";
    CKvOpenGLBlitter blitter{0};
    ASSERT_TRUE(blitter.Initialize(&window));
    ASSERT_TRUE(blitter.SupportsGpuCompositing()) << "llvmpipe runs ARB fragment programs";
    rig.controller->SetDisplayOutput(&blitter);
    const struct {
        const char* key;
        const char* value;
        EKvYuvRealtimeMode mode;
        const char* decoration;
    } cases[] = {
        {"ColorTransforms.YUV.Realtime", "true", EKvYuvRealtimeMode::On, "::AnyCS"},
        {"ColorTransforms.YUV.Realtime", "false", EKvYuvRealtimeMode::Off, "::RGBOnly"},
        {"colortransforms.yuv.realtime", "1", EKvYuvRealtimeMode::On, "::AnyCS"},
        {"ColorTransforms.YUV.Realtime", "maybe", EKvYuvRealtimeMode::Off, "::RGBOnly"},  // not a bool: false
        {"ColorTransforms.YUV.Realtime", "true", EKvYuvRealtimeMode::On, "::AnyCS"},
        // Another YUV key flushes and leaves the mode.
        {"ColorTransforms.YUV.Coefficients", "1", EKvYuvRealtimeMode::On, "::AnyCS"},
    };
    int flushes = cache.flushes;
    for (const auto& c : cases) {
        const Heard::Change heard = rig.Set(c.key, c.value);
        EXPECT_TRUE(heard.accepted) << c.key << " " << c.value;
        EXPECT_EQ(heard.message, "") << c.key << " " << c.value;
        EXPECT_EQ(CKvShotClip::GetYuvRealtimeMode(), c.mode) << c.key << " " << c.value;
        EXPECT_EQ(key(), CKvString("Video::/media/a.mov::3") + c.decoration) << c.key << " " << c.value;
        EXPECT_EQ(cache.flushes, ++flushes) << c.key << " " << c.value;
    }
    rig.controller->SetDisplayOutput(nullptr);
}

TEST(SettingsController, OpensAndClosesTheSdiOutputAsItsKeysChange) {
    ControllerRig rig;
    rig.Attach();
    CPbufferWindow window{16, 8};
    ASSERT_EQ(window.GetFailure(), "") << "the display's tests need Mesa's EGL pbuffers";
    CKvOpenGLBlitter blitter{0};
    auto device = std::make_unique<CSoftwareSdiBoard>();
    CSoftwareSdiBoard& board = *device;
    blitter.SetSdiDevice(std::move(device));
    ASSERT_TRUE(blitter.Initialize(&window));
    ASSERT_FALSE(blitter.IsSdiRunning());
    rig.controller->SetDisplayOutput(&blitter);
    const CKvString enable("Application.OpenGLBlitter.SDI.Enable");

    // A format key while the output is off reads the flag and leaves it closed.
    EXPECT_TRUE(rig.Set("Application.OpenGLBlitter.SDI.SignalFormat", "22").accepted);
    EXPECT_FALSE(blitter.IsSdiRunning());
    EXPECT_EQ(board.opens, 0);

    // Enabled, it turns the secondary window off and opens with the store's values (sync 3 reads as none).
    rig.store.Set(CKvString("Application.SecondaryWindow.Enable"), true);
    ASSERT_TRUE(rig.host.secondary);
    rig.store.Set(CKvString("Application.OpenGLBlitter.SDI.Sync"), 3);
    const int redraws = rig.host.redraws;
    EXPECT_TRUE(rig.Set("Application.OpenGLBlitter.SDI.Enable", "1").accepted);
    ASSERT_TRUE(blitter.IsSdiRunning());
    EXPECT_FALSE(rig.host.secondary);
    EXPECT_FALSE(rig.store.GetBool(CKvString("Application.SecondaryWindow.Enable"), true));
    ASSERT_FALSE(board.configs.empty());
    EXPECT_EQ(board.configs.back().signalFormat, 22);
    EXPECT_EQ(board.configs.back().fieldMask, 0x4003u) << "no genlock";
    EXPECT_EQ(board.detections, 0);
    EXPECT_DOUBLE_EQ(blitter.GetSdiRate(), 24.0);
    EXPECT_GT(rig.host.redraws, redraws);

    // Another format re-opens; pull-down gives 720p 59.94 its film rate.
    EXPECT_TRUE(rig.Set("Application.OpenGLBlitter.SDI.SignalFormat", "15").accepted);
    EXPECT_TRUE(rig.Set("Application.OpenGLBlitter.SDI.PullDown", "true").accepted);
    EXPECT_EQ(board.configs.back().signalFormat, 15);
    EXPECT_NEAR(blitter.GetSdiRate(), 24000.0 / 1001.0, 1e-6);

    // The time-code keys go straight into the running output.
    EXPECT_TRUE(rig.Set("Application.OpenGLBlitter.SDI.TimeCode", "TimeLine.TimeCode").accepted);
    EXPECT_TRUE(rig.Set("Application.OpenGLBlitter.SDI.TimeCodeOffset", "-12").accepted);
    EXPECT_EQ(blitter.GetSdiOutput()->GetTimeCodeKey(), "TimeLine.TimeCode");
    EXPECT_EQ(blitter.GetSdiOutput()->GetTimeCodeOffset(), -12);
    EXPECT_TRUE(blitter.IsSdiRunning());

    // A format the board cannot send is refused with the output's own words and switches SDI off.
    const Heard::Change refused = rig.Set("Application.OpenGLBlitter.SDI.SignalFormat", "39");
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.message, "Unsupported SDI signal format");
    EXPECT_FALSE(rig.store.GetBool(enable, true));
    EXPECT_FALSE(blitter.IsSdiRunning());

    // The secondary window closes a running output.
    rig.store.Set(CKvString("Application.OpenGLBlitter.SDI.SignalFormat"), 22);
    EXPECT_TRUE(rig.Set("Application.OpenGLBlitter.SDI.Enable", "1").accepted);
    ASSERT_TRUE(blitter.IsSdiRunning());
    EXPECT_TRUE(rig.Set("Application.SecondaryWindow.Enable", "true").accepted);
    EXPECT_FALSE(blitter.IsSdiRunning());
    EXPECT_FALSE(rig.store.GetBool(enable, true));
    EXPECT_TRUE(rig.host.secondary);
    rig.controller->SetDisplayOutput(nullptr);
}

TEST(SettingsController, ChoosesTheFullScreenVideoModeAndWritesItsOtherValuesBack) {
    ControllerRig rig;
    FakeModes modes;
    auto placement = std::make_unique<CKvMainWindowPlacement>(rig.store, modes, nullptr, CKvRect{0, 0, 1919, 1049});
    rig.controller->SetMainWindowPlacement(placement.get());
    const auto stored = [&rig](const char* field) {
        return rig.store.GetUInt(CKvString("Application.MainWindow.Fullscreen.") + field, 0);
    };
    // 1280 has one mode: its height, depth and rate follow.
    EXPECT_TRUE(rig.Set("Application.MainWindow.Fullscreen.Width", "1280").accepted);
    EXPECT_EQ(stored("Height"), 1024u);
    EXPECT_EQ(stored("Bpp"), 32u);
    EXPECT_EQ(stored("Hz"), 85u);
    // A width that no mode has keeps the chosen mode, whose width is written back.
    (void)rig.Set("Application.MainWindow.Fullscreen.Width", "1000");
    EXPECT_EQ(stored("Width"), 1280u);
    (void)rig.Set("Application.MainWindow.Fullscreen.Mode", "2");
    EXPECT_EQ(placement->GetFullScreenMode(), 2);
    (void)rig.Set("Application.MainWindow.Fullscreen.WindowLeft", "100");
    (void)rig.Set("Application.MainWindow.Fullscreen.WindowWidth", "640");
    EXPECT_EQ(placement->GetFullScreenWindowRect().left, 100);
    EXPECT_EQ(placement->GetFullScreenWindowRect().Width(), 640);
    rig.controller->SetMainWindowPlacement(nullptr);
    // Without the placement the key reaches the restart message.
    EXPECT_EQ(rig.Set("Application.MainWindow.Fullscreen.Mode", "1").message, kRestart);
}

TEST(SettingsController, ClampsTheYuvCoefficientsAtConstructionAndLeavesTheStoreOnDestruction) {
    ControllerRig rig(
        "<values>\n  <ColorTransforms>\n    <YUV>\n      <Coefficients>\"7\"</Coefficients>\n    </YUV>\n"
        "  </ColorTransforms>\n</values>\n");
    EXPECT_EQ(rig.store.GetUInt(CKvString("ColorTransforms.YUV.Coefficients"), 0), 3u);
    EXPECT_EQ(rig.store.GetValidator(), rig.controller.get());
    rig.controller.reset();
    EXPECT_EQ(rig.store.GetValidator(), nullptr);
}

}  // namespace

TEST(SettingsController, TheTimelineWindowTakesItsKeysAtOnceAndTheDefaultOriginIsAFrameOrATimeCode) {
    ControllerRig rig;
    EditorRig window;
    CKvTimelineEditor& editor = *window.editor;
    // Before the window is known its keys wait for the next start.
    EXPECT_EQ(rig.Set("Timeline.LockNewTimelines", "1").message, kRestart);
    rig.controller->SetTimelineEditor(&editor);

    ASSERT_FALSE(editor.IsShowTimeInFrames());
    EXPECT_EQ(rig.Set("Timeline.ShowTimeInFrames", "true").message, "");
    EXPECT_TRUE(editor.IsShowTimeInFrames());
    (void)rig.Set("timeline.masterautoselect", "false");
    EXPECT_FALSE(editor.IsMasterAutoselect());
    (void)rig.Set("Timeline.FollowDissolves", "0");
    EXPECT_FALSE(editor.FollowsDissolves());
    (void)rig.Set("Timeline.FollowDissolves", "no word");  // unreadable: as it was
    EXPECT_FALSE(editor.FollowsDissolves());

    const struct {
        const char* value;
        bool accepted;
        const char* stored;
    } origins[] = {{"00:00:10:00", true, "00:00:10:00"},
                   {"240", true, "240"},
                   {"-24", true, "-24"},
                   {"ten seconds", false, "0"},
                   {"01:02", false, "0"}};
    for (const auto& [value, accepted, stored] : origins) {
        const Heard::Change heard = rig.Set("Timeline.DefaultOrigin", value);
        EXPECT_EQ(heard.accepted, accepted) << value;
        EXPECT_EQ(heard.message, accepted ? "" : "Enter a whole number or time code") << value;
        EXPECT_EQ(std::string(rig.store.GetString(CKvString("Timeline.DefaultOrigin"), CKvString()).GetText()), stored)
            << value;
    }
    // Read where they are used, so taken without a word.
    for (const char* key :
         {"Timeline.LockNewTimelines", "Timeline.MissingFrameMode", "Timeline.DefaultTimeBase",
          "Timeline.DefaultStereo", "Timeline.InOutToClipAddLeft", "Timeline.InOutToClipAddRight",
          "Timeline.FlipLeftEyeByDefault", "Timeline.FlopRightEyeByDefault", "Timeline.PrecacheGradings"}) {
        const Heard::Change heard = rig.Set(key, "1");
        EXPECT_TRUE(heard.accepted) << key;
        EXPECT_EQ(heard.message, "") << key;
    }
    rig.controller->SetTimelineEditor(nullptr);
}

TEST(SettingsController, TheDefaultRateIsThePlayersRateAtOnceOnlyWhileTheTimelinesHoldNoClip) {
    ControllerRig rig;
    rig.Attach();
    EditorRig window;
    rig.controller->SetTimelineEditor(window.editor.get());
    EXPECT_TRUE(rig.Set("Playback.DefaultFps", "25").accepted);
    EXPECT_DOUBLE_EQ(rig.store.GetDouble(CKvString("Playback.BaseFps"), 0), 25);
    EXPECT_DOUBLE_EQ(rig.player.engine->GetBaseFrameRate(), 25);
    // A shot on a timeline keeps the rate it plays at.
    window.AddTimeline({{0, 48}});
    window.Attach();
    EXPECT_TRUE(rig.Set("Playback.DefaultFps", "30").accepted);
    EXPECT_DOUBLE_EQ(rig.player.engine->GetBaseFrameRate(), 25);
    rig.controller->SetTimelineEditor(nullptr);
}
