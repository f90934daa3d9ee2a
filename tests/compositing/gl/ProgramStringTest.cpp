// Giving a fragment program its text: a short one is lengthened so that Mesa's read at each draw stays inside the
// program's instructions, and draws what it says; a long one is left alone; a refused one keeps its error.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/SurfacelessGL.h"
#include "support/ChildTest.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

namespace {

constexpr const char* kShortTextured =
    "!!ARBfp1.0\n# a gain: no END before the last line\nPARAM gain = program.local[0];\nTEMP c;\n"
    "TEX c, fragment.texcoord[0], texture[0], RECT;\nMUL result.color, c, gain;\nEND\n# what follows END is not "
    "read: END\n";

GLint InstructionCount() {
    GLint count = -1;
    kvgl::Entry<PFNGLGETPROGRAMIVARBPROC>(GlEntryPoints().glGetProgramivARB)(GL_FRAGMENT_PROGRAM_ARB,
                                                                             GL_PROGRAM_INSTRUCTIONS_ARB, &count);
    return count;
}

GLint ErrorPosition() {
    GLint position = 0;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    return position;
}

void Give(const std::string& text) {
    kvgl::ProgramString(GLsizei(text.size()), text.c_str());
}

class ProgramString : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_gl.GetFailure(), "") << "an OpenGL test needs a surfaceless Mesa context";
        kvgl::GenPrograms(1, &m_program);
        kvgl::BindProgram(m_program);
    }
    void TearDown() override {
        kvgl::BindProgram(0);
        kvgl::DeletePrograms(1, &m_program);
    }

    CSurfacelessGL m_gl;
    GLuint m_program = 0;
};

TEST_F(ProgramString, AShortProgramIsLengthenedAndDrawsAsWritten) {
    std::string longText = "!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord[0], texture[0], RECT;\n";
    for (int i = 0; i < 18; ++i) longText += "MUL c, c, {1, 1, 1, 1};\n";
    longText += "MOV result.color, c;\nEND\n";
    const struct {
        std::string text;
        GLint instructions;
    } cases[] = {{kShortTextured, kvgl::kMinimumProgramInstructions},
                 {"!!ARBfp1.0\nMOV result.color, fragment.color;\nEND", kvgl::kMinimumProgramInstructions},
                 {longText, 21}};
    for (const auto& c : cases) {
        Give(c.text);
        EXPECT_EQ(ErrorPosition(), -1) << c.text;
        EXPECT_EQ(InstructionCount(), c.instructions) << c.text;
    }

    // The short program's picture: each texel of a 2x2 rectangle texture at the gain, in a 2x2 target.
    Give(kShortTextured);
    const std::array<std::uint8_t, 16> texels = {200, 100, 50, 255, 10, 20, 30, 40, 0, 255, 128, 64, 90, 180, 2, 254};
    GLuint textures[2] = {}, frameBuffer = 0;
    glGenTextures(2, textures);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, textures[0]);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    kvgl::GenFramebuffers(1, &frameBuffer);
    kvgl::BindFramebuffer(frameBuffer);
    kvgl::FramebufferTexture(GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, textures[0]);
    ASSERT_EQ(kvgl::CheckFramebufferStatus(), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, textures[1]);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glViewport(0, 0, 2, 2);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 2, 0, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    kvgl::ProgramLocal(0, 0.5, 0.5, 0.5, 1.0);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    glBegin(GL_QUADS);
    for (const auto [x, y] : {std::array{0, 0}, {2, 0}, {2, 2}, {0, 2}}) {
        glTexCoord2d(x, y);
        glVertex2d(x, y);
    }
    glEnd();
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    std::array<std::uint8_t, 16> drawn{};
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    kvgl::BindFramebuffer(0);
    kvgl::DeleteFramebuffers(1, &frameBuffer);
    glDeleteTextures(2, textures);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const double expected = i % 4 == 3 ? texels[i] : texels[i] * 0.5;
        EXPECT_NEAR(drawn[i], expected, 1.0) << "sample " << i;
    }
}

TEST_F(ProgramString, TheLengtheningKeepsOptionsKillsAndDepthAndGivesWayWhenNoTemporaryIsLeft) {
    // Every temporary the driver allows, declared: the lengthened text has none left for its own, and the text is
    // given as it came.
    GLint temporaries = 0;
    kvgl::Entry<PFNGLGETPROGRAMIVARBPROC>(GlEntryPoints().glGetProgramivARB)(
        GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_TEMPORARIES_ARB, &temporaries);
    ASSERT_GT(temporaries, 0);
    std::string full = "!!ARBfp1.0\n";
    for (GLint i = 0; i < temporaries; ++i) full += "TEMP t" + std::to_string(i) + ";\n";
    full += "MOV t0, fragment.color;\nMOV result.color, t0;\nEND\n";
    const struct {
        std::string text;
        GLint instructions;
    } cases[] = {
        {"!!ARBfp1.0\nOPTION ARB_precision_hint_nicest;\nTEMP c;\nSUB c, fragment.color, 0.5;\nKIL c;\n"
         "MOV result.color, fragment.color;\nMOV result.depth.z, c.x;\nEND",
         kvgl::kMinimumProgramInstructions},
        {full, 3},
    };
    for (const auto& c : cases) {
        ClearGlErrors();
        Give(c.text);
        EXPECT_EQ(ErrorPosition(), -1) << c.text;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.text;
        EXPECT_EQ(InstructionCount(), c.instructions) << c.text;
    }
}

TEST_F(ProgramString, ARefusedTextKeepsTheDriversErrorPosition) {
    const std::string refused =
        "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nMOV nothing, c;\nEND";
    kvgl::Entry<PFNGLPROGRAMSTRINGARBPROC>(GlEntryPoints().glProgramStringARB)(
        GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(refused.size()), refused.c_str());
    const GLint driverPosition = ErrorPosition();
    ASSERT_NE(driverPosition, -1);
    ClearGlErrors();
    Give(refused);
    EXPECT_EQ(ErrorPosition(), driverPosition);
    ClearGlErrors();
}

// Run alone under valgrind, the short program's draw reads nothing outside the driver's own blocks. Before the text
// was lengthened, each draw read past the end of its instruction list into a freed block (two reports a draw).
TEST(ProgramStringUnderValgrind, AShortTexturedProgramDrawsWithoutAnInvalidRead) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "valgrind does not run a sanitized program";
#else
    std::string valgrind = Shell("command -v valgrind");
    while (!valgrind.empty() && (valgrind.back() == '\n' || valgrind.back() == ' ')) valgrind.pop_back();
    ASSERT_FALSE(valgrind.empty()) << "valgrind is missing: scripts/setup installs it";
    // The dynamic loader's vectorised string compare reads whole words past a string's end: not ours.
    TempFolder folder;
    folder.WriteFile("loader.supp",
                     "{\n   loader-string-compare\n   Memcheck:Addr8\n   fun:strncmp\n   fun:is_dst\n"
                     "   ...\n}\n");
    const std::string suppressions = "--suppressions=" + folder.File("loader.supp");
    EXPECT_EQ(RunTestInChild("ProgramString.AShortProgramIsLengthenedAndDrawsAsWritten", "GALLIUM_DRIVER=llvmpipe",
                             {valgrind, "-q", "--error-exitcode=99", suppressions}),
              0)
        << "99: valgrind found an error";
#endif
}

}  // namespace
