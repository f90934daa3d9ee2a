#include "grading/ShaderLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Environment.h"
#include "core/FileFinder.h"
#include "core/settings/ObservableSettings.h"
#include "platform/FileIo.h"

namespace {

/// The file's text: its bytes, deciphered after the magic when it starts with it, up to the first zero byte.
/// Empty when the file cannot be read or its enciphered body is not whole blocks.
CKvString ReadShaderFile(const CKvString& path, const char* magic, std::uint32_t keySeed) {
    std::string bytes;
    if (!platform::ReadWholeFile(path.Str(), bytes)) return CKvString();
    if (bytes.size() > 4 && std::memcmp(bytes.data(), magic, 4) == 0) {
        bytes.erase(0, 4);
        CKvAes cipher = MakeEncipheredFileCipher(ECipherDirection::Decrypt, keySeed);
        auto* body = reinterpret_cast<std::uint8_t*>(bytes.data());
        if (bytes.size() % 16 != 0 || !cipher.ProcessCbc(body, nullptr, body, bytes.size())) return CKvString();
    }
    const std::size_t end = bytes.find('\0');
    return CKvString(std::string_view(bytes).substr(0, end));
}

}  // namespace

CKvString CKvShaderFileEntry::GetText() const {
    CKvMutexLock lock(&m_mutex);
    if (m_text.IsEmpty()) m_text = ReadShaderFile(m_path, m_magic, m_keySeed);
    return m_text;
}

void CKvShaderFileEntry::ClearText() {
    CKvMutexLock lock(&m_mutex);
    m_text = CKvString();
}

CKvString ReadProtectedPresetFile(const CKvShaderTemplateEntry& entry) {
    return entry.GetText();
}

CKvShaderLibrary& CKvShaderLibrary::Instance() {
    static CKvShaderLibrary library(CKvEnvironment::Instance().GetShaderPath(),
                                    EncipheredFileKeySeed(CKvEnvironment::Instance().GetUserSettings()));
    return library;
}

CKvShaderLibrary::CKvShaderLibrary(const CKvString& folder, std::uint32_t keySeed)
    : m_folder(folder.EndsWith(CKvString("/")) ? folder : folder + "/"), m_keySeed(keySeed) {
    Scan();
}

void CKvShaderLibrary::Clear() {
    CKvMutexLock lock(&m_mutex);
    m_guarded.programs.RemoveAll();
    m_guarded.templates.RemoveAll();
    m_guarded.owned.clear();  // entries still held elsewhere live on with their holders
}

void CKvShaderLibrary::Scan() {
    CKvMutexLock lock(&m_mutex);
    Clear();
    Guarded& guarded = m_guarded;
    const auto stem = [](const CKvString& name) {
        const int dot = name.ReverseFindChar('.');
        return dot > 0 ? name.Left(dot) : name;
    };
    CKvFileFinder folders(m_folder + "*", false);
    while (folders.Next()) {
        if (folders.IsDotEntry() || !folders.IsFolder()) continue;
        const CKvString subfolder = folders.GetPath() + "/";
        const CKvString folderName = folders.GetName();
        const bool legacy = folderName.EqualsNoCase("Legacy");
        const bool base = folderName.EqualsNoCase("Base");
        CKvFileFinder templates(subfolder + "*.kvtp", false);
        while (templates.Next()) {
            if (templates.IsFolder()) continue;
            const CKvString name = stem(templates.GetName());
            auto entry = MakeRef<CKvShaderTemplateEntry>(name, templates.GetPath(), m_keySeed, legacy, base);
            guarded.templates.Set(name, entry.Get());
            guarded.owned.emplace_back(std::move(entry));
        }
        CKvFileFinder programs(subfolder + "*.afp", false);
        while (programs.Next()) {
            if (programs.IsFolder()) continue;
            const CKvString name = stem(programs.GetName());
            auto entry = MakeRef<CKvShaderProgramEntry>(name, programs.GetPath(), m_keySeed);
            guarded.programs.Set(name, entry.Get());
            guarded.owned.emplace_back(std::move(entry));
        }
        // A companion without its program still names the program's path, which may appear later.
        CKvFileFinder companions(subfolder + "*.nfp", false);
        while (companions.Next()) {
            if (companions.IsFolder()) continue;
            const CKvString name = stem(companions.GetName());
            if (guarded.programs.Contains(name)) continue;
            auto entry = MakeRef<CKvShaderProgramEntry>(name, subfolder + name + ".afp", m_keySeed);
            guarded.programs.Set(name, entry.Get());
            guarded.owned.emplace_back(std::move(entry));
        }
    }
}

CKvRef<CKvShaderProgramEntry> CKvShaderLibrary::FindProgram(const CKvString& name) const {
    CKvMutexLock lock(&m_mutex);
    return CKvRef<CKvShaderProgramEntry>::Retain(m_guarded.programs.Find(name));
}

const CKvString& CKvShaderLibrary::ColourSpaceDeclaration() {
    static const CKvString text(
        "<texturelist name=\"MatrixLUT\" unit=6 extern=1 default=\"\">\n"
        "<texturelist name=\"BaseLUT\" unit=3 extern=1 default=\"\">\n"
        "<extern name=\"InputCurve\" default=0>\n"
        "<extern name=\"BlackLevel\" default=\"0,0,0,0\">\n"
        "<extern name=\"Exposure\" default=\"1,1,1,1\">\n"
        "<extern name=\"matrixR\" default=\"1,0,0,0\">\n"
        "<extern name=\"matrixG\" default=\"0,1,0,0\">\n"
        "<extern name=\"matrixB\" default=\"0,0,1,0\">\n"
        "<KorveScript>\n"
        "BlackLevel.x = BlackLevel.x * Exposure.x;\n"
        "BlackLevel.y = BlackLevel.y * Exposure.y;\n"
        "BlackLevel.z = BlackLevel.z * Exposure.z;\n"
        "</KorveScript>\n");
    return text;
}

CKvRef<CKvShaderTemplateEntry> CKvShaderLibrary::FindTemplate(const CKvString& name) const {
    CKvMutexLock lock(&m_mutex);
    return CKvRef<CKvShaderTemplateEntry>::Retain(m_guarded.templates.Find(name));
}

std::vector<CKvRef<CKvShaderTemplateEntry>> CKvShaderLibrary::ListTemplates(bool includeLegacy) const {
    std::vector<CKvRef<CKvShaderTemplateEntry>> list;
    {
        CKvMutexLock lock(&m_mutex);
        for (const auto& entry : m_guarded.templates) {
            if (entry.value->IsBase() || (entry.value->IsLegacy() && !includeLegacy)) continue;
            list.push_back(CKvRef<CKvShaderTemplateEntry>::Retain(entry.value));
        }
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->GetName().Compare(b->GetName(), EStringCompare::NoCase) < 0;
    });
    return list;
}
