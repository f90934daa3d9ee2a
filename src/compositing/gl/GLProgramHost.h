#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "compositing/gl/GLLutTexture.h"
#include "core/String.h"

class CKvShaderLibrary;

/// What the programs of one engine share: the error report, the LUT texture pool, the generated built-in texts,
/// the printed effect texts and the compiled programs by text. Lives on the GL thread, owned by the engine (or by
/// a test that drives programs alone).
class CKvGLProgramHost {
public:
    CKvGLProgramHost() = default;
    ~CKvGLProgramHost();
    CKvGLProgramHost(const CKvGLProgramHost&) = delete;
    CKvGLProgramHost& operator=(const CKvGLProgramHost&) = delete;

    /// A compiled program for the text, shared by every pass that loads the same text: compiled on first use,
    /// and released when its last user lets go. A text the driver refuses is compiled into the fallback (the
    /// checker with `checker`, else the pass-through) and reported every time it is loaded.
    struct Compiled {
        std::uint32_t name = 0;
        std::uint32_t users = 0;
        std::int32_t errorPosition = -1;
        CKvString errorString;
    };
    [[nodiscard]] const Compiled* AcquireProgram(const CKvString& text, bool checker);
    void ReleaseProgram(std::uint32_t name);
    /// How many distinct texts the driver compiled; the benchmark shows that a parameter change adds none.
    [[nodiscard]] std::uint64_t GetCompileCount() const { return m_compileCount; }

    /// Replaces the report with `markup`, marks it waiting and writes its text to the log: a broken or missing
    /// shader never passes the picture through in silence.
    void Report(const CKvString& markup);
    [[nodiscard]] bool IsErrorReportEnabled() const { return m_errorReportEnabled; }
    void SetErrorReportEnabled(bool enabled) { m_errorReportEnabled = enabled; }
    [[nodiscard]] bool HasErrorReport() const { return m_reportWaiting; }
    [[nodiscard]] CKvString TakeErrorReport() {
        m_reportWaiting = false;
        return m_reportText;
    }
    [[nodiscard]] const CKvString& GetReportText() const { return m_reportText; }
    void ClearReport() {
        m_reportText = CKvString();
        m_reportWaiting = true;
    }
    /// Set to 1 when a template's LUT file cannot be bound; the engine resets it at the start of a render.
    std::uint32_t errorDetail = 0;

    [[nodiscard]] CKvGLTexturePool& GetTexturePool() { return m_pool; }
    /// The library that templates and program files come from; null: the process-wide one.
    void SetShaderLibrary(CKvShaderLibrary* library) { m_library = library; }
    [[nodiscard]] CKvShaderLibrary& GetShaderLibrary();

    /// Generated built-in texts by variant name (case ignored); kept for the host's life.
    [[nodiscard]] const CKvString* FindGenerated(const CKvString& variant) const;
    void StoreGenerated(const CKvString& variant, const CKvString& text);
    /// The program text of a pass name: the library's program file, else the processor effect of that name
    /// printed as a fragment program; null when neither exists.
    [[nodiscard]] const CKvString* FindPassText(const CKvString& name);
    /// A template or program file changed on disk: the library reads it again when it is next asked for.
    void ForgetFile(const CKvString& path);

private:
    static std::string Upper(const CKvString& text);

    std::map<std::string, Compiled> m_compiled;  // by text and fallback kind
    std::uint64_t m_compileCount = 0;
    CKvGLTexturePool m_pool;
    std::map<std::string, CKvString> m_generated;  // by upper-cased variant name
    std::map<std::string, CKvString> m_passTexts;  // by upper-cased pass name
    CKvShaderLibrary* m_library = nullptr;
    bool m_errorReportEnabled = false;
    bool m_reportWaiting = true;
    CKvString m_reportText;
};
