// The roads through the walk that the templates and looks do not take, drawn alike by the OpenGL engine (Mesa's
// llvmpipe) and the software engine: chains of queued passes under masks, the display's stereo and pattern
// effects, and pictures read back into and uploaded from every kind of frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compositing/EngineFixture.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/PixelBufferObject.h"
#include "compositing/gl/SurfacelessGL.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "imaging/ImageBuffer.h"
#include "support/TempFolder.h"

namespace {

constexpr std::int32_t kWidth = 9, kHeight = 7;
constexpr float kTolerance = 0.002f;

/// Ramps across and down, a row at half alpha, a black, a negative and an above-white pixel.
std::vector<Pixel> Picture() {
    std::vector<Pixel> pixels;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            pixels.push_back(
                {0.1f + 0.08f * float(x), 0.05f + 0.11f * float(y), 0.6f - 0.04f * float(x + y), y == 5 ? 0.5f : 1.0f});
    pixels[0] = {0, 0, 0, 1};
    pixels[std::size_t(kWidth + 2)] = {-0.25f, -0.1f, -0.5f, 1};
    pixels[std::size_t(5 * kWidth + 4)] = {1.5f, 2.0f, 1.25f, 1};
    return pixels;
}

CKvRef<CKvGrading> OneLayer(const char* shader, std::initializer_list<std::pair<const char*, double>> values,
                            float opacity = 1.0f) {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(shader));
    for (const auto& [name, value] : values) (void)layer->SetNumber(CKvString(name), value, "0");
    layer->SetOpacity(opacity);
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

void ExpectAlike(const CRenderResult& view, const CRenderResult& render, const std::string& what) {
    ASSERT_EQ(view.pixels.size(), render.pixels.size()) << what;
    int reported = 0;
    for (std::size_t i = 0; i < render.pixels.size(); ++i)
        for (int k = 0; k < 4; ++k)
            if (std::fabs(view.pixels[i][k] - render.pixels[i][k]) >
                    kTolerance * std::max(1.0f, std::fabs(render.pixels[i][k])) &&
                ++reported <= 4)
                ADD_FAILURE() << what << " pixel " << i << " channel " << k << ": OpenGL " << view.pixels[i][k]
                              << " software " << render.pixels[i][k];
}

class PathsAcrossEngines : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_gl.GetFailure(), "") << "the cross-engine test needs a surfaceless Mesa context";
        m_gpu = std::make_unique<CKvGLCompositingEngine>(&m_gl.GetContext(), nullptr);
    }

    TempFolder m_folder;
    CSurfacelessGL m_gl;
    std::unique_ptr<CKvGLCompositingEngine> m_gpu;
    CKvSoftwareCompositingEngine m_cpu;
};

TEST_F(PathsAcrossEngines, QueuedChainsAndDisplayEffectsDrawAlike) {
    const std::vector<Pixel> pixels = Picture();
    auto a = MakePicture(kWidth, kHeight, pixels);
    std::vector<Pixel> other(pixels.size(), Pixel{0.9f, 0.1f, 0.3f, 0.5f});
    auto b = MakePicture(kWidth, kHeight, other);
    CTestCompositionSource source;
    source.inputs["A"] = a.get();
    source.inputs["B"] = b.get();
    const CKvRef<CKvGrading> gain = OneLayer("Gain", {{"gain.r", 0.5}, {"gain.g", 1.5}, {"gain.b", 0.75}});
    const CKvRef<CKvGrading> invert = OneLayer("Invert", {});
    const CKvRef<CKvGrading> halfInvert = OneLayer("Invert", {}, 0.5f);
    const std::string g = source.AddGrading(*gain).GetText();
    const std::string i = source.AddGrading(*invert).GetText();
    const std::string h = source.AddGrading(*halfInvert).GetText();
    CKvMaskContour contour(CKvString("window"));
    for (const auto& [x, y] : {std::pair{1.0, 1.0}, {6.5, 1.0}, {6.5, 5.0}, {1.0, 5.0}})
        contour.AddPoint({x, y, 1.5}, 0);
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(std::move(contour));
    const std::string m = mask->GetOpName().GetText();
    source.masks[m] = mask.Get();
    const std::string cases[] = {
        // Queued passes flushed into pooled targets, with and without masks, around a flip and a push.
        "A|" + g + "|" + i + "|" + g,
        "A|" + m + "|" + i + "|" + g,
        "A|" + g + "|" + m + "|" + h + "|" + i,
        "A|" + g + "|*fliph|" + i,
        "A|" + g + "|*push|" + i + "|*pop|B|*over 0.5",
        "A|B|" + m + "|*over 0.75",
        "A|B|*fade 0.5|" + g,
        "A|" + h + "|" + h,
        // The display's pattern and stereo effects, as the last pass and inside a chain.
        "A|*patterneven",
        "A|*scanlinesodd",
        "A|*columnsodd",
        "A|*columnseven|" + g,
        "A|*anaglyphred",
        "A|*anaglyphcyan",
        "A|*blendbg 0.5",
        "A|*diffmapfg",
        "A|*mainctx|" + g,
    };
    for (const std::string& text : cases) {
        const CKvString composition(text.c_str());
        const CRenderResult render = RenderString(m_cpu, source, composition, kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, source, composition, kWidth, kHeight);
        ASSERT_TRUE(render.ok) << text << ": software error " << render.error;
        ASSERT_TRUE(view.ok) << text << ": OpenGL error " << view.error;
        ExpectAlike(view, render, text);
    }
}

}  // namespace

namespace {

CKvPixelFormat Format(EPixelLayout layout, EPixelPrecision precision, EChannelOrder order, bool topToBottom,
                      bool bigEndian = false) {
    return CKvPixelFormat(layout, precision, order, bigEndian, topToBottom);
}

/// The smallest step of the format's samples, in which two engines' quantised results may differ.
float StepOf(const CKvPixelFormat& format) {
    switch (format.GetPrecision()) {
        case EPixelPrecision::Bits8:
            return 1.0f / 255.0f;
        case EPixelPrecision::Bits10:
        case EPixelPrecision::Bits10Plus2:
            return 1.0f / 1023.0f;
        case EPixelPrecision::Half:
            return 1.0f / 1024.0f;
        default:
            return 1.0f / 65535.0f;
    }
}

TEST_F(PathsAcrossEngines, FramesOfEveryKindAreReadBackAndUploadedAlike) {
    const std::vector<Pixel> pixels = Picture();
    const CKvRef<CKvGrading> gain = OneLayer("Gain", {{"gain.r", 0.5}, {"gain.g", 0.75}, {"gain.b", 0.25}});
    auto picture = MakePicture(kWidth, kHeight, pixels);
    // The display's engine streams its uploads through a pixel buffer, whose rows are padded to 4 bytes.
    const CKvRef<CKvPixelBufferObject> buffer = CKvRef<CKvPixelBufferObject>::Adopt(new CKvPixelBufferObject(true));
    ASSERT_TRUE(buffer->HasBuffer());
    CKvGLCompositingEngine viaBuffer(&m_gl.GetContext(), buffer.Get());
    const CKvPixelFormat formats[] = {
        Format(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Bgr, false),
        Format(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Rgb, true),
        Format(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, true),
        Format(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false),
        Format(EPixelLayout::Rgb, EPixelPrecision::Bits10, EChannelOrder::Rgb, true),
        Format(EPixelLayout::Rgb, EPixelPrecision::Int16, EChannelOrder::Rgb, false),
        Format(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Rgb, true),
        Format(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Rgb, true, true),
        Format(EPixelLayout::Rgba, EPixelPrecision::Half, EChannelOrder::Rgb, false),
        Format(EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Bgr, true),
        Format(EPixelLayout::Intensity, EPixelPrecision::Bits8, EChannelOrder::Rgb, true),
        Format(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false),
    };
    for (const CKvPixelFormat& format : formats) {
        const std::string what =
            "format " + std::to_string(int(format.GetLayout())) + "/" + std::to_string(int(format.GetPrecision())) +
            "/" + std::to_string(int(format.GetChannelOrder())) +
            (format.IsTopToBottom() ? " top-down" : " bottom-up") + (format.IsBigEndian() ? " big-endian" : "");
        // Uploaded: the frame in the format, graded, read back as floats.
        auto input = CKvImageBuffer::Create(kWidth, kHeight, format);
        ASSERT_TRUE(input) << what;
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                input->WritePixelRgbaF(std::uint32_t(x), std::uint32_t(y), pixels[std::size_t(y * kWidth + x)].data());
        CTestCompositionSource source;
        source.inputs["F"] = input.get();
        source.inputs["A"] = picture.get();
        const CKvString uploaded = CKvString("F|") + source.AddGrading(*gain);
        const CRenderResult render = RenderString(m_cpu, source, uploaded, kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, source, uploaded, kWidth, kHeight);
        const CRenderResult streamed = RenderString(viaBuffer, source, uploaded, kWidth, kHeight);
        ASSERT_TRUE(render.ok && view.ok && streamed.ok) << what << ": " << render.error << ", " << view.error;
        ExpectAlike(view, render, what + " uploaded");
        ExpectAlike(streamed, render, what + " uploaded through a pixel buffer");

        // Read back: the graded float picture into a frame of the format.
        const CKvString readBack = CKvString("A|") + source.AddGrading(*gain);
        auto cpuTarget = CKvImageBuffer::Create(kWidth, kHeight, format);
        auto gpuTarget = CKvImageBuffer::Create(kWidth, kHeight, format);
        ASSERT_TRUE(RenderInto(m_cpu, source, readBack, *cpuTarget)) << what << ": " << m_cpu.GetLastError();
        ASSERT_TRUE(RenderInto(*m_gpu, source, readBack, *gpuTarget)) << what << ": " << m_gpu->GetLastError();
        const std::vector<Pixel> expected = PixelsOf(*cpuTarget), drawn = PixelsOf(*gpuTarget);
        int reported = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int k = 0; k < 4; ++k)
                if (std::fabs(drawn[i][k] - expected[i][k]) > StepOf(format) * 1.01f + 1e-6f && ++reported <= 4)
                    ADD_FAILURE() << what << " read back pixel " << i << " channel " << k << ": OpenGL " << drawn[i][k]
                                  << " software " << expected[i][k];
    }
}

}  // namespace
