#include "EncoderTable.h"

#include <algorithm>
#include <cstring>

#include "core/String.h"

namespace {

constexpr std::uint32_t FourCc(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

// Every codec that FFmpeg's libraries in this system encode and a finishing suite hands over: ProRes and DNxHR for
// editorial and mastering, H.264 for review, Photo-JPEG, PNG and Animation, and the uncompressed packings.
const std::vector<SKvVideoCodecRow> kVideoCodecs = [] {
    std::vector<SKvVideoCodecRow> rows = {
        // name, encoder, type, pixels, with alpha, profile, bit rate, lossless, temporal, multi-pass, avi, mov
        {"Apple ProRes 422 Proxy", "prores_ks", FourCc("apco"), "yuv422p10le", nullptr, "0", 0, false, false, false,
         false, true},
        {"Apple ProRes 422 LT", "prores_ks", FourCc("apcs"), "yuv422p10le", nullptr, "1", 0, false, false, false, false,
         true},
        {"Apple ProRes 422", "prores_ks", FourCc("apcn"), "yuv422p10le", nullptr, "2", 0, false, false, false, false,
         true},
        {"Apple ProRes 422 HQ", "prores_ks", FourCc("apch"), "yuv422p10le", nullptr, "3", 0, false, false, false, false,
         true},
        {"Apple ProRes 4444", "prores_ks", FourCc("ap4h"), "yuv444p10le", "yuva444p10le", "4", 0, false, false, false,
         false, true},
        {"Apple ProRes 4444 XQ", "prores_ks", FourCc("ap4x"), "yuv444p10le", "yuva444p10le", "5", 0, false, false,
         false, false, true},
        {"Avid DNxHR LB", "dnxhd", FourCc("AVdh"), "yuv422p", nullptr, "dnxhr_lb", 0, false, false, false, true, true},
        {"Avid DNxHR SQ", "dnxhd", FourCc("AVdh"), "yuv422p", nullptr, "dnxhr_sq", 0, false, false, false, true, true},
        {"Avid DNxHR HQ", "dnxhd", FourCc("AVdh"), "yuv422p", nullptr, "dnxhr_hq", 0, false, false, false, true, true},
        {"Avid DNxHR HQX", "dnxhd", FourCc("AVdh"), "yuv422p10le", nullptr, "dnxhr_hqx", 0, false, false, false, true,
         true},
        {"Avid DNxHR 444", "dnxhd", FourCc("AVdh"), "yuv444p10le", nullptr, "dnxhr_444", 0, false, false, false, true,
         true},
        // DNxHD keeps to its own sizes and rates: 1920 x 1080 at 175 Mbit/s and 10 bits for 24 frames a second.
        {"Avid DNxHD 175x", "dnxhd", FourCc("AVdn"), "yuv422p10le", nullptr, "dnxhd", 175'000'000, false, false, false,
         true, true},
        {"H.264", "libx264", FourCc("avc1"), "yuv420p", nullptr, "high", 0, false, true, true, true, true},
        {"Photo - JPEG", "mjpeg", FourCc("jpeg"), "yuvj422p", nullptr, nullptr, 0, false, false, false, true, true},
        {"Animation", "qtrle", FourCc("rle "), "rgb24", "argb", nullptr, 0, true, true, false, false, true},
        {"PNG", "png", FourCc("png "), "rgb48be", "rgba64be", nullptr, 0, true, false, false, true, true},
        {"Full Frames (Uncompressed)", "rawvideo", FourCc("raw "), "bgr24", "bgra", nullptr, 0, true, false, false,
         true, false},
        {"Uncompressed 8-bit RGB", "rawvideo", FourCc("raw "), "rgb24", nullptr, nullptr, 0, true, false, false, false,
         true},
        {"Uncompressed 10-bit 4:2:2 (v210)", "v210", FourCc("v210"), "yuv422p10le", nullptr, nullptr, 0, false, false,
         false, true, true},
        {"Uncompressed 10-bit 4:4:4 (v410)", "v410", FourCc("v410"), "yuv444p10le", nullptr, nullptr, 0, false, false,
         false, true, true},
        {"Uncompressed 10-bit RGB (r210)", "r210", FourCc("r210"), "gbrp10le", nullptr, nullptr, 0, true, false, false,
         true, true},
        {"AJA 10-bit RGB (R10k)", "r10k", FourCc("R10k"), "gbrp10le", nullptr, nullptr, 0, true, false, false, true,
         true},
    };
    std::sort(rows.begin(), rows.end(),
              [](const SKvVideoCodecRow& a, const SKvVideoCodecRow& b) { return std::strcmp(a.name, b.name) < 0; });
    return rows;
}();

// The sound formats by "AudioCodecType"; 15 and 16 add the two that movies of today carry most.
constexpr SKvSoundCodecRow kSoundCodecs[] = {
    {"PCM", "pcm"},  // big-endian PCM at the profile's sample width
    {"MACE 3:1", nullptr},
    {"MACE 6:1", nullptr},
    {"IMA 4:1", "adpcm_ima_qt"},
    {"mu-law 2:1", "pcm_mulaw"},
    {"A-law 2:1", "pcm_alaw"},
    {"cdx4", nullptr},
    {"cdx2", nullptr},
    {"Microsoft ADPCM", "adpcm_ms"},
    {"DVI IMA ADPCM", "adpcm_ima_wav"},
    {"DV Audio", nullptr},
    {"QDesign Music", nullptr},
    {"QDesign Music 2", nullptr},
    {"Qualcomm PureVoice", nullptr},
    {"MP3", "libmp3lame"},
    {"AAC", "aac"},
    {"Apple Lossless", "alac"},
};

}  // namespace

const std::vector<SKvVideoCodecRow>& VideoCodecTable() {
    return kVideoCodecs;
}

const SKvVideoCodecRow* FindVideoCodec(const std::string& name, EKvCodecNameMatch match) {
    for (const SKvVideoCodecRow& row : kVideoCodecs)
        if (match == EKvCodecNameMatch::Exact ? name == row.name : CKvString(name.c_str()).EqualsNoCase(row.name))
            return &row;
    return nullptr;
}

bool IsTenBitRgb(const SKvVideoCodecRow& row) {
    return std::strcmp(row.pixels, "gbrp10le") == 0;
}

bool LimitsDataRate(const SKvVideoCodecRow& row) {
    return std::strcmp(row.encoder, "libx264") == 0;
}

const SKvSoundCodecRow* FindSoundCodec(std::int32_t code) {
    if (code < 0 || code >= std::int32_t(std::size(kSoundCodecs))) return nullptr;
    return &kSoundCodecs[code];
}
