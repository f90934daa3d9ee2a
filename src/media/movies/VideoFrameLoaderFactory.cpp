#include "media/movies/VideoFrameLoaderFactory.h"

#include "core/PathOps.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCache.h"
#include "media/movie/MovieHostFrameLoader.h"
#include "media/movies/AviFrameLoader.h"
#include "media/movies/CineFrameLoader.h"
#include "media/movies/KhssFrameLoader.h"
#include "media/movies/PlugInFrameLoader.h"
#include "media/movies/SivFrameLoader.h"
#include "media/movies/YuvFrameLoader.h"
#include "media/plugins/LoaderPlugInRegistry.h"

namespace {

bool ExtensionIs(const CKvString& extension, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (extension.EqualsNoCase(name)) return true;
    return false;
}

}  // namespace

CKvRef<CKvVideoFrameLoader> CreateVideoFrameLoader(const CKvString& path) {
    const CKvString extension = GetFrameFileExtension(path);
    if (ExtensionIs(extension, {".khss"})) return MakeRef<CKvKhssFrameLoader>();
    if (ExtensionIs(extension, {".siv"})) return MakeRef<CKvSivFrameLoader>();
    if (ExtensionIs(extension, {".cci", ".chd", ".cine", ".cin"})) return MakeRef<CKvCineFrameLoader>();
    if (ExtensionIs(extension, {".avi"})) return MakeRef<CKvAviFrameLoader>();
    if (ExtensionIs(extension, {".yuv", ".yuv10"})) return MakeRef<CKvYuvFrameLoader>();
    if (ExtensionIs(extension, {".r3d", ".rdc"})) {
        CKvLoaderPlugIn* plugIn = CKvLoaderPlugInRegistry::Instance().GetPlugInForFile(path, 0);
        if (plugIn == nullptr || !plugIn->HasFileApi()) return nullptr;
        return MakeRef<CKvPlugInFrameLoader>(*plugIn, path);
    }
    return nullptr;
}

CKvRef<CKvFrameLoader> OpenMovieFrameLoader(const CKvString& path, const CKvRenderQuality* quality, CKvString* error) {
    if (CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(path)) {
        if (loader->Open(path, quality)) return loader;
    }
    CKvString reason = "Error opening " + path + ": the file is not a movie that can be read";
    CKvRef<CKvFrameLoader> result;
    if (CKvMovieHostFrameLoader::IsMoviePath(path)) {
        auto loader = MakeRef<CKvMovieHostFrameLoader>();
        if (loader->Open(path, reason)) result = std::move(loader);
    }
    if (!result && error != nullptr) *error = reason;
    return result;
}

bool ProbeMovieFile(const CKvString& path, std::uint32_t& frameCount, double& frameRate, CKvString* error) {
    const CKvRef<CKvFrameLoader> loader = OpenMovieFrameLoader(path, nullptr, error);
    if (!loader) return false;
    if (loader->IsKindOf<CKvVideoFrameLoader>()) {
        const auto& movie = static_cast<const CKvVideoFrameLoader&>(*loader);
        frameCount = movie.GetFrameCount();
        frameRate = movie.GetFrameRate();
    } else {
        const auto& movie = static_cast<const CKvMovieHostFrameLoader&>(*loader);
        frameCount = movie.GetFrameCount();
        frameRate = movie.GetFrameRate();
    }
    return true;
}

void RegisterMovieFrameLoaders() {
    CKvFrameCache::SetMovieLoaderFactory(
        [](const CKvString& path, const CKvRenderQuality& quality) { return OpenMovieFrameLoader(path, &quality); });
}
