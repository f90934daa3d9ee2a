#pragma once

#include <cstdint>

#include "core/String.h"

/// A movie's length in frames and its rate.
struct SKvMovieFacts {
    std::int32_t frames = 0;
    double frameRate = 0.0;
};

/// A sound file's rate and length in samples.
struct SKvSoundFacts {
    std::uint32_t sampleRate = 0;
    std::int64_t samples = 0;
};

/// What the command-line and playlist builders must learn of a file before they can write it: the reel table
/// knows a movie by its path only, and a sound's length sets its clip's. The movie host answers by default.
class IKvCommandLineMedia {
public:
    virtual ~IKvCommandLineMedia() = default;
    /// False when the movie cannot be decoded, with the reader's message in `error`.
    [[nodiscard]] virtual bool ProbeMovie(const CKvString& path, SKvMovieFacts& facts, CKvString& error) = 0;
    /// False when the file holds no sound that can be decoded.
    [[nodiscard]] virtual bool ProbeSound(const CKvString& path, SKvSoundFacts& facts) = 0;
};

/// The program's answers: movies open in the movie host; sound files in the audio cache's readers, which read
/// WAV and AIFF themselves and leave the rest to the movie host.
[[nodiscard]] IKvCommandLineMedia& KvMovieHostMedia();
