#include "timeline/commandline/CommandLineMedia.h"

#include "media/movie/MovieHostAudioDecoder.h"
#include "media/movies/VideoFrameLoaderFactory.h"

namespace {

class CMovieHostMedia : public IKvCommandLineMedia {
public:
    bool ProbeMovie(const CKvString& path, SKvMovieFacts& facts, CKvString& error) override {
        std::uint32_t frames = 0;
        double rate = 0;
        if (!ProbeMovieFile(path, frames, rate, &error)) return false;
        if (frames == 0) {
            error = "Error opening " + path + ": the movie holds no frames";
            return false;
        }
        facts.frames = static_cast<std::int32_t>(std::min<std::uint32_t>(frames, INT32_MAX - 1));
        facts.frameRate = rate;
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
