#include "output/DirectMovOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/TimeCode.h"
#include "output/MoviePath.h"

namespace {

constexpr SKvKnownMovCodec kKnownMovCodecs[] = {
    {"AJA Kona 10-bit Log RGB", "AJA Kona 10-bit Log RGB Codec", "Ajav", "R10g", true, false, false, 4},
    {"AJA Kona 10-bit RGB", "AJA Kona 10-bit RGB Codec", "Ajav", "R10k", true, false, false, 4},
    {"AJA Kona 10-bit YUV (v210)", "AJA Kona v210 Codec", "Ajav", "v210", true, false, true, 128},
    {"AJA Kona 8-bit YUV (2vuy)", "AJA Kona 2vuy Codec", "Ajav", "2vuy", false, false, true, 4},
    {"AJA Kona 8-bit YUV (2Vuy)", "AJA Kona 2Vuy Codec", "Ajav", "2Vuy", false, false, true, 4},
    {"Apple Uncompressed 8-bit RGB", "None", "appl", "raw ", false, false, false, 4},
    {"Blackmagic 10-bit RGB", "Blackmagic RGB 10 Bit", "BMAG", "r210", true, true, false, 256},
    {"Blackmagic 10-bit YUV (v210)", "Blackmagic 10 Bit", "BMAG", "v210", true, false, true, 128},
    {"Blackmagic 8-bit YUV (2vuy)", "Blackmagic 8 Bit", "BMAG", "2vuy", false, false, true, 4},
    {"Blackmagic 8-bit YUV (2Vuy)", "Blackmagic 8 Bit (2Vuy)", "BMAG", "2Vuy", false, false, true, 4},
};

constexpr std::uint32_t kUnitsPerFrame = 10000;
constexpr std::uint64_t kSeconds1904 = 2082844800;
// The time-code description's flags.
constexpr std::uint32_t kDropFrameFlag = 0x1, kTwentyFourHourFlag = 0x4;
constexpr std::uint32_t kLongestRun = 0xFFFFFFFFu / kUnitsPerFrame;

/// The atoms of the movie header, built in memory: sizes are filled in when an atom ends.
class CKvAtomBuilder {
public:
    void Begin(const char* type) {
        m_open.push_back(m_bytes.size());
        U32(0);
        Type(type);
    }
    void End() {
        const std::size_t start = m_open.back();
        m_open.pop_back();
        const auto size = std::uint32_t(m_bytes.size() - start);
        for (int i = 0; i < 4; ++i) m_bytes[start + i] = std::uint8_t(size >> (24 - 8 * i));
    }
    void U8(std::uint32_t v) { m_bytes.push_back(std::uint8_t(v)); }
    void U16(std::uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(std::uint32_t v) {
        U16(v >> 16);
        U16(v);
    }
    void U64(std::uint64_t v) {
        U32(std::uint32_t(v >> 32));
        U32(std::uint32_t(v));
    }
    void Type(const char* type) { m_bytes.insert(m_bytes.end(), type, type + 4); }
    void Zeros(std::size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void Pascal(const char* text, std::size_t field) {
        const std::size_t length = std::strlen(text);
        U8(std::uint32_t(length));
        m_bytes.insert(m_bytes.end(), text, text + length);
        if (field > length + 1) Zeros(field - length - 1);
    }
    /// Version 1 (64-bit times and durations) when `wide`, else version 0; then the 24 flag bits.
    void VersionFlags(bool wide, std::uint32_t flags) { U32((wide ? 0x01000000u : 0) | flags); }
    void Time(bool wide, std::uint64_t v) { wide ? U64(v) : U32(std::uint32_t(v)); }
    void Matrix(std::uint32_t ty = 0) {
        for (const std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, ty, 0x40000000u}) U32(v);
    }
    [[nodiscard]] std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::size_t> m_open;
};

void StoreBe32(std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v >> 24);
    at[1] = std::uint8_t(v >> 16);
    at[2] = std::uint8_t(v >> 8);
    at[3] = std::uint8_t(v);
}

[[nodiscard]] std::uint32_t RoundUp(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

/// The 'colr' matrix code (and with it primaries) of luma coefficients: 1 for Rec. 709, 7 for SMPTE 240M, 4 for
/// FCC, 6 (SMPTE 170M) for Rec. 601. Rec. 709 and SMPTE 240M have all but the same Kr: their Kb tells them apart.
[[nodiscard]] std::uint16_t MatrixCode(const std::array<float, 3>& luma) {
    if (std::fabs(luma[2] - 0.0722f) < 0.002f) return 1;
    if (std::fabs(luma[2] - 0.087f) < 0.002f) return 7;
    if (std::fabs(luma[0] - 0.30f) < 0.0005f) return 4;
    return 6;
}

/// Rows of one Y'CbCr component at every pixel, and its 4:2:2 sample for pixel j: Cb at even j, Cr at odd j,
/// filtered over the same component at odd distances. The taps sum to 512, so a flat area keeps its value.
[[nodiscard]] std::int32_t FilteredChroma(const std::vector<std::int32_t>& component, std::int32_t j,
                                          std::int32_t maximum) {
    const std::int32_t last = std::int32_t(component.size()) - 1;
    const auto at = [&](std::int32_t k) { return component[std::size_t(std::clamp(k, 0, last))]; };
    const std::int32_t sum =
        254 * at(j) + 159 * (at(j - 1) + at(j + 1)) - 52 * (at(j - 3) + at(j + 3)) + 22 * (at(j - 5) + at(j + 5));
    return std::clamp(sum >> 9, 0, maximum);
}

}  // namespace

std::uint32_t KnownMovCodecCount() {
    return std::uint32_t(std::size(kKnownMovCodecs));
}

const char* KnownMovCodecName(std::uint32_t index) {
    return index < KnownMovCodecCount() ? kKnownMovCodecs[index].name : nullptr;
}

const SKvKnownMovCodec* FindKnownMovCodec(const CKvString& name) {
    for (const auto& codec : kKnownMovCodecs)
        if (name.Compare(codec.name) == 0) return &codec;
    return nullptr;
}

CKvDirectMovOutput::CKvDirectMovOutput(const CKvString& path, const CKvString& profileText)
    : CKvOutput(profileText), m_path(path) {}

CKvDirectMovOutput::~CKvDirectMovOutput() {
    if (m_file.IsOpen()) {
        m_file.Close();
        (void)DeleteFile(m_writingPath);
    }
}

bool CKvDirectMovOutput::Open(CKvOutputFrame& firstFrame, std::int32_t, IKvAudioSource*, double, CKvString& error) {
    m_codec = FindKnownMovCodec(GetSettings().GetString(CKvString("VideoCodecName"), CKvString()));
    if (!m_codec) {
        error = "Unsupported video codec";
        return false;
    }
    if (firstFrame.empty() || !firstFrame.front()) {
        error = "A movie needs a picture to open";
        return false;
    }
    if (!MayReplaceMovie(m_path, error)) return false;
    m_writingPath = WritingPathOf(m_path);
    if (!m_file.Create(m_writingPath, false)) {
        error = "Could not open " + m_path + " for writing";
        return false;
    }
    m_width = firstFrame.front()->GetWidth();
    m_height = firstFrame.front()->GetHeight();
    m_fps = GetSettings().GetDouble(CKvString("FPS"), 24.0);
    if (!(m_fps > 0)) m_fps = 24.0;
    m_timeCode = GetSettings().GetBool(CKvString("TimeCode"), true);
    m_luma = CKvEnvironment::Instance().GetYuvCoefficients();
    m_nclcMatrix = MatrixCode(m_luma);
    m_timeCodes.clear();
    m_dropFrame = false;
    m_sizes.clear();
    m_offsets.clear();
    // The media data's header has room for a 64-bit size, which only a movie of 4 GiB or more takes.
    std::uint8_t header[16] = {0, 0, 0, 0, 'm', 'd', 'a', 't'};
    if (m_file.Write(header, sizeof header) != sizeof header) {
        error = "Error writing file";
        return false;
    }
    return true;
}

bool CKvDirectMovOutput::PackFrame(const SKvKnownMovCodec& codec, const CKvImageBuffer& image,
                                   const std::array<float, 3>& luma, std::vector<std::uint8_t>& sample) {
    const std::uint32_t width = image.GetWidth(), height = image.GetHeight();
    // 10-bit formats from the words a DPX file holds: red in the top ten bits, then green and blue, big-endian.
    const CKvPixelFormat working(EPixelLayout::Rgb, codec.tenBit ? EPixelPrecision::Bits10 : EPixelPrecision::Bits8,
                                 EChannelOrder::Rgb, codec.tenBit, true);
    const std::unique_ptr<CKvImageBuffer> rgb = image.ConvertCopy(working);
    if (!rgb || rgb->GetWidth() != width) return false;
    const std::uint8_t* const* rows = rgb->GetRows();

    if (!codec.ycbcr) {
        const std::uint32_t line = working.LineBytes(width);
        const std::uint32_t stride = RoundUp(line, codec.rowAlignment);
        sample.assign(std::size_t(stride) * height, 0);
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* out = sample.data() + std::size_t(y) * stride;
            if (!codec.wordSwapped) {
                std::memcpy(out, rows[y], line);
                continue;
            }
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* in = rows[y] + 4 * std::size_t(x);
                const std::uint32_t word = std::uint32_t(in[0]) << 24 | std::uint32_t(in[1]) << 16 |
                                           std::uint32_t(in[2]) << 8 | std::uint32_t(in[3]);
                StoreBe32(out + 4 * std::size_t(x), word >> 2);
            }
        }
        return true;
    }

    // Y'CbCr in video range: Y' from 64 to 940 (16 to 235), chroma from 64 to 960 (16 to 240) about 512 (128).
    const bool ten = codec.tenBit;
    const double maximum = ten ? 1023 : 255, scale = ten ? 4 : 1;
    const std::int32_t legalLow = ten ? 4 : 1, legalHigh = ten ? 1019 : 254;
    const double kr = luma[0], kg = luma[1], kb = luma[2];
    const std::uint32_t valuesPerRow = 2 * width;
    const std::uint32_t dataBytes = ten ? (valuesPerRow + 2) / 3 * 4 : valuesPerRow;
    const std::uint32_t stride = RoundUp(dataBytes, codec.rowAlignment);
    sample.assign(std::size_t(stride) * height, 0);
    const auto code = [&](double v) { return std::clamp(std::int32_t(std::floor(v + 0.5)), legalLow, legalHigh); };
    // Each row is packed on its own: the rows go to a few threads in bands, lest one thread hold up the render.
    const auto packRows = [&](std::uint32_t first, std::uint32_t last) {
        std::vector<std::int32_t> luma10(width), cb(width), cr(width), values(valuesPerRow);
        for (std::uint32_t y = first; y < last; ++y) {
            const std::uint8_t* in = rows[y];
            for (std::uint32_t x = 0; x < width; ++x) {
                double r, g, b;
                if (ten) {
                    const std::uint8_t* p = in + 4 * std::size_t(x);
                    const std::uint32_t word =
                        std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
                    r = (word >> 22) / maximum, g = ((word >> 12) & 0x3FF) / maximum,
                    b = ((word >> 2) & 0x3FF) / maximum;
                } else {
                    const std::uint8_t* p = in + 3 * std::size_t(x);
                    r = p[0] / maximum, g = p[1] / maximum, b = p[2] / maximum;
                }
                const double yv = kr * r + kg * g + kb * b;
                luma10[x] = code(scale * (16 + 219 * yv));
                cb[x] = code(scale * (128 + 224 * (b - yv) * 0.5 / (1 - kb)));
                cr[x] = code(scale * (128 + 224 * (r - yv) * 0.5 / (1 - kr)));
            }
            for (std::uint32_t x = 0; x < width; ++x) {
                values[2 * x] = FilteredChroma(x % 2 == 0 ? cb : cr, std::int32_t(x), legalHigh);
                values[2 * x + 1] = luma10[x];
            }
            std::uint8_t* out = sample.data() + std::size_t(y) * stride;
            if (!ten) {
                for (std::uint32_t v = 0; v < valuesPerRow; ++v) out[v] = std::uint8_t(values[v]);
                continue;
            }
            for (std::uint32_t v = 0; v < valuesPerRow; v += 3) {
                std::uint32_t word = 0;
                for (std::uint32_t k = 0; k < 3 && v + k < valuesPerRow; ++k)
                    word |= std::uint32_t(values[v + k]) << (10 * k);
                std::uint8_t* at = out + v / 3 * 4;
                for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(word >> (8 * i));
            }
        }
    };
    const std::uint32_t bands =
        std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1, std::clamp(height, 1u, 8u));
    std::vector<std::jthread> helpers;
    for (std::uint32_t band = 1; band < bands; ++band) {
        const auto first = std::uint32_t(std::uint64_t(height) * band / bands);
        const auto last = std::uint32_t(std::uint64_t(height) * (band + 1) / bands);
        try {
            helpers.emplace_back(packRows, first, last);
        } catch (const std::system_error&) {
            packRows(first, last);  // no thread to spare: this one packs the band
        }
    }
    packRows(0, height / bands);
    helpers.clear();  // joins
    return true;
}

bool CKvDirectMovOutput::Write(CKvOutputFrame& frame, std::int32_t, CKvString& error, CKvString* writtenFile) {
    if (frame.empty() || !frame.front()) {
        error = "A frame without a picture cannot be written";
        return false;
    }
    const CKvImageBuffer& image = *frame.front();
    std::uint32_t timeCode = 0;
    bool dropFrame = false;
    const CKvString text = image.GetMetadata().GetString(CKvString("Src.TimeCode"));
    if (!text.IsEmpty()) {
        const CKvTimeCode code = CKvTimeCode::FromFrameText(text, m_fps);
        if (code.IsValid() && code.ToFrames() >= 0) {
            timeCode = std::uint32_t(code.ToFrames());
            dropFrame = code.IsDropFrame();
        }
    }
    if (m_timeCodes.empty()) m_dropFrame = dropFrame;
    m_timeCodes.push_back(timeCode);
    if (image.GetWidth() != m_width || image.GetHeight() != m_height) {
        error = "A frame of " + CKvString::FromUInt(image.GetWidth()) + "x" + CKvString::FromUInt(image.GetHeight()) +
                " does not fit the movie's " + CKvString::FromUInt(m_width) + "x" + CKvString::FromUInt(m_height);
        return false;
    }
    if (!PackFrame(*m_codec, image, m_luma, m_sample)) {
        error = "Could not convert frame to output format";
        return false;
    }
    const std::uint64_t offset = m_file.Position();
    if (m_file.Write(m_sample.data(), m_sample.size()) != m_sample.size()) {
        error = "Error writing file";
        return false;
    }
    m_offsets.push_back(offset);
    const auto size = std::uint32_t(m_sample.size());
    if (!m_sizes.empty() && m_sizes.back().size == size)
        ++m_sizes.back().count;
    else
        m_sizes.push_back({size, 1});
    if (writtenFile) *writtenFile = m_path;
    return true;
}

bool CKvDirectMovOutput::Close(CKvString& error) {
    if (!m_file.IsOpen()) return true;
    bool ok = true;
    // One time-code sample for each run of consecutive codes, at the end of the media data.
    std::vector<TimeCodeRun> runs;
    const std::size_t frames = m_offsets.size();
    if (m_timeCode && frames > 0)
        for (std::size_t i = 0; i < frames; ++i) {
            // A run stays short enough that its duration fits the 32-bit sample table.
            if (!runs.empty() && m_timeCodes[i] == runs.back().first + runs.back().length &&
                runs.back().length < kLongestRun)
                ++runs.back().length;
            else
                runs.push_back({m_timeCodes[i], 1});
        }
    const std::uint64_t timeCodeStart = m_file.Position();
    std::vector<std::uint8_t> samples(runs.size() * 4);
    for (std::size_t i = 0; i < runs.size(); ++i) StoreBe32(&samples[4 * i], runs[i].first);
    ok = ok && (samples.empty() || m_file.Write(samples.data(), samples.size()) == samples.size());
    // The media data's size: 32 bits when it fits, else 1 and the 64-bit size after the type.
    const std::uint64_t mdatSize = m_file.Position();
    std::uint8_t size[16] = {0, 0, 0, 0, 'm', 'd', 'a', 't'};
    if (mdatSize <= 0xFFFFFFFFu) {
        StoreBe32(size, std::uint32_t(mdatSize));
        ok = ok && m_file.Seek(0, ESeekOrigin::Start) == 0 && m_file.Write(size, 4) == 4;
    } else {
        StoreBe32(size, 1);
        StoreBe32(size + 8, std::uint32_t(mdatSize >> 32));
        StoreBe32(size + 12, std::uint32_t(mdatSize));
        ok = ok && m_file.Seek(0, ESeekOrigin::Start) == 0 && m_file.Write(size, 16) == 16;
    }
    if (ok) {
        const std::vector<std::uint8_t> movie = BuildMovieAtom(timeCodeStart, runs);
        ok = m_file.Seek(std::int64_t(mdatSize), ESeekOrigin::Start) == mdatSize &&
             m_file.Write(movie.data(), movie.size()) == movie.size();
    }
    m_file.Close();
    m_timeCodes.clear();
    m_sizes.clear();
    m_offsets.clear();
    if (ok) {
        if (PutMovieInPlace(m_writingPath, m_path, error)) return true;
        (void)DeleteFile(m_writingPath);
        return false;
    }
    // Without its movie atom no player finds the frames: the file goes, and the render hears why.
    (void)DeleteFile(m_writingPath);
    error = "Error writing the movie header of " + m_path + " (the disk may be full); the file was removed";
    return false;
}

std::vector<std::uint8_t> CKvDirectMovOutput::BuildMovieAtom(std::uint64_t timeCodeStart,
                                                             const std::vector<TimeCodeRun>& runs) const {
    const std::size_t frames = m_offsets.size();
    const bool timeCode = !runs.empty();
    const auto now = std::uint64_t(std::time(nullptr));
    const std::uint32_t created = std::uint32_t(now + kSeconds1904);
    const auto timeScale = std::uint32_t(std::floor(m_fps * kUnitsPerFrame + 0.5));
    const std::uint64_t duration = std::uint64_t(frames) * kUnitsPerFrame;
    // Past 2^32 units (about five hours at 24 frames a second) the header atoms take their 64-bit form.
    const bool wide = duration > 0xFFFFFFFFu;

    CKvAtomBuilder a;
    a.Begin("moov");
    a.Begin("mvhd");
    a.VersionFlags(wide, 0);
    a.Time(wide, created);
    a.Time(wide, created);
    a.U32(timeScale);
    a.Time(wide, duration);
    a.U32(0x00010000);
    a.U16(0x0100);
    a.Zeros(10);
    a.Matrix();
    a.Zeros(24);
    a.U32(timeCode ? 3 : 2);
    a.End();

    const auto trackHeader = [&](std::uint32_t flags, std::uint32_t id, std::uint32_t ty, std::uint32_t width,
                                 std::uint32_t height) {
        a.Begin("tkhd");
        a.VersionFlags(wide, flags);
        a.Time(wide, created);
        a.Time(wide, created);
        a.U32(id);
        a.U32(0);
        a.Time(wide, duration);
        a.Zeros(8);
        a.U16(0);  // layer
        a.U16(0);  // alternate group
        a.U16(0);  // volume
        a.U16(0);
        a.Matrix(ty);
        a.U32(width << 16);
        a.U32(height << 16);
        a.End();
        a.Begin("edts");
        a.Begin("elst");
        a.VersionFlags(wide, 0);
        a.U32(1);
        a.Time(wide, duration);
        a.Time(wide, 0);
        a.U32(0x00010000);
        a.End();
        a.End();
    };
    const auto mediaHeader = [&] {
        a.Begin("mdhd");
        a.VersionFlags(wide, 0);
        a.Time(wide, created);
        a.Time(wide, created);
        a.U32(timeScale);
        a.Time(wide, duration);
        a.U16(0);
        a.U16(0);
        a.End();
    };
    const auto handler = [&](const char* component, const char* subtype, std::uint32_t flags, std::uint32_t mask,
                             const char* name) {
        a.Begin("hdlr");
        a.U32(0);
        a.Type(component);
        a.Type(subtype);
        a.Type("appl");
        a.U32(flags);
        a.U32(mask);
        a.Pascal(name, 0);
        a.End();
    };
    const auto dataReference = [&] {
        handler("dhlr", "alis", 1, 0x0001002D, "Apple Alias Data Handler");
        a.Begin("dinf");
        a.Begin("dref");
        a.U32(0);
        a.U32(1);
        a.U32(12);
        a.Type("alis");
        a.U32(1);
        a.End();
        a.End();
    };
    const auto sampleToChunk = [&] {
        a.Begin("stsc");
        a.U32(0);
        a.U32(1);
        a.U32(1);
        a.U32(1);
        a.U32(1);
        a.End();
    };
    const auto chunkOffsets = [&](const std::vector<std::uint64_t>& offsets) {
        const bool large = !offsets.empty() && offsets.back() > 0xFFFFFFFFu;
        a.Begin(large ? "co64" : "stco");
        a.U32(0);
        a.U32(std::uint32_t(offsets.size()));
        for (const std::uint64_t offset : offsets) large ? a.U64(offset) : a.U32(std::uint32_t(offset));
        a.End();
    };

    // The picture.
    a.Begin("trak");
    trackHeader(0x0F, 1, 0, m_width, m_height);
    if (timeCode) {
        a.Begin("tref");
        a.Begin("tmcd");
        a.U32(2);
        a.End();
        a.End();
    }
    a.Begin("mdia");
    mediaHeader();
    handler("mhlr", "vide", 0, 0x00010023, "Apple Video Media Handler");
    a.Begin("minf");
    a.Begin("vmhd");
    a.U32(1);
    a.U16(0x0040);
    a.U16(0x8000);
    a.U16(0x8000);
    a.U16(0x8000);
    a.End();
    dataReference();
    a.Begin("stbl");
    a.Begin("stsd");
    a.U32(0);
    a.U32(1);
    a.Begin(m_codec->format);
    a.Zeros(6);
    a.U16(1);
    a.U16(1);  // version
    a.U16(0);  // revision
    a.Type(m_codec->vendor);
    a.U32(0);    // temporal quality
    a.U32(512);  // spatial quality
    a.U16(m_width);
    a.U16(m_height);
    a.U32(0x00480000);
    a.U32(0x00480000);
    a.U32(0);
    a.U16(1);
    a.Pascal(m_codec->compressor, 32);
    a.U16(24);
    a.U16(0xFFFF);
    if (m_codec->ycbcr) {
        // Which matrix the Y'CbCr was made with; players take these formats as video range.
        a.Begin("colr");
        a.Type("nclc");
        a.U16(m_nclcMatrix == 1 ? 1 : m_nclcMatrix == 7 ? 7 : 6);
        a.U16(m_nclcMatrix == 7 ? 7 : 1);
        a.U16(m_nclcMatrix);
        a.End();
    }
    a.End();
    a.End();
    a.Begin("stts");
    a.U32(0);
    a.U32(1);
    a.U32(std::uint32_t(frames));
    a.U32(kUnitsPerFrame);
    a.End();
    sampleToChunk();
    a.Begin("stsz");
    a.U32(0);
    if (m_sizes.size() == 1) {
        a.U32(m_sizes.front().size);
        a.U32(std::uint32_t(frames));
    } else {
        a.U32(0);
        a.U32(std::uint32_t(frames));
        for (const SizeRun& run : m_sizes)
            for (std::uint32_t k = 0; k < run.count; ++k) a.U32(run.size);
    }
    a.End();
    chunkOffsets(m_offsets);
    a.End();  // stbl
    a.End();  // minf
    a.End();  // mdia
    a.End();  // trak

    if (timeCode) {
        a.Begin("trak");
        trackHeader(GetSettings().GetBool(CKvString("TimeCodeVisible"), false) ? 0x0F : 0x0E, 2, m_height << 16,
                    m_width, 17);
        a.Begin("mdia");
        mediaHeader();
        handler("mhlr", "tmcd", 1, 0x00010111, "Time Code Media Handler");
        a.Begin("minf");
        a.Begin("gmhd");
        a.Begin("gmin");
        a.U32(0);
        a.U16(0x0040);
        a.U16(0x8000);
        a.U16(0x8000);
        a.U16(0x8000);
        a.U16(0);
        a.U16(0);
        a.End();
        a.Begin("tmcd");
        a.Begin("tcmi");
        a.U32(1);
        a.U16(0);                                   // font
        a.U16(0);                                   // face
        a.U16(12);                                  // size
        for (int i = 0; i < 3; ++i) a.U16(0xFFFF);  // white text
        for (int i = 0; i < 3; ++i) a.U16(0);       // on black
        a.U16(0);
        a.Pascal("System", 0);
        a.End();
        a.End();
        a.End();  // gmhd
        dataReference();
        a.Begin("stbl");
        a.Begin("stsd");
        a.U32(0);
        a.U32(1);
        a.Begin("tmcd");
        a.Zeros(6);
        a.U16(1);
        a.U32(0);
        a.U32(kTwentyFourHourFlag | (m_dropFrame ? kDropFrameFlag : 0));
        a.U32(timeScale);
        a.U32(kUnitsPerFrame);
        a.U8(std::uint32_t(std::ceil(m_fps)));
        a.U8(0);
        a.U32(0);
        a.End();
        a.End();
        a.Begin("stts");
        a.U32(0);
        a.U32(std::uint32_t(runs.size()));
        for (const TimeCodeRun& run : runs) {
            a.U32(1);
            a.U32(run.length * kUnitsPerFrame);
        }
        a.End();
        sampleToChunk();
        a.Begin("stsz");
        a.U32(0);
        a.U32(4);
        a.U32(std::uint32_t(runs.size()));
        a.End();
        std::vector<std::uint64_t> offsets(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) offsets[i] = timeCodeStart + 4 * i;
        chunkOffsets(offsets);
        a.End();  // stbl
        a.End();  // minf
        a.End();  // mdia
        a.End();  // trak
    }
    a.End();  // moov
    return std::move(a.Bytes());
}
