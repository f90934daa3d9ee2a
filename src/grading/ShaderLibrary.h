#pragma once

#include <cstdint>
#include <vector>

#include "core/EncipheredFileKey.h"
#include "core/Mutex.h"
#include "core/SharedObject.h"
#include "core/StringMap.h"

/// One file of the shader folder: a template (".kvtp") or a fragment program (".afp"). Its text is read, and
/// deciphered when the file starts with its kind's magic, on first use and kept until cleared. Shared: render
/// threads hold the entries they use, so that a rescan of the library never frees one under them.
class CKvShaderFileEntry : public CKvSharedObject {
public:
    CKvShaderFileEntry(const CKvString& name, const CKvString& path, const char* magic, std::uint32_t keySeed)
        : m_name(name), m_path(path), m_magic(magic), m_keySeed(keySeed) {}

    [[nodiscard]] const CKvString& GetName() const { return m_name; }
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    /// The text, read from the file when it is empty; empty when the file cannot be read or deciphered (a later
    /// call tries again). Safe on any thread.
    [[nodiscard]] CKvString GetText() const;
    /// Forgets the text, so that the next read goes to the file again.
    void ClearText();

protected:
    ~CKvShaderFileEntry() override = default;

private:
    const CKvString m_name;  // the file name without extension
    const CKvString m_path;
    const char* m_magic;  // "KVTP" or "KVFP"
    const std::uint32_t m_keySeed;
    mutable CKvMutex m_mutex;
    mutable CKvString m_text;  // by m_mutex
};

class CKvShaderProgramEntry final : public CKvShaderFileEntry {
public:
    CKvShaderProgramEntry(const CKvString& name, const CKvString& path, std::uint32_t keySeed)
        : CKvShaderFileEntry(name, path, "KVFP", keySeed) {}
};

class CKvShaderTemplateEntry final : public CKvShaderFileEntry {
public:
    CKvShaderTemplateEntry(const CKvString& name, const CKvString& path, std::uint32_t keySeed, bool legacy, bool base)
        : CKvShaderFileEntry(name, path, "KVTP", keySeed), m_legacy(legacy), m_base(base) {}
    /// Lies in a subfolder "Legacy": listed only on request.
    [[nodiscard]] bool IsLegacy() const { return m_legacy; }
    /// Lies in a subfolder "Base": found by name, never listed.
    [[nodiscard]] bool IsBase() const { return m_base; }

private:
    const bool m_legacy;
    const bool m_base;
};

/// The template's declaration text; empty when it cannot be read or deciphered.
[[nodiscard]] CKvString ReadProtectedPresetFile(const CKvShaderTemplateEntry& entry);

/// The index of the shader folder: every template and program of its subfolders, by file name without
/// extension (case ignored). Files directly in the folder and deeper folders are not looked at. Of several
/// files of one name the last one found wins. Enciphered files are read with the key drawn from the seed in
/// the user settings (`kEncipheredFileKeySeedKey`). Lookups and scans may run on any thread.
class CKvShaderLibrary {
public:
    /// The process-wide library over the environment's shader folder; built on the first call.
    [[nodiscard]] static CKvShaderLibrary& Instance();

    /// A library over `folder` (with or without a trailing '/'), scanned at once.
    CKvShaderLibrary(const CKvString& folder, std::uint32_t keySeed = kDefaultEncipheredFileKeySeed);
    virtual ~CKvShaderLibrary() = default;
    CKvShaderLibrary(const CKvShaderLibrary&) = delete;
    CKvShaderLibrary& operator=(const CKvShaderLibrary&) = delete;

    /// Rebuilds both maps from the folder. Entries found before stay valid for their holders.
    void Scan();
    void Clear();

    [[nodiscard]] CKvRef<CKvShaderProgramEntry> FindProgram(const CKvString& name) const;
    [[nodiscard]] CKvRef<CKvShaderTemplateEntry> FindTemplate(const CKvString& name) const;
    /// The program's text (`CKvShaderFileEntry::GetText`).
    [[nodiscard]] static CKvString GetProgramText(const CKvShaderProgramEntry& entry) { return entry.GetText(); }
    /// The templates of the shader menu in order of name (case ignored): never those of "Base", those of
    /// "Legacy" only with the flag.
    [[nodiscard]] std::vector<CKvRef<CKvShaderTemplateEntry>> ListTemplates(bool includeLegacy) const;
    /// The declaration of the built-in "Korvex.ColorSpace" template, which has no file.
    [[nodiscard]] static const CKvString& ColourSpaceDeclaration();

    [[nodiscard]] const CKvString& GetFolder() const { return m_folder; }

private:
    struct Guarded {  // by m_mutex
        CKvStringMap<CKvShaderProgramEntry> programs{128, EKvKeyCase::Insensitive};
        CKvStringMap<CKvShaderTemplateEntry> templates{128, EKvKeyCase::Insensitive};
        std::vector<CKvRef<CKvShaderFileEntry>> owned;  // keeps the maps' entries alive
    };

    const CKvString m_folder;  // with a trailing '/'
    const std::uint32_t m_keySeed;
    mutable CKvMutex m_mutex;
    Guarded m_guarded;
};
