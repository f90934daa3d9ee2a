// OpenEXR, TIFF, PNG, JPEG and GIF files that ffmpeg and oiiotool wrote, read here; ours, read by them.
#include <gtest/gtest.h>

#include <Imath/half.h>

#include <cmath>
#include <cstring>

#include "FormatTestSupport.h"
#include "core/Error.h"
#include "formats/GifFormat.h"
#include "formats/ImageFileIO.h"
#include "formats/JpegFormat.h"
#include "formats/OpenExrFormat.h"
#include "formats/PngFormat.h"
#include "formats/TextCase.h"
#include "formats/TiffFormat.h"
#include "support/TempFolder.h"

using namespace formattest;

namespace {

// Odd sizes, so that a line stride or a block edge that is off shows.
constexpr std::uint32_t kWidth = 37;
constexpr std::uint32_t kHeight = 23;

std::string Size(std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::unique_ptr<CKvStillImage> ReadWith(const CKvImageFileFormat& format, const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    EXPECT_TRUE(format.Probe(bytes, path)) << path;
    return format.Read(bytes, CKvString(path));
}

/// The picture's samples as floats, whatever their type (halves widen exactly).
std::vector<float> FloatsOf(const CKvStillImage& image) {
    std::vector<float> values(image.RowSamples() * image.Height());
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        for (std::size_t i = 0; i < image.RowSamples(); ++i) {
            float v;
            if (image.SampleType() == EStillSampleType::Float) {
                v = image.FloatRow(y)[i];
            } else {
                Imath::half h;
                h.setBits(image.Row(y)[i]);
                v = h;
            }
            values[y * image.RowSamples() + i] = v;
        }
    }
    return values;
}

/// ffmpeg's planar float layouts (gbrpf32le, gbrapf32le, grayf32le) from and to interleaved samples.
std::vector<std::uint8_t> ToPlanarFloat(const std::vector<float>& samples, std::uint32_t channels) {
    constexpr std::uint32_t kPlane[] = {1, 2, 0, 3};
    const std::size_t pixels = samples.size() / channels;
    std::vector<std::uint8_t> raw(samples.size() * 4);
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float v = samples[p * channels + (channels == 1 ? 0 : kPlane[c])];
            std::memcpy(raw.data() + 4 * (c * pixels + p), &v, 4);
        }
    }
    return raw;
}

std::vector<float> FromPlanarFloat(const std::vector<std::uint8_t>& raw, std::uint32_t channels) {
    constexpr std::uint32_t kPlane[] = {1, 2, 0, 3};
    const std::size_t pixels = raw.size() / 4 / channels;
    std::vector<float> samples(pixels * channels);
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::memcpy(&samples[p * channels + (channels == 1 ? 0 : kPlane[c])], raw.data() + 4 * (c * pixels + p), 4);
        }
    }
    return samples;
}

/// Values that half floats hold exactly: multiples of 1/256 from -1.17 to 2.8, negative and above 1 included.
/// With `fine`, a part below half's precision is added, which only floats keep.
std::vector<float> FloatPattern(std::uint32_t channels, bool fine, std::uint32_t seed) {
    const CKvStillImage integers = MakePattern(kWidth, kHeight, channels, 10, seed);
    std::vector<float> values(integers.Samples().size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float k = integers.Samples()[i];
        values[i] = (k - 300.0f) / 256.0f + (fine ? k * 1.0e-7f : 0.0f);
    }
    return values;
}

std::size_t CountFloatDifferences(const std::vector<float>& a, const std::vector<float>& b, std::string& first) {
    if (a.size() != b.size()) {
        first = "sizes differ: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return a.size() + b.size() + 1;
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], 4) != 0) {
            if (count++ == 0)
                first = "sample " + std::to_string(i) + ": " + std::to_string(a[i]) + " and " + std::to_string(b[i]);
        }
    }
    return count;
}

constexpr const char* kExrCompressions[] = {"none", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a"};

class LibraryFormatsInterop : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("ffmpeg") || !HaveTool("oiiotool")) GTEST_SKIP() << "ffmpeg and oiiotool are needed";
    }
    /// ffmpeg's decoding of a file into one of its raw layouts.
    std::vector<std::uint8_t> Decode(const std::string& file, const std::string& pixelFormat) {
        const std::string raw = m_temp.File("decoded.raw");
        EXPECT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-i", file, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", pixelFormat, raw}),
                  0)
            << file;
        return ReadBytes(raw);
    }
    TempFolder m_temp;
};

}  // namespace

TEST_F(LibraryFormatsInterop, PngAndTiffFilesThatFfmpegWroteReadBitExactly) {
    const struct {
        const CKvImageFileFormat& format;
        const char* extension;
        const char* raw;       // what we hand ffmpeg
        const char* fileType;  // what ffmpeg stores
        std::uint32_t channels, bits;
    } cases[] = {
        {CKvPngFormat(), "png", "rgb24", "rgb24", 3, 8},
        {CKvPngFormat(), "png", "rgba", "rgba", 4, 8},
        {CKvPngFormat(), "png", "gray", "gray", 1, 8},
        {CKvPngFormat(), "png", "rgb48le", "rgb48be", 3, 16},
        {CKvPngFormat(), "png", "rgba64le", "rgba64be", 4, 16},
        {CKvPngFormat(), "png", "gray16le", "gray16be", 1, 16},
        {CKvTiffFormat(), "tif", "rgb24", "rgb24", 3, 8},
        {CKvTiffFormat(), "tif", "rgba", "rgba", 4, 8},
        {CKvTiffFormat(), "tif", "gray", "gray", 1, 8},
        {CKvTiffFormat(), "tif", "rgb48le", "rgb48le", 3, 16},
        {CKvTiffFormat(), "tif", "rgba64le", "rgba64le", 4, 16},
        {CKvTiffFormat(), "tif", "gray16le", "gray16le", 1, 16},
    };
    for (const auto& c : cases) {
        const CKvStillImage pattern = MakePattern(kWidth, kHeight, c.channels, c.bits, 7);
        const std::string raw = m_temp.File("in.raw"), file = m_temp.File(std::string("ff.") + c.extension);
        WriteBytes(raw, ToRaw(pattern, c.raw));
        ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", c.raw, "-s", Size(),
                           "-i", raw, "-frames:v", "1", "-pix_fmt", c.fileType, file}),
                  0);
        const auto image = ReadWith(c.format, file);
        EXPECT_EQ(image->BitDepth(), c.bits) << c.extension << " " << c.fileType;  // 16 bits stay 16 bits
        EXPECT_EQ(image->SampleType(), EStillSampleType::Integer);
        std::string first;
        EXPECT_EQ(CountDifferences(*image, pattern, first), 0u) << c.extension << " " << c.fileType << ": " << first;
    }
}

TEST_F(LibraryFormatsInterop, FfmpegReadsOurPngAndTiffFilesBitExactly) {
    const OptionStore deflate{{"Compression", "2"}}, packBits{{"Compression", "3"}}, none{{"Compression", "0"}},
        level9{{"CompressionLevel", "9"}};
    const struct {
        const CKvImageFileFormat& format;
        const IKvSettings* options;
        std::uint32_t channels, bits;
        const char* raw;
    } cases[] = {
        {CKvPngFormat(), nullptr, 3, 8, "rgb24"},      {CKvPngFormat(), level9, 4, 8, "rgba"},
        {CKvPngFormat(), nullptr, 1, 16, "gray16le"},  {CKvPngFormat(), nullptr, 4, 16, "rgba64le"},
        {CKvTiffFormat(), nullptr, 3, 8, "rgb24"},     {CKvTiffFormat(), none, 4, 8, "rgba"},
        {CKvTiffFormat(), deflate, 3, 16, "rgb48le"},  {CKvTiffFormat(), packBits, 1, 16, "gray16le"},
        {CKvTiffFormat(), deflate, 4, 16, "rgba64le"},
    };
    for (const auto& c : cases) {
        const CKvStillImage pattern = MakePattern(kWidth, kHeight, c.channels, c.bits, 3);
        const std::string file = m_temp.File("ours" + c.format.GetExtension().Str());
        CKvString error;
        ASSERT_TRUE(c.format.WriteFile(CKvString(file), pattern, c.options, error)) << error.Str();
        const CKvStillImage back = FromRaw(Decode(file, c.raw), c.raw, kWidth, kHeight, c.bits);
        std::string first;
        EXPECT_EQ(CountDifferences(back, pattern, first), 0u) << file << " " << c.raw << ": " << first;
    }
}

TEST_F(LibraryFormatsInterop, GifFromFfmpegReadsAsItsGreyLevels) {
    const CKvStillImage grey = MakePattern(kWidth, kHeight, 1, 8, 9);
    const std::string raw = m_temp.File("in.raw"), file = m_temp.File("ff.gif");
    WriteBytes(raw, ToRaw(grey, "gray"));
    ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "gray", "-s", Size(), "-i",
                       raw, "-frames:v", "1", "-pix_fmt", "gray", file}),
              0);
    const auto image = ReadWith(CKvGifFormat(), file);
    ASSERT_EQ(image->Width(), kWidth);
    ASSERT_EQ(image->Height(), kHeight);
    // What ffmpeg itself decodes from its file, against our reading.
    const CKvStillImage expected = FromRaw(Decode(file, "rgb24"), "rgb24", kWidth, kHeight, 8);
    std::string first;
    EXPECT_EQ(CountDifferences(*image, expected, first), 0u) << first;
    // A grey palette holds the grey levels themselves.
    EXPECT_EQ(image->Row(5)[3 * 7], grey.Row(5)[7]);
}

TEST_F(LibraryFormatsInterop, InterlacedGifFromOiiotoolReadsAsFfmpegReadsIt) {
    // oiiotool writes GIF through giflib, here interlaced, from an RGBA source.
    CKvStillImage pattern = MakePattern(kWidth, kHeight, 4, 8, 13);
    for (std::size_t i = 0; i < pattern.Samples().size(); i += 4) {
        // Few colours, so that the palette holds them exactly; alpha all or nothing.
        for (int c = 0; c < 3; ++c) pattern.Samples()[i + c] &= 0xC0;
        pattern.Samples()[i + 3] = (i / 4) % 5 == 0 ? 0 : 255;
    }
    const std::string png = m_temp.File("src.png"), gif = m_temp.File("oiio.gif");
    CKvString error;
    ASSERT_TRUE(CKvPngFormat().WriteFile(CKvString(png), pattern, nullptr, error)) << error.Str();
    ASSERT_EQ(RunTool({"oiiotool", "-q", png, "--attrib", "gif:Interlacing", "1", "-o", gif}), 0);
    const auto image = ReadWith(CKvGifFormat(), gif);
    ASSERT_EQ(image->Channels(), 4u);
    // ffmpeg's reading of the same file; transparent pixels are compared by their alpha alone.
    CKvStillImage expected = FromRaw(Decode(gif, "rgba"), "rgba", kWidth, kHeight, 8);
    std::size_t wrong = 0, clear = 0;
    std::string first;
    for (std::size_t i = 0; i < expected.Samples().size(); i += 4) {
        const bool transparent = expected.Samples()[i + 3] == 0;
        clear += transparent;
        for (int c = transparent ? 3 : 0; c < 4; ++c) {
            if (image->Samples()[i + c] != expected.Samples()[i + c] && wrong++ == 0) {
                first = "pixel " + std::to_string(i / 4) + " channel " + std::to_string(c);
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << first << " (" << clear << " transparent pixels)";
}

TEST_F(LibraryFormatsInterop, JpegFilesDecodeAsOiiotoolDecodesThem) {
    const CKvStillImage pattern = MakePattern(kWidth, kHeight, 3, 8, 21);
    const std::string raw = m_temp.File("in.raw"), ffmpegJpeg = m_temp.File("ff.jpg"), ours = m_temp.File("ours.jpg");
    WriteBytes(raw, ToRaw(pattern, "rgb24"));
    ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", Size(), "-i",
                       raw, "-frames:v", "1", "-pix_fmt", "yuvj420p", ffmpegJpeg}),
              0);
    CKvString error;
    const OptionStore quality{{"IntegerQuality", "75"}};
    ASSERT_TRUE(CKvJpegFormat().WriteFile(CKvString(ours), pattern, quality, error)) << error.Str();
    const CKvStillImage grey = MakePattern(kWidth, kHeight, 1, 8, 2);
    const std::string greyJpeg = m_temp.File("grey.jpg");
    ASSERT_TRUE(CKvJpegFormat().WriteFile(CKvString(greyJpeg), grey, nullptr, error)) << error.Str();
    for (const std::string& file : {ffmpegJpeg, ours, greyJpeg}) {
        const auto image = ReadWith(CKvJpegFormat(), file);
        const std::string tif = m_temp.File("oiio.tif");
        ASSERT_EQ(RunTool({"oiiotool", "-q", file, "-d", "uint8", "-o", tif}), 0);
        const auto expected = ReadWith(CKvTiffFormat(), tif);
        std::string first;
        EXPECT_EQ(CountDifferences(*image, *expected, first), 0u) << file << ": " << first;
    }
    // Our own file is a fair likeness of the picture (the pattern is noise, so the bound is loose).
    const auto image = ReadWith(CKvJpegFormat(), ours);
    double error2 = 0;
    for (std::size_t i = 0; i < pattern.Samples().size(); ++i) {
        const double d = double(image->Samples()[i]) - pattern.Samples()[i];
        error2 += d * d;
    }
    EXPECT_LT(std::sqrt(error2 / pattern.Samples().size()), 80.0);
}

TEST_F(LibraryFormatsInterop, OpenExrFilesThatFfmpegWroteReadBitExactly) {
    const struct {
        std::uint32_t channels;
        const char* pixelFormat;
        const char* type;
        const char* compression;
    } cases[] = {
        {3, "gbrpf32le", "float", "none"}, {4, "gbrapf32le", "float", "zip16"}, {1, "grayf32le", "float", "rle"},
        {3, "gbrpf32le", "half", "zip1"},  {4, "gbrapf32le", "half", "none"},
    };
    for (const auto& c : cases) {
        const bool half = std::string(c.type) == "half";
        const std::vector<float> pattern = FloatPattern(c.channels, !half, 4);
        const std::string raw = m_temp.File("in.raw"), file = m_temp.File("ff.exr");
        WriteBytes(raw, ToPlanarFloat(pattern, c.channels));
        ASSERT_EQ(
            RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", c.pixelFormat, "-s", Size(),
                     "-i", raw, "-frames:v", "1", "-format", c.type, "-compression", c.compression, file}),
            0);
        const auto image = ReadWith(CKvOpenExrFormat(), file);
        EXPECT_EQ(image->SampleType(), half ? EStillSampleType::Half : EStillSampleType::Float) << c.type;
        std::string first;
        EXPECT_EQ(CountFloatDifferences(FloatsOf(*image), pattern, first), 0u)
            << c.pixelFormat << " " << c.type << " " << c.compression << ": " << first;
    }
}

// oiiotool writes every compression; ffmpeg, an independent decoder, says what each file holds. The lossless ones
// must also give back the source exactly.
TEST_F(LibraryFormatsInterop, OpenExrFilesOfEveryCompressionReadAsFfmpegDecodesThem) {
    const std::vector<float> pattern = FloatPattern(4, false, 6);
    const std::string raw = m_temp.File("in.raw"), source = m_temp.File("source.exr");
    WriteBytes(raw, ToPlanarFloat(pattern, 4));
    ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "gbrapf32le", "-s", Size(),
                       "-i", raw, "-frames:v", "1", source}),
              0);
    for (const char* type : {"half", "float"}) {
        for (const char* compression : kExrCompressions) {
            const std::string file = m_temp.File(std::string("oiio-") + type + "-" + compression + ".exr");
            ASSERT_EQ(RunTool({"oiiotool", "-q", source, "-d", type, "--compression", compression, "-o", file}), 0);
            const auto image = ReadWith(CKvOpenExrFormat(), file);
            const std::vector<float> ours = FloatsOf(*image);
            std::string first;
            EXPECT_EQ(CountFloatDifferences(ours, FromPlanarFloat(Decode(file, "gbrapf32le"), 4), first), 0u)
                << type << " " << compression << ": " << first;
            const std::string name(compression);
            const bool lossy = name == "b44" || name == "b44a" || (name == "pxr24" && std::string(type) == "float");
            if (!lossy) {
                EXPECT_EQ(CountFloatDifferences(ours, pattern, first), 0u)
                    << type << " " << compression << ": " << first;
            }
            const CKvString* codec = image->FindProperty("Src.Codec");
            ASSERT_NE(codec, nullptr);
            EXPECT_TRUE(kvtext::EqualsNoCase(codec->View(), compression)) << codec->Str();
        }
    }
}

TEST_F(LibraryFormatsInterop, OpenExrDisplayWindowFramesTheDataWindow) {
    const std::vector<float> pattern = FloatPattern(3, false, 8);
    const std::string raw = m_temp.File("in.raw"), source = m_temp.File("source.exr"), framed = m_temp.File("w.exr");
    WriteBytes(raw, ToPlanarFloat(pattern, 3));
    ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "gbrpf32le", "-s", Size(),
                       "-i", raw, "-frames:v", "1", "-format", "half", source}),
              0);
    // Data window at (3, 2) inside a 45 x 27 display window.
    ASSERT_EQ(RunTool({"oiiotool", "-q", source, "--origin", "+3+2", "--fullsize", "45x27+0+0", "-o", framed}), 0);
    const auto image = ReadWith(CKvOpenExrFormat(), framed);
    ASSERT_EQ(image->Width(), 45u);
    ASSERT_EQ(image->Height(), 27u);
    const std::vector<float> values = FloatsOf(*image);
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < 27; ++y) {
        for (std::uint32_t x = 0; x < 45; ++x) {
            const bool inside = x >= 3 && x < 3 + kWidth && y >= 2 && y < 2 + kHeight;
            for (std::uint32_t c = 0; c < 3; ++c) {
                const float expected = inside ? pattern[((y - 2) * kWidth + (x - 3)) * 3 + c] : 0.0f;
                wrong += values[(y * 45 + x) * 3 + c] != expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(LibraryFormatsInterop, OurOpenExrFilesOfEveryCompressionAreReadByFfmpegAndOiiotool) {
    const std::vector<float> pattern = FloatPattern(4, true, 12);
    CKvStillImage floats;
    ASSERT_TRUE(floats.AllocateFloat(kWidth, kHeight, 4));
    std::memcpy(floats.FloatRow(0), pattern.data(), pattern.size() * 4);
    for (const char* type : {"1", "2"}) {  // half, float
        for (int compression = 0; compression < 8; ++compression) {
            const OptionStore options{{"Compression", std::to_string(compression)}, {"PixelType", type}};
            const std::string file = m_temp.File("ours-" + std::string(type) + std::to_string(compression) + ".exr");
            CKvString error;
            ASSERT_TRUE(CKvOpenExrFormat().WriteFile(CKvString(file), floats, options, error)) << error.Str();
            const std::vector<float> ours = FloatsOf(*ReadWith(CKvOpenExrFormat(), file));
            // oiiotool reads our file and stores it again uncompressed, which we read.
            const std::string copy = m_temp.File("copy.exr");
            ASSERT_EQ(RunTool({"oiiotool", "-q", file, "--compression", "none", "-o", copy}), 0) << file;
            std::string first;
            EXPECT_EQ(CountFloatDifferences(FloatsOf(*ReadWith(CKvOpenExrFormat(), copy)), ours, first), 0u)
                << file << ": " << first;
            EXPECT_EQ(CountFloatDifferences(FromPlanarFloat(Decode(file, "gbrapf32le"), 4), ours, first), 0u)
                << file << ": " << first;
            if (compression < 5 || (compression == 5 && std::string(type) == "1")) {
                std::vector<float> expected = pattern;
                if (std::string(type) == "1") {
                    for (float& v : expected) v = Imath::half(v);
                }
                EXPECT_EQ(CountFloatDifferences(ours, expected, first), 0u) << file << ": " << first;
            }
        }
    }
}

TEST_F(LibraryFormatsInterop, ReadersFillTheSourcePropertiesThatOiiotoolStored) {
    const std::vector<std::string> attributes{"--attrib",         "Artist",   "Ann Other", "--attrib",
                                              "ImageDescription", "take two", "--attrib",  "Copyright",
                                              "(c) Velmora",      "--attrib", "DateTime",  "2026:12:28 10:00:00"};
    const struct {
        const CKvImageFileFormat& format;
        const char* name;
        std::vector<std::string> extra;
        std::vector<std::pair<const char*, const char*>> expected;
    } cases[] = {
        {CKvOpenExrFormat(),
         "m.exr",
         {"--attrib:type=timecode", "smpte:TimeCode", "01:02:03:04", "-d", "half"},
         {{"Src.Creator", "Ann Other"},
          {"Src.Notes", "take two"},
          {"Src.FileCreated", "2026:12:28 10:00:00"},
          {"Src.Copyright", "(c) Velmora"},
          {"Src.TimeCode", "01:02:03:04"},
          {"Src.Codec", "ZIP"}}},
        {CKvTiffFormat(),
         "m.tif",
         {"-d", "uint16"},
         {{"Src.Creator", "Ann Other"},
          {"Src.Notes", "take two"},
          {"Src.Copyright", "(c) Velmora"},
          {"Src.FileCreated", "2026:12:28 10:00:00"},
          {"Src.BitDepth", "16"}}},
        // The camera's EXIF data: a JPEG's "Exif" segment, a TIFF's EXIF directory.
        {CKvJpegFormat(),
         "e.jpg",
         {"-d",
          "uint8",
          "--attrib:type=float",
          "ExposureTime",
          "0.01",
          "--attrib:type=float",
          "FNumber",
          "2.8",
          "--attrib:type=int",
          "Exif:PhotographicSensitivity",
          "800",
          "--attrib",
          "Exif:DateTimeOriginal",
          "2026:12:27 09:08:07",
          "--attrib",
          "Exif:LensModel",
          "Prime 50",
          "--attrib",
          "Model",
          "Cam X"},
         {{"Src.Notes", "take two"},  // a comment segment, kept once the decoding is done
          {"Src.Creator", "Ann Other"},
          {"Src.Copyright", "(c) Velmora"},
          {"Src.CameraModel", "Cam X"},
          {"Src.ShutterSpeed", "0.009999"},  // the rational oiiotool stores for 0.01
          {"Src.TStop", "2.8"},
          {"Src.ISO", "800"},
          {"Src.ShootDate", "2026:12:27"},
          {"Src.ShootTime", "09:08:07"},
          {"Src.Lens", "Prime 50"}}},
        {CKvTiffFormat(),
         "e.tif",
         {"-d", "uint8", "--attrib:type=float", "FNumber", "4", "--attrib", "Exif:LensModel", "Zoom 24-70"},
         {{"Src.TStop", "4"}, {"Src.Lens", "Zoom 24-70"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command{"oiiotool", "-q", "--create", "9x5", "3"};
        command.insert(command.end(), attributes.begin(), attributes.end());
        command.insert(command.end(), c.extra.begin(), c.extra.end());
        command.insert(command.end(), {"-o", m_temp.File(c.name)});
        ASSERT_EQ(RunTool(command), 0);
        const auto image = ReadWith(c.format, m_temp.File(c.name));
        for (const auto& [key, value] : c.expected) {
            const CKvString* found = image->FindProperty(key);
            ASSERT_NE(found, nullptr) << c.name << " " << key;
            EXPECT_EQ(found->Str(), value) << c.name << " " << key;
        }
    }
}

TEST_F(LibraryFormatsInterop, TiledAndPlanarTiffsFromOiiotoolKeepTheirSixteenBits) {
    const CKvStillImage pattern = MakePattern(kWidth, kHeight, 4, 16, 17);
    const std::string png = m_temp.File("src.png");
    CKvString error;
    ASSERT_TRUE(CKvPngFormat().WriteFile(CKvString(png), pattern, nullptr, error)) << error.Str();
    const std::vector<std::vector<std::string>> layouts = {
        {"--tile", "16", "16"},
        {"--tile", "16", "16", "--planarconfig", "separate"},
        {"--planarconfig", "separate", "--compression", "zip"},
    };
    for (const auto& layout : layouts) {
        const std::string tif = m_temp.File("oiio.tif");
        std::vector<std::string> command{"oiiotool", "-q", "-iconfig", "oiio:UnassociatedAlpha",
                                         "1",        png,  "-d",       "uint16"};
        command.insert(command.end(), layout.begin(), layout.end());
        command.insert(command.end(), {"-o", tif});
        ASSERT_EQ(RunTool(command), 0);
        const auto image = ReadWith(CKvTiffFormat(), tif);
        EXPECT_EQ(image->BitDepth(), 16u);
        std::string first;
        EXPECT_EQ(CountDifferences(*image, pattern, first), 0u) << layout[0] << " " << layout.back() << ": " << first;
    }
}

// Well-compressed pictures take far fewer than the 512 bytes that uncompressed headers need: a 1-bit palette PNG
// of a checkerboard, a flat GIF and a flat JPEG, as ImageMagick writes them, open through the registry.
TEST_F(LibraryFormatsInterop, SmallCompressedFilesFromImageMagickOpenThroughTheRegistry) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is needed";
    const struct {
        const char* name;
        std::vector<std::string> source;
        const char* format;
    } cases[] = {
        {"board.png",
         {"-size", "64x64", "pattern:checkerboard", "-monochrome", "-define", "png:bit-depth=1", "-define",
          "png:color-type=3"},
         "PNG"},
        {"flat.gif", {"-size", "8x8", "xc:#C02040"}, "Compuserve GIF"},
        {"flat.jpg", {"-size", "8x8", "xc:#C02040"}, "JPEG"},
    };
    for (const auto& c : cases) {
        const std::string file = m_temp.File(c.name);
        std::vector<std::string> command{"convert"};
        command.insert(command.end(), c.source.begin(), c.source.end());
        command.push_back(file);
        ASSERT_EQ(RunTool(command), 0) << c.name;
        const std::vector<std::uint8_t> bytes = ReadBytes(file);
        ASSERT_LT(bytes.size(), CKvImageFileIO::kMinimumFileBytes) << c.name;
        const auto image = CKvImageFileIO::Instance().Read(bytes, CKvString(file));
        EXPECT_EQ(image->FindProperty("Src.FileFormat")->Str(), c.format) << c.name;
        const CKvStillImage expected = FromRaw(Decode(file, "rgb24"), "rgb24", image->Width(), image->Height(), 8);
        CKvStillImage rgb = expected;
        for (std::uint32_t y = 0; y < image->Height(); ++y) {
            for (std::uint32_t x = 0; x < image->Width(); ++x) {
                for (std::uint32_t k = 0; k < 3; ++k)
                    rgb.Row(y)[3 * x + k] = image->Row(y)[x * image->Channels() + (image->Channels() == 1 ? 0 : k)];
            }
        }
        std::string first;
        EXPECT_EQ(CountDifferences(rgb, expected, first), 0u) << c.name << ": " << first;
    }
    // Below 512 bytes a file that no such format accepts is still refused by its size.
    const std::vector<std::uint8_t> png = ReadBytes(m_temp.File("board.png"));
    const std::vector<std::uint8_t> cut(png.begin(), png.begin() + 40);
    try {
        (void)CKvImageFileIO::Instance().Read(cut, CKvString("/m/cut.png"));
        ADD_FAILURE() << "a 40-byte PNG was read";
    } catch (const CKvError& error) {
        EXPECT_NE(error.GetMessage().Str().find("40 bytes, too few"), std::string::npos) << error.GetMessage().Str();
    }
}

// Float TIFFs that oiiotool writes keep their samples, 32-bit ones as floats and 16-bit ones as halves; our float
// TIFFs, plain and with the floating-point predictor, read back in oiiotool with every bit. RGB, since oiiotool
// multiplies colour by an alpha that the file calls unassociated.
TEST_F(LibraryFormatsInterop, FloatTiffsKeepEveryBitBothWays) {
    const std::vector<float> pattern = FloatPattern(3, true, 12);
    CKvStillImage floats;
    ASSERT_TRUE(floats.AllocateFloat(kWidth, kHeight, 3));
    std::memcpy(floats.FloatRow(0), pattern.data(), pattern.size() * 4);
    const std::string source = m_temp.File("source.exr");
    CKvString error;
    ASSERT_TRUE(CKvOpenExrFormat().WriteFile(CKvString(source), floats, OptionStore{{"PixelType", "2"}}, error))
        << error.Str();
    std::vector<float> halves = pattern;
    for (float& v : halves) v = Imath::half(v);
    const struct {
        const char* type;
        bool halfFile;
        const char* compression;
        EStillSampleType kept;
        const std::vector<float>& expected;
    } theirs[] = {{"float", false, "none", EStillSampleType::Float, pattern},
                  {"float", false, "lzw", EStillSampleType::Float, pattern},
                  {"half", true, "zip", EStillSampleType::Half, halves}};
    for (const auto& c : theirs) {
        const std::string file = m_temp.File(std::string("oiio-") + c.type + "-" + c.compression + ".tif");
        ASSERT_EQ(RunTool({"oiiotool", "-q", source, "-d", c.type, "--attrib", "tiff:half", c.halfFile ? "1" : "0",
                           "--compression", c.compression, "-o", file}),
                  0);
        const auto image = ReadWith(CKvTiffFormat(), file);
        EXPECT_EQ(image->SampleType(), c.kept) << file;
        std::string first;
        EXPECT_EQ(CountFloatDifferences(FloatsOf(*image), c.expected, first), 0u) << file << ": " << first;
    }
    for (const char* compression : {"0", "1", "2"}) {
        const std::string file = m_temp.File(std::string("ours-") + compression + ".tif");
        ASSERT_TRUE(
            CKvTiffFormat().WriteFile(CKvString(file), floats, OptionStore{{"Compression", compression}}, error))
            << error.Str();
        const std::string copy = m_temp.File("copy.exr");
        ASSERT_EQ(RunTool({"oiiotool", "-q", file, "-d", "float", "-o", copy}), 0) << file;
        std::string first;
        EXPECT_EQ(CountFloatDifferences(FloatsOf(*ReadWith(CKvOpenExrFormat(), copy)), pattern, first), 0u)
            << file << ": " << first;
    }
}

// Files of several parts or of layered channels, as oiiotool writes them: the picture is the first part that has
// one (here after a depth-only part), and its plain channels, else its first layer by name.
TEST_F(LibraryFormatsInterop, MultiPartAndLayeredOpenExrFilesReadTheirPicture) {
    const std::vector<float> first = FloatPattern(3, true, 31), second = FloatPattern(3, true, 32);
    const std::string a = m_temp.File("a.exr"), b = m_temp.File("b.exr");
    for (const auto& [file, values] : {std::pair{a, &first}, std::pair{b, &second}}) {
        CKvStillImage floats;
        ASSERT_TRUE(floats.AllocateFloat(kWidth, kHeight, 3));
        std::memcpy(floats.FloatRow(0), values->data(), values->size() * 4);
        CKvString error;
        ASSERT_TRUE(CKvOpenExrFormat().WriteFile(CKvString(file), floats, OptionStore{{"PixelType", "2"}}, error))
            << error.Str();
    }
    const std::string depth = m_temp.File("depth.exr"), parts = m_temp.File("parts.exr"),
                      layered = m_temp.File("layered.exr");
    ASSERT_EQ(RunTool({"oiiotool", "-q", a, "--ch", "R", "--chnames", "Z", "-o", depth}), 0);
    ASSERT_EQ(RunTool({"oiiotool", "-q", depth, b, "--siappend", "-o", parts}), 0);
    ASSERT_EQ(RunTool({"oiiotool", "-q", b, "--chnames", "spec.R,spec.G,spec.B", a, "--chnames",
                       "diffuse.R,diffuse.G,diffuse.B", "--chappend", "-o", layered}),
              0);
    const struct {
        const std::string& file;
        const std::vector<float>& expected;
    } cases[] = {{parts, second}, {layered, first}};
    for (const auto& c : cases) {
        const auto image = ReadWith(CKvOpenExrFormat(), c.file);
        ASSERT_EQ(image->Channels(), 3u) << c.file;
        std::string firstDifference;
        EXPECT_EQ(CountFloatDifferences(FloatsOf(*image), c.expected, firstDifference), 0u)
            << c.file << ": " << firstDifference;
    }
    // A file whose only part holds depth has no picture.
    try {
        (void)ReadWith(CKvOpenExrFormat(), depth);
        ADD_FAILURE() << "a depth-only file was read";
    } catch (const CKvError& error) {
        EXPECT_NE(error.GetMessage().Str().find("neither R, G and B channels nor a Y channel"), std::string::npos)
            << error.GetMessage().Str();
    }
}
