#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/DefaultHotkeys.h"
#include "app/QuietDisplay.h"
#include "app/UIPreferencesRelay.h"
#include "app/actions/ActionDocs.h"
#include "app/actions/ActionRig.h"
#include "app/actions/ActionSet.h"
#include "app/actions/ShuttleKeys.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "core/Metadata.h"
#include "core/ParameterSet.h"
#include "playback/PlaybackFixtures.h"
#include "playback/display/DisplayBlitter.h"
#include "raster/UIPreferences.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "timeline/Timeline.h"
#include "ui/core/TitleButton.h"
#include "ui/menus/Action.h"
#include "ui/menus/HotkeyMap.h"

#include <chrono>
#include <thread>

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(ActionTable, HoldsTheCatalogueUnderDistinctNamesWithItsLiterals) {
    const auto table = ActionTable();
    ASSERT_EQ(table.size(), 307u);
    std::set<std::string> names;
    std::set<std::string> categories;
    for (const auto& entry : table) {
        names.insert(Upper(std::string(entry.category) + "." + entry.name));
        categories.insert(entry.category);
    }
    EXPECT_EQ(names.size(), 307u);  // distinct without regard to case
    EXPECT_EQ(categories.size(), 28u);

    CKvActionSet set;
    const struct {
        const char* name;
        const char* title;
        const char* help;
    } cases[] = {
        {"Undo.SaveReference", "Save Reference",
         "Saves snapshot of current timeline setup to undo buffer for reference."},
        {"Playback.Forward", "Play", nullptr},
        {"Masks.Ignore", "Ignore Mask", " Apply grading layer to the whole image (ignoring mask)."},
        {"Desktop.SelectedFile", "", ""},
        {"Stereo_Panel.Blend", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const CKvCatalogueAction* action = set.Find(CKvString(c.name));
        ASSERT_NE(action, nullptr) << c.name;
        if (c.title) {
            EXPECT_STREQ(action->GetTitle().GetText(), c.title) << c.name;
        }
        if (c.help) {
            EXPECT_STREQ(action->GetHelpText().GetText(), c.help) << c.name;
        }
    }
    // The irregular literals stand as the dictionary keys them.
    EXPECT_STREQ(set.Find(CKvString("Playback.MirrorVertical"))->GetEntry().helpLiteral,
                 "$$$/HelpWindow/Actions/MirrorVertical=Mirrors the image vertically.");
    EXPECT_STREQ(set.Find(CKvString("Zoom_and_Pan.ZoomPlusTL"))->GetEntry().titleLiteral,
                 "$$$/HelpWindow/Actions/IncreaseTimelineZoom/Title/Title=Increase Timeline Zoom");
    EXPECT_STREQ(set.Find(CKvString("Zoom_and_Pan.ZoomMinusTL"))->GetEntry().titleLiteral,
                 set.Find(CKvString("Timeline.DecreaseZoom"))->GetEntry().titleLiteral);
}

TEST(ActionSet, GivesABodyToEveryActionThatNeedsNoPanelAndNoneToTheOthers) {
    CKvActionSet set;
    int working = 0;
    for (const auto& action : set.GetActions()) {
        const EKvActionNeed need = action->GetEntry().need;
        if (need == EKvActionNeed::Application) continue;
        // The timeline window, the grading panel (the property window), the mask, pan and scan and stereo editors and
        // the preset and reel browsers stand: some of their actions work already, the rest come with their editors.
        const CKvString& name = action->GetQualifiedName();
        const bool presets = name.StartsWith(CKvString("Preset_Browser.")) ||
                             name.EndsWith(CKvString("PresetBrowser")) || name.EndsWith(CKvString("Preset"));
        const bool standing = need == EKvActionNeed::TimelineEditor || need == EKvActionNeed::GradingPanel ||
                              need == EKvActionNeed::MaskEditors || need == EKvActionNeed::StereoPanel ||
                              name.StartsWith(CKvString("Property_Window.")) || presets ||
                              name == CKvString("User_Interface.AssetBrowserToggleVisible");
        if (!standing) {
            EXPECT_EQ(action->HasBody(), need == EKvActionNeed::None) << action->GetQualifiedName().GetText();
        }
        working += action->HasBody();
    }
    EXPECT_GT(working, 60);
    // Every handler's name is in the table.
    for (const auto handlers :
         {PlaybackActionHandlers(), ViewerActionHandlers(), SystemActionHandlers(), TimelineActionHandlers(),
          TimelineEditorActionHandlers(), GradingActionHandlers(), StereoPanelActionHandlers()}) {
        for (const auto& handler : handlers) {
            EXPECT_NE(set.Find(CKvString(handler.qualifiedName)), nullptr) << handler.qualifiedName;
        }
    }
    CKvActionRegistry registry(CKvString("Global Functions"));
    set.RegisterWith(registry);
    EXPECT_EQ(registry.GetCount(), 307u);
    EXPECT_TRUE(registry.ExecuteText(CKvString("playback.pause")));
}

TEST(ActionSet, EveryActionSurvivesGarbageParametersWithoutAPlayerAndOnAnEmptyComposition) {
    const std::string huge(100000, '9');
    CKvActionSet bare;  // no player, no settings, nothing to post to
    ActionRig rig;      // a player whose composition is empty
    for (CKvActionSet* set : {&bare, &rig.actions})
        RunEveryAction(*set, {"", "garbage|\"<>&", huge.c_str(), "-2147483649", "1e308", "nan"});
    EXPECT_GE(rig.Engine().GetPlaybackRate(), 1.0);
}

TEST(PlaybackActions, DriveTheTransport) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    a.Run("Playback.PlayPause");  // stopped: posts the play
    EXPECT_EQ(a.posted, std::vector<std::string>{"Playback.Forward"});
    a.Run("Playback.Forward");
    EXPECT_EQ(a.Engine().GetState(), EPlaybackState::PlayingForward);
    a.actions.GetContext().shuttleKeyRateOffset = 12;
    a.Run("Playback.PlayPause");  // playing: the J, K and L offset is dropped, then a pause is posted
    EXPECT_EQ(a.actions.GetContext().shuttleKeyRateOffset, 0);
    EXPECT_EQ(a.posted.back(), "Playback.Pause");
    a.Run("Playback.ToggleForward");
    EXPECT_EQ(a.posted.back(), "Playback.Pause");
    a.Run("Playback.Pause");
    EXPECT_EQ(a.Engine().GetState(), EPlaybackState::Stopped);
    a.Run("Playback.ReverseDirection");  // stopped counts as not backward
    EXPECT_EQ(a.posted.back(), "Playback.Backward");
    a.Run("Playback.ToggleBackward");
    EXPECT_EQ(a.posted.back(), "Playback.Backward");
    a.Run("Playback.Backward");
    EXPECT_EQ(a.Engine().GetState(), EPlaybackState::PlayingBackward);
    a.Run("Playback.ReverseDirection");
    EXPECT_EQ(a.posted.back(), "Playback.Forward");
    a.Run("Playback.Pause");

    a.Run("Playback.GotoFrame", CKvString("42"));
    EXPECT_EQ(a.Engine().GetPosition(), 42);
    a.Run("Playback.SingleForward");
    EXPECT_EQ(a.Engine().GetPosition(), 43);
    a.Run("Playback.SingleBack");
    a.Run("Playback.SingleBack");
    EXPECT_EQ(a.Engine().GetPosition(), 41);
    a.Run("Playback.MoveByFrames", CKvString("-5"));
    EXPECT_EQ(a.Engine().GetPosition(), 36);
    a.Run("Playback.GotoFrame", CKvString("ten"));  // not a number: frame 0
    EXPECT_EQ(a.Engine().GetPosition(), 0);
}

TEST(PlaybackActions, ADelayedPlaybackMessageStartsAtTheSendersStateAndDueTime) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    const std::uint64_t due = a.rig.clock.now + 500'000'000;
    const auto delayed = [&](const char* name) {
        auto message = std::make_unique<CKvCommandMessage>(CKvString(name));
        message->SetDue(due);
        message->SetFrame(40);
        message->SetValue(2);  // ping-pong
        message->SetRate(30);
        return message;
    };
    // A message of another group carries no player state.
    a.actions.BeforeExecute(*delayed("Viewer.ZoomIn"));
    a.Run("Playback.Forward");
    EXPECT_EQ(a.Engine().GetPosition(), 0);
    a.Run("Playback.Pause");

    const auto forward = delayed("Playback.Forward");
    a.actions.BeforeExecute(*forward);
    a.actions.Find(CKvString("Playback.Forward"))->Execute(*forward);
    EXPECT_EQ(a.Engine().GetPosition(), 40);
    EXPECT_EQ(a.Engine().GetRawLoopMode(), 2u);
    EXPECT_EQ(a.Engine().GetPlaybackRate(), 30.0);
    // The run of frames starts at the due time: nothing moves before it, one frame a thirtieth after it.
    a.Engine().ClearDirty();
    a.rig.clock.now = due - 1;
    EXPECT_FALSE(a.Engine().Advance());
    a.rig.clock.now = due + a.rig.display.FrameDurationForRate(30);
    EXPECT_TRUE(a.Engine().Advance());
    EXPECT_EQ(a.Engine().GetPosition(), 41);
    a.Run("Playback.Pause");

    // A message posted without delay changes nothing.
    CKvCommandMessage now{CKvString("In_Outs.GotoInPoint")};
    now.SetFrame(70);
    a.actions.BeforeExecute(now);
    a.Run("Playback.Forward");
    EXPECT_EQ(a.Engine().GetPosition(), 41);
}

TEST(PlaybackActions, StepTheFrameRateAndCycleTheLoopMode) {
    ActionRig a;
    const struct {
        double rate;
        const char* action;
        double expected;
    } cases[] = {
        {2.5, "Playback.FPSDecrease", 1.5}, {1.9, "Playback.FPSDecrease", 1.9}, {1.5, "Playback.FPSNextSlower", 1},
        {24, "Playback.FPSNextFaster", 48}, {24, "Playback.FPSIncrease", 25},   {30, "Playback.FPSNextSlower", 15},
    };
    for (const auto& c : cases) {
        a.Engine().SetPlaybackRate(c.rate);
        a.Run(c.action);
        EXPECT_DOUBLE_EQ(a.Engine().GetPlaybackRate(), c.expected) << c.action << " at " << c.rate;
    }
    a.Engine().SetPlaybackRate(24);
    a.Run("Playback.SetShuttleMultiply", 2.0);  // a shuttle speed holds the rate
    a.Run("Playback.FPSIncrease");
    EXPECT_EQ(a.Engine().GetShuttleSpeed(), 2.0);
    a.Run("Playback.SetShuttleMultiply", CKvString("fast"));  // not a number: stops the shuttle
    EXPECT_EQ(a.Engine().GetShuttleSpeed(), 0);

    std::vector<std::uint32_t> modes;
    a.Engine().SetLoopMode(0);
    for (int i = 0; i < 3; ++i) {
        a.Run("Playback.LoopMode");
        modes.push_back(a.Engine().GetRawLoopMode());
    }
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{2, 1, 0}));
}

TEST(PlaybackActions, SwitchMirrorsGradingAndSettings) {
    ActionRig a;
    a.rig.AddSpan(0, 10);
    const bool grading = a.Engine().IsGradingEnabled();
    a.Run("Playback.ToggleGrading");
    EXPECT_NE(a.Engine().IsGradingEnabled(), grading);
    a.Run("Playback.EnableGrading");
    EXPECT_TRUE(a.Engine().IsGradingEnabled());
    a.Run("Playback.DisableStereoGeometry");
    EXPECT_FALSE(a.Engine().IsStereoGeometryEnabled());
    a.Run("Playback.MirrorHorizontal");
    EXPECT_TRUE(a.Engine().IsMirroredHorizontally());
    EXPECT_TRUE(a.Engine().IsDirty());
    a.Run("Playback.SwapStereoEyes");
    EXPECT_TRUE(a.rig.settings.GetBool(CKvString("Application.OpenGLBlitter.SwapStereoEyes"), false));
    a.Run("Playback.SwapStereoEyes");
    EXPECT_FALSE(a.rig.settings.GetBool(CKvString("Application.OpenGLBlitter.SwapStereoEyes"), true));
}

TEST(InOutActions, GoToAndToggleThePointsOfTheComposition) {
    const struct {
        std::int32_t in, out;
        std::int32_t expected;
    } cases[] = {{10, 20, 19}, {INT_MAX, INT_MAX, 99}, {30, 30, 30}};
    for (const auto& c : cases) {
        ActionRig a;
        a.rig.AddSpan(0, 100, c.in, c.out);
        a.Run("In_Outs.GotoOutPoint");
        EXPECT_EQ(a.Engine().GetPosition(), c.expected) << c.in << ".." << c.out;
    }
    ActionRig a;
    a.rig.AddSpan(0, 100, 10, 20);
    a.Run("In_Outs.GotoInPoint");
    EXPECT_EQ(a.Engine().GetPosition(), 10);
    a.Engine().Seek(15);
    a.Run("In_Outs.ToggleInPoint");
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), 15);
    a.Run("In_Outs.ToggleInPoint");  // the same frame clears it
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), INT_MAX);
    CKvCommandMessage atFrame(CKvString("In_Outs.ToggleOutPoint"));
    atFrame.SetText(CKvString("timeline"));  // a text: the message's frame counts
    atFrame.SetFrame(60);
    a.actions.Find(CKvString("In_Outs.ToggleOutPoint"))->Execute(atFrame);
    // The out point is exclusive: frame 60 is the last one played, and going to the out point shows it.
    EXPECT_EQ(a.Engine().GetComposition()->GetOutPoint(), 61);
    a.Run("In_Outs.GotoOutPoint");
    EXPECT_EQ(a.Engine().GetPosition(), 60);
    a.Run("In_Outs.SetInPoint", CKvString("5"));
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), 5);
    a.Run("In_Outs.SetInPoint", CKvString("5"));  // setting it again keeps it
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), 5);
    a.Run("In_Outs.SetOutPoint", CKvString("80"));
    EXPECT_EQ(a.Engine().GetComposition()->GetOutPoint(), 81);
    a.Run("In_Outs.Reset");
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), INT_MAX);
    EXPECT_EQ(a.Engine().GetComposition()->GetOutPoint(), INT_MAX);
    // Each change was one step: undo takes them back one by one, and the repeated set made none.
    const std::pair<std::int32_t, std::int32_t> before[] = {{5, 81}, {5, 61}, {INT_MAX, 61}};
    for (const auto& [in, out] : before) {
        a.Run("Undo.Undo");
        EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), in);
        EXPECT_EQ(a.Engine().GetComposition()->GetOutPoint(), out);
    }
}

TEST(ViewerActions, StepTheZoomPanAndStereoModes) {
    ActionRig a;
    a.rig.AddSpan(0, 10);
    const struct {
        double zoom;
        const char* action;
        double expected;
    } zooms[] = {{1.0, "Zoom_and_Pan.ZoomPlus", 2.0},   {2.5, "Zoom_and_Pan.ZoomPlus", 3.0},
                 {0.3, "Zoom_and_Pan.ZoomPlus", 0.333}, {1.0, "Zoom_and_Pan.ZoomMinus", 0.75},
                 {2.5, "Zoom_and_Pan.ZoomMinus", 1.0},  {0.05, "Zoom_and_Pan.ZoomMinus", 0.05},
                 {3.0, "Zoom_and_Pan.ZoomTo100", 1.0}};
    for (const auto& z : zooms) {
        a.Engine().SetViewZoom(z.zoom, 0);
        a.Run(z.action);
        EXPECT_DOUBLE_EQ(a.Engine().GetViewZoom(), z.expected) << z.action << " at " << z.zoom;
    }
    a.Run("Zoom_and_Pan.PanLeft");  // 10 pixels when no step is given
    a.Run("Zoom_and_Pan.PanUp", CKvString("7"));
    std::int32_t x = 0, y = 0;
    UnpackViewPan(a.Engine().GetViewPan(), x, y);
    EXPECT_EQ(x, -10);
    EXPECT_EQ(y, 7);
    a.Run("Zoom_and_Pan.PanReset");
    EXPECT_EQ(a.Engine().GetViewPan(), 0);

    const struct { std::int32_t from, to; } cycle[] = {{0, 2}, {3, 2}, {2, 1}, {1, 3}, {4, 3}, {5, 3}};
    for (const auto& c : cycle) {
        a.Engine().SetStereoViewMode(c.from);
        a.Run("Stereo_Panel.CycleModes");
        EXPECT_EQ(a.Engine().GetStereoViewMode(), c.to) << c.from;
    }
    a.Run("Stereo_Panel.LeftEyeOnly");
    EXPECT_EQ(a.Engine().GetStereoViewMode(), 4);
    a.Run("Stereo_Panel.StereoOff");
    EXPECT_EQ(a.Engine().GetStereoViewMode(), 0);

    const bool vertical = a.Engine().GetScreenLayout().IsVertical();
    a.Run("Split.CycleOrientation");
    EXPECT_NE(a.Engine().GetScreenLayout().IsVertical(), vertical);
    a.Run("Split.CycleMode");
    EXPECT_EQ(a.Engine().GetScreenLayout().GetSplit(), CKvScreenLayout::ESplit::Wipe);
}

// The split screen's layout is how the viewer shows the playheads, kept by the player beside the composition:
// the layout actions record no step, and an undo of an edit before them leaves the layout as they made it.
TEST(ViewerActions, TheSplitLayoutIsViewStateThatUndoLeavesAsItIs) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    a.Run("In_Outs.SetInPoint", CKvString("10"));
    const std::int32_t steps = a.rig.undo.GetEntryCount();
    const bool vertical = a.Engine().GetScreenLayout().IsVertical();
    for (const char* action : {"Split.CycleConfigurations", "Split.CycleOrientation", "Split.CycleMode"}) a.Run(action);
    EXPECT_EQ(a.rig.undo.GetEntryCount(), steps);
    a.Run("Undo.Undo");
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), INT_MAX);  // the edit went back
    EXPECT_EQ(a.Engine().GetLayoutConfiguration(), 1u);
    EXPECT_NE(a.Engine().GetScreenLayout().IsVertical(), vertical);
    EXPECT_EQ(a.Engine().GetScreenLayout().GetSplit(), CKvScreenLayout::ESplit::Wipe);
}

TEST(CopyGradeActions, SetAndToggleTheDirectionThatCopiesComeFrom) {
    ActionRig a;
    const bool& after = a.actions.GetContext().copyGradeAfter;
    EXPECT_FALSE(after);  // the preceding edits at start
    const struct {
        const char* action;
        bool after;
    } steps[] = {{"Copy_Grade.ToggleBeforeAfter", true},
                 {"Copy_Grade.After", true},
                 {"Copy_Grade.ToggleBeforeAfter", false},
                 {"Copy_Grade.Before", false},
                 {"Copy_Grade.After", true}};
    for (const auto& step : steps) {
        a.Run(step.action, CKvString("garbage"));
        EXPECT_EQ(after, step.after) << step.action;
    }
}

TEST(UndoActions, StepBackAndForwardThroughTheEdits) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    const auto setIn = [&](std::int32_t frame) {
        a.Engine().BeginEdit(CKvString("Set in"), false);
        a.Engine().GetComposition()->SetInPoint(frame);
        a.Engine().EndEdit();
    };
    setIn(10);
    setIn(20);
    a.Run("Undo.Undo");
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), 10);
    a.Run("Undo.Redo");
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), 20);
    // While a drag holds its edit open, the history stays where it is; the edit closes first.
    a.Engine().BeginEdit(CKvString("Drag"), true);
    a.Engine().GetComposition()->SetInPoint(30);
    a.Run("Undo.Undo");
    a.Run("Undo.PrevReference");
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), 30);
    a.Engine().EndEdit();
    a.Run("Undo.Undo");
    EXPECT_EQ(a.Engine().GetComposition()->GetInPoint(), 20);
}

TEST(SystemActions, HelpContentsShowsTheHelpPage) {
    ActionRig a;
    int shown = 0;
    a.actions.GetContext().showHelp = [&] { ++shown; };
    a.Run("Help.Contents");
    EXPECT_EQ(shown, 1);
}

TEST(SystemActions, ToggleWindowsLockedLocksEveryWindowAndTheyHideTheirButtons) {
    PixelHost host;
    const CKvUIPreferencesRelay relay(*host.root);
    CKvWindow* panel = new CKvWindow(host.root.get(), {100, 100, 300, 200}, {}, CKvString("Panel"));
    CKvWindow* inner = new CKvWindow(&panel->GetChildren(), {10, 10, 90, 90}, {}, CKvString("Inner"));
    for (CKvWindow* window : {panel, inner}) {
        window->SetMovable(true);
        window->SetCloseButtonVisible(true, true);
    }
    // The buttons show while the pointer is over a window.
    host.Deliver(std::make_unique<CKvMouseEvent>(panel, EMouseKind::Enter, 150, 150));
    host.Deliver(std::make_unique<CKvMouseEvent>(inner, EMouseKind::Enter, 120, 120));
    ASSERT_TRUE(panel->GetCloseButton()->IsVisible() && inner->GetLockButton()->IsVisible());

    ActionRig a;
    a.Run("User_Interface.ToggleWindowsLocked");
    EXPECT_TRUE(CKvUIPreferences::Instance().IsWindowLayoutLocked());
    for (CKvWindow* window : {panel, inner}) {
        EXPECT_FALSE(window->GetCloseButton()->IsVisible()) << window->GetName().Str();
        EXPECT_FALSE(window->GetLockButton()->IsVisible()) << window->GetName().Str();
        EXPECT_FALSE(window->CanMove());
    }
    a.Run("User_Interface.ToggleWindowsLocked");
    EXPECT_FALSE(CKvUIPreferences::Instance().IsWindowLayoutLocked());
    EXPECT_TRUE(panel->GetCloseButton()->IsVisible());
    EXPECT_TRUE(inner->GetLockButton()->IsVisible());
    EXPECT_TRUE(inner->CanMove());
    delete panel;
}

TEST(SystemActions, ChangeColorSelectorModeCyclesWheelsSlidersAndEditFields) {
    ActionRig a;
    CKvUIPreferences& preferences = CKvUIPreferences::Instance();
    const std::uint32_t before = preferences.GetColorSelectorMode();
    const struct { std::uint32_t from, to; } cases[] = {{0, 1}, {1, 2}, {2, 0}, {7, 7}};
    for (const auto& [from, to] : cases) {
        preferences.SetColorSelectorMode(from);
        a.Run("User_Interface.ChangeColorSelectorMode");
        EXPECT_EQ(preferences.GetColorSelectorMode(), to) << from;
    }
    preferences.SetColorSelectorMode(before);
}

TEST(SystemActions, TheWindowTogglesAskTheirWindowAndDoNothingWithoutOne) {
    ActionRig a;
    int sdiMouse = 0, ltcStatus = 0, focusMoves = 0;
    a.Run("User_Interface.SDIMouseToggle");
    a.Run("User_Interface.LTCStatusToggleVisible");
    a.Run("User_Interface.TogglePanels");
    bool focused = false;
    a.actions.GetContext().focusNext = [&] {
        focusMoves += focused;
        return focused;
    };
    a.Run("User_Interface.TogglePanels");  // nothing holds the keys: the panels would come
    focused = true;
    a.Run("User_Interface.TogglePanels");
    EXPECT_EQ(focusMoves, 1);
    a.actions.GetContext().toggleSdiMouse = [&] { ++sdiMouse; };
    a.actions.GetContext().toggleLtcStatus = [&] { ++ltcStatus; };
    a.Run("User_Interface.SDIMouseToggle");
    a.Run("User_Interface.LTCStatusToggleVisible");
    a.Run("User_Interface.LTCStatusToggleVisible");
    EXPECT_EQ(sdiMouse, 1);
    EXPECT_EQ(ltcStatus, 2);
}

TEST(SystemActions, LaunchSplitsTheWordsBeforeTheMetadataFillsThem) {
    TempFolder folder;
    // The script writes each argument it got on a line of its own, then renames the file into place.
    folder.WriteFile("args.sh",
                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
    CKvMetadata metadata;
    metadata.Add(CKvString("Reel"), CKvString("A001 --delete \"x y\""));  // a name that tries to add arguments
    const std::string script = folder.File("args.sh");
    const std::string command = "/bin/sh \"" + script + "\" {Reel} \"two words\"";
    ASSERT_TRUE(LaunchCommand(CKvString(command.c_str()), &metadata, 24));
    std::string out;
    for (int i = 0; i < 1000 && out.empty(); ++i) {  // the child runs on its own; wait for its file
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out = folder.ReadFile("args.sh.out");
    }
    EXPECT_EQ(out, "A001 --delete \"x y\"\ntwo words\n");
    EXPECT_FALSE(LaunchCommand(CKvString("  "), nullptr, 24));
}

TEST(TimelineActions, SaveAsWritesOnlyCompositionFilesAndReportsAFailedWrite) {
    TempFolder folder;
    ActionRig a;
    a.rig.AddSpan(0, 100, 10, 20);
    folder.WriteFile("notes.txt", "mine");
    const std::string saved = folder.File("Saved.KVCP");
    a.Run("Timeline.SaveAs", CKvString(saved.c_str()));
    EXPECT_TRUE(a.reports.empty());
    EXPECT_NE(folder.ReadFile("Saved.KVCP").find("<"), std::string::npos);  // composition-file text
    // Any other file stays as it was, and the refusal is reported.
    for (const std::string& name : {folder.File("notes.txt"), folder.File(".kvcp/"), folder.File("kvcp")}) {
        a.reports.clear();
        a.Run("Timeline.SaveAs", CKvString(name.c_str()));
        EXPECT_EQ(a.reports.size(), 1u) << name;
    }
    EXPECT_EQ(folder.ReadFile("notes.txt"), "mine");
    a.reports.clear();
    a.Run("Timeline.SaveAs", CKvString(folder.File("missing/folder/x.kvcp").c_str()));
    ASSERT_EQ(a.reports.size(), 1u);
    EXPECT_NE(a.reports[0].find("missing/folder"), std::string::npos) << a.reports[0];
}

TEST(TimelineActions, MoveToATimeCodeAtTheBaseRate) {
    ActionRig a;
    a.rig.AddSpan(0, 1000);
    a.Run("Timeline.MoveToTCPosition", CKvString("00:00:02:05"));
    EXPECT_EQ(a.Engine().GetPosition(), 2 * 24 + 5);
    a.Run("Timeline.MoveToTCPosition", CKvString("soon"));  // not a time code: stays
    EXPECT_EQ(a.Engine().GetPosition(), 53);
}

TEST(ShuttleKeys, JAndLSpeedUpSlowDownAndStepWhileKIsHeld) {
    ActionRig a;
    a.rig.AddSpan(0, 1000);
    CKvShuttleKeys keys;
    SKvActionContext& context = a.actions.GetContext();
    const auto press = [&](std::uint32_t key, bool shift = false) {
        return keys.Handle(context, key, true, shift, false, false);
    };
    const double base = a.Engine().GetBaseFrameRate();
    a.Engine().Seek(500);
    a.Engine().PlayForward();
    EXPECT_EQ(press(CKvShuttleKeys::kKeyJ), EKvShuttleKeyResult::Handled);  // slowing from the base rate stops
    EXPECT_EQ(a.Engine().GetState(), EPlaybackState::Stopped);
    EXPECT_EQ(a.Engine().GetPlaybackRate(), base);
    (void)press(CKvShuttleKeys::kKeyJ);  // stopped: plays backward
    EXPECT_EQ(a.Engine().GetState(), EPlaybackState::PlayingBackward);
    (void)press(CKvShuttleKeys::kKeyJ);  // the playing direction speeds up by the base rate
    EXPECT_EQ(a.Engine().GetPlaybackRate(), 2 * base);
    for (int i = 0; i < 3; ++i) (void)press(CKvShuttleKeys::kKeyJ);
    EXPECT_EQ(a.Engine().GetPlaybackRate(), 3 * base);  // at most three times the base rate
    (void)press(CKvShuttleKeys::kKeyL, true);           // Shift: half a step down
    EXPECT_EQ(a.Engine().GetPlaybackRate(), 2.5 * base);

    // K stops at the base rate and is passed on to the hotkeys; while it is held J and L step.
    EXPECT_EQ(press(CKvShuttleKeys::kKeyK), EKvShuttleKeyResult::PassedOn);
    EXPECT_EQ(a.Engine().GetState(), EPlaybackState::Stopped);
    EXPECT_EQ(a.Engine().GetPlaybackRate(), base);
    const std::int32_t frame = a.Engine().GetPosition();
    (void)press(CKvShuttleKeys::kKeyL);
    (void)press(CKvShuttleKeys::kKeyL);
    (void)press(CKvShuttleKeys::kKeyJ);
    EXPECT_EQ(a.Engine().GetPosition(), frame + 1);
    EXPECT_EQ(a.Engine().GetPlaybackRate(), base);
    (void)keys.Handle(context, CKvShuttleKeys::kKeyK, false, false, false, false);
    EXPECT_FALSE(keys.IsHeld());
    EXPECT_EQ(keys.Handle(context, CKvShuttleKeys::kKeyL, true, false, true, false), EKvShuttleKeyResult::NotMine);
}

TEST(ViewerActions, AChannelActionShowsItsViewAndASecondUseTheNormalOne) {
    ActionRig a;
    QuietDisplay display;
    a.actions.GetContext().display = &display;
    const struct {
        const char* action;
        std::int32_t view;
    } cases[] = {{"Channels.RGB_R", 1},     {"Channels.RGB_G", 2},  {"Channels.RGB_B", 3},
                 {"Channels.RGB_HideR", 7}, {"Channels.RGB_A", 10}, {"Channels.RGB_AQuickInv", 12},
                 {"Channels.HLS_L", 17}};
    for (const auto& c : cases) {
        a.Run(c.action);
        EXPECT_EQ(display.GetChannelView(), c.view) << c.action;
    }
    a.Run("Channels.HLS_L");
    EXPECT_EQ(display.GetChannelView(), 0);
}

TEST(ViewerActions, ImageOnlyModeFitsToTheWholeWindowAndRestoresTheViewExactly) {
    ActionRig a;
    QuietDisplay display;
    a.actions.GetContext().display = &display;
    a.Engine().SetViewZoom(0.5, PackViewPan(13, -7));
    a.Run("User_Interface.ImageOnlyMode");
    // Nothing drawn yet: the zoom stays, the pan is centred.
    EXPECT_EQ(a.Engine().GetViewZoom(), 0.5);
    EXPECT_EQ(a.Engine().GetViewPan(), 0);
    a.Run("User_Interface.ImageOnlyMode");
    EXPECT_EQ(a.Engine().GetViewZoom(), 0.5);
    EXPECT_EQ(a.Engine().GetViewPan(), PackViewPan(13, -7));
}

TEST(TimelineActions, StepAndStopASecondPlayheadAgainstTheMaster) {
    ActionRig a;
    a.rig.AddSpan(0, 100, CKvComposition::kNone, CKvComposition::kNone, 2);
    CKvComposition& composition = *a.Engine().GetComposition();
    ASSERT_EQ(composition.GetPlayheadCount(), 2);
    CKvPlayhead* second = composition.GetPlayhead(1);
    if (second == composition.GetCurrentPlayhead()) second = composition.GetPlayhead(0);
    const std::int32_t index = second == composition.GetPlayhead(1) ? 1 : 0;
    const std::int32_t offset = second->GetOffset();
    a.Run("Timeline.PlayheadSingleForward", CKvString(std::to_string(index).c_str()));
    a.Run("Timeline.PlayheadSingleForward", CKvString(std::to_string(index).c_str()));
    a.Run("Timeline.PlayheadSingleBackward", CKvString(std::to_string(index).c_str()));
    EXPECT_EQ(second->GetOffset(), offset + 1);
    a.Run("Timeline.PlayheadStop", CKvString(std::to_string(index).c_str()));
    EXPECT_FALSE(second->FollowsPlayer());
    a.Run("Timeline.PlayheadTogglePlay", CKvString(std::to_string(index).c_str()));
    EXPECT_TRUE(second->FollowsPlayer());
    a.Run("Timeline.PlayheadStop", CKvString("7"));  // no such playhead: nothing
}

/// A picture area of the given room.
struct FixedPictureArea final : IKvPictureArea {
    explicit FixedPictureArea(CKvRect rect) : rect(rect) {}
    [[nodiscard]] bool IsPictureAreaVisible() const override { return true; }
    [[nodiscard]] CKvRect GetPictureAreaRect() const override { return rect; }
    CKvRect rect;
};

TEST(ViewerActions, ZoomToFitScalesThePicturesBoundsIntoThePictureAreaAndCentresIt) {
    ActionRig a;
    QuietDisplay display;
    FixedPictureArea area({0, 0, 800, 450});
    display.SetPictureArea(&area);
    a.actions.GetContext().display = &display;
    CKvRect drawn{};  // nothing drawn yet: the zoom stays
    a.actions.GetContext().pictureBounds = [&] { return drawn; };
    a.Engine().SetViewZoom(0.5, PackViewPan(40, 12));
    a.Run("Zoom_and_Pan.ZoomToFit");
    EXPECT_EQ(a.Engine().GetViewZoom(), 0.5);
    // A 1920 x 1080 picture drawn at half size, off centre: 960 x 540 into 800 x 450.
    drawn = {100, 50, 1060, 590};
    a.Run("Zoom_and_Pan.ZoomToFit");
    EXPECT_DOUBLE_EQ(a.Engine().GetViewZoom(), 0.5 * 450.0 / 540.0);
    EXPECT_EQ(a.Engine().GetViewPan(), 0);
    // A tall picture is limited by the height, a wide one by the width.
    a.Engine().SetViewZoom(1.0, 0);
    drawn = {0, 0, 400, 900};
    a.Run("Zoom_and_Pan.ZoomToFit");
    EXPECT_DOUBLE_EQ(a.Engine().GetViewZoom(), 0.5);
    drawn = {0, 0, 1600, 100};
    a.Run("Zoom_and_Pan.ZoomToFit");
    EXPECT_DOUBLE_EQ(a.Engine().GetViewZoom(), 0.25);
    display.SetPictureArea(nullptr);
}

TEST(TimelineActions, TheSetupAndPlayheadCommandsDriveTheCompositionWithoutTheTimelineWindow) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    a.rig.AddSpan(0, 100);
    CKvComposition& composition = *a.Engine().GetComposition();
    composition.GetTimeline(0)->SetTitle(CKvString("A"));
    composition.GetTimeline(1)->SetTitle(CKvString("B"));
    CKvPlayhead* first = composition.GetPlayhead(0);
    CKvPlayhead* second = composition.GetPlayhead(1);
    ASSERT_EQ(composition.GetCurrentPlayhead(), first);
    const auto frameOf = [&](const CKvPlayhead* p) { return a.Engine().GetPosition() + p->GetOffset(); };
    const auto run = [&](const char* name, const char* parameters) {
        a.actions.Find(CKvString(name))->Execute(Named(name, parameters));
    };

    // Another timeline's playhead moves alone; the master's moves the player and the others keep their frames.
    run("Timeline.SetPlayheadPosition", "ID=\"b\";Frame=\"40\";");
    EXPECT_EQ(frameOf(second), 40);
    EXPECT_EQ(frameOf(first), 0);
    run("Timeline.SetPlayheadPosition", "ID=\"A\";Frame=\"30\";");
    EXPECT_EQ(a.Engine().GetPosition(), 30);
    EXPECT_EQ(frameOf(second), 40);
    run("Timeline.SetPlayheadPosition", "ID=\"C\";Frame=\"5\";");  // no such timeline
    run("Timeline.SetPlayheadPosition", "ID=\"A\";");              // a required key is missing
    EXPECT_EQ(a.Engine().GetPosition(), 30);

    run("Timeline.SetPlayheadPlaying", "ID=\"B\";Playing=\"0\";");
    EXPECT_FALSE(second->FollowsPlayer());
    run("Timeline.SetPlayheadPlaying", "ID=\"B\";Playing=\"1\";");
    EXPECT_TRUE(second->FollowsPlayer());

    // The range of the master's timeline is also the composition's.
    run("Timeline.SetPlaybackRange", "ID=\"A\";InPoint=\"10\";OutPoint=\"20\";");
    EXPECT_EQ(composition.GetInPoint(), 10);
    EXPECT_EQ(composition.GetOutPoint(), 20);
    run("Timeline.SetPlaybackRange", "ID=\"B\";InPoint=\"50\";OutPoint=\"60\";");
    EXPECT_EQ(composition.GetTimeline(1)->GetInPoint(), 50);
    EXPECT_EQ(composition.GetInPoint(), 10);

    // The next and previous clip of a playhead's timeline: the only clip starts at 0.
    a.Run("Timeline.PlayheadToPrevClip", CKvString("1"));
    EXPECT_EQ(frameOf(second), 0);
    EXPECT_EQ(a.Engine().GetPosition(), 30);

    run("Timeline.ShowTimeline", "ID=\"B\";PausePrevious=\"1\";");
    EXPECT_TRUE(composition.GetCurrentPlayhead() == second || composition.GetPendingPlayhead() == second);

    a.Run("Timeline.EmptySetup");
    EXPECT_EQ(composition.GetTimelineCount(), 0);
}

TEST(DefaultHotkeys, DriveThePlayerThroughTheRegistry) {
    ActionRig a;
    a.rig.AddSpan(0, 100);
    CKvActionRegistry registry(CKvString("Global Functions"));
    a.actions.RegisterWith(registry);
    CKvHotkeyMap map;
    BindDefaultHotkeys(map);
    const auto press = [&](std::int32_t key, bool pressed, bool shift = false) {
        const CKvString text = map.ResolveKey(key, pressed, shift, false, false);
        if (!text.IsEmpty()) {
            EXPECT_TRUE(registry.ExecuteText(text)) << text.GetText();
        }
    };
    constexpr std::int32_t Space = 0x20, Left = 0x01000012, Right = 0x01000014;
    a.Engine().Seek(50);
    press(Right, true);  // a tap steps one frame
    press(Right, false);
    EXPECT_EQ(a.Engine().GetPosition(), 51);
    press(Left, true);  // held: plays backward until the key comes up
    press(Left, true);
    EXPECT_EQ(a.Engine().GetState(), EPlaybackState::PlayingBackward);
    press(Left, false);
    EXPECT_EQ(a.Engine().GetState(), EPlaybackState::Stopped);
    press(Space, true);
    press(Space, false);
    EXPECT_EQ(a.posted.back(), "Playback.Forward");
}

TEST(ActionDocs, TheUsersListIsUpToDate) {
    CKvActionSet set;
    CKvHotkeyMap map;
    BindDefaultHotkeys(map);
    const CKvString text = ActionsMarkdown(set, map);
    const std::string path = std::string(TINTARA_SOURCE_DIR) + "/docs/actions.md";
    if (std::getenv("TINTARA_WRITE_DOCS") != nullptr) std::ofstream(path, std::ios::binary) << text.GetText();
    std::ifstream file(path, std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    // On a difference, name the first line that differs rather than both files.
    std::istringstream want(text.GetText()), have(stored.str());
    std::string wantLine, haveLine;
    int line = 1;
    while (std::getline(want, wantLine)) {
        if (!std::getline(have, haveLine) || haveLine != wantLine) break;
        ++line;
    }
    EXPECT_TRUE(stored.str() == text.GetText())
        << path << " differs at line " << line << " (\"" << wantLine << "\"); run app_tests with TINTARA_WRITE_DOCS=1";
    EXPECT_NE(stored.str().find("| `Playback.PlayPause` | Play/Pause"), std::string::npos);
}

}  // namespace
