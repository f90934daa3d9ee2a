#include "output/KhssOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/FileSystem.h"
#include "core/PathOps.h"
#include "output/MoviePath.h"
#include "timeline/clips/AudioSource.h"

namespace {

constexpr char kMagic[8] = {'K', 'V', 'S', 'T', 'R', 'E', 'A', 'M'};
constexpr std::uint32_t kHeaderBytes = 64;
constexpr std::uint32_t kBytesPerPixel = 4;
constexpr std::int32_t kBindingByPosition = -3;

void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU64(std::uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutF64(std::uint8_t* at, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutU64(at, bits);
}

void PutF32(std::uint8_t* at, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(at, bits);
}

[[nodiscard]] std::uint64_t RoundUp(std::uint64_t value, std::uint64_t block) {
    return (value + block - 1) / block * block;
}

}  // namespace

CKvKhssOutput::CKvKhssOutput(const CKvString& path, const CKvString& profileText)
    : CKvOutput(profileText), m_path(path) {
    SetDefaultExtension(m_path, CKvString(".khss"));
}

CKvKhssOutput::~CKvKhssOutput() {
    if (m_file.IsOpen()) Abandon();
}

bool CKvKhssOutput::Open(CKvOutputFrame& firstFrame, std::int32_t frameCount, IKvAudioSource* audio,
                         double startSeconds, CKvString& error) {
    if (firstFrame.empty() || !firstFrame.front()) {
        error = "A KHSS movie needs a picture to open";
        return false;
    }
    const IKvSettings& profile = GetSettings();
    // The job's rate (FPS) unless the profile names one of its own: the sound is cut to it.
    const double frameRate = profile.GetDouble(CKvString("FrameRate"), profile.GetDouble(CKvString("FPS"), 0));
    std::uint32_t views = profile.GetUInt(CKvString("MaxChannels"), 0);
    if (views == 0) views = profile.GetBool(CKvString("BiChannel"), false) ? 0xFFFFFFFF : 1;
    m_imagesPerFrame = std::max<std::uint32_t>(1, std::min<std::uint32_t>(views, std::uint32_t(firstFrame.size())));
    m_width = m_height = 0;
    for (std::uint32_t i = 0; i < m_imagesPerFrame; ++i) {
        const auto& image = firstFrame[std::min<std::size_t>(i, firstFrame.size() - 1)];
        if (!image) continue;
        m_width = std::max(m_width, image->GetWidth());
        m_height = std::max(m_height, image->GetHeight());
    }
    const std::uint64_t images = std::uint64_t(std::max(0, frameCount)) * m_imagesPerFrame;
    if (m_width == 0 || m_height == 0 || images > 0xFFFFFFFFu) {
        error = "A KHSS movie cannot hold " + CKvString::FromInt64(std::int64_t(images)) + " images of " +
                CKvString::FromUInt(m_width) + "x" + CKvString::FromUInt(m_height);
        return false;
    }
    m_imageCount = std::uint32_t(images);

    m_sound.reset();
    if (audio && profile.GetBool(CKvString("EnableSound"), false)) {
        m_sound = std::make_unique<Sound>();
        m_sound->source = audio;
    }
    const bool explicitBinding = profile.GetBool(CKvString("ExplicitSpeakerBinding"), true);
    const std::uint32_t preroll = profile.GetUInt(CKvString("SoundPrerollFrames"), 1);

    if (!MayReplaceMovie(m_path, error)) return false;
    m_writingPath = WritingPathOf(m_path);
    if (!m_file.Create(m_writingPath, false)) {
        error = "Could not create " + m_path;
        return false;
    }
    const std::uint32_t sector = m_file.SectorSize();
    m_block = sector == 0 ? 4096 : (sector < 4096 && 4096 % sector == 0) ? 4096 : sector;
    m_filler.resize(m_block);
    for (std::uint32_t j = 0; j < m_block; ++j) m_filler[j] = static_cast<std::uint8_t>(kMagic[j % 8]);

    // The sound description: the header's extension block.
    std::vector<std::uint8_t> description;
    if (m_sound) {
        Sound& sound = *m_sound;
        const double rate = frameRate > 0 ? frameRate : 24.0;
        sound.time = startSeconds;
        sound.bitsPerSample = profile.GetUInt(CKvString("BitsPerSample"), 16);
        sound.sampleRate = profile.GetUInt(CKvString("SampleRate"), 44100);
        if ((sound.bitsPerSample != 8 && sound.bitsPerSample != 16 && sound.bitsPerSample != 24 &&
             sound.bitsPerSample != 32) ||
            sound.sampleRate == 0) {
            error = "KHSS sound of " + CKvString::FromUInt(sound.bitsPerSample) + " bits at " +
                    CKvString::FromUInt(sound.sampleRate) + " Hz cannot be written";
            Abandon();
            return false;
        }
        sound.samplesPerFrame = sound.sampleRate / rate;
        sound.due = sound.samplesPerFrame;
        sound.layout.SetFromText(profile.GetString(CKvString("Speakers"), CKvString("stereo")).GetText(), 1);
        sound.prerollChunks = preroll + 2;
        const std::uint32_t channels = sound.layout.GetChannelCount();
        const auto most = std::uint32_t(std::ceil(sound.samplesPerFrame));
        sound.chunkBytes =
            std::uint32_t(RoundUp(8 + std::uint64_t(most) * (sound.bitsPerSample / 8) * channels, m_block));
        description.assign(20 + 16 * std::size_t(channels), 0);
        PutU32(&description[0], sound.bitsPerSample);
        PutU32(&description[4], sound.sampleRate);
        PutU32(&description[8], std::uint32_t(std::floor(sound.samplesPerFrame + 0.5)));
        PutU32(&description[12], sound.chunkBytes);
        PutU32(&description[16], sound.prerollChunks);
        for (std::uint32_t i = 0; i < channels; ++i) {
            std::uint8_t* record = &description[20 + 16 * std::size_t(i)];
            PutU32(record, std::uint32_t(explicitBinding ? sound.layout.GetKind(i) : kBindingByPosition));
            if (!explicitBinding) {
                const auto direction = sound.layout.GetDirection(i);
                for (int axis = 0; axis < 3; ++axis) PutF32(record + 4 + 4 * axis, float(direction[axis]));
            }
        }
        sound.buffer.layout = CKvAudioBuffer::kInterleaved;
        sound.buffer.bitsPerSample = sound.bitsPerSample;
        sound.buffer.sampleRate = sound.sampleRate;
        sound.buffer.speakerLayout = sound.layout.GetName();
        sound.buffer.channelCount = channels;
        sound.samples.assign(std::size_t(most) * channels * sound.buffer.GetBytesPerSample(), 0);
        sound.buffer.SetChannelData(0, sound.samples.data());
    }

    std::uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, kMagic, 8);
    const std::uint64_t indexOffset = m_block + RoundUp(description.size(), m_block);
    const std::uint64_t indexBytes = RoundUp(std::uint64_t(m_imageCount) * 8, m_block);
    const std::uint64_t firstImage = indexOffset + indexBytes;
    if (firstImage > 0xFFFFFFFFu) {
        error = "The index of " + m_path + " does not fit the KHSS header";
        Abandon();
        return false;
    }
    PutU32(header + 8, 4);
    PutU32(header + 12, m_imageCount);
    PutU32(header + 16, m_width);
    PutU32(header + 20, m_height);
    PutU32(header + 24, kBytesPerPixel);
    PutU32(header + 28, 0);
    PutU32(header + 32, m_block);
    PutU32(header + 36, std::uint32_t(indexOffset));
    PutU32(header + 40, std::uint32_t(firstImage));
    PutU32(header + 44, 1);  // red, green, blue
    PutU32(header + 48, m_imagesPerFrame);
    // The rate the sound was cut to: a player that took 0 would lose the sound's pace.
    PutF64(header + 52, m_sound && frameRate <= 0 ? 24.0 : frameRate);
    PutU32(header + 60, m_sound ? m_sound->layout.GetChannelCount() : 0);

    const std::uint64_t imageBlock = RoundUp(std::uint64_t(m_width) * kBytesPerPixel * m_height, m_block);
    std::vector<std::uint8_t> index(std::size_t(m_imageCount) * 8);
    std::uint64_t offset = firstImage;
    for (std::uint32_t i = 0; i < m_imageCount; ++i) {
        PutU64(&index[std::size_t(i) * 8], offset);
        offset += imageBlock;
        if (m_sound) offset += std::uint64_t(m_sound->chunkBytes) * (i == 0 ? m_sound->prerollChunks : 1);
    }
    if (!WriteAll(header, kHeaderBytes, error) || !PadTo(m_block, error) ||
        !WriteAll(description.data(), description.size(), error) || !PadTo(indexOffset, error) ||
        !WriteAll(index.data(), index.size(), error) || !PadTo(firstImage, error)) {
        Abandon();
        return false;
    }
    // An image block's tail after its pixels is filler, as after every other section; the pixels go in per image.
    m_staging.assign(imageBlock, 0);
    for (std::size_t j = std::size_t(m_width) * kBytesPerPixel * m_height; j < m_staging.size(); ++j)
        m_staging[j] = m_filler[j % m_block];
    m_written = 0;
    return true;
}

bool CKvKhssOutput::Write(CKvOutputFrame& frame, std::int32_t, CKvString& error, CKvString* writtenFile) {
    if (writtenFile) *writtenFile = m_path;
    if (frame.empty()) {
        error = "A frame without a picture cannot be written to " + m_path;
        return false;
    }
    for (std::uint32_t i = 0; i < m_imagesPerFrame; ++i) {
        const auto& image = frame[std::min<std::size_t>(i, frame.size() - 1)];
        if (!image) {
            error = "A frame without a picture cannot be written to " + m_path;
            Abandon();
            return false;
        }
        if (!WriteImage(*image, error)) return false;
    }
    return true;
}

bool CKvKhssOutput::WriteImage(const CKvImageBuffer& image, CKvString& error) {
    if (!m_file.IsOpen()) {
        error = m_path + " is not open";
        return false;
    }
    if (m_written >= m_imageCount) {
        error = m_path + " announced " + CKvString::FromUInt(m_imageCount) + " images and is full";
        Abandon();
        return false;
    }
    const std::uint32_t width = image.GetWidth(), height = image.GetHeight();
    const std::uint32_t bytes = image.GetBytesPerPixel();
    if (width > m_width || height > m_height || (bytes != 3 && bytes != 4)) {
        error = "An image of " + CKvString::FromUInt(width) + "x" + CKvString::FromUInt(height) +
                " does not fit the movie's " + CKvString::FromUInt(m_width) + "x" + CKvString::FromUInt(m_height);
        Abandon();
        return false;
    }
    // Every image fills one block of the header's size, rows top first: what lies beside a smaller image stays
    // black, so that the index still finds every image after it.
    std::fill_n(m_staging.begin(), std::size_t(m_width) * kBytesPerPixel * m_height, std::uint8_t{0});
    const std::uint8_t* const* rows = image.GetRows();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = m_staging.data() + std::size_t(y) * m_width * kBytesPerPixel;
        const std::uint8_t* in = rows[y];
        if (bytes == 4) {
            std::memcpy(out, in, std::size_t(width) * 4);
        } else {
            for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
    }
    ++m_written;
    if (!WriteAll(m_staging.data(), m_staging.size(), error)) {
        Abandon();
        return false;
    }
    if (!m_sound) return true;
    const std::uint32_t chunks = m_written == 1 ? m_sound->prerollChunks : 1;
    for (std::uint32_t c = 0; c < chunks; ++c)
        if (!WriteSoundChunk(error)) {
            Abandon();
            return false;
        }
    return true;
}

bool CKvKhssOutput::WriteSoundChunk(CKvString& error) {
    Sound& sound = *m_sound;
    const auto count = std::uint32_t(sound.due);
    const std::uint32_t channels = sound.layout.GetChannelCount();
    sound.buffer.SetFrameCount(count);
    std::fill(sound.samples.begin(), sound.samples.end(), std::uint8_t{0});
    sound.source->RenderAudio(sound.buffer, sound.time, 1.0, false);
    std::vector<std::uint8_t> chunk(sound.chunkBytes, 0);
    PutU32(&chunk[0], sound.position);
    PutU32(&chunk[4], count);
    // The mix gives 24-bit sound as 32-bit samples: their top three bytes are kept.
    const std::uint32_t stored = sound.bitsPerSample / 8, mixed = sound.buffer.GetBytesPerSample();
    const std::size_t values = std::size_t(count) * channels;
    for (std::size_t v = 0; v < values; ++v)
        std::memcpy(&chunk[8 + v * stored], &sound.samples[v * mixed + (mixed - stored)], stored);
    std::copy(m_filler.begin() + std::ptrdiff_t((8 + values * stored) % m_block), m_filler.end(),
              chunk.begin() + std::ptrdiff_t(8 + values * stored));
    if (!WriteAll(chunk.data(), chunk.size(), error)) return false;
    sound.position += count;
    sound.due = sound.samplesPerFrame + sound.due - count;
    sound.time += double(count) / sound.sampleRate;
    return true;
}

bool CKvKhssOutput::WriteAll(const void* data, std::uint64_t bytes, CKvString& error) {
    if (bytes == 0 || m_file.Write(data, bytes) == bytes) return true;
    error = "Could not write " + m_path + " (the disk may be full)";
    return false;
}

bool CKvKhssOutput::PadTo(std::uint64_t end, CKvString& error) {
    const std::uint64_t at = m_file.Position();
    if (at >= end) return true;
    const std::uint64_t from = at % m_block;
    return WriteAll(m_filler.data() + from, std::min<std::uint64_t>(end - at, m_block - from), error) &&
           PadTo(end, error);
}

void CKvKhssOutput::Abandon() {
    m_file.Close();
    (void)DeleteFile(m_writingPath);
    m_sound.reset();
}

bool CKvKhssOutput::Close(CKvString& error) {
    if (!m_file.IsOpen()) {
        error = m_path + " was not finished";
        return false;
    }
    // A job stopped early leaves a movie whose index announces images past its end: the player shows those as
    // missing, and the caller hears of it as a warning.
    if (m_written != m_imageCount)
        error = m_path + " holds " + CKvString::FromUInt(m_written) + " of its " + CKvString::FromUInt(m_imageCount) +
                " images";
    m_file.Close();
    m_sound.reset();
    m_staging.clear();
    m_filler.clear();
    m_written = 0;
    CKvString placing;
    if (PutMovieInPlace(m_writingPath, m_path, placing)) return true;
    (void)DeleteFile(m_writingPath);
    error = placing;
    return false;
}
