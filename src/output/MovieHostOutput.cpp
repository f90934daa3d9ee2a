#include "output/MovieHostOutput.h"

#include <cmath>

#include "core/Dictionary.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "media/movie/MovieHostVideoEncoder.h"
#include "output/MoviePath.h"
#include "timeline/clips/AudioSource.h"
#include "timeline/mix/AudioBuffer.h"
#include "timeline/mix/SpeakerLayout.h"

namespace {

[[nodiscard]] CKvString MoviePath(const CKvString& path, const char* extension) {
    CKvString absolute = MakeAbsolutePath(path, GetCurrentFolder());
    SetDefaultExtension(absolute, CKvString(extension));
    return absolute;
}

}  // namespace

CKvMovieHostOutput::CKvMovieHostOutput(const CKvString& path, const CKvString& profileText)
    : CKvOutput(profileText), m_path(path) {}

CKvMovieHostOutput::~CKvMovieHostOutput() {
    if (m_encoder) Discard();
}

CKvMovieHostMovOutput::CKvMovieHostMovOutput(const CKvString& path, const CKvString& profileText)
    : CKvMovieHostOutput(MoviePath(path, ".mov"), profileText) {}

CKvAviOutput::CKvAviOutput(const CKvString& path, const CKvString& profileText)
    : CKvMovieHostOutput(MoviePath(path, ".avi"), profileText) {}

bool CKvMovieHostOutput::Open(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                              double startSeconds, CKvString& error) {
    if (firstFrame.empty() || !firstFrame.front()) {
        error = "A movie needs a picture to open";
        return false;
    }
    if (!MayReplaceMovie(m_path, error)) return false;
    const CKvImageBuffer& first = *firstFrame.front();
    m_writingPath = WritingPathOf(m_path);
    m_encoder = CKvVideoEncoderOoPProxy::Open(m_writingPath, GetProfileText(), first.GetWidth(), first.GetHeight(),
                                              first.HasAlpha(), std::uint32_t(std::max(0, frameCount)),
                                              audio != nullptr, error);
    NameTheMovie(error);
    if (!m_encoder) return false;
    m_audio = m_encoder->HasSound() ? audio : nullptr;
    m_startSeconds = startSeconds;
    m_written = 0;
    return true;
}

bool CKvMovieHostOutput::Write(CKvOutputFrame& frame, std::int32_t frameIndex, CKvString& error,
                               CKvString* writtenFile) {
    if (writtenFile) *writtenFile = m_path;
    if (!m_encoder || frame.empty() || !frame.front()) {
        error = m_path + " is not open for writing";
        return false;
    }
    // The frame's share of the sound: sample s(n) = n x rate / fps rounded, so that the sound's length is the
    // pictures' to the sample and no fraction is lost between frames.
    std::uint32_t count = 0;
    if (m_encoder->HasSound()) {
        const auto& format = m_encoder->GetSoundFormat();
        const double perFrame = format.sampleRate / m_encoder->GetFrameRate();
        const auto first = std::int64_t(std::floor(m_written * perFrame + 0.5));
        const auto next = std::int64_t(std::floor((m_written + 1) * perFrame + 0.5));
        count = std::uint32_t(next - first);
        const std::uint32_t sampleBytes = format.bitsPerSample <= 16 ? 2 : 4;
        m_samples.assign(std::size_t(count) * format.channels * sampleBytes, 0);
        if (m_audio && count > 0) {
            CKvAudioBuffer buffer;
            buffer.layout = CKvAudioBuffer::kInterleaved;
            buffer.bitsPerSample = format.bitsPerSample;
            buffer.sampleRate = format.sampleRate;
            buffer.channelCount = format.channels;
            buffer.speakerLayout = CKvSpeakerLayout(LayoutForChannelCount(format.channels)).GetName();
            buffer.SetChannelData(0, m_samples.data());
            buffer.SetFrameCount(count);
            m_audio->RenderAudio(buffer, m_startSeconds + double(first) / format.sampleRate, 1.0, false);
        }
    }
    ++m_written;
    const bool written = m_encoder->WriteFrame(*frame.front(), frameIndex, m_samples.data(), count, error);
    NameTheMovie(error);
    return written;
}

bool CKvMovieHostOutput::BeginNextPass() {
    if (!m_encoder || m_encoder->GetRemainingPasses() < 2) return false;
    CKvString error;
    if (!m_encoder->EndPass(error)) return false;
    m_written = 0;
    return m_encoder->GetRemainingPasses() > 0 && !m_encoder->IsFinished();
}

bool CKvMovieHostOutput::IsFinalPass() const {
    return !m_encoder || m_encoder->GetRemainingPasses() < 2;
}

bool CKvMovieHostOutput::Close(CKvString& error) {
    if (!m_encoder) return true;
    bool written = false;
    if (m_encoder->IsFinished()) {
        error = m_path + " could not be finished";
    } else if (m_encoder->GetRemainingPasses() >= 2) {
        error = m_path + " ended before its last pass";
    } else {
        written = m_encoder->EndPass(error);
        NameTheMovie(error);
    }
    if (written) {
        m_encoder.reset();
        if (PutMovieInPlace(m_writingPath, m_path, error)) return true;
    }
    Discard();
    return false;
}

void CKvMovieHostOutput::Discard() {
    m_encoder.reset();  // the movie host removes a movie it did not finish
    // A movie host that died leaves its file as it stood: without an index it is no movie. The movie of the
    // same name from before stays as it was.
    (void)DeleteFile(m_writingPath);
}

void CKvMovieHostOutput::NameTheMovie(CKvString& error) const {
    if (!m_writingPath.IsEmpty()) (void)error.Replace(m_writingPath, m_path);
}
