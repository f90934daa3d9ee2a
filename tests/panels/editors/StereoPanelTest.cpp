// The Stereo 3D tab over a shot of two movie reels on a stereo timeline: its pages, their undo steps, and the
// automatic alignment on a pair of pictures that ImageMagick makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "EditorsRig.h"
#include "compositing/EngineFixture.h"
#include "composition/Composition.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/FloatingWindow.h"
#include "grading/Grading.h"
#include "grading/PanScan.h"
#include "media/assets/Asset.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"
#include "panels/editors/StereoPages.h"
#include "panels/editors/StereoPanel.h"
#include "panels/editors/StereoReelAssignment.h"
#include "support/Shell.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

/// The left eye and, from it, the right one: 10 pixels right, 3 down, 1 degree about the centre, red doubled.
struct EyePair {
    EyePair() {
        const std::string plasma = "convert -seed 7 -size 1920x1080 plasma:fractal -blur 0x1 ";
        left = Shell(plasma + "-depth 8 rgb:-");
        right = Shell(plasma +
                      "-virtual-pixel edge -distort SRT '960,540 1 1 970,543' -channel R -evaluate multiply 2 "
                      "+channel -depth 8 rgb:-");
    }
    [[nodiscard]] bool Made() const {
        return left.size() == std::size_t{3} * kWidth * kHeight && right.size() == left.size();
    }
    std::string left;
    std::string right;
};

const EyePair& Eyes() {
    static const EyePair eyes;
    return eyes;
}

std::unique_ptr<CKvImageBuffer> EyePicture(const std::string& bytes) {
    auto picture = std::make_unique<CKvImageBuffer>();
    EXPECT_TRUE(picture->Allocate(kWidth, kHeight, 3, true, 0));
    std::uint8_t* const* rows = picture->GetWritableRows();
    for (std::uint32_t y = 0; y < kHeight; ++y)
        std::memcpy(rows[y], bytes.data() + std::size_t(y) * kWidth * 3, std::size_t{kWidth} * 3);
    return picture;
}

/// Serves the left movie's frames as the left eye and the right movie's as the right one. While `held` it keeps
/// every request waiting, so that a test can change the composition under a running match.
class EyeCache final : public IKvFrameCache {
public:
    bool Request(const CKvString&, std::int32_t, std::int32_t, const CKvMetadata*) override { return true; }
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t, bool& noPicture, CKvString&,
                             const CKvMetadata*) override {
        std::unique_lock lock(m_mutex);
        // Only the match's worker waits: the test's own thread never blocks here.
        if (std::this_thread::get_id() != m_testThread) {
            ++asked;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !held; });
        }
        const bool right = std::strstr(key.GetText(), "right") != nullptr;
        if (!Eyes().Made()) {
            noPicture = true;
            return nullptr;
        }
        auto& entry = m_entries[right ? 1 : 0];
        if (!entry) {
            entry = std::make_unique<CKvFrameCacheEntry>(key, 0, 0, nullptr);
            entry->SetFrame(EyePicture(right ? Eyes().right : Eyes().left), CKvString());
        }
        return entry.get();
    }
    CKvFrameCacheEntry* LockIfReady(const CKvString&) override { return nullptr; }
    CKvFrameCacheEntry* Unlock(const CKvString&) override { return nullptr; }
    bool IsRunning() override { return true; }

    void Hold(bool on) {
        const std::lock_guard lock(m_mutex);
        held = on;
        m_changed.notify_all();
    }
    void WaitUntilAsked() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return asked > 0; });
    }

private:
    const std::thread::id m_testThread = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool held = false;
    int asked = 0;
    std::unique_ptr<CKvFrameCacheEntry> m_entries[2];
};

/// A stereo timeline with one shot of a left and a right movie, shown in the Stereo 3D tab.
class StereoTab : public ::testing::Test, protected EditorsRig {
protected:
    explicit StereoTab(bool programHistory = false) : EditorsRig(std::make_unique<EyeCache>(), programHistory) {
        {
            CKvPlaybackEditLock edit(*player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            timeline->SetStereo(true, false);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            shot = static_cast<CKvShotClip*>(track->InsertClip(0, TestShot(0, 10, "/media/left.mov")));
            shot->SetReel(TestMovie("/media/right.mov", 1000), true);
            timeline->AddTrack(std::move(track));
            player.engine->GetComposition()->AddTimeline(std::move(timeline));
        }
        panel = new CKvStereoPanel(host.root.get(), editorHost);
        editor = panel;
        panel->SetGeometry({0, 0, 1400, 300}, true);
        panel->SetVisible(true);
        panel->SetClip(shot);
    }
    // The panel goes before the player: the Reel Assignment page's thumbnail worker reads the player's cache.
    ~StereoTab() override { delete panel; }
    void ShowTab(CKvStereoPanel::ETab tab) const {
        panel->GetTabs().SelectPage(tab, 0);
        panel->SetClip(shot);
    }
    CKvStereoGeometryPage& Geometry() const { return panel->GetGeometryPage(); }
    EyeCache& Cache() const { return dynamic_cast<EyeCache&>(player.engine->GetFrameCache()); }
    /// A drag's start and one change, as the slider reports them to its page.
    void Slide(CKvWindow& page, CKvSlider& slider, double value) {
        for (const auto kind : {ESliderEventKind::Begin, ESliderEventKind::Change})
            host.Deliver(std::make_unique<CKvSliderEvent>(&page, &slider, kind, false, value));
    }
    void EndSlide(CKvWindow& page, CKvSlider& slider) {
        host.Deliver(std::make_unique<CKvSliderEvent>(&page, &slider, ESliderEventKind::End, false, slider.GetValue()));
    }
    /// Runs the page's messages until the match ends; false when it does not within two minutes.
    bool MatchToTheEnd() {
        Geometry().Match();
        for (int i = 0; i < 12000 && Geometry().IsMatching(); ++i) {
            host.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !Geometry().IsMatching();
    }
    void SetToggles(std::initializer_list<CKvStereoGeometryPage::EToggle> on) const {
        for (std::uint32_t i = 0; i < CKvStereoGeometryPage::kToggleCount; ++i) {
            const auto toggle = static_cast<CKvStereoGeometryPage::EToggle>(i);
            Geometry().GetToggle(toggle).SetChecked(std::find(on.begin(), on.end(), toggle) != on.end(), false);
        }
        Geometry().UpdateFromShot(shot, false);
    }

    CKvShotClip* shot = nullptr;
    CKvStereoPanel* panel = nullptr;
};

}  // namespace

TEST(StereoScale, TheRelativeScaleSliderHalvesAtMinusOneAndDoublesAtOne) {
    const struct {
        double scale, value;
    } cases[] = {{0.25, -1}, {0.5, -1}, {0.8, -0.25}, {1, 0}, {1.5, 0.5}, {2, 1}, {3, 1}};
    for (const auto& [scale, value] : cases) EXPECT_DOUBLE_EQ(StereoScaleToSlider(scale), value) << scale;
    for (const auto& [value, scale] : {std::pair{-1.0, 0.5}, {-0.25, 0.8}, {0.0, 1.0}, {1.0, 2.0}, {3.0, 4.0}})
        EXPECT_DOUBLE_EQ(StereoSliderToScale(value), scale) << value;
}

TEST_F(StereoTab, AGeometrySliderDragIsOneStepOfTheCorrection) {
    ShowTab(CKvStereoPanel::GeometryTab);
    const std::int32_t steps = UndoSteps();
    CKvSlider& parallax = Geometry().GetSlider(CKvStereoGeometryPage::ZeroParallaxSlider);
    ASSERT_TRUE(parallax.IsEnabled()) << "the correction has its key at the shot's start";
    Slide(Geometry(), parallax, 2.5);
    host.Deliver(std::make_unique<CKvSliderEvent>(&Geometry(), &parallax, ESliderEventKind::Change, false, 3.0));
    EndSlide(Geometry(), parallax);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::PanX, 0), 3.0);
    Slide(Geometry(), Geometry().GetSlider(CKvStereoGeometryPage::ScaleSlider), -1);
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::ScaleY, 0), 0.5) << "the scale of -1 is half";
    CKvUndoManager::Instance().Undo(false);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::PanX, 0), 0);
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::ScaleX, 0), 1);
}

TEST_F(StereoTab, ASliderDragsLaterValuesRecordAStepOfTheirOwnOnceAnUndoTookItsStepBack) {
    // The drag's start records its step and its values join it; after an undo of that step a value that still
    // comes records one of its own, or undoing everything would leave it in the shot.
    const struct {
        CKvStereoPanel::ETab tab;
        CKvWindow& page;
        CKvSlider& slider;
        CKvPanScan& edited;
    } drags[] = {
        {CKvStereoPanel::GeometryTab, Geometry(), Geometry().GetSlider(CKvStereoGeometryPage::ZeroParallaxSlider),
         shot->GetCorrection()},
        {CKvStereoPanel::AdjustTab, panel->GetAdjustPage(), panel->GetAdjustPage().GetParallaxSlider(),
         shot->GetAdjustment()},
    };
    CKvUndoManager& undo = CKvUndoManager::Instance();
    for (const auto& [tab, page, slider, edited] : drags) {
        ShowTab(tab);
        Slide(page, slider, 2.5);
        undo.Undo(false);
        const double before = edited.Evaluate(CKvPanScan::PanX, 0);
        host.Deliver(std::make_unique<CKvSliderEvent>(&page, &slider, ESliderEventKind::Change, false, 3.0));
        EndSlide(page, slider);
        EXPECT_DOUBLE_EQ(edited.Evaluate(CKvPanScan::PanX, 0), 3.0) << tab;
        EXPECT_FALSE(undo.CanRedo()) << tab << ": a redo would put 2.5 back over the last value";
        undo.Undo(false);
        EXPECT_DOUBLE_EQ(edited.Evaluate(CKvPanScan::PanX, 0), before) << tab;
    }
}

TEST_F(StereoTab, MatchAlignsTheEyesAndMeetsTheirColoursInOneUndoStep) {
    ASSERT_TRUE(Eyes().Made()) << "ImageMagick made no pictures";
    ShowTab(CKvStereoPanel::GeometryTab);
    SetToggles({CKvStereoGeometryPage::MatchParallax, CKvStereoGeometryPage::MatchRotation,
                CKvStereoGeometryPage::MatchVerticalOffset, CKvStereoGeometryPage::MatchScale,
                CKvStereoGeometryPage::MinimalColour});
    Geometry().GetEnhanceButton().SetChecked(true, false);
    const std::int32_t steps = UndoSteps();
    ASSERT_TRUE(MatchToTheEnd());
    EXPECT_EQ(Geometry().GetProgress(), nullptr);
    EXPECT_FALSE(player.engine->HasStatusFlags());
    EXPECT_EQ(UndoSteps(), steps + 1);
    const CKvPanScan& correction = shot->GetCorrection();
    // 10 of 1920 pixels, half on each eye through the right eye's mirror.
    EXPECT_NEAR(correction.Evaluate(CKvPanScan::PanX, 0), 10.0 / 1920 * 100, 0.01);
    // Each eye turns by half the degree between them.
    EXPECT_NEAR(2 * std::fabs(correction.Evaluate(CKvPanScan::Rotation, 0)), 1, 0.2);
    EXPECT_TRUE(Geometry().GetResetColourButton().IsEnabled());

    // The eyes rendered with their new gradings: each channel's means meet.
    CTestCompositionSource source;
    auto left = EyePicture(Eyes().left);
    auto right = EyePicture(Eyes().right);
    source.inputs = {{"L", left.get()}, {"R", right.get()}};
    CKvSoftwareCompositingEngine engine;
    const CKvString leftGrading = source.AddGrading(shot->GetEyeGrading(false));
    const CKvString rightGrading = source.AddGrading(shot->GetEyeGrading(true));
    const CRenderResult renderedLeft = RenderString(engine, source, "L|" + leftGrading, kWidth, kHeight);
    const CRenderResult renderedRight = RenderString(engine, source, "R|" + rightGrading, kWidth, kHeight);
    ASSERT_TRUE(renderedLeft.ok && renderedRight.ok);
    for (int c = 0; c < 3; ++c) {
        double sums[2] = {0, 0};
        for (std::size_t i = 0; i < renderedLeft.pixels.size(); ++i) {
            sums[0] += renderedLeft.pixels[i][c];
            sums[1] += renderedRight.pixels[i][c];
        }
        const double pixels = double(renderedLeft.pixels.size());
        EXPECT_NEAR(sums[0] / pixels * 255, sums[1] / pixels * 255, 1.0) << "channel " << c;
    }

    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(correction.Evaluate(CKvPanScan::PanX, 0), 0);
    EXPECT_DOUBLE_EQ(correction.Evaluate(CKvPanScan::Rotation, 0), 0);
    EXPECT_TRUE(shot->GetEyeGrading(false).IsNeutral(true));
    EXPECT_TRUE(shot->GetEyeGrading(true).IsNeutral(true));
}

TEST_F(StereoTab, WithShowPointsTheMatchedPairsStayOnThePicture) {
    ASSERT_TRUE(Eyes().Made()) << "ImageMagick made no pictures";
    ShowTab(CKvStereoPanel::GeometryTab);
    SetToggles({CKvStereoGeometryPage::MatchParallax});
    ASSERT_TRUE(MatchToTheEnd());
    EXPECT_TRUE(display.GetEditorMarks().vectorStarts.empty()) << "the setting is off";

    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    const CKvString key("Application.StereoAutoAlign.ShowPoints");
    settings.Set(key, true);
    const bool matched = MatchToTheEnd();
    settings.Set(key, false);
    ASSERT_TRUE(matched);
    const auto& marks = display.GetEditorMarks();
    ASSERT_GE(marks.vectorStarts.size(), 3u);
    ASSERT_EQ(marks.vectors.size(), marks.vectorStarts.size());
    // Only the parallax is taken out: what is left of each offset is the right eye's 3 pixels down (the viewer
    // counts from the top), give or take the degree it turned.
    std::vector<double> downs;
    for (std::size_t i = 0; i < marks.vectors.size(); ++i) {
        EXPECT_GT(marks.vectorStarts[i][0], 0);
        EXPECT_LT(marks.vectorStarts[i][0], kWidth);
        EXPECT_GT(marks.vectorStarts[i][1], 0);
        EXPECT_LT(marks.vectorStarts[i][1], kHeight);
        downs.push_back(marks.vectors[i][1]);
    }
    std::sort(downs.begin(), downs.end());
    EXPECT_NEAR(downs[downs.size() / 2], 3, 1.5);
}

TEST_F(StereoTab, AMatchWhoseShotWasLeftLandsNowhere) {
    ASSERT_TRUE(Eyes().Made());
    ShowTab(CKvStereoPanel::GeometryTab);
    SetToggles({CKvStereoGeometryPage::MatchParallax, CKvStereoGeometryPage::MinimalColour});
    CKvShotClip other(0, 24.0, TestMovie("/media/other.mov", 100), 0, 10, -1);
    {
        // An edit that the undo below takes back: it installs a copy of the composition and frees this one.
        CKvPlaybackEditLock edit(*player.engine, CKvString("Rename"), false);
    }
    Cache().Hold(true);
    Geometry().Match();
    ASSERT_TRUE(Geometry().IsMatching());
    EXPECT_FALSE(Geometry().GetMatchButton().IsEnabled()) << "one match at a time";
    Cache().WaitUntilAsked();
    // The selection moves and the composition is replaced while the worker waits for its frames.
    panel->SetClip(&other);
    const CKvComposition* before = player.engine->GetComposition();
    player.undo.Undo(false);
    ASSERT_NE(player.engine->GetComposition(), before);
    shot = nullptr;
    Cache().Hold(false);
    for (int i = 0; i < 12000 && Geometry().IsMatching(); ++i) {
        host.Dispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(Geometry().IsMatching());
    EXPECT_FALSE(player.engine->HasStatusFlags());
    EXPECT_TRUE(other.GetCorrection().IsIdentity());
    EXPECT_TRUE(other.GetEyeGrading(false).IsNeutral(true));
    panel->SetClip(nullptr);
}

TEST_F(StereoTab, TheColourTogglesExcludeEachOtherAndMatchNeedsAToggle) {
    ShowTab(CKvStereoPanel::GeometryTab);
    SetToggles({CKvStereoGeometryPage::MinimalColour});
    EXPECT_TRUE(Geometry().GetMatchButton().IsEnabled());
    CKvButton& advanced = Geometry().GetToggle(CKvStereoGeometryPage::AdvancedColour);
    advanced.SetChecked(true, false);
    host.Deliver(std::make_unique<CKvButtonEvent>(&Geometry(), &advanced, EButtonEventKind::Click));
    EXPECT_FALSE(Geometry().GetToggle(CKvStereoGeometryPage::MinimalColour).IsChecked());
    advanced.SetChecked(false, false);
    host.Deliver(std::make_unique<CKvButtonEvent>(&Geometry(), &advanced, EButtonEventKind::Click));
    EXPECT_FALSE(Geometry().GetMatchButton().IsEnabled()) << "no toggle on";
}

TEST_F(StereoTab, ControlPanelGeometryEditsMergeAndTheScaleIgnoresTheSlidersEnd) {
    FakeClock clock;
    panel->SetClock(clock);
    ShowTab(CKvStereoPanel::GeometryTab);
    const std::int32_t steps = UndoSteps();
    panel->AdjustReelFromControlPanel(1, 0.5);
    clock.now += 100'000'000;
    panel->AdjustReelFromControlPanel(1, 0.5);
    EXPECT_EQ(UndoSteps(), steps + 1) << "within half a second";
    panel->AdjustReelFromControlPanel(2, 0.25);
    EXPECT_EQ(UndoSteps(), steps + 2) << "another kind";
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::PanX, 0), 1.0);
    // Driven from 0 to 1.5, past the slider's end of 1: the scale is that of 1.5.
    panel->AdjustReelFromControlPanel(4, -1500);
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::ScaleX, 0), 2.5);
    panel->ResetReelParameter(4);
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::ScaleX, 0), 1);
    ShowTab(CKvStereoPanel::AdjustTab);
    panel->AdjustReelFromControlPanel(1, 5);
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::PanX, 0), 1.0) << "the Geometry page is not shown";
}

TEST_F(StereoTab, AControlPanelEditAfterAnUndoOfTheStepBeforeItRecordsOneOfItsOwn) {
    // Within half a second of the edit before it, an edit joins that edit's step only while the step stands: once
    // an undo took it back, joining it would leave the later edit in the shot after undoing everything.
    FakeClock clock;
    panel->SetClock(clock);
    const struct {
        CKvStereoPanel::ETab tab;
        std::function<void()> edit;
        std::function<double()> value;
    } cases[] = {
        {CKvStereoPanel::GeometryTab, [&] { panel->AdjustReelFromControlPanel(1, 0.5); },
         [&] { return shot->GetCorrection().Evaluate(CKvPanScan::PanX, 0); }},
        {CKvStereoPanel::AdjustTab, [&] { panel->EditParallaxFromControlPanel(2); },
         [&] { return shot->GetAdjustment().Evaluate(CKvPanScan::PanX, 0); }},
        {CKvStereoPanel::FloatingWindowTab, [&] { panel->EditFloatingWindowFromControlPanel(2, 1.5); },
         [&] { return shot->GetFloatingWindow().GetCurves().Evaluate(2, 0); }},
    };
    CKvUndoManager& undo = CKvUndoManager::Instance();
    for (const auto& [tab, edit, value] : cases) {
        ShowTab(tab);
        const double before = value();
        edit();
        const double edited = value();
        ASSERT_NE(edited, before) << tab;
        undo.Undo(false);
        ASSERT_DOUBLE_EQ(value(), before) << tab;
        clock.now += 100'000'000;
        edit();
        EXPECT_DOUBLE_EQ(value(), edited) << tab;
        undo.Undo(false);
        EXPECT_DOUBLE_EQ(value(), before) << tab << ": the later edit has a step of its own";
    }
}

TEST_F(StereoTab, SliderDragsHoldNoEditOfThePlayerAcrossHideOrShotChange) {
    // Parallax on the Adjust page, and the split point on the Reel Setup page of a single-stream shot.
    shot->SetReel(nullptr, true);
    panel->SetClip(shot);
    const std::int32_t steps = UndoSteps();
    ShowTab(CKvStereoPanel::AdjustTab);
    Slide(panel->GetAdjustPage(), panel->GetAdjustPage().GetParallaxSlider(), 4);
    EXPECT_EQ(player.engine->GetEditNesting(), 0);
    panel->SetVisible(false);
    panel->SetVisible(true);
    EXPECT_DOUBLE_EQ(shot->GetAdjustment().Evaluate(CKvPanScan::PanX, 0), 4);
    ShowTab(CKvStereoPanel::ReelSetupTab);
    Slide(panel->GetReelSetupPage(), panel->GetReelSetupPage().GetSplitSlider(), 30);
    EXPECT_EQ(player.engine->GetEditNesting(), 0);
    EXPECT_DOUBLE_EQ(shot->GetReel()->GetAsset()->GetSingleFrameStereoSplit(), 0.3);
    panel->SetClip(nullptr);
    EXPECT_EQ(player.engine->GetEditNesting(), 0);
    EXPECT_EQ(UndoSteps(), steps + 2) << "one step a drag";
}

TEST_F(StereoTab, FloatingWindowSlidersShowTheCommonInsetOfEachSide) {
    ShowTab(CKvStereoPanel::FloatingWindowTab);
    CKvFloatingWindow& window = shot->GetFloatingWindow();
    const struct {
        double top, bottom;
        double shown[3];
    } cases[] = {{3, 5, {0, 3, 2}}, {-1, 4, {-1, 0, 4}}};
    for (const auto& [top, bottom, shown] : cases) {
        window.SetCornerAtCurrent(0, top);
        window.SetCornerAtCurrent(1, bottom);
        panel->GetFloatingWindowPage().UpdateFromShot(shot, false);
        for (std::uint32_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(panel->GetFloatingWindowPage().GetSlider(i).GetValue(), shown[i]) << top << " " << i;
    }
}

TEST_F(StereoTab, AFloatingWindowPageNarrowerThanItsRowKeepsEverySliderOnItAndApart) {
    ShowTab(CKvStereoPanel::FloatingWindowTab);
    CKvStereoFloatingWindowPage& page = panel->GetFloatingWindowPage();
    for (const std::int32_t width : {1400, 900, 700}) {
        panel->SetGeometry({0, 0, width, 300}, true);
        const std::int32_t pageWidth = page.Width();
        if (pageWidth >= 1016) {
            EXPECT_EQ(page.GetSlider(0).GetRect().left, pageWidth / 2 - 480) << width << ": as wide as made";
        }
        for (std::uint32_t i = 0; i < CKvStereoFloatingWindowPage::kSliderCount; ++i) {
            const CKvRect& rect = page.GetSlider(i).GetRect();
            EXPECT_TRUE(rect.left >= 8 && rect.right <= pageWidth - 8) << width << ": " << i;
            for (std::uint32_t j = i + 1; j < CKvStereoFloatingWindowPage::kSliderCount; ++j) {
                CKvRect overlap = rect;
                EXPECT_FALSE(overlap.Intersect(page.GetSlider(j).GetRect())) << width << ": " << i << " over " << j;
            }
        }
    }
}

TEST_F(StereoTab, ControlPanelFloatingWindowEditsStepPerCornerAndStopAtZero) {
    FakeClock clock;
    panel->SetClock(clock);
    ShowTab(CKvStereoPanel::FloatingWindowTab);
    const std::int32_t steps = UndoSteps();
    panel->EditFloatingWindowFromControlPanel(2, 1.5);
    panel->EditFloatingWindowFromControlPanel(2, -4);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_DOUBLE_EQ(shot->GetFloatingWindow().GetCurves().Evaluate(2, 0), 0) << "never below 0";
    panel->EditFloatingWindowFromControlPanel(3, 1);
    EXPECT_EQ(UndoSteps(), steps + 2) << "another corner";
    panel->EditFloatingWindowFromControlPanel(8, 1);
    EXPECT_EQ(UndoSteps(), steps + 2) << "no corner 8";
}

TEST_F(StereoTab, ResetReelIsOneStepRecordedOutsideAnEditOfThePlayer) {
    shot->SetReel(nullptr, true);
    panel->SetClip(shot);
    CKvAsset* asset = shot->GetReel()->MakeAssetUnique();
    asset->SetOffset(3);
    asset->SetRightOffset(2);
    asset->SetSingleFrameStereoSplit(0.2);
    shot->GetCorrection().SetValueAtCurrent(CKvPanScan::PanX, 4);
    const std::int32_t steps = UndoSteps();
    panel->ResetReel();
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(player.engine->GetEditNesting(), 0);
    const CKvAsset& reset = *shot->GetReel()->GetAsset();
    EXPECT_EQ(reset.GetOffset(), 0);
    EXPECT_EQ(reset.GetRightOffset(), 0);
    EXPECT_DOUBLE_EQ(reset.GetSingleFrameStereoSplit(), 0.5);
    EXPECT_EQ(shot->GetRightReel(), nullptr) << "still mono";
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::PanX, 0), 0);
    panel->SetClip(nullptr);
}

TEST_F(StereoTab, ActivateTabMatchesTitlesIgnoringCase) {
    panel->ActivateTab(CKvString("floating window"));
    EXPECT_EQ(panel->GetCurrentTab(), CKvStereoPanel::FloatingWindowTab);
    panel->ActivateTab(CKvString("Nowhere"));
    EXPECT_EQ(panel->GetCurrentTab(), CKvStereoPanel::FloatingWindowTab);
}

TEST_F(StereoTab, ThePagesAreACentredRowOfButtonsAndAClickShowsItsPage) {
    // Five buttons of 140 pixels in the middle of the 1400-pixel panel.
    CKvPageList* buttons = panel->GetTabs().GetPageList();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->GetRect(), (CKvRect{350, 5, 1050, 26}));
    const int updates = editorHost.tabUpdates;
    buttons->SetCurrentPage(CKvStereoPanel::AdjustTab, true);
    host.Dispatch();  // the button row tells the dialog
    host.Dispatch();  // the dialog tells the panel
    EXPECT_EQ(panel->GetCurrentTab(), CKvStereoPanel::AdjustTab);
    EXPECT_TRUE(panel->GetAdjustPage().IsVisible());
    EXPECT_GT(editorHost.tabUpdates, updates) << "the host hears of the page change";
}

TEST_F(StereoTab, ReelSetupTypingTheRightOffsetOfOneStreamKeepsBothBoxes) {
    shot->SetReel(nullptr, true);
    panel->SetClip(shot);
    ShowTab(CKvStereoPanel::ReelSetupTab);
    CKvStereoReelSetupPage& page = panel->GetReelSetupPage();
    EXPECT_TRUE(page.GetSingleFrameMode().IsEnabled()) << "one stream";
    page.GetOffsetBox(false).SetInt(2, true);
    host.Dispatch();
    page.GetOffsetBox(true).SetInt(5, true);
    host.Dispatch();
    const CKvAsset& asset = *shot->GetReel()->GetAsset();
    EXPECT_EQ(asset.GetOffset(), 2);
    EXPECT_EQ(asset.GetRightOffset(), 3);
    page.UpdateFromShot(shot);
    EXPECT_EQ(page.GetOffsetBox(true).GetValue().GetInt(0), 5);
    // The player's edits go to the player's history.
    const std::int32_t steps = player.undo.GetEntryCount();
    host.Deliver(std::make_unique<CKvButtonEvent>(&page, &page.GetOffsetArrow(false, true), EButtonEventKind::Click));
    host.Dispatch();
    EXPECT_EQ(shot->GetReel()->GetAsset()->GetOffset(), 3) << "one frame up";
    EXPECT_EQ(player.undo.GetEntryCount(), steps + 1);
    panel->SetClip(nullptr);
}

TEST_F(StereoTab, ADualStreamShotHasNoSingleFrameMode) {
    ShowTab(CKvStereoPanel::ReelSetupTab);
    EXPECT_FALSE(panel->GetReelSetupPage().GetSingleFrameMode().IsEnabled());
    panel->CycleSingleFrameStereo();
    host.Dispatch();
    EXPECT_EQ(shot->GetReel()->GetAsset()->GetSingleFrameStereoMode(), 0u);
}

TEST_F(StereoTab, AnEyeWithoutAScannedReelLeavesItsZoneEmptyAndTheShotStereo) {
    // The right eye a scanned sequence (its files need not exist), the left a movie that has no scanned reel.
    auto entry = std::make_unique<CKvReelSequence>(CKvString("/media/right/R_1001.png"));
    auto reel = std::make_unique<CKvReel>(entry->GetSequencePath(), entry->GetKind());
    reel->AddSequence(std::move(entry));
    auto asset = MakeRef<CKvAsset>(CKvString("/media/right/R_#.png"), EAssetKind::Sequence);
    asset->SetReel(std::move(reel));
    shot->SetReel(MakeRef<CKvTimelineReel>(CKvString("/media/right/R_#.png"), asset), true);
    ShowTab(CKvStereoPanel::ReelAssignmentTab);
    CKvStereoReelAssignmentPage& page = panel->GetReelAssignmentPage();
    page.Refresh();
    EXPECT_TRUE(page.IsStereoTimeline()) << "drops are taken";
    EXPECT_TRUE(page.HasRightEye());
    EXPECT_EQ(page.GetSlot(false).GetThumbnail(), nullptr);
    ASSERT_NE(page.GetSlot(true).GetThumbnail(), nullptr);
    EXPECT_TRUE(page.GetSlot(true).IsVisible());
    // The right eye sits on its own side, not in the mono zone.
    const CKvRect& right = page.GetZone(CKvStereoReelAssignmentPage::RightZone);
    EXPECT_EQ(page.GetSlot(true).GetRect().left, right.left);
}

TEST_F(StereoTab, AnEyeDroppedOnTheOtherSideOrTheMonoZoneChangesTheShotAtTheDrop) {
    ShowTab(CKvStereoPanel::ReelAssignmentTab);
    CKvStereoReelAssignmentPage& page = panel->GetReelAssignmentPage();
    page.Refresh();
    const auto dropOn = [&](bool rightEye, CKvStereoReelAssignmentPage::EZone zone) {
        CKvStereoThumbnailDragItem item(page, rightEye);
        const CKvRect& area = page.GetZone(zone);
        const CKvPoint at = page.GetAbsolutePosition();
        return page.Drop(&item, {at.x + (area.left + area.right) / 2, at.y + (area.top + area.bottom) / 2}, {}, 0);
    };
    const auto eyes = [&] {
        return std::string(shot->GetReel()->GetPath().GetText()) + " " +
               (shot->GetRightReel() ? shot->GetRightReel()->GetPath().GetText() : "none");
    };
    const std::int32_t steps = player.undo.GetEntryCount();
    // Nothing waits for a timer: the shot that took the drop has changed when the drop returns.
    ASSERT_TRUE(dropOn(true, CKvStereoReelAssignmentPage::LeftZone));
    EXPECT_EQ(eyes(), "/media/right.mov /media/left.mov");
    ASSERT_TRUE(dropOn(false, CKvStereoReelAssignmentPage::CentreZone));
    EXPECT_EQ(eyes(), "/media/right.mov none") << "the dragged eye is kept";
    EXPECT_EQ(player.undo.GetEntryCount(), steps + 2) << "an edit of the player each";
    EXPECT_EQ(player.engine->GetEditNesting(), 0);
}

TEST_F(StereoTab, AZoneLosesItsMarkWhenTheDragOverItIsCancelled) {
    ShowTab(CKvStereoPanel::ReelAssignmentTab);
    CKvStereoReelAssignmentPage& page = panel->GetReelAssignmentPage();
    page.Refresh();
    const CKvRect& area = page.GetZone(CKvStereoReelAssignmentPage::CentreZone);
    const CKvPoint at = page.GetAbsolutePosition();
    const CKvPoint centre{at.x + (area.left + area.right) / 2, at.y + (area.top + area.bottom) / 2};
    CKvStereoThumbnailDragItem eye(page, true);
    EXPECT_EQ(page.QueryDrop(&eye, centre, {}, 0), 2);
    EXPECT_TRUE(page.IsHighlightShown());
    // A cancelled drag asks the windows under the pointer about an empty payload, so that they take their marks off.
    CKvDragPayload nothing;
    EXPECT_EQ(page.QueryDrop(&nothing, centre, {}, 0), 0);
    EXPECT_FALSE(page.IsHighlightShown());
}

TEST(StereoSourcePath, LongPathsKeepTheirLastThreeFoldersAndTheFile) {
    EXPECT_EQ(StereoShortSourcePath(CKvString("/mnt/shows/a/b/c/left.0001.dpx")), CKvString("a\nb\nc\nleft.0001.dpx"));
    EXPECT_EQ(StereoShortSourcePath(CKvString("/mnt/shows/left.0001.dpx")), CKvString("mnt\nshows\nleft.0001.dpx"));
}

namespace {
/// The stereo tab on a player whose edits go to the process's history, as in the program.
class StereoTabWithProgramHistory : public StereoTab {
protected:
    StereoTabWithProgramHistory() : StereoTab(true) {}
    /// An edit of the player and its undo, which installs a copy of the composition and frees the shot with it.
    void EngineEditAndUndo() {
        { CKvPlaybackEditLock edit(*player.engine, CKvString("Rename"), false); }
        const CKvComposition* before = player.engine->GetComposition();
        CKvUndoManager::Instance().Undo(false);
        ASSERT_NE(player.engine->GetComposition(), before);
    }
    CKvShotClip* CurrentShot() const {
        return static_cast<CKvShotClip*>(player.engine->GetComposition()->GetTimeline(0)->GetTrack(0)->GetClip(0));
    }
};
}  // namespace

TEST_F(StereoTabWithProgramHistory, UndoOfAnEngineEditLetsGoOfTheFreedShotUntilTheHostHandsTheNewOne) {
    for (const auto tab : {CKvStereoPanel::GeometryTab, CKvStereoPanel::ReelSetupTab}) {
        ShowTab(tab);
        EngineEditAndUndo();
        EXPECT_EQ(panel->GetShot(), nullptr) << tab;
        EXPECT_FALSE(panel->IsEdited());
        // The host hands the shot of the new composition; a notice after that keeps it.
        shot = CurrentShot();
        panel->SetClip(shot);
        CKvUndoManager::Instance().NotifyRestored(player.engine.get());
        EXPECT_EQ(panel->GetShot(), shot) << "in the composition played now";
    }
    panel->SetClip(nullptr);
}

TEST_F(StereoTabWithProgramHistory, OneUndoOfResetReelPutsBackEveryValueItReset) {
    ShowTab(CKvStereoPanel::ReelSetupTab);
    shot->GetReel()->MakeAssetUnique()->SetOffset(3);
    shot->GetCorrection().SetValueAtCurrent(CKvPanScan::PanX, 4);
    shot->GetAdjustment().SetValueAtCurrent(CKvPanScan::PanX, 2);
    shot->GetFloatingWindow().SetCornerAtCurrent(1, 5);
    panel->ResetReel();
    ASSERT_DOUBLE_EQ(shot->GetFloatingWindow().GetCurves().Evaluate(1, 0), 0);
    CKvUndoManager::Instance().Undo(false);
    shot = CurrentShot();
    panel->SetClip(shot);
    EXPECT_EQ(shot->GetReel()->GetAsset()->GetOffset(), 3);
    EXPECT_DOUBLE_EQ(shot->GetCorrection().Evaluate(CKvPanScan::PanX, 0), 4);
    EXPECT_DOUBLE_EQ(shot->GetAdjustment().Evaluate(CKvPanScan::PanX, 0), 2);
    EXPECT_DOUBLE_EQ(shot->GetFloatingWindow().GetCurves().Evaluate(1, 0), 5) << "the floating window too";
    panel->SetClip(nullptr);
}

TEST_F(StereoTabWithProgramHistory, OneUndoOfAReelSetupDragPutsTheSplitBack) {
    shot->SetReel(nullptr, true);
    panel->SetClip(shot);
    ShowTab(CKvStereoPanel::ReelSetupTab);
    const double before = shot->GetReel()->GetAsset()->GetSingleFrameStereoSplit();
    CKvSlider& split = panel->GetReelSetupPage().GetSplitSlider();
    Slide(panel->GetReelSetupPage(), split, 30);
    EndSlide(panel->GetReelSetupPage(), split);
    ASSERT_DOUBLE_EQ(shot->GetReel()->GetAsset()->GetSingleFrameStereoSplit(), 0.3);
    CKvUndoManager::Instance().Undo(false);
    shot = CurrentShot();
    panel->SetClip(shot);
    EXPECT_DOUBLE_EQ(shot->GetReel()->GetAsset()->GetSingleFrameStereoSplit(), before);
    panel->SetClip(nullptr);
}
