#pragma once

// The OpenGL functions of the engine: OpenGL 1.x from the driver library, extension entry points typed over
// core's table (`GlEntryPoints`), which the owner of the context fills once it is current. Include this instead
// of <GL/gl.h> so that every file of the engine sees the same prototypes.

#include <cstddef>
#include <cstdint>

#include <GL/gl.h>
#include <GL/glext.h>

#include "core/GlExtensions.h"

namespace kvgl {

template <class Function>
[[nodiscard]] inline Function Entry(CKvGlProc proc) {
    return reinterpret_cast<Function>(proc);
}

inline void ActiveTexture(GLenum unit) {
    if (auto* f = Entry<PFNGLACTIVETEXTUREPROC>(GlEntryPoints().glActiveTextureARB)) f(unit);
}
inline void FogCoord(float value) {
    if (auto* f = Entry<PFNGLFOGCOORDFPROC>(GlEntryPoints().glFogCoordfEXT)) f(value);
}
inline void MultiTexCoord2d(GLenum unit, double s, double t) {
    if (auto* f = Entry<PFNGLMULTITEXCOORD2DARBPROC>(GlEntryPoints().glMultiTexCoord2dARB)) f(unit, s, t);
}
inline void TexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,
                       GLint border, GLenum format, GLenum type, const void* pixels) {
    if (auto* f = Entry<PFNGLTEXIMAGE3DPROC>(GlEntryPoints().glTexImage3DEXT))
        f(target, level, internalFormat, width, height, depth, border, format, type, pixels);
}

// Programs.
inline void GenPrograms(GLsizei n, GLuint* names) {
    if (auto* f = Entry<PFNGLGENPROGRAMSARBPROC>(GlEntryPoints().glGenProgramsARB)) f(n, names);
}
inline void DeletePrograms(GLsizei n, const GLuint* names) {
    if (auto* f = Entry<PFNGLDELETEPROGRAMSARBPROC>(GlEntryPoints().glDeleteProgramsARB)) f(n, names);
}
inline void BindProgram(GLuint name) {
    if (auto* f = Entry<PFNGLBINDPROGRAMARBPROC>(GlEntryPoints().glBindProgramARB)) f(GL_FRAGMENT_PROGRAM_ARB, name);
}
/// The fewest instructions (END counted) that a program is given to the driver with.
inline constexpr GLint kMinimumProgramInstructions = 16;
/// Gives the bound fragment program its text; the driver's error position and string tell whether it took it. A
/// text that compiles into fewer instructions is given again with instructions that change nothing (see
/// GLApi.cpp).
void ProgramString(GLsizei length, const char* text);
inline void ProgramLocal(GLuint slot, double x, double y, double z, double w) {
    if (auto* f = Entry<PFNGLPROGRAMLOCALPARAMETER4DARBPROC>(GlEntryPoints().glProgramLocalParameter4dARB))
        f(GL_FRAGMENT_PROGRAM_ARB, slot, x, y, z, w);
}

// Frame buffers.
inline void GenFramebuffers(GLsizei n, GLuint* names) {
    if (auto* f = Entry<PFNGLGENFRAMEBUFFERSEXTPROC>(GlEntryPoints().glGenFramebuffersEXT)) f(n, names);
}
inline void DeleteFramebuffers(GLsizei n, const GLuint* names) {
    if (auto* f = Entry<PFNGLDELETEFRAMEBUFFERSEXTPROC>(GlEntryPoints().glDeleteFramebuffersEXT)) f(n, names);
}
inline void BindFramebuffer(GLuint name) {
    if (auto* f = Entry<PFNGLBINDFRAMEBUFFEREXTPROC>(GlEntryPoints().glBindFramebufferEXT)) f(GL_FRAMEBUFFER_EXT, name);
}
inline void FramebufferTexture(GLenum attachment, GLenum target, GLuint texture) {
    if (auto* f = Entry<PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>(GlEntryPoints().glFramebufferTexture2DEXT))
        f(GL_FRAMEBUFFER_EXT, attachment, target, texture, 0);
}
[[nodiscard]] inline GLenum CheckFramebufferStatus() {
    auto* f = Entry<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>(GlEntryPoints().glCheckFramebufferStatusEXT);
    return f ? f(GL_FRAMEBUFFER_EXT) : 0;
}

// Buffer objects.
inline void GenBuffers(GLsizei n, GLuint* names) {
    if (auto* f = Entry<PFNGLGENBUFFERSPROC>(GlEntryPoints().glGenBuffersARB)) f(n, names);
}
inline void DeleteBuffers(GLsizei n, const GLuint* names) {
    if (auto* f = Entry<PFNGLDELETEBUFFERSPROC>(GlEntryPoints().glDeleteBuffersARB)) f(n, names);
}
inline void BindBuffer(GLenum target, GLuint name) {
    if (auto* f = Entry<PFNGLBINDBUFFERPROC>(GlEntryPoints().glBindBufferARB)) f(target, name);
}
inline void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (auto* f = Entry<PFNGLBUFFERDATAPROC>(GlEntryPoints().glBufferDataARB)) f(target, size, data, usage);
}
[[nodiscard]] inline void* MapBuffer(GLenum target, GLenum access) {
    auto* f = Entry<PFNGLMAPBUFFERPROC>(GlEntryPoints().glMapBuffer);
    return f ? f(target, access) : nullptr;
}
inline void UnmapBuffer(GLenum target) {
    if (auto* f = Entry<PFNGLUNMAPBUFFERPROC>(GlEntryPoints().glUnmapBuffer)) f(target);
}

/// Sets the unpack state for rows `stride` bytes apart and says whether the whole picture goes in one upload: a
/// stride of whole pixels is a row length, a row padded to 2, 4 or 8 bytes an alignment; any other is uploaded
/// row by row.
[[nodiscard]] bool SetUnpackRows(std::size_t stride, std::uint32_t width, std::uint32_t bytesPerPixel);

/// Whether the driver offers what the engine cannot draw without: fragment programs, rectangle textures, frame
/// buffer objects and multitexture.
[[nodiscard]] bool HasEngineEntryPoints();

}  // namespace kvgl
