// The OpenGL display drawn through Mesa on a pbuffer and read back: two playheads side by side and in a wipe, the
// stereo modes and SDI streams, and the marks, notes and second display drawn over the picture.
#include <gtest/gtest.h>

#include "DisplayHost.h"
#include "OpenGLBlitterFixture.h"
#include "ui/core/Window.h"

using namespace blitter_test;

namespace {

TEST_F(OpenGLBlitter, TwoPlayheadsSideBySideAndInAWipe) {
    const std::vector<std::uint32_t> reds(8, kRed), blues(8, kBlue);
    auto a = Picture(4, 2, reds), b = Picture(4, 2, blues);
    CTestCompositionSource first, second;
    first.inputs = {{"A", a.get()}};
    first.composition = "A";
    second.inputs = {{"B", b.get()}};
    second.composition = "B";
    m_layout.SetPlayheadCount(2, false);
    m_layout.SetHCells(2);
    m_layout.SetVCells(1);
    m_layout.SetCellPlayhead(0, 0);
    m_layout.SetCellPlayhead(1, 1);
    m_blitter.SetLayout(&m_layout);

    // A grid: two 4-pixel columns centred, (12 - 8) / 2 = 2 from the left.
    m_blitter.SetViewSources({&first, &second});
    m_blitter.Update(false);
    auto frame = Frame();
    EXPECT_EQ(frame, Expected(*b, blues, {6, 2, 10, 4}, false, false, Expected(*a, reds, {2, 2, 6, 4}))) << Text(frame);

    // A wipe: both centred at (4, 2); the split at x0 + (1 - wipe) x 4.
    m_layout.SetSplit(CKvScreenLayout::ESplit::Wipe);
    m_blitter.SetLayout(&m_layout);  // as the player hands over a changed layout
    for (const auto& [wipe, split] : {std::pair{0.5, 6}, std::pair{0.25, 7}, std::pair{1.0, 4}}) {
        m_blitter.SetWipePosition(wipe, 0.5);
        m_blitter.SetViewSources({&first, &second});
        m_blitter.Update(false);
        EXPECT_TRUE(m_blitter.IsWipeActive());
        frame = Frame();
        EXPECT_EQ(frame, Expected(*b, blues, {split, 2, 8, 4}, false, false, Expected(*a, reds, {4, 2, split, 4})))
            << "wipe " << wipe << Text(frame);
    }
    // Swapped sides: the second playhead on the left.
    m_blitter.SetViewTransform(false, false, 1, 1, 0, 0, true);
    m_blitter.SetWipePosition(0.5, 0.5);
    m_blitter.Update(false);
    frame = Frame();
    EXPECT_EQ(frame, Expected(*a, reds, {6, 2, 8, 4}, false, false, Expected(*b, blues, {4, 2, 6, 4}))) << Text(frame);

    // A blend: the second playhead is drawn over the first at half strength, its term added once whatever its case.
    m_blitter.SetViewTransform(false, false, 1, 1, 0, 0, false);
    m_layout.SetSplit(CKvScreenLayout::ESplit::Blend);
    m_blitter.SetLayout(&m_layout);
    for (const char* composition : {"B", "B|*BlendBG 0.5"}) {
        second.composition = composition;
        m_blitter.SetViewSources({&first, &second});
        m_blitter.Update(false);
        ASSERT_EQ(m_blitter.GetLastPipelines().size(), 2u);
        EXPECT_EQ(m_blitter.GetLastPipelines()[0], "A");
        EXPECT_TRUE(m_blitter.GetLastPipelines()[1].EqualsNoCase("B|*blendbg 0.5")) << composition;
        const std::uint32_t mixed = Frame()[std::size_t(3 * kWidth + 5)];
        EXPECT_NEAR(double(mixed & 0xFF), 128, 2) << composition;
        EXPECT_NEAR(double(mixed >> 16 & 0xFF), 128, 2) << composition;
    }
}

TEST_F(OpenGLBlitter, EachStereoModeBuildsItsPipelines) {
    const struct Case {
        std::uint32_t mode;
        bool swapEyes;
        std::vector<const char*> pipelines;
    } cases[] = {
        {0, false, {"L"}},
        {1, false, {"L|*anaglyphred", "R|*anaglyphcyan"}},
        {1, true, {"R|*anaglyphred", "L|*anaglyphcyan"}},
        // The interleaved modes lay the second eye over the first by the window's pixels, after the scaling.
        {3, false, {"L", "R"}},
        {4, false, {"L", "R"}},
        {5, false, {"L", "R"}},
        {6, false, {"L|*noop", "R|*blendbg 0.5"}},
        {8, false, {"L|*diffmapbg", "R|*diffmapfg"}},
        {10, false, {"L", "R"}},
        {12, false, {"L"}},
        {13, false, {"R"}},
    };
    const std::vector<std::uint32_t> reds(8, kRed), blues(8, kBlue);
    auto left = Picture(4, 2, reds), right = Picture(4, 2, blues);
    StereoSource source;
    source.left = left.get();
    source.right = right.get();
    for (const Case& c : cases) {
        CKvEnvironment::Instance().GetUserSettings().Set("Application.OpenGLBlitter.SwapStereoEyes", c.swapEyes);
        CKvOpenGLBlitter blitter{c.mode > 10 ? 0 : c.mode};  // quad-buffer stereo only when made for it
        ASSERT_TRUE(blitter.Initialize(&m_window));
        ASSERT_TRUE(blitter.SetStereoMode(c.mode));
        blitter.SetBackColour(kBlack);
        blitter.SetLayout(&m_layout);
        blitter.SetViewSources({&source});
        blitter.Update(true);
        std::vector<CKvString> expected(c.pipelines.begin(), c.pipelines.end());
        EXPECT_EQ(blitter.GetLastPipelines(), expected) << "mode " << c.mode << " swap " << c.swapEyes;
        const auto frame = Frame();
        const std::uint32_t at = frame[std::size_t(3 * kWidth + 5)];
        if (c.mode == 12 || c.mode == 0) {
            EXPECT_EQ(at, Rgb(kRed)) << c.mode;
        }
        if (c.mode == 13) {
            EXPECT_EQ(at, Rgb(kBlue)) << c.mode;
        }
        if (c.mode == 10) {
            // Each eye in its half of the window, squeezed to half the width: (4, 2, 8, 4) becomes (2, 2, 4, 4).
            EXPECT_EQ(frame, Expected(*right, blues, {8, 2, 10, 4}, false, false, Expected(*left, reds, {2, 2, 4, 4})))
                << Text(frame);
        }
    }
    CKvEnvironment::Instance().GetUserSettings().Set("Application.OpenGLBlitter.SwapStereoEyes", false);
}

TEST_F(OpenGLBlitter, InterleavedStereoModesAlternateTheEyesByTheWindowsPixelsAtAnyZoom) {
    const std::vector<std::uint32_t> reds(8, kRed), blues(8, kBlue);
    auto left = Picture(4, 2, reds), right = Picture(4, 2, blues);
    StereoSource source;
    source.left = left.get();
    source.right = right.get();
    // The second eye where column plus row is even, on the odd rows or on the odd columns, counted from the
    // window's top left pixel, 0.
    const struct {
        std::uint32_t mode;
        bool byColumn, byRow;  // what changes the eye from one window pixel to the next
        std::uint32_t atTopLeft;
    } cases[] = {{3, true, true, kBlue}, {4, false, true, kRed}, {5, true, false, kRed}};
    for (const auto& c : cases) {
        CKvOpenGLBlitter blitter{c.mode};
        ASSERT_TRUE(blitter.Initialize(&m_window));
        ASSERT_TRUE(blitter.SetStereoMode(c.mode));
        blitter.SetBackColour(kBlack);
        blitter.SetLayout(&m_layout);
        blitter.SetViewSources({&source});
        // At 1:1 the picture covers (4, 2, 8, 4), at 2:1 (2, 1, 10, 5), at 3:1 the whole window.
        std::vector<std::vector<std::uint32_t>> frames;
        for (const double zoom : {1.0, 2.0, 3.0}) {
            blitter.SetViewTransform(false, false, zoom, zoom, 0, 0, false);
            blitter.Update(true);
            frames.push_back(Frame());
        }
        const CKvRect covered[] = {{4, 2, 8, 4}, {2, 1, 10, 5}, {0, 0, kWidth, kHeight}};
        for (std::size_t z = 0; z < frames.size(); ++z) {
            const auto& frame = frames[z];
            const CKvRect& rect = covered[z];
            const std::uint32_t origin = frame[std::size_t(rect.top * kWidth + rect.left)];
            ASSERT_TRUE(origin == Rgb(kRed) || origin == Rgb(kBlue)) << "mode " << c.mode << Text(frame);
            for (std::int32_t y = rect.top; y < rect.bottom; ++y)
                for (std::int32_t x = rect.left; x < rect.right; ++x) {
                    const bool other = ((c.byColumn ? x - rect.left : 0) + (c.byRow ? y - rect.top : 0)) % 2 != 0;
                    const std::uint32_t wanted = other == (origin == Rgb(kRed)) ? Rgb(kBlue) : Rgb(kRed);
                    ASSERT_EQ(frame[std::size_t(y * kWidth + x)], wanted)
                        << "mode " << c.mode << " zoom " << z + 1 << " at " << x << "," << y << Text(frame);
                }
            if (z == 2) {
                EXPECT_EQ(origin, Rgb(c.atTopLeft)) << "mode " << c.mode << Text(frame);
            }
            // The eye of a window pixel does not depend on the zoom.
            for (std::int32_t y = 2; y < 4; ++y)
                for (std::int32_t x = 4; x < 8; ++x)
                    EXPECT_EQ(frame[std::size_t(y * kWidth + x)], frames[0][std::size_t(y * kWidth + x)])
                        << "mode " << c.mode << " zoom " << z + 1 << " at " << x << "," << y;
        }
    }
}

TEST_F(OpenGLBlitter, SdiDualSendsEachEyeDownAStreamOfItsOwnAndOtherwiseCopiesTheFirst) {
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.Set("Application.OpenGLBlitter.SDI.Enable", true);
    settings.Set("Application.OpenGLBlitter.SDI.SignalFormat", 22);  // 720p 24
    settings.Set("Application.OpenGLBlitter.SDI.DataFormat", 12);    // dual link
    const std::vector<std::uint32_t> reds(8, kRed), blues(8, kBlue);
    auto left = Picture(4, 2, reds), right = Picture(4, 2, blues);
    StereoSource stereo;
    stereo.left = left.get();
    stereo.right = right.get();
    const std::uint32_t red = Rgb(kRed), blue = Rgb(kBlue), topLeft = Rgb(m_colours[0]);
    // Under the dual link the passes draw the eyes without the mode's terms, the first stream taking the eye
    // that the swap would otherwise put second; the modes from the blend on compose one picture for both.
    const struct Case {
        std::uint32_t mode;
        bool stereoSource;
        std::vector<const char*> pipelines;
        std::uint32_t first, second;
    } cases[] = {
        {0, true, {"R", "L"}, blue, red},
        {1, true, {"R", "L"}, blue, red},
        {0, false, {"A", "A"}, topLeft, topLeft},
        {6, true, {"L|*noop", "R|*blendbg 0.5"}, 0, 0},
        {12, true, {"L"}, red, red},
    };
    for (const Case& c : cases) {
        CKvOpenGLBlitter blitter{c.mode > 10 ? 0 : c.mode};
        auto device = std::make_unique<CSoftwareSdiBoard>();
        CSoftwareSdiBoard& board = *device;
        // The picture's top-left pixel, centred in 1280 x 720: column 638, row 359 from the top, 360 of the
        // board's, which count from the bottom.
        board.probes = {{638, 360}};
        blitter.SetSdiDevice(std::move(device));
        ASSERT_TRUE(blitter.Initialize(&m_window));
        ASSERT_TRUE(blitter.IsSdiRunning());
        ASSERT_TRUE(blitter.GetSdiOutput()->HasSecondStream());
        ASSERT_TRUE(blitter.SetStereoMode(c.mode));
        EXPECT_TRUE(blitter.NeedsTwoEyes(true)) << "a dual link wants both eyes in every mode";
        blitter.SetBackColour(kBlack);
        blitter.SetLayout(&m_layout);
        blitter.SetViewSources({c.stereoSource ? static_cast<IKvCompositionSource*>(&stereo) : &m_source});
        blitter.Update(true);
        std::vector<CKvString> expected(c.pipelines.begin(), c.pipelines.end());
        EXPECT_EQ(blitter.GetLastPipelines(), expected) << "mode " << c.mode;
        ASSERT_EQ(board.shown.size(), 1u) << c.mode;
        const CSoftwareSdiBoard::Shown& shown = board.shown[0];
        ASSERT_TRUE(shown.dual);
        ASSERT_EQ(shown.probed.size(), 1u);
        ASSERT_EQ(shown.probedSecond.size(), 1u);
        if (c.mode == 6) {
            EXPECT_NE(shown.probed[0], 0u) << "the blended picture";
            EXPECT_EQ(shown.probedSecond[0], shown.probed[0]) << "stream 1 copies stream 0";
        } else {
            EXPECT_EQ(shown.probed[0], c.first) << "mode " << c.mode;
            EXPECT_EQ(shown.probedSecond[0], c.second) << "mode " << c.mode;
        }
    }
    settings.Set("Application.OpenGLBlitter.SDI.Enable", false);
    settings.Set("Application.OpenGLBlitter.SDI.SignalFormat", 12);
    settings.Set("Application.OpenGLBlitter.SDI.DataFormat", 0);
}

/// A black 4 x 2 picture zoomed 8 times in 64 x 48: the view is (16, 16, 48, 32), 8 pixels a picture pixel.
struct ZoomedBlackView {
    explicit ZoomedBlackView(const CKvScreenLayout& layout) {
        ok = window.GetFailure().empty() && blitter.Initialize(&window);
        if (!ok) return;
        blitter.SetBackColour(kBlack);
        blitter.SetLayout(&layout);
        source.inputs = {{"A", black.get()}};
        source.composition = "A";
        blitter.SetViewSources({&source});
        blitter.SetViewTransform(false, false, 8, 8, 0, 0, false);
    }
    [[nodiscard]] std::uint32_t At(std::int32_t x, std::int32_t y) { return Rgb(window.PixelAt(x, y)); }

    CPbufferWindow window{64, 48};
    CKvOpenGLBlitter blitter{0};
    std::unique_ptr<CKvImageBuffer> black = Picture(4, 2, std::vector<std::uint32_t>(8, kBlack));
    CTestCompositionSource source;
    bool ok = false;
};

TEST_F(OpenGLBlitter, TheEditedMaskAndElseTheTransformWidgetAreDrawnOverTheCurrentView) {
    ZoomedBlackView zoomed(m_layout);
    ASSERT_TRUE(zoomed.ok) << zoomed.window.GetFailure();
    CKvOpenGLBlitter& blitter = zoomed.blitter;
    const auto at = [&](std::int32_t x, std::int32_t y) { return zoomed.At(x, y); };

    // A rectangle keyed at frame 0 in the picture's own units: its corners at (1, 0.5) and (3, 1.5) lie at
    // (24, 20) and (40, 28) on screen.
    auto mask = MakeRef<CKvMask>();
    mask->SetReferenceSize(4, 2);
    CKvMaskData& data = mask->Edit();
    data.contours.emplace_back(CKvString("box"));
    for (const auto& [x, y] : {std::pair{1.0, 0.5}, {3.0, 0.5}, {3.0, 1.5}, {1.0, 1.5}}) {
        SKvMaskVertex vertex;
        vertex.x = x;
        vertex.y = y;
        data.contours[0].AddPoint(vertex, 0);
    }
    data.activeContour = 0;
    mask->SetCurrentTime(0);
    blitter.SetMaskOverlay(mask.Get(), true);
    blitter.Update(true);
    EXPECT_EQ(at(22, 18), Rgb(kGreen)) << "the first point's handle, keyed now";
    EXPECT_EQ(at(42, 30), Rgb(kGreen)) << "the third's";
    EXPECT_GT(std::max(at(32, 19), at(32, 20)) & 0xFF, 60u) << "the top edge, white";
    EXPECT_EQ(at(32, 24), 0u) << "inside the outline the picture shows";
    mask->SetCurrentTime(5);
    blitter.SetMaskOverlay(mask.Get(), true);
    blitter.Update(true);
    EXPECT_EQ(at(22, 18), Rgb(kRed)) << "no key at frame 5";
    blitter.SetMaskOverlay(mask.Get(), false);
    blitter.Update(true);
    EXPECT_EQ(at(22, 18), Rgb(kGreen)) << "unkeyed points are marked only when asked";

    // Without a mask the widget: centred on picture point (2, 1), screen (32, 24); its disc's upper left quarter
    // at (27, 19) is green at a fifth of the widget's opacity while the selection can be transformed, red else.
    struct Fixed final : CKvTransformGizmo {
        Fixed() : CKvTransformGizmo(false, false, false) {}
        bool canTransform = true;
        [[nodiscard]] bool CanTransform() const override { return canTransform; }
    } gizmo;
    gizmo.SetCentre({2, 1}, 0);
    blitter.SetMaskOverlay(nullptr, false);
    blitter.SetGizmo(&gizmo);
    const double alpha = std::min(1.0, 0.2 * GetTransformWidgetOpacity());
    for (const bool active : {true, false}) {
        gizmo.canTransform = active;
        blitter.SetGizmo(&gizmo);
        blitter.Update(true);
        const std::uint32_t disc = at(27, 19);
        EXPECT_NE(at(7, 19), disc);
        EXPECT_NEAR(double(disc & 0xFF), 255 * alpha * (active ? 0.5 : 1.0), 3) << active;
        EXPECT_NEAR(double((disc >> 8) & 0xFF), 255 * alpha * (active ? 1.0 : 0.5), 3) << active;
        EXPECT_NEAR(double(disc >> 16), 255 * alpha * 0.5, 3) << active;
        EXPECT_EQ(at(9, 46), 0u) << "outside every handle";
    }
    // An editor may place the widget otherwise than on the picture's pixels: here 20 pixels further left.
    const std::uint32_t disc = at(27, 19);
    EXPECT_NE(at(7, 19), disc);
    const SKvContourMapping plain = blitter.PlaceGizmo(blitter.GetView(0));
    blitter.SetGizmo(&gizmo, [plain](const CKvDisplayBlitter::View&) {
        return SKvContourMapping{plain.scale, {plain.offset.x - 20, plain.offset.y}};
    });
    blitter.Update(true);
    EXPECT_EQ(at(7, 19), disc) << "the disc, moved";
    blitter.SetGizmo(nullptr);
    blitter.Update(true);
    EXPECT_EQ(at(27, 19), 0u);
}

/// Notes on a 4 x 2 picture holding one horizontal stroke at height `y` across the picture, in `colour`:
/// on the clip, or with `frame` on that frame only.
CKvRef<CKvAnnotations> StrokeNotes(double y, const std::array<float, 4>& colour, std::optional<double> frame = {}) {
    auto notes = MakeRef<CKvAnnotations>();
    notes->MoveDrawing(4, 2);
    notes->frameMode = frame.has_value();
    notes->SetCurrentTime(frame.value_or(0));
    CKvDrawing& drawing = notes->GetNote(true)->GetDrawing();
    for (const double x : {0.5, 2.0, 3.5}) drawing.AddStrokePoint({x, y});
    drawing.FinishStroke(0.01);
    drawing.SetLineColour(colour);
    drawing.SetLineWeight(0.5f);
    return notes;
}

TEST_F(OpenGLBlitter, NotesAreDrawnOverTheViewTheOverlayAlwaysAndTheShotsOnlyInAnnotationMode) {
    ZoomedBlackView zoomed(m_layout);
    ASSERT_TRUE(zoomed.ok) << zoomed.window.GetFailure();
    CKvOpenGLBlitter& blitter = zoomed.blitter;
    CTestCompositionSource& source = zoomed.source;
    // The shot's note lies on frame 3, a quarter of the way down: screen row 18.
    CKvRef<CKvAnnotations> shot = StrokeNotes(0.25, {0, 1, 0, 1}, 3);
    source.annotations = {shot.Get()};
    blitter.SetAnnotationMode(false);
    const auto at = [&](std::int32_t x, std::int32_t y) { return zoomed.At(x, y); };

    // The overlay's clip note across the middle of the picture: screen row 24, from x 20 to 44.
    CKvRef<CKvAnnotations> overlay = StrokeNotes(1, {1, 0, 0, 1});
    blitter.SetOverlay(overlay.Get());
    ASSERT_NE(blitter.GetOverlay(), overlay.Get()) << "the display keeps a copy";
    blitter.Update(true);
    EXPECT_EQ(at(32, 24), Rgb(kRed)) << "the overlay's stroke";
    EXPECT_EQ(at(32, 18), 0u) << "the shot's notes wait for annotation mode";
    EXPECT_EQ(at(32, 28), 0u) << "off the stroke the picture shows";
    EXPECT_EQ(at(10, 24), 0u) << "nothing outside the view";

    blitter.SetAnnotationMode(true);
    blitter.Update(true);
    EXPECT_EQ(at(32, 18), Rgb(kGreen)) << "the shot's note on its frame";
    EXPECT_EQ(at(32, 24), Rgb(kRed)) << "over the overlay's";
    shot->SetCurrentTime(4);
    blitter.Update(true);
    EXPECT_EQ(at(32, 18), 0u) << "a frame's note shows on that frame only";

    blitter.SetOverlay(nullptr);
    blitter.Update(true);
    EXPECT_EQ(at(32, 24), 0u) << "the overlay removed";
    source.annotations.clear();
    blitter.SetAnnotationMode(false);
}

TEST_F(OpenGLBlitter, TheNotesUnderEditShowAHandleAtEachPointOfTheirContour) {
    ZoomedBlackView zoomed(m_layout);
    ASSERT_TRUE(zoomed.ok) << zoomed.window.GetFailure();
    // Two points of an invisible line: picture (1, 1) at screen (24, 24), and (3, 0.5), selected, at (40, 20).
    auto notes = MakeRef<CKvAnnotations>();
    notes->MoveDrawing(4, 2);
    CKvDrawing& drawing = notes->GetNote(true)->GetDrawing();
    drawing.MakeWritable();
    drawing.ActiveContour().AppendPoint(std::make_unique<CKvDrawingPoint>(SKvVec2{1, 1}, 0));
    drawing.ActiveContour().AppendPoint(std::make_unique<CKvDrawingPoint>(SKvVec2{3, 0.5}, 0)).selected = true;
    drawing.SetLineColour({0, 0, 0, 0});
    zoomed.source.annotations = {notes.Get()};
    zoomed.blitter.SetAnnotationMode(true);
    const struct Case {
        const CKvAnnotations* edited;
        bool suspended, marked;
    } cases[] = {{nullptr, false, false}, {notes.Get(), false, true}, {notes.Get(), true, false}};
    for (const Case& c : cases) {
        zoomed.blitter.SetEditedAnnotations(c.edited, c.suspended);
        zoomed.blitter.Update(true);
        // Filled squares, white against the black line: 3 pixels either side of the first point, 4 of the
        // selected one.
        EXPECT_EQ(zoomed.At(24, 24), c.marked ? Rgb(kWhite) : 0u) << c.marked;
        EXPECT_EQ(zoomed.At(22, 26), c.marked ? Rgb(kWhite) : 0u) << c.marked;
        EXPECT_EQ(zoomed.At(28, 24), 0u) << "outside the square";
        EXPECT_EQ(zoomed.At(37, 23), c.marked ? Rgb(kWhite) : 0u) << c.marked;
        EXPECT_EQ(zoomed.At(45, 20), 0u) << "outside the larger square";
        EXPECT_EQ(zoomed.At(32, 24), 0u) << "the line is invisible";
    }
    // The display's own overlay is another object: it is not the one under edit.
    zoomed.blitter.SetAnnotationMode(false);
    zoomed.blitter.SetOverlay(notes.Get());
    zoomed.blitter.SetEditedAnnotations(notes.Get(), false);
    zoomed.blitter.Update(true);
    EXPECT_EQ(zoomed.At(22, 24), 0u);
    zoomed.blitter.SetOverlay(nullptr);
    zoomed.blitter.SetEditedAnnotations(nullptr, false);
    zoomed.source.annotations.clear();
}

TEST_F(OpenGLBlitter, TheStrokeBeingDrawnShowsOverTheNoteUnderEditBeforeItIsFitted) {
    ZoomedBlackView zoomed(m_layout);
    ASSERT_TRUE(zoomed.ok) << zoomed.window.GetFailure();
    // A note that holds nothing yet but the stroke being captured: picture row 1.5 is screen row 28.
    auto notes = MakeRef<CKvAnnotations>();
    notes->MoveDrawing(4, 2);
    CKvDrawing& drawing = notes->GetNote(true)->GetDrawing();
    drawing.AddStrokePoint({0.5, 1.5});
    drawing.AddStrokePoint({3.5, 1.5});
    zoomed.source.annotations = {notes.Get()};
    zoomed.blitter.SetAnnotationMode(true);
    for (const bool edited : {false, true}) {
        zoomed.blitter.SetEditedAnnotations(edited ? notes.Get() : nullptr, false);
        zoomed.blitter.Update(true);
        EXPECT_EQ(zoomed.At(32, 28) != 0u, edited) << edited;
        EXPECT_EQ(zoomed.At(32, 22), 0u) << "off the stroke";
    }
    zoomed.blitter.SetEditedAnnotations(nullptr, false);
    zoomed.source.annotations.clear();
}

TEST_F(OpenGLBlitter, EachDrawnPictureRaisesTheFrameSerialOfTheEyesItShows) {
    const struct Case {
        std::uint32_t mode;
        bool stereoSource;
        bool secondRaised;
    } cases[] = {
        {0, true, false},   // mono display: the first eye only
        {1, true, true},    // both eyes drawn
        {1, false, false},  // a mono source in a stereo mode draws one pass
        {12, true, false},  // one eye shown
        {13, true, false},
    };
    const std::vector<std::uint32_t> reds(8, kRed), blues(8, kBlue);
    auto left = Picture(4, 2, reds), right = Picture(4, 2, blues);
    StereoSource stereo;
    stereo.left = left.get();
    stereo.right = right.get();
    CKvImageAnalysis& first = CKvImageAnalysis::FirstInstance();
    CKvImageAnalysis& second = CKvImageAnalysis::SecondInstance();
    for (const Case& c : cases) {
        CKvOpenGLBlitter blitter{0};
        ASSERT_TRUE(blitter.Initialize(&m_window));
        ASSERT_TRUE(blitter.SetStereoMode(c.mode));
        blitter.SetLayout(&m_layout);
        blitter.SetViewSources({c.stereoSource ? static_cast<IKvCompositionSource*>(&stereo) : &m_source});
        // The next serial follows the larger of the two.
        first.SetFrameSerial(7);
        second.SetFrameSerial(9);
        blitter.Update(true);
        EXPECT_EQ(first.GetFrameSerial(), 10u) << "mode " << c.mode;
        EXPECT_EQ(second.GetFrameSerial(), c.secondRaised ? 10u : 9u) << "mode " << c.mode;
    }
}

TEST_F(OpenGLBlitter, AWindowChangedAloneTakesNoNewReadoutOfThePaintedPicture) {
    // A scope that repaints for the data of the last readout must not ask for another one: only a new picture does.
    DisplayHost host{m_blitter};
    m_blitter.SetRootContainer(host.root.get());
    auto scope = std::make_unique<CKvWindow>(host.root.get(), CKvRect{9, 0, 12, 3}, CKvWindowFlags{}, "scope");
    m_blitter.SetReadout(true);
    m_blitter.SetViewSources({&m_source});
    CKvImageAnalysis& first = CKvImageAnalysis::FirstInstance();
    first.SetFrameSerial(1);
    CKvImageAnalysis::SecondInstance().SetFrameSerial(1);
    m_blitter.Update(true);
    ASSERT_EQ(first.GetFrameSerial(), 2u);
    for (int redraw = 0; redraw < 50; ++redraw) {
        scope->Invalidate();
        (void)m_blitter.Update(false);
    }
    EXPECT_EQ(first.GetFrameSerial(), 2u) << "interface-only redraws rendered the picture again";
    EXPECT_EQ(Frame()[std::size_t(2 * kWidth + 4)], Rgb(kRed)) << "the kept picture stays under the windows";
    m_blitter.MarkPictureDirty();
    (void)m_blitter.Update(false);
    EXPECT_EQ(first.GetFrameSerial(), 3u) << "a new picture is read out";
    m_blitter.SetReadout(false);
    scope.reset();
    m_blitter.SetRootContainer(nullptr);
}

TEST_F(OpenGLBlitter, ASecondaryDisplayShowsThePictureAndTheMainWindowKeepsTheInterface) {
    CPbufferWindow secondary{8, 4, 60.0, &m_window};
    ASSERT_EQ(secondary.GetFailure(), "");
    ASSERT_TRUE(m_blitter.AttachSecondaryDisplay(&secondary));
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(false);
    // Laid out for the 8 x 4 output: the picture at (2, 1).
    const auto shown = secondary.ReadPixels();
    EXPECT_EQ(Rgb(shown[std::size_t(1 * 8 + 2)]), Rgb(kRed));
    EXPECT_EQ(Rgb(shown[std::size_t(2 * 8 + 5)]), Rgb(kRed));
    EXPECT_EQ(Rgb(shown[0]), 0u);
    EXPECT_EQ(Bounds(Frame()), CKvRect::Empty()) << "the main window shows no picture";
    EXPECT_EQ(secondary.GetSwapCount(), 1);
    ASSERT_TRUE(m_blitter.AttachSecondaryDisplay(nullptr));
    m_blitter.Update(false);
    EXPECT_EQ(Frame(), Expected(*m_picture, m_colours, {4, 2, 8, 4}));
}

TEST_F(OpenGLBlitter, AMonoSourceInAStereoModeDrawsOnePassWithoutATerm) {
    for (const std::uint32_t mode : {1u, 12u, 13u}) {
        ASSERT_TRUE(m_blitter.SetStereoMode(mode));
        m_blitter.SetViewSources({&m_source});
        m_blitter.Update(true);
        EXPECT_EQ(m_blitter.GetLastPipelines(), std::vector<CKvString>{"A"}) << mode;
        EXPECT_EQ(Frame()[std::size_t(2 * kWidth + 4)], Rgb(kRed)) << mode;
    }
    EXPECT_FALSE(m_blitter.SetStereoMode(2)) << "quad-buffer stereo needs a blitter made for it";
    CKvOpenGLBlitter asked{2};
    ASSERT_TRUE(asked.Initialize(&m_window));
    EXPECT_FALSE(asked.HasQuadBufferStereo()) << "the pbuffer has no stereo buffers, whatever was asked";
    EXPECT_EQ(asked.GetStereoMode(), 0u);
    EXPECT_EQ(m_blitter.GetStereoMode(), 13u);
}

}  // namespace
