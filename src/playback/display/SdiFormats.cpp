#include "playback/display/SdiFormats.h"

#include <array>

namespace {

struct SignalFormat {
    const char* name;
    std::uint32_t width, height;
    double rate;
    const char* cadence;
    double pullDownRate;  // 0: pull-down changes nothing
    const char* pullDownCadence;
    bool interlaced;
};

constexpr double kNtsc = 30000.0 / 1001.0, kNtscFilm = 24000.0 / 1001.0, kNtscDouble = 60000.0 / 1001.0;

// Index = the board's signal-format code. The rates of 23.98 and 47.96 Hz formats are the film rate of NTSC.
constexpr std::array<SignalFormat, kSdiSignalFormatCount> kSignalFormats{{
    {"", 0, 0, 0, "2", 0, nullptr, false},
    {"487i 59.94Hz (SMPTE259) NTSC", 720, 487, kNtsc, "2", kNtscFilm, "23", true},
    {"576i 50.00Hz (SMPTE259) PAL", 720, 576, 25, "2", 0, nullptr, true},
    {"1035i 60.00Hz (SMPTE260)", 1920, 1035, 30, "2", 24, "23", true},
    {"1035i 59.94Hz (SMPTE260)", 1920, 1035, kNtsc, "2", kNtscFilm, "23", true},
    {"1080i 50.00Hz (SMPTE295)", 1920, 1080, 25, "2", 0, nullptr, true},
    {"1080i 60.00Hz (SMPTE274)", 1920, 1080, 30, "2", 24, "23", true},
    {"1080i 59.94Hz (SMPTE274)", 1920, 1080, kNtsc, "2", kNtscFilm, "23", true},
    {"1080i 50.00Hz (SMPTE274)", 1920, 1080, 25, "2", 0, nullptr, true},
    {"1080p 30.00Hz (SMPTE274)", 1920, 1080, 30, "2", 24, "2224", false},
    {"1080p 29.97Hz (SMPTE274)", 1920, 1080, kNtsc, "2", kNtscFilm, "2224", false},
    {"1080p 25.00Hz (SMPTE274)", 1920, 1080, 25, "2", 0, nullptr, false},
    {"1080p 24.00Hz (SMPTE274)", 1920, 1080, 24, "2", 0, nullptr, false},
    {"1080p 23.976Hz (SMPTE274)", 1920, 1080, kNtscFilm, "2", 0, nullptr, false},
    {"720p 60.00Hz (SMPTE296)", 1280, 720, 60, "2", 24, "46", false},
    {"720p 59.94Hz (SMPTE296)", 1280, 720, kNtscDouble, "2", kNtscFilm, "46", false},
    {"720p 50.00Hz (SMPTE296)", 1280, 720, 50, "2", 25, "4", false},
    {"1080i 48.00Hz (SMPTE296)", 1920, 1080, 24, "2", 0, nullptr, true},
    {"1080i 47.96Hz (SMPTE296)", 1920, 1080, kNtscFilm, "2", 0, nullptr, true},
    {"720p 30.00Hz (SMPTE296)", 1280, 720, 30, "2", 24, "2224", false},
    {"720p 29.97Hz (SMPTE296)", 1280, 720, kNtsc, "2", kNtscFilm, "2224", false},
    {"720p 25.00Hz (SMPTE296)", 1280, 720, 25, "2", 0, nullptr, false},
    {"720p 24.00Hz (SMPTE296)", 1280, 720, 24, "2", 0, nullptr, false},
    {"720p 23.98Hz (SMPTE296)", 1280, 720, kNtscFilm, "2", 0, nullptr, false},
    {"2048P 30.00Hz (SMPTE372)", 2048, 1080, 30, "2", 24, "2224", false},
    {"2048P 29.97Hz (SMPTE372)", 2048, 1080, kNtsc, "2", kNtscFilm, "2224", false},
    {"2048I 60.00Hz (SMPTE372)", 2048, 1080, 30, "2", 24, "23", true},
    {"2048I 59.94Hz (SMPTE372)", 2048, 1080, kNtsc, "2", kNtscFilm, "23", true},
    {"2048P 25.00Hz (SMPTE372)", 2048, 1080, 25, "2", 0, nullptr, false},
    {"2048I 50.00Hz (SMPTE372)", 2048, 1080, 25, "2", 0, nullptr, true},
    {"2048P 24.00Hz (SMPTE372)", 2048, 1080, 24, "2", 0, nullptr, false},
    {"2048P 23.98Hz (SMPTE372)", 2048, 1080, kNtscFilm, "2", 0, nullptr, false},
    {"2048I 48.00Hz (SMPTE372)", 2048, 1080, 24, "2", 0, nullptr, true},
    {"2048I 47.96Hz (SMPTE372)", 2048, 1080, kNtscFilm, "2", 0, nullptr, true},
    {"1080PsF 25.00Hz (SMPTE274)", 1920, 1080, 25, "2", 0, nullptr, false},
    {"1080PsF 29.97Hz (SMPTE274)", 1920, 1080, kNtsc, "2", kNtscFilm, "2224", false},
    {"1080PsF 30.00Hz (SMPTE274)", 1920, 1080, 30, "2", 24, "2224", false},
    {"1080PsF 24.00Hz (SMPTE274)", 1920, 1080, 24, "2", 0, nullptr, false},
    {"1080PsF 23.98Hz (SMPTE296)", 1920, 1080, kNtscFilm, "2", 0, nullptr, false},
}};

struct DataFormat {
    const char* name;
    int code;  // the board's
    std::uint32_t bits;
    const char* logLine;
};

constexpr std::array<DataFormat, kSdiDataFormatCount> kDataFormats{{
    {"RGB 4:4:4 8-bit", 6, 8, "  R8G8B8    -> RGB444"},
    {"RGB 4:4:4 10-bit", 9, 16, "  R10G10B10 -> RGB4:4:4"},
    {"RGB 4:4:4 12-bit", 17, 16, "  R12G12B12 -> RGB4:4:4"},
    {"RGBA 4:4:4:4 8-bit", 7, 8, "  R8G8B8A8  -> RGBA4:4:4"},
    {"YCrCb 4:4:4 8-bit", 0, 8, "  R8G8B8    -> YCrCb4:4:4"},
    {"YCrCb 4:4:4 10-bit", 16, 16, "  R10G10B10 -> YCrCb4:4:4"},
    {"YCrCb 4:4:4 12-bit", 23, 16, "  R12G12B12 -> YCrCb4:4:4"},
    {"YCrCbA 4:4:4:4 8-bit", 1, 8, "  R8G8B8A8  -> YCrCbA4:4:4:4"},
    {"YCrCb 4:2:2 8-bit", 3, 8, "  R8G8B8    -> YCrCb4:2:2"},
    {"YCrCb 4:2:2 10-bit", 15, 16, "  R10G10B10 -> YCrCb4:2:2"},
    {"YCrCb 4:2:2 12-bit", 24, 16, "  R12G12B12 -> YCrCb4:2:2"},
    {"YCrCbA 4:2:2:4 8-bit", 4, 8, "  R8G8B8A8  -> YCrCbA4:2:2:4"},
    {"Dual YCrCb 4:2:2 8-bit", 13, 8, "  R8G8B8    -> YCrCb4:2:2 (dual channel)"},
}};

bool IsDataFormat(int index) {
    return index >= 0 && index < kSdiDataFormatCount;
}

}  // namespace

CKvString SdiSignalFormatName(int index) {
    if (index < 0 || index >= kSdiSignalFormatCount) return CKvString();
    return kSignalFormats[std::size_t(index)].name;
}

CKvString SdiDataFormatName(int index) {
    return IsDataFormat(index) ? CKvString(kDataFormats[std::size_t(index)].name) : CKvString();
}

bool SdiSignalFormatGeometry(int index, bool pullDown, SKvSdiSignalGeometry& geometry) {
    if (index <= 0 || index >= kSdiSignalFormatCount) return false;
    const SignalFormat& format = kSignalFormats[std::size_t(index)];
    const bool pulled = pullDown && format.pullDownRate > 0;
    geometry.width = format.width;
    geometry.height = format.height;
    geometry.rate = pulled ? format.pullDownRate : format.rate;
    geometry.cadence = pulled ? format.pullDownCadence : format.cadence;
    geometry.interlaced = format.interlaced;
    return true;
}

int SdiDataFormatCode(int index) {
    return IsDataFormat(index) ? kDataFormats[std::size_t(index)].code : -1;
}

std::uint32_t SdiDataFormatBits(int index) {
    return IsDataFormat(index) ? kDataFormats[std::size_t(index)].bits : 8;
}

int SdiDataFormatForCode(int code) {
    for (int index = 0; index < kSdiDataFormatCount; ++index)
        if (kDataFormats[std::size_t(index)].code == code) return index;
    return -1;
}

const char* SdiDataFormatLogLine(int index) {
    return IsDataFormat(index) ? kDataFormats[std::size_t(index)].logLine : "";
}
