#include "media/movies/MovieTimeCodes.h"

#include "media/movies/AviReader.h"
#include "media/movies/CineFrameLoader.h"
#include "media/movies/MovReader.h"
#include "media/movies/SivFrameLoader.h"
#include "media/plugins/LoaderPlugInRegistry.h"

namespace {

/// One track through the plug-in: the first frame's time code, the others counted on when the plug-in says
/// they run on (or mode 1 asks it), else asked for one by one. Empty when any answer fails.
void ReadPlugInTrack(CKvLoaderPlugIn& plugIn, void* file, std::uint32_t frames, double rate, bool secondTrack, int mode,
                     std::vector<CKvTimeCode>& list) {
    CKvTimeCode code;
    bool contiguous = true;
    if (frames == 0 || !plugIn.GetTimeCode(file, 0, secondTrack, code, contiguous)) return;
    // The plug-in's text may name no rate: frames count at the file's.
    if (!code.HasFps() && rate > 0) code.SetFps(rate, false);
    list.push_back(code);
    for (std::uint32_t frame = 1; frame < frames; ++frame) {
        if (contiguous || mode == 1) {
            code.AddFrames(1);
        } else if (!plugIn.GetTimeCode(file, frame, secondTrack, code, contiguous)) {
            list.clear();
            return;
        } else if (!code.HasFps() && rate > 0) {
            code.SetFps(rate, false);
        }
        list.push_back(code);
    }
}

}  // namespace

void ReadMovieTimeCodes(const CKvString& path, int mode, std::vector<CKvTimeCode>& timeCodes,
                        std::vector<CKvTimeCode>& alternate) {
    timeCodes.clear();
    alternate.clear();
    if (CKvLoaderPlugIn* plugIn = CKvLoaderPlugInRegistry::Instance().GetPlugInForFile(path, 0);
        plugIn != nullptr && plugIn->HasFileApi()) {
        std::uint32_t units = 0, frames = 0;
        double rate = 0;
        void* file = plugIn->OpenFile(path, units, frames, rate);
        if (file == nullptr) return;
        ReadPlugInTrack(*plugIn, file, frames, rate, false, mode, timeCodes);
        if (!timeCodes.empty()) ReadPlugInTrack(*plugIn, file, frames, rate, true, mode, alternate);
        plugIn->CloseFile(file);
        return;
    }
    using Reader = bool (*)(const CKvString&, std::vector<CKvTimeCode>&, int);
    static constexpr Reader kReaders[] = {
        [](const CKvString& p, std::vector<CKvTimeCode>& l, int m) { return ReadMovTimeCodes(p, l, m == 1); },
        [](const CKvString& p, std::vector<CKvTimeCode>& l, int) { return ReadAviTimeCodes(p, l); },
        [](const CKvString& p, std::vector<CKvTimeCode>& l, int) { return ReadCineTimeCodes(p, l); },
        [](const CKvString& p, std::vector<CKvTimeCode>& l, int) { return ReadSivTimeCodes(p, l); },
    };
    for (const Reader read : kReaders) {
        timeCodes.clear();
        if (read(path, timeCodes, mode) && !timeCodes.empty()) return;
    }
    timeCodes.clear();
}
