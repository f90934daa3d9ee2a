#pragma once

#include <cstdint>

#include "core/String.h"
#include "core/StringList.h"

class CKvLogger;

/// How core reaches the OpenGL driver without linking it: the OpenGL layers fill this in once their context is
/// current. `getProcAddress` may answer for any name, so entry points are only taken for what the driver's
/// version or extension string offers.
struct CKvGlDriver {
    const char* (*getString)(std::uint32_t name) = nullptr;  ///< glGetString
    std::uint32_t (*getError)() = nullptr;                   ///< glGetError
    void* (*getProcAddress)(const char* name) = nullptr;     ///< glXGetProcAddress, eglGetProcAddress, ...
};

/// A function pointer of an unspecified signature; the caller casts it to the OpenGL prototype.
using CKvGlProc = void (*)();

/// The extension entry points of the renderers, null until loaded and for what the driver does not offer.
struct CKvGlEntryPoints {
    // Query objects.
    CKvGlProc glGenQueries = nullptr;
    CKvGlProc glDeleteQueries = nullptr;
    CKvGlProc glGetQueryObjectuiv = nullptr;
    CKvGlProc glGetQueryObjectui64vEXT = nullptr;
    // NVIDIA present and video.
    CKvGlProc glPresentFrameKeyedNV = nullptr;
    CKvGlProc glPresentFrameDualFillNV = nullptr;
    CKvGlProc glGetVideoui64vNV = nullptr;
    // Multitexture.
    CKvGlProc glActiveTextureARB = nullptr;
    CKvGlProc glMultiTexCoord2iARB = nullptr;
    CKvGlProc glMultiTexCoord2fARB = nullptr;
    CKvGlProc glMultiTexCoord2dARB = nullptr;
    // 3D textures.
    CKvGlProc glTexImage3DEXT = nullptr;
    CKvGlProc glTexSubImage3DEXT = nullptr;
    CKvGlProc glCopyTexSubImage3DEXT = nullptr;
    // Fog coordinate.
    CKvGlProc glFogCoordfEXT = nullptr;
    // Buffer objects.
    CKvGlProc glGenBuffersARB = nullptr;
    CKvGlProc glBindBufferARB = nullptr;
    CKvGlProc glDeleteBuffersARB = nullptr;
    CKvGlProc glBufferDataARB = nullptr;
    CKvGlProc glBufferSubDataARB = nullptr;
    CKvGlProc glMapBuffer = nullptr;
    CKvGlProc glUnmapBuffer = nullptr;
    // Render buffers.
    CKvGlProc glBindRenderbufferEXT = nullptr;
    CKvGlProc glDeleteRenderbuffersEXT = nullptr;
    CKvGlProc glGenRenderbuffersEXT = nullptr;
    CKvGlProc glRenderbufferStorageEXT = nullptr;
    // Frame buffers.
    CKvGlProc glBindFramebufferEXT = nullptr;
    CKvGlProc glDeleteFramebuffersEXT = nullptr;
    CKvGlProc glGenFramebuffersEXT = nullptr;
    CKvGlProc glFramebufferTexture2DEXT = nullptr;
    CKvGlProc glFramebufferRenderbufferEXT = nullptr;
    CKvGlProc glCheckFramebufferStatusEXT = nullptr;
    // ARB programs.
    CKvGlProc glGenProgramsARB = nullptr;
    CKvGlProc glDeleteProgramsARB = nullptr;
    CKvGlProc glProgramStringARB = nullptr;
    CKvGlProc glBindProgramARB = nullptr;
    CKvGlProc glProgramLocalParameter4dARB = nullptr;
    CKvGlProc glProgramLocalParameter4fARB = nullptr;
    CKvGlProc glGetProgramivARB = nullptr;
};

/// Installs the driver's functions and forgets the extension text, the answers and the entry points of the
/// previous one. Called by the OpenGL layer with its context current, and by tests with a fake driver.
void SetGlDriver(const CKvGlDriver& driver);

/// The process-wide entry points (null until `LoadGlEntryPoints`).
[[nodiscard]] const CKvGlEntryPoints& GlEntryPoints();
/// Fetches every entry point that the driver's version or extensions offer; the others stay null.
void LoadGlEntryPoints();

/// Whether the driver's extension string names `name` as a whole word. Each name is looked up once and its
/// answer kept. Without a driver or before a context was current (no extension text) the answer is false and
/// nothing is kept, so a later query asks again.
[[nodiscard]] bool IsGlExtensionSupported(const CKvString& name);
/// The lines of the extension report written to the log at exit, in the cache's order: none when nothing was
/// asked, else a heading and "  name: supported" or "  name: unsupported" per name.
[[nodiscard]] CKvStringList GlExtensionReportLines();
/// Writes those lines to the log under "OGLExtensions"; the environment calls it at exit.
void WriteGlExtensionReport(CKvLogger& log);

/// The renderers' default state: clear colour 0, clear depth 0, depth range 0.5 to 1, fog coordinate source,
/// pixel zoom 1, unpack and pack alignment 4, identity model-view with the projection mode left selected, blend
/// (ONE, ONE_MINUS_SRC_ALPHA). Does nothing without a driver.
void ResetGlState();
/// Calls glGetError until it answers GL_NO_ERROR.
void ClearGlErrors();
/// The alpha-carrying counterpart of an RGB texture format; other formats are returned unchanged.
[[nodiscard]] std::uint32_t GlFormatWithAlpha(std::uint32_t format);
