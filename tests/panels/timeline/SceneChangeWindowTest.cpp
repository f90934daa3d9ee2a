#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "EditorRig.h"
#include "core/FileSystem.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "media/cache/FrameCache.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"
#include "panels/browsers/scenes/SceneChangeWindow.h"
#include "panels/timeline/SceneCutSplitter.h"
#include "panels/timeline/TimelineSetupPage.h"
#include "support/Shell.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/Slider.h"

namespace {

std::vector<std::int32_t> Cuts(const CKvAsset& asset) {
    std::vector<std::int32_t> cuts;
    for (std::int32_t i = 0; i >= 0; i = asset.NextCut(i)) cuts.push_back(i);
    return cuts;
}

// A reel over frames 0 to count − 1 of "A_%04d.png" from 1001 in `folder` (the files need not exist), or in a
// sub-folder of it.
CKvRef<CKvTimelineReel> SequenceReel(const TempFolder& folder, int count, const std::string& sub = std::string()) {
    std::unique_ptr<CKvReel> reel;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "A_%04d.png", 1001 + i);
        auto entry = std::make_unique<CKvReelSequence>(CKvString(folder.File(sub + name)));
        if (!reel) reel = std::make_unique<CKvReel>(entry->GetSequencePath(), entry->GetKind());
        reel->AddSequence(std::move(entry));
    }
    const CKvString path(folder.File(sub + "A_#.png"));
    auto asset = MakeRef<CKvAsset>(path, EAssetKind::Sequence);
    asset->SetReel(std::move(reel));
    return MakeRef<CKvTimelineReel>(path, asset);
}

/// The window over a timeline of one shot of `reel` at 100, its source frames [in, out), selected.
struct SceneRig {
    SceneRig(const CKvRef<CKvTimelineReel>& reel, std::int32_t in, std::int32_t out) {
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            track->InsertClip(100, std::make_unique<CKvShotClip>(0, 24.0, reel, in, out, -1));
            timeline->AddTrack(std::move(track));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.Attach();
        rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
        window = std::make_unique<CKvSceneChangeWindow>(rig.host.root.get(), CKvRect{0, 0, 1000, 315}, cache, &splitter,
                                                        nullptr);
    }
    ~SceneRig() { window.reset(); }

    /// Dispatches until no scan runs and its answer has been handled.
    void FinishScan() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        do {
            rig.host.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while ((window->IsScanning() || rig.host.HasPendingEvent(window.get(), ~0u)) &&
                 std::chrono::steady_clock::now() < deadline);
        rig.host.Dispatch();
    }
    void Click(CKvButton& button) {
        CKvButtonEvent click(window.get(), &button, EButtonEventKind::Click);
        EXPECT_TRUE(window->OnEvent(click));
    }
    /// The shot's own reel: the timeline's reel table holds a reel of its own for the one the shot was made with.
    [[nodiscard]] CKvTimelineReel* Reel() const {
        return static_cast<CKvShotClip*>(rig.Clip(0, 0, 0).GetClip())->GetReel();
    }
    [[nodiscard]] std::vector<std::int32_t> ClipStarts() const {
        std::vector<std::int32_t> starts;
        for (const auto& view : rig.Track().GetClipViews()) starts.push_back(view->GetClip()->GetPosition());
        return starts;
    }

    EditorRig rig;
    CKvFrameCache cache{false, 0, 0};
    CKvSceneCutSplitter splitter{*rig.editor};
    std::unique_ptr<CKvSceneChangeWindow> window;
};

}  // namespace

// Four still scenes of textured colour (cuts at frames 10, 20 and 35), the last fading to black over its 25 frames:
// the fade changes every frame a little and holds no cut. The clip starts ten frames into the reel, so reel frame
// 20 is its frame 10 and reel frame 10 its first: the splits fall at 110 and 125, not at 110, 120 and 135 as
// offsets from the clip's first frame would put them.
TEST(SceneChangeWindow, ScansAReelAndSplitsATrimmedClipWhereItsPicturesChangeInOneStep) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    const auto scene = [](const char* colour, const char* seconds) {
        return "-f lavfi -i 'color=c=" + std::string(colour) + ":s=64x48:r=10:d=" + seconds + ",noise=alls=80:allf=u' ";
    };
    const std::string command =
        "cd '" + folder.Path() + "' && ffmpeg -v error " + scene("0xC03020", "1") + scene("0x2040C0", "1") +
        scene("0xD0D040", "1.5") + scene("0x30C040", "2.5") +
        "-filter_complex '[3]fade=t=out:st=0:d=2.5[g];[0][1][2][g]concat=n=4:v=1,format=rgb24[v]' "
        "-map '[v]' -start_number 1001 A_%04d.png && echo done";
    ASSERT_NE(Shell(command).find("done"), std::string::npos);

    auto reel = SequenceReel(folder, 60);
    SceneRig scenes(reel, 10, 60);
    scenes.window->SetReel(scenes.Reel());
    EXPECT_TRUE(scenes.window->IsVisible());
    scenes.FinishScan();  // no file yet: the reel is scanned at once
    CKvAsset& asset = *scenes.Reel()->GetAsset();
    EXPECT_EQ(Cuts(asset), (std::vector<std::int32_t>{0, 10, 20, 35}));
    EXPECT_LT(asset.GetSceneMeasure(50), asset.GetThreshold(50));
    EXPECT_GT(asset.GetSceneMeasure(50), 0.0);
    EXPECT_TRUE(FileExists(CKvString(folder.File("A_#.png.scenechanges")), false));
    EXPECT_TRUE(scenes.window->GetSensitivity().IsVisible());

    const std::int32_t steps = scenes.rig.player.undo.GetEntryCount();
    scenes.Click(scenes.window->GetSplitButton());
    EXPECT_FALSE(scenes.window->IsVisible());
    EXPECT_EQ(scenes.ClipStarts(), (std::vector<std::int32_t>{100, 110, 125}));
    EXPECT_EQ(scenes.rig.player.undo.GetEntryCount(), steps + 1);
    scenes.rig.player.undo.Undo(false);
    EXPECT_EQ(scenes.ClipStarts(), (std::vector<std::int32_t>{100}));
}

// The cuts and the sensitivity chosen in the window come back in a new asset of the same reel: closed by its
// Close button, or still open when the program ends.
TEST(SceneChangeWindow, HandMadeCutsAndTheSensitivitySurviveARestart) {
    for (const bool closed : {true, false}) {
        TempFolder folder;
        std::string data = "0";
        for (int i = 1; i < 30; ++i) data += i == 12 ? ";5000" : ";10";
        folder.WriteFile("A_#.png.scenechanges",
                         "<SceneChanges><cuts>12</cuts><data>" + data + "</data></SceneChanges>");
        {
            auto reel = SequenceReel(folder, 30);
            SceneRig scenes(reel, 0, 30);
            scenes.window->SetReel(scenes.Reel());
            scenes.rig.host.Dispatch();
            EXPECT_FALSE(scenes.window->IsScanning());  // the file exists: no scan

            scenes.window->GetSensitivity().SetValue(3.5, false, true);
            CKvSliderEvent slid(scenes.window.get(), &scenes.window->GetSensitivity(), ESliderEventKind::End, false,
                                3.5);
            EXPECT_TRUE(scenes.window->OnEvent(slid));
            scenes.window->SelectFrame(20);
            CKvCheckButtonEvent marked(scenes.window.get(), &scenes.window->GetCutBox(), true);
            EXPECT_TRUE(scenes.window->OnEvent(marked));
            EXPECT_TRUE(scenes.window->GetResetButton().IsVisible());
            EXPECT_FALSE(scenes.window->GetSensitivity().IsVisible());
            if (closed) scenes.Click(scenes.window->GetCloseButton());
        }
        auto reread = SequenceReel(folder, 30);
        CKvAsset& asset = *reread->GetAsset();
        ASSERT_TRUE(asset.LoadSceneChanges()) << closed;
        EXPECT_EQ(Cuts(asset), (std::vector<std::int32_t>{0, 12, 20})) << closed;
        EXPECT_TRUE(asset.IsSceneEditedByHand()) << closed;
        EXPECT_EQ(asset.GetSceneThresholdFactor(), 3.5) << closed;
    }
}

// The Setup page offers the scan for a selected shot of a sequence or a movie only, and scans a stereo timeline's
// shot in the pictures of its right eye when it has them.
TEST(SceneChangeWindow, TheSetupPageOffersItForShotsThatMoveAndScansTheRightEyeOfStereo) {
    const auto pageOf = [](SceneRig& scenes) {
        auto page = std::make_unique<CKvTimelineSetupPage>(scenes.rig.host.root.get(), scenes.rig.player.engine.get(),
                                                           KvCalibrationChooserMaker());
        page->SetTimelineEditor(scenes.rig.editor.get());
        page->SetSceneChangeWindow(scenes.window.get());
        page->Refresh();
        return page;
    };
    {
        auto asset = MakeRef<CKvAsset>(CKvString("black"), EAssetKind::SolidColor);
        asset->SetLength(100);
        SceneRig scenes(MakeRef<CKvTimelineReel>(CKvString("black"), asset), 0, 10);
        EXPECT_FALSE(pageOf(scenes)->GetSceneChangeButton().IsEnabled());
    }
    TempFolder folder;
    SceneRig scenes(SequenceReel(folder, 30), 0, 30);
    auto page = pageOf(scenes);
    EXPECT_TRUE(page->GetSceneChangeButton().IsEnabled());
    scenes.rig.editor->SelectClip(&scenes.rig.View(), nullptr);
    page->Refresh();
    EXPECT_FALSE(page->GetSceneChangeButton().IsEnabled());

    auto* shot = static_cast<CKvShotClip*>(scenes.rig.Clip(0, 0, 0).GetClip());
    scenes.rig.editor->SelectClip(&scenes.rig.View(), &scenes.rig.Clip(0, 0, 0));
    const auto scanned = [&] {
        CKvButtonEvent click(page.get(), &page->GetSceneChangeButton(), EButtonEventKind::Click);
        EXPECT_TRUE(page->OnEvent(click));
        scenes.FinishScan();
        return scenes.window->GetReel();
    };
    EXPECT_EQ(scanned(), shot->GetReel());
    {
        // A reel for the right eye makes the timeline stereo.
        CKvPlaybackEditLock edit(*scenes.rig.player.engine);
        shot->SetReel(SequenceReel(folder, 30, "right_"), true);
    }
    ASSERT_TRUE(scenes.rig.View().GetTimeline().IsStereo());
    ASSERT_NE(shot->GetRightReel(), nullptr);
    EXPECT_EQ(scanned(), shot->GetRightReel());
}

// Changes that cannot be written say so once; closing the box closes the window without asking again.
TEST(SceneChangeWindow, AFileThatCannotBeWrittenIsReportedOnceOnClose) {
    TempFolder folder;
    auto reel = SequenceReel(folder, 30, "gone/");  // a folder that does not exist
    SceneRig scenes(reel, 0, 30);
    CKvSceneChangeWindow& window = *scenes.window;
    window.SetReel(scenes.Reel());
    window.SelectFrame(7);
    CKvCheckButtonEvent marked(&window, &window.GetCutBox(), true);
    EXPECT_TRUE(window.OnEvent(marked));
    const auto boxes = [&] {
        int count = 0;
        for (CKvWindow* child : scenes.rig.host.root->GetChildren()) count += child->IsKindOf<CKvMessageDialog>();
        return count;
    };
    scenes.Click(window.GetCloseButton());
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(boxes(), 1);
    CKvDialogResultEvent closed(&window, EDialogResult::Close, CKvString(), CKvString());
    EXPECT_TRUE(window.OnEvent(closed));
    EXPECT_EQ(boxes(), 1) << "closing the error box asks no more";
}

// Stepping by frames, cuts, typed numbers, time codes and clicks on the graph; the bars drawn by their flags.
TEST(SceneChangeWindow, MovesBetweenFramesAndCutsAndDrawsTheCutsApart) {
    TempFolder folder;
    folder.WriteFile("A_#.png.scenechanges", "<SceneChanges><cuts>40,90</cuts><data>0</data></SceneChanges>");
    auto reel = SequenceReel(folder, 100);
    SceneRig scenes(reel, 0, 100);
    CKvSceneChangeWindow& window = *scenes.window;
    window.SetReel(scenes.Reel());
    // 100 frames need 600 pixels: the 712 of the graph hold them without a scroll bar.
    EXPECT_EQ(window.GetGraphRect(), (CKvRect{272, 16, 984, 196}));
    EXPECT_FALSE(window.GetScrollBar().IsVisible());

    const auto typed = [&](const char* text) {
        window.GetFrameBox().SetText(CKvString(text), false);
        CKvValueChangedEvent commit(&window, &window.GetFrameBox(), CKvProperty(CKvString("Frame"), CKvString(text)), 0,
                                    true, true, false);
        EXPECT_TRUE(window.OnEvent(commit));
        return window.GetCurrentFrame();
    };
    scenes.Click(window.GetPreviousFrameButton());
    scenes.Click(window.GetPreviousCutButton());
    EXPECT_EQ(window.GetCurrentFrame(), 0u);  // nothing before frame 0
    scenes.Click(window.GetNextCutButton());
    EXPECT_EQ(window.GetCurrentFrame(), 40u);
    EXPECT_TRUE(window.GetCutBox().IsChecked());
    scenes.Click(window.GetNextCutButton());
    scenes.Click(window.GetNextCutButton());  // past the last cut: stays
    EXPECT_EQ(window.GetCurrentFrame(), 90u);
    scenes.Click(window.GetNextFrameButton());
    EXPECT_FALSE(window.GetCutBox().IsChecked());
    // The reel counts its frames from 0; a time code is read at the editor's 24 fps.
    EXPECT_EQ(typed("9"), 9u);
    EXPECT_EQ(typed("100"), 9u);
    EXPECT_EQ(window.GetFrameBox().GetText(), CKvString("9"));  // out of range: put back
    EXPECT_EQ(typed("00:00:01:06"), 30u);

    // A click on the bar of frame 50, and one past the last bar, which selects nothing.
    CKvPoint origin = window.GetAbsolutePosition();
    scenes.rig.host.Mouse(EMouseKind::LeftPress, origin.x + 272 + 50 * 6 + 2, origin.y + 100, &window);
    scenes.rig.host.Mouse(EMouseKind::LeftRelease, origin.x + 272 + 50 * 6 + 2, origin.y + 100, &window);
    EXPECT_EQ(window.GetCurrentFrame(), 50u);
    scenes.rig.host.Mouse(EMouseKind::LeftPress, origin.x + 272 + 100 * 6 + 3, origin.y + 100, &window);
    scenes.rig.host.Mouse(EMouseKind::LeftRelease, origin.x + 272 + 100 * 6 + 3, origin.y + 100, &window);
    EXPECT_EQ(window.GetCurrentFrame(), 50u);

    // With every measure 0 each bar is one pixel high, on the graph's last line but one: amber for a cut,
    // grey for the others, lighter for the current frame.
    scenes.rig.Render();
    const std::int32_t y = 196 - 2;
    EXPECT_EQ(PixelHost::PixelOf(window, 273 + 40 * 6, y), 0xFF0064A0u);
    EXPECT_EQ(PixelHost::PixelOf(window, 273 + 41 * 6, y), 0xFF808080u);
    EXPECT_EQ(PixelHost::PixelOf(window, 273 + 50 * 6, y), 0xFFDCDCDCu);
    EXPECT_EQ(PixelHost::PixelOf(window, 273 + 41 * 6, 100), 0xFF202020u);
}
