// A loader plug-in for the tests: it "decodes" files of a text format of its own into frames of a known
// pattern, in each of the layouts a plug-in may deliver. Built as numbered module copies beside the test
// program (and as variants with missing entry points or a failing initialisation), then loaded through the
// real plug-in registry. The sources end in .cc so that the test program's own glob leaves them out.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/plugins/LoaderPlugInApi.h"

namespace {

enum class Layout { Rgb, Bgr, Rgba, Planes, YCbCr, Bayer };

struct File {
    Layout layout = Layout::Rgb;
    std::uint32_t bits = 8, width = 0, height = 0, frames = 0, units = 0;
    bool floats = false;
};

struct Frame {
    File file;
    std::uint32_t number = 0;
    std::string names[3] = {"Src.Test.Frame", "Src.Test.Settings", "Src.Test.Quality"};
    std::string values[3];
    const char* namePointers[3];
    const char* valuePointers[3];
};

std::atomic<int> g_liveFrames{0};

std::uint32_t Stride(std::uint32_t bytes, bool floats) {
    const std::uint32_t granule = floats && bytes > 0 ? 128 : 64;
    return (bytes + granule - 1) / granule * granule;
}

/// The pattern's value of channel c at (x, y): 0..255.
std::uint32_t Value(std::uint32_t frame, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return (frame * 31 + x * 11 + y * 23 + c * 67) & 255;
}

void Store(std::uint8_t* at, const File& file, std::uint32_t value) {
    if (file.bits == 8) {
        *at = static_cast<std::uint8_t>(value);
    } else if (file.bits == 16 && file.floats) {
        const auto v = static_cast<_Float16>(static_cast<float>(value) / 255.0f);
        std::memcpy(at, &v, 2);
    } else if (file.bits == 16) {
        const auto v = static_cast<std::uint16_t>(value * 257);
        std::memcpy(at, &v, 2);
    } else {
        const float v = static_cast<float>(value) / 255.0f;
        std::memcpy(at, &v, 4);
    }
}

}  // namespace

extern "C" {

bool bKvexInitialize(const char* /*modulePath*/, bool /*useAccelerator*/, std::uint64_t* acceleratorUnits) {
#ifdef KVEX_FAILING_INIT
    return false;
#endif
    const char* units = std::getenv("KVEX_TEST_UNITS");
    *acceleratorUnits = units != nullptr ? std::strtoull(units, nullptr, 10) : 0;
    return true;
}

void KvexGetFrameInfo(void* handle, KvexFrameInfo* info) {
    const auto* frame = static_cast<Frame*>(handle);
    const File& file = frame->file;
    std::memset(info, 0, sizeof *info);
    info->width = file.width;
    info->height = file.height;
    info->fullWidth = file.width * 2;  // as if decoded at half resolution
    info->fullHeight = file.height * 2;
    info->bitsPerSample = file.bits;
    info->floatSamples = file.floats;
    info->rgbOrder = file.layout != Layout::Bgr;
    info->fourChannels = file.layout == Layout::Rgba;
    info->threePlanes = file.layout == Layout::Planes;
    info->yCbCr = file.layout == Layout::YCbCr;
    info->bayer = file.layout == Layout::Bayer;
    info->bayerPattern = 3;
    info->metadataCount = 3;
    info->metadataNames = frame->namePointers;
    info->metadataValues = frame->valuePointers;
}

bool bKvexGetPixelData(void* handle, void* destination) {
    const auto* frame = static_cast<Frame*>(handle);
    const File& file = frame->file;
    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint32_t bytes = file.bits / 8;
    const std::uint32_t w = file.width, h = file.height, n = frame->number;
    switch (file.layout) {
        case Layout::Rgb:
        case Layout::Bgr: {
            const std::uint32_t stride = Stride(w * 3 * bytes, file.floats && bytes == 4);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    for (std::uint32_t c = 0; c < 3; ++c) {
                        const std::uint32_t channel = file.layout == Layout::Bgr ? 2 - c : c;
                        Store(out + y * stride + (x * 3 + c) * bytes, file, Value(n, x, y, channel));
                    }
            return true;
        }
        case Layout::Rgba: {
            const std::uint32_t stride = Stride(w * 4 * bytes, bytes == 4);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    for (std::uint32_t c = 0; c < 4; ++c)
                        Store(out + y * stride + (x * 4 + c) * bytes, file, Value(n, x, y, c));
            return true;
        }
        case Layout::Planes: {
            const std::uint32_t stride = Stride(w * bytes, bytes == 4);
            for (std::uint32_t c = 0; c < 3; ++c)
                for (std::uint32_t y = 0; y < h; ++y)
                    for (std::uint32_t x = 0; x < w; ++x)
                        Store(out + (c * h + y) * stride + x * bytes, file, Value(n, x, y, c));
            return true;
        }
        case Layout::YCbCr: {
            // Grey: Y carries the pattern's channel 0, both chroma samples the middle.
            const std::uint32_t stride = Stride(w * 6, false);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint16_t samples[3] = {static_cast<std::uint16_t>(Value(n, x, y, 0) * 257), 32768,
                                                      32768};
                    std::memcpy(out + y * stride + x * 6, samples, 6);
                }
            return true;
        }
        case Layout::Bayer: {
            // One level everywhere, so that any interpolation develops it to that grey.
            const std::uint32_t stride = Stride(w * bytes, bytes == 4);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) Store(out + y * stride + x * bytes, file, Value(n, 0, 0, 0));
            return true;
        }
    }
    return false;
}

void KvexReleaseFrame(void* handle) {
    delete static_cast<Frame*>(handle);
    --g_liveFrames;
}

/// Frames handed out and not released yet (for the tests' leak check).
int KvexTestLiveFrames() {
    return g_liveFrames.load();
}

#ifndef KVEX_REQUIRED_ONLY

/// The file is one line: "KVEXTEST layout bits width height frames units" (layout rgb, bgr, rgba, planes, ycbcr,
/// bayer; bits 8, 16, 16f, 32f or others that the host must refuse).
void* pKvexOpenFile(const char* path, std::uint32_t* units, std::uint32_t* frameCount, double* frameRate) {
    std::FILE* stream = std::fopen(path, "r");
    if (stream == nullptr) return nullptr;
    char layout[16] = {}, bits[8] = {};
    auto* file = new File;
    const int fields = std::fscanf(stream, "KVEXTEST %15s %7s %u %u %u %u", layout, bits, &file->width, &file->height,
                                   &file->frames, &file->units);
    std::fclose(stream);
    const std::string kind = layout;
    if (fields != 6) {
        delete file;
        return nullptr;
    }
    file->layout = kind == "bgr"      ? Layout::Bgr
                   : kind == "rgba"   ? Layout::Rgba
                   : kind == "planes" ? Layout::Planes
                   : kind == "ycbcr"  ? Layout::YCbCr
                   : kind == "bayer"  ? Layout::Bayer
                                      : Layout::Rgb;
    file->bits = static_cast<std::uint32_t>(std::atoi(bits));
    file->floats = std::strchr(bits, 'f') != nullptr;
    *units = file->units;
    *frameCount = file->frames;
    *frameRate = 24000.0 / 1001.0;
    return file;
}

void KvexCloseFile(void* file) {
    delete static_cast<File*>(file);
}

bool bKvexGetTimeCode(void* file, std::uint32_t frame, bool secondTrack, const char** text, bool* contiguous) {
    static thread_local char buffer[32];
    if (secondTrack || frame >= static_cast<File*>(file)->frames) return false;
    std::snprintf(buffer, sizeof buffer, "01:00:%02u:%02u", frame / 24 % 60, frame % 24);
    *text = buffer;
    *contiguous = true;
    return true;
}

void* pKvexFrameFromFile(void* file, std::uint32_t number, const char* /*unused*/, const char* quality,
                         const char* settings) {
    const auto* source = static_cast<File*>(file);
    if (number >= source->frames) return nullptr;
    auto* frame = new Frame;
    frame->file = *source;
    frame->number = number;
    frame->values[0] = std::to_string(number);
    frame->values[1] = settings != nullptr ? settings : "";
    frame->values[2] = quality != nullptr ? quality : "";
    for (int i = 0; i < 3; ++i) {
        frame->namePointers[i] = frame->names[i].c_str();
        frame->valuePointers[i] = frame->values[i].c_str();
    }
    ++g_liveFrames;
    return frame;
}

void* pKvexNewInstance(void* /*context*/) {
    return nullptr;
}

void KvexDeleteInstance(void* /*instance*/) {}

void* pKvexFrameFromData(void* /*instance*/, const void* /*data*/, std::uint64_t /*size*/, const char* /*text*/,
                         const char* /*quality*/, const char* /*settings*/) {
    return nullptr;
}

#endif
}
