#include "compositing/gl/GLProgramHost.h"

#include <cctype>

#include "compositing/gl/BuiltInPrograms.h"
#include "compositing/gl/GLApi.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "cpushader/ArbPrinter.h"
#include "cpushader/EffectCatalogue.h"
#include "grading/ShaderLibrary.h"

CKvGLProgramHost::~CKvGLProgramHost() {
    for (const auto& [text, compiled] : m_compiled)
        if (compiled.name != 0) kvgl::DeletePrograms(1, &compiled.name);
}

std::string CKvGLProgramHost::Upper(const CKvString& text) {
    std::string key(text.GetText());
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

const CKvGLProgramHost::Compiled* CKvGLProgramHost::AcquireProgram(const CKvString& text, bool checker) {
    std::string key(checker ? "C" : "P");
    key += text.GetText();
    auto found = m_compiled.find(key);
    if (found == m_compiled.end()) {
        Compiled compiled;
        kvgl::GenPrograms(1, &compiled.name);
        if (compiled.name == 0) return nullptr;
        ++m_compileCount;
        ClearGlErrors();
        kvgl::BindProgram(compiled.name);
        kvgl::ProgramString(text.GetLength(), text.GetText());
        GLint position = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        if (position != -1) {
            compiled.errorPosition = position;
            const auto* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
            compiled.errorString = CKvString(message ? message : "");
            ClearGlErrors();
            const CKvString& fallback = checker ? CheckerProgramText() : PassThroughProgramText();
            kvgl::ProgramString(fallback.GetLength(), fallback.GetText());
        }
        ClearGlErrors();
        found = m_compiled.emplace(std::move(key), compiled).first;
    }
    ++found->second.users;
    return &found->second;
}

void CKvGLProgramHost::ReleaseProgram(std::uint32_t name) {
    // Compiled texts stay for the host's life: a slider that crosses a neutral value switches between variants
    // every frame, and the driver's first draw of a program is the expensive one.
    for (auto& [key, compiled] : m_compiled)
        if (compiled.name == name && compiled.users > 0) {
            --compiled.users;
            return;
        }
}

void CKvGLProgramHost::Report(const CKvString& markup) {
    m_reportText = markup;
    m_reportWaiting = true;
    // The log takes the plain text: tags dropped, line breaks kept, the escaped characters as they were.
    CKvString plain = markup;
    plain.Replace("<br>", "\n");
    CKvString text;
    bool inTag = false;
    for (int i = 0; i < plain.GetLength(); ++i) {
        const char c = plain.GetAt(i);
        if (c == '<') inTag = true;
        if (!inTag) text.Append(&c, 1);
        if (c == '>') inTag = false;
    }
    text.Replace("&lt;", "<");
    text.Replace("&gt;", ">");
    text.Replace("&quot;", "\"");
    text.Replace("&amp;", "&");  // last: "&amp;lt;" stands for the text "&lt;"
    CKvEnvironment::Instance().GetLogger().Log("OpenGL", "Shader error: %s", text.GetText());
}

CKvShaderLibrary& CKvGLProgramHost::GetShaderLibrary() {
    return m_library ? *m_library : CKvShaderLibrary::Instance();
}

const CKvString* CKvGLProgramHost::FindGenerated(const CKvString& variant) const {
    const auto found = m_generated.find(Upper(variant));
    return found == m_generated.end() ? nullptr : &found->second;
}

void CKvGLProgramHost::StoreGenerated(const CKvString& variant, const CKvString& text) {
    m_generated[Upper(variant)] = text;
}

const CKvString* CKvGLProgramHost::FindPassText(const CKvString& name) {
    if (CKvRef<CKvShaderProgramEntry> entry = GetShaderLibrary().FindProgram(name)) {
        const CKvString text = CKvShaderLibrary::GetProgramText(*entry);
        if (!text.IsEmpty()) {
            CKvString& kept = m_passTexts["F" + Upper(name)];
            kept = text;
            return &kept;
        }
    }
    const std::string key = "E" + Upper(name);
    if (const auto found = m_passTexts.find(key); found != m_passTexts.end()) return &found->second;
    const CKvCpuEffect* effect = FindCpuEffect(name);
    if (!effect) return nullptr;
    return &(m_passTexts[key] = PrintArbProgram(BuildCpuEffect(*effect)));
}

void CKvGLProgramHost::ForgetFile(const CKvString& path) {
    CKvString stem = path;
    if (const int slash = stem.ReverseFindChar('/'); slash >= 0) stem.RemoveLeft(slash + 1);
    if (const int dot = stem.ReverseFindChar('.'); dot > 0) stem.Truncate(dot);
    CKvShaderLibrary& library = GetShaderLibrary();
    if (CKvRef<CKvShaderProgramEntry> program = library.FindProgram(stem))
        if (program->GetPath() == path) program->ClearText();
    if (CKvRef<CKvShaderTemplateEntry> entry = library.FindTemplate(stem))
        if (entry->GetPath() == path) entry->ClearText();
}
