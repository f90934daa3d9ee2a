#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "output/Output.h"

class CKvVideoEncoderOoPProxy;

/// The base of the outputs whose movie the movie host writes with FFmpeg's encoders (QuickTime and AVI): the
/// output renders each frame's share of the job's sound and hands it with the picture to the encoder. A movie is
/// reported written only once the movie host has finished it. It is written under a hidden name beside its own
/// and renamed when finished: a movie that could not be finished, or whose movie host died, leaves no file behind
/// and the movie of that name from before as it was.
class CKvMovieHostOutput : public CKvOutput {
public:
    CKvMovieHostOutput(const CKvString& path, const CKvString& profileText);
    ~CKvMovieHostOutput() override;

    /// The encoder converts pictures of any format itself, once.
    [[nodiscard]] bool AcceptsAnyFormat() const override { return true; }
    [[nodiscard]] bool BeginNextPass() override;
    [[nodiscard]] bool IsFinalPass() const override;
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    /// The encoder while the movie is open (for tests); null otherwise.
    [[nodiscard]] CKvVideoEncoderOoPProxy* GetEncoder() const { return m_encoder.get(); }

protected:
    [[nodiscard]] bool Open(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                            double startSeconds, CKvString& error) override;
    [[nodiscard]] bool Write(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error,
                             CKvString* writtenFile) override;
    [[nodiscard]] bool Close(CKvString& error) override;

    CKvString m_path;

private:
    void Discard();
    /// Messages of the movie host name the movie, not the file it is written to.
    void NameTheMovie(CKvString& error) const;

    CKvString m_writingPath;  // the hidden file beside m_path that the movie host writes
    std::unique_ptr<CKvVideoEncoderOoPProxy> m_encoder;
    IKvAudioSource* m_audio = nullptr;  // borrowed until Close
    double m_startSeconds = 0;
    std::int64_t m_written = 0;  // frames of this pass
    std::vector<std::uint8_t> m_samples;
};

/// "Korvex.Quicktime.3": a QuickTime movie in any codec of the movie host's table, with sound and time code.
class CKvMovieHostMovOutput final : public CKvMovieHostOutput {
public:
    /// The path is made absolute; ".mov" is appended when it has no extension.
    CKvMovieHostMovOutput(const CKvString& path, const CKvString& profileText);
};

/// "Korvex.AVI": an AVI file in a codec of the movie host's table that AVI takes ("Full Frames (Uncompressed)"
/// among them), with 16-bit stereo PCM sound at 44100 Hz.
class CKvAviOutput final : public CKvMovieHostOutput {
public:
    /// The path is made absolute; ".avi" is appended when it has no extension.
    CKvAviOutput(const CKvString& path, const CKvString& profileText);
};
