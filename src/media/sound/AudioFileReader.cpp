#include "media/sound/AudioFileReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "media/movie/MovieHostAudioDecoder.h"

namespace {

// The most bytes one read may take at once (a block is 65536 frames; 64 channels of 32 bits is 16 MiB).
constexpr std::uint64_t kMaxReadBytes = std::uint64_t(1) << 30;

std::uint16_t Le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t Be16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

bool IsTag(const std::uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

/// Whether `tag` starts at some offset of the first `limit` bytes of the head.
bool HeadHolds(std::span<const std::uint8_t> head, const char* tag) {
    const std::size_t end = std::min(head.size(), CKvAudioFileReader::kProbeBytes);
    for (std::size_t i = 0; i + 4 <= end; ++i)
        if (IsTag(head.data() + i, tag)) return true;
    return false;
}

// The sub-format GUID of integer PCM in an extensible WAV format block, as the bytes stand in the file.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

enum class EWavTag : std::uint16_t { Pcm = 1, Float = 3, Extensible = 0xFFFE };

}  // namespace

bool CKvAudioFileReader::Open(const CKvString& path) {
    m_file.reset();
    // "e": close-on-exec, so that children never inherit the file.
    m_file.reset(std::fopen(path.GetText(), "rbe"));
    return m_file != nullptr;
}

void CKvAudioFileReader::Close() {
    m_file.reset();
    m_readBuffer = {};
}

bool CKvAudioFileReader::ReadBytes(void* into, std::size_t size) {
    return m_file && std::fread(into, 1, size, m_file.get()) == size;
}

bool CKvAudioFileReader::Seek(std::uint64_t position) {
    return m_file && position <= std::uint64_t(INT64_MAX) && fseeko(m_file.get(), off_t(position), SEEK_SET) == 0;
}

std::uint64_t CKvAudioFileReader::Tell() const {
    return m_file ? std::uint64_t(ftello(m_file.get())) : 0;
}

std::uint64_t CKvAudioFileReader::FileSize() const {
    if (!m_file) return 0;
    const off_t here = ftello(m_file.get());
    fseeko(m_file.get(), 0, SEEK_END);
    const off_t size = ftello(m_file.get());
    fseeko(m_file.get(), here, SEEK_SET);
    return size < 0 ? 0 : std::uint64_t(size);
}

std::int64_t CKvAudioFileReader::ReadFrames(std::uint64_t dataOffset, std::uint32_t startFrame,
                                            std::uint32_t frameCount) {
    const std::uint64_t bytes = std::uint64_t(frameCount) * m_frameBytes;
    if (bytes > kMaxReadBytes) return -1;
    try {
        if (m_readBuffer.size() < bytes) m_readBuffer.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        m_readBuffer = {};
        return -1;
    }
    if (!m_file || m_frameBytes == 0) return 0;
    if (!Seek(dataOffset + std::uint64_t(startFrame) * m_frameBytes)) return 0;
    const std::size_t got = std::fread(m_readBuffer.data(), 1, bytes, m_file.get());
    return std::int64_t(got / m_frameBytes);
}

// ---------------------------------------------------------------------------------------------------------- WAV

bool CKvWavReader::Probe(std::span<const std::uint8_t> head) const {
    return head.size() >= 4 && IsTag(head.data(), "RIFF") && HeadHolds(head, "WAVE");
}

bool CKvWavReader::ReadHeader(CKvString& error) {
    const auto fail = [&error](const char* text) {
        error = CKvString(text);
        return false;
    };
    const std::uint64_t size = FileSize();
    std::uint8_t word[8];
    // The position after a chunk of `length` bytes that starts here, with its pad byte.
    const auto after = [this](std::uint32_t length) { return Tell() + length + (length & 1); };

    if (!Seek(0) || !ReadBytes(word, 8)) return fail("Error reading file.");
    if (!IsTag(word, "RIFF")) return fail("Unknown format.");
    std::uint64_t next = after(Le32(word + 4));
    for (;;) {
        if (!ReadBytes(word, 4)) return fail("Error reading file.");
        if (IsTag(word, "WAVE")) break;
        if (next >= size) return fail("'WAVE' chunk not found.");
        if (!Seek(next) || !ReadBytes(word, 8)) return fail("Error reading file.");
        next = after(Le32(word + 4));
    }
    // Walks the chunks from here to the one named `id`; `next` ends as the position after it.
    const auto findChunk = [&](const char* id, const char* missing) {
        for (;;) {
            if (!ReadBytes(word, 8)) return fail("Error reading file.");
            next = after(Le32(word + 4));
            if (IsTag(word, id)) return true;
            if (next >= size) return fail(missing);
            if (!Seek(next)) return fail("Error reading file.");
        }
    };
    if (!findChunk("fmt ", "'fmt' chunk not found.")) return false;
    if (next >= size) return fail("Error reading file.");
    std::uint8_t format[16];
    if (!ReadBytes(format, sizeof format)) return fail("Error reading file.");
    const std::uint16_t tag = Le16(format);
    const std::uint32_t channels = Le16(format + 2);
    const std::uint32_t sampleRate = Le32(format + 4);
    const std::uint32_t frameBytes = Le16(format + 12);
    const std::uint32_t bits = Le16(format + 14);
    bool floatSamples = tag == std::uint16_t(EWavTag::Float);
    const bool knownTag = tag == std::uint16_t(EWavTag::Pcm) || tag == std::uint16_t(EWavTag::Float) ||
                          tag == std::uint16_t(EWavTag::Extensible);
    if (!knownTag || bits % 8 != 0 || bits == 0 || bits > 32 || (tag == std::uint16_t(EWavTag::Float) && bits != 32))
        return fail("Unsupported format.");
    // Each channel's slot must hold its sample, or one channel would read its neighbour's bytes.
    if (channels == 0 || frameBytes % channels != 0 || frameBytes / channels < bits / 8)
        return fail("Unsupported format.");
    if (tag == std::uint16_t(EWavTag::Extensible)) {
        std::uint8_t extension[24];  // size, valid bits, channel mask, sub-format
        if (!ReadBytes(extension, sizeof extension)) return fail("Error reading file.");
        // The sub-formats share their last 14 bytes; the first two name PCM (1) or IEEE float (3), the two kinds
        // that a plain format block names by its tag. Float comes in this form from most programs that write it.
        const std::uint16_t subFormat = Le16(extension + 8);
        if (std::memcmp(extension + 10, kPcmSubFormat + 2, sizeof kPcmSubFormat - 2) != 0 ||
            (subFormat != std::uint16_t(EWavTag::Pcm) && subFormat != std::uint16_t(EWavTag::Float)))
            return fail("Unsupported format.");
        if (subFormat == std::uint16_t(EWavTag::Float)) {
            if (bits != 32) return fail("Unsupported format.");
            floatSamples = true;
        }
    }
    const std::uint64_t fmtEnd = next;
    if (!Seek(fmtEnd)) return fail("Error reading file.");
    if (!findChunk("data", "'data' chunk not found.")) return false;
    const std::uint64_t dataOffset = Tell();
    // A chunk that claims more than the file holds ends with the file.
    const std::uint64_t byteCount = next < size ? next - dataOffset : size - dataOffset;
    if (dataOffset > UINT32_MAX || byteCount / frameBytes > UINT32_MAX) return fail("Unsupported format.");
    m_dataOffset = std::uint32_t(dataOffset);
    m_length = std::uint32_t(byteCount / frameBytes);
    m_bitsPerSample = bits;
    m_frameBytes = frameBytes;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_floatSamples = floatSamples;
    return true;
}

bool CKvWavReader::Read(std::uint32_t startFrame, std::uint32_t frameCount, float* const* channels, CKvString& error) {
    const std::int64_t frames = ReadFrames(m_dataOffset, startFrame, frameCount);
    if (frames < 0) {
        error = CKvString("Out of memory.");
        return false;
    }
    const std::uint32_t slot = m_frameBytes / m_channels;
    const std::uint32_t bytes = m_bitsPerSample / 8;
    for (std::uint32_t c = 0; c < m_channels; ++c) {
        // A sample stands at the end of its channel's slot (extensible files may pad it at the front).
        const std::uint8_t* p = m_readBuffer.data() + std::size_t(c) * slot + (slot - bytes);
        float* out = channels[c];
        for (std::int64_t i = 0; i < frames; ++i, p += m_frameBytes) {
            if (m_floatSamples) {
                // Float files play at half their level.
                out[i] = std::bit_cast<float>(Le32(p)) * 0.5f;
            } else if (bytes == 1) {
                out[i] = float((int(p[0]) - 128) / 127.0);
            } else {
                // Deeper files keep the top 16 bits of each sample, the two bytes at the end of its slot.
                out[i] = float(std::int16_t(Le16(p + bytes - 2)) / 32767.0);
            }
        }
    }
    return true;
}

// --------------------------------------------------------------------------------------------------------- AIFF

std::uint32_t AiffSampleRate(std::span<const std::uint8_t, 10> extended) {
    const std::uint32_t mantissa = Be32(extended.data() + 2);
    const int shift = 30 - int(extended[1]);
    if (shift < 0) return 0;  // beyond 32 bits of hertz: no sound file has that rate
    if (shift > 31) return 0;
    std::uint32_t rate = mantissa >> shift;
    // Round by the last bit shifted out.
    if (shift > 0) rate += (mantissa >> (shift - 1)) & 1;
    return rate;
}

bool CKvAiffReader::Probe(std::span<const std::uint8_t> head) const {
    return head.size() >= 12 && IsTag(head.data(), "FORM") && IsTag(head.data() + 8, m_compressed ? "AIFC" : "AIFF");
}

bool CKvAiffReader::ReadHeader(CKvString& error) {
    const auto fail = [&error](const char* text) {
        error = CKvString(text);
        return false;
    };
    std::uint8_t word[12];
    if (!Seek(0) || !ReadBytes(word, 12)) return fail("Error reading file.");
    if (!IsTag(word, "FORM") || !IsTag(word + 8, m_compressed ? "AIFC" : "AIFF")) return fail("Unknown file format.");
    const std::uint64_t groupEnd = 8 + std::uint64_t(Be32(word + 4));
    bool haveCommon = false;
    bool haveData = false;
    while (!(haveCommon && haveData)) {
        if (Tell() + 8 > groupEnd || !ReadBytes(word, 8)) return fail("Error reading file.");
        const std::uint32_t length = Be32(word + 4);
        const std::uint64_t start = Tell();
        if (IsTag(word, "COMM")) {
            // AIFF-C adds the compression type and at least the length byte of its name.
            const std::uint32_t need = m_compressed ? 22 : 18;
            std::uint8_t common[22];
            if (length < (m_compressed ? 23u : 18u) || !ReadBytes(common, need)) return fail("Error reading file.");
            m_channels = Be16(common);
            m_length = Be32(common + 2);
            m_bitsPerSample = Be16(common + 6);
            m_sampleRate = AiffSampleRate(std::span<const std::uint8_t, 10>(common + 8, 10));
            m_frameBytes = m_channels * ((m_bitsPerSample + 7) / 8);
            m_floatSamples = false;
            if (m_compressed) {
                if (IsTag(common + 18, "fl32") || IsTag(common + 18, "FL32")) {
                    if (m_bitsPerSample != 32) return fail("Error reading file.");
                    m_floatSamples = true;
                } else if (!IsTag(common + 18, "NONE")) {
                    return fail("Unsupported compression type.");
                }
            }
            if (m_channels == 0 || m_bitsPerSample == 0 || m_bitsPerSample > 32) return fail("Error reading file.");
            haveCommon = true;
        } else if (IsTag(word, "SSND")) {
            std::uint8_t offset[4];
            if (length < 8 || !ReadBytes(offset, 4)) return fail("Error reading file.");
            const std::uint64_t dataOffset = start + Be32(offset) + 8;
            if (dataOffset > UINT32_MAX) return fail("Error reading file.");
            m_dataOffset = std::uint32_t(dataOffset);
            haveData = true;
        }
        // Leave the chunk, with its pad byte.
        if (!Seek(start + length + (length & 1))) return fail("Error reading file.");
    }
    return true;
}

bool CKvAiffReader::Read(std::uint32_t startFrame, std::uint32_t frameCount, float* const* channels, CKvString& error) {
    const std::int64_t frames = ReadFrames(m_dataOffset, startFrame, frameCount);
    if (frames < 0) {
        error = CKvString("Out of memory.");
        return false;
    }
    const std::uint32_t bytes = (m_bitsPerSample + 7) / 8;
    for (std::uint32_t c = 0; c < m_channels; ++c) {
        const std::uint8_t* p = m_readBuffer.data() + std::size_t(c) * bytes;
        float* out = channels[c];
        for (std::int64_t i = 0; i < frames; ++i, p += m_frameBytes) {
            if (m_floatSamples) {
                out[i] = std::bit_cast<float>(Be32(p));
            } else if (bytes == 1) {
                out[i] = float(std::int8_t(p[0]) / 127.0);
            } else if (bytes == 2) {
                out[i] = float(std::int16_t(Be16(p)) / 32767.0);
            } else if (bytes == 3) {
                const std::int32_t v =
                    std::int32_t(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8) >> 8;
                out[i] = float(v / 8388607.0);
            } else {
                out[i] = float((std::int32_t(Be32(p)) >> 8) / 8388607.0);
            }
        }
    }
    return true;
}

// -------------------------------------------------------------------------------------------------------- movie

CKvMovieAudioReader::CKvMovieAudioReader() = default;
CKvMovieAudioReader::~CKvMovieAudioReader() = default;

bool CKvMovieAudioReader::Probe(std::span<const std::uint8_t> head) const {
    const std::size_t end = std::min(head.size(), kProbeBytes);
    for (std::size_t i = 0; i + 4 <= end; i += 4) {
        const std::uint8_t* word = head.data() + i;
        if (IsTag(word, "moov") || IsTag(word, "mdat") || IsTag(word, "wide") || IsTag(word, "free")) return true;
    }
    // AVI sound is decoded by the movie host as well.
    return head.size() >= 4 && IsTag(head.data(), "RIFF") && HeadHolds(head, "AVI ");
}

bool CKvMovieAudioReader::Open(const CKvString& path) {
    Close();
    auto decoder = std::make_unique<CKvMovieHostAudioDecoder>();
    m_openError = CKvString();
    if (!decoder->Open(path, m_openError)) return false;
    m_sampleRate = decoder->GetSampleRate();
    m_channels = decoder->GetChannelCount();
    m_length = decoder->GetSampleCount();
    m_bitsPerSample = 0;
    m_decoder = std::move(decoder);
    return m_channels > 0 && m_sampleRate > 0;
}

bool CKvMovieAudioReader::ReadHeader(CKvString& error) {
    if (m_decoder) return true;
    error = m_openError;
    return false;
}

bool CKvMovieAudioReader::Read(std::uint32_t startFrame, std::uint32_t frameCount, float* const* channels,
                               CKvString& error) {
    if (!m_decoder) return false;
    // A range past the movie's end delivers the frames up to it; the rest keep their zeros.
    if (startFrame >= m_length) return true;
    const std::uint32_t count = std::min(frameCount, m_length - startFrame);
    return m_decoder->ReadSamples(startFrame, count, channels, error);
}

void CKvMovieAudioReader::Close() {
    m_decoder.reset();  // closes the sound in the child
    CKvAudioFileReader::Close();
}

std::vector<std::unique_ptr<CKvAudioFileReader>> MakeAudioFileReaders() {
    std::vector<std::unique_ptr<CKvAudioFileReader>> readers;
    readers.push_back(std::make_unique<CKvWavReader>());
    readers.push_back(std::make_unique<CKvAiffReader>());
    readers.push_back(std::make_unique<CKvAifcReader>());
    readers.push_back(std::make_unique<CKvMovieAudioReader>());
    return readers;
}
