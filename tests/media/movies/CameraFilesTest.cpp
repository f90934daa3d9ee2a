#include <gtest/gtest.h>

#include <random>

#include "media/movies/CineFrameLoader.h"
#include "media/movies/MovieTestSupport.h"
#include "media/movies/SivFrameLoader.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "support/Mutations.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

using movietest::Bytes;
using movietest::SyncLoad;

namespace {

/// What the mutations draw their new bytes from, half of the time.
constexpr char kCameraSyntax[] = "CI\0\1\2\x04\xff\x80SIV";

/// Raw sample of (x, stored row y) of image i, below `limit`.
std::uint32_t RawSample(std::uint32_t i, std::uint32_t x, std::uint32_t y, std::uint32_t limit) {
    return (i * 97 + x * 31 + y * 57 + 5) % limit;
}

/// A stream of `bits`-bit samples: low bits first (little-endian bit order) or high bits first.
std::string PackSamples(const std::vector<std::uint32_t>& samples, std::uint32_t bits, bool msbFirst) {
    std::string out((samples.size() * bits + 7) / 8, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (std::uint32_t b = 0; b < bits; ++b) {
            const std::size_t bit = i * bits + b;
            const bool set = msbFirst ? (samples[i] >> (bits - 1 - b)) & 1 : (samples[i] >> b) & 1;
            if (set) out[bit / 8] = static_cast<char>(out[bit / 8] | (msbFirst ? 0x80 >> (bit % 8) : 1 << (bit % 8)));
        }
    return out;
}

struct CineSpec {
    std::uint32_t width = 6, height = 4, bits = 8, images = 3;
    std::uint32_t compression = 0;  // 256 packed 10-bit
    std::uint32_t fileCompression = 2, version = 1;
    std::uint32_t sensor = 3, flip = 0, whiteBalance = 0;
    float gain1 = 1, gain2 = 1;
    std::uint32_t annotation = 8;
    std::uint32_t annotationField = 0;  // stored in place of the annotation's length; 0: its length
    std::uint32_t imageSize = 0;        // 0: what the pixels take
};

std::uint32_t CineLimit(const CineSpec& s) {
    return s.compression == 256 ? 1024 : s.bits == 8 ? 256 : 4000;
}

std::string CineImage(const CineSpec& s, std::uint32_t i) {
    Bytes rows;
    for (std::uint32_t y = 0; y < s.height; ++y) {
        std::vector<std::uint32_t> row;
        for (std::uint32_t x = 0; x < s.width; ++x) row.push_back(RawSample(i, x, y, CineLimit(s)));
        if (s.compression == 256) {
            rows.Append(PackSamples(row, 10, false));
        } else {
            const std::size_t start = rows.Size();
            for (std::uint32_t v : row) s.bits == 8 ? rows.U8(v) : rows.U16(v);
            rows.PadTo(start + (s.width * (s.bits == 8 ? 1 : 2) + 3) / 4 * 4);
        }
    }
    return rows.Str();
}

/// A CINE file laid out by hand: file header, bitmap header, setup, offsets, then each image after its
/// annotation.
std::string MakeCine(const CineSpec& s) {
    // The setup block as cameras write it: "ST", its length, and more than the 948 bytes that we read.
    const std::uint32_t setupAt = 84, setupBytes = 0x163C, offsetsAt = setupAt + setupBytes + 12;
    Bytes file;
    file.Text("CI").U16(44).U16(s.fileCompression).U16(s.version).PadTo(20).U32(s.images).U32(44).U32(setupAt);
    file.U32(offsetsAt).U32(0x80000000u).U32(1700000000);
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(CineImage(s, 0).size());
    file.U32(40)
        .U32(s.width)
        .U32(s.height)
        .U16(1)
        .U16(s.bits)
        .U32(s.compression)
        .U32(s.imageSize ? s.imageSize : imageBytes);
    file.PadTo(setupAt);
    Bytes setup;
    setup.PadTo(setupBytes)
        .PutU16(140, 0x5453)
        .PutU16(142, setupBytes)
        .PutU32(896, s.bits)
        .PutU32(760, s.flip)
        .PutU32(768, 25)
        .PutU32(792, 11)
        .PutU32(796, 2024)
        .PutU32(800, s.whiteBalance);
    setup.PutU32(804, 1)
        .PutU32(808, s.sensor)
        .PutU32(812, 7)
        .PutU32(816, static_cast<std::uint32_t>(-3))
        .PutU32(820, 90);
    setup.PutU16(8, 17).PutText(19, "grey card").PutU16(747, static_cast<std::uint16_t>(-5));
    std::uint32_t g1, g2;
    std::memcpy(&g1, &s.gain1, 4);
    std::memcpy(&g2, &s.gain2, 4);
    setup.PutU32(852, g1).PutU32(856, g2);
    file.Append(setup.Str()).PadTo(offsetsAt);
    std::uint64_t at = offsetsAt + 8ull * s.images;
    for (std::uint32_t i = 0; i < s.images; ++i) {
        file.U64(at);
        at += s.annotation + imageBytes;
    }
    for (std::uint32_t i = 0; i < s.images; ++i) {
        // The annotation: its length, then whatever the camera notes, ending with the image's size.
        file.U32(s.annotationField ? s.annotationField : s.annotation).PadTo(file.Size() + s.annotation - 8);
        file.U32(imageBytes);
        file.Append(CineImage(s, i));
    }
    return file.Str();
}

CKvRef<CKvVideoFrameLoader> OpenMovie(const std::string& path) {
    CKvRef<CKvVideoFrameLoader> loader = CreateVideoFrameLoader(CKvString(path));
    if (!loader || !loader->Open(CKvString(path), nullptr)) return nullptr;
    return loader;
}

/// The picture's grey value at (x, line from the top), in units of `full`.
double Grey(const SyncLoad& load, std::uint32_t x, std::uint32_t line, double full) {
    float rgba[4];
    load.Image()->ReadPixelRgbaF(x, line, rgba);
    return rgba[0] * full;
}

}  // namespace

TEST(CineFrameLoader, EightBitMosaicKeepsItsSamplesAndCameraSettings) {
    TempFolder folder;
    const CineSpec spec;
    const std::string path = folder.File("take.cine");
    movietest::WriteFile(path, MakeCine(spec));
    auto loader = OpenMovie(path);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->GetFrameCount(), 3u);
    EXPECT_EQ(loader->GetFrameRate(), 25.0);

    SyncLoad load(*loader, CKvString("Video::" + path + "::2"));
    ASSERT_NE(load.Image(), nullptr) << load.entry.GetError().GetText();
    EXPECT_TRUE(load.Image()->Attributes().isBayer);
    EXPECT_EQ(load.Image()->Attributes().bayerPattern, EBayerPattern::Gbrg);  // sensor layout 3
    for (std::uint32_t line = 0; line < spec.height; ++line)
        for (std::uint32_t x = 0; x < spec.width; ++x)
            ASSERT_NEAR(Grey(load, x, line, 255), RawSample(2, x, spec.height - 1 - line, 256), 1e-3)
                << x << "," << line;
    // Trigger 1700000000.5 s less one hour of time zone: 21:13:20 and half a second at 25 fps.
    EXPECT_EQ(load.Property("Src.TimeCode"), "21:13:20:15");
    EXPECT_EQ(load.Property("Src.FileFormat"), "Cine");
    EXPECT_EQ(load.Property("Src.Notes"), "grey card");
    EXPECT_EQ(load.Property("Src.Saturation"), "-5");
    EXPECT_EQ(load.Property("Src.Contrast"), "-3");
    EXPECT_EQ(load.Property("Src.AspectRatio"), "17");
    EXPECT_EQ(load.Property("Src.CameraModel"), "11");

    std::vector<CKvTimeCode> codes;
    ASSERT_TRUE(ReadCineTimeCodes(CKvString(path), codes));
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0].Format(0), "21:13:20:13");
}

TEST(CineFrameLoader, FlippedSixteenBitRowsAreBalancedPerBayerCell) {
    TempFolder folder;
    const CineSpec spec{.bits = 16, .sensor = 4, .flip = 1, .whiteBalance = 700, .gain1 = 2.0f, .gain2 = 0.5f};
    const std::string path = folder.File("flip.cine");
    movietest::WriteFile(path, MakeCine(spec));
    auto loader = OpenMovie(path);
    ASSERT_TRUE(loader);
    SyncLoad load(*loader, CKvString("Video::" + path + "::1"), EDepthKind::Max16f);
    ASSERT_NE(load.Image(), nullptr) << load.entry.GetError().GetText();
    // Sensor layout 4 flipped: the pattern of layout 3; the flip stores rows from the top down. White balance
    // on stored row parity: even rows (1, g2), odd rows (g1, 1), for the pattern and flip of this file.
    EXPECT_EQ(load.Image()->Attributes().bayerPattern, EBayerPattern::Gbrg);
    for (std::uint32_t line = 0; line < spec.height; ++line)
        for (std::uint32_t x = 0; x < spec.width; ++x) {
            const std::uint32_t row = line;
            const double scale = row % 2 == 0 ? (x % 2 == 0 ? 1.0 : 0.5) : (x % 2 == 0 ? 2.0 : 1.0);
            ASSERT_NEAR(Grey(load, x, line, 16383), RawSample(1, x, row, 4000) * scale, 0.6) << x << "," << line;
        }
}

TEST(CineFrameLoader, PackedSamplesAreLinearisedAndDevelopedOnRequest) {
    TempFolder folder;
    const CineSpec spec{.width = 8, .compression = 256};
    const std::string path = folder.File("packed.cine");
    movietest::WriteFile(path, MakeCine(spec));
    auto loader = OpenMovie(path);
    ASSERT_TRUE(loader);
    SyncLoad raw(*loader, CKvString("Video::" + path + "::0"), EDepthKind::Max16f);
    ASSERT_NE(raw.Image(), nullptr) << raw.entry.GetError().GetText();
    // Packed images are stored from the top down; each sample goes through the camera's curve.
    auto linear = [](std::uint32_t v) {
        double x = (static_cast<double>(v) - 64) / 960;
        x = x <= 0 ? 0 : x <= 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1 / 0.45);
        return std::min(std::floor(x * 1023), 1023.0);
    };
    for (std::uint32_t line = 0; line < spec.height; ++line)
        for (std::uint32_t x = 0; x < spec.width; ++x)
            ASSERT_NEAR(Grey(raw, x, line, 1023), linear(RawSample(0, x, line, 1024)), 0.1) << x << "," << line;

    SyncLoad developed(*loader, CKvString("Video::" + path + "::0::RGBOnly"), EDepthKind::Float32);
    ASSERT_NE(developed.Image(), nullptr) << developed.entry.GetError().GetText();
    EXPECT_FALSE(developed.Image()->Attributes().isBayer);
    EXPECT_TRUE(developed.Image()->HasAlpha());
    // A frame shown at another size is developed here whatever the key allows.
    SyncLoad smaller(*loader, CKvString("Video::" + path + "::0::AnyCS"), EDepthKind::Max16f, CKvString("W50% H50%"));
    ASSERT_NE(smaller.Image(), nullptr) << smaller.entry.GetError().GetText();
    EXPECT_FALSE(smaller.Image()->Attributes().isBayer);
    EXPECT_EQ(smaller.Image()->GetWidth(), spec.width / 2);

    // A draft at a reduced quality develops at half size and says what the source's size is.
    SyncLoad draft(*loader, CKvString("Video::" + path + "::0::RGBOnly"), EDepthKind::Max16f, CKvString(), true, 1);
    ASSERT_NE(draft.Image(), nullptr) << draft.entry.GetError().GetText();
    EXPECT_EQ(draft.Image()->GetWidth(), spec.width / 2);
    EXPECT_EQ(draft.Image()->Attributes().fullWidth, spec.width);
    EXPECT_EQ(draft.Image()->Attributes().fullHeight, spec.height);
}

TEST(CineFrameLoader, RefusesHeadersItCannotReadAndShortRecords) {
    TempFolder folder;
    const struct {
        const char* what;
        CineSpec spec;
    } refused[] = {
        {"file compression 1", {.fileCompression = 1}},
        {"version 2", {.version = 2}},
        {"packed image size too small", {.compression = 256, .imageSize = 20}},
        {"sensor layout 2", {.sensor = 2}},
        {"bitmap compression 1", {.compression = 1}},
    };
    for (const auto& [what, spec] : refused) {
        const std::string path = folder.File(std::string(what) + ".cine");
        movietest::WriteFile(path, MakeCine(spec));
        EXPECT_FALSE(OpenMovie(path)) << what;
    }
    // A truncated last record still reads, and then does not decode; an annotation longer than its record
    // is refused rather than read past.
    const std::string cut = folder.File("cut.cine");
    std::string bytes = MakeCine({});
    movietest::WriteFile(cut, bytes.substr(0, bytes.size() - 5));
    auto loader = OpenMovie(cut);
    ASSERT_TRUE(loader);
    SyncLoad last(*loader, CKvString("Video::" + cut + "::2"));
    EXPECT_EQ(last.entry.GetError(), "Error decoding file") << last.entry.GetError().GetText();
    const std::string annotated = folder.File("annotation.cine");
    movietest::WriteFile(annotated, MakeCine({.annotationField = 0x7FFFFFF0}));
    auto second = OpenMovie(annotated);
    ASSERT_TRUE(second);
    SyncLoad broken(*second, CKvString("Video::" + annotated + "::0"));
    EXPECT_EQ(broken.entry.GetError(), "Error decoding file");
}

TEST(CineFrameLoader, FfmpegReadsTheFixtureAsWeDo) {
    if (Shell("ffprobe -version").empty()) GTEST_SKIP() << "ffprobe is not installed";
    TempFolder folder;
    const struct {
        CineSpec spec;
        const char* probe;
        const char* rawFormat;
    } cases[] = {
        {{.width = 8, .height = 6, .images = 4}, "8,6,bayer_gbrg8\n", "bayer_gbrg8"},
        {{.width = 8, .height = 6, .images = 2, .sensor = 3, .flip = 1}, "8,6,bayer_gbrg8\n", "bayer_gbrg8"},
    };
    int index = 0;
    for (const auto& [spec, expected, rawFormat] : cases) {
        const std::string path = folder.File("probe" + std::to_string(index++) + ".cine");
        movietest::WriteFile(path, MakeCine(spec));
        EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=width,height,pix_fmt -of csv=p=0 '" + path + "'"),
                  expected);
        // ffmpeg's own reading of the mosaic, top line first, against ours in the file's native form.
        const std::string raw =
            Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt " + std::string(rawFormat) + " -");
        ASSERT_EQ(raw.size(), std::size_t{spec.width} * spec.height * spec.images) << path;
        auto loader = OpenMovie(path);
        ASSERT_TRUE(loader);
        for (std::uint32_t f = 0; f < spec.images; ++f) {
            SyncLoad load(*loader, CKvString("Video::" + path + "::" + std::to_string(f)));
            ASSERT_NE(load.Image(), nullptr);
            for (std::uint32_t line = 0; line < spec.height; ++line)
                for (std::uint32_t x = 0; x < spec.width; ++x)
                    ASSERT_NEAR(Grey(load, x, line, 255),
                                static_cast<std::uint8_t>(raw[(f * spec.height + line) * spec.width + x]), 1e-3)
                        << path << " frame " << f << " at " << x << "," << line;
        }
    }
}

namespace {

struct SivSpec {
    std::uint32_t width = 8, height = 4, bits = 12, images = 2;
    bool stereo = false, noBayer = false;
    std::uint32_t sceneLetter = 2;
};

std::uint32_t SivLimit(const SivSpec& s) {
    return s.bits == 10 ? 1024 : 4096;
}

std::string MakeSiv(const SivSpec& s) {
    const std::uint32_t rowWords = s.bits == 10 ? 5 * ((s.width + 15) / 16) : (3 * s.width + 7) / 8;
    const std::uint32_t record = rowWords * 4 * s.height + 32;
    Bytes file;
    file.Text("SIV").U8(0).U32((s.bits == 10 ? 1 : 0) | (s.stereo ? 2 : 0) | (s.noBayer ? 4 : 0));
    file.U32(s.images).U32(record).U16(s.width).U16(s.height).U32(3).U32(25 * 65536 + 32768).U32(25);
    file.U32(10).U32(59).U32(58).U32(20);
    file.PutText(80, "warm.look").PutU32(128, 100).PutU32(136, 12).PutU32(140, 4).PutU32(144, 9);
    file.PutU32(148, s.sceneLetter).PutText(152, "Ada").PutText(152 + 128 * 6, "windy");
    file.PadTo(1548);
    file.PutText(1304, "\x01").PutU32(1324, 180).PutU32(1328, 6).PutText(1336, "\x02").PutText(1352, "fw 1.2");
    file.PadTo(100 + 65536);
    for (std::uint32_t i = 0; i < s.images; ++i) {
        std::vector<std::uint32_t> samples;
        for (std::uint32_t y = 0; y < s.height; ++y)
            for (std::uint32_t x = 0; x < s.width; ++x) samples.push_back(RawSample(i, x, y, SivLimit(s)));
        file.Append(PackSamples(samples, s.bits, true)).PadTo(100 + 65536 + record * (i + 1));
    }
    return file.Str();
}

}  // namespace

TEST(SivFrameLoader, PackedRowsFromTheBottomWithTheCameraSettings) {
    TempFolder folder;
    for (std::uint32_t bits : {10u, 12u}) {
        const SivSpec spec{.width = 16, .bits = bits};
        const std::string path = folder.File("shot" + std::to_string(bits) + ".siv");
        movietest::WriteFile(path, MakeSiv(spec));
        auto loader = OpenMovie(path);
        ASSERT_TRUE(loader) << bits;
        EXPECT_EQ(loader->GetFrameRate(), 25.5);
        EXPECT_EQ(loader->GetCompression(), 0);
        SyncLoad load(*loader, CKvString("Video::" + path + "::1"), EDepthKind::Max16f);
        ASSERT_NE(load.Image(), nullptr) << load.entry.GetError().GetText();
        EXPECT_EQ(load.Image()->Attributes().bayerPattern, EBayerPattern::Rggb);
        const double full = (1 << bits) - 1;
        for (std::uint32_t line = 0; line < spec.height; ++line)
            for (std::uint32_t x = 0; x < spec.width; ++x)
                ASSERT_NEAR(Grey(load, x, line, full), RawSample(1, x, spec.height - 1 - line, SivLimit(spec)), 0.1)
                    << bits << ": " << x << "," << line;
        EXPECT_EQ(load.Property("Src.FileFormat"), "SIV");
        EXPECT_EQ(load.Property("Src.Scene"), "12B");
        EXPECT_EQ(load.Property("Src.Take"), "9");
        EXPECT_EQ(load.Property("Src.LookFile"), "warm.look");
        EXPECT_EQ(load.Property("Src.Director"), "Ada");
        EXPECT_EQ(load.Property("Src.Notes"), "windy");
        EXPECT_EQ(load.Property("Src.CircleTake"), "1");
        EXPECT_EQ(load.Property("Src.StereoMirrorLeftY"), "1");
        EXPECT_EQ(load.Property("Src.StereoMirrorLeftX"), "0");
        EXPECT_EQ(load.Property("Src.CameraFirmware"), "fw 1.2");
    }
}

TEST(SivFrameLoader, StereoPairsWidthsAndTimeCodes) {
    TempFolder folder;
    const std::string stereo = folder.File("pair.siv");
    movietest::WriteFile(stereo, MakeSiv({.images = 7, .stereo = true, .sceneLetter = 0}));
    auto loader = OpenMovie(stereo);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->GetFrameCount(), 3u);
    EXPECT_EQ(loader->GetCompression(), 5);
    SyncLoad right(*loader, CKvString("Video::" + stereo + "::2::R"), EDepthKind::Max16f);
    ASSERT_NE(right.Image(), nullptr);
    EXPECT_NEAR(Grey(right, 3, 0, 4095), RawSample(5, 3, 3, 4096), 0.1);  // image 5, stored last row on top
    EXPECT_EQ(right.Property("Src.Scene"), "12");
    SyncLoad past(*loader, CKvString("Video::" + stereo + "::3::R"));
    EXPECT_EQ(past.entry.GetError(), "Frame index out of range");

    const struct {
        std::uint32_t width, bits;
        bool opens;
    } widths[] = {{1922, 10, false}, {1922, 12, true}, {1920, 10, true}, {1920, 12, true}};
    for (const auto& [width, bits, opens] : widths) {
        const std::string path = folder.File("w" + std::to_string(width) + "_" + std::to_string(bits) + ".siv");
        movietest::WriteFile(path, MakeSiv({.width = width, .height = 1, .bits = bits, .images = 1}));
        EXPECT_EQ(static_cast<bool>(OpenMovie(path)), opens) << width << " " << bits;
    }

    std::vector<CKvTimeCode> codes;
    ASSERT_TRUE(ReadSivTimeCodes(CKvString(stereo), codes));
    ASSERT_EQ(codes.size(), 7u);  // one per image
    EXPECT_EQ(codes[0].Format(0), "10:59:58:20");
    EXPECT_EQ(codes[6].Format(0), "10:59:59:01");
}

TEST(CameraFiles, MutatedFilesNeverCrash) {
    TempFolder folder;
    const std::string cine[] = {MakeCine({}), MakeCine({.width = 8, .compression = 256}), MakeCine({.bits = 16})};
    const std::string siv[] = {MakeSiv({}), MakeSiv({.bits = 10, .stereo = true})};
    std::mt19937 random(11);
    int opened = 0;
    for (int i = 0; i < 300; ++i) {
        const bool isCine = i % 2 == 0;
        const std::string path = folder.File(isCine ? "m.cine" : "m.siv");
        // Mutations near the start reach the headers; the SIV header lies in its first 1548 bytes.
        const std::string& original = isCine ? cine[i % 3] : siv[i % 2];
        std::string bytes = original.substr(0, isCine ? original.size() : 1548);
        bytes = Mutated(bytes, random, std::string_view(kCameraSyntax, sizeof kCameraSyntax - 1));
        if (!isCine) bytes += original.substr(1548);
        movietest::WriteFile(path, bytes);
        auto loader = OpenMovie(path);
        std::vector<CKvTimeCode> codes;
        (void)(isCine ? ReadCineTimeCodes(CKvString(path), codes) : ReadSivTimeCodes(CKvString(path), codes));
        if (!loader) continue;
        ++opened;
        for (std::uint32_t f = 0; f < std::min(loader->GetFrameCount(), 3u); ++f) {
            SyncLoad raw(*loader, CKvString("Video::" + path + "::" + std::to_string(f)));
            SyncLoad developed(*loader, CKvString("Video::" + path + "::" + std::to_string(f) + "::R::RGBOnly"),
                               EDepthKind::Float32);
        }
    }
    EXPECT_GT(opened, 0);
}
