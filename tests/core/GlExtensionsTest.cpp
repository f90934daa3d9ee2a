#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/GlExtensions.h"
#include "core/Logger.h"

namespace {

// A driver that answers from these globals.
const char* g_extensions = nullptr;
const char* g_version = "2.1 Mesa 22.3.6";
int g_extensionFetches = 0;
std::vector<std::string> g_resolved;
std::vector<std::string> g_calls;
int g_pendingErrors = 0;
int g_errorCalls = 0;

const char* FakeGetString(std::uint32_t name) {
    if (name == 0x1F03) {
        ++g_extensionFetches;
        return g_extensions;
    }
    return name == 0x1F02 ? g_version : nullptr;
}
std::uint32_t FakeGetError() {
    ++g_errorCalls;
    return g_pendingErrors-- > 0 ? 0x0502 : 0;
}

void ClearColor(float r, float g, float b, float a) {
    g_calls.push_back("glClearColor " + std::to_string(r + g + b + a));
}
void ClearDepth(double d) {
    g_calls.push_back("glClearDepth " + std::to_string(d));
}
void DepthRange(double n, double f) {
    g_calls.push_back("glDepthRange " + std::to_string(n) + " " + std::to_string(f));
}
void Fogi(std::uint32_t p, std::int32_t v) {
    g_calls.push_back("glFogi " + std::to_string(p) + " " + std::to_string(v));
}
void PixelZoom(float x, float y) {
    g_calls.push_back("glPixelZoom " + std::to_string(x * y));
}
void PixelStorei(std::uint32_t p, std::int32_t v) {
    g_calls.push_back("glPixelStorei " + std::to_string(p) + " " + std::to_string(v));
}
void MatrixMode(std::uint32_t m) {
    g_calls.push_back("glMatrixMode " + std::to_string(m));
}
void LoadIdentity() {
    g_calls.push_back("glLoadIdentity");
}
void BlendFunc(std::uint32_t s, std::uint32_t d) {
    g_calls.push_back("glBlendFunc " + std::to_string(s) + " " + std::to_string(d));
}
void Marker() {}

/// Answers for any name, as drivers do: the gate must be the extension string.
void* FakeGetProcAddress(const char* name) {
    g_resolved.push_back(name);
    const std::string n = name;
    if (n == "glClearColor") return reinterpret_cast<void*>(&ClearColor);
    if (n == "glClearDepth") return reinterpret_cast<void*>(&ClearDepth);
    if (n == "glDepthRange") return reinterpret_cast<void*>(&DepthRange);
    if (n == "glFogi") return reinterpret_cast<void*>(&Fogi);
    if (n == "glPixelZoom") return reinterpret_cast<void*>(&PixelZoom);
    if (n == "glPixelStorei") return reinterpret_cast<void*>(&PixelStorei);
    if (n == "glMatrixMode") return reinterpret_cast<void*>(&MatrixMode);
    if (n == "glLoadIdentity") return reinterpret_cast<void*>(&LoadIdentity);
    if (n == "glBlendFunc") return reinterpret_cast<void*>(&BlendFunc);
    return reinterpret_cast<void*>(&Marker);
}

void InstallFakeDriver(const char* extensions) {
    g_extensions = extensions;
    g_extensionFetches = 0;
    g_resolved.clear();
    g_calls.clear();
    SetGlDriver({FakeGetString, FakeGetError, FakeGetProcAddress});
}

std::vector<std::string> Lines(const CKvStringList& list) {
    std::vector<std::string> lines;
    for (const auto& line : list) lines.push_back(line->Str());
    return lines;
}

}  // namespace

TEST(GlExtensions, WholeNamesOnlyAskedOnce) {
    InstallFakeDriver(
        "GL_ARB_texture_float_extra GL_EXT_framebuffer_object GL_ARB_texture_float "
        "GL_ARB_fragment_program_shadow");
    EXPECT_TRUE(GlExtensionReportLines().IsEmpty());                                   // nothing asked: no report
    EXPECT_TRUE(IsGlExtensionSupported(CKvString("GL_ARB_texture_float")));            // later on its own
    EXPECT_FALSE(IsGlExtensionSupported(CKvString("GL_ARB_fragment_program")));        // only inside a longer name
    EXPECT_TRUE(IsGlExtensionSupported(CKvString("GL_ARB_fragment_program_shadow")));  // at the end of the text
    EXPECT_FALSE(IsGlExtensionSupported(CKvString("GL_ARB_texture")));
    EXPECT_TRUE(IsGlExtensionSupported(CKvString("GL_ARB_texture_float")));
    EXPECT_EQ(g_extensionFetches, 1);

    const std::vector<std::string> lines = Lines(GlExtensionReportLines());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "OpenGL extensions queried (in no particular order):");
    EXPECT_EQ(std::set<std::string>(lines.begin() + 1, lines.end()),
              (std::set<std::string>{"  GL_ARB_texture_float: supported", "  GL_ARB_fragment_program: unsupported",
                                     "  GL_ARB_fragment_program_shadow: supported", "  GL_ARB_texture: unsupported"}));
}

TEST(GlExtensions, ReportGoesToTheLogUnderItsCategory) {
    struct CRecorder : CKvLogger {
        std::vector<std::string> lines;
        void WriteText(const char* text) override { lines.emplace_back(text); }
    } log;
    InstallFakeDriver("GL_ARB_texture_float");
    WriteGlExtensionReport(log);
    EXPECT_TRUE(log.lines.empty());  // nothing asked: nothing written
    EXPECT_TRUE(IsGlExtensionSupported(CKvString("GL_ARB_texture_float")));
    WriteGlExtensionReport(log);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("[OGLExtensions"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[1].find("  GL_ARB_texture_float: supported"), std::string::npos) << log.lines[1];
}

TEST(GlExtensions, NoTextYetIsNoAnswerForEver) {
    InstallFakeDriver(nullptr);  // no context current yet
    EXPECT_FALSE(IsGlExtensionSupported(CKvString("GL_ARB_texture_float")));
    EXPECT_TRUE(GlExtensionReportLines().IsEmpty());
    g_extensions = "GL_ARB_texture_float";
    EXPECT_TRUE(IsGlExtensionSupported(CKvString("GL_ARB_texture_float")));
    EXPECT_EQ(g_extensionFetches, 2);
}

TEST(GlExtensions, EntryPointsFollowTheExtensionString) {
    InstallFakeDriver("GL_EXT_framebuffer_object GL_ARB_multitexture");
    LoadGlEntryPoints();
    const CKvGlEntryPoints& gl = GlEntryPoints();
    EXPECT_NE(gl.glBindFramebufferEXT, nullptr);
    EXPECT_NE(gl.glActiveTextureARB, nullptr);
    EXPECT_EQ(gl.glGenProgramsARB, nullptr);  // the driver would answer, but does not offer it
    EXPECT_EQ(gl.glPresentFrameKeyedNV, nullptr);
    EXPECT_NE(gl.glGenBuffersARB, nullptr);  // OpenGL 2.1 has buffer objects in its core
    const std::set<std::string> resolved(g_resolved.begin(), g_resolved.end());
    EXPECT_TRUE(resolved.contains("glGenBuffers"));
    EXPECT_TRUE(resolved.contains("glActiveTextureARB"));
    EXPECT_FALSE(resolved.contains("glGenProgramsARB"));

    g_version = "1.1";
    InstallFakeDriver("GL_ARB_fragment_program");
    LoadGlEntryPoints();
    EXPECT_NE(GlEntryPoints().glProgramLocalParameter4dARB, nullptr);
    EXPECT_EQ(GlEntryPoints().glGenBuffersARB, nullptr);
    EXPECT_EQ(GlEntryPoints().glBindFramebufferEXT, nullptr);  // a new driver forgets the old entry points
    g_version = "2.1 Mesa 22.3.6";
}

TEST(GlExtensions, StateErrorsAndFormats) {
    InstallFakeDriver("");
    ResetGlState();
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "glClearColor 0.000000", "glClearDepth 0.000000", "glDepthRange 0.500000 1.000000",
                           "glFogi 33872 33873", "glPixelZoom 1.000000", "glPixelStorei 3317 4", "glPixelStorei 3333 4",
                           "glMatrixMode 5888", "glLoadIdentity", "glMatrixMode 5889", "glBlendFunc 1 771"}));

    g_pendingErrors = 3;
    g_errorCalls = 0;
    ClearGlErrors();
    EXPECT_EQ(g_errorCalls, 4);

    const struct {
        std::uint32_t format, withAlpha;
    } formats[] = {{0x1907, 0x1908}, {0x8051, 0x8058}, {0x8815, 0x8814}, {0x881B, 0x881A}, {0x8058, 0x8058}, {0, 0}};
    for (const auto& [format, withAlpha] : formats) EXPECT_EQ(GlFormatWithAlpha(format), withAlpha) << format;
    SetGlDriver({});
}
