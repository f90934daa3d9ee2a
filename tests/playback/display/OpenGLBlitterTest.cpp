// The OpenGL display drawn through Mesa on a pbuffer and read back: what lands where in the window for a
// composition, a crop and its framing, a zoom, a pan, mirroring, a channel view and the guides, and when the
// picture is drawn again.
#include <gtest/gtest.h>

#include "OpenGLBlitterFixture.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/PanScan.h"

using namespace blitter_test;

namespace {

TEST_F(OpenGLBlitter, DrawsAPlayheadsCompositionCentredAndPresentsIt) {
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(true);
    // Centred: the 4 x 2 picture at (4, 2).
    const auto frame = Frame();
    EXPECT_EQ(frame, Expected(*m_picture, m_colours, {4, 2, 8, 4})) << Text(frame);
    EXPECT_EQ(m_window.GetSwapCount(), 1);
    ASSERT_EQ(m_blitter.GetLastPipelines().size(), 1u);
    EXPECT_EQ(m_blitter.GetLastPipelines()[0], "A");
}

TEST_F(OpenGLBlitter, FramesGivenDirectlyAreUploadedAndDrawnAsTheyAre) {
    // 8-bit BGRA stored bottom row first, as a still from the resources is.
    auto still = BgraStill(4, 2, m_colours);
    CKvFrameBuffer* images[] = {still.get()};
    for (const bool mirror : {false, true}) {
        m_blitter.SetViewTransform(mirror, false, 1, 1, 0, 0, false);
        m_blitter.SetViewImages(images, 1);
        m_blitter.Update(false);
        EXPECT_TRUE(m_blitter.GetLastPipelines().empty()) << "no composition: no engine";
        const auto frame = Frame();
        EXPECT_EQ(frame, Expected(*m_picture, m_colours, {4, 2, 8, 4}, mirror)) << mirror << Text(frame);
    }
}

TEST_F(OpenGLBlitter, FramesOfEveryPixelFormatAreDrawnDirectlyWithTheirColours) {
    // A 3 x 2 picture: rows of three samples of 8 bits leave each row's end unaligned, which the upload must
    // step over. Every layout, depth, channel order and row order lands with the same colours.
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, kWhite, kYellow, kBlack};
    const auto source = Picture(3, 2, colours);
    const std::vector<std::uint32_t> greys = {0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF};
    std::vector<std::uint32_t> greyColours;
    for (std::uint32_t g : greys) greyColours.push_back(g | 0xFF000000);
    const struct {
        EPixelLayout layout;
        EPixelPrecision precision;
        EChannelOrder order;
        bool topToBottom;
    } formats[] = {
        {EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Bgr, false},
        {EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Rgb, true},
        {EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, true},
        {EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Bgr, false},
        {EPixelLayout::Rgb, EPixelPrecision::Half, EChannelOrder::Rgb, true},
        {EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Bgr, false},
        {EPixelLayout::Intensity, EPixelPrecision::Bits8, EChannelOrder::None, true},
        {EPixelLayout::Intensity, EPixelPrecision::Int16, EChannelOrder::None, false},
    };
    for (const auto& f : formats) {
        const bool grey = f.layout == EPixelLayout::Intensity;
        const CKvPixelFormat format(f.layout, f.precision, f.order, false, f.topToBottom);
        auto frame = grey ? CKvImageBuffer::Create(3, 2, format) : source->ConvertCopy(format);
        for (std::uint32_t i = 0; grey && frame && i < greys.size(); ++i) {
            std::uint8_t* at = frame->GetWritableRows()[i / 3];
            const std::uint32_t level = greys[i] & 0xFF;
            if (f.precision == EPixelPrecision::Int16)
                reinterpret_cast<std::uint16_t*>(at)[i % 3] = std::uint16_t(level * 257);
            else
                at[i % 3] = std::uint8_t(level);
        }
        ASSERT_TRUE(frame) << int(f.layout) << " " << int(f.precision);
        CKvFrameBuffer* images[] = {frame.get()};
        m_blitter.SetViewImages(images, 1);
        m_blitter.Update(false);
        // Centred at its own size: the 3 x 2 at (5, 2).
        const auto shown = Frame();
        EXPECT_EQ(shown, Expected(*frame, grey ? greyColours : colours, {5, 2, 8, 4}))
            << int(f.layout) << " " << int(f.precision) << " " << int(f.order) << " " << f.topToBottom << Text(shown);
    }
}

TEST_F(OpenGLBlitter, AFramingsCropShowsOnlyTheCroppedPartAtItsOwnShape) {
    // One column off each side of the 4 x 2 picture leaves its middle 2 x 2, centred in the window.
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    ASSERT_TRUE(framing->crop.Parse(CKvString("L1 R1")));
    m_source.framing = framing.Get();
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(true);
    const std::vector<std::uint32_t> middle = {kGreen, kBlue, kBlack, kBlue};
    const auto frame = Frame();
    EXPECT_EQ(frame, Expected(*Picture(2, 2, middle), middle, {5, 2, 7, 4})) << Text(frame);
    m_source.framing = nullptr;
}

TEST_F(OpenGLBlitter, AFramedPictureLiesInItsCropAndTheLetterboxStaysClear) {
    // A 2 x 4 picture cut to its middle two rows and fitted inside a 2 x 4 output: a line of letterbox above
    // and below. The output frame is centred at (5, 1, 7, 5); the picture's rows 1 and 2 land on rows 2 and 3.
    const std::vector<std::uint32_t> colours = {kRed, kRed, kGreen, kBlue, kYellow, kWhite, kBlue, kRed};
    auto tall = Picture(2, 4, colours);
    m_source.inputs = {{"A", tall.get()}};
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    framing->fit = CKvFraming::EFit::Inside;
    ASSERT_TRUE(framing->crop.Parse(CKvString("T1 B1")));
    ASSERT_TRUE(framing->outputSize.Parse(CKvString("W2 H4")));
    m_source.framing = framing.Get();
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(true);
    const CKvDisplayBlitter::View& view = m_blitter.GetView(0);
    EXPECT_EQ(view.viewRect, (CKvRect{5, 1, 7, 5}));
    EXPECT_EQ(view.cropRect, (CKvRect{5, 2, 7, 4}));
    ASSERT_EQ(m_blitter.GetLastRenderSizes().size(), 1u);
    EXPECT_EQ(m_blitter.GetLastRenderSizes()[0].canvas, (CKvSize{2, 4}));
    EXPECT_EQ(m_blitter.GetLastRenderSizes()[0].output, (CKvSize{2, 2}));
    const std::vector<std::uint32_t> middle = {kGreen, kBlue, kYellow, kWhite};
    const auto frame = Frame();
    EXPECT_EQ(frame, Expected(*Picture(2, 2, middle), middle, {5, 2, 7, 4}))
        << "red rows would show in the bands" << Text(frame);
    m_source.framing = nullptr;
}

TEST_F(OpenGLBlitter, WhatAPanUncoversShowsTheBackColourWhetherALayerFollowsOrNot) {
    // Panned two pixels right, the 4 x 2 picture at (4, 2) uncovers its two left columns. Straight to the screen
    // they keep the back colour; an inverting layer after the pan draws through a picture of its own, whose
    // uncovered part it inverts: the viewer shows the back colour there too, and the inverted picture beside it.
    const std::uint32_t grey = Rgba(80, 80, 80);
    m_blitter.SetBackColour(grey);
    CKvRef<CKvPanScan> pan = MakeRef<CKvPanScan>();
    pan->SetValueAtCurrent(CKvPanScan::PanX, 2);
    const CKvString panned = pan->GetPanScanOpName();
    m_source.panScans[panned.GetText()] = pan.Get();
    CKvRef<CKvGrading> invert = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Invert"));
    (void)invert->AddLayer(std::move(layer));
    const std::string inverted = std::string("|") + m_source.AddGrading(*invert).GetText();
    m_blitter.SetViewSources({&m_source});
    for (const std::string& after : {std::string(), inverted}) {
        m_source.composition = CKvString(("A|" + std::string(panned.GetText()) + after).c_str());
        m_blitter.Update(true);
        const auto frame = Frame();
        const auto at = [&](std::int32_t x, std::int32_t y) { return frame[std::size_t(y * kWidth + x)]; };
        for (const auto& [x, y] : {std::pair{4, 2}, std::pair{5, 2}, std::pair{4, 3}, std::pair{5, 3}})
            EXPECT_EQ(at(x, y), Rgb(grey)) << m_source.composition.GetText() << " at " << x << "," << y << Text(frame);
        const std::uint32_t red = after.empty() ? Rgb(kRed) : Rgb(Rgba(0, 255, 255));
        EXPECT_EQ(at(6, 2), red) << m_source.composition.GetText() << Text(frame);
    }
    m_source.composition = "A";
}

TEST_F(OpenGLBlitter, TheCropPreviewShowsTheWholePictureAndMarksTheFramedPart) {
    // A pan and scan's crop of one column off each side: the frame is the middle 2 x 2 at (5, 2, 7, 4), and the
    // whole 4 x 2 picture lies around it at (4, 2, 8, 4).
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>();
    const CKvString term = panScan->GetPanScanOpName();
    m_source.panScans[term.GetText()] = panScan.Get();
    m_source.composition = CKvString("A|") + term;
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    ASSERT_TRUE(framing->crop.Parse(CKvString("L1 R1")));
    m_source.framing = framing.Get();
    const std::vector<std::uint32_t> middle = {kGreen, kBlue, kBlack, kBlue};
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    for (const std::uint32_t mode : {0u, 1u, 2u}) {
        settings.Set("Timeline.CropPreviewMode", mode);
        CKvOpenGLBlitter blitter{0};
        ASSERT_TRUE(blitter.Initialize(&m_window));
        blitter.SetBackColour(kBlack);
        blitter.SetLayout(&m_layout);
        blitter.SetViewSources({&m_source});
        blitter.Update(true);
        ASSERT_EQ(blitter.GetLastRenderSizes().size(), 1u) << mode;
        const auto frame = Frame();
        const auto at = [&frame](std::int32_t x, std::int32_t y) { return frame[std::size_t(y * kWidth + x)]; };
        if (mode == 0) {
            EXPECT_EQ(frame, Expected(*Picture(2, 2, middle), middle, {5, 2, 7, 4})) << Text(frame);
            continue;
        }
        EXPECT_EQ(blitter.GetLastRenderSizes()[0].output, (CKvSize{4, 2})) << "the whole picture";
        EXPECT_EQ(Bounds(frame), (CKvRect{4, 2, 8, 4})) << mode << Text(frame);
        if (mode == 1) {
            // Outside the frame the back colour at two thirds: a third of the picture is left.
            auto expected = Expected(*m_picture, m_colours, {4, 2, 8, 4});
            for (const std::int32_t x : {4, 7})
                for (const std::int32_t y : {2, 3}) {
                    std::uint32_t& pixel = expected[std::size_t(y * kWidth + x)];
                    pixel = pixel / 255 * 85;  // each byte 255 becomes 85
                }
            EXPECT_EQ(frame, expected) << Text(frame);
            EXPECT_EQ(at(5, 2), Rgb(kGreen)) << "the framed part as it is" << Text(frame);
            EXPECT_EQ(at(6, 3), Rgb(kBlue));
        } else {
            // The outline in green at three quarters over the frame's edge pixels; the rest as it is.
            EXPECT_EQ(at(4, 2), Rgb(kRed)) << Text(frame);
            EXPECT_EQ(at(7, 3), Rgb(kRed));
            EXPECT_GT((at(6, 2) >> 8) & 0xFF, 100u) << "green over the blue pixel" << Text(frame);
            EXPECT_GT((at(5, 3) >> 8) & 0xFF, 100u) << "and over the black one";
        }
    }
    settings.Set("Timeline.CropPreviewMode", 0u);
    m_source.framing = nullptr;
    m_source.composition = "A";
}

TEST_F(OpenGLBlitter, SourceResolutionRenderingDrawsAReducedFrameAtItsOwnSizeOverItsSource) {
    // Red outer columns and green inner ones, as loaded at half quality from an 8 x 4 source.
    auto picture = Picture(4, 2, {kRed, kGreen, kGreen, kRed, kRed, kGreen, kGreen, kRed});
    picture->Attributes().fullWidth = 8;
    picture->Attributes().fullHeight = 4;
    m_source.inputs = {{"A", picture.get()}};
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    const struct Case {
        bool on;
        const char* crop;
        CKvRect view;
        CKvSize canvas, output;
        double pixelSize;
        std::vector<CKvPoint> red, green;  // pixels clear of the filtering between the two colours
    } cases[] = {
        // Off, the frame is a picture of its own size.
        {false, "", {4, 2, 8, 4}, {4, 2}, {4, 2}, 1.0, {{4, 2}, {7, 3}}, {{5, 2}, {6, 3}}},
        // On, it is laid out at its source's size and rendered at its own: F = 2.
        {true, "", {2, 1, 10, 5}, {4, 2}, {4, 2}, 0.5, {{2, 1}, {9, 4}}, {{5, 2}, {6, 3}}},
        // A crop in the source's pixels: two of eight columns off each side leave the green inner half.
        {true, "L2 R2", {4, 1, 8, 5}, {4, 2}, {2, 2}, 0.5, {}, {{5, 2}, {6, 3}}},
    };
    for (const Case& c : cases) {
        settings.Set("Application.OpenGLBlitter.SourceResoultionRendering", c.on);
        CKvOpenGLBlitter blitter{0};
        ASSERT_TRUE(blitter.Initialize(&m_window));
        blitter.SetBackColour(kBlack);
        blitter.SetLayout(&m_layout);
        CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
        framing->enabled = true;
        if (*c.crop) {
            ASSERT_TRUE(framing->crop.Parse(CKvString(c.crop)));
        }
        m_source.framing = *c.crop ? framing.Get() : nullptr;
        blitter.SetViewSources({&m_source});
        blitter.Update(true);
        EXPECT_EQ(blitter.GetView(0).viewRect, c.view) << c.on << c.crop;
        ASSERT_EQ(blitter.GetLastRenderSizes().size(), 1u);
        const auto& size = blitter.GetLastRenderSizes()[0];
        EXPECT_EQ(size.canvas, c.canvas) << c.on << c.crop;
        EXPECT_EQ(size.output, c.output) << c.on << c.crop;
        EXPECT_EQ(size.pixelSize, c.pixelSize) << c.on << c.crop;
        const auto frame = Frame();
        EXPECT_EQ(Bounds(frame), c.view) << c.on << c.crop << Text(frame);
        for (const CKvPoint& p : c.red)
            EXPECT_EQ(frame[std::size_t(p.y * kWidth + p.x)], Rgb(kRed)) << c.on << Text(frame);
        for (const CKvPoint& p : c.green) EXPECT_EQ(frame[std::size_t(p.y * kWidth + p.x)], Rgb(kGreen)) << c.on;
        if (!*c.crop) continue;
        // Nothing of the red columns that the crop cuts away shows, not even filtered in at the edge.
        for (std::int32_t y = c.view.top; y < c.view.bottom; ++y)
            for (std::int32_t x = c.view.left; x < c.view.right; ++x)
                EXPECT_LT(frame[std::size_t(y * kWidth + x)] & 0xFF, 0x40u) << x << "," << y << Text(frame);
    }
    settings.Set("Application.OpenGLBlitter.SourceResoultionRendering", false);
    m_source.framing = nullptr;
    m_source.inputs = {{"A", m_picture.get()}};
}

TEST_F(OpenGLBlitter, ZoomPanAndMirrorPlaceThePicture) {
    const struct Case {
        bool mirrorX, mirrorY;
        double zoom;
        std::int32_t panX, panY;
        CKvRect rect;  // by hand: x0 = (12 - 4 zoom) / 2 + panX, y0 = (6 - 2 zoom) / 2 - panY
    } cases[] = {
        {false, false, 2, 0, 0, {2, 1, 10, 5}},  {false, false, 2, 1, 1, {3, 0, 11, 4}},
        {false, false, 1, -3, -2, {1, 4, 5, 6}}, {true, false, 1, 0, 0, {4, 2, 8, 4}},
        {false, true, 1, 0, 0, {4, 2, 8, 4}},    {true, true, 2, 0, 0, {2, 1, 10, 5}},
    };
    m_blitter.SetViewSources({&m_source});
    for (const Case& c : cases) {
        m_blitter.SetViewTransform(c.mirrorX, c.mirrorY, c.zoom, c.zoom, c.panX, c.panY, false);
        m_blitter.Update(false);
        const auto frame = Frame();
        const auto expected = Expected(*m_picture, m_colours, c.rect, c.mirrorX, c.mirrorY);
        if (c.zoom == 1) {
            EXPECT_EQ(frame, expected) << "pan " << c.panX << "," << c.panY << " mirror " << c.mirrorX << c.mirrorY
                                       << Text(frame);
            continue;
        }
        // Enlarged, the engine may filter between pixels: the picture's extent and its corners must hold.
        EXPECT_EQ(Bounds(frame), c.rect) << Text(frame);
        for (const auto& [x, y] :
             {std::pair{c.rect.left, c.rect.top}, std::pair{c.rect.right - 1, c.rect.top},
              std::pair{c.rect.left, c.rect.bottom - 1}, std::pair{c.rect.right - 1, c.rect.bottom - 1}})
            EXPECT_EQ(frame[std::size_t(y * kWidth + x)], expected[std::size_t(y * kWidth + x)])
                << x << "," << y << " zoom " << c.zoom << Text(frame);
    }
}

TEST_F(OpenGLBlitter, AChannelViewShowsOneChannelAsGrey) {
    m_blitter.SetViewSources({&m_source});
    m_blitter.SetChannelView(1);  // red
    m_blitter.Update(false);
    ASSERT_EQ(m_blitter.GetLastPipelines().size(), 1u);
    EXPECT_EQ(m_blitter.GetLastPipelines()[0], "A|*channelview1");
    std::vector<std::uint32_t> red;
    for (std::uint32_t c : m_colours) red.push_back((c & 0xFF) ? kWhite : kBlack);
    const auto frame = Frame();
    EXPECT_EQ(frame, Expected(*m_picture, red, {4, 2, 8, 4})) << Text(frame);
}

TEST_F(OpenGLBlitter, SafeAreaGuidesOutlineTheirRegionOfTheView) {
    EXPECT_TRUE(CKvDisplayBlitter::ParseSafeAreaGuides("nonsense|").empty());
    const auto guides = CKvDisplayBlitter::ParseSafeAreaGuides("L0 T0 W100% H100%|bad|W50% H50%");
    ASSERT_EQ(guides.size(), 2u) << "the piece that does not read is dropped";
    EXPECT_TRUE(CKvDisplayBlitter::SafeAreaGuidesEqual(
        guides, CKvDisplayBlitter::ParseSafeAreaGuides("L0 T0 W100% H100%|W50% H50%")));
    m_blitter.SetViewSources({&m_source});
    m_blitter.SetViewTransform(false, false, 2, 2, 0, 0, false);  // the view at (2, 1, 10, 5)
    m_blitter.Update(false);
    const auto plain = Frame();
    m_blitter.SetSafeAreaGuides({guides[0]});
    m_blitter.Update(false);
    const auto guided = Frame();
    // White at half strength over the edge pixels of the view, nothing inside or outside it.
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const bool edge = (x == 2 || x == 9 || y == 1 || y == 4) && x >= 2 && x < 10 && y >= 1 && y < 5;
            const std::size_t i = std::size_t(y * kWidth + x);
            if (edge && plain[i] != Rgb(kWhite))
                EXPECT_NE(guided[i], plain[i]) << x << "," << y;
            else if (edge)
                EXPECT_EQ(guided[i], plain[i]) << "white stays white";
            else
                EXPECT_EQ(guided[i], plain[i]) << x << "," << y;
        }
    EXPECT_EQ(guided[std::size_t(1 * kWidth + 2)] & 0xFF00, 0x8000u) << "green 0 + 0.5 of white" << Text(guided);
}

TEST_F(OpenGLBlitter, MarksTheSelectedTrackingPointInRed) {
    m_blitter.SetBackColour(kBlack);
    m_blitter.SetViewSources({&m_source});
    CKvDisplayBlitter::EditorMarks marks;
    marks.trackingPoints = {{1, 1}, {10, 3}};
    marks.selectedPoint = 1;
    m_blitter.SetEditorMarks(marks);
    m_blitter.Update(false);
    const auto frame = Frame();
    // 3 x 3 outlines around each point: white, and red for the selected one.
    EXPECT_EQ(frame[std::size_t(0 * kWidth + 0)], Rgb(kWhite)) << Text(frame);
    EXPECT_EQ(frame[std::size_t(1 * kWidth + 1)], 0u) << "the point itself stays clear";
    EXPECT_EQ(frame[std::size_t(2 * kWidth + 11)], Rgb(kRed));
    EXPECT_EQ(frame[std::size_t(3 * kWidth + 10)], 0u);
}

TEST_F(OpenGLBlitter, MotionVectorsAreScaledFromTheFramesDisplayShape) {
    // 2 x 2 pixels twice as wide as high: shown 4 x 2 at (4, 2). A vector starting at (2, 1) of its display
    // pixels starts at (6, 3) on screen, and its green cross reaches from row 0 to row 6 in column 6.
    auto anamorphic = Picture(2, 2, {kRed, kRed, kRed, kRed});
    anamorphic->Attributes().hasPixelAspect = true;
    anamorphic->Attributes().pixelAspectX = 2.0;
    m_source.inputs = {{"A", anamorphic.get()}};
    m_blitter.SetViewSources({&m_source});
    CKvDisplayBlitter::EditorMarks marks;
    marks.vectorStarts = {{2.0, 1.0}};
    marks.vectors = {{0.0, 0.0}};
    m_blitter.SetEditorMarks(marks);
    m_blitter.Update(true);
    ASSERT_EQ(m_blitter.GetView(0).viewRect, (CKvRect{4, 2, 8, 4}));
    const auto frame = Frame();
    const auto greenAt = [&](std::int32_t x, std::int32_t y) {
        const std::uint32_t p = frame[std::size_t(y * kWidth + x)];
        return (p >> 8 & 0xFF) > 0 && (p & 0xFF) == 0;
    };
    EXPECT_TRUE(greenAt(5, 0) || greenAt(6, 0)) << Text(frame);
    EXPECT_FALSE(greenAt(7, 0) || greenAt(8, 0)) << Text(frame);
}

TEST(OpenGLBlitterFiltering, FramesAreFilteredUnlessShownAtAWholeMultipleOrTheSettingSaysOtherwise) {
    CPbufferWindow window{8, 4};
    ASSERT_EQ(window.GetFailure(), "");
    // Two columns, red and blue: nearest pixels keep them pure, linear filtering mixes them at the seam.
    auto still = BgraStill(2, 2, {kRed, kBlue, kRed, kBlue});
    CKvFrameBuffer* images[] = {still.get()};
    const struct {
        std::uint32_t filtering;
        double zoom;
        bool mixed;
    } cases[] = {{1, 2, false}, {1, 1.5, true}, {2, 2, true}, {0, 1.5, false}, {0, 3, false}};
    for (const auto& c : cases) {
        CKvEnvironment::Instance().GetUserSettings().Set("Application.OpenGLBlitter.Filtering", c.filtering);
        CKvOpenGLBlitter blitter{0};
        ASSERT_TRUE(blitter.Initialize(&window));
        blitter.SetBackColour(kBlack);
        blitter.SetViewTransform(false, false, c.zoom, c.zoom, 0, 0, false);
        blitter.SetViewImages(images, 1);
        blitter.Update(true);
        bool mixed = false;
        for (const std::uint32_t pixel : window.ReadPixels()) mixed |= (pixel & 0xFF) != 0 && (pixel >> 16 & 0xFF) != 0;
        EXPECT_EQ(mixed, c.mixed) << c.filtering << " at " << c.zoom;
    }
    CKvEnvironment::Instance().GetUserSettings().Set("Application.OpenGLBlitter.Filtering", 1u);
}

TEST_F(OpenGLBlitter, KeepsTheGradedPictureUntilItChanges) {
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(false);
    EXPECT_EQ(m_blitter.GetLastPipelines().size(), 1u);
    // Nothing changed: no draw, no present.
    m_blitter.Update(false);
    EXPECT_EQ(m_window.GetSwapCount(), 1);
    // Playing without a new image keeps the picture too.
    m_blitter.SetNotPlaying(false);
    m_blitter.MarkPictureDirty();
    m_blitter.Update(false);
    EXPECT_EQ(m_window.GetSwapCount(), 1);
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(false);
    EXPECT_EQ(m_window.GetSwapCount(), 2);
}

TEST_F(OpenGLBlitter, DrawsThePictureAgainWhenPlayingStopsSoThatTheScopesReadTheOneShown) {
    // Playing, the analysis was given the picture before the one drawn last: paused, it needs this one.
    for (const bool readout : {false, true}) {
        m_blitter.SetReadout(readout);
        m_blitter.SetReadoutMayLag(true);
        m_blitter.SetViewSources({&m_source});
        m_blitter.Update(false);
        const int swaps = m_window.GetSwapCount();
        m_blitter.SetReadoutMayLag(false);
        m_blitter.Update(false);
        EXPECT_EQ(m_window.GetSwapCount(), swaps + (readout ? 1 : 0)) << "readout " << readout;
    }
    m_blitter.SetReadout(false);
}

TEST_F(OpenGLBlitter, ShowsTheNewFrameAfterASeekWhilePaused) {
    const std::vector<std::uint32_t> blues(8, kBlue);
    auto later = Picture(4, 2, blues);
    m_source.inputs["B"] = later.get();
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(false);
    // The playhead moved: its set-up names another frame.
    m_source.composition = "B";
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(false);
    const auto frame = Frame();
    EXPECT_EQ(frame, Expected(*later, blues, {4, 2, 8, 4})) << Text(frame);
    // The same frame with a new picture in it (a cache slot reused) is a change too.
    m_source.composition = "A";
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(false);
    for (std::uint32_t y = 0; y < 2; ++y)
        std::fill_n(reinterpret_cast<float*>(m_picture->GetWritableRows()[y]), 16, 1.0f);
    m_picture->Touch();
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(false);
    EXPECT_EQ(Frame()[std::size_t(2 * kWidth + 4)], Rgb(kWhite));
}

}  // namespace

TEST_F(OpenGLBlitter, FramesArriveTheSameThroughThePixelBufferAndFromMemory) {
    // 3 x 2, 3 bytes a pixel: rows of 9 bytes, which the pixel buffer pads to 12, stored bottom row first.
    auto still = CKvImageBuffer::Create(
        3, 2, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, false));
    const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, kYellow, kWhite, kRed};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            const std::uint32_t c = colours[y * 3 + x];
            std::uint8_t* p = still->GetWritableRows()[y] + 3 * x;
            p[0] = std::uint8_t(c), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c >> 16);
        }
    CKvFrameBuffer* images[] = {still.get()};
    for (const bool pixelBuffer : {true, false}) {
        CKvEnvironment::Instance().GetUserSettings().Set("Application.OpenGLBlitter.UsePixelBufferObject", pixelBuffer);
        CKvOpenGLBlitter blitter{0};
        blitter.KeepPixelBufferInMainMemory();
        ASSERT_TRUE(blitter.Initialize(&m_window));
        EXPECT_EQ(blitter.UsesPixelBuffer(), pixelBuffer) << "llvmpipe has pixel buffers";
        blitter.SetBackColour(kBlack);
        blitter.SetViewImages(images, 1);
        blitter.Update(true);
        const auto frame = Frame();
        auto picture = Picture(3, 2, colours);
        // Centred: 3 x 2 at (5, 2) of 12 x 6.
        EXPECT_EQ(frame, Expected(*picture, colours, {5, 2, 8, 4})) << pixelBuffer << Text(frame);
    }
    CKvEnvironment::Instance().GetUserSettings().Set("Application.OpenGLBlitter.UsePixelBufferObject", true);
}

TEST_F(OpenGLBlitter, ASoftwareRasteriserUploadsFramesWithoutAPixelBuffer) {
    // llvmpipe would copy each frame into the buffer and out of it again.
    CKvEnvironment::Instance().GetUserSettings().Set("Application.OpenGLBlitter.UsePixelBufferObject", true);
    CKvOpenGLBlitter blitter{0};
    ASSERT_TRUE(blitter.Initialize(&m_window));
    EXPECT_FALSE(blitter.UsesPixelBuffer());
}

// Without fragment programs (hidden from Mesa in a process of its own) the processor applies the channel view.
void ChannelViewWithoutProgramsScenario() {
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_program", 1);
    CPbufferWindow window{4, 2};
    CKvOpenGLBlitter blitter{0};
    if (!window.GetFailure().empty() || !blitter.Initialize(&window)) std::exit(3);
    if (blitter.SupportsGpuCompositing()) std::exit(4);
    // 8-bit BGRA, bottom row first: red, green, blue, white over yellow, black, cyan, magenta.
    const std::vector<std::uint32_t> colours = {
        kRed, kGreen, kBlue, kWhite, kYellow, kBlack, Rgba(0, 255, 255), Rgba(255, 0, 255)};
    auto still = BgraStill(4, 2, colours);
    CKvFrameBuffer* images[] = {still.get()};
    blitter.SetBackColour(kBlack);
    blitter.SetViewImages(images, 1);
    int failures = 0;
    // The red view shows each pixel's red as grey; the blue view its blue.
    for (const auto& [view, channel] : {std::pair{1, 0}, std::pair{3, 2}}) {
        blitter.SetChannelView(view);
        blitter.Update(true);
        for (std::int32_t i = 0; i < 8; ++i) {
            const std::uint32_t level = (colours[i] >> (8 * channel)) & 0xFF;
            const std::uint32_t got = Rgb(window.PixelAt(i % 4, i / 4));
            if (got != Rgba(level, level, level, 0)) {
                std::fprintf(stderr, "view %d pixel %d: %06x\n", view, i, got);
                ++failures;
            }
        }
    }
    std::exit(failures ? 5 : 0);
}

TEST(OpenGLBlitterWithoutPrograms, TheProcessorConvertsFramesForTheChannelView) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ChannelViewWithoutProgramsScenario(), testing::ExitedWithCode(0), "");
}
