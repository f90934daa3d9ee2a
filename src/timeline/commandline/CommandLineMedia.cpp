#include "timeline/commandline/CommandLineMedia.h"

#include "media/movie/MovieHostAudioDecoder.h"
#include "media/movie/MovieHostFrameLoader.h"

namespace {

class CMovieHostMedia : public IKvCommandLineMedia {
public:
    bool ProbeMovie(const CKvString& path, SKvMovieFacts& facts) override {
        auto loader = MakeRef<CKvMovieHostFrameLoader>();
        CKvString error;
        if (!loader->Open(path, error) || loader->GetFrameCount() == 0) return false;
        facts.frames = static_cast<std::int32_t>(std::min<std::uint32_t>(loader->GetFrameCount(), INT32_MAX - 1));
        facts.frameRate = loader->GetFrameRate();
        return true;
    }

    bool ProbeSound(const CKvString& path, SKvSoundFacts& facts) override {
        CKvMovieHostAudioDecoder decoder;
        CKvString error;
        if (!decoder.Open(path, error) || decoder.GetSampleRate() == 0) return false;
        facts.sampleRate = decoder.GetSampleRate();
        facts.samples = decoder.GetSampleCount();
        return true;
    }
};

}  // namespace

IKvCommandLineMedia& KvMovieHostMedia() {
    static CMovieHostMedia media;
    return media;
}
