// The display's model without drawing: layout rectangles by hand calculation, hit testing, the redraw rules and
// the refresh timing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "composition/ScreenLayout.h"
#include "core/Clock.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Framing.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/DisplayBlitter.h"
#include "playback/display/RefreshTiming.h"
#include "raster/RasterFixtures.h"
#include "raster/UIResources.h"
#include "support/TempFolder.h"
#include "support/TestCompositionSource.h"
#include "ui/core/WindowContainer.h"

namespace {

/// A display that draws nothing and records what the base asked of it.
class RecordingDisplay final : public CKvDisplayBlitter {
public:
    bool Initialize(IKvDisplayWindow*) override { return true; }
    bool AttachSecondaryDisplay(IKvDisplayWindow*) override { return true; }
    bool IsDisplayUsable() const override { return true; }
    std::uint32_t GetStereoMode() const override { return stereoMode; }

    std::unique_ptr<CKvPainterSurface> CreatePainter(const CKvRect& rect, bool visible) override {
        ++painters;
        return CKvDisplayBlitter::CreatePainter(rect, visible);
    }

    bool IsSdiRunning() const override { return sdiRunning; }

    CKvSize size{1920, 1080};
    std::uint32_t stereoMode = 0;
    bool sdiRunning = false;
    std::vector<std::string> calls;
    std::function<void()> onDrawView;  ///< what the annotation drawing would do while a view is drawn
    int painters = 0;

protected:
    void UpdateClientSizes() override { SetClientSizes(size, {}, false); }
    void DrawView(std::uint32_t view) override {
        calls.push_back("view " + std::to_string(view));
        if (onDrawView) onDrawView();
    }
    void DrawSplitViews() override { calls.push_back("split"); }
    void Present() override { calls.push_back("present"); }
};

/// A display of one cell, which shows the playhead of `source`.
struct OneViewDisplay {
    OneViewDisplay() {
        layout.SetPlayheadCount(1, false);
        display.SetLayout(&layout);
    }
    CKvScreenLayout layout;
    CTestCompositionSource source;
    RecordingDisplay display;  // last: it borrows the two above
};

std::unique_ptr<CKvImageBuffer> Image(std::uint32_t width, std::uint32_t height) {
    return CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true));
}

TEST(DisplayLayout, DirectImagesAreCentredZoomedAndPanned) {
    RecordingDisplay display;
    auto image = Image(1000, 500);
    CKvFrameBuffer* images[] = {image.get()};
    const struct Case {
        double zoom;
        std::int32_t panX, panY;
        CKvRect expected;  // x0 = (1920 - 1000 zoom) / 2 + panX; y0 = (1080 - 500 zoom) / 2 - panY
    } cases[] = {{1, 0, 0, {460, 290, 1460, 790}},
                 {2, 0, 0, {-40, 40, 1960, 1040}},
                 {0.5, 10, 20, {710 + 10, 415 - 20, 1220, 665 - 20}},
                 {1, 0, -5, {460, 295, 1460, 795}}};
    for (const Case& c : cases) {
        display.SetViewImages(images, 1);
        display.SetViewTransform(false, false, c.zoom, c.zoom, c.panX, c.panY, false);
        display.UpdateLayout();
        EXPECT_EQ(display.GetView(0).viewRect, c.expected) << c.zoom << " " << c.panX << "," << c.panY;
    }
}

TEST(DisplayLayout, RenderSizeStereoAndEmptyViews) {
    RecordingDisplay display;
    auto half = Image(1920, 1080);
    half->GetMetadata().Add("Internal.RenderSize", "HALFW");
    CKvFrameBuffer* images[] = {half.get(), nullptr};
    display.SetViewImages(images, 2);
    display.UpdateLayout();
    EXPECT_EQ(display.GetView(0).viewRect.Width(), 960) << "halfw, whatever its case";
    EXPECT_EQ(display.GetView(1).viewRect, CKvRect{}) << "an empty view has no rectangles";

    auto full = Image(1920, 1080);
    CKvFrameBuffer* one[] = {full.get()};
    display.stereoMode = 7;
    display.SetViewImages(one, 1);
    display.UpdateLayout();
    EXPECT_EQ(display.GetView(0).viewRect.Height(), 1440) << "(1080 - 360) x 2";
}

// The status bar names the size of the picture shown. A playhead past the timeline's last clip shows a
// composition without an input, whose stand-in picture is one pixel: it reads as the full frame it is fitted as.
TEST(DisplayLayout, AViewNamesTheSizeOfThePictureItStandsFor) {
    OneViewDisplay one;
    RecordingDisplay& display = one.display;
    CTestCompositionSource& source = one.source;
    auto picture = Image(2048, 858);
    source.inputs = {{"A", picture.get()}};
    const struct {
        const char* composition;
        CKvSize size;
    } cases[] = {{"A", {2048, 858}}, {"*rgb", {1920, 1080}}, {"", {1920, 1080}}, {"B", {0, 0}}};
    for (const auto& c : cases) {
        source.composition = CKvString(c.composition);
        display.SetViewSources({&source});
        display.UpdateLayout();
        EXPECT_EQ(display.GetViewImageSize(0), c.size) << c.composition;
        if (c.size.width > 0) {
            EXPECT_GT(display.GetView(0).viewRect.Width(), 1) << c.composition;
        }
    }
    EXPECT_EQ(display.GetViewImageSize(CKvDisplayBlitter::kViewCount), (CKvSize{}));
}

TEST(DisplayLayout, TheStoredChannelSettingsMoveAndScaleTheirView) {
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.Set("Application.Channels.Channel0.OffsetX", 10);
    settings.Set("Application.Channels.Channel0.OffsetY", -20);
    settings.Set("Application.Channels.Channel0.ScaleX", 0.5);
    RecordingDisplay display;
    auto image = Image(1000, 500);
    CKvFrameBuffer* images[] = {image.get(), image.get()};
    display.SetViewImages(images, 1);
    display.ReadChannelSettings(settings);
    display.UpdateLayout();
    // Centred at (960, 540), 500 x 500 about (970, 520).
    EXPECT_EQ(display.GetView(0).viewRect, (CKvRect{720, 270, 1220, 770}));
    settings.Set("Application.Channels.Channel0.OffsetX", 0);
    settings.Set("Application.Channels.Channel0.OffsetY", 0);
    settings.Set("Application.Channels.Channel0.ScaleX", 1.0);
}

TEST(DisplayLayout, PixelAspectAndFramingSizeTheView) {
    RecordingDisplay display;
    CKvScreenLayout layout;
    layout.SetPlayheadCount(1, false);
    display.SetLayout(&layout);
    auto anamorphic = Image(1000, 800);
    anamorphic->Attributes().hasPixelAspect = true;
    anamorphic->Attributes().pixelAspectX = 2.0;
    CTestCompositionSource source;
    source.inputs = {{"A", anamorphic.get()}};
    source.composition = "A";
    display.SetViewSources({&source});
    display.UpdateLayout();
    EXPECT_EQ(display.GetView(0).viewRect.Width(), 2000);
    EXPECT_EQ(display.GetView(0).viewRect.Height(), 800);
    // A frame without an aspect of its own takes the framing's.
    anamorphic->Attributes().hasPixelAspect = false;
    const CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    framing->pixelAspectX = 0.5;
    source.framing = framing.Get();
    display.SetViewSources({&source});
    display.UpdateLayout();
    EXPECT_EQ(display.GetView(0).pictureSize, (CKvSize{500, 800}));
    EXPECT_EQ(display.GetView(0).viewRect.Width(), 500);
}

TEST(DisplayLayout, AFramingsOutputFrameCropAndPictureMapOntoTheScreen) {
    // An 800 x 600 picture on the 1920 x 1080 screen. The output frame is the view; by hand:
    // x0 = (1920 - zoomed width) / 2, y0 = (1080 - zoomed height) / 2, then the framing's rectangles scaled by the
    // zoom from the output frame's origin.
    using enum CKvFraming::EFit;
    const struct Case {
        const char *crop, *output;
        CKvFraming::EFit fit;
        double zoom;
        CKvRect view, framed, picture;
        CKvPoint framedCorner;  // the picture pixel under the framed part's top-left corner
    } cases[] = {
        // Cropped to 800 x 450 and fitted inside 800 x 600: letterboxed, 75 lines above and below.
        {"T75 B75",
         "W800 H600",
         Inside,
         1,
         {560, 240, 1360, 840},
         {560, 315, 1360, 765},
         {560, 240, 1360, 840},
         {0, 75}},
        // Half size: the origin moves by round(-37.5) = -37 lines, so the corner is line 2 x 37 = 74.
        {"T75 B75",
         "W800 H600",
         Inside,
         0.5,
         {760, 390, 1160, 690},
         {760, 427, 1160, 652},
         {760, 390, 1160, 690},
         {0, 74}},
        // Uncropped and filling an 800 x 450 output: the picture runs 75 lines past the frame's edges.
        {"", "W800 H450", Outside, 1, {560, 315, 1360, 765}, {560, 240, 1360, 840}, {560, 240, 1360, 840}, {0, 0}},
        // Cropped to a centred 600 x 600 without an output size: the frame is the crop, the picture around it.
        {"L100 R100", "", Crop, 1, {660, 240, 1260, 840}, {660, 240, 1260, 840}, {560, 240, 1360, 840}, {100, 0}},
    };
    OneViewDisplay one;
    RecordingDisplay& display = one.display;
    CTestCompositionSource& source = one.source;
    auto image = Image(800, 600);
    source.inputs = {{"A", image.get()}};
    source.composition = "A";
    for (const Case& c : cases) {
        const CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
        framing->enabled = true;
        framing->fit = c.fit;
        if (*c.crop) {
            ASSERT_TRUE(framing->crop.Parse(CKvString(c.crop)));
        }
        if (*c.output) {
            ASSERT_TRUE(framing->outputSize.Parse(CKvString(c.output)));
        }
        source.framing = framing.Get();
        display.SetViewSources({&source});
        display.SetViewTransform(false, false, c.zoom, c.zoom, 0, 0, false);
        display.UpdateLayout();
        const CKvDisplayBlitter::View& view = display.GetView(0);
        EXPECT_EQ(view.viewRect, c.view) << c.crop << " " << c.output << " zoom " << c.zoom;
        EXPECT_EQ(view.cropRect, c.framed) << c.crop << " " << c.output << " zoom " << c.zoom;
        EXPECT_EQ(view.scaledRect, c.picture) << c.crop << " " << c.output << " zoom " << c.zoom;
        // The editors' points map through the whole picture, wherever the frame lies.
        std::int32_t px = -1, py = -1, eye = 0;
        display.HitTest(0, c.framed.left, c.framed.top, &px, &py, &eye);
        EXPECT_EQ((CKvPoint{px, py}), c.framedCorner) << c.crop << " " << c.output << " zoom " << c.zoom;
        EXPECT_EQ(eye, 2);
    }
}

TEST(DisplayLayout, TheWipeSplitFollowsThePositionWithinThePicture) {
    RecordingDisplay display;
    display.size = {1000, 500};
    auto a = Image(1000, 500), b = Image(1000, 500);
    CKvFrameBuffer* images[] = {a.get(), b.get()};
    for (const auto& [wipe, split] : {std::pair{0.5, 500}, std::pair{1.0, 0}, std::pair{0.0, 1000}}) {
        display.SetWipePosition(wipe, 0.5);
        display.SetViewImages(images, 2);
        display.UpdateLayout();
        EXPECT_EQ(display.GetSplit().x, split) << wipe;
    }
    EXPECT_TRUE(display.IsWipeActive());
    EXPECT_TRUE(display.IsSideBySide());
    display.SetPairOverUnder(true);
    EXPECT_TRUE(display.IsOverUnder());
}

TEST(DisplayLayout, DynamicZoomKeepsTheCurrentPictureItsWidthOnScreen) {
    RecordingDisplay display;
    CKvScreenLayout layout;
    layout.SetPlayheadCount(1, false);
    display.SetLayout(&layout);
    display.SetDynamicZoom(1);
    auto narrow = Image(1000, 500), wide = Image(2000, 500);
    CTestCompositionSource source;
    source.inputs = {{"A", narrow.get()}, {"B", wide.get()}};
    source.composition = "A";
    display.SetViewSources({&source});
    display.UpdateLayout();
    EXPECT_EQ(display.GetView(0).viewRect.Width(), 1000);
    source.composition = "B";
    display.SetViewSources({&source});
    display.UpdateLayout();
    EXPECT_DOUBLE_EQ(display.GetZoomX(), 0.5);
    EXPECT_EQ(display.GetView(0).viewRect.Width(), 1000);
}

TEST(DisplayLayout, HitTestMapsToPixelsMirroredAndByEye) {
    RecordingDisplay display;
    auto image = Image(1000, 500);
    CKvFrameBuffer* images[] = {image.get()};
    display.SetViewImages(images, 1);
    display.UpdateLayout();  // at (460, 290)
    std::int32_t px = -1, py = -1, eye = -1;
    display.HitTest(0, 460 + 250, 290 + 100, &px, &py, &eye);
    EXPECT_EQ(std::tuple(px, py, eye), std::tuple(250, 100, 2)) << "no layout: inside, no split";
    CKvScreenLayout layout;
    display.SetLayout(&layout);
    display.SetViewImages(images, 1);
    display.HitTest(0, 460 + 250, 290 + 100, &px, &py, &eye);
    EXPECT_EQ(eye, 2) << "no split";
    display.SetViewTransform(true, false, 1, 1, 0, 0, false);
    display.HitTest(0, 460, 290, &px, &py, &eye);
    EXPECT_EQ(px, 999) << "mirrored: the leftmost column is the last pixel";
    display.HitTest(0, 100, 100, &px, &py, &eye);
    EXPECT_EQ(eye, 0) << "outside the picture";
}

TEST(DisplayLayout, RedrawsOnlyWhatChangedAndNeverSpins) {
    RecordingDisplay display;
    CKvScreenLayout layout;
    layout.SetPlayheadCount(2, false);
    layout.SetHCells(1);
    layout.SetVCells(1);
    display.SetLayout(&layout);
    auto image = Image(100, 100);
    CTestCompositionSource shown, hidden, missing;
    shown.inputs = {{"A", image.get()}};
    shown.composition = "A";
    missing.composition = "X|*grading1";  // an input the source does not have
    // One cell: the second source is shown nowhere.
    display.SetViewSources({&shown, &hidden});
    display.Update(false);
    EXPECT_EQ(display.calls, (std::vector<std::string>{"view 0", "present"}));
    display.calls.clear();
    EXPECT_FALSE(display.Update(false));
    EXPECT_TRUE(display.calls.empty()) << "nothing changed, nothing drawn";
    display.SetWipePosition(0.5 + 1e-10, 0.5);
    display.SetViewParameter(0, 1 + 1e-10, 1);
    display.SetViewTransform(false, false, 1 + 1e-10, 1, 0, 0, false);
    EXPECT_FALSE(display.IsPictureDirty()) << "changes of at most 1e-9 are none";
    // A missing picture shows the placeholder: no view is drawn, the frame is still presented.
    display.SetViewSources({&missing});
    display.Update(false);
    EXPECT_EQ(display.calls, (std::vector<std::string>{"present"}));
    EXPECT_TRUE(display.IsPlaceholder(display.GetView(0).image));
    display.calls.clear();
    display.size = {1280, 720};
    display.Update(false);
    EXPECT_EQ(display.calls, (std::vector<std::string>{"present"})) << "a resized window lays out and draws again";
    EXPECT_GE(display.GetPictureRate(), 1) << "the picture just drawn counts";
    EXPECT_FALSE(display.SetStereoMode(1)) << "the base shows mono only";
    EXPECT_TRUE(display.SetStereoMode(0));
}

class ManualClock final : public CKvClock {
public:
    std::uint64_t Now() override { return now; }
    std::uint64_t now = 1'000'000'000;
};

/// Asks for the board's queue to come first, as the player does while it plays onto SDI.
class PriorityListener final : public CKvDisplayListener {
public:
    using CKvDisplayListener::CKvDisplayListener;
    bool WantsSdiPriority() override { return wants; }
    bool wants = true;
};

TEST(DisplayLayout, WhileTheBoardIsFedTheWindowsWaitAtMost100msAndTheRatesCountTheLastSecond) {
    RecordingDisplay display;
    display.sdiRunning = true;
    ManualClock clock;
    display.GetRefreshTiming().SetClock(&clock);
    CKvWindowContainer root(nullptr);
    display.SetRootContainer(&root);
    PriorityListener player(display);
    auto image = Image(100, 100);
    CKvFrameBuffer* images[] = {image.get()};
    const auto tick = [&](std::uint64_t ms) {
        clock.now += ms * 1'000'000;
        root.RequestRecompose();  // the interface changed too
        display.SetViewImages(images, 1);
        display.Update(true);
    };
    tick(0);
    EXPECT_EQ(display.GetUiRate(), 1) << "the first composition is never held back";
    tick(50);
    EXPECT_EQ(display.GetPictureRate(), 2);
    EXPECT_EQ(display.GetUiRate(), 1) << "composed 50 ms ago: the picture goes out alone";
    tick(51);
    EXPECT_EQ(display.GetUiRate(), 2) << "101 ms since the last composition";
    player.wants = false;
    tick(10);
    EXPECT_EQ(display.GetUiRate(), 3) << "without the request the windows go with every picture";
    EXPECT_EQ(display.GetPictureRate(), 4);
    // Nothing drawn for a second: no rate, whatever was drawn before.
    clock.now += 1'000'000'000;
    EXPECT_EQ(display.GetPictureRate(), 0);
    EXPECT_EQ(display.GetUiRate(), 0);
}

TEST(DisplayLayout, NoteLabelsAreRenderedOncePerLookAndDropWhenNotAskedFor) {
    TempFolder folder;
    BundleBuilder bundle;
    bundle.Image("NoteArrow", 1, 1, 4, std::string("\x10\x20\x30\xFF", 4));
    folder.WriteFile("Resources.kvf", bundle.Bytes());
    CKvUIResources resources(folder.File("Resources.kvf").c_str());
    RecordingDisplay display;
    auto image = Image(100, 100);
    CKvFrameBuffer* images[] = {image.get()};
    const CKvRect area{0, 0, 1920, 1080};
    std::vector<std::pair<const char*, std::uint32_t>> notes;
    display.onDrawView = [&] {
        for (const auto& [text, size] : notes)
            display.AddNoteLabel(10, 10, area, 5, 5, text, size, 0xFFFFFFFF, 0, 0, false, 0);
    };
    const auto frame = [&](std::vector<std::pair<const char*, std::uint32_t>> shown) {
        notes = std::move(shown);
        display.SetViewImages(images, 1);
        display.MarkPictureDirty();
        display.Update(false);
    };
    frame({{"note", 20}});
    EXPECT_EQ(display.GetNoteLabelCount(), 0u) << "no resources, no labels";
    display.SetUIResources(&resources);
    frame({{"note", 20}, {"big", 200}});
    ASSERT_EQ(display.GetNoteLabelCount(), 2u);
    EXPECT_EQ(display.painters, 2);
    frame({{"note", 20}, {"big", 120}});  // 200 was keyed as 120: both are reused
    EXPECT_EQ(display.GetNoteLabelCount(), 2u);
    EXPECT_EQ(display.painters, 2) << "nothing rendered again";
    frame({{"note", 20}});
    EXPECT_EQ(display.GetNoteLabelCount(), 1u);
    EXPECT_EQ(display.GetCachedNoteLabelCount(), 0u) << "the label not asked for went at the frame's end";
    frame({{"note", 20}, {"big", 120}});
    EXPECT_EQ(display.painters, 3) << "a dropped label is rendered anew";
}

TEST(RefreshTiming, DevicesRatesAndAlignment) {
    ManualClock clock;
    CKvRefreshTiming timing(&clock);
    EXPECT_EQ(timing.GetSyncDeviceIds(), "OpenGL");
    EXPECT_EQ(timing.AlignToRefresh(123, 10), 123u) << "not measured";
    timing.BuildSyncDeviceList(59.94);
    EXPECT_EQ(timing.GetSyncDeviceIds(), "OpenGL,Internal");
    EXPECT_EQ(timing.GetCurrentSyncDeviceId(), "OpenGL");
    EXPECT_DOUBLE_EQ(timing.GetRate(), 59.9) << "rounded to 0.1 Hz";
    timing.SetSyncRounding(1000);
    EXPECT_DOUBLE_EQ(timing.GetRate(), 59.94);
    EXPECT_FALSE(timing.SelectSyncDevice("Nothing"));
    EXPECT_TRUE(timing.SelectSyncDevice("opengl"));

    // 24 frames a second on 60 Hz last 2.5 periods.
    timing.SetScreenRate(60);
    timing.SetSyncRounding(10);
    EXPECT_EQ(timing.FrameDurationForRate(24), 25u * timing.GetPeriod() / 10);
    // The next boundary after the last present, by hand: phase 1e9, period 16666667.
    timing.NotePresented(1'000'000'000);
    clock.now = 1'000'000'000 + 20'000'000;
    EXPECT_EQ(timing.AlignToRefresh(0, 1), 2 * 16'666'667u - 20'000'000u);
    timing.WaitForRefresh();
    EXPECT_EQ(timing.GetNextPresentTime(), 1'000'000'000u + 2 * 16'666'667u);

    for (const auto& [given, stored] : {std::pair{12.0, 24.0}, std::pair{7.0, 21.0}, std::pair{30.0, 30.0}}) {
        timing.SetFallbackRate(given);
        EXPECT_DOUBLE_EQ(timing.GetFallbackRate(), stored) << given;
    }
    EXPECT_TRUE(timing.SelectSyncDevice("Internal"));
    EXPECT_DOUBLE_EQ(timing.GetRate(), 30.0) << "the internal timer runs at the fallback rate";
    EXPECT_EQ(timing.AlignToRefresh(5, 1), 5u);
}

TEST(RefreshTiming, OnlyTheTimerFollowsThePlaybackRate) {
    ManualClock clock;
    CKvRefreshTiming timing(&clock);
    timing.BuildSyncDeviceList(60);
    bool boardRuns = true;
    timing.SetSdiClock([&](std::uint64_t& phase, std::uint64_t& period) {
        phase = clock.now;
        period = 41'666'666;  // 24 Hz
        return boardRuns;
    });
    timing.ReselectSyncDevice();
    ASSERT_EQ(timing.GetPeriod(), 41'666'666u);
    timing.SetFallbackRate(30);
    EXPECT_EQ(timing.GetPeriod(), 41'666'666u) << "the board keeps its time";
    EXPECT_DOUBLE_EQ(timing.GetRate(), 24.0);
    boardRuns = false;
    timing.ReselectSyncDevice();
    timing.SetFallbackRate(25);
    EXPECT_EQ(timing.GetPeriod(), 16'666'667u) << "so does the screen";
    // A screen that gives no rate runs on the timer, which does follow.
    timing.SetScreenRate(0);
    EXPECT_EQ(timing.GetPeriod(), 40'000'000u);
    timing.SetFallbackRate(50);
    EXPECT_EQ(timing.GetPeriod(), 20'000'000u);
}

}  // namespace
