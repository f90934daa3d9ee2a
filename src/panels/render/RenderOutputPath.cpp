#include "panels/render/RenderOutputPath.h"

#include <filesystem>

#include "core/Dictionary.h"
#include "core/Path.h"
#include "core/PathOps.h"

CKvString MakeRenderOutputPath(const CKvString& folder, const CKvString& nameTemplate, const CKvString& extension,
                               CKvString& error) {
    error = CKvString();
    namespace fs = std::filesystem;
    const fs::path relative(nameTemplate.GetText());
    if (relative.filename().empty()) {
        error = Tr("$$$/RenderDialog/Errors/NoName=The file name is empty");
        return CKvString();
    }
    if (folder.IsEmpty()) {
        error = Tr("$$$/RenderDialog/Errors/NoFolder=Choose an output folder");
        return CKvString();
    }
    // The template stays below the folder: an absolute name or a ".." that climbs out would write elsewhere.
    const fs::path base = fs::path(folder.GetText()).lexically_normal();
    const fs::path joined = (base / relative).lexically_normal();
    const fs::path inside = joined.lexically_relative(base);
    if (relative.is_absolute() || inside.empty() || *inside.begin() == "..") {
        error = Tr("$$$/RenderDialog/Errors/OutsideFolder=The file name leads out of the output folder: ") +
                CKvString(nameTemplate.GetText());
        return CKvString();
    }
    std::string path = joined.string();
    if (!extension.IsEmpty() && !GetFileExtension(CKvString(path.c_str())).EqualsNoCase(extension.GetText()))
        path += extension.GetText();
    // A quote, a bar, a backslash or a control character would not survive the movie host's commands or a
    // composition that reads the render back.
    if (!CheckMediaPath(CKvString(path.c_str()), error)) return CKvString();
    return CKvString(path.c_str());
}
