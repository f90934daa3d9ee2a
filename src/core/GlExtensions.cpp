#include "core/GlExtensions.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "core/ExactStringMap.h"
#include "core/Logger.h"

namespace {

// The few OpenGL numbers that core needs; it includes no OpenGL header.
constexpr std::uint32_t kGlNoError = 0;
constexpr std::uint32_t kGlVersion = 0x1F02;
constexpr std::uint32_t kGlExtensions = 0x1F03;
constexpr std::uint32_t kGlModelView = 0x1700;
constexpr std::uint32_t kGlProjection = 0x1701;
constexpr std::uint32_t kGlFogCoordinateSource = 0x8450;
constexpr std::uint32_t kGlFogCoordinate = 0x8451;
constexpr std::uint32_t kGlUnpackAlignment = 0x0CF5;
constexpr std::uint32_t kGlPackAlignment = 0x0D05;
constexpr std::uint32_t kGlOne = 1;
constexpr std::uint32_t kGlOneMinusSrcAlpha = 0x0303;

constexpr std::uint64_t kUnsupported = 1;
constexpr std::uint64_t kSupported = 2;

struct State {
    CKvGlDriver driver;
    std::optional<CKvString> extensions;  // fetched once per driver, once the driver answers
    CKvExactStringMap answers;
    CKvGlEntryPoints entryPoints;
};

State& GlState() {
    static State state;
    return state;
}

/// The driver's OpenGL version as major * 10 + minor (15 for "1.5 Mesa ..."), 0 when unknown.
int DriverVersion() {
    const State& state = GlState();
    const char* text = state.driver.getString ? state.driver.getString(kGlVersion) : nullptr;
    int major = 0, minor = 0;
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}

/// One entry point: where it goes and what offers it: the extension, else the core version (0: none) from
/// which on OpenGL has the same function under `coreName`.
struct EntryPoint {
    const char* name;
    CKvGlProc CKvGlEntryPoints::*slot;
    const char* extension;
    int coreVersion;
    const char* coreName;
};

// clang-format off
#define KV_ENTRY(name, extension, version) {#name, &CKvGlEntryPoints::name, extension, version, #name}
#define KV_CORE(name, extension, version, coreName) {#name, &CKvGlEntryPoints::name, extension, version, #coreName}
// clang-format on
constexpr EntryPoint kEntryPoints[] = {
    KV_ENTRY(glGenQueries, "GL_ARB_occlusion_query", 15),
    KV_ENTRY(glDeleteQueries, "GL_ARB_occlusion_query", 15),
    KV_ENTRY(glGetQueryObjectuiv, "GL_ARB_occlusion_query", 15),
    KV_ENTRY(glGetQueryObjectui64vEXT, "GL_EXT_timer_query", 0),
    KV_ENTRY(glPresentFrameKeyedNV, "GL_NV_present_video", 0),
    KV_ENTRY(glPresentFrameDualFillNV, "GL_NV_present_video", 0),
    KV_ENTRY(glGetVideoui64vNV, "GL_NV_present_video", 0),
    KV_CORE(glActiveTextureARB, "GL_ARB_multitexture", 13, glActiveTexture),
    KV_CORE(glMultiTexCoord2iARB, "GL_ARB_multitexture", 13, glMultiTexCoord2i),
    KV_CORE(glMultiTexCoord2fARB, "GL_ARB_multitexture", 13, glMultiTexCoord2f),
    KV_CORE(glMultiTexCoord2dARB, "GL_ARB_multitexture", 13, glMultiTexCoord2d),
    KV_CORE(glTexImage3DEXT, "GL_EXT_texture3D", 12, glTexImage3D),
    KV_CORE(glTexSubImage3DEXT, "GL_EXT_texture3D", 12, glTexSubImage3D),
    KV_CORE(glCopyTexSubImage3DEXT, "GL_EXT_copy_texture", 12, glCopyTexSubImage3D),
    KV_CORE(glFogCoordfEXT, "GL_EXT_fog_coord", 14, glFogCoordf),
    KV_CORE(glGenBuffersARB, "GL_ARB_vertex_buffer_object", 15, glGenBuffers),
    KV_CORE(glBindBufferARB, "GL_ARB_vertex_buffer_object", 15, glBindBuffer),
    KV_CORE(glDeleteBuffersARB, "GL_ARB_vertex_buffer_object", 15, glDeleteBuffers),
    KV_CORE(glBufferDataARB, "GL_ARB_vertex_buffer_object", 15, glBufferData),
    KV_CORE(glBufferSubDataARB, "GL_ARB_vertex_buffer_object", 15, glBufferSubData),
    KV_ENTRY(glMapBuffer, "GL_ARB_vertex_buffer_object", 15),
    KV_ENTRY(glUnmapBuffer, "GL_ARB_vertex_buffer_object", 15),
    KV_ENTRY(glBindRenderbufferEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glDeleteRenderbuffersEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glGenRenderbuffersEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glRenderbufferStorageEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glBindFramebufferEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glDeleteFramebuffersEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glGenFramebuffersEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glFramebufferTexture2DEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glFramebufferRenderbufferEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glCheckFramebufferStatusEXT, "GL_EXT_framebuffer_object", 0),
    KV_ENTRY(glGenProgramsARB, "GL_ARB_fragment_program", 0),
    KV_ENTRY(glDeleteProgramsARB, "GL_ARB_fragment_program", 0),
    KV_ENTRY(glProgramStringARB, "GL_ARB_fragment_program", 0),
    KV_ENTRY(glBindProgramARB, "GL_ARB_fragment_program", 0),
    KV_ENTRY(glProgramLocalParameter4dARB, "GL_ARB_fragment_program", 0),
    KV_ENTRY(glProgramLocalParameter4fARB, "GL_ARB_fragment_program", 0),
    KV_ENTRY(glGetProgramivARB, "GL_ARB_fragment_program", 0),
};
#undef KV_ENTRY
#undef KV_CORE

/// Whether `name` stands in `text` followed by a blank or the end. The character before it is not examined,
/// as the driver lists names separated by single blanks.
bool ContainsWord(const char* text, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0) return false;
    for (const char* at = std::strstr(text, name); at; at = std::strstr(at + 1, name)) {
        const char after = at[length];
        if (after == '\0' || after == ' ') return true;
    }
    return false;
}

template <class Function>
Function Resolve(const char* name) {
    const State& state = GlState();
    return state.driver.getProcAddress ? reinterpret_cast<Function>(state.driver.getProcAddress(name)) : nullptr;
}

}  // namespace

void SetGlDriver(const CKvGlDriver& driver) {
    State& state = GlState();
    state.driver = driver;
    state.extensions.reset();
    state.answers.RemoveAll();
    state.entryPoints = {};
}

const CKvGlEntryPoints& GlEntryPoints() {
    return GlState().entryPoints;
}

void LoadGlEntryPoints() {
    State& state = GlState();
    const int version = DriverVersion();
    for (const EntryPoint& entry : kEntryPoints) {
        CKvGlProc proc = nullptr;
        if (IsGlExtensionSupported(CKvString(entry.extension))) {
            proc = Resolve<CKvGlProc>(entry.name);
        } else if (entry.coreVersion != 0 && version >= entry.coreVersion) {
            proc = Resolve<CKvGlProc>(entry.coreName);
        }
        state.entryPoints.*entry.slot = proc;
    }
}

bool IsGlExtensionSupported(const CKvString& name) {
    State& state = GlState();
    if (!state.extensions && state.driver.getString) {
        // A context that is not current yet answers null; that is not kept, so that a later query asks again.
        if (const char* text = state.driver.getString(kGlExtensions)) state.extensions = CKvString(text);
    }
    const std::uint64_t answer = state.answers.Get(name);
    if (answer != 0) return answer == kSupported;
    if (!state.extensions) return false;
    const bool supported = ContainsWord(state.extensions->GetText(), name.GetText());
    state.answers.Set(name, supported ? kSupported : kUnsupported);
    return supported;
}

CKvStringList GlExtensionReportLines() {
    CKvStringList lines;
    const State& state = GlState();
    if (state.answers.IsEmpty()) return lines;
    lines.Append(CKvString("OpenGL extensions queried (in no particular order):"));
    for (const auto& entry : state.answers) {
        CKvString line;
        line.Format("  %s: %s", entry.key.GetText(), entry.value == kSupported ? "supported" : "unsupported");
        lines.Append(line);
    }
    return lines;
}

void WriteGlExtensionReport(CKvLogger& log) {
    for (const auto& line : GlExtensionReportLines()) log.Log("OGLExtensions", "%s", line->GetText());
}

void ResetGlState() {
    using Color4 = void (*)(float, float, float, float);
    using Double1 = void (*)(double);
    using Double2 = void (*)(double, double);
    using EnumInt = void (*)(std::uint32_t, std::int32_t);
    using Float2 = void (*)(float, float);
    using Enum1 = void (*)(std::uint32_t);
    using Void = void (*)();
    using Enum2 = void (*)(std::uint32_t, std::uint32_t);
    if (!GlState().driver.getProcAddress) return;
    const auto call = [](auto function, auto... arguments) {
        if (function) function(arguments...);
    };
    call(Resolve<Color4>("glClearColor"), 0.0f, 0.0f, 0.0f, 0.0f);
    call(Resolve<Double1>("glClearDepth"), 0.0);
    call(Resolve<Double2>("glDepthRange"), 0.5, 1.0);
    call(Resolve<EnumInt>("glFogi"), kGlFogCoordinateSource, static_cast<std::int32_t>(kGlFogCoordinate));
    call(Resolve<Float2>("glPixelZoom"), 1.0f, 1.0f);
    call(Resolve<EnumInt>("glPixelStorei"), kGlUnpackAlignment, 4);
    call(Resolve<EnumInt>("glPixelStorei"), kGlPackAlignment, 4);
    call(Resolve<Enum1>("glMatrixMode"), kGlModelView);
    call(Resolve<Void>("glLoadIdentity"));
    call(Resolve<Enum1>("glMatrixMode"), kGlProjection);
    call(Resolve<Enum2>("glBlendFunc"), kGlOne, kGlOneMinusSrcAlpha);
}

void ClearGlErrors() {
    const State& state = GlState();
    if (!state.driver.getError) return;
    // A lost context may answer an error for ever; the error flags are few, so a bounded loop drains them all.
    for (int i = 0; i < 64 && state.driver.getError() != kGlNoError; ++i) {
    }
}

std::uint32_t GlFormatWithAlpha(std::uint32_t format) {
    switch (format) {
        case 0x1907:
            return 0x1908;  // GL_RGB -> GL_RGBA
        case 0x8051:
            return 0x8058;  // GL_RGB8 -> GL_RGBA8
        case 0x8815:
            return 0x8814;  // GL_RGB32F_ARB -> GL_RGBA32F_ARB
        case 0x881B:
            return 0x881A;  // GL_RGB16F_ARB -> GL_RGBA16F_ARB
        default:
            return format;
    }
}
