// The pieces under the engine: LUT textures shared by path and target, program objects with their named locals
// and passes, and the generated built-in passes that hold only what is not neutral.
#include <gtest/gtest.h>

#include <memory>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLLutTexture.h"
#include "compositing/gl/GLProgram.h"
#include "compositing/gl/GLProgramHost.h"
#include "compositing/gl/SurfacelessGL.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "support/TempFolder.h"

namespace {

constexpr const char* kCube = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
constexpr const char* kTable = "LUT_1D_SIZE 3\n0 0 0\n0.25 0.5 0.75\n1 1 1\n";

class GLPieces : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_gl.GetFailure(), "") << "an OpenGL test needs a surfaceless Mesa context";
        m_folder.WriteFile("cube.cube", kCube);
        m_folder.WriteFile("table.cube", kTable);
        m_folder.WriteFile("CUBE.CUBE", kTable);
    }
    CKvString Path(const char* name) const { return CKvString(m_folder.File(name).c_str()); }

    TempFolder m_folder;
    CSurfacelessGL m_gl;
    CKvGLProgramHost m_host;
};

TEST_F(GLPieces, LutTexturesAreSharedByPathAndKind) {
    CKvGLTexturePool& pool = m_host.GetTexturePool();
    CKvRef<CKvGLLutTexture> cube = pool.Acquire(Path("cube.cube"), 0x806F);
    ASSERT_TRUE(cube);
    EXPECT_TRUE(cube->IsCube());
    CKvRef<CKvGLLutTexture> again = pool.Acquire(Path("cube.cube"), 0);
    EXPECT_EQ(again.Get(), cube.Get()) << "automatic after a cube: the same texture";
    EXPECT_EQ(cube->GetRefCount(), 2) << "the two handles; the pool holds none";
    CKvRef<CKvGLLutTexture> other = pool.Acquire(Path("CUBE.CUBE"), 0);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->IsCube()) << "a name in other letter case is another file here";
    other = {};

    // A 1D file: the automatic search makes (and drops) a cube first, then pools the table under "/1D".
    CKvRef<CKvGLLutTexture> table = pool.Acquire(Path("table.cube"), 0);
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->IsCube());
    EXPECT_EQ(pool.Find(Path("table.cube") + "/1D"), table.Get());
    EXPECT_EQ(pool.Find(Path("table.cube") + "/3D"), nullptr);
    EXPECT_FALSE(pool.Acquire(Path("table.cube"), 0x806F)) << "a 1D file is no cube";
    EXPECT_EQ(pool.Find(Path("table.cube") + "/3D"), nullptr) << "and leaves no entry";
    EXPECT_EQ(pool.GetCount(), 2u);
    table = {};
    EXPECT_EQ(pool.GetCount(), 1u) << "the last reference takes the entry with it";

    EXPECT_STREQ(GLTargetSuffix(0x84F5), "/RECT");
    EXPECT_EQ(GLTargetSuffix(0x1234), nullptr);
}

TEST_F(GLPieces, ALayerRebindsItsLutWhenTheFileNameChangesOnlyInLetterCase) {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Korvex.ColorSpace");
    ASSERT_TRUE(layer->SetText("BaseLUT", Path("cube.cube"), ""));
    CKvGradingLayer* edited = layer.get();
    grading->AddLayer(std::move(layer));
    CKvGLProgram program(m_host, nullptr, grading.Get(), 0);
    program.Update(1.0);
    EXPECT_EQ(program.GetGeneratedVariant(0), CKvString("Korvex.ColorSpace.LUT3D"));
    ASSERT_TRUE(edited->SetText("BaseLUT", Path("CUBE.CUBE"), ""));
    program.MarkParametersChanged();
    program.Update(1.0);
    EXPECT_EQ(program.GetGeneratedVariant(0), CKvString("Korvex.ColorSpace.LUT1D")) << "the other file, a 1D table";
}

TEST_F(GLPieces, BindingLeavesUnitZeroActiveAndGivesA1DTableNoRowWrap) {
    CKvRef<CKvGLLutTexture> table = m_host.GetTexturePool().Acquire(Path("table.cube"), 0);
    ASSERT_TRUE(table);
    CKvGLTexture binding(table, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT, GL_LINEAR);
    binding.Bind(5);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    kvgl::ActiveTexture(GL_TEXTURE5);
    GLint bound = 0, wrapS = 0, wrapT = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, &wrapT);
    kvgl::ActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(GLuint(bound), table->GetTexture());
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_REPEAT) << "the default: no row wrap was set on a 1D table";
}

TEST_F(GLPieces, ProgramsNameTheirLocalsAndCountTheirPasses) {
    const CKvString pass(
        "!!ARBfp1.0\nPARAM  gain  =  program.local[ 2 ] ;\nPARAM k = {1, 2, 3, 4};\n"
        "TEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND");
    CKvGLProgram program(m_host, nullptr, "|" + pass + "||" + pass + "|" + pass + "|" + pass + "|" + pass + "|", true);
    EXPECT_EQ(program.GetPassCount(), 4u) << "five passes given, four kept; empty parts use none";
    EXPECT_EQ(program.FindLocal(0, "GAIN"), 3u);
    EXPECT_EQ(program.FindLocal(0, "k"), 0u) << "a constant is no local";
    program.Build(CKvString(), 1);
    EXPECT_EQ(program.GetPassCount(), 1u);
    EXPECT_EQ(m_host.GetReportText(), CKvString());

    program.Bind(0, 1.0);
    EXPECT_TRUE(program.IsBound());
    program.Bind(0, 1.0);  // a second bind does nothing
    program.Unbind();
    EXPECT_FALSE(program.IsBound());
    program.Bind(1, 1.0);
    EXPECT_FALSE(program.IsBound()) << "pass 1 is past the pass count";
}

TEST_F(GLPieces, TheColourSpacePassHoldsOnlyWhatIsNotNeutral) {
    const struct {
        const char* parameter;
        double value;
        const char* variant;
        const char* mustHold;
    } cases[] = {{nullptr, 0, "Korvex.ColorSpace", nullptr},
                 {"Exposure.r", 2, "Korvex.ColorSpace.Black+Exp", "MAD        r0, r0, Exposure, BlackLevel;"},
                 {"matrixR.g", 0.25, "Korvex.ColorSpace.Matrix", "DPH \t\tr0.x, r1, matrixR;"},
                 // A curve number past the last or below 0 selects the last curve; halves round up.
                 {"InputCurve", 1e30, "Korvex.ColorSpaceJPEG Gamma (2.2)", "POW r0.x, r0.x, {2.2}.x;"},
                 {"InputCurve", -1, "Korvex.ColorSpaceJPEG Gamma (2.2)", "POW r0.x, r0.x, {2.2}.x;"},
                 {"InputCurve", 1.5, "Korvex.ColorSpaceAlexa LogC V2", "SUB r3, r0, 0.131292;"}};
    for (const auto& c : cases) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId("Korvex.ColorSpace");
        if (c.parameter) {
            ASSERT_TRUE(layer->SetNumber(c.parameter, c.value, "0"));
        }
        grading->AddLayer(std::move(layer));
        CKvGLProgram program(m_host, nullptr, grading.Get(), 0);
        program.Update(1.0);
        ASSERT_EQ(program.GetPassCount(), 1u);
        EXPECT_EQ(program.GetGeneratedVariant(0), CKvString(c.variant));
        const CKvString& text = program.GetPassText(0);
        if (c.mustHold) {
            EXPECT_NE(text.Find(c.mustHold), -1) << text.GetText();
        } else {
            EXPECT_EQ(text, CKvString("!!ARBfp1.0\nTEMP       r0, r1, r2, r3, r4;\nTEX  \t\tr0, fragment.texcoord[0], "
                                      "texture[0], RECT;\nMOV\t\tr4.w, r0.w;\nMOV\t\tresult.color.xyz, "
                                      "r0;\nMOV\t\tresult.color.w, r4.w;\nEND"));
        }
        EXPECT_EQ(m_host.GetReportText(), CKvString()) << m_host.GetReportText().GetText();
    }
}

}  // namespace
