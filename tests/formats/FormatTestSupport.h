#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/settings/Settings.h"
#include "formats/ImageFileFormat.h"
#include "formats/StillImage.h"

namespace formattest {

/// A settings store in memory holding the given options.
class OptionStore {
public:
    OptionStore(std::initializer_list<std::pair<std::string, std::string>> entries);
    [[nodiscard]] const IKvSettings* Get() const { return &m_settings; }
    operator const IKvSettings*() const { return &m_settings; }

private:
    CKvString m_text;
    CKvSettings m_settings;
};

/// Runs an outside program (ffmpeg, oiiotool) with an argument vector and waits; its exit status.
int RunTool(const std::vector<std::string>& arguments);
[[nodiscard]] bool HaveTool(const std::string& name);

/// A picture whose samples come from a fixed hash, with 0 and the largest value in its first pixels, so
/// that a wrong shift, byte order or line stride shows.
[[nodiscard]] CKvStillImage MakePattern(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                        std::uint32_t bits, std::uint32_t seed = 1);

/// The file's bytes as the format encodes the picture; a failure fails the test with the format's message.
[[nodiscard]] std::vector<std::uint8_t> Encode(const CKvImageFileFormat& format, const CKvStillImage& image,
                                               const IKvSettings* options = nullptr);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);

/// ffmpeg's raw layouts: "gbrp10le", "gbrp12le", "gbrap10le", "rgb48le", "rgba64le", "gray16le", "rgb24",
/// "rgba", "gray". Little-endian words; planar layouts in ffmpeg's plane order (G, B, R, A).
[[nodiscard]] std::vector<std::uint8_t> ToRaw(const CKvStillImage& image, const std::string& pixelFormat);
/// The reverse, for a picture of the given size; `shift` drops low bits of each sample (16-bit output of a
/// 10-bit file).
[[nodiscard]] CKvStillImage FromRaw(std::span<const std::uint8_t> raw, const std::string& pixelFormat,
                                    std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                                    std::uint32_t shift = 0);

/// Count of samples that differ, with the first difference described in `first`.
[[nodiscard]] std::size_t CountDifferences(const CKvStillImage& a, const CKvStillImage& b, std::string& first);

}  // namespace formattest
