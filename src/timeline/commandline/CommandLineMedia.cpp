#include "timeline/commandline/CommandLineMedia.h"

#include "media/movies/VideoFrameLoaderFactory.h"
#include "media/sound/AudioCache.h"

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

    // Through the readers that will play the sound: WAV and AIFF are read here, the rest in the movie host.
    bool ProbeSound(const CKvString& path, SKvSoundFacts& facts) override {
        std::uint32_t rate = 0;
        std::uint32_t length = 0;
        bool probed = false;
        if (CKvAudioCache* cache = GetAudioCache()) {
            probed = cache->ProbeFile(path, &rate, &length, nullptr);
        } else {
            CKvAudioCache probe;  // before the player has made the program's cache
            probed = probe.ProbeFile(path, &rate, &length, nullptr);
        }
        if (!probed || rate == 0) return false;
        facts.sampleRate = rate;
        facts.samples = length;
        return true;
    }
};

}  // namespace

IKvCommandLineMedia& KvMovieHostMedia() {
    static CMovieHostMedia media;
    return media;
}
