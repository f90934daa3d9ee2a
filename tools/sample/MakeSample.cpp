// make_sample FOLDER [--frames N] [--fps N] [--start N] [--size WxH]
//
// Writes FOLDER/sample.<start>.dpx … as 10-bit RGB DPX with time codes from 01:00:00:00, and FOLDER/sample.wav,
// 48 kHz stereo, as long as the pictures: a quiet chord with a click on every flash frame.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "SampleScene.h"
#include "WaveWriter.h"
#include "formats/DpxFormat.h"

namespace {

struct SOptions {
    std::string folder;
    SSampleScene scene;
    std::uint32_t fps = 24;
    std::uint32_t start = 1001;
};

bool ParseNumber(std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseArguments(int argc, char** argv, SOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--frames" && hasValue) {
            if (!ParseNumber(argv[++i], options.scene.frameCount) || options.scene.frameCount == 0) return false;
        } else if (argument == "--fps" && hasValue) {
            if (!ParseNumber(argv[++i], options.fps) || options.fps == 0 || options.fps > 120) return false;
        } else if (argument == "--start" && hasValue) {
            if (!ParseNumber(argv[++i], options.start) || options.start > 999999 - 100000) return false;
        } else if (argument == "--size" && hasValue) {
            const std::string_view size = argv[++i];
            const std::size_t cross = size.find('x');
            if (cross == std::string_view::npos || !ParseNumber(size.substr(0, cross), options.scene.width) ||
                !ParseNumber(size.substr(cross + 1), options.scene.height) || options.scene.width < 320 ||
                options.scene.height < 240 || options.scene.width > 8192 || options.scene.height > 8192) {
                return false;
            }
        } else if (options.folder.empty() && !argument.starts_with("--")) {
            options.folder = argument;
        } else {
            return false;
        }
    }
    options.scene.flashEvery = options.fps;
    return !options.folder.empty();
}

std::string TimeCodeText(std::uint32_t frame, std::uint32_t fps) {
    const std::uint32_t hours = 1 + frame / (fps * 3600), minutes = frame / (fps * 60) % 60, seconds = frame / fps % 60,
                        frames = frame % fps;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", hours % 24, minutes, seconds, frames);
    return text;
}

void RenderRows(const SSampleScene& scene, std::uint32_t index, std::uint32_t number, CKvStillImage& image,
                std::uint32_t firstRow, std::uint32_t rowStep) {
    for (std::uint32_t y = firstRow; y < scene.height; y += rowStep) {
        std::uint16_t* row = image.Row(y);
        for (std::uint32_t x = 0; x < scene.width; ++x) {
            float rgb[3];
            scene.Shade(index, number, x, y, rgb);
            for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<std::uint16_t>(std::lround(rgb[c] * 1023.0f));
        }
    }
}

bool WriteSound(const SOptions& options, std::string& error) {
    constexpr std::uint32_t kRate = 48000;
    const std::uint64_t length = std::uint64_t{options.scene.frameCount} * kRate / options.fps;
    const std::uint64_t samplesPerFlash = std::uint64_t{options.scene.flashEvery} * kRate / options.fps;
    std::vector<std::int16_t> samples;
    samples.reserve(length * 2);
    constexpr double kTwoPi = 6.283185307179586;
    for (std::uint64_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double left = 0.06 * (std::sin(kTwoPi * 220.0 * t) + std::sin(kTwoPi * 261.63 * t)) *
                      (0.8 + 0.2 * std::sin(kTwoPi * 0.5 * t));
        double right = 0.06 * (std::sin(kTwoPi * 329.63 * t) + std::sin(kTwoPi * 220.0 * t)) *
                       (0.8 + 0.2 * std::cos(kTwoPi * 0.5 * t));
        // A 10 ms click of 1 kHz at the start of every flash frame.
        const std::uint64_t sinceFlash = samplesPerFlash ? i % samplesPerFlash : i;
        if (sinceFlash < kRate / 100) {
            const double click = 0.5 * std::sin(kTwoPi * 1000.0 * sinceFlash / kRate);
            left += click, right += click;
        }
        samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(left, -1.0, 1.0) * 32767)));
        samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(right, -1.0, 1.0) * 32767)));
    }
    return WriteWaveFile(options.folder + "/sample.wav", samples, 2, kRate, error);
}

}  // namespace

int main(int argc, char** argv) {
    SOptions options;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr, "usage: make_sample FOLDER [--frames N] [--fps N] [--start N] [--size WxH]\n");
        return 2;
    }
    const CKvDpxFormat dpx;
    const std::uint32_t threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (std::uint32_t index = 0; index < options.scene.frameCount; ++index) {
        const std::uint32_t number = options.start + index;
        CKvStillImage image;
        if (!image.Allocate(options.scene.width, options.scene.height, 3, 10)) {
            std::fprintf(stderr, "make_sample: the picture is too large\n");
            return 1;
        }
        std::vector<std::jthread> workers;
        for (std::uint32_t t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] { RenderRows(options.scene, index, number, image, t, threads); });
        }
        workers.clear();
        image.SetProperty("Src.TimeCode", CKvString(TimeCodeText(index, options.fps)));
        char name[32];
        std::snprintf(name, sizeof name, "/sample.%04u.dpx", number);
        CKvString error;
        if (!dpx.WriteFile(CKvString(options.folder + name), image, nullptr, error)) {
            std::fprintf(stderr, "make_sample: %s%s: %s\n", options.folder.c_str(), name, error.GetText());
            return 1;
        }
    }
    std::string error;
    if (!WriteSound(options, error)) {
        std::fprintf(stderr, "make_sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
