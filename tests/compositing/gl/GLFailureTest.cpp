// What a colourist meets when something is wrong: a LUT that cannot be read, a shader the library does not have,
// a program the driver refuses. Each is reported (the report names the shader with its markup escaped), the
// picture is drawn all the same, and once the cause is mended the next frame is right.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "compositing/gl/GLApi.h"

#include "compositing/EngineFixture.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/GLRenderTarget.h"
#include "compositing/gl/GLSurface.h"
#include "compositing/gl/SurfacelessGL.h"
#include "core/Environment.h"
#include "core/LogFile.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/ShaderLibrary.h"
#include "markup/MarkupDocument.h"
#include "support/TempFolder.h"

namespace {

constexpr std::int32_t kWidth = 5, kHeight = 3;

/// Builds the process's environment before the first test, in the program's own home, which lasts the whole run.
/// The environment keeps its log where it was built: built inside a test's temporary folder, which goes when that
/// test ends, it would write every later test's lines nowhere, and a test that reads the log would depend on which
/// test asked for the environment first.
class ProcessEnvironment : public testing::Environment {
public:
    void SetUp() override { (void)CKvEnvironment::Instance(); }
};

const auto* const kProcessEnvironment = testing::AddGlobalTestEnvironment(new ProcessEnvironment);

CKvRef<CKvGrading> OneLayer(const char* shader, const char* parameter = nullptr, const char* text = nullptr) {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(shader));
    if (parameter) (void)layer->SetText(CKvString(parameter), CKvString(text), CKvString(""));
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

void ExpectUnchanged(const std::vector<Pixel>& pixels) {
    const std::vector<Pixel> input = TestPixels();
    ASSERT_EQ(pixels.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixels[i][c], input[i][c], 1e-5) << i;
}

class GLFailures : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_gl.GetFailure(), "") << "an OpenGL engine test needs a surfaceless Mesa context";
        m_engine = std::make_unique<CKvGLCompositingEngine>(&m_gl.GetContext(), nullptr);
        m_picture = MakePicture(kWidth, kHeight, TestPixels());
        m_source.inputs["A"] = m_picture.get();
    }
    CRenderResult Render(CKvGrading& grading) {
        return RenderString(*m_engine, m_source, "A|" + m_source.AddGrading(grading), kWidth, kHeight);
    }
    [[nodiscard]] const CKvString& Report() { return m_engine->GetProgramHost().GetReportText(); }

    TempFolder m_folder;
    CSurfacelessGL m_gl;
    std::unique_ptr<CKvGLCompositingEngine> m_engine;
    std::unique_ptr<CKvImageBuffer> m_picture;
    CTestCompositionSource m_source;
};

TEST_F(GLFailures, AMissingLutShowsThePatternUntilTheLayerNamesOneThatReads) {
    CKvRef<CKvGrading> grading = OneLayer("LUT", "LUT", "No Such Table.cube");
    const CRenderResult missing = Render(*grading);
    ASSERT_TRUE(missing.ok) << missing.error;
    EXPECT_EQ(m_engine->GetLastErrorDetail(), 1u);
    EXPECT_NE(missing.pixels, TestPixels()) << "the pattern stands in for the table";

    (void)grading->GetLayer(0)->SetText(CKvString("LUT"), CKvString("Teal Orange.cube"), CKvString(""));
    const CRenderResult mended = Render(*grading);
    ASSERT_TRUE(mended.ok) << mended.error;
    EXPECT_EQ(m_engine->GetLastErrorDetail(), 0u);
    CKvSoftwareCompositingEngine software;
    const CRenderResult expected =
        RenderString(software, m_source, "A|" + m_source.AddGrading(*grading), kWidth, kHeight);
    ASSERT_TRUE(expected.ok);
    for (std::size_t i = 0; i < expected.pixels.size(); ++i)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(mended.pixels[i][c], expected.pixels[i][c], 2e-3) << i;
}

TEST_F(GLFailures, TheRenderDrawsTheMissingTexturePatternTheScreenShows) {
    // Wide and tall enough for the pattern's 32-pixel cells and its ramps; the pattern mixes by the layer's opacity
    // as the layer itself would.
    constexpr std::int32_t width = 70, height = 40;
    const Pixel ground{0.2f, 0.4f, 0.6f, 1};
    const std::unique_ptr<CKvImageBuffer> picture =
        MakePicture(width, height, std::vector<Pixel>(width * height, ground));
    m_source.inputs["W"] = picture.get();
    for (const float opacity : {1.0f, 0.5f}) {
        CKvRef<CKvGrading> grading = OneLayer("LUT", "LUT", "No Such Table.cube");
        grading->GetLayer(0)->SetOpacity(opacity);
        const CKvString text = "W|" + m_source.AddGrading(*grading);
        const CRenderResult screen = RenderString(*m_engine, m_source, text, width, height);
        CKvSoftwareCompositingEngine software;
        const CRenderResult render = RenderString(software, m_source, text, width, height);
        ASSERT_TRUE(screen.ok && render.ok);
        EXPECT_EQ(software.GetLastErrorDetail(), 1u);
        const Pixel pink = {1, 0.515625f, 0.515625f, 1};  // the first pixel of the second cell
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(render.pixels[32][c], opacity * pink[c] + (1 - opacity) * ground[c], 1e-6) << opacity;
        for (std::size_t i = 0; i < screen.pixels.size(); ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(render.pixels[i][c], screen.pixels[i][c], 2e-3) << opacity << " " << i;
    }
}

TEST_F(GLFailures, AnUnknownShaderIsReportedEscapedAndPassesThePictureWithReportsOff) {
    CKvRef<CKvGrading> grading = OneLayer("No<Such>&Shader");
    const CRenderResult unknown = Render(*grading);
    ASSERT_TRUE(unknown.ok) << unknown.error;
    EXPECT_TRUE(m_engine->HasErrorReport());
    EXPECT_EQ(m_engine->TakeErrorReport(),
              CKvString("<h4>Missing or incomplete shader: <fg yellow>No&lt;Such&gt;&amp;Shader</fg></h4>"));
    ExpectUnchanged(unknown.pixels);

    // With reports on the checker shows instead; the next frame with a good grading is right.
    m_engine->EnableErrorReport(true);
    CKvRef<CKvGrading> other = OneLayer("No_Such_Shader_Either");
    const CRenderResult checker = Render(*other);
    ASSERT_TRUE(checker.ok);
    EXPECT_NE(checker.pixels, TestPixels());
    CKvRef<CKvGrading> good = OneLayer("Invert");
    const CRenderResult next = Render(*good);
    ASSERT_TRUE(next.ok);
    EXPECT_NEAR(next.pixels[4][0], 1 - TestPixels()[4][0], 2e-3);
}

TEST_F(GLFailures, AProgramTheDriverRefusesIsListedWithItsErrorLineAndDrawsTheFallback) {
    // A program file of the library's: its comment carries markup, which must reach the report as text.
    m_folder.WriteFile("shaders/Test/Broken.afp",
                       "!!ARBfp1.0\n# <a href=\"exec:rm\">x</a>\nTEMP r0;\nTEX r0, fragment.texcoord[0], texture[0], "
                       "RECT;\nMUL result.color, r0, nothing;\nEND\n");
    CKvShaderLibrary library(CKvString(m_folder.File("shaders").c_str()));
    m_engine->GetProgramHost().SetShaderLibrary(&library);
    CKvRef<CKvGrading> grading = OneLayer("Broken");
    const CRenderResult broken = Render(*grading);
    ASSERT_TRUE(broken.ok) << broken.error;
    const std::string report = m_engine->TakeErrorReport().GetText();
    EXPECT_NE(report.find("in shader <fg yellow>Broken</fg>, full source follows:"), std::string::npos) << report;
    EXPECT_NE(report.find("<fg red>&gt;005  MUL result.color, r0, nothing;</fg><br>"), std::string::npos) << report;
    EXPECT_NE(report.find("<fg black>002</fg>  # &lt;a href=\"exec:rm\"&gt;x&lt;/a&gt;<br>"), std::string::npos)
        << report;
    // Shown in the text window, where exec: links run actions, the comment stays text.
    CKvMarkupDocument page;
    ASSERT_TRUE(page.AppendMarkup(CKvString(report.c_str())));
    std::string shown;
    for (const auto& child : page.GetRoot().GetChildren()) {
        const auto& box = static_cast<const CKvMarkupTextBox&>(*child);
        shown += box.GetText().Str();
        for (const CKvMarkupStyle& run : box.GetRuns()) EXPECT_TRUE(run.link.IsEmpty()) << run.link.Str();
    }
    EXPECT_NE(shown.find("# <a href=\"exec:rm\">x</a>"), std::string::npos) << shown;
    EXPECT_NE(shown.find(">005  MUL"), std::string::npos) << shown;
    ExpectUnchanged(broken.pixels);  // reports off: the pass-through stands in
    // The log has it as plain text, also with reports off.
    CKvLogFile& log = CKvEnvironment::Instance().GetLogFile();
    log.Close();
    std::ifstream logFile(log.GetPath().GetText());
    const std::string logged((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("Shader error:"), std::string::npos) << log.GetPath().GetText();
    EXPECT_NE(logged.find(">005  MUL result.color, r0, nothing;\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("002  # <a href=\"exec:rm\">x</a>\n"), std::string::npos) << logged;
    // The next frame of another grading renders.
    CKvRef<CKvGrading> good = OneLayer("Invert");
    EXPECT_TRUE(Render(*good).ok);
}

TEST_F(GLFailures, AProgramFileThatChangedIsCompiledAgain) {
    const std::string path = m_folder.File("shaders/Test/Scale.afp");
    const auto write = [&](const char* factor) {
        m_folder.WriteFile("shaders/Test/Scale.afp",
                           std::string("!!ARBfp1.0\nTEMP r0;\nTEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                                       "MUL result.color, r0, ") +
                               factor + ";\nEND\n");
    };
    write("2");
    CKvShaderLibrary library(CKvString(m_folder.File("shaders").c_str()));
    m_engine->GetProgramHost().SetShaderLibrary(&library);
    CKvRef<CKvGrading> grading = OneLayer("Scale");
    const CRenderResult doubled = Render(*grading);
    ASSERT_TRUE(doubled.ok);
    EXPECT_NEAR(doubled.pixels[4][2], 2 * TestPixels()[4][2], 1e-5);
    write("3");
    m_engine->InvalidateFile(CKvString(path.c_str()));
    const CRenderResult tripled = Render(*grading);
    ASSERT_TRUE(tripled.ok);
    EXPECT_NEAR(tripled.pixels[4][2], 3 * TestPixels()[4][2], 1e-5);
}

TEST_F(GLFailures, AGradingDestroyedOnAnotherThreadIsDroppedOnTheContextsThread) {
    CKvRef<CKvGrading> grading = OneLayer("Invert");
    const CKvString name = m_source.AddGrading(*grading);
    ASSERT_TRUE(RenderString(*m_engine, m_source, "A|" + name, kWidth, kHeight).ok);
    const std::size_t effects = m_engine->GetEffectCount();
    m_source.gradings.clear();
    // The notice arrives on a thread that holds no context: nothing of OpenGL may be touched there.
    std::thread([moved = std::move(grading)]() mutable { moved = {}; }).join();
    EXPECT_EQ(m_engine->GetEffectCount(), effects);
    ASSERT_TRUE(RenderString(*m_engine, m_source, "A|*noop", kWidth, kHeight).ok);
    EXPECT_EQ(m_engine->GetEffectCount(), effects - 1);
}

TEST_F(GLFailures, ChangingAParameterCompilesNothing) {
    CKvRef<CKvGrading> grading = OneLayer("Gain");
    (void)grading->GetLayer(0)->SetNumber(CKvString("gain.r"), 0.5, CKvString("0"));
    ASSERT_TRUE(Render(*grading).ok);
    const std::uint64_t compiled = m_engine->GetCompileCount();
    for (double stops : {0.25, 0.75, 1.5}) {
        (void)grading->GetLayer(0)->SetNumber(CKvString("gain.r"), stops, CKvString("0"));
        const CRenderResult changed = Render(*grading);
        ASSERT_TRUE(changed.ok);
        EXPECT_NEAR(changed.pixels[4][0], TestPixels()[4][0] * std::pow(2.0, stops), 2e-3);
    }
    EXPECT_EQ(m_engine->GetCompileCount(), compiled);
}

TEST_F(GLFailures, ReadingBackAPartOfATargetIntoABottomUpFrameStaysInsideIt) {
    CKvGLRenderTarget* target = m_engine->GetRenderTarget(4, 3);
    ASSERT_NE(target, nullptr);
    target->valid = CKvRect{0, 0, 4, 3};
    target->Bind();
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    target->Unbind();
    auto surface = CKvRef<CKvGLSurface>::Adopt(new CKvGLSurface(*m_engine, *target));
    // A 4 x 3 frame stored bottom row first, filled with a sentinel; the rectangle hangs over the target's
    // top-left corner, so only its lower-right 3 x 2 pixels lie on the target.
    auto frame = CKvImageBuffer::Create(
        4, 3, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, false));
    const Pixel sentinel{-7, -7, -7, -7};
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) frame->WritePixelRgbaF(x, y, sentinel.data());
    surface->ReadBack(*frame, CKvRect{-1, -1, 3, 2});
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            Pixel got{};
            frame->ReadPixelRgbaF(x, y, got.data());
            const bool inside = x >= 1 && y >= 1 && y < 3 && x < 4;
            EXPECT_FLOAT_EQ(got[0], inside ? 0.25f : -7.0f) << x << "," << y;
        }
    GLint skipPixels = -1, skipRows = -1, rowLength = -1;
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(skipPixels, 0);
    EXPECT_EQ(skipRows, 0);
    EXPECT_EQ(rowLength, 0);
}

}  // namespace
