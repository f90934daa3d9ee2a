#include "FormatTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/Process.h"

namespace formattest {

OptionStore::OptionStore(std::initializer_list<std::pair<std::string, std::string>> entries)
    : m_settings(&m_text, CKvString("Options"), false) {
    for (const auto& [key, value] : entries) m_settings.Set(CKvString(key), CKvString(value));
}

int RunTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = arguments;
    // ffmpeg reads keys from its standard input unless told not to; tests may run without one.
    if (command[0] == "ffmpeg") command.insert(command.begin() + 1, "-nostdin");
    platform::ChildProcess child;
    const platform::Status status = platform::SpawnProcess(command[0], command, {}, child);
    if (!status) return -1;
    const int result = platform::WaitForChild(child.pid);
    return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
}

bool HaveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::ifstream file(folder + "/" + name);
        if (file.good()) return true;
    }
    return false;
}

CKvStillImage MakePattern(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t bits,
                          std::uint32_t seed) {
    CKvStillImage image;
    if (!image.Allocate(width, height, channels, bits)) std::abort();
    const std::uint32_t max = (1u << bits) - 1;
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::uint16_t& sample : image.Samples()) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        sample = static_cast<std::uint16_t>(state % (max + 1));
    }
    auto& s = image.Samples();
    for (std::uint32_t c = 0; c < channels && c < s.size(); ++c) s[c] = 0;
    for (std::uint32_t c = 0; c < channels && channels + c < s.size(); ++c)
        s[channels + c] = static_cast<std::uint16_t>(max);
    return image;
}

std::vector<std::uint8_t> Encode(const CKvImageFileFormat& format, const CKvStillImage& image,
                                 const IKvSettings* options) {
    std::vector<std::uint8_t> bytes;
    CKvString error;
    EXPECT_TRUE(format.Encode(bytes, image, options, error)) << error.Str();
    return bytes;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

struct RawLayout {
    bool planar;
    std::uint32_t channels;
    std::uint32_t bytes;  // per sample
};

RawLayout LayoutOf(const std::string& f) {
    if (f == "gbrp10le" || f == "gbrp12le" || f == "gbrp16le") return {true, 3, 2};
    if (f == "gbrap10le" || f == "gbrap12le") return {true, 4, 2};
    if (f == "rgb48le") return {false, 3, 2};
    if (f == "rgba64le") return {false, 4, 2};
    if (f == "gray16le" || f == "gray10le" || f == "gray12le") return {false, 1, 2};
    if (f == "rgb24") return {false, 3, 1};
    if (f == "rgba") return {false, 4, 1};
    if (f == "gray") return {false, 1, 1};
    std::abort();
}

// ffmpeg's planes: G, B, R (, A).
constexpr std::uint32_t kPlaneChannel[] = {1, 2, 0, 3};

}  // namespace

std::vector<std::uint8_t> ToRaw(const CKvStillImage& image, const std::string& pixelFormat) {
    const RawLayout layout = LayoutOf(pixelFormat);
    const std::size_t pixels = std::size_t{image.Width()} * image.Height();
    std::vector<std::uint8_t> raw(pixels * layout.channels * layout.bytes);
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::uint32_t c = 0; c < layout.channels; ++c) {
            const std::uint32_t source = layout.planar ? kPlaneChannel[c] : c;
            const std::uint16_t v = image.Samples()[p * image.Channels() + source];
            const std::size_t index = layout.planar ? c * pixels + p : p * layout.channels + c;
            if (layout.bytes == 1) {
                raw[index] = static_cast<std::uint8_t>(v);
            } else {
                raw[2 * index] = static_cast<std::uint8_t>(v);
                raw[2 * index + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    return raw;
}

CKvStillImage FromRaw(std::span<const std::uint8_t> raw, const std::string& pixelFormat, std::uint32_t width,
                      std::uint32_t height, std::uint32_t bits, std::uint32_t shift) {
    const RawLayout layout = LayoutOf(pixelFormat);
    CKvStillImage image;
    if (!image.Allocate(width, height, layout.channels, bits)) std::abort();
    const std::size_t pixels = std::size_t{width} * height;
    if (raw.size() < pixels * layout.channels * layout.bytes) return CKvStillImage();
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::uint32_t c = 0; c < layout.channels; ++c) {
            const std::uint32_t target = layout.planar ? kPlaneChannel[c] : c;
            const std::size_t index = layout.planar ? c * pixels + p : p * layout.channels + c;
            const std::uint16_t v =
                layout.bytes == 1 ? raw[index] : static_cast<std::uint16_t>(raw[2 * index] | raw[2 * index + 1] << 8);
            image.Samples()[p * layout.channels + target] = static_cast<std::uint16_t>(v >> shift);
        }
    }
    return image;
}

std::size_t CountDifferences(const CKvStillImage& a, const CKvStillImage& b, std::string& first) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Channels() != b.Channels()) {
        first = "sizes differ: " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + "x" +
                std::to_string(a.Channels()) + " and " + std::to_string(b.Width()) + "x" + std::to_string(b.Height()) +
                "x" + std::to_string(b.Channels());
        return a.Samples().size() + b.Samples().size() + 1;
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.Samples().size(); ++i) {
        if (a.Samples()[i] == b.Samples()[i]) continue;
        if (count++ == 0) {
            const std::size_t pixel = i / a.Channels();
            first = "pixel (" + std::to_string(pixel % a.Width()) + ", " + std::to_string(pixel / a.Width()) +
                    ") channel " + std::to_string(i % a.Channels()) + ": " + std::to_string(a.Samples()[i]) + " vs " +
                    std::to_string(b.Samples()[i]);
        }
    }
    return count;
}

}  // namespace formattest
