// Our cube lookup beside ffmpeg's lut3d filter (trilinear) on the same LUT files and the same float picture.

#include "LutFileTestSupport.h"

#include "platform/Process.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <random>

using namespace luttest;

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

bool RunFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::ChildProcess child;
    if (!platform::SpawnProcess("ffmpeg", argv, {}, child)) return false;
    const int status = platform::WaitForChild(child.pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Pixels spread over the cube and beyond it, with its corners, its nodes and both domain ends among them.
std::vector<float> TestPicture(float min, float max, std::uint32_t nodes) {
    std::mt19937 random(20261228);
    std::uniform_real_distribution<float> spread(min - 0.15f * (max - min), max + 0.15f * (max - min));
    std::vector<float> rgba(4 * kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        for (int c = 0; c < 3; ++c) rgba[4 * i + c] = spread(random);
        rgba[4 * i + 3] = 1;
    }
    for (std::uint32_t k = 0; k < nodes; ++k) {
        const float node = min + (max - min) * float(k) / float(nodes - 1);
        for (int c = 0; c < 3; ++c) rgba[4 * k + c] = node;
        rgba[4 * (nodes + k)] = node, rgba[4 * (nodes + k) + 1] = max, rgba[4 * (nodes + k) + 2] = min;
    }
    return rgba;
}

// ffmpeg's planar float layout: planes G, B, R.
std::string ToPlanar(const std::vector<float>& rgba) {
    const std::size_t pixels = rgba.size() / 4;
    std::vector<float> planes(3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        planes[i] = rgba[4 * i + 1];
        planes[pixels + i] = rgba[4 * i + 2];
        planes[2 * pixels + i] = rgba[4 * i];
    }
    return std::string(reinterpret_cast<const char*>(planes.data()), planes.size() * sizeof(float));
}

std::vector<float> FromPlanar(const std::string& bytes) {
    const std::size_t pixels = bytes.size() / 12;
    std::vector<float> planes(3 * pixels);
    std::memcpy(planes.data(), bytes.data(), planes.size() * sizeof(float));
    std::vector<float> rgba(4 * pixels, 1.0f);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[4 * i + 1] = planes[i];
        rgba[4 * i + 2] = planes[pixels + i];
        rgba[4 * i] = planes[2 * pixels + i];
    }
    return rgba;
}

// Applies the LUT file with ffmpeg to the picture.
std::vector<float> FfmpegLut(const TempFolder& folder, const std::string& lutName, const std::vector<float>& picture) {
    folder.WriteFile("in.raw", ToPlanar(picture));
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    EXPECT_TRUE(RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "gbrpf32le", "-s", size, "-i", folder.File("in.raw"), "-vf",
                           "lut3d=file=" + folder.File(lutName) + ":interp=trilinear", "-f", "rawvideo", "-pix_fmt",
                           "gbrpf32le", folder.File("out.raw")}));
    return FromPlanar(folder.ReadFile("out.raw"));
}

// Entries that differ on every channel and axis in no pattern, so that a swapped axis or channel shows.
std::array<float, 3> Scrambled(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    std::uint32_t h = r * 73856093u ^ g * 19349663u ^ b * 83492791u;
    std::array<float, 3> e{};
    for (float& v : e) {
        h = h * 1664525u + 1013904223u;
        v = float(h >> 8) / float(1 << 24);
    }
    return e;
}

// ffmpeg clamps every channel into the domain before the lookup; less than one cell below the minimum our lookup
// extrapolates from the first cell instead (the GL and processor fetches clamp too). The clamped input is
// therefore what both must agree on, and beyond that band the clamp changes nothing of ours.
void ExpectSameAsFfmpeg(const CKvLut& lut, std::vector<float> picture, const std::vector<float>& theirs,
                        float theirScale, float tolerance) {
    ASSERT_EQ(theirs.size(), picture.size());
    std::vector<float> ours = picture, clamped = picture;
    const float cell = (lut.GetDomainMax()[0] - lut.GetDomainMin()[0]) / float(lut.GetSize() - 1);
    std::size_t extrapolated = 0;
    for (std::size_t i = 0; i < picture.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            clamped[i + c] = std::clamp(picture[i + c], lut.GetDomainMin()[c], lut.GetDomainMax()[c]);
            if (picture[i + c] < lut.GetDomainMin()[c] && picture[i + c] > lut.GetDomainMin()[c] - cell) ++extrapolated;
        }
    lut.ApplyToPixels(ours.data(), ours.size() / 4);
    lut.ApplyToPixels(clamped.data(), clamped.size() / 4);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        bool inBand = false;
        for (int c = 0; c < 3; ++c) {
            ASSERT_NEAR(clamped[i + c], theirs[i + c] * theirScale, tolerance)
                << "pixel " << i / 4 << " channel " << c << " in " << picture[i] << " " << picture[i + 1] << " "
                << picture[i + 2];
            inBand =
                inBand || (picture[i + c] < lut.GetDomainMin()[c] && picture[i + c] > lut.GetDomainMin()[c] - cell);
        }
        if (!inBand)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(ours[i + c], clamped[i + c]) << "pixel " << i / 4;
        else
            differing += ours[i] != clamped[i] || ours[i + 1] != clamped[i + 1] || ours[i + 2] != clamped[i + 2];
    }
    EXPECT_GT(extrapolated, 0u);  // the picture reaches into the band
    EXPECT_GT(differing, 0u);
}

}  // namespace

TEST(LutFfmpegInterop, CubeTextAgreesWithLut3d) {
    TempFolder folder;
    const std::uint32_t n = 17;
    std::string text = "# scrambled\nLUT_3D_SIZE 17\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1.5 1.5 1.5\n";
    char line[96];
    for (std::uint32_t b = 0; b < n; ++b)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t r = 0; r < n; ++r) {
                const auto e = Scrambled(r, g, b);
                std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", e[0], e[1], e[2]);
                text += line;
            }
    folder.WriteFile("scrambled.cube", text);
    CKvLut lut;
    const Result result = Read(lut, text);
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<float> picture = TestPicture(0, 1.5f, n);
    ExpectSameAsFfmpeg(lut, picture, FfmpegLut(folder, "scrambled.cube", picture), 1.0f, 2e-6f);
}

TEST(LutFfmpegInterop, ThreeDlMeshAgreesWithLut3d) {
    TempFolder folder;
    const std::uint32_t n = 17;
    std::string text = "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n";
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t b = 0; b < n; ++b) {
                const auto e = Scrambled(r, g, b);
                for (int c = 0; c < 3; ++c) text += std::to_string(std::uint32_t(e[c] * 4095)) + (c < 2 ? " " : "\n");
            }
    text += "4095 4095 4095\n";  // some writers repeat the white point after the mesh; it is not an entry
    folder.WriteFile("scrambled.3dl", text);
    CKvLut lut;
    const Result result = Read(lut, text);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(lut.GetNext(), nullptr);
    // 12-bit codes: we read 4095 as white; ffmpeg divides by 4096 instead.
    const std::vector<float> picture = TestPicture(0, 1, n);
    ExpectSameAsFfmpeg(lut, picture, FfmpegLut(folder, "scrambled.3dl", picture), 4096.0f / 4095.0f, 2e-6f);
}
