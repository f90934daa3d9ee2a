#include <gtest/gtest.h>

#include <string>

#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "media/assets/Asset.h"
#include "panels/browsers/presets/PresetItem.h"
#include "panels/editors/StereoPanel.h"
#include "panels/grading/AudioClipEditor.h"
#include "panels/grading/ClipPropertiesEditor.h"
#include "panels/grading/ClipPropertiesTabs.h"
#include "panels/grading/ColourSpaceDialog.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "panels/grading/LookLayerList.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/LutSelector.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/KeyframeStrip.h"
#include "panels/timeline/TimecodeEdit.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/TabBar.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

/// A grading panel over a timeline editor whose shot track holds a shot of 48 frames at 0 (source 0 to 48) and one
/// at 60, and whose sound track a sound of 48 frames at 10; the first shot is selected and the Clip tab shown.
class ClipPages : public ::testing::Test {
protected:
    ClipPages() {
        CKvUndoManager::Instance().Enable(CKvString("start"));
        CKvTimeline& timeline = rig.AddTimeline({{0, 48}, {60, 100}});
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Sound);
            track->InsertClip(10, std::make_unique<CKvSoundClip>(
                                      10, MakeRef<TestSound>(CKvString("/media/a.wav"), 48000 * 10), 24.0, 48));
            timeline.AddTrack(std::move(track));
        }
        frame = AttachGradingPanel(rig, {0, 0, 1400, 320});
        Select(0);
        frame->ShowEditor(EKvGradingTab::Clip);
    }
    ~ClipPages() override {
        rig.editor->SetHost(nullptr);
        delete frame;
        CKvUndoManager::Instance().Disable();
    }

    void Select(std::size_t index) { rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, index)); }
    CKvShotClip& Shot(std::size_t index = 0) const {
        return static_cast<CKvShotClip&>(*rig.Composition().GetTimeline(0)->GetTrack(0)->GetClip(std::int32_t(index)));
    }
    CKvClipPropertiesTabs& Tabs() const {
        return static_cast<CKvClipPropertiesTabs&>(frame->GetEditor(EKvGradingTab::Clip)->GetEditorWindow());
    }
    CKvClipPropertiesEditor& Properties() const { return Tabs().GetPropertiesEditor(); }
    CKvColourSpaceDialog& ColourSpace() const { return Tabs().GetColourSpaceDialog(); }
    /// Commits a typed value as the user's Return does, and delivers what it posted.
    void Type(CKvEditBox& box, const char* text) {
        box.SetText(CKvString(text), true);
        rig.host.Dispatch();
    }
    /// A click of a button whose events go to `owner`.
    void Click(CKvWindow& owner, CKvButton& button, EButtonEventKind kind = EButtonEventKind::Click) {
        rig.host.Deliver(std::make_unique<CKvButtonEvent>(&owner, &button, kind));
        rig.host.Dispatch();
    }
    void Toggle(CKvCheckButton& box) {
        box.SetChecked(!box.IsChecked(), true);
        rig.host.Dispatch();
    }
    std::string Text(const CKvEditBox& box) const { return box.GetText().GetText(); }

    EditorRig rig;
    CKvGradingPanelFrame* frame = nullptr;
};

TEST_F(ClipPages, TheClipTabIsForShotsAndItsButtonsShowOnePageAtATime) {
    // A click on a tab of the bar shows its editor.
    frame->ShowEditorAt(0);
    EXPECT_FALSE(Tabs().IsVisible());
    frame->GetTabBar().SetCurrentTab(1, true);
    rig.host.Dispatch();
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Clip);
    EXPECT_TRUE(Tabs().IsVisible());
    EXPECT_TRUE(Properties().IsVisible());
    EXPECT_FALSE(ColourSpace().IsVisible());
    EXPECT_FALSE(frame->GetTabBar().IsTabEnabled(static_cast<std::uint32_t>(EKvGradingTab::Audio)));

    using P = CKvClipPropertiesTabs::EPage;
    Click(Tabs(), Tabs().GetPageButton(P::ColourSpace));
    EXPECT_TRUE(ColourSpace().IsVisible());
    EXPECT_FALSE(Properties().IsVisible());
    // A click on the checked button keeps it checked and its page shown.
    Click(Tabs(), Tabs().GetPageButton(P::ColourSpace));
    EXPECT_TRUE(Tabs().GetPageButton(P::ColourSpace).IsChecked());
    EXPECT_FALSE(Tabs().GetPageButton(P::Properties).IsChecked());
    EXPECT_TRUE(ColourSpace().IsVisible());

    // The timeline's defaults of the formats' options have a page on the Timeline tab.
    EXPECT_TRUE(frame->GetTimelineProperties().GetTabButton(CKvTimelinePropertiesPanel::FormatDefaults).IsEnabled());

    // The pages take the panel's width: at 1090 (the panel beside a docked scope at 1280 x 720) and at 900 (beside
    // two) the Color Space page's controls, Go! and its toggles among them, lie inside the panel, centred, and
    // none covers another. Below 1052 (16 + 1036) the toggles and Go! move under the matrix; a panel narrower than
    // that block with its margins (16 + 810) shows the pages' left part.
    for (const std::int32_t width : {1400, 1090, 1052, 1051, 900, 826}) {
        frame->SetGeometry({0, 0, width, 320}, true);
        EXPECT_EQ(ColourSpace().Width(), Tabs().Width()) << width;
        EXPECT_EQ(Properties().Width(), Tabs().Width()) << width;
        const CKvRect& go = ColourSpace().GetGoButton().GetRect();
        EXPECT_LE(go.right, Tabs().Width()) << width;
        EXPECT_GE(ColourSpace().GetAutoButton(0).GetRect().left, 16) << width;
        const CKvRect& box = ColourSpace().GetOverrideBox().GetRect();
        EXPECT_EQ((box.left + box.right) / 2, Tabs().Width() / 2) << width;
        const std::vector<CKvWindow*>& controls = ColourSpace().GetChildren().GetChildren();
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                CKvRect overlap = controls[i]->GetRect();
                EXPECT_FALSE(controls[i]->IsVisible() && controls[j]->IsVisible() &&
                             overlap.Intersect(controls[j]->GetRect()))
                    << width << ": " << controls[i]->GetName().GetText() << " over "
                    << controls[j]->GetName().GetText();
            }
    }
    frame->SetGeometry({0, 0, 760, 320}, true);
    EXPECT_EQ(ColourSpace().Width(), 826);
    EXPECT_EQ(ColourSpace().GetInputCurveList().GetRect().left, 16);
    EXPECT_EQ(ColourSpace().GetGoButton().GetRect(), (CKvRect{640, 165, 700, 195})) << "beside Reset, still shown";
}

TEST_F(ClipPages, TheShotsKeyframeStripShowsTheGradingsKeysBesideTheFormatOptionsOnly) {
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        SetKeyTimes(Shot().GetKeyframedGrading(), {5, 20});
    }
    const auto shown = [&] {
        rig.Settle();
        return rig.Track().GetKeyframeStrip()->IsVisible();
    };
    using P = CKvClipPropertiesTabs::EPage;
    frame->ShowEditorAt(0);
    EXPECT_TRUE(shown()) << "the Timeline tab";
    frame->ShowEditor(EKvGradingTab::Clip);
    EXPECT_FALSE(shown()) << "the clip's properties";
    Click(Tabs(), Tabs().GetPageButton(P::Format));
    EXPECT_TRUE(shown()) << "the format options";
    Click(Tabs(), Tabs().GetPageButton(P::ColourSpace));
    EXPECT_FALSE(shown()) << "the colour space";
}

TEST_F(ClipPages, TheTimeWarpRowMultipliesSourceByScaleIntoDurationAndRefusesEmptyCounts) {
    EXPECT_EQ(Text(Properties().GetSourceField()), "48");
    EXPECT_EQ(Text(Properties().GetDurationField()), "48");
    EXPECT_EQ(Text(Properties().GetScaleField()), "100");

    // Scale 50 over 48 source frames is 24 frames; the clip plays its 48 frames in 24.
    Type(Properties().GetScaleField(), "50");
    EXPECT_EQ(Text(Properties().GetDurationField()), "24");
    EXPECT_EQ(Shot().GetDuration(), 24);
    EXPECT_EQ(Shot().GetSourceOut() - Shot().GetSourceIn(), 48);
    EXPECT_EQ(frame->GetTabBar().GetTabTextColour(1), CKvGradingPanelFrame::kEditedTabColour);

    const struct {
        const char* source;
        const char* scale;
        const char* duration;
        int expectedDuration;
        const char* expectedScale;
    } cases[] = {
        {"10", "33.3", nullptr, 3, nullptr},  // 3.33 rounds to 3
        {"24", nullptr, "30", 30, "125"},     // a typed duration gives the scale
        {"48", "150", nullptr, 72, nullptr},
    };
    for (const auto& c : cases) {
        Select(0);
        if (c.scale != nullptr) Properties().GetScaleField().SetText(CKvString(c.scale), false);
        Type(Properties().GetSourceField(), c.source);
        if (c.duration != nullptr) Type(Properties().GetDurationField(), c.duration);
        EXPECT_EQ(Shot().GetDuration(), c.expectedDuration) << c.source;
        EXPECT_EQ(Shot().GetSourceOut() - Shot().GetSourceIn(), std::stoi(c.source)) << c.source;
        if (c.expectedScale != nullptr) {
            EXPECT_EQ(Text(Properties().GetScaleField()), c.expectedScale);
        }
    }

    // No source frames, or no duration, would leave a clip that shows nothing: the clip stays as it is.
    const std::int32_t duration = Shot().GetDuration();
    const std::int32_t length = Shot().GetSourceOut() - Shot().GetSourceIn();
    Type(Properties().GetDurationField(), "0");
    Type(Properties().GetSourceField(), "0");
    EXPECT_EQ(Shot().GetDuration(), duration);
    EXPECT_EQ(Shot().GetSourceOut() - Shot().GetSourceIn(), length);
    EXPECT_EQ(Text(Properties().GetDurationField()), std::to_string(duration)) << "the fields show the clip again";

    // Each warp was one undo step of the player; the refused ones made none.
    rig.player.undo.Undo(false);
    EXPECT_EQ(Shot().GetDuration(), 30);
}

TEST_F(ClipPages, ReverseAndMirrorsAreOneUndoStepEachAndABackwardsClipShowsReversed) {
    Toggle(Properties().GetReverseBox());
    EXPECT_TRUE(Shot().IsReversed());
    EXPECT_TRUE(Properties().GetReverseBox().IsChecked());
    EXPECT_EQ(Text(Properties().GetSourceField()), "48") << "a backwards source still counts its frames";
    EXPECT_EQ(Shot().TimelineToSourceFrame(0), 47) << "frame 0 shows the source's last frame";
    Toggle(Properties().GetMirrorVBox());
    EXPECT_TRUE(Shot().GetMirrorV());
    EXPECT_FALSE(Shot().GetMirrorH());

    rig.player.undo.Undo(false);
    Select(0);
    EXPECT_FALSE(Shot().GetMirrorV());
    EXPECT_TRUE(Shot().IsReversed());
    rig.player.undo.Undo(false);
    Select(0);
    EXPECT_FALSE(Shot().IsReversed());
    EXPECT_FALSE(Properties().GetReverseBox().IsChecked());
}

TEST_F(ClipPages, PositionAndStartFieldsTakeFramesOrTimeCodes) {
    Select(1);
    const struct {
        const char* text;
        int position;
    } cases[] = {{"100", 100}, {"00:00:04:00", 96}, {"soon", 96}, {"96", 96}};
    for (const auto& c : cases) {
        Type(Properties().GetPositionField(), c.text);
        EXPECT_EQ(Shot(1).GetPosition(), c.position) << c.text;
    }
    Type(Properties().GetStartField(), "10");
    EXPECT_EQ(Shot(1).GetSourceIn(), 10);
    EXPECT_EQ(Shot(1).GetSourceOut(), 50) << "the source keeps its length";
    // A start whose out point would run past the frame numbers leaves the clip as it is.
    const std::string shown = Text(Properties().GetStartField());
    Type(Properties().GetStartField(), "2147483647");
    EXPECT_EQ(Shot(1).GetSourceIn(), 10);
    EXPECT_EQ(Shot(1).GetSourceOut(), 50);
    EXPECT_EQ(Text(Properties().GetStartField()), shown);
    // The lowest start keeps the length: the distance to the in point is taken without overflow.
    Type(Properties().GetStartField(), "-2147483648");
    EXPECT_EQ(Shot(1).GetSourceIn(), INT32_MIN);
    EXPECT_EQ(Shot(1).GetSourceOut(), INT32_MIN + 40);
}

TEST(AspectRatioPresets, LinesGiveANameAndARatio) {
    const auto presets = ParseAspectRatioPresets(CKvString("Scope\t2.39:1\r\n  Plain 2:1  \n\n\t\nNamed only\t \n"));
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].name, CKvString("Scope"));
    EXPECT_EQ(presets[0].ratio, CKvString("2.39:1"));
    EXPECT_EQ(presets[1].ratio, CKvString("Plain 2:1"));
    EXPECT_EQ(presets[2].ratio, CKvString("Named only"));
}

TEST_F(ClipPages, TheAspectRatioListStoresTheRatioOfThePresetInTheReel) {
    TempFolder folder;
    folder.WriteFile("AspectRatio.svps", "Anamorphic 2x\t2:1\nScope\t2.39:1\n");
    auto* editor = new CKvClipPropertiesEditor(rig.host.root.get(), *frame);
    editor->SetPresetsFile(CKvString(folder.File("AspectRatio.svps").c_str()));
    Shot().GetReel()->MakeAssetUnique()->SetAspectRatioCorrection(CKvString("1.5:1"));
    editor->SetClip(&Shot());
    editor->SetVisible(false);
    editor->SetVisible(true);
    CKvDropDown& list = editor->GetAspectRatioList();
    ASSERT_EQ(list.GetCount(), 3) << "square, then the file's two";
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetPlaceholder().text, CKvString("1.5:1")) << "a ratio without a preset shows as it is";

    // The frame buffer reads "width:height": the reel gets the preset's ratio, never its name.
    list.SetCurrentIndex(1, true);
    rig.host.Dispatch();
    EXPECT_EQ(Shot().GetReelAsset(false)->GetAspectRatioCorrection(), CKvString("2:1"));
    rig.player.undo.Undo(false);
    EXPECT_EQ(Shot().GetReelAsset(false)->GetAspectRatioCorrection(), CKvString("1.5:1"));

    // The list is built once.
    editor->SetVisible(false);
    editor->SetVisible(true);
    EXPECT_EQ(list.GetCount(), 3);
    delete editor;
}

TEST_F(ClipPages, ColourSpaceEditsNeedTheOverrideAndWriteOnlyTheParameterEdited) {
    CKvColourSpaceDialog& dialog = ColourSpace();
    CKvEditBox& exposure = *dialog.FindBox("Exposure.Y");
    EXPECT_FALSE(exposure.IsEnabled()) << "without the override every control but the box is disabled";
    EXPECT_EQ(Text(*dialog.FindBox("matrixG.Y")), "1");
    EXPECT_EQ(Text(*dialog.FindBox("matrixG.X")), "0");
    EXPECT_EQ(Text(*dialog.FindBox("BlackLevel.Z")), "0");
    EXPECT_EQ(Text(exposure), "1");

    Toggle(dialog.GetOverrideBox());
    EXPECT_TRUE(Shot().GetColorOverride());
    EXPECT_TRUE(exposure.IsEnabled());

    const std::uint32_t before = Shot().GetColorSpaceGrading().FindLayer(0)->GetCount();
    Type(*dialog.FindBox("BlackLevel.X"), "0.05");
    const CKvGradingLayer& layer = *Shot().GetColorSpaceGrading().FindLayer(0);
    EXPECT_EQ(layer.GetCount(), before + 1);
    EXPECT_DOUBLE_EQ(layer.Find(CKvString("BlackLevel.X"))->GetDouble(0), -0.05) << "stored negated";
    EXPECT_EQ(Text(*dialog.FindBox("BlackLevel.X")), "0.05");

    Type(exposure, "2");
    EXPECT_DOUBLE_EQ(Shot().GetColorSpaceGrading().FindLayer(0)->Find(CKvString("Exposure.Y"))->GetDouble(0), 2.0);
    // One step over the grading restores the exposure and keeps the black level.
    CKvUndoManager::Instance().Undo(false);
    const CKvGradingLayer& restored = *Shot().GetColorSpaceGrading().FindLayer(0);
    EXPECT_EQ(restored.Find(CKvString("Exposure.Y")), nullptr);
    EXPECT_NE(restored.Find(CKvString("BlackLevel.X")), nullptr);
}

TEST_F(ClipPages, AnUndoOfAColourSpaceEditShowsTheRestoredValueAndBuildsThePictureAgain) {
    CKvColourSpaceDialog& dialog = ColourSpace();
    Toggle(dialog.GetOverrideBox());
    CKvEditBox& exposure = *dialog.FindBox("Exposure.X");
    Type(exposure, "2");
    ASSERT_EQ(Text(exposure), "2");
    // Stands for the viewer's playhead: it counts the rebuilds that the timeline asks of it.
    auto* playhead = static_cast<CKvStoredPlayhead*>(
        rig.Composition().GetTimeline(0)->AddPlayhead(std::make_unique<CKvStoredPlayhead>()));

    for (const bool undo : {true, false}) {
        const std::uint32_t invalidations = playhead->GetInvalidations();
        if (undo)
            CKvUndoManager::Instance().Undo(false);
        else
            CKvUndoManager::Instance().Redo(false);
        rig.host.Dispatch();
        EXPECT_EQ(Text(exposure), undo ? "1" : "2") << "the box shows what the shot holds, undo " << undo;
        EXPECT_GT(playhead->GetInvalidations(), invalidations) << "the viewer draws the shot again, undo " << undo;
    }
}

TEST_F(ClipPages, ResetLeavesAbsentParametersAbsentAndTakesTheGainsFromTheReel) {
    const double reelGains[4] = {2.0, 1.0, 1.0, 1.5};
    Shot().GetReel()->MakeAssetUnique()->SetWhiteBalance(reelGains);
    CKvColourSpaceDialog& dialog = ColourSpace();
    Toggle(dialog.GetOverrideBox());
    Type(*dialog.FindBox("wb3"), "3");
    EXPECT_DOUBLE_EQ(Shot().GetBayerWhiteBalance(3), 3.0);
    Type(*dialog.FindBox("matrixR.Y"), "0.25");
    Type(*dialog.FindBox("Exposure.X"), "4");

    Click(dialog, dialog.GetResetButton());
    const CKvGradingLayer& layer = *Shot().GetColorSpaceGrading().FindLayer(0);
    EXPECT_DOUBLE_EQ(layer.Find(CKvString("matrixR.Y"))->GetDouble(-1), 0.0);
    EXPECT_DOUBLE_EQ(layer.Find(CKvString("Exposure.X"))->GetDouble(-1), 1.0);
    EXPECT_EQ(layer.Find(CKvString("Exposure.Z")), nullptr);
    EXPECT_EQ(layer.Find(CKvString("InputCurve")), nullptr);
    EXPECT_DOUBLE_EQ(Shot().GetBayerWhiteBalance(0), 2.0);
    EXPECT_DOUBLE_EQ(Shot().GetBayerWhiteBalance(3), 1.5);
    EXPECT_EQ(Text(*dialog.FindBox("wb3")), "1.5");

    // The reset is one step: a single undo puts back the gains and the layer together, and a redo resets both.
    const auto matches = [&](double gain, double coefficient, double exposure) {
        const CKvGradingLayer& now = *Shot().GetColorSpaceGrading().FindLayer(0);
        EXPECT_DOUBLE_EQ(Shot().GetBayerWhiteBalance(3), gain);
        EXPECT_DOUBLE_EQ(now.Find(CKvString("matrixR.Y"))->GetDouble(-1), coefficient);
        EXPECT_DOUBLE_EQ(now.Find(CKvString("Exposure.X"))->GetDouble(-1), exposure);
    };
    CKvUndoManager::Instance().Undo(false);
    matches(3.0, 0.25, 4.0);
    CKvUndoManager::Instance().Redo(false);
    matches(1.5, 0.0, 1.0);
}

TEST_F(ClipPages, TheLegacyLutsShowOnlyOnceALayerHoldsOneAndTheBlockIsCentredAgain) {
    CKvColourSpaceDialog& dialog = ColourSpace();
    Toggle(dialog.GetOverrideBox());
    const std::int32_t width = dialog.Width();
    const auto left = [&] { return dialog.FindBox("matrixR.X")->GetRect().left; };
    const std::int32_t narrow = left();
    EXPECT_EQ(narrow, 416 + (width - 1036 - 16) / 2);
    CKvGradingLayer& layer = *Shot().GetColorSpaceGrading().GetLayer(0);
    const struct {
        const char* before;
        const char* after;
        bool shown;
    } cases[] = {{"*", "*", false}, {"*", "/luts/print.cube", true}, {"", "", false}, {"/luts/log.cube", "*", true}};
    for (const auto& c : cases) {
        (void)layer.SetText(CKvString("MatrixLUT"), CKvString(c.before), CKvString());
        (void)layer.SetText(CKvString("BaseLUT"), CKvString(c.after), CKvString());
        dialog.UpdateControls();
        EXPECT_EQ(dialog.GetLutSelector(false).IsVisible(), c.shown) << c.before << " " << c.after;
        EXPECT_EQ(dialog.GetLutSelector(true).IsVisible(), c.shown) << c.before << " " << c.after;
        EXPECT_EQ(left(), c.shown ? 416 + (width - 1336 - 16) / 2 : narrow) << c.before << " " << c.after;
    }
    // A page narrower than the block with the LUTs cuts its right end: the input curve keeps its margin.
    dialog.SetGeometry({0, 33, 1200, 320}, false);
    EXPECT_EQ(dialog.GetInputCurveList().GetRect().left, 16);
}

/// The sound clip selected, with the Audio tab shown.
class AudioPage : public ClipPages {
protected:
    AudioPage() {
        rig.editor->SelectClip(nullptr, &rig.Clip(0, 1, 0));
        frame->ShowEditor(EKvGradingTab::Audio);
    }
    CKvAudioEditor& Audio() const {
        return static_cast<CKvAudioEditor&>(frame->GetEditor(EKvGradingTab::Audio)->GetEditorWindow());
    }
    CKvSoundClip& Sound() const {
        return static_cast<CKvSoundClip&>(*rig.Composition().GetTimeline(0)->GetTrack(1)->GetClip(0));
    }
};

TEST_F(AudioPage, OffsetStepsStopAtTheFrameEdgesAndTypedValuesAreClamped) {
    ASSERT_EQ(frame->GetCurrentTab(), EKvGradingTab::Audio);
    const struct {
        const char* typed;
        bool right;
        double offset;
    } cases[] = {{"0.5", false, 0.0}, {"99.5", true, 1.0}, {"40", true, 0.41}, {"40", false, 0.39}};
    for (const auto& c : cases) {
        Audio().GetOffsetBox().SetText(CKvString(c.typed), false);
        Click(Audio(), c.right ? Audio().GetOffsetRightButton() : Audio().GetOffsetLeftButton());
        EXPECT_NEAR(Sound().GetAudioOffset(), c.offset, 1e-12) << c.typed;
    }
    Type(Audio().GetOffsetBox(), "150");
    EXPECT_DOUBLE_EQ(Sound().GetAudioOffset(), 1.0);
    EXPECT_EQ(Text(Audio().GetOffsetBox()), "100");

    // A right click on an arrow does nothing.
    Click(Audio(), Audio().GetOffsetLeftButton(), EButtonEventKind::RightClick);
    EXPECT_DOUBLE_EQ(Sound().GetAudioOffset(), 1.0);
}

TEST_F(AudioPage, VolumeIsOneUndoStepAndThePositionTakesATimeCode) {
    Type(Audio().GetVolumeBox(), "-6");
    EXPECT_DOUBLE_EQ(Sound().GetVolume(), -6.0);
    EXPECT_EQ(frame->GetTabBar().GetTabTextColour(6), CKvGradingPanelFrame::kEditedTabColour);
    rig.player.undo.Undo(false);
    EXPECT_DOUBLE_EQ(Sound().GetVolume(), 0.0);

    rig.editor->GetRootElement().RunUpdatePass();
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 1, 0));
    Type(Audio().GetPositionBox(), "00:00:01:00");
    EXPECT_EQ(Sound().GetPosition(), 24);
    Type(Audio().GetPositionBox(), "later");
    EXPECT_EQ(Sound().GetPosition(), 24);
}

}  // namespace

namespace {

TEST_F(ClipPages, GoEstimatesOnAWorkerAndSaysSoWhenTheFrameHoldsNoChart) {
    CKvColourSpaceDialog& dialog = ColourSpace();
    Toggle(dialog.GetOverrideBox());
    const std::uint32_t before = Shot().GetColorSpaceGrading().FindLayer(0)->GetCount();
    Click(dialog, dialog.GetGoButton());
    // A worker that finds no chart quickly may have posted its end before the click's events are all dispatched.
    if (dialog.IsEstimating()) {
        ASSERT_NE(dialog.GetProgressWindow(), nullptr);
        EXPECT_FALSE(dialog.GetGoButton().IsEnabled()) << "one estimation at a time";
    }
    while (dialog.IsEstimating()) rig.host.Dispatch();
    EXPECT_EQ(dialog.GetProgressWindow(), nullptr);
    EXPECT_FALSE(dialog.GetEstimationMessage().IsEmpty());
    EXPECT_EQ(Shot().GetColorSpaceGrading().FindLayer(0)->GetCount(), before) << "nothing is written";
    EXPECT_TRUE(dialog.GetGoButton().IsEnabled());

    // Whatever the estimation says, at the page's narrowest and with the legacy LUTs shown, it covers no control.
    const auto coversNothing = [&](const CKvString& message) {
        const CKvRect text = dialog.GetEstimationMessageRect(message);
        EXPECT_LE(text.right, std::max(dialog.GetGoButton().GetRect().right, dialog.GetResetButton().GetRect().right))
            << message.GetText();
        EXPECT_LE(text.bottom, 237) << message.GetText() << ": the page's height beside two scopes at 1280 x 720";
        EXPECT_GE(text.Height(), 1);
        for (const CKvWindow* control : dialog.GetChildren().GetChildren()) {
            CKvRect overlap = control->GetRect();
            EXPECT_FALSE(control->IsVisible() && overlap.Intersect(text)) << message.GetText();
        }
    };
    const CKvString messages[] = {dialog.GetEstimationMessage(), CKvString("Not applied: the source changed"),
                                  CKvString("Error loading frame for matrix estimation."),
                                  CKvString("The color matrix could not be determined based on the current frame")};
    for (const std::int32_t width : {CKvColourSpaceDialog::kNarrowestWidth, CKvColourSpaceDialog::kCompactWidth}) {
        dialog.SetGeometry({0, 33, width, 320}, false);
        for (const CKvString& message : messages) coversNothing(message);
    }
    Shot().GetColorSpaceGrading().MakeLayersUnique();
    (void)Shot().GetColorSpaceGrading().GetLayer(0)->SetText(CKvString("BaseLUT"), CKvString("/luts/a.cube"),
                                                             CKvString());
    dialog.UpdateControls();
    ASSERT_TRUE(dialog.GetLutSelector(true).IsVisible());
    for (const CKvString& message : messages) coversNothing(message);
}

}  // namespace

namespace {

TEST_F(ClipPages, TheDefaultsPageEditsTheTimelinesColourSpaceOfAFormatAndLoadsItsPresets) {
    TempFolder folder;
    {
        const CKvRef<CKvGrading> preset = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("Korvex.ColorSpace"));
        (void)layer->SetNumber(CKvString("Exposure.Y"), 2.0, CKvString("1"));
        (void)preset->AddLayer(std::move(layer));
        CKvString text;
        ASSERT_TRUE(preset->WriteLookFile(text, nullptr, 0));
        folder.WriteFile("OpenEXR/Bright.look", text.GetText());
        folder.WriteFile("OpenEXR/Broken.look", "not a look");
    }
    CKvColourSpaceDialog dialog(rig.host.root.get(), *frame, nullptr, true);
    EXPECT_FALSE(dialog.GetOverrideBox().IsVisible());
    ASSERT_TRUE(dialog.GetFormatList().SelectByText(CKvString("OpenEXR"), true));
    rig.host.Dispatch();
    dialog.SetPresetFolder(CKvString(folder.Path().c_str()));
    CKvDropDown& presets = dialog.GetPresetList();
    ASSERT_EQ(presets.GetCount(), 2);
    EXPECT_EQ(presets.GetItem(0).text, CKvString("Bright"));
    EXPECT_EQ(presets.GetItem(1).text, CKvString("Invalid preset: Broken"));

    CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    CKvEditBox& exposure = *dialog.FindBox("Exposure.X");
    EXPECT_TRUE(exposure.IsEnabled()) << "defaults need no override";
    Type(exposure, "1.5");
    EXPECT_DOUBLE_EQ(
        timeline.GetColorSpaceGrading(CKvString("OpenEXR"))->FindLayer(0)->Find(CKvString("Exposure.X"))->GetDouble(0),
        1.5);
    EXPECT_EQ(timeline.FindColorSpaceGrading(CKvString("DPX")), nullptr) << "other formats stay as they were";
    Type(*dialog.FindBox("wb0"), "1.25");
    EXPECT_DOUBLE_EQ((*timeline.GetBayerWhiteBalance(CKvString("OpenEXR")))[0], 1.25);

    // A preset is one step, and shows as chosen while the layer equals it.
    presets.SetCurrentIndex(0, true);
    rig.host.Dispatch();
    EXPECT_EQ(Text(*dialog.FindBox("Exposure.Y")), "2");
    EXPECT_EQ(presets.GetCurrentIndex(), 0);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(timeline.GetColorSpaceGrading(CKvString("OpenEXR"))->FindLayer(0)->Find(CKvString("Exposure.Y")),
              nullptr);
}

TEST_F(ClipPages, TheFramesListenersHearThePrimarysRangeThatShows) {
    struct Heard final : IKvChangeListener {
        void OnPanelChanged(CKvWindow&, const CKvString& label) override { labels.push_back(label.GetText()); }
        std::vector<std::string> labels;
    } heard;
    frame->ShowEditor(EKvGradingTab::Look);
    CKvShaderParameterPanel& parameters = frame->GetLookPanel().GetParameterPanel();
    ASSERT_TRUE(parameters.GetTemplateName().EqualsNoCase("Primary")) << "a look without layers offers a Primary";
    const CKvString first = parameters.GetPrimaryRange();
    frame->AddChangeListener(&heard);
    // Another range of the Primary shown: the control panels' page changes with it.
    parameters.SelectPrimaryRange(1);
    rig.host.Dispatch();
    ASSERT_NE(parameters.GetPrimaryRange(), first);
    ASSERT_FALSE(heard.labels.empty());
    EXPECT_EQ(heard.labels.back(), parameters.GetPrimaryRange().Str());
    frame->RemoveChangeListener(&heard);
}

TEST_F(ClipPages, TheFramesListenersHearTheStereoPageThatShowsAndTheTimelineItsEditMode) {
    struct Heard final : IKvChangeListener {
        void OnPanelChanged(CKvWindow& panel, const CKvString& label) override {
            panels.push_back(&panel);
            labels.push_back(label.GetText());
        }
        std::vector<const CKvWindow*> panels;
        std::vector<std::string> labels;
    } heard;
    frame->AddChangeListener(&heard);
    // The tab edits a shot's stereo geometry on a stereo timeline only.
    rig.Composition().GetTimeline(0)->SetStereo(true, false);
    frame->UpdateEditorTabs();
    frame->ShowEditor(EKvGradingTab::Stereo);
    auto& stereo = static_cast<CKvStereoPanel&>(frame->GetEditor(EKvGradingTab::Stereo)->GetEditorWindow());
    ASSERT_TRUE(stereo.IsVisible());
    heard.panels.clear();
    heard.labels.clear();

    // A click on the page's tab, and the action that names a page.
    stereo.GetTabs().SelectPage(CKvStereoPanel::GeometryTab, 1);
    rig.host.Dispatch();
    EXPECT_EQ(frame->GetStereoEditMode(), 2);
    stereo.ActivateTab(CKvString("floating window"));
    rig.host.Dispatch();
    EXPECT_EQ(frame->GetStereoEditMode(), 4);
    const std::vector<const CKvWindow*> panels(2, &stereo);
    EXPECT_EQ(heard.panels, panels);
    EXPECT_EQ(heard.labels, (std::vector<std::string>{"Geometry", "Floating Window"}));

    frame->ShowEditor(EKvGradingTab::Clip);
    EXPECT_EQ(frame->GetStereoEditMode(), 0) << "only while the tab shows";
    frame->RemoveChangeListener(&heard);
}

}  // namespace

TEST_F(ClipPages, ALookDroppedOnTheLayersPreviewsOnTheShotUntilTheTimelineKeepsOrDropsIt) {
    Select(0);
    frame->ShowEditor(EKvGradingTab::Look);
    CKvLookLayerList& list = frame->GetLookPanel().GetLayerList();
    const auto look = MakeRef<CKvLookPreset>(CKvString("/nowhere/Warm.look"));
    const CKvPoint at{10, 10};
    EXPECT_EQ(list.QueryDrop(look.Get(), at, {}, 0), 2);
    ASSERT_TRUE(list.Drop(look.Get(), at, {}, 0));
    EXPECT_TRUE(rig.editor->IsPreviewing());
    EXPECT_TRUE(frame->GetLookPanel().IsPreviewMode());
    rig.editor->CancelPreview();
    EXPECT_FALSE(frame->GetLookPanel().IsPreviewMode());
    // Without a timeline editor there is nothing to preview on.
    frame->GetLookPanel().SetTimelineEditor(nullptr);
    EXPECT_EQ(list.QueryDrop(look.Get(), at, {}, 0), 0);
    EXPECT_FALSE(list.Drop(look.Get(), at, {}, 0));
    frame->GetLookPanel().SetTimelineEditor(rig.editor.get());
}
