// The OpenGL engine drawn through Mesa (llvmpipe) in a surfaceless context: composition strings with their error
// codes, the built-in compositing programs against hand-computed values, and the failures a colourist meets (a
// missing LUT, an unknown shader, a program the driver refuses) each reported while the next frame renders.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "compositing/BuiltInPrograms.h"
#include "compositing/SoftwareCompositingEngine.h"
#include "compositing/gl/BuiltInPrograms.h"
#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/GLEffect.h"
#include "compositing/gl/GLProgram.h"
#include "compositing/gl/GLRenderTarget.h"
#include "compositing/gl/SurfacelessGL.h"
#include "core/Environment.h"
#include "core/Thread.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/ShaderLibrary.h"
#include "grading/TransformationStack.h"
#include "imaging/ImageBuffer.h"
#include "support/TestCompositionSource.h"

namespace {

CKvPixelFormat RgbaFloat(bool topToBottom = true) {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, topToBottom);
}

using Pixel = std::array<float, 4>;

Pixel At(const CKvFrameBuffer& image, std::uint32_t x, std::uint32_t y) {
    const auto* row = reinterpret_cast<const float*>(image.GetRows()[y]);
    return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
}

void Set(CKvFrameBuffer& image, std::uint32_t x, std::uint32_t y, const Pixel& p) {
    auto* row = reinterpret_cast<float*>(image.GetWritableRows()[y]);
    std::copy(p.begin(), p.end(), row + 4 * x);
}

/// Odd width, a black, a negative and an above-white pixel among ramps.
std::unique_ptr<CKvImageBuffer> TestPicture(bool topToBottom, float alpha = 1.0f) {
    auto image = CKvImageBuffer::Create(7, 5, RgbaFloat(topToBottom));
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 7; ++x)
            Set(*image, x, y, {0.1f + 0.1f * x, 0.05f + 0.15f * y, 0.3f + 0.05f * (x + y), alpha});
    Set(*image, 0, 0, {0, 0, 0, alpha});
    Set(*image, 3, 2, {-0.2f, -0.05f, -0.4f, alpha});
    Set(*image, 6, 4, {1.6f, 1.25f, 2.0f, alpha});
    return image;
}

class GLEngine : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_gl.GetFailure(), "") << "an OpenGL engine test needs a surfaceless Mesa context";
        m_engine = std::make_unique<CKvGLCompositingEngine>(&m_gl.GetContext(), nullptr);
    }

    /// A request for the string at the test picture's size, without a destination.
    CKvRenderRequest Request(const CKvString& composition) {
        CKvRenderRequest request;
        request.composition = composition;
        request.source = &m_source;
        request.canvasWidth = request.outputWidth = 7;
        request.canvasHeight = request.outputHeight = 5;
        request.outputRect = CKvRect{0, 0, 7, 5};
        return request;
    }

    /// Renders the string into a new float picture of the input's size.
    std::unique_ptr<CKvImageBuffer> Render(const CKvString& composition, std::uint32_t* error = nullptr) {
        auto out = CKvImageBuffer::Create(7, 5, RgbaFloat());
        CKvRenderRequest request = Request(composition);
        request.target = out.get();
        const bool ok = m_engine->Render(request);
        if (error) *error = m_engine->GetLastError();
        return ok ? std::move(out) : nullptr;
    }

    CSurfacelessGL m_gl;
    std::unique_ptr<CKvGLCompositingEngine> m_engine;
    CTestCompositionSource m_source;
};

TEST_F(GLEngine, BlendsByPhaseAndAlphaAsTheFormulasSay) {
    auto a = TestPicture(true);
    auto b = TestPicture(false, 0.5f);  // stored bottom-up: drawn upright all the same
    m_source.inputs = {{"A", a.get()}, {"B", b.get()}};
    struct Case {
        const char* composition;
        float weight;  // of B over A, hand-computed from the blend formulas
    } cases[] = {{"A|B|*over 1", 0.5f}, {"A|B|*over 0.5", 0.25f}, {"A|B|*over", 0.0f}, {"A|B|*fade 0.25", 0.25f}};
    for (const Case& c : cases) {
        auto out = Render(CKvString(c.composition));
        ASSERT_TRUE(out) << c.composition << " error " << m_engine->GetLastError();
        for (std::uint32_t y = 0; y < 5; ++y)
            for (std::uint32_t x = 0; x < 7; ++x) {
                const Pixel pa = At(*a, x, y), pb = At(*b, x, y), got = At(*out, x, y);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[k], pa[k] + c.weight * (pb[k] - pa[k]), 2e-3)
                        << c.composition << " " << x << "," << y;
            }
    }
}

TEST_F(GLEngine, DrawsAlikeWhateverStateItsCallerLeftAndGivesThatStateBack) {
    // A display leaves blending on for its window surfaces, and a new context takes the fog coordinate from the
    // depth: a layer at half opacity is composited by the fog coordinate, and a Secondary's passes carry its key
    // in alpha over pooled targets that hold the picture before.
    auto a = TestPicture(true);
    m_source.inputs = {{"A", a.get()}};
    CKvRef<CKvGrading> half = MakeRef<CKvGrading>();
    auto invert = std::make_unique<CKvGradingLayer>();
    invert->SetShaderId(CKvString("Invert"));
    invert->SetOpacity(0.5f);
    (void)half->AddLayer(std::move(invert));
    CKvRef<CKvGrading> secondary = MakeRef<CKvGrading>();
    auto keyed = std::make_unique<CKvGradingLayer>();
    keyed->SetShaderId(CKvString("Secondary"));
    for (const auto& [name, value] : {std::pair{"enableHLS.x", 1.0},
                                      {"middleHLS.x", 30.0},
                                      {"rangeHLS.x", 40.0},
                                      {"toleranceHLS.x", 10.0},
                                      {"saturation", 0.0},
                                      {"invert", 1.0}})
        (void)keyed->SetNumber(CKvString(name), value, CKvString("0"));
    (void)secondary->AddLayer(std::move(keyed));
    CKvSoftwareCompositingEngine software;
    for (CKvGrading* grading : {half.Get(), secondary.Get()}) {
        const CKvString composition = "A|" + m_source.AddGrading(*grading);
        auto expected = CKvImageBuffer::Create(7, 5, RgbaFloat());
        CKvRenderRequest request = Request(composition);
        request.target = expected.get();
        ASSERT_TRUE(software.Render(request)) << composition.GetText();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_DEPTH_TEST);
        glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
        // Twice: the second render's pooled targets hold the first one's pictures.
        for (int pass = 0; pass < 2; ++pass) {
            auto out = Render(composition);
            ASSERT_TRUE(out) << composition.GetText();
            float changed = 0;
            for (std::uint32_t y = 0; y < 5; ++y)
                for (std::uint32_t x = 0; x < 7; ++x)
                    for (int k = 0; k < 4; ++k) {
                        changed = std::max(changed, std::fabs(At(*expected, x, y)[k] - At(*a, x, y)[k]));
                        EXPECT_NEAR(At(*out, x, y)[k], At(*expected, x, y)[k], 2e-3)
                            << composition.GetText() << " " << x << "," << y << " channel " << k;
                    }
            EXPECT_GT(changed, 0.05f) << composition.GetText() << ": the grade left the picture as it was";
        }
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLint source = 0;
        glGetIntegerv(GL_FOG_COORDINATE_SOURCE, &source);
        EXPECT_EQ(source, GL_FRAGMENT_DEPTH);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }
}

TEST_F(GLEngine, AConstantColourOverAPicture) {
    auto a = TestPicture(true);
    m_source.inputs = {{"A", a.get()}};
    auto out = Render("A|*rgb 1,0,0,1|*over 1");
    ASSERT_TRUE(out) << m_engine->GetLastError();
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 7; ++x) {
            const Pixel got = At(*out, x, y);
            EXPECT_NEAR(got[0], 1, 1e-3);
            EXPECT_NEAR(got[1], 0, 1e-3);
        }
}

TEST_F(GLEngine, SixteenBitSamplesReachThePicturesAsTheyAre) {
    // Half floats hold 11 bits: near white they would round 65534 up to 65535, and 32800 to 32784.
    auto frame = CKvImageBuffer::Create(
        7, 5, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Rgb, false, true));
    const std::uint16_t samples[4] = {32800, 65534, 1, 65535};
    for (std::uint32_t y = 0; y < 5; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(frame->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < 7; ++x) std::copy(std::begin(samples), std::end(samples), row + 4 * x);
    }
    m_source.inputs = {{"A", frame.get()}};
    auto out = Render("A|*rgb 0,0,0,0|*over 1");  // a transparent colour over it: a pass that reads the frame
    ASSERT_TRUE(out) << m_engine->GetLastError();
    const Pixel got = At(*out, 3, 2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], samples[k] / 65535.0, 2e-6) << k;
    EXPECT_NEAR(got[3], 1, 1e-6);
}

TEST_F(GLEngine, StringsThatFailGiveTheirCodes) {
    auto a = TestPicture(true);
    m_source.inputs = {{"A", a.get()}};
    const struct {
        const char* composition;
        std::uint32_t code;
    } cases[] = {{"", 1},
                 {"A|*grading99", 6},
                 {"A|*lut", 5},
                 {"*push", 3},
                 {"A|*pop", 4},
                 {"NoSuchInput", 17},
                 {"A|*stretchleft 1.5", 2},
                 {"A|*stereomesh7", 19},
                 {"A|*over 1", 10},
                 {"A|*grading99|A", 6}};
    for (const auto& c : cases) {
        std::uint32_t error = 0;
        EXPECT_EQ(Render(CKvString(c.composition), &error), nullptr) << c.composition;
        EXPECT_EQ(error, c.code) << c.composition;
    }
    std::uint32_t error = 99;
    EXPECT_NE(Render("A|*noop", &error), nullptr);
    EXPECT_EQ(error, 0u);
}

TEST_F(GLEngine, AGainLayerDoublesThePictureInEitherRowOrder) {
    for (bool topToBottom : {true, false}) {
        auto a = TestPicture(topToBottom);
        m_source.inputs = {{"A", a.get()}};
        auto grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId("Gain");
        ASSERT_TRUE(layer->SetNumber("gain.r", 1, "0"));
        ASSERT_TRUE(layer->SetNumber("gain.g", 1, "0"));
        ASSERT_TRUE(layer->SetNumber("gain.b", -1, "0"));
        grading->AddLayer(std::move(layer));
        const CKvString name = m_source.AddGrading(*grading);
        auto out = Render("A|" + name);
        ASSERT_TRUE(out) << m_engine->GetLastError();
        EXPECT_FALSE(m_engine->HasErrorReport() && !m_engine->GetProgramHost().GetReportText().IsEmpty())
            << m_engine->GetProgramHost().GetReportText().GetText();
        for (std::uint32_t y = 0; y < 5; ++y)
            for (std::uint32_t x = 0; x < 7; ++x) {
                const Pixel in = At(*a, x, y), got = At(*out, x, y);
                EXPECT_NEAR(got[0], 2 * in[0], 2e-3) << x << "," << y;
                EXPECT_NEAR(got[2], 0.5f * in[2], 2e-3) << x << "," << y;
            }
    }
}

}  // namespace

namespace {

// A program both engines run is printed from the one description they share: this engine keeps a text only for
// the effects the shared table lacks, so no text of its own can shadow (or be shadowed by) the shared one.
TEST(GLBuiltInTable, KeepsItsOwnTextOnlyWhereNoSharedProgramExists) {
    std::uint32_t count = 0;
    const CKvGLBuiltInEffect* table = GetBuiltInEffects(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const CKvString name(table[i].name);
        const bool shared = FindBuiltInProgram(name) != nullptr;
        if (table[i].text) {
            EXPECT_FALSE(shared) << table[i].name << ": its own text is never reached";
        } else if (!name.EqualsNoCase("*noop")) {
            EXPECT_TRUE(shared) << table[i].name << ": no program at all";
        }
    }
    for (std::uint32_t view = 1; view < kChannelViewCount; ++view)
        EXPECT_NE(FindBuiltInProgram("*channelview" + CKvString::FromUInt(view)), nullptr) << view;
}

TEST_F(GLEngine, EveryBuiltInProgramCompilesOnFirstUseAndNoReportWaitsUntaken) {
    EXPECT_TRUE(m_engine->HasErrorReport());
    EXPECT_EQ(m_engine->GetProgramHost().GetReportText(), CKvString());
    EXPECT_FALSE(m_engine->IsErrorReportEnabled());
    EXPECT_EQ(m_engine->GetCompileCount(), 0u) << "nothing is compiled before it is drawn";
    // Every pass of every effect the engine registers, bound once: any text the driver refused would have
    // replaced the (empty) report.
    std::vector<CKvString> names;
    std::uint32_t count = 0;
    const CKvGLBuiltInEffect* table = GetBuiltInEffects(count);
    for (std::uint32_t i = 0; i < count; ++i) names.emplace_back(table[i].name);
    for (std::uint32_t view = 1; view < kChannelViewCount; ++view)
        names.push_back("*channelview" + CKvString::FromUInt(view));
    for (const char* order : {"GRBG", "GBRG", "RGGB", "BGGR"}) names.push_back(CKvString("*debayer") + order);
    for (const int quality : {1, 2, 3, 0}) {
        m_engine->SetDeBayerQuality(quality);
        for (const CKvString& name : names) {
            auto* effect = static_cast<CKvGLEffect*>(m_engine->FindEffect(name));
            ASSERT_NE(effect, nullptr) << name.GetText();
            for (auto& program : effect->GetPrograms())
                for (std::uint32_t pass = 0; pass < program->GetPassCount(); ++pass) {
                    program->Bind(pass, 1.0);
                    program->Unbind();
                }
            EXPECT_EQ(m_engine->GetProgramHost().GetReportText(), CKvString())
                << name.GetText() << ": " << m_engine->GetProgramHost().GetReportText().GetText();
        }
    }
    for (std::uint32_t index = 0; index < 9; ++index) {
        CKvGLProgram program(m_engine->GetProgramHost(), nullptr, CompositeProgramText(index), true);
        program.Bind(0, 1.0);
        program.Unbind();
        EXPECT_EQ(m_engine->GetProgramHost().GetReportText(), CKvString()) << "composite " << index;
    }
    EXPECT_GT(m_engine->GetCompileCount(), 50u);
}

}  // namespace

namespace {

TEST_F(GLEngine, AWarpMeshMovesThePictureAndReplaysItsList) {
    auto a = TestPicture(true);
    m_source.inputs = {{"A", a.get()}};
    // A keystone that moves every corner one pixel right and one down.
    CKvRef<CKvTransformationStack> shift = MakeRef<CKvTransformationStack>();
    CKvStackGeometry geometry;
    geometry.keystone = {1, 1, 1, 1, 1, 1, 1, 1};
    shift->SetKeyframe(geometry);
    m_source.geometry[shift->GetOpName().GetText()] = shift.Get();
    for (int frame = 0; frame < 2; ++frame) {
        auto out = Render("A|" + shift->GetOpName());
        ASSERT_TRUE(out) << m_engine->GetLastError();
        for (std::uint32_t y = 0; y < 5; ++y)
            for (std::uint32_t x = 0; x < 7; ++x) {
                const Pixel got = At(*out, x, y);
                const Pixel want = x >= 1 && y >= 1 ? At(*a, x - 1, y - 1) : Pixel{0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-4) << x << "," << y << " frame " << frame;
            }
    }
    // The second frame called the list compiled by the first.
    EXPECT_EQ(m_engine->GetWarpMeshes().GetCompileCount(), 1u);
}

}  // namespace

namespace {

TEST_F(GLEngine, FiltersTheScreenUnlessTheZoomIsWhole) {
    const struct {
        const char* setting;
        std::int32_t zoomWidth, zoomHeight;
        bool between, onScreen;
    } cases[] = {{"0", 14, 10, false, false}, {"0", 10, 10, false, false}, {"1", 7, 5, true, false},
                 {"1", 14, 10, true, false},  {"1", 14, 7, true, true},    {"1", 10, 5, true, true},
                 {"2", 14, 10, true, true},   {"-1", 7, 5, true, true}};
    for (const auto& c : cases) {
        CKvEnvironment::Instance().GetUserSettings().Set(CKvString("Application.OpenGLBlitter.Filtering"), c.setting);
        CKvGLCompositingEngine engine(&m_gl.GetContext(), nullptr);
        CKvRenderRequest request;
        request.outputWidth = 7;
        request.outputHeight = 5;
        request.outputRect = CKvRect{0, 0, c.zoomWidth, c.zoomHeight};
        engine.BeginWalk(request, CKvRect{0, 0, 7, 5});
        EXPECT_EQ(engine.UseLinearFiltering(false), c.between) << c.setting << " " << c.zoomWidth;
        EXPECT_EQ(engine.UseLinearFiltering(true), c.onScreen) << c.setting << " " << c.zoomWidth;
        engine.EndWalk();
    }
    // The setting is the process's: later tests get the default back.
    CKvEnvironment::Instance().GetUserSettings().Set(CKvString("Application.OpenGLBlitter.Filtering"), "1");
}

TEST_F(GLEngine, ProbesTheFinalPictureAndFindsReadoutImagesBySlot) {
    auto a = TestPicture(true);
    m_source.inputs = {{"A", a.get()}};
    CKvColourProbe& probe = m_engine->GetCurrentProbe();
    probe.x = 6;
    probe.y = 4;
    probe.requested = true;
    ASSERT_TRUE(Render("A|*channelview1"));
    EXPECT_TRUE(probe.ready);
    EXPECT_FALSE(probe.requested);
    EXPECT_NEAR(probe.rgba[0], 1.6f, 1e-4);  // the above-white red, in every channel of view 1
    EXPECT_NEAR(probe.rgba[2], 1.6f, 1e-4);

    CKvThread* first = reinterpret_cast<CKvThread*>(&probe);
    EXPECT_EQ(m_engine->GetReadoutImage(first), nullptr);
    EXPECT_EQ(m_engine->SetReadoutClient(first, 0), 0);
    EXPECT_EQ(m_engine->SetReadoutClient(first, 1), 1);
    CKvImageBuffer* image = m_engine->GetReadoutImage(first);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(m_engine->SetReadoutClient(nullptr, 0), 0);
    EXPECT_NE(m_engine->GetReadoutImage(first), image) << "slot 1 now";
}

TEST_F(GLEngine, TargetsNeverShrinkAndScissorsIntersect) {
    CKvGLRenderTarget target;
    ASSERT_TRUE(target.Allocate(64, 32, 16, false));
    const std::uint32_t colour = target.GetColourTexture();
    ASSERT_TRUE(target.Allocate(32, 16, 16, false));
    EXPECT_EQ(target.GetWidth(), 64u);
    ASSERT_TRUE(target.Allocate(32, 16, 8, false));
    EXPECT_EQ(target.GetWidth(), 32u) << "other bits: reallocated at the size asked";
    EXPECT_EQ(target.GetColourTexture(), colour);
    EXPECT_EQ(target.GetBytesPerPixel(), 8u);

    target.Bind();
    CKvGLContext& context = m_gl.GetContext();
    context.PushScissor();
    EXPECT_FALSE(context.SetScissor(CKvRect{0, 0, 10, 10}, true));
    EXPECT_TRUE(context.SetScissor(CKvRect{20, 0, 30, 10}, true)) << "disjoint: empty";
    context.PopScissor();
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    EXPECT_EQ(context.GetScissorDepth(), 0u);
    target.Unbind();
}

}  // namespace

namespace {

TEST_F(GLEngine, TheFinalPassDrawsIntoTheDestinationTargetAsIntoAFrame) {
    auto a = TestPicture(false);
    auto b = TestPicture(true, 0.5f);
    m_source.inputs = {{"A", a.get()}, {"B", b.get()}};
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Gain");
    ASSERT_TRUE(layer->SetNumber("gain.g", 1, "0"));
    layer->SetOpacity(0.5f);  // the composite step draws last
    grading->AddLayer(std::move(layer));
    const CKvString g = m_source.AddGrading(*grading);
    for (const CKvString& composition :
         {CKvString("A"), "A|" + g, CKvString("A|B|*over 1"), "A|*stretchleft 0.5|" + g}) {
        auto framed = Render(composition);
        ASSERT_TRUE(framed) << composition.GetText();
        CKvGLRenderTarget screen;
        ASSERT_TRUE(screen.Allocate(7, 5, 32, false));
        CKvRenderRequest request = Request(composition);
        request.glTarget = &screen;
        ASSERT_TRUE(m_engine->Render(request)) << composition.GetText() << " " << m_engine->GetLastError();
        std::vector<float> drawn(7 * 5 * 4);
        screen.Bind();
        glReadPixels(0, 0, 7, 5, GL_RGBA, GL_FLOAT, drawn.data());
        screen.Unbind();
        for (std::uint32_t y = 0; y < 5; ++y)
            for (std::uint32_t x = 0; x < 7; ++x)
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(drawn[(y * 7 + x) * 4 + k], At(*framed, x, y)[k], 1e-4)
                        << composition.GetText() << " " << x << "," << y;
    }
}

}  // namespace

namespace {

/// A readout client: each run notes what the engine left in its image.
class Reader final : public CKvThread {
public:
    Reader() : CKvThread("Readout test") {}
    ~Reader() override { Wait(); }
    CKvGLCompositingEngine* engine = nullptr;
    std::uint32_t runs = 0, width = 0;
    float red = 0;
    std::vector<Pixel> pixels;  // the whole image, row by row from the top

    /// While held, a run waits inside after it has noted the picture, as a slow pass would.
    void Hold(bool held) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_held = held;
        }
        m_released.notify_all();
    }

    /// Waits until `count` runs have noted their picture: a run the engine started may not have begun yet.
    [[nodiscard]] bool WaitForRuns(std::uint32_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_noted.wait_for(lock, std::chrono::seconds(60), [&] { return runs >= count; });
    }

protected:
    void Run() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        Note();
        m_noted.notify_all();
        m_released.wait(lock, [&] { return !m_held; });
    }

private:
    void Note() {
        ++runs;
        const CKvImageBuffer* image = engine->GetReadoutImage(this);
        width = image ? image->GetWidth() : 0;
        pixels.clear();
        for (std::uint32_t y = 0; image && width && y < image->GetHeight(); ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                Pixel pixel{};
                image->ReadPixelRgbaF(x, y, pixel.data());
                pixels.push_back(pixel);
            }
        if (!pixels.empty()) red = pixels[4 * 7 + 6][0];
    }

    std::mutex m_mutex;
    std::condition_variable m_released, m_noted;
    bool m_held = false;  // by m_mutex
};

/// The test picture "A", a grading `g` that doubles its red, and a reader registered in slot 0.
class GLReadout : public GLEngine {
protected:
    void SetUp() override {
        GLEngine::SetUp();
        m_source.inputs = {{"A", m_picture.get()}};
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId("Gain");
        ASSERT_TRUE(layer->SetNumber("gain.r", 1, "0"));
        m_grading->AddLayer(std::move(layer));
        g = m_source.AddGrading(*m_grading);
        reader.engine = m_engine.get();
        ASSERT_EQ(m_engine->SetReadoutClient(&reader, 0), 0);
    }
    void TearDown() override {
        reader.Hold(false);
        (void)reader.Wait();
        if (m_engine) (void)m_engine->SetReadoutClient(nullptr, 0);
    }

    /// The reader's last picture holds every pixel where a render of `composition` puts it.
    void ExpectReaderHolds(const CKvString& composition) {
        auto expected = CKvImageBuffer::Create(7, 5, RgbaFloat());
        CKvRenderRequest request = Request(composition);
        request.target = expected.get();
        ASSERT_TRUE(m_engine->Render(request));
        ASSERT_EQ(reader.pixels.size(), 35u);
        for (std::uint32_t y = 0; y < 5; ++y)
            for (std::uint32_t x = 0; x < 7; ++x)
                for (std::size_t k = 0; k < 4; ++k) {
                    const float value = At(*expected, x, y)[k];
                    EXPECT_NEAR(reader.pixels[y * 7 + x][k], value, 1e-3f * std::max(1.0f, std::fabs(value)))
                        << x << "," << y << " channel " << k;
                }
    }

    std::unique_ptr<CKvImageBuffer> m_picture = TestPicture(true);
    CKvRef<CKvGrading> m_grading = MakeRef<CKvGrading>();
    CKvString g;
    Reader reader;
};

TEST_F(GLReadout, AReadoutFillsTheClientsImageAndStartsIt) {
    struct Case {
        CKvString composition;
        float red;  // of pixel (6, 4) in the readout image: the input of the effect after "*readout"
    } cases[] = {{"A|*readout|" + g, 1.6f}, {"A|" + g + "|*readout|" + g, 3.2f}};
    std::uint32_t runs = 0;
    for (const Case& c : cases) {
        CKvRenderRequest request = Request(c.composition);
        auto target = CKvImageBuffer::Create(7, 5, RgbaFloat());
        request.target = target.get();
        request.readoutEnabled = true;
        ASSERT_TRUE(m_engine->Render(request)) << c.composition.GetText();
        reader.Wait();
        EXPECT_EQ(reader.runs, ++runs) << c.composition.GetText();
        EXPECT_EQ(reader.width, 7u);
        EXPECT_NEAR(reader.red, c.red, 2e-3) << c.composition.GetText();
    }
    // The last readout, of the picture graded once, holds every pixel where a render of that picture puts it:
    // read back into the memory of the readout before it, rows in order.
    ExpectReaderHolds("A|" + g);
}

TEST_F(GLReadout, WhilePlayingAReadoutGivesTheRenderBeforeAndPausedTheOneDrawn) {
    // Playing, a picture is read back without waiting for it and handed over one render later; paused, the
    // client gets the picture of the render itself, and no older one is handed over after it.
    const CKvString once = "A|" + g + "|*readout|" + g, twice = "A|" + g + "|" + g + "|*readout|" + g;
    const struct {
        CKvString composition;
        bool playing;
        std::uint32_t runs;
        float red;  // of pixel (6, 4) in the image the client got last
    } steps[] = {{once, true, 0, 0.0f},   {twice, true, 1, 3.2f}, {once, true, 2, 6.4f},
                 {twice, false, 3, 6.4f}, {once, true, 3, 6.4f},  {twice, true, 4, 3.2f}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        CKvRenderRequest request = Request(steps[i].composition);
        auto target = CKvImageBuffer::Create(7, 5, RgbaFloat());
        request.target = target.get();
        request.readoutEnabled = true;
        request.readoutMayLag = steps[i].playing;
        ASSERT_TRUE(m_engine->Render(request)) << i;
        reader.Wait();
        EXPECT_EQ(reader.runs, steps[i].runs) << "step " << i;
        EXPECT_NEAR(reader.red, steps[i].red, 2e-3) << "step " << i;
    }
    // The last picture handed over, that of "A" graded once, lies in the pixel buffer as a render puts it.
    ExpectReaderHolds("A|" + g);
}

TEST_F(GLReadout, WhilePlayingABusyClientMissesPicturesAndThenGetsTheLatest) {
    const auto render = [&](const CKvString& composition) {
        CKvRenderRequest request = Request(composition);
        auto target = CKvImageBuffer::Create(7, 5, RgbaFloat());
        request.target = target.get();
        request.readoutEnabled = true;
        request.readoutMayLag = true;
        return m_engine->Render(request);
    };
    // Red 3.2, 6.4 and 12.8 where the readout is taken.
    const CKvString once = "A|" + g + "|*readout|" + g, twice = "A|" + g + "|" + g + "|*readout|" + g,
                    thrice = "A|" + g + "|" + g + "|" + g + "|*readout|" + g;
    reader.Hold(true);
    ASSERT_TRUE(render(once));
    ASSERT_TRUE(render(twice));  // hands "once" over; the client stays in its run
    ASSERT_TRUE(render(thrice));
    ASSERT_TRUE(render(twice));
    ASSERT_TRUE(reader.WaitForRuns(1)) << "the client was not started";
    EXPECT_EQ(reader.runs, 1u) << "a busy client is not started again";
    EXPECT_NEAR(reader.red, 3.2f, 2e-3);
    reader.Hold(false);
    reader.Wait();
    ASSERT_TRUE(render(once));
    reader.Wait();
    EXPECT_EQ(reader.runs, 2u);
    EXPECT_NEAR(reader.red, 6.4f, 2e-3) << "the picture of the render before, not the one it first missed";
    ASSERT_TRUE(render(thrice));
    reader.Wait();
    EXPECT_NEAR(reader.red, 3.2f, 2e-3);
}

}  // namespace

namespace {

TEST_F(GLEngine, CountsThePassesItDrawsAndDrawsTheStereoGrid) {
    auto a = TestPicture(true);
    m_source.inputs = {{"A", a.get()}};
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Invert");
    layer->SetOpacity(0.5f);
    grading->AddLayer(std::move(layer));
    const CKvString g = m_source.AddGrading(*grading);
    const struct {
        CKvString composition;
        std::uint32_t passes;
    } cases[] = {{"A", 0}, {"A|*noop", 0}, {"A|" + g, 2}, {"A|*channelview1", 1}, {"A|*channelview1|" + g, 3}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Render(c.composition)) << c.composition.GetText();
        EXPECT_EQ(m_engine->TakePassCount(), c.passes) << c.composition.GetText() << ": half opacity adds its blend";
        EXPECT_EQ(m_engine->TakePassCount(), 0u);
    }
    // Grid 0 is red; its first vertical line runs through the picture's middle column.
    auto grid = Render("A|*stereomesh0");
    ASSERT_TRUE(grid) << m_engine->GetLastError();
    const Pixel middle = At(*grid, 3, 2);
    EXPECT_NEAR(middle[0], 1, 1e-3);
    EXPECT_NEAR(middle[1], 0, 1e-3);
}

}  // namespace

namespace {

TEST_F(GLEngine, ProbesAfterTheLayerItNamesAndCountsTheMaskTexture) {
    auto a = TestPicture(true);
    m_source.inputs = {{"A", a.get()}};
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    for (int doubling = 0; doubling < 2; ++doubling) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId("Gain");
        ASSERT_TRUE(layer->SetNumber("gain.r", 1, "0"));
        grading->AddLayer(std::move(layer));
    }
    const CKvString g = m_source.AddGrading(*grading);
    // The probe samples the input of the pass of the layer it names: after the first gain, the picture doubled
    // once on its way into the second.
    CKvColourProbe& probe = m_engine->GetCurrentProbe();
    probe.x = 6;
    probe.y = 4;
    probe.layer = grading->GetLayer(1);
    probe.requested = true;
    ASSERT_TRUE(Render("A|" + g));
    ASSERT_TRUE(probe.ready);
    EXPECT_NEAR(probe.rgba[0], 2 * 1.6f, 2e-3);
    EXPECT_FALSE(probe.finishedPicture);
    // A layer of no grading the render draws: the final picture, doubled twice, and marked as such.
    const CKvGradingLayer foreign;
    probe.layer = &foreign;
    probe.ready = false;
    probe.requested = true;
    ASSERT_TRUE(Render("A|" + g));
    ASSERT_TRUE(probe.ready);
    EXPECT_TRUE(probe.finishedPicture);
    EXPECT_NEAR(probe.rgba[0], 4 * 1.6f, 4e-3);

    EXPECT_EQ(m_engine->GetTextureMemoryUsage() % 4, 0u);
    const std::uint64_t before = m_engine->GetTextureMemoryUsage();
    EXPECT_GT(before, 0u) << "the pooled targets";
    m_engine->EnableMaskTexture(true);
    EXPECT_TRUE(m_engine->IsMaskTextureEnabled());
    m_engine->EnableMaskTexture(false);
    EXPECT_EQ(m_engine->GetTextureMemoryUsage(), before);
}

}  // namespace

TEST_F(GLEngine, AnUnchangedFrameDrawnAgainIsNotUploadedAgainAndAWrittenOneIs) {
    // A wheel drag renders the same frame under a new grade at every step: its pixels stay in their texture.
    auto a = TestPicture(true);
    auto b = TestPicture(false);
    m_source.inputs = {{"A", a.get()}, {"B", b.get()}};
    // The first input shows: the second is faded in by nothing.
    const auto red = [&](const char* composition) {
        auto out = Render(CKvString(composition));
        return out ? At(*out, 1, 1)[0] : -9.0f;
    };
    EXPECT_NEAR(red("A|B|*fade 0"), 0.2f, 1e-3);
    const std::uint64_t first = m_engine->GetUploadCount();
    EXPECT_EQ(first, 2u);
    EXPECT_NEAR(red("A|B|*fade 0"), 0.2f, 1e-3);
    EXPECT_NEAR(red("B|A|*fade 0"), 0.2f, 1e-3);
    EXPECT_EQ(m_engine->GetUploadCount(), first);
    // Pixels written, or relabelled as another channel order, show at the next render.
    Set(*a, 1, 1, {0.75f, 0.5f, 0.25f, 1.0f});
    EXPECT_NEAR(red("A|B|*fade 0"), 0.75f, 1e-3);
    EXPECT_EQ(m_engine->GetUploadCount(), first + 1);
    a->SetChannelOrder(EChannelOrder::Bgr);
    EXPECT_NEAR(red("A|B|*fade 0"), 0.25f, 1e-3);
    // A frame that gives way to a new one never shows the old pixels.
    a = TestPicture(true);
    m_source.inputs["A"] = a.get();
    EXPECT_NEAR(red("A|B|*fade 0"), 0.2f, 1e-3);
}
