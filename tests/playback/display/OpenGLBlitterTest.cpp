// The OpenGL display drawn through Mesa on a pbuffer and read back: what lands where in the window for a
// composition, a zoom, a pan, mirroring, two playheads side by side and in a wipe, the stereo modes, and the
// window surfaces over the picture.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "PbufferWindow.h"
#include "SoftwareSdiBoard.h"
#include "composition/ScreenLayout.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Annotations.h"
#include "grading/DrawingContour.h"
#include "grading/Framing.h"
#include "grading/Mask.h"
#include "grading/TransformGizmo.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/ImageAnalysis.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/SdiOutput.h"
#include "support/TestCompositionSource.h"

namespace {

CKvPixelFormat RgbaFloat() {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
}

/// Packs a colour as the window reads back: red in the lowest byte.
constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

constexpr std::uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255),
                        kWhite = Rgba(255, 255, 255), kYellow = Rgba(255, 255, 0), kBlack = Rgba(0, 0, 0);

/// A picture of `width` x `height` whose pixels are given row by row from the top, opaque.
std::unique_ptr<CKvImageBuffer> Picture(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint32_t>& colours) {
    auto image = CKvImageBuffer::Create(width, height, RgbaFloat());
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<float*>(image->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = colours[y * width + x];
            for (int k = 0; k < 4; ++k) row[4 * x + k] = float((c >> (8 * k)) & 0xFF) / 255.0f;
        }
    }
    return image;
}

/// An opaque 8-bit BGRA picture stored bottom row first; colours are given row by row from the top.
std::unique_ptr<CKvImageBuffer> BgraStill(std::uint32_t width, std::uint32_t height,
                                          const std::vector<std::uint32_t>& colours) {
    auto still = CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, false));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = colours[y * width + x];
            std::uint8_t* p = still->GetWritableRows()[y] + 4 * x;
            p[0] = std::uint8_t(c >> 16), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c), p[3] = 255;
        }
    return still;
}

/// Only the colour bytes matter; the window's alpha is what the blending left.
std::uint32_t Rgb(std::uint32_t pixel) {
    return pixel & 0x00FFFFFF;
}

/// A source of two eyes: "L" for the main picture, "R" for the second.
class StereoSource final : public IKvCompositionSource {
public:
    CKvFrameBuffer* left = nullptr;
    CKvFrameBuffer* right = nullptr;
    [[nodiscard]] bool IsValid() const override { return true; }
    [[nodiscard]] CKvFraming* GetFraming() override { return nullptr; }
    [[nodiscard]] bool IsStereo() const override { return true; }
    [[nodiscard]] CKvString GetCompositionString(bool, int channel, bool) override { return channel ? "R" : "L"; }
    [[nodiscard]] bool HasFailedInputs() const override { return false; }
    [[nodiscard]] bool HasErrorFrames() const override { return false; }
    [[nodiscard]] CKvFrameBuffer* GetInputImage(const CKvString& name) override {
        return name == "L" ? left : name == "R" ? right : nullptr;
    }
    [[nodiscard]] CKvGrading* GetGrading(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvMask* GetMask(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvPanScan* GetPanScan(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvFloatingWindow* GetFloatingWindow(const CKvString&) override { return nullptr; }
    [[nodiscard]] CKvTransformationStack* GetGeometry(const CKvString&) override { return nullptr; }
    [[nodiscard]] bool UsesGrading(const void*) override { return false; }
    [[nodiscard]] CKvArray<CKvAnnotations> GetAnnotations() override { return CKvArray<CKvAnnotations>(); }
};

class OpenGLBlitter : public testing::Test {
protected:
    static constexpr std::int32_t kWidth = 12, kHeight = 6;

    void SetUp() override {
        ASSERT_EQ(m_window.GetFailure(), "") << "the display's tests need Mesa's EGL pbuffers";
        ASSERT_TRUE(m_blitter.Initialize(&m_window));
        ASSERT_TRUE(m_blitter.SupportsGpuCompositing());
        m_blitter.SetBackColour(kBlack);
        m_source.inputs = {{"A", m_picture.get()}};
        m_source.composition = "A";
        m_layout.SetPlayheadCount(1, false);
        m_blitter.SetLayout(&m_layout);
    }

    /// The window's colour bytes, row 0 at the top.
    std::vector<std::uint32_t> Frame() {
        auto pixels = m_window.ReadPixels();
        for (auto& p : pixels) p = Rgb(p);
        return pixels;
    }

    /// The window with `picture` drawn into `rect` by nearest pixels (mirrored as asked), black around it.
    static std::vector<std::uint32_t> Expected(const CKvImageBuffer& picture, const std::vector<std::uint32_t>& colours,
                                               const CKvRect& rect, bool mirrorX = false, bool mirrorY = false,
                                               std::vector<std::uint32_t> frame = {}) {
        if (frame.empty()) frame.assign(std::size_t(kWidth * kHeight), 0);
        const auto w = std::int32_t(picture.GetWidth()), h = std::int32_t(picture.GetHeight());
        for (std::int32_t y = std::max(0, rect.top); y < std::min(kHeight, rect.bottom); ++y)
            for (std::int32_t x = std::max(0, rect.left); x < std::min(kWidth, rect.right); ++x) {
                std::int32_t px = (x - rect.left) * w / rect.Width(), py = (y - rect.top) * h / rect.Height();
                if (mirrorX) px = w - 1 - px;
                if (mirrorY) py = h - 1 - py;
                frame[std::size_t(y * kWidth + x)] = Rgb(colours[std::size_t(py * w + px)]);
            }
        return frame;
    }

    /// The smallest rectangle holding every pixel that is not black.
    static CKvRect Bounds(const std::vector<std::uint32_t>& frame) {
        CKvRect bounds = CKvRect::Empty();
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                if (frame[std::size_t(y * kWidth + x)] != 0) bounds.IncludePoint(x, y);
        return bounds;
    }

    /// The window as rows of colours for a readable failure.
    static std::string Text(const std::vector<std::uint32_t>& pixels) {
        std::string text = "\n";
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                char cell[12];
                std::snprintf(cell, sizeof cell, "%06x ", pixels[std::size_t(y * kWidth + x)]);
                text += cell;
            }
            text += '\n';
        }
        return text;
    }

    // 4 x 2: top row red, green, blue, white; bottom row yellow, black, blue, red.
    const std::vector<std::uint32_t> m_colours = {kRed, kGreen, kBlue, kWhite, kYellow, kBlack, kBlue, kRed};
    CPbufferWindow m_window{kWidth, kHeight};
    CKvOpenGLBlitter m_blitter{0};
    std::unique_ptr<CKvImageBuffer> m_picture = Picture(4, 2, m_colours);
    CTestCompositionSource m_source;
    CKvScreenLayout m_layout;
};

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
        if (*c.crop) ASSERT_TRUE(framing->crop.Parse(CKvString(c.crop)));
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
        {3, false, {"L|*patternodd", "R|*patterneven"}},
        {4, false, {"L|*scanlineseven", "R|*scanlinesodd"}},
        {5, false, {"L|*columnsodd", "R|*columnseven"}},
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
        EXPECT_NEAR(double(disc & 0xFF), 255 * alpha * (active ? 0.5 : 1.0), 3) << active;
        EXPECT_NEAR(double((disc >> 8) & 0xFF), 255 * alpha * (active ? 1.0 : 0.5), 3) << active;
        EXPECT_NEAR(double(disc >> 16), 255 * alpha * 0.5, 3) << active;
        EXPECT_EQ(at(9, 46), 0u) << "outside every handle";
    }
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
        // A 5-pixel white square round the first point, a 7-pixel red one round the selected point.
        EXPECT_EQ(zoomed.At(22, 24), c.marked ? Rgb(kWhite) : 0u) << c.marked;
        EXPECT_EQ(zoomed.At(26, 22), c.marked ? Rgb(kWhite) : 0u) << c.marked;
        EXPECT_EQ(zoomed.At(37, 20), c.marked ? Rgb(kRed) : 0u) << c.marked;
        EXPECT_EQ(zoomed.At(43, 23), c.marked ? Rgb(kRed) : 0u) << c.marked;
        EXPECT_EQ(zoomed.At(24, 24), 0u) << "the point itself stays clear";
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
