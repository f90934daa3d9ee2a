#include "compositing/gl/GLApi.h"

#include <cctype>
#include <string>
#include <string_view>

namespace kvgl {

namespace {

void GiveProgramString(GLsizei length, const char* text) {
    if (auto* f = Entry<PFNGLPROGRAMSTRINGARBPROC>(GlEntryPoints().glProgramStringARB))
        f(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, length, text);
}

[[nodiscard]] bool ProgramCompiled() {
    GLint position = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    return position == -1;
}

/// Where the "END" that closes a program text starts (comments run from "#" to the line's end), or npos.
[[nodiscard]] std::size_t FindEnd(std::string_view text) {
    const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '#') {
            at = text.find('\n', at);
            if (at == std::string_view::npos) break;
            continue;
        }
        if (text.compare(at, 3, "END") == 0 && (at == 0 || !inName(text[at - 1])) &&
            (at + 3 == text.size() || !inName(text[at + 3])))
            return at;
    }
    return std::string_view::npos;
}

}  // namespace

// Mesa 22.3 (the driver Debian ships) reads, at every draw of a fragment program that samples a texture, a
// pointer that for these programs leads to the program's parsed instruction list, and the word 288 bytes past it,
// which it compares with 129. A parsed instruction takes 40 bytes there, so for a program of fewer than eight
// (END counted) that read lands past the list, in whatever the heap holds next: valgrind reports it at every
// draw of such a program, and where that memory has been given back the process dies (about one run in a
// hundred under AddressSanitizer). No order of binding, giving the string, setting locals or environment values,
// enabling, drawing or flushing avoids the read, nor does deleting and making the program again; a longer list
// keeps it inside the program's own instructions. So a short text is given again with moves into a temporary
// that nothing reads, up to twice the eight for a margin, and the pictures stay as they were. A text the driver
// refuses is left as it is, its error position and string intact.
void ProgramString(GLsizei length, const char* text) {
    GiveProgramString(length, text);
    auto* getProgram = Entry<PFNGLGETPROGRAMIVARBPROC>(GlEntryPoints().glGetProgramivARB);
    if (!getProgram || !ProgramCompiled()) return;
    GLint instructions = kMinimumProgramInstructions;
    getProgram(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_INSTRUCTIONS_ARB, &instructions);
    if (instructions >= kMinimumProgramInstructions) return;
    const std::string_view given(text, std::size_t(length));
    const std::size_t end = FindEnd(given);
    if (end == std::string_view::npos) return;
    std::string padded(given.substr(0, end));
    padded += "\nTEMP kvUnreadPadding;\n";
    for (GLint i = instructions; i < kMinimumProgramInstructions; ++i) padded += "MOV kvUnreadPadding, {0, 0, 0, 0};\n";
    padded += given.substr(end);
    GiveProgramString(GLsizei(padded.size()), padded.c_str());
    if (ProgramCompiled()) return;
    // Out of temporaries, or the name taken: the text as it came, which compiled.
    ClearGlErrors();
    GiveProgramString(length, text);
}

bool HasEngineEntryPoints() {
    const CKvGlEntryPoints& e = GlEntryPoints();
    return e.glGenProgramsARB && e.glDeleteProgramsARB && e.glProgramStringARB && e.glBindProgramARB &&
           e.glProgramLocalParameter4dARB && e.glGenFramebuffersEXT && e.glBindFramebufferEXT &&
           e.glFramebufferTexture2DEXT && e.glCheckFramebufferStatusEXT && e.glActiveTextureARB &&
           e.glMultiTexCoord2dARB && IsGlExtensionSupported("GL_ARB_texture_rectangle");
}

bool SetUnpackRows(std::size_t stride, std::uint32_t width, std::uint32_t bytesPerPixel) {
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
    if (stride % bytesPerPixel == 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(stride / bytesPerPixel));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        return true;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (const std::size_t alignment : {2u, 4u, 8u}) {
        if ((rowBytes + alignment - 1) / alignment * alignment == stride) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, GLint(alignment));
            return true;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return false;
}

}  // namespace kvgl
