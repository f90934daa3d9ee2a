#include "BareGLLoop.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>

namespace {

constexpr int kCubeSize = 33;

// The shading of the player's default grade: a primary, then the cube, trilinear.
constexpr const char* kFragmentShader = R"(#version 120
uniform sampler2D picture;
uniform sampler3D cube;
uniform vec3 slope;
uniform vec3 offset;
uniform vec3 power;
uniform float saturation;
void main() {
    vec3 c = texture2D(picture, gl_TexCoord[0].st).rgb * (65535.0 / 1023.0);
    c = pow(max(c * slope + offset, 0.0), power);
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = clamp(mix(vec3(luma), c, saturation), 0.0, 1.0);
    const float n = 33.0;
    gl_FragColor = vec4(texture3D(cube, c * ((n - 1.0) / n) + 0.5 / n).rgb, 1.0);
}
)";

struct GLFunctions {
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC uniform1i = nullptr;
    PFNGLUNIFORM1FPROC uniform1f = nullptr;
    PFNGLUNIFORM3FPROC uniform3f = nullptr;
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    PFNGLTEXIMAGE3DPROC texImage3D = nullptr;

    template <typename F>
    static bool Get(F& function, const char* name) {
        function = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
        return function != nullptr;
    }
    bool Load() {
        return Get(createShader, "glCreateShader") && Get(shaderSource, "glShaderSource") &&
               Get(compileShader, "glCompileShader") && Get(getShaderiv, "glGetShaderiv") &&
               Get(createProgram, "glCreateProgram") && Get(attachShader, "glAttachShader") &&
               Get(linkProgram, "glLinkProgram") && Get(getProgramiv, "glGetProgramiv") &&
               Get(useProgram, "glUseProgram") && Get(getUniformLocation, "glGetUniformLocation") &&
               Get(uniform1i, "glUniform1i") && Get(uniform1f, "glUniform1f") && Get(uniform3f, "glUniform3f") &&
               Get(activeTexture, "glActiveTexture") && Get(texImage3D, "glTexImage3D");
    }
};

// A smooth film-print-like cube: a gentle S-curve per channel with some crosstalk.
std::vector<float> MakeCube() {
    std::vector<float> cube(std::size_t(kCubeSize) * kCubeSize * kCubeSize * 3);
    std::size_t i = 0;
    for (int b = 0; b < kCubeSize; ++b)
        for (int g = 0; g < kCubeSize; ++g)
            for (int r = 0; r < kCubeSize; ++r) {
                const float in[3] = {r / 32.0f, g / 32.0f, b / 32.0f};
                for (int c = 0; c < 3; ++c) {
                    const float x = 0.9f * in[c] + 0.05f * in[(c + 1) % 3] + 0.05f * in[(c + 2) % 3];
                    cube[i++] = x * x * (3 - 2 * x);
                }
            }
    return cube;
}

class BareWindow {
public:
    BareWindow(const std::string& display, std::uint32_t width, std::uint32_t height, std::string& failure) {
        m_display = XOpenDisplay(display.c_str());
        if (m_display == nullptr) {
            failure = "cannot open the display " + display;
            return;
        }
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
        XVisualInfo* visual = glXChooseVisual(m_display, DefaultScreen(m_display), attributes);
        if (visual == nullptr) {
            failure = "no double-buffered RGB visual";
            return;
        }
        const ::Window root = RootWindow(m_display, visual->screen);
        XSetWindowAttributes set{};
        set.colormap = XCreateColormap(m_display, root, visual->visual, AllocNone);
        set.override_redirect = True;  // placed where asked, with or without a window manager
        m_window = XCreateWindow(m_display, root, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWOverrideRedirect, &set);
        m_context = glXCreateContext(m_display, visual, nullptr, True);
        XFree(visual);
        if (m_context == nullptr) {
            failure = "no OpenGL context";
            return;
        }
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
        if (!glXMakeCurrent(m_display, m_window, m_context)) failure = "the context cannot be made current";
    }
    ~BareWindow() {
        if (m_display == nullptr) return;
        glXMakeCurrent(m_display, None, nullptr);
        if (m_context != nullptr) glXDestroyContext(m_display, m_context);
        if (m_window != 0) XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    void Swap() { glXSwapBuffers(m_display, m_window); }

private:
    Display* m_display = nullptr;
    ::Window m_window = 0;
    GLXContext m_context = nullptr;
};

}  // namespace

double RunBareGLLoop(const std::string& display, const std::vector<SBareFrame>& pictures, int frames,
                     std::string& failure) {
    if (pictures.empty()) {
        failure = "no pictures";
        return 0;
    }
    const std::uint32_t width = pictures[0].width, height = pictures[0].height;
    BareWindow window(display, width, height, failure);
    if (!failure.empty()) return 0;
    GLFunctions gl;
    if (!gl.Load()) {
        failure = "the OpenGL 2 functions are missing";
        return 0;
    }
    const GLuint shader = gl.createShader(GL_FRAGMENT_SHADER);
    gl.shaderSource(shader, 1, &kFragmentShader, nullptr);
    gl.compileShader(shader);
    GLint done = 0;
    gl.getShaderiv(shader, GL_COMPILE_STATUS, &done);
    const GLuint program = gl.createProgram();
    gl.attachShader(program, shader);
    gl.linkProgram(program);
    GLint linked = 0;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    if (!done || !linked) {
        failure = "the shader does not build";
        return 0;
    }

    GLuint textures[2];
    glGenTextures(2, textures);
    gl.activeTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, textures[1]);
    const std::vector<float> cube = MakeCube();
    gl.texImage3D(GL_TEXTURE_3D, 0, GL_RGB16F_ARB, kCubeSize, kCubeSize, kCubeSize, 0, GL_RGB, GL_FLOAT, cube.data());
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (const GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    gl.activeTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, GLsizei(width), GLsizei(height), 0, GL_RGB, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);

    gl.useProgram(program);
    gl.uniform1i(gl.getUniformLocation(program, "picture"), 0);
    gl.uniform1i(gl.getUniformLocation(program, "cube"), 1);
    gl.uniform3f(gl.getUniformLocation(program, "slope"), 1.05f, 1.0f, 0.97f);
    gl.uniform3f(gl.getUniformLocation(program, "offset"), 0.01f, 0.01f, 0.012f);
    gl.uniform3f(gl.getUniformLocation(program, "power"), 1.0f, 1.02f, 1.0f);
    gl.uniform1f(gl.getUniformLocation(program, "saturation"), 0.95f);
    glViewport(0, 0, GLsizei(width), GLsizei(height));

    const auto draw = [&](std::size_t index) {
        const SBareFrame& picture = pictures[index % pictures.size()];
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGB, GL_UNSIGNED_SHORT,
                        picture.rgb.data());
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, 1);
        glTexCoord2f(0, 0);
        glVertex2f(-1, 1);
        glEnd();
        window.Swap();
    };
    constexpr int kWarmUp = 10;
    for (int i = 0; i < kWarmUp; ++i) draw(std::size_t(i));
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) draw(std::size_t(kWarmUp + i));
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    glDeleteTextures(2, textures);
    return seconds > 0 ? frames / seconds : 0;
}
