// Consecutive layers drawn as one program: the joined text keeps each program's arithmetic apart and compiles,
// programs that read their input elsewhere than at their own pixel are never joined, and a grading of several
// layers draws in fewer passes the same picture as its layers drawn one effect each.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compositing/EngineFixture.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/GLProgramHost.h"
#include "compositing/gl/ProgramFusion.h"
#include "compositing/gl/SurfacelessGL.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"

namespace {

// A gain through the locals and a 1-D table on unit 1, as the LUT layer's pass has it.
constexpr const char* kGain =
    "!!ARBfp1.0\nPARAM gain = program.local[0];\nPARAM lift = program.local[1];\nTEMP r0, r1;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMAD r1, r0, gain, lift;\n"
    "TEX result.color.x, r1.x, texture[1], 1D;MOV result.color.yzw, r1;END";
constexpr const char* kTable =
    "!!ARBfp1.0 PARAM scale = program.local[0]; TEMP r0, r1; # the input, scaled\n"
    "TEX_SAT r0.xyz, fragment.texcoord, texture[0], RECT; MUL r1, r0, scale;\n"
    "TEX result.color.xyz, r1, texture[1], 3D; MOV result.color.w, 0.5; END";

TEST(ProgramFusion, KeepsEachProgramsNamesLocalsAndUnitsApart) {
    CKvUnitSpans first{}, second{};
    first[1] = 1;
    second[1] = 2;  // a chained shaper and cube: units 1 and 2 move together
    const auto fused = FuseFragmentPrograms(kGain, kTable, first, second);
    ASSERT_TRUE(fused);
    EXPECT_EQ(fused->localOffset, 2u);
    EXPECT_EQ(fused->localCount, 3u);
    EXPECT_EQ(fused->unitMap[1], 2u);
    EXPECT_EQ(fused->unitMap[2], 3u);
    const std::string& text = fused->text;
    for (const char* part : {"TEMP fuse0_r0, fuse0_r1", "MAD fuse0_r1, fuse0_r0, fuse0_gain, fuse0_lift",
                             "TEX fuse_colour.x, fuse0_r1.x, texture[1], 1D", "PARAM fuse1_scale = program.local[2]",
                             "MOV_SAT fuse1_r0.xyz, fuse_colour", "TEX result.color.xyz, fuse1_r1, texture[2], 3D"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    EXPECT_EQ(text.find("fragment.texcoord"), text.rfind("fragment.texcoord")) << "only the first reads its input";

    CSurfacelessGL gl;
    ASSERT_EQ(gl.GetFailure(), "") << "an OpenGL test needs a surfaceless Mesa context";
    CKvGLProgramHost host;
    const CKvGLProgramHost::Compiled* compiled = host.AcquireProgram(CKvString(text.c_str()), false);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->errorPosition, -1) << compiled->errorString.GetText() << "\n" << text;
}

TEST(ProgramFusion, JoinsNothingThatReadsBeyondItsOwnPixel) {
    const CKvUnitSpans none{};
    CKvUnitSpans crowded{};
    for (std::uint32_t unit = 1; unit < CKvFusedProgram::kUnits; ++unit) crowded[unit] = 1;
    const struct {
        const char* first;
        const char* second;
        const CKvUnitSpans& firstUnits;
        const char* why;
    } cases[] = {
        {kGain, "!!ARBfp1.0 TEX result.color, fragment.texcoord[1], texture[0], RECT; END", none, "another coordinate"},
        {kGain, "!!ARBfp1.0 TEMP t; ADD t, fragment.texcoord[0], 1; TEX result.color, t, texture[0], RECT; END", none,
         "a neighbour"},
        {kGain,
         "!!ARBfp1.0 TEMP t; TEX t, fragment.texcoord[0], texture[0], RECT; MUL result.color, t, "
         "fragment.position.x; END",
         none, "its position"},
        {"!!ARBfp1.0 TEMP t; TEX t, fragment.texcoord[0], texture[0], RECT; KIL t; MOV result.color, t; END", kTable,
         none, "a first that kills fragments"},
        {"!!ARBfp1.0 MOV result.depth.z, 0.5; TEX result.color, fragment.texcoord[0], texture[0], RECT; END", kTable,
         none, "a first that writes depth"},
        {kGain, kTable, crowded, "no units left"},
        {"no program", kTable, none, "not a fragment program"},
    };
    for (const auto& c : cases) EXPECT_FALSE(FuseFragmentPrograms(c.first, c.second, c.firstUnits, none)) << c.why;
}

class LayerFusion : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_gl.GetFailure(), "") << "an OpenGL engine test needs a surfaceless Mesa context";
        m_engine = std::make_unique<CKvGLCompositingEngine>(&m_gl.GetContext(), nullptr);
        m_engine->EnableErrorReport(true);
    }

    static std::unique_ptr<CKvGradingLayer> Layer(const std::string& what) {
        auto layer = std::make_unique<CKvGradingLayer>();
        if (what == "primary") {
            layer->SetShaderId("Primary");
            (void)layer->SetNumber("saturation", 0.8, "0");
            (void)layer->SetNumber("offset.r", 0.05, "0");
        } else if (what == "simple") {
            layer->SetShaderId("SimplePrimary");
            (void)layer->SetNumber("pregain.g", 0.5, "0");
        } else {
            layer->SetShaderId("LUT");
            (void)layer->SetText(CKvString("LUT"), CKvString(what.c_str()), CKvString(""));
        }
        return layer;
    }

    CSurfacelessGL m_gl;
    std::unique_ptr<CKvGLCompositingEngine> m_engine;
};

TEST_F(LayerFusion, AGradingDrawsItsLayersInFewerPassesAsTheyDrawApart) {
    const struct {
        std::vector<std::string> layers;
        std::uint32_t passes;  // joined two by two
    } cases[] = {{{"primary", "Film Print.cube"}, 1},
                 {{"Teal Orange.cube", "Film Print.cube"}, 1},  // both tables on unit 1
                 {{"simple", "primary", "Film Print.cube"}, 2}};
    const std::vector<Pixel> pixels = TestPixels();
    auto picture = MakePicture(5, 3, pixels);
    for (const auto& c : cases) {
        CTestCompositionSource source;
        source.inputs["A"] = picture.get();
        CKvRef<CKvGrading> together = MakeRef<CKvGrading>();
        std::vector<CKvRef<CKvGrading>> apart;
        CKvString joined("A|"), separate("A");
        std::string what;
        for (const std::string& layer : c.layers) {
            (void)together->AddLayer(Layer(layer));
            apart.push_back(MakeRef<CKvGrading>());
            (void)apart.back()->AddLayer(Layer(layer));
            separate += "|" + source.AddGrading(*apart.back());
            what += layer + " ";
        }
        joined += source.AddGrading(*together);
        const CRenderResult one = RenderString(*m_engine, source, joined, 5, 3);
        const std::uint32_t joinedPasses = m_engine->TakePassCount();
        const CRenderResult each = RenderString(*m_engine, source, separate, 5, 3);
        const std::uint32_t separatePasses = m_engine->TakePassCount();
        ASSERT_TRUE(one.ok && each.ok) << what;
        EXPECT_EQ(m_engine->GetProgramHost().GetReportText(), CKvString()) << what;
        EXPECT_EQ(joinedPasses, c.passes) << what;
        EXPECT_EQ(separatePasses, c.layers.size()) << what;
        float moved = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(one.pixels[i][k], each.pixels[i][k], 1e-6) << what << "pixel " << i << " channel " << k;
                moved = std::max(moved, std::fabs(one.pixels[i][k] - pixels[i][k]));
            }
        EXPECT_GT(moved, 0.01f) << what << ": the layers must change the picture";

        // A changed parameter draws through the joined program as it stands.
        if (c.layers[0] != "primary") continue;
        const std::uint64_t compiled = m_engine->GetCompileCount();
        (void)together->GetLayer(0)->SetNumber("saturation", 0.7, "0");
        const CRenderResult changed = RenderString(*m_engine, source, "A|" + source.AddGrading(*together), 5, 3);
        ASSERT_TRUE(changed.ok) << what;
        EXPECT_EQ(m_engine->GetCompileCount(), compiled) << what;
        EXPECT_NE(changed.pixels[4][0], one.pixels[4][0]) << what << ": the new value is drawn";
    }
}

}  // namespace
