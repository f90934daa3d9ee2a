// The scope windows over a player: what the composition and the display show decide whether there is a picture
// and whether two eyes are drawn, a floating scope stays above the docked ones, the options dialog's keys take
// effect while a window lives, and the histogram's user labels move out of each other's way.
#include <gtest/gtest.h>

#include <memory>

#include "core/settings/Settings.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCache.h"
#include "panels/grading/HistogramWindow.h"
#include "panels/grading/VectorscopeWindow.h"
#include "panels/grading/WaveformWindow.h"
#include "playback/PlaybackFixtures.h"
#include "support/ui/PixelHost.h"
#include "timeline/clips/Track.h"
#include "ui/core/Event.h"

namespace {

/// A display that draws nothing and shows the stereo mode it is given, answering for it as the OpenGL display does.
class StereoDisplay final : public CKvDisplayBlitter {
public:
    bool Initialize(IKvDisplayWindow*) override { return true; }
    bool AttachSecondaryDisplay(IKvDisplayWindow*) override { return true; }
    bool IsDisplayUsable() const override { return true; }
    std::uint32_t GetStereoMode() const override { return mode; }
    bool NeedsTwoEyes(bool countSingleEyeModes) const override {
        if (IsStereoForced()) return true;
        return mode != 0 && (countSingleEyeModes || (mode != 12 && mode != 13));
    }
    std::uint32_t mode = 0;  // 0 mono; 1 a stereo layout of two eyes; 12 the left eye only
};

/// A player, its display and a desktop page in the toolkit's test host, with a settings store of its own.
struct ScopeRig {
    /// With `programHistory` the player records its edits in the process's history, whose undo the windows hear.
    explicit ScopeRig(bool programHistory = false)
        : player(CKvString(), 4096, std::make_unique<CKvPlaceholderFrameCache>(),
                 [programHistory](SKvPlaybackServices& services) {
                     if (programHistory) services.undo = &CKvUndoManager::Instance();
                 }) {
        CKvUndoManager::Instance().Enable(CKvString("start"));
    }
    ~ScopeRig() { CKvUndoManager::Instance().Disable(); }

    template <typename Scope>
    std::unique_ptr<Scope, void (*)(Scope*)> Make(bool withEngine = true) {
        auto* scope = new Scope(host.root.get(), page, display, withEngine ? player.engine.get() : nullptr, store);
        // As the program does at quit: the analyses let go before the window goes.
        return {scope, [](Scope* s) {
                    s->StopListening();
                    delete s;
                }};
    }
    /// A timeline with `tracks` shot tracks, added as one edit of the player.
    CKvTimeline* AddTimeline(int tracks, bool stereo) {
        CKvPlaybackEditLock edit(*player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        for (int i = 0; i < tracks; ++i) {
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            track->InsertClip(0, TestShot(0, 10));
            timeline->AddTrack(std::move(track));
        }
        timeline->SetStereo(stereo, false);
        CKvTimeline* added = timeline.get();
        (void)player.engine->GetComposition()->AddTimeline(std::move(timeline));
        return added;
    }

    PixelHost host;
    CKvString text;
    CKvSettings store{&text, CKvString("values"), false};
    CKvFrameCache cache{false, 0, 0};
    StereoDisplay display;
    PlaybackRig player;
    CKvDesktopPage page{host.root.get(), {0, 0, 1280, 720}, store, &cache, nullptr, nullptr, nullptr, nullptr};
};

TEST(ScopeWindow, ThereIsNoPictureUntilTheCurrentTimelineHasATrack) {
    ScopeRig rig;
    auto vectorscope = rig.Make<CKvVectorscopeWindow>();
    auto waveform = rig.Make<CKvWaveformWindow>();
    auto alone = rig.Make<CKvWaveformWindow>(false);
    EXPECT_TRUE(vectorscope->ShowsNoPicture()) << "no timeline";
    EXPECT_TRUE(waveform->ShowsNoPicture());
    CKvTimeline* empty = rig.AddTimeline(0, false);
    ASSERT_EQ(rig.player.engine->GetComposition()->GetCurrentPlayhead()->GetTimeline(), empty);
    EXPECT_TRUE(waveform->ShowsNoPicture()) << "a timeline without a track";
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
        track->InsertClip(0, TestShot(0, 10));
        empty->AddTrack(std::move(track));
    }
    EXPECT_FALSE(vectorscope->ShowsNoPicture());
    EXPECT_FALSE(waveform->ShowsNoPicture());
    EXPECT_FALSE(alone->ShowsNoPicture()) << "without a player the window never hides its picture";
}

TEST(ScopeWindow, TakingTheDataEndsTheSingleReadoutOfTheUpdateOnRequestMode) {
    ScopeRig rig;
    auto histogram = rig.Make<CKvHistogramWindow>();
    CKvPlaybackEngine& engine = *rig.player.engine;
    engine.SetHistogramUpdateMode(2);
    engine.SetReadoutActive(0, true);
    engine.SetReadoutRequest(true);
    ASSERT_TRUE(rig.player.display.readout) << "paused, the idle request asks the display for one readout";
    // The analysis has posted its result: once the window takes it, redraws stop asking for more.
    CKvMessageEvent ready(histogram.get(), nullptr, CKvString("ScopeDataReady"));
    EXPECT_TRUE(histogram->OnEvent(ready));
    EXPECT_FALSE(rig.player.display.readout);
    // In the other modes the display keeps the readout while a scope listens.
    engine.SetHistogramUpdateMode(1);
    ASSERT_TRUE(rig.player.display.readout);
    EXPECT_TRUE(histogram->OnEvent(ready));
    EXPECT_TRUE(rig.player.display.readout);
    engine.SetReadoutActive(0, false);
}

TEST(ScopeWindow, AStereoDisplayShowsTwoEyesOnlyWhileTheCurrentTimelineIsStereo) {
    ScopeRig rig;
    rig.display.mode = 1;
    {
        // No timeline yet: the stored default decides at construction.
        auto mono = rig.Make<CKvWaveformWindow>();
        EXPECT_FALSE(mono->IsStereo());
        rig.store.Set("Timeline.DefaultStereo", true);
        auto stereo = rig.Make<CKvWaveformWindow>();
        EXPECT_TRUE(stereo->IsStereo());
        EXPECT_TRUE(rig.Make<CKvWaveformWindow>(false)->IsStereo()) << "without a player the display decides";
    }
    CKvTimeline* timeline = rig.AddTimeline(1, false);
    auto waveform = rig.Make<CKvWaveformWindow>();
    EXPECT_FALSE(waveform->IsStereo()) << "a mono timeline on a stereo display";
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        timeline->SetStereo(true, false);
    }
    EXPECT_TRUE(waveform->IsStereo());
    rig.display.mode = 12;
    waveform->OnStereoStateChanged();
    EXPECT_FALSE(waveform->IsStereo()) << "a layout of the left eye alone";
    rig.display.mode = 0;
    waveform->OnStereoStateChanged();
    EXPECT_FALSE(waveform->IsStereo()) << "a mono display";
    rig.display.SetStereoForced(true);
    EXPECT_TRUE(waveform->IsStereo()) << "the side-by-side view shows both eyes of a mono layout";
    rig.display.SetStereoForced(false);
    EXPECT_FALSE(waveform->IsStereo());
}

TEST(ScopeWindow, AnUndoThatPutsBackAMonoTimelineTakesTheSecondEyeAway) {
    ScopeRig rig(true);
    rig.display.mode = 1;
    CKvTimeline* timeline = rig.AddTimeline(1, false);
    auto vectorscope = rig.Make<CKvVectorscopeWindow>();
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Stereo"));
        timeline->SetStereo(true, false);
    }
    ASSERT_TRUE(vectorscope->IsStereo());
    CKvUndoManager::Instance().Undo(false);
    EXPECT_FALSE(vectorscope->IsStereo()) << "the composition that the undo installed is mono";
}

TEST(ScopeWindow, AStereoHistogramWidensItsPaneForTwoPlots) {
    ScopeRig rig;
    rig.display.mode = 1;
    CKvTimeline* timeline = rig.AddTimeline(1, false);
    auto histogram = rig.Make<CKvHistogramWindow>();
    const std::int32_t mono = rig.page.GetScopeWidth(EDesktopScope::Histogram);
    ASSERT_LT(mono, 264);
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        timeline->SetStereo(true, false);
    }
    ASSERT_TRUE(histogram->IsStereo());
    EXPECT_EQ(rig.page.GetScopeWidth(EDesktopScope::Histogram), 264);
}

TEST(ScopeWindow, DetachingGivesThePaneBackToThePictureAndAttachingTakesItAgain) {
    // As in the program, the scope lives in the root container beside the page, not inside it.
    ScopeRig rig;
    rig.page.SetVisible(true);
    auto vectorscope = rig.Make<CKvVectorscopeWindow>();
    rig.page.SetScope(EDesktopScope::Vectorscope, vectorscope.get());
    rig.page.ToggleScope(EDesktopScope::Vectorscope);
    ASSERT_TRUE(vectorscope->IsVisible());
    const CKvRect docked = rig.page.GetViewerArea();
    const CKvRect pane = vectorscope->GetRect();
    ASSERT_LT(docked.right, 1280) << "the docked scope takes the right edge";
    ASSERT_EQ(pane.right, 1280);

    vectorscope->ToggleAttach();
    ASSERT_TRUE(vectorscope->IsFloating());
    EXPECT_EQ(rig.page.GetViewerArea().right, 1280) << "a floating scope leaves no pane behind";

    vectorscope->ToggleAttach();
    ASSERT_FALSE(vectorscope->IsFloating());
    EXPECT_EQ(rig.page.GetViewerArea(), docked) << "attached again, its pane comes back";
    EXPECT_EQ(vectorscope->GetRect(), pane) << "and the scope fills it";
}

TEST(ScopeWindow, AFloatingScopeStaysAboveTheDockedPanesItOverlaps) {
    // The vectorscope floats over the right edge, where the waveform and the histogram dock; all three share the
    // root container, and the docked ones are made, shown, attached and pressed after it.
    ScopeRig rig;
    rig.page.SetVisible(true);
    rig.store.Set("Vectorscope.Detached", true);
    rig.store.Set("Vectorscope.Position", CKvRect{900, 40, 1240, 280});
    auto vectorscope = rig.Make<CKvVectorscopeWindow>();
    auto waveform = rig.Make<CKvWaveformWindow>();
    auto histogram = rig.Make<CKvHistogramWindow>();
    rig.page.SetScope(EDesktopScope::Vectorscope, vectorscope.get());
    rig.page.SetScope(EDesktopScope::Waveform, waveform.get());
    rig.page.SetScope(EDesktopScope::Histogram, histogram.get());
    for (const EDesktopScope scope : {EDesktopScope::Vectorscope, EDesktopScope::Waveform, EDesktopScope::Histogram})
        rig.page.ToggleScope(scope);
    ASSERT_TRUE(vectorscope->IsFloating());
    ASSERT_TRUE(waveform->IsVisible() && histogram->IsVisible());
    const CKvPoint overWaveform{1000, 160}, overHistogram{1200, 160};
    const auto inside = [](const CKvRect& rect, const CKvPoint& point) {
        return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
    };
    ASSERT_TRUE(inside(waveform->GetRect(), overWaveform));
    ASSERT_TRUE(inside(histogram->GetRect(), overHistogram));
    const auto onTop = [&](const char* after) {
        EXPECT_EQ(rig.host.root->ChildAt(overWaveform, false), vectorscope.get()) << after;
        EXPECT_EQ(rig.host.root->ChildAt(overHistogram, false), vectorscope.get()) << after;
    };
    onTop("made and shown after it");
    histogram->ToggleAttach();
    histogram->ToggleAttach();
    onTop("the histogram floated and docked again");
    CKvMouseEvent press(waveform.get(), EMouseKind::LeftPress, 50, 100);
    (void)waveform->OnEvent(press);
    onTop("a press on the docked waveform");
    rig.page.ToggleScope(EDesktopScope::Histogram);
    rig.page.ToggleScope(EDesktopScope::Histogram);
    onTop("the histogram hidden and shown");
}

TEST(ScopeWindow, ScopesThatStartFloatingAreLaidOutAsAfterAResize) {
    ScopeRig rig;
    rig.store.Set("Vectorscope.Detached", true);
    rig.store.Set("RGBParade.Detached", true);
    CKvImageAnalysis& first = CKvImageAnalysis::FirstInstance();
    first.SetVectorscopeSize(1);
    first.SetWaveformSize(1, 1);
    auto vectorscope = rig.Make<CKvVectorscopeWindow>();
    auto waveform = rig.Make<CKvWaveformWindow>();
    ASSERT_TRUE(vectorscope->IsFloating());
    ASSERT_TRUE(waveform->IsFloating());
    // The stored rects do not change on the way onto the screen: showing them must be enough.
    vectorscope->SetVisible(true);
    waveform->SetVisible(true);
    EXPECT_EQ(first.GetVectorscopeSize(), std::uint32_t(vectorscope->GetScopeSize()));
    EXPECT_EQ(first.GetVectorscopeSize(), 240u - 18u - 16u) << "(500, 20, 740, 260) floating: the height decides";
    // (220, 20, 500, 260) floating: 280 - 16 - 30 wide and 240 - 16 - 40 high.
    EXPECT_EQ(first.GetWaveform().width, 234u);
    EXPECT_EQ(first.GetWaveform().height, 184u);
    vectorscope->SetVisible(false);
    waveform->SetVisible(false);

    rig.store.Set("Histogram.Detached", true);
    auto histogram = rig.Make<CKvHistogramWindow>();
    ASSERT_TRUE(histogram->IsFloating());
    ASSERT_EQ(histogram->Height(), 240) << "(20, 20, 220, 260)";
    EXPECT_EQ(histogram->GetCumulativeToggle().GetRect(), (CKvRect{5, 223, 20, 238}))
        << "the count-scale toggle in the lower left corner, as after any resize, not over the plot's top";
}

TEST(ScopeWindow, TheHistogramTakesANewUserRangeAndTheParadeItsColoursWhileTheyLive) {
    ScopeRig rig;
    (void)rig.AddTimeline(1, false);
    auto histogram = rig.Make<CKvHistogramWindow>();
    histogram->SetGeometry({0, 0, 210, 367}, false);
    histogram->SetVisible(true);
    histogram->Render(true);
    // A plot 200 x 340: 300 rows, 279 a unit, 10 up. 95 / 1023 and 685 / 1023 fall on rows 35 and 196.
    ASSERT_EQ(histogram->GetPlot().rows, 300u);
    EXPECT_EQ(histogram->GetPlot().userMinRow, 35u);
    EXPECT_EQ(histogram->GetPlot().userMaxRow, 196u);
    // What the options dialog writes: 8-bit codes 64 and 191, which are 0.251 and 0.749.
    rig.store.Set("Histogram.ValueBits", std::uint64_t{8});
    rig.store.Set("Histogram.UserMin", 191.0);
    rig.store.Set("Histogram.UserMax", 64.0);
    histogram->Render(true);
    EXPECT_EQ(histogram->GetPlot().userMinRow, 80u);
    EXPECT_EQ(histogram->GetPlot().userMaxRow, 218u);
    histogram->SetVisible(false);

    // A red-only picture traces the left band of the parade: red, or white once the options dialog says so.
    auto waveform = rig.Make<CKvWaveformWindow>();
    waveform->SetGeometry({0, 0, 300, 260}, false);
    waveform->SetVisible(true);
    auto picture = CKvImageBuffer::Create(
        64, 8, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    for (std::uint32_t y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<float*>(picture->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < 64; ++x) {
            row[3 * x] = 0.5f;
            row[3 * x + 1] = row[3 * x + 2] = 0.0f;  // a new picture's samples are whatever its memory held
        }
    }
    CKvImageAnalysis::FirstInstance().Analyse(*picture, {});
    const auto traced = [&](bool white) {
        waveform->Render(true);
        int count = 0;
        for (int y = 40; y < 240; ++y)
            for (int x = 40; x < 110; ++x) {
                const std::uint32_t p = PixelHost::PixelOf(*waveform, x, y);
                int high = 0;
                for (int shift = 0; shift < 24; shift += 8) high += ((p >> shift) & 0xff) > 100;
                count += high == (white ? 3 : 1);
            }
        return count;
    };
    EXPECT_GT(traced(false), 20);
    EXPECT_EQ(traced(true), 0);
    rig.store.Set("Waveform.ShowWhite", true);
    EXPECT_GT(traced(true), 20);
    EXPECT_EQ(traced(false), 0);
    waveform->SetVisible(false);
}

TEST(HistogramWindow, UserLabelsGoWhereTheyHaveRoom) {
    // Rows of the two markers, the plot's bottom edge and the window's height; then where the labels' edges lie.
    const struct {
        std::uint32_t minRow, maxRow;
        std::int32_t height;
        bool shown;
        std::int32_t maxY, minY;
        bool maxBelow, minBelow;
    } cases[] = {
        {35, 196, 367, true, 367 - 196 - 21, 367 - 35 - 21, false, false},  // room above the upper marker
        {35, 196, 240, true, 367 - 196 - 18, 367 - 35 - 21, true, false},   // upper label below; still 145 apart
        {35, 60, 100, true, 367 - 60 - 18, 367 - 35 - 18, true, true},      // 25 apart, the lower above 16
        {10, 35, 70, false, 0, 0, false, false},                            // 25 apart, the lower too low
        {200, 205, 240, false, 0, 0, false, false},                         // 5 apart near the top
    };
    for (const auto& c : cases) {
        const auto labels = CKvHistogramWindow::PlaceUserLabels(c.minRow, c.maxRow, 367, c.height);
        EXPECT_EQ(labels.shown, c.shown) << c.minRow << "-" << c.maxRow << " in " << c.height;
        if (!c.shown) continue;
        EXPECT_EQ(labels.maxY, c.maxY) << c.minRow << "-" << c.maxRow;
        EXPECT_EQ(labels.minY, c.minY) << c.minRow << "-" << c.maxRow;
        EXPECT_EQ(labels.maxBelow, c.maxBelow) << c.minRow << "-" << c.maxRow;
        EXPECT_EQ(labels.minBelow, c.minBelow) << c.minRow << "-" << c.maxRow;
    }
}

}  // namespace
