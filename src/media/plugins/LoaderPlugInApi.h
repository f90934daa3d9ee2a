#pragma once

// The entry points of a loader plug-in: a shared library that decodes a camera format for us. Handles are
// opaque pointers that the plug-in owns; texts are NUL-terminated 8-bit strings. The names and records are fixed:
// plug-ins built elsewhere export exactly these.

#include <cstdint>

/// What `KvexGetFrameInfo` tells about a decoded frame (56 bytes).
struct KvexFrameInfo {
    std::uint32_t width;  ///< of the delivered pixels
    std::uint32_t height;
    std::uint32_t fullWidth;  ///< of the source picture
    std::uint32_t fullHeight;
    std::uint32_t bitsPerSample;  ///< 8, 16 or 32
    std::uint8_t rgbOrder;        ///< samples in red-green-blue order; else blue-green-red
    std::uint8_t floatSamples;    ///< 16 bits: half floats; 32 bits: floats
    std::uint8_t fourChannels;    ///< four samples per pixel, interleaved
    std::uint8_t threePlanes;     ///< three separate planes, red, green, blue
    std::uint8_t yCbCr;           ///< three 16-bit samples a pixel, Y, Cb, Cr
    std::uint8_t bayer;           ///< raw sensor samples with a Bayer pattern
    std::uint8_t reserved[2];
    std::uint32_t bayerPattern;  ///< 1 GBRG, 2 BGGR, 3 RGGB, 4 GRBG
    std::uint32_t dataValue;     ///< handed out by the in-memory information query
    std::uint32_t metadataCount;
    const char* const* metadataNames;
    const char* const* metadataValues;
};
static_assert(sizeof(KvexFrameInfo) == 56);

extern "C" {
// Required.
using KvexInitializeFn = bool (*)(const char* modulePath, bool useAccelerator, std::uint64_t* acceleratorUnits);
using KvexGetFrameInfoFn = void (*)(void* frame, KvexFrameInfo* info);
/// Writes the pixels into `destination`, laid out as the frame's information says (see `CKvLoaderPlugIn`).
using KvexGetPixelDataFn = bool (*)(void* frame, void* destination);
using KvexReleaseFrameFn = void (*)(void* frame);
// The file API.
using KvexOpenFileFn = void* (*)(const char* path, std::uint32_t* units, std::uint32_t* frameCount, double* frameRate);
using KvexCloseFileFn = void (*)(void* file);
using KvexGetTimeCodeFn = bool (*)(void* file, std::uint32_t frame, bool secondTrack, const char** text,
                                   bool* contiguous);
using KvexFrameFromFileFn = void* (*)(void* file, std::uint32_t frame, const char* unused, const char* quality,
                                      const char* settings);
// The data API.
using KvexNewInstanceFn = void* (*)(void* context);
using KvexDeleteInstanceFn = void (*)(void* instance);
using KvexFrameFromDataFn = void* (*)(void* instance, const void* data, std::uint64_t size, const char* text,
                                      const char* quality, const char* settings);
}
