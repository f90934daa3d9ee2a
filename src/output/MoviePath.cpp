#include "output/MoviePath.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/FileSystem.h"
#include "core/MetadataTemplate.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "output/SequenceOutput.h"
#include "platform/FileIo.h"
#include "platform/Status.h"

namespace {

class CKvMovieNameFilter final : public IKvTemplateValueFilter {
public:
    void FilterValue(const CKvString&, CKvString& value) override {
        value.ReplaceChar(':', '-');
        CKvSequenceOutput::CleanTokenValue(value);
    }
};

[[nodiscard]] CKvString Normalised(const CKvString& path) {
    CKvString absolute = MakeAbsolutePath(path, GetCurrentFolder());
    absolute.NormalizePath();
    return absolute;
}

// A file name split around its frame number: the last run of digits (or of '#', in a sequence's pattern).
struct SKvNumberedName {
    std::string folder, prefix, suffix;
    bool numbered = false;
};

[[nodiscard]] SKvNumberedName SplitNumber(const std::string& path) {
    SKvNumberedName name;
    const std::size_t slash = path.rfind('/');
    name.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto isNumber = [](char c) { return (c >= '0' && c <= '9') || c == '#'; };
    std::size_t end = file.size();
    while (end > 0 && !isNumber(file[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && isNumber(file[start - 1])) --start;
    name.numbered = start < end;
    name.prefix = file.substr(0, start);
    name.suffix = file.substr(end);
    return name;
}

}  // namespace

CKvString WithoutFrameNumberRuns(const CKvString& path) {
    const std::string text = path.Str();
    const std::size_t slash = text.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (text.find('#', start) == std::string::npos) return path;
    const auto isSeparator = [](char c) { return c == '_' || c == '-' || c == '.' || c == ' '; };
    std::string name;
    for (std::size_t at = start; at < text.size();) {
        if (text[at] != '#') {
            name += text[at++];
            continue;
        }
        while (at < text.size() && text[at] == '#') ++at;
        if (!name.empty() && isSeparator(name.back()))
            name.pop_back();
        else if (name.empty() && at < text.size() && text[at] != '.' && isSeparator(text[at]))
            ++at;
    }
    if (name.empty() || name.front() == '.') name.insert(0, "movie");
    return CKvString((text.substr(0, start) + name).c_str());
}

bool IsFrameOfSequence(const CKvString& source, const CKvString& file) {
    const SKvNumberedName a = SplitNumber(Normalised(source).Str()), b = SplitNumber(Normalised(file).Str());
    return a.numbered && b.numbered && a.folder == b.folder && a.prefix == b.prefix && a.suffix == b.suffix;
}

CKvString ChosenFolder(const CKvString& pathTemplate) {
    // Up to the folder that holds the first token, as written: what follows it is the template's to choose.
    std::string folder = pathTemplate.GetText();
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const std::size_t token = folder.find('{');
    const std::size_t slash = folder.rfind('/', token == std::string::npos ? std::string::npos : token);
    if (slash == std::string::npos) return CKvString();
    folder.erase(slash + 1);
    return CKvString(folder.c_str());
}

bool CheckOutputPath(const CKvString& path, const CKvString& pathTemplate, const std::vector<CKvString>& sources,
                     CKvString& error) {
    const CKvString file = Normalised(path);
    CKvString folder = ChosenFolder(pathTemplate);
    if (folder.IsEmpty()) folder = GetCurrentFolder() + "/";
    // A literal ".." in the template, or a token's value that slipped past the filter, must not climb out of
    // the folder the user chose.
    if (!IsAbsolutePath(file) || !IsInFolder(file, Normalised(folder))) {
        error = "The output file " + path + " lies outside the output folder " + folder;
        return false;
    }
    for (const CKvString& source : sources)
        if (!source.IsEmpty() && Normalised(source).Compare(file) == 0) {
            error = "The output file " + path + " is a source of this render";
            return false;
        }
    return true;
}

bool MakeMoviePath(const CKvString& pathTemplate, const CKvMetadata& metadata, double frameRate,
                   const std::vector<CKvString>& sources, CKvString& path, CKvString& error) {
    CKvString expanded = pathTemplate;
    CKvMovieNameFilter filter;
    ExpandMetadataTemplate(&filter, expanded, metadata, frameRate);
    path = Normalised(WithoutFrameNumberRuns(expanded));
    if (!CheckOutputPath(path, pathTemplate, sources, error)) return false;
    const CKvString folder = GetFolder(path);
    if (!folder.IsEmpty() && !FolderExists(folder) && !CreateFolderPath(folder)) {
        error = "Could not create the output folder " + folder;
        return false;
    }
    return true;
}

namespace {

// The movie behind a link is the one replaced, in its own folder: the link stays, and so does a rename within
// one file system.
CKvString MovieFileOf(const CKvString& moviePath) {
    return CKvString(platform::ResolveLinks(moviePath.Str()).c_str());
}

}  // namespace

CKvString WritingPathOf(const CKvString& moviePath) {
    const CKvString movie = MovieFileOf(moviePath);
    return GetFolder(movie) + "." + GetFileName(movie) + ".partial";
}

bool MayReplaceMovie(const CKvString& moviePath, CKvString& error) {
    const platform::Status writable = platform::CheckWritable(moviePath.Str());
    if (!writable) error = CKvString(writable.message.c_str());
    return writable.Ok();
}

bool PutMovieInPlace(const CKvString& writingPath, const CKvString& moviePath, CKvString& error) {
    const platform::Status moved = platform::MoveIntoPlace(writingPath.GetText(), MovieFileOf(moviePath).GetText());
    if (moved) return true;
    error = "Could not put " + moviePath + " in place (" + CKvString(platform::ErrorText(moved.code).c_str()) + ")";
    return false;
}
