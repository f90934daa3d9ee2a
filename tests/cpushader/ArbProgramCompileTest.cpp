// Every printed program must load in a real OpenGL driver (Mesa's, in a surfaceless EGL context without a window),
// and draw what the machine computes.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cpushader/ArbPrinter.h"
#include "cpushader/EffectCatalogue.h"
#include "cpushader/ShaderTestImages.h"

namespace {

// The driver keeps allocations for the process's life and runs threads of its own, which the sanitizers would
// report as ours.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

/// A compatibility context current on this thread for the test's life, or none where the machine has no driver.
class SurfacelessContext {
public:
    SurfacelessContext() {
        const auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return;
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr)) return;
        if (!eglBindAPI(EGL_OPENGL_API)) return;
        const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_context == EGL_NO_CONTEXT) return;
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) return;
        m_programString = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(eglGetProcAddress("glProgramStringARB"));
        m_bindProgram = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(eglGetProcAddress("glBindProgramARB"));
        m_genPrograms = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(eglGetProcAddress("glGenProgramsARB"));
        m_deletePrograms = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(eglGetProcAddress("glDeleteProgramsARB"));
        const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        m_ready = extensions && std::strstr(extensions, "GL_ARB_fragment_program") && m_programString &&
                  m_bindProgram && m_genPrograms && m_deletePrograms;
    }
    ~SurfacelessContext() {
        if (m_context != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
        if (m_display != EGL_NO_DISPLAY) eglTerminate(m_display);
    }
    SurfacelessContext(const SurfacelessContext&) = delete;
    SurfacelessContext& operator=(const SurfacelessContext&) = delete;

    [[nodiscard]] bool IsReady() const { return m_ready; }

    /// Draws the program over a float picture into a float target and reads the result back, top row first.
    /// With `bottomUp` the picture is uploaded bottom row first, as the OpenGL engine keeps frames, and
    /// "__rowOrder" says so.
    [[nodiscard]] std::vector<float> Draw(const CKvString& text, const std::vector<float>& picture, int width,
                                          int height, bool bottomUp, const std::vector<float>& cube, int cubeSize) {
        const auto activeTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(eglGetProcAddress("glActiveTexture"));
        const auto texImage3D = reinterpret_cast<PFNGLTEXIMAGE3DPROC>(eglGetProcAddress("glTexImage3D"));
        const auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
        const auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
        const auto framebufferTexture =
            reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(eglGetProcAddress("glFramebufferTexture2D"));
        const auto deleteFramebuffers =
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(eglGetProcAddress("glDeleteFramebuffers"));
        const auto localParameter =
            reinterpret_cast<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>(eglGetProcAddress("glProgramLocalParameter4fARB"));
        std::vector<float> result;
        if (!genFramebuffers || !bindFramebuffer || !framebufferTexture || !deleteFramebuffers || !localParameter ||
            !activeTexture || !texImage3D)
            return result;

        std::vector<float> upload = picture;
        const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
        if (bottomUp)
            for (int y = 0; y < height; ++y)
                std::copy_n(picture.data() + rowFloats * (height - 1 - y), rowFloats, upload.data() + rowFloats * y);
        GLuint textures[3];
        glGenTextures(3, textures);
        // The table on unit 3, filtered linearly and clamped at its edges.
        activeTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_3D, textures[2]);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
        texImage3D(GL_TEXTURE_3D, 0, GL_RGBA32F, cubeSize, cubeSize, cubeSize, 0, GL_RGBA, GL_FLOAT, cube.data());
        activeTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, textures[0]);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, upload.data());
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GLuint framebuffer = 0;
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        framebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);

        GLuint program = 0;
        m_genPrograms(1, &program);
        m_bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
        m_programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, text.GetLength(), text.GetText());
        localParameter(GL_FRAGMENT_PROGRAM_ARB, 0, bottomUp ? -1.0f : 1.0f, bottomUp ? float(height) : 0.0f, 0, 1);
        const float edge = (float(cubeSize) - 0.51f) / float(cubeSize);  // "__edge3", after the program's locals
        localParameter(GL_FRAGMENT_PROGRAM_ARB, 1, edge, edge, edge, 1);
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, textures[0]);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Texture coordinates in texels: fragment row j (from the bottom) samples texture row j.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(float(width), 0);
        glVertex2f(float(width), 0);
        glTexCoord2f(float(width), float(height));
        glVertex2f(float(width), float(height));
        glTexCoord2f(0, float(height));
        glVertex2f(0, float(height));
        glEnd();
        glDisable(GL_FRAGMENT_PROGRAM_ARB);

        std::vector<float> rows(rowFloats * height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, rows.data());
        // Fragment row j holds texture row j: the picture's row j, or row height - 1 - j when uploaded bottom-up.
        result.resize(rows.size());
        for (int j = 0; j < height; ++j) {
            const int pictureRow = bottomUp ? height - 1 - j : j;
            std::copy_n(rows.data() + rowFloats * j, rowFloats, result.data() + rowFloats * pictureRow);
        }
        m_deletePrograms(1, &program);
        deleteFramebuffers(1, &framebuffer);
        glDeleteTextures(3, textures);
        return glGetError() == GL_NO_ERROR ? result : std::vector<float>();
    }

    /// Empty when the driver takes the program, else its message and the position of the error.
    [[nodiscard]] std::string Load(const CKvString& text) {
        GLuint program = 0;
        m_genPrograms(1, &program);
        m_bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
        m_programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, text.GetLength(), text.GetText());
        GLint position = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        std::string error;
        if (position != -1) {
            const auto* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
            error = std::string(message ? message : "") + " at character " + std::to_string(position) + ": " +
                    std::string(text.GetText() + position).substr(0, 40);
        }
        m_deletePrograms(1, &program);
        return error;
    }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    PFNGLPROGRAMSTRINGARBPROC m_programString = nullptr;
    PFNGLBINDPROGRAMARBPROC m_bindProgram = nullptr;
    PFNGLGENPROGRAMSARBPROC m_genPrograms = nullptr;
    PFNGLDELETEPROGRAMSARBPROC m_deletePrograms = nullptr;
    bool m_ready = false;
};

/// Every operation, swizzle, write mask and fetch kind once.
CKvShaderProgram EveryOperation() {
    return shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue gain = b.Parameter("gain");
        const CKvShaderValue c = b.Texel(0, b.PixelCentre());
        const CKvShaderValue u = b.Texel(1, b.Add(b.PixelCentre(), b.Constant(1, -1, 0, 0)));
        CKvShaderValue v = b.Lrp(c, b.Mad(c, gain, u), u);
        v = b.Max(b.Cmp(v, c, u), b.Min(c, u));
        v = b.Sub(b.Add(b.Sat(b.Abs(b.Neg(v))), b.SetGe(c, u)), b.SetLt(c, u));
        v = b.Add(b.Add(b.Mul(b.Flr(v), b.Frc(u)), b.Sqrt(c)), b.Xpd(c, u));
        const CKvShaderValue s = b.Add(b.Add(b.Dp3(c, u), b.Dp4(c, u)), b.Dph(c, u));
        const CKvShaderValue r = b.Add(b.Add(b.Rcp(s), b.Rsq(s)), b.Add(b.Lg2(s), b.Pow(s, gain.y())));
        v = b.Add(b.Add(b.Lookup1D(2, v), b.LookupRow(3, v)), b.Add(b.Lookup3D(4, v), b.Texel1(5, v)));
        b.SetResult(v.With(3, r).Swizzle("wzyx"));
    });
}

}  // namespace

TEST(ArbProgramCompile, EveryPrintedProgramLoadsInTheDriver) {
    if (kUnderSanitizer) GTEST_SKIP() << "the OpenGL driver is not built for the sanitizers";
    SurfacelessContext context;
    if (!context.IsReady()) GTEST_SKIP() << "no OpenGL driver with ARB fragment programs";
    EXPECT_EQ(context.Load(PrintArbProgram(EveryOperation())), "");
    for (const CKvCpuEffect& effect : CpuEffectTable())
        EXPECT_EQ(context.Load(PrintArbProgram(BuildCpuEffect(effect))), "") << effect.name;
    // The check itself: a broken text is refused.
    EXPECT_NE(context.Load("!!ARBfp1.0\nMOV result.color, nothing;\nEND\n"), "");
}

TEST(ArbProgramCompile, TheDriverDrawsWhatTheMachineComputesInEitherRowOrder) {
    if (kUnderSanitizer) GTEST_SKIP() << "the OpenGL driver is not built for the sanitizers";
    SurfacelessContext context;
    if (!context.IsReady()) GTEST_SKIP() << "no OpenGL driver with ARB fragment programs";
    CKvCpuShaderMachine machine;
    // Uses the row number, a tap one row down and one column left (clamped at the edges), a power, and a 3D table
    // looked up beyond its far edges (the colours reach 1.3).
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue pixel = b.PixelCentre();
        const CKvShaderValue tap = b.Neighbour(0, -1, 1);
        const CKvShaderValue ramp = b.Mul(pixel.y(), b.Constant(0.125f));
        const CKvShaderValue lifted =
            b.Mad(tap, b.Constant(0.5f, 2, 1, 1), b.Vector(ramp, ramp, ramp, b.Constant(0.0f)));
        const CKvShaderValue graded = b.Lookup3D(3, tap);
        b.SetResult(b.Add(lifted.With(2, b.Pow(tap.z(), b.Constant(2.2f))), graded));
    });
    constexpr int kCube = 4;
    std::vector<float> cube;
    for (int z = 0; z < kCube; ++z)
        for (int y = 0; y < kCube; ++y)
            for (int x = 0; x < kCube; ++x)
                cube.insert(cube.end(), {0.3f * x * x, 0.1f * y + 0.2f * z, 0.5f * z, 0.0f});
    ASSERT_TRUE(machine.SetTexture(3, kCube, kCube, kCube, static_cast<std::int32_t>(ETextureTarget::Texture3D), 4,
                                   cube.data(), false));
    constexpr int kWidth = 23, kHeight = 9;
    auto picture = shadertest::MakePicture(kWidth, kHeight, [](std::uint32_t x, std::uint32_t y) {
        return shadertest::Pixel{0.06f * x, 0.15f * y, 0.04f * (x + y) + 0.05f, 1.0f - 0.01f * x};
    });
    auto expected = CKvImageBuffer::Create(kWidth, kHeight, shadertest::RgbaFloat());
    ASSERT_TRUE(machine.RunPrograms(expected.get(), picture.get(), &program, 1, nullptr, {}));
    std::vector<float> pixels;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const shadertest::Pixel p = shadertest::PixelAt(*picture, x, y);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
    const CKvString text = PrintArbProgram(program);
    for (bool bottomUp : {false, true}) {
        const std::vector<float> drawn = context.Draw(text, pixels, kWidth, kHeight, bottomUp, cube, kCube);
        ASSERT_EQ(drawn.size(), pixels.size()) << (bottomUp ? "bottom-up" : "top-down");
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const shadertest::Pixel want = shadertest::PixelAt(*expected, x, y);
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(drawn[(y * kWidth + x) * 4 + k], want[k], 2e-4)
                        << x << "," << y << " channel " << k << (bottomUp ? " bottom-up" : " top-down");
            }
    }
}
