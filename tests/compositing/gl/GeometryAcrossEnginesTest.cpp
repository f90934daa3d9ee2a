// Geometry drawn alike by the OpenGL engine (Mesa's llvmpipe) and the software engine: warp meshes, stereo grids
// at every setting, and the last pass drawn straight into the display's render target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compositing/EngineFixture.h"
#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/GLRenderTarget.h"
#include "compositing/gl/SurfacelessGL.h"
#include "core/GlExtensions.h"
#include "grading/Framing.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "grading/PanScan.h"
#include "grading/TransformationStack.h"
#include "imaging/ImageBuffer.h"
#include "support/TempFolder.h"

namespace {

// A driver whose extension string lacks half-float pixels, so that the engine takes its 8-bit mask texture.
std::string g_extensionsWithoutHalfFloat;
const char* GetRealString(std::uint32_t name) {
    return reinterpret_cast<const char*>(glGetString(name));
}
const char* GetStringWithoutHalfFloat(std::uint32_t name) {
    const char* real = GetRealString(name);
    if (name != GL_EXTENSIONS || !real) return real;
    std::string text = real;
    const std::string hidden = "GL_ARB_half_float_pixel";
    if (const std::size_t at = text.find(hidden + " "); at != std::string::npos) text.erase(at, hidden.size() + 1);
    g_extensionsWithoutHalfFloat = text;
    return g_extensionsWithoutHalfFloat.c_str();
}
std::uint32_t GetGlError() {
    return glGetError();
}
void* GetEglProcAddress(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}
void InstallDriver(bool withHalfFloat) {
    SetGlDriver({withHalfFloat ? &GetRealString : &GetStringWithoutHalfFloat, &GetGlError, &GetEglProcAddress});
    LoadGlEntryPoints();
}

constexpr std::int32_t kWidth = 11, kHeight = 9;
constexpr float kTolerance = 0.002f;

/// Ramps in every channel, a row at half alpha and one above white.
std::vector<Pixel> Picture() {
    std::vector<Pixel> pixels;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            pixels.push_back(
                {0.05f + 0.09f * float(x), 0.1f + 0.1f * float(y), 0.9f - 0.05f * float(x + y), y == 6 ? 0.5f : 1.0f});
    pixels[std::size_t(2 * kWidth + 8)] = {1.75f, 1.5f, 1.25f, 1};
    return pixels;
}

/// A picture larger than the canvas, whose margin comes into view when it is zoomed out.
constexpr std::int32_t kLargeWidth = 15, kLargeHeight = 13;
std::vector<Pixel> LargePicture() {
    std::vector<Pixel> pixels;
    for (std::int32_t y = 0; y < kLargeHeight; ++y)
        for (std::int32_t x = 0; x < kLargeWidth; ++x)
            pixels.push_back({0.05f * float(x), 0.04f * float(y) + 0.1f, 0.5f + 0.02f * float(x - y), 1.0f});
    return pixels;
}

class GeometryAcrossEngines : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_gl.GetFailure(), "") << "the cross-engine test needs a surfaceless Mesa context";
        m_gpu = std::make_unique<CKvGLCompositingEngine>(&m_gl.GetContext(), nullptr);
        m_picture = MakePicture(kWidth, kHeight, Picture());
        m_source.inputs["A"] = m_picture.get();
    }

    /// Both engines agree on the string within the tolerance, and it changes the picture.
    void ExpectAlike(const std::string& composition) {
        const CRenderResult render = RenderString(m_cpu, m_source, CKvString(composition.c_str()), kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, m_source, CKvString(composition.c_str()), kWidth, kHeight);
        ASSERT_TRUE(render.ok && view.ok) << composition << ": " << render.error << ", " << view.error;
        EXPECT_NE(render.pixels, Picture()) << composition << " left the picture as it was";
        ExpectRendersAlike(view, render, kWidth, composition, kTolerance);
    }

    /// A contour through the points (x, y, feather), keyed at time 0.
    static CKvMaskContour Contour(std::initializer_list<std::array<double, 3>> points) {
        CKvMaskContour made(CKvString("shape"));
        for (const auto& [x, y, feather] : points) made.AddPoint({x, y, feather}, 0);
        return made;
    }
    /// The name of a grading that inverts the picture inside (1) or outside (2) its masks, or everywhere (0).
    std::string Inverting(std::int32_t vectorMask) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("Invert"));
        layer->SetVectorMask(vectorMask);
        (void)grading->AddLayer(std::move(layer));
        m_gradings.push_back(grading);
        return std::string(m_source.AddGrading(*grading).GetText());
    }

    CSurfacelessGL m_gl;
    std::unique_ptr<CKvGLCompositingEngine> m_gpu;
    CKvSoftwareCompositingEngine m_cpu;
    std::unique_ptr<CKvImageBuffer> m_picture;
    CTestCompositionSource m_source;
    std::vector<CKvRef<CKvGrading>> m_gradings;  // kept alive for the source, which borrows them
};

TEST_F(GeometryAcrossEngines, WarpMeshesDrawAlike) {
    // A keystone that pulls the top corners in and a spline grid that bows the middle: uncovered pixels stay
    // transparent, and the half-transparent row keeps its colour and alpha.
    CKvStackGeometry keystone;
    // No pixel centre lies on an edge, where the last bit of a position decides.
    keystone.keystone = {1.3, 0.35, -2.2, 0.8, 0.45, -0.7, -1.1, 0.3};
    CKvStackGeometry bowed;
    bowed.gridColumns = bowed.gridRows = 3;
    bowed.grid = {0.2, 0.1, 0, 0.15, -0.1, 0.2, 0.6, 0.05, 1.7, 1.3, -0.45, 0.1, 0.1, -0.2, 0.05, -0.7, -0.15, -0.1};
    CKvStackGeometry both = bowed;
    both.keystone = keystone.keystone;
    // Before the mesh: nothing, a queued grade that is flushed first, and a mask that limits the mesh's pass.
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(Contour({{1.3, 1.2, 2.2}, {8.6, 1.4, 2.1}, {8.2, 7.3, 1.1}, {1.6, 6.8, 1.4}}));
    const std::string maskName = mask->GetOpName().GetText();
    m_source.masks[maskName] = mask.Get();
    const std::string before[] = {"", Inverting(0) + "|", maskName + "|"};
    for (const CKvStackGeometry& geometry : {keystone, bowed, both}) {
        CKvRef<CKvTransformationStack> stack = MakeRef<CKvTransformationStack>();
        stack->SetKeyframe(geometry);
        const std::string name = stack->GetOpName().GetText();
        m_source.geometry[name] = stack.Get();
        // Drawn straight into the destination, into a target under another picture, and before another effect;
        // each twice, as the screen draws a mesh it has seen through its display list.
        for (int round = 0; round < 2; ++round)
            for (const std::string& first : before)
                for (const std::string& after :
                     {std::string(), std::string("|A|*over 0.5"), std::string("|*scanlinesodd")})
                    ExpectAlike("A|" + first + name + after);
    }
}

TEST_F(GeometryAcrossEngines, StereoGridsDrawAlikeAtEverySetting) {
    CKvStereoGrid wide;
    wide.offset = 0.07;
    wide.cellsAcross = 2;
    wide.lineWidth = 3;
    wide.colour = {0x80, 0x40, 0xC0, 0xFF};
    CKvStereoGrid even = wide;  // lines on pixel edges: which side a line of even width covers shows
    even.offset = 0.5 / kWidth;
    even.cellsAcross = 11.0 / 4.0;
    even.lineWidth = 2;
    const CKvStereoGrid defaults = CKvStereoGrid::Defaults()[1];
    for (const CKvStereoGrid& grid : {defaults, wide, even})
        for (const std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{1}}) {
            m_cpu.SetStereoGrid(1, grid);
            m_gpu->SetStereoGrid(1, grid);
            // The grid over an input frame and over a drawn picture; the readout slot mirrors the offset.
            for (const char* composition : {"A|*stereomesh1", "A|*scanlinesodd|*stereomesh1"}) {
                std::vector<Pixel> results[2];
                for (int engine = 0; engine < 2; ++engine) {
                    auto target = CKvImageBuffer::Create(kWidth, kHeight, FloatRgba());
                    CKvRenderRequest request;
                    request.composition = CKvString(composition);
                    request.source = &m_source;
                    request.canvasWidth = request.outputWidth = kWidth;
                    request.canvasHeight = request.outputHeight = kHeight;
                    request.outputRect = CKvRect{0, 0, kWidth, kHeight};
                    request.target = target.get();
                    request.readoutSlot = slot;
                    IKvCompositingEngine& renderer = engine == 0 ? static_cast<IKvCompositingEngine&>(m_cpu) : *m_gpu;
                    ASSERT_TRUE(renderer.Render(request)) << composition << " error " << renderer.GetLastError();
                    results[engine] = PixelsOf(*target);
                }
                std::string differing;
                int lines = 0;
                for (std::size_t i = 0; i < results[0].size(); ++i) {
                    if (results[0][i] != results[1][i]) differing += " " + std::to_string(i);
                    const float r = grid.colour[0] / 255.0f, b = grid.colour[2] / 255.0f;
                    lines += std::fabs(results[0][i][0] - r) < 1e-6f && std::fabs(results[0][i][2] - b) < 1e-6f;
                }
                EXPECT_EQ(differing, "") << composition << " cells " << grid.cellsAcross << " width " << grid.lineWidth
                                         << " slot " << int(slot);
                EXPECT_GT(lines, kHeight) << composition << ": no grid drawn";
            }
        }
}

TEST_F(GeometryAcrossEngines, TheLastPassDrawsIntoTheDisplaysTargetAsARenderWritesIt) {
    // The display hands the engine its own target and the rectangle the picture takes in it; the last pass
    // draws straight there (through the picture's transform, with the layer's composite step where it has one)
    // and leaves the rest of the target as it was.
    CKvRef<CKvGrading> gain = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Gain"));
    for (const char* name : {"gain.r", "gain.g", "gain.b"}) (void)layer->SetNumber(CKvString(name), 0.5, "0");
    (void)gain->AddLayer(std::move(layer));
    CKvRef<CKvGrading> half = MakeRef<CKvGrading>();
    layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Invert"));
    layer->SetOpacity(0.5f);
    (void)half->AddLayer(std::move(layer));
    const std::string g = m_source.AddGrading(*gain).GetText(), h = m_source.AddGrading(*half).GetText();
    // A feathered mask on a layer of inverted masks: its shapes are drawn through the target's depth buffer.
    CKvMaskContour shape(CKvString("window"));
    for (const auto& [x, y] : {std::pair{2.3, 1.6}, {8.4, 2.2}, {7.7, 7.1}, {1.8, 6.4}}) shape.AddPoint({x, y, 1.6}, 0);
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(std::move(shape));
    const std::string m = mask->GetOpName().GetText();
    m_source.masks[m] = mask.Get();
    CKvRef<CKvGrading> masked = MakeRef<CKvGrading>();
    layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Invert"));
    layer->SetVectorMask(2);
    (void)masked->AddLayer(std::move(layer));
    const std::string gm = m_source.AddGrading(*masked).GetText();
    // Two passes: the second reads the first's picture and the unprocessed input beside it.
    CKvRef<CKvGrading> glow = MakeRef<CKvGrading>();
    layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Glow"));
    (void)layer->SetNumber(CKvString("amount"), 0.6, "0");
    (void)layer->SetNumber(CKvString("radius"), 2, "0");
    (void)glow->AddLayer(std::move(layer));
    const std::string gg = m_source.AddGrading(*glow).GetText();
    CKvRef<CKvPanScan> zoom = MakeRef<CKvPanScan>();
    zoom->SetValueAtCurrent(CKvPanScan::ScaleX, 2);
    zoom->SetValueAtCurrent(CKvPanScan::ScaleY, 2);
    zoom->SetValueAtCurrent(CKvPanScan::PanX, 2);
    const std::string panScan = zoom->GetPanScanOpName().GetText();
    m_source.panScans[panScan] = zoom.Get();
    // A larger picture zoomed out, so that its margin shows: also through a layer that reads it on two units.
    auto large = MakePicture(kLargeWidth, kLargeHeight, LargePicture());
    m_source.inputs["L"] = large.get();
    CKvRef<CKvPanScan> zoomOut = MakeRef<CKvPanScan>();
    zoomOut->SetValueAtCurrent(CKvPanScan::ScaleX, 0.6);
    zoomOut->SetValueAtCurrent(CKvPanScan::ScaleY, 0.6);
    zoomOut->SetValueAtCurrent(CKvPanScan::Rotation, 15);
    const std::string out = zoomOut->GetPanScanOpName().GetText();
    m_source.panScans[out] = zoomOut.Get();

    constexpr std::int32_t kTargetWidth = kWidth + 6, kTargetHeight = kHeight + 5;
    const CKvRect place{2, 3, 2 + kWidth, 3 + kHeight};
    const std::array<std::uint8_t, 4> clear = {51, 102, 153, 255};
    for (const bool flipped : {false, true}) {
        CKvGLRenderTarget display;
        ASSERT_TRUE(display.Allocate(kTargetWidth, kTargetHeight, 32, flipped));
        // The last string is framed with a crop: the screen keeps to the crop inside the picture's rectangle.
        const std::vector<std::string> compositions{"A",
                                                    "A|" + g,
                                                    "A|" + h,
                                                    "A|*fliph|" + g,
                                                    "A|" + panScan,
                                                    "A|" + panScan + "|" + g,
                                                    "A|" + g + "|A|*over 0.5",
                                                    "A|" + m + "|" + gm,
                                                    "A|" + gg,
                                                    "A|" + panScan + "|" + gg,
                                                    "L|" + out,
                                                    "L|" + out + "|" + gg,
                                                    "L|" + out + "|" + g + "|" + gg,
                                                    "L|" + out + "|A|*over 0.5",
                                                    "A|L|" + out + "|*over 0.5",
                                                    "A|" + g};
        for (const std::string& composition : compositions) {
            CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
            framing->enabled = true;
            ASSERT_TRUE(framing->crop.Parse(CKvString("L2 W7 T1 H6")));
            m_source.framing = &composition == &compositions.back() ? framing.Get() : nullptr;
            const CRenderResult render = RenderString(m_cpu, m_source, CKvString(composition.c_str()), kWidth, kHeight);
            ASSERT_TRUE(render.ok) << composition << " software error " << render.error;
            display.RequestClear(clear);
            CKvRenderRequest request;
            request.composition = CKvString(composition.c_str());
            request.source = &m_source;
            request.canvasWidth = request.outputWidth = kWidth;
            request.canvasHeight = request.outputHeight = kHeight;
            request.outputRect = place;
            request.glTarget = &display;
            ASSERT_TRUE(m_gpu->Render(request)) << composition << " OpenGL error " << m_gpu->GetLastError();
            std::vector<float> drawn(std::size_t(kTargetWidth) * kTargetHeight * 4);
            display.Bind();
            glReadPixels(0, 0, kTargetWidth, kTargetHeight, GL_RGBA, GL_FLOAT, drawn.data());
            display.Unbind();
            int reported = 0;
            for (std::int32_t y = 0; y < kTargetHeight; ++y)
                for (std::int32_t x = 0; x < kTargetWidth; ++x) {
                    // Rows as the target stores them: the first is the picture's top unless it is flipped.
                    const std::int32_t row = flipped ? kTargetHeight - 1 - y : y;
                    const float* got = &drawn[(std::size_t(row) * kTargetWidth + x) * 4];
                    bool inside = x >= place.left && x < place.right && y >= place.top && y < place.bottom;
                    // Where the picture does not reach (rotated, zoomed out), the target keeps what it held. A
                    // glow's faint spill there is the render's alone: the viewer keeps its background.
                    if (inside) {
                        const Pixel& rendered = render.pixels[std::size_t((y - place.top) * kWidth + (x - place.left))];
                        if (std::fabs(rendered[3]) < 1e-3f) {
                            if (rendered != Pixel{0, 0, 0, rendered[3]}) continue;
                            inside = false;
                        }
                    }
                    for (int k = 0; k < 4; ++k) {
                        const float want =
                            inside ? render.pixels[std::size_t((y - place.top) * kWidth + (x - place.left))][k]
                                   : (k < 3 ? clear[std::size_t(k)] / 255.0f : 0.0f);
                        if (std::fabs(got[k] - want) > kTolerance * std::max(1.0f, std::fabs(want)) &&
                            ++reported <= 400)
                            ADD_FAILURE() << composition << (flipped ? " flipped" : "") << " at " << x << "," << y
                                          << " channel " << k << ": OpenGL " << got[k] << ", software " << want;
                    }
                }
        }
    }
}

TEST_F(GeometryAcrossEngines, APannedPictureOnAViewerAtAnotherSizeKeepsItsSize) {
    // A viewer that is not at 100% draws the canvas into a rectangle of another size: the panned picture still
    // fills that rectangle, moved by the pan at the viewer's scale, and leaves only the strip the pan uncovers.
    constexpr std::int32_t kSide = 16, kTall = 12, kPan = 4;
    const Pixel colour{0.25f, 0.5f, 0.75f, 1.0f};
    auto flat = MakePicture(kSide, kTall, std::vector<Pixel>(std::size_t(kSide) * kTall, colour));
    m_source.inputs["F"] = flat.get();
    CKvRef<CKvPanScan> pan = MakeRef<CKvPanScan>();
    pan->SetValueAtCurrent(CKvPanScan::PanX, kPan);
    const std::string composition = "F|" + std::string(pan->GetPanScanOpName().GetText());
    m_source.panScans[composition.substr(2)] = pan.Get();
    const std::array<std::uint8_t, 4> clear = {51, 102, 153, 255};
    for (const std::int32_t zoomPercent : {50, 200}) {
        const std::int32_t width = kSide * zoomPercent / 100, height = kTall * zoomPercent / 100;
        const CKvRect place{2, 2, 2 + width, 2 + height};
        CKvGLRenderTarget display;
        ASSERT_TRUE(display.Allocate(width + 4, height + 4, 32, false));
        display.RequestClear(clear);
        CKvRenderRequest request;
        request.composition = CKvString(composition.c_str());
        request.source = &m_source;
        request.canvasWidth = request.outputWidth = kSide;
        request.canvasHeight = request.outputHeight = kTall;
        request.outputRect = place;
        request.glTarget = &display;
        ASSERT_TRUE(m_gpu->Render(request)) << "OpenGL error " << m_gpu->GetLastError();
        std::vector<float> drawn(std::size_t(width + 4) * (height + 4) * 4);
        display.Bind();
        glReadPixels(0, 0, width + 4, height + 4, GL_RGBA, GL_FLOAT, drawn.data());
        display.Unbind();
        const std::int32_t uncovered = place.left + kPan * zoomPercent / 100;
        // The picture's edges may be filtered against what lies beyond them: the pixels along them are left out.
        for (std::int32_t y = place.top + 1; y + 1 < place.bottom; ++y)
            for (std::int32_t x = place.left; x + 1 < place.right; ++x) {
                if (x == uncovered - 1 || x == uncovered) continue;
                const float* got = &drawn[(std::size_t(y) * (width + 4) + x) * 4];
                const bool picture = x >= uncovered;
                for (int k = 0; k < 3; ++k) {
                    const float want = picture ? colour[std::size_t(k)] : clear[std::size_t(k)] / 255.0f;
                    EXPECT_NEAR(got[k], want, 0.004f) << zoomPercent << "% at " << x << "," << y << " channel " << k;
                }
            }
    }
}

TEST_F(GeometryAcrossEngines, WhatAPanOrAZoomUncoversShowsTheViewersBackgroundWhateverLayerFollows) {
    // Drawn straight to the viewer, a picture moved or made smaller leaves the viewer's background around it. A
    // layer after it takes it through an intermediate picture whose uncovered part holds transparent black (which
    // the layer grades): that part must still show the background, and the picture what the render writes. The
    // layers: one pass, two passes, and one that blends over its input.
    constexpr std::int32_t kSide = 16, kTall = 12;
    const Pixel colour{0.25f, 0.5f, 0.75f, 1.0f};
    auto flat = MakePicture(kSide, kTall, std::vector<Pixel>(std::size_t(kSide) * kTall, colour));
    m_source.inputs["F"] = flat.get();
    const auto layerOf = [&](const char* shader, const char* number, double value, float opacity) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString(shader));
        (void)layer->SetNumber(CKvString(number), value, "0");
        layer->SetOpacity(opacity);
        (void)grading->AddLayer(std::move(layer));
        m_gradings.push_back(grading);
        return "|" + std::string(m_source.AddGrading(*grading).GetText());
    };
    const std::string after[] = {"", "|" + Inverting(0), layerOf("Glow", "amount", 0.6, 1.0f),
                                 layerOf("Offset", "offset.r", 0.2, 0.5f)};
    const struct {
        double panX, panY, scale, rotation;
    } moves[] = {{4, 0, 1, 0}, {0, -3, 1, 0}, {1, 0, 0.5, 0}, {0, 0, 0.7, 25}};
    const std::array<std::uint8_t, 4> clear = {51, 102, 153, 255};
    for (const auto& move : moves) {
        CKvRef<CKvPanScan> pan = MakeRef<CKvPanScan>();
        pan->SetValueAtCurrent(CKvPanScan::PanX, move.panX);
        pan->SetValueAtCurrent(CKvPanScan::PanY, move.panY);
        pan->SetValueAtCurrent(CKvPanScan::ScaleX, move.scale);
        pan->SetValueAtCurrent(CKvPanScan::ScaleY, move.scale);
        pan->SetValueAtCurrent(CKvPanScan::Rotation, move.rotation);
        const std::string moved = "F|" + std::string(pan->GetPanScanOpName().GetText());
        m_source.panScans[moved.substr(2)] = pan.Get();
        // Where the picture lies, from the render's alpha; its filtered edge is left out.
        const CRenderResult placed = RenderString(m_cpu, m_source, CKvString(moved.c_str()), kSide, kTall);
        ASSERT_TRUE(placed.ok) << placed.error;
        for (const std::string& layer : after)
            for (const std::int32_t zoomPercent : {100, 200}) {
                const std::string composition = moved + layer;
                const std::string what = composition + " at " + std::to_string(zoomPercent) + "%";
                const CRenderResult render =
                    RenderString(m_cpu, m_source, CKvString(composition.c_str()), kSide, kTall);
                ASSERT_TRUE(render.ok) << what << ": " << render.error;
                const std::int32_t width = kSide * zoomPercent / 100, height = kTall * zoomPercent / 100;
                CKvGLRenderTarget display;
                ASSERT_TRUE(display.Allocate(width, height, 32, false));
                display.RequestClear(clear);
                CKvRenderRequest request;
                request.composition = CKvString(composition.c_str());
                request.source = &m_source;
                request.canvasWidth = request.outputWidth = kSide;
                request.canvasHeight = request.outputHeight = kTall;
                request.outputRect = {0, 0, width, height};
                request.glTarget = &display;
                ASSERT_TRUE(m_gpu->Render(request)) << what << ": OpenGL error " << m_gpu->GetLastError();
                std::vector<float> drawn(std::size_t(width) * height * 4);
                display.Bind();
                glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, drawn.data());
                display.Unbind();
                int wrong = 0;
                for (std::int32_t y = 0; y < height; ++y)
                    for (std::int32_t x = 0; x < width; ++x) {
                        const std::int32_t cx = x * 100 / zoomPercent, cy = y * 100 / zoomPercent;
                        const std::size_t at = std::size_t(cy * kSide + cx);
                        const float coverage = placed.pixels[at][3];
                        bool edge = false;
                        for (std::int32_t ny = std::max(0, cy - 1); ny <= std::min(kTall - 1, cy + 1); ++ny)
                            for (std::int32_t nx = std::max(0, cx - 1); nx <= std::min(kSide - 1, cx + 1); ++nx)
                                edge = edge ||
                                       std::fabs(placed.pixels[std::size_t(ny * kSide + nx)][3] - coverage) > 0.001f;
                        if (edge || (coverage > 0.001f && coverage < 0.999f)) continue;
                        const float* got = &drawn[(std::size_t(y) * width + x) * 4];
                        for (int k = 0; k < 3; ++k) {
                            const float want =
                                coverage < 0.5f ? clear[std::size_t(k)] / 255.0f : render.pixels[at][std::size_t(k)];
                            if (std::fabs(got[k] - want) > 0.004f && ++wrong <= 3)
                                ADD_FAILURE() << what << " at " << x << "," << y << " channel " << k << ": " << got[k]
                                              << ", not " << want << (coverage < 0.5f ? " (uncovered)" : "");
                        }
                    }
            }
    }
}

TEST_F(GeometryAcrossEngines, ALargerPictureZoomedOutShowsWhatLiesBeyondTheCanvasAlike) {
    // 15 x 13 on an 11 x 9 canvas: zoomed out, the margin around the canvas comes into view; rotated, its
    // corners do.
    const std::vector<Pixel> pixels = LargePicture();
    auto large = MakePicture(kLargeWidth, kLargeHeight, pixels);
    auto stored = MakePicture(kLargeWidth, kLargeHeight, pixels, false);  // the same stored bottom row first
    m_source.inputs["L"] = large.get();
    m_source.inputs["B"] = stored.get();
    // A layer of two passes, whose second reads the unprocessed input beside the first's picture.
    CKvRef<CKvGrading> glow = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Glow"));
    (void)layer->SetNumber(CKvString("amount"), 0.6, "0");
    (void)glow->AddLayer(std::move(layer));
    const std::string g = m_source.AddGrading(*glow).GetText();
    const struct { double scale, rotation, panX; } cases[] = {{0.6, 0, 0}, {0.75, 0, 1.5}, {1, 20, 0}};
    for (const auto& c : cases) {
        CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>();
        panScan->SetValueAtCurrent(CKvPanScan::ScaleX, c.scale);
        panScan->SetValueAtCurrent(CKvPanScan::ScaleY, c.scale);
        panScan->SetValueAtCurrent(CKvPanScan::Rotation, c.rotation);
        panScan->SetValueAtCurrent(CKvPanScan::PanX, c.panX);
        const std::string name = panScan->GetPanScanOpName().GetText();
        m_source.panScans[name] = panScan.Get();
        for (const char* input : {"L", "B"}) {
            ExpectAlike(input + ("|" + name));
            ExpectAlike(input + ("|" + name + "|*scanlinesodd"));
            ExpectAlike(input + ("|" + name + "|" + g));
        }
    }
}

TEST_F(GeometryAcrossEngines, MasksDrawnAsShapesOrFromTheirTextureLimitALayerAlike) {
    // A feathered window with a steeper falloff, a diamond that overlaps it, and an inverted notch: drawn as
    // shapes (the default) the overlap keeps the larger coverage; from the mask texture the coverage adds.
    const auto contour = [](std::initializer_list<std::array<double, 3>> points, bool inverted, double exponent) {
        CKvMaskContour made(CKvString("shape"));
        for (const auto& [x, y, feather] : points) made.AddPoint({x, y, feather}, 0);
        made.SetInverted(inverted);
        EXPECT_TRUE(made.SetFalloffExponent(exponent));
        return made;
    };
    CKvRef<CKvMask> window = MakeRef<CKvMask>();
    window->Edit().contours.push_back(
        contour({{1.3, 1.2, 1.7}, {6.6, 1.4, 2.1}, {6.2, 6.3, 1.1}, {1.6, 5.8, 1.4}}, false, 2.0));
    CKvRef<CKvMask> diamond = MakeRef<CKvMask>();
    diamond->Edit().contours.push_back(
        contour({{8.3, 0.7, 1.3}, {10.2, 4.4, 0.9}, {7.9, 8.2, 1.6}, {5.7, 4.6, 1.2}}, false, 1.0));
    CKvRef<CKvMask> notch = MakeRef<CKvMask>();
    notch->Edit().contours.push_back(
        contour({{2.2, 2.1, 1.2}, {9.1, 2.3, 1.4}, {8.8, 7.4, 1.1}, {2.4, 6.9, 1.3}}, true, 1.5));
    std::string names[3];
    CKvMask* masks[3] = {window.Get(), diamond.Get(), notch.Get()};
    for (int i = 0; i < 3; ++i) {
        names[i] = masks[i]->GetOpName().GetText();
        m_source.masks[names[i]] = masks[i];
    }
    std::vector<Pixel> byShape, byTexture;
    for (const bool texture : {false, true}) {
        m_cpu.EnableMaskTexture(texture);
        m_gpu->EnableMaskTexture(texture);
        for (const std::int32_t maskMode : {1, 2}) {
            CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
            auto layer = std::make_unique<CKvGradingLayer>();
            layer->SetShaderId(CKvString("Invert"));
            layer->SetVectorMask(maskMode);
            layer->SetOpacity(0.8f);
            (void)grading->AddLayer(std::move(layer));
            const std::string g = m_source.AddGrading(*grading).GetText();
            for (const std::string& used : {names[0], names[0] + "|" + names[1], names[2], names[1] + "|" + names[2]})
                ExpectAlike("A|" + used + "|" + g);
            if (maskMode == 1)
                (texture ? byTexture : byShape) =
                    RenderString(m_cpu, m_source, CKvString(("A|" + names[0] + "|" + names[1] + "|" + g).c_str()),
                                 kWidth, kHeight)
                        .pixels;
        }
    }
    EXPECT_NE(byShape, byTexture) << "the mask texture flag changes how overlapping masks add";
}

TEST_F(GeometryAcrossEngines, TheByteMaskTextureOfADriverWithoutHalfFloatsMatchesTheFloatOneWithinAStep) {
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(Contour({{1.3, 1.2, 2.7}, {9.6, 1.4, 3.1}, {8.2, 7.3, 2.1}, {1.6, 6.8, 2.4}}));
    const std::string maskName = mask->GetOpName().GetText();
    m_source.masks[maskName] = mask.Get();
    m_gpu->EnableMaskTexture(true);
    const CRenderResult full =
        RenderString(*m_gpu, m_source, CKvString(("A|" + Inverting(0)).c_str()), kWidth, kHeight);
    for (const std::int32_t vectorMask : {1, 2}) {
        const std::string g = Inverting(vectorMask);
        const CKvString masked(("A|" + maskName + "|" + g).c_str());
        InstallDriver(true);
        const CRenderResult halfFloat = RenderString(*m_gpu, m_source, masked, kWidth, kHeight);
        const std::uint64_t halfBytes = m_gpu->GetTextureMemoryUsage();
        InstallDriver(false);
        const CRenderResult bytes = RenderString(*m_gpu, m_source, masked, kWidth, kHeight);
        const std::uint64_t byteBytes = m_gpu->GetTextureMemoryUsage();
        InstallDriver(true);
        ASSERT_TRUE(full.ok && halfFloat.ok && bytes.ok) << bytes.error;
        // Rows of 11 values padded to 4 bytes: 24 bytes of half floats, 12 of bytes, over 9 rows.
        EXPECT_EQ(halfBytes - byteBytes, std::uint64_t(12 * kHeight)) << "the byte texture was not taken";
        EXPECT_NE(halfFloat.pixels, full.pixels);
        EXPECT_NE(halfFloat.pixels, Picture());
        // Each weight is rounded to the nearest 255th (and to a half float's 11 bits in the other): the result
        // moves by at most half a step of the layer's change there.
        for (std::size_t i = 0; i < bytes.pixels.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const float change = std::fabs(full.pixels[i][k] - Picture()[i][k]);
                EXPECT_NEAR(bytes.pixels[i][k], halfFloat.pixels[i][k], change * (0.5f / 255 + 5e-4f) + 2e-4f)
                    << "mode " << vectorMask << " pixel " << i % kWidth << "," << i / kWidth << " channel " << k;
            }
    }
}

TEST_F(GeometryAcrossEngines, AMeshFilesVertexAlphaBlendsAlike) {
    // No term reads a mesh file: the stack's mesh, built for this frame and size, is replaced by one read from a
    // file, whose corners fade from opaque to clear and whose middle vertex is half transparent.
    TempFolder folder;
    folder.WriteFile("fade.mesh",
                     "# a fading fan\nVERTICES 5\nFACES 4\nMAPPING NORMALIZED\nSAMPLING LINEAR\n"
                     "0 0 1 0.05 0\n1 0 0.25 1 0.1\n1 1 0 0.9 1\n0 1 0.6 0 0.95\n0.47 0.53 0.5 0.5 0.45\n"
                     "[ 0 1 4 ]\n[ 1 2 4 ]\n[ 2 3 4 ]\n[ 3 0 4 ]\n");
    std::unique_ptr<CKvError> meshError;
    const std::unique_ptr<CKvWarpMesh> faded =
        CKvWarpMesh::ReadFile(CKvString(folder.File("fade.mesh").c_str()), meshError);
    ASSERT_TRUE(faded) << (meshError ? meshError->GetMessage().GetText() : "");
    CKvRef<CKvTransformationStack> stack = MakeRef<CKvTransformationStack>();
    CKvStackGeometry keystone;
    keystone.keystone = {1.3, 0.35, -2.2, 0.8, 0.45, -0.7, -1.1, 0.3};
    stack->SetKeyframe(keystone);
    stack->PrepareRender(1.0 / kWidth, 1.0 / kHeight);
    const_cast<CKvWarpMesh&>(stack->GetMesh()) = *faded;
    const std::string name = stack->GetOpName().GetText();
    m_source.geometry[name] = stack.Get();
    for (int round = 0; round < 2; ++round)
        for (const std::string& after : {std::string(), std::string("|A|*over 0.5")}) ExpectAlike("A|" + name + after);
}

TEST_F(GeometryAcrossEngines, AMaskThatChangesOrMovesInTimeIsDrawnAnewFromItsShapesOrTexture) {
    // The screen keeps a mask's triangles and its texture for its stamp and time: an edit and another time of a
    // moving mask must each draw what the software engine draws, which keeps nothing.
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    CKvMaskContour moving = Contour({{1.3, 1.2, 2.2}, {6.6, 1.4, 2.1}, {6.2, 6.3, 1.1}, {1.6, 5.8, 1.4}});
    for (std::size_t i = 0; i < moving.GetPointCount(); ++i) {
        SKvMaskVertex there = moving.ShapeAt(0)[i];
        there.x += 3.5;
        ASSERT_TRUE(moving.SetPointKey(i, there, 10));
    }
    mask->Edit().contours.push_back(moving);
    const std::string g = Inverting(1);
    // The string names the mask by its operator, which each edit renames; its time is the viewer's.
    const auto composition = [&] {
        const std::string name = mask->GetOpName().GetText();
        m_source.masks[name] = mask.Get();
        return "A|" + name + "|" + g;
    };
    for (const bool texture : {false, true}) {
        SCOPED_TRACE(texture ? "mask texture" : "shapes");
        m_cpu.EnableMaskTexture(texture);
        m_gpu->EnableMaskTexture(texture);
        mask->SetCurrentTime(0);
        ExpectAlike(composition());
        mask->SetCurrentTime(10);
        ExpectAlike(composition());
        CKvMaskContour& edited = mask->Edit().contours.front();
        SKvMaskVertex corner = edited.ShapeAt(10)[2];
        corner.feather = 3.5;
        ASSERT_TRUE(edited.SetPointKey(2, corner, 10));
        ExpectAlike(composition());
    }
}

}  // namespace
