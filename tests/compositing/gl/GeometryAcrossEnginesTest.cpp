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
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/PanScan.h"
#include "grading/TransformationStack.h"

namespace {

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
        int reported = 0;
        for (std::size_t i = 0; i < render.pixels.size(); ++i)
            for (int k = 0; k < 4; ++k)
                if (std::fabs(view.pixels[i][k] - render.pixels[i][k]) >
                        kTolerance * std::max(1.0f, std::fabs(render.pixels[i][k])) &&
                    ++reported <= 6)
                    ADD_FAILURE() << composition << " pixel " << i % kWidth << "," << i / kWidth << " channel " << k
                                  << ": OpenGL " << view.pixels[i][k] << ", software " << render.pixels[i][k];
    }

    CSurfacelessGL m_gl;
    std::unique_ptr<CKvGLCompositingEngine> m_gpu;
    CKvSoftwareCompositingEngine m_cpu;
    std::unique_ptr<CKvImageBuffer> m_picture;
    CTestCompositionSource m_source;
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
    for (const CKvStackGeometry& geometry : {keystone, bowed, both}) {
        CKvRef<CKvTransformationStack> stack = MakeRef<CKvTransformationStack>();
        stack->SetKeyframe(geometry);
        const std::string name = stack->GetOpName().GetText();
        m_source.geometry[name] = stack.Get();
        // Drawn straight into the destination, into a target under another picture, and before another effect;
        // each twice, as the screen draws a mesh it has seen through its display list.
        for (int round = 0; round < 2; ++round)
            for (const std::string& after : {std::string(), std::string("|A|*over 0.5"), std::string("|*scanlinesodd")})
                ExpectAlike("A|" + name + after);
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

}  // namespace
