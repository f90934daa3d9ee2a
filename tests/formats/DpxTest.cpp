#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "core/Error.h"
#include "core/HeapBuffer.h"
#include "core/settings/Property.h"
#include "cpushader/ShaderWorkers.h"
#include "formats/ByteOrder.h"
#include "formats/DpxFormat.h"
#include "formats/ImageBufferBridge.h"
#include "formats/ImageFileIO.h"
#include "formats/SamplePacking.h"
#include "formats/StillImport.h"

using namespace formattest;

namespace {

std::vector<std::uint8_t> Encode(const CKvStillImage& image, const OptionStore& options) {
    return formattest::Encode(CKvDpxFormat(), image, options);
}

std::unique_ptr<CKvStillImage> Decode(const std::vector<std::uint8_t>& bytes) {
    return CKvDpxFormat().Read(bytes, CKvString("test.dpx"));
}

}  // namespace

// Every depth, byte order, packing, orientation and channel count comes back unchanged; 10 bits in and out is
// lossless.
TEST(Dpx, WritesAndReadsEveryLayoutLosslessly) {
    for (const std::uint32_t bits : {8u, 10u, 12u, 16u}) {
        for (const std::uint32_t channels : {1u, 3u, 4u}) {
            for (const char* order : {"BigEndian", "LittleEndian"}) {
                for (const char* packing : {"A", "B"}) {
                    for (const int orientation : {0, 1, 2, 3, 4, 5, 6, 7}) {
                        const CKvStillImage pattern = MakePattern(7, 4, channels, bits, orientation + 1);
                        const OptionStore options{{"BitDepth", std::to_string(bits)},
                                                  {"ByteOrder", order},
                                                  {"Packing", packing},
                                                  {"Orientation", std::to_string(orientation)}};
                        const auto image = Decode(Encode(pattern, options));
                        std::string first;
                        ASSERT_EQ(CountDifferences(*image, pattern, first), 0u)
                            << bits << " bits, " << channels << " channels, " << order << ", " << packing
                            << ", orientation " << orientation << ": " << first;
                    }
                }
            }
        }
    }
}

TEST(Dpx, LaysOutWordsAndLinesAsTheStandardSays) {
    // Two RGB pixels, 10 bits, method A, big endian: one word per pixel, R in bits 31-22, G 21-12, B 11-2.
    CKvStillImage image;
    ASSERT_TRUE(image.Allocate(2, 2, 3, 10));
    const std::uint16_t samples[] = {1023, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::copy(std::begin(samples), std::end(samples), image.Samples().begin());
    const OptionStore bottomUp{{"Orientation", "2"}};
    const std::vector<std::uint8_t> bytes = Encode(image, bottomUp);
    ASSERT_EQ(bytes.size(), 2048u + 16u);
    auto word = [&](int i) { return kvbytes::LoadU32(bytes.data() + 2048 + 4 * i, true); };
    // Bottom line first.
    EXPECT_EQ(word(0), 5u << 22 | 6u << 12 | 7u << 2);
    EXPECT_EQ(word(2), 1023u << 22 | 0u << 12 | 1u << 2);
    EXPECT_EQ(bytes[768 + 12 + 20], 50);  // descriptor RGB
    EXPECT_EQ(kvbytes::LoadU16(bytes.data() + 768, true), 2);

    // Method B moves the padding to the top.
    const OptionStore methodB{{"Packing", "B"}};
    const std::vector<std::uint8_t> b = Encode(image, methodB);
    EXPECT_EQ(kvbytes::LoadU32(b.data() + 2048, true), 1023u << 20 | 0u << 10 | 1u);
}

TEST(Dpx, HeaderFieldsAndTimeCode) {
    CKvStillImage image = MakePattern(4, 2, 3, 10);
    image.SetPixelAspect(2.0);
    const OptionStore options{{"TimeCode", "23:59:58;29"}, {"Creator", "Grader"}};
    const std::vector<std::uint8_t> bytes = Encode(image, options);
    const CKvDpxHeader header = CKvDpxHeader::Parse(bytes, CKvString("t.dpx"));
    EXPECT_TRUE(header.hasFilm && header.hasTelevision);
    EXPECT_EQ(header.timeCode, 0x23595869u);  // BCD with the drop-frame flag (bit 6 of the frames byte)
    EXPECT_EQ(header.GetTimeCodeText().Str(), "23:59:58;29");
    const CKvTimeCode timeCode = header.GetTimeCode();
    EXPECT_TRUE(timeCode.IsValid());
    EXPECT_EQ(timeCode.GetHours(), 23u);
    EXPECT_EQ(timeCode.GetFrames(), 29u);
    EXPECT_DOUBLE_EQ(header.PixelAspect(), 2.0);
    const auto read = Decode(bytes);
    EXPECT_EQ(read->FindProperty("Src.Creator")->Str(), "Grader");
    EXPECT_EQ(read->FindProperty("Src.AspectRatio")->Str(), "2");
    EXPECT_EQ(read->FindProperty("Src.TimeCode")->Str(), "23:59:58;29");

    const struct {
        const char* text;
        bool accepted;
    } texts[] = {{"00:00:00:00", true}, {"24:00:00:00", false}, {"10:60:00:00", false},
                 {"1:00:00:00", false}, {"10:00:00:0a", false}, {"10-00-00-00", false}};
    for (const auto& t : texts) {
        CKvDpxHeader h;
        EXPECT_EQ(h.SetTimeCodeText(t.text), t.accepted) << t.text;
    }
}

// ffmpeg's header ends after 1664 bytes with the pixels; an aspect of 0 means square pixels.
TEST(Dpx, ShortHeaderHasNoTelevisionSectionAndZeroAspectIsOne) {
    const CKvStillImage pattern = MakePattern(64, 8, 3, 10);
    std::vector<std::uint8_t> bytes = Encode(pattern, OptionStore{});
    // Rebuild it as ffmpeg lays it out: the pixels right after the 1664-byte generic header.
    bytes.erase(bytes.begin() + 1664, bytes.begin() + 2048);
    for (const std::uint32_t at : {4u, 780u + 28u}) kvbytes::StoreU32(bytes.data() + at, 1664, true);
    kvbytes::StoreU32(bytes.data() + 28, 0, true);  // industry header size
    kvbytes::StoreU32(bytes.data() + 1628, 0, true);
    kvbytes::StoreU32(bytes.data() + 1632, 0, true);
    // Make the pixels where a time code would sit look like one.
    kvbytes::StoreU32(bytes.data() + 1920, 0x01020304, true);
    const CKvDpxHeader header = CKvDpxHeader::Parse(bytes, CKvString("ff.dpx"));
    EXPECT_FALSE(header.hasFilm);
    EXPECT_FALSE(header.hasTelevision);
    EXPECT_EQ(header.GetTimeCodeText().Str(), "");
    EXPECT_FALSE(header.GetTimeCode().IsValid());
    EXPECT_DOUBLE_EQ(header.PixelAspect(), 1.0);
    const auto image = Decode(bytes);
    EXPECT_EQ(image->FindProperty("Src.TimeCode"), nullptr);
    EXPECT_EQ(image->Row(0)[0], 0);  // the pattern's first pixel is black
}

TEST(Dpx, BadFilesGiveErrorsThatNameThem) {
    const std::vector<std::uint8_t> good = Encode(MakePattern(40, 30, 3, 10), OptionStore{});
    auto patched = [&](std::uint32_t at, std::uint32_t value, int bytes = 4) {
        std::vector<std::uint8_t> b = good;
        if (bytes == 4) kvbytes::StoreU32(b.data() + at, value, true);
        if (bytes == 2) kvbytes::StoreU16(b.data() + at, static_cast<std::uint16_t>(value), true);
        if (bytes == 1) b[at] = static_cast<std::uint8_t>(value);
        return b;
    };
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), "truncated"},
        {std::vector<std::uint8_t>(good.begin(), good.begin() + 1000), "fewer than the 1664"},
        {patched(772, 0xFFFFFFF0u), "beyond the reader's limit"},
        {patched(776, 0x7FFFFFFFu), "beyond the reader's limit"},
        {patched(772, 100000), "truncated"},
        {patched(770, 0, 2), "image elements"},
        {patched(768, 9, 2), "orientation"},
        {patched(780 + 20, 100, 1), "descriptor 100"},
        {patched(780 + 23, 32, 1), "32-bit samples"},
        {patched(780 + 26, 1, 2), "run-length"},
        {patched(780 + 28, 0x7FFFFFF0u), "truncated"},
        {patched(4, 12), "inside the header"},
        {std::vector<std::uint8_t>(3000, 0), "not a DPX file"},
    };
    for (const auto& c : cases) {
        try {
            (void)CKvDpxFormat().Read(c.bytes, CKvString("/shots/bad.dpx"));
            ADD_FAILURE() << "no error for " << c.reason;
        } catch (const CKvError& error) {
            const std::string message = error.GetMessage().Str();
            EXPECT_NE(message.find("/shots/bad.dpx"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(SamplePacking, RescaleRoundsEverySampleToTheNearestCodeOfTheOtherDepth) {
    // Every sample of every depth pair the writers use, against v × (2^to − 1) / (2^from − 1) rounded half up,
    // computed here with exact integer division.
    const struct {
        std::uint32_t from, to;
    } pairs[] = {{16, 10}, {16, 8}, {16, 12}, {10, 16}, {10, 8}, {12, 10}, {8, 16}};
    for (const auto& [from, to] : pairs) {
        const std::uint64_t fromMax = (1u << from) - 1, toMax = (1u << to) - 1;
        // Below 16 bits, one sample above the depth: it counts as the depth's largest.
        std::vector<std::uint16_t> samples(from < 16 ? fromMax + 2 : fromMax + 1);
        for (std::size_t v = 0; v < samples.size(); ++v) samples[v] = static_cast<std::uint16_t>(v);
        kvpacking::Rescale(samples.data(), samples.size(), from, to);
        for (std::uint64_t v = 0; v <= fromMax; ++v)
            ASSERT_EQ(samples[v], (2 * v * toMax + fromMax) / (2 * fromMax)) << from << " to " << to << ": " << v;
        if (from < 16) {
            EXPECT_EQ(samples[fromMax + 1], toMax) << from << " to " << to;
        }
    }
}

// The render hands its 16-bit frames over as image buffers, which are packed from their rows: the file must be
// the one that the buffer's picture gives, in every layout, depth and option that reaches the pixels or header.
// The taller pictures are packed in bands of lines on several threads, the last band a short one.
TEST(Dpx, BufferRowsWriteTheFileOfTheBuffersPicture) {
    CKvShaderWorkers::Shared().Reserve(3);
    const struct {
        EPixelLayout layout;
        EChannelOrder order;
        const char* alpha;
        const char* bits;
        const char* byteOrder;
        const char* packing;
        std::uint32_t height = 3;
    } cases[] = {
        {EPixelLayout::Rgb, EChannelOrder::Rgb, "1", "10", "BigEndian", "A"},
        {EPixelLayout::Rgb, EChannelOrder::Bgr, "1", "10", "LittleEndian", "B"},
        {EPixelLayout::Rgba, EChannelOrder::Rgb, "1", "10", "BigEndian", "A"},
        {EPixelLayout::Rgba, EChannelOrder::Bgr, "0", "12", "BigEndian", "B"},
        {EPixelLayout::Rgba, EChannelOrder::Rgb, "0", "16", "LittleEndian", "A"},
        {EPixelLayout::Rgb, EChannelOrder::Rgb, "1", "8", "BigEndian", "A"},
        {EPixelLayout::Rgba, EChannelOrder::Rgb, "0", "10", "BigEndian", "A", 53},
        {EPixelLayout::Rgb, EChannelOrder::Bgr, "1", "12", "LittleEndian", "B", 53},
    };
    for (const auto& c : cases) {
        const CKvPixelFormat format(c.layout, EPixelPrecision::Int16, c.order, false, true);
        CKvImageBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(5, c.height, format));
        const std::uint32_t stored = c.layout == EPixelLayout::Rgba ? 4 : 3;
        for (std::uint32_t y = 0; y < c.height; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(buffer.GetWritableRows()[y]);
            for (std::uint32_t i = 0; i < 5 * stored; ++i)
                row[i] = static_cast<std::uint16_t>(40503u * (y * 31 + i + 1));
        }
        buffer.GetMetadata().Add(CKvString("Src.TimeCode"), CKvString("01:02:03:04"));
        buffer.Attributes().hasPixelAspect = true;
        buffer.Attributes().pixelAspectX = 2.0;
        buffer.Attributes().pixelAspectY = 1.0;
        const OptionStore options{
            {"BitDepth", c.bits}, {"ByteOrder", c.byteOrder}, {"Packing", c.packing}, {"Alpha", c.alpha}};

        CKvStillImage picture;
        CKvString error;
        ASSERT_TRUE(kvbridge::FromImageBuffer(buffer, picture, error));
        std::vector<std::uint8_t> expected = Encode(picture, options);
        CKvHeapBuffer sink;
        ASSERT_TRUE(CKvImageFileIO::WriteFrame(CKvDpxFormat(), CKvString("f.dpx"), options, buffer, error, &sink))
            << error.Str();
        std::vector<std::uint8_t> written(sink.GetData(), sink.GetData() + sink.GetSize());
        // The creation time (bytes 136 to 159) may fall in another second.
        ASSERT_EQ(written.size(), expected.size());
        std::fill(written.begin() + 136, written.begin() + 160, 0);
        std::fill(expected.begin() + 136, expected.begin() + 160, 0);
        EXPECT_EQ(written, expected) << c.bits << " bits, alpha " << c.alpha << ", " << c.byteOrder << ", " << c.height;
        EXPECT_EQ(Decode(written)->FindProperty("Src.TimeCode")->Str(), "01:02:03:04");
    }
}

// A render reads its frames at float depth straight from the file: the samples and properties must be those
// of the picture imported, for every layout that path takes and those it leaves to the picture. The tall
// pictures are read in bands of lines on several threads.
TEST(Dpx, FloatReadsGiveThePicturesImport) {
    CKvShaderWorkers::Shared().Reserve(3);
    const struct {
        std::uint32_t channels, bits;
        const char* byteOrder;
        const char* packing;
        int orientation;
        std::uint32_t height;
    } cases[] = {
        {3, 10, "BigEndian", "A", 0, 4},   {4, 12, "LittleEndian", "B", 0, 4}, {3, 16, "BigEndian", "A", 0, 4},
        {3, 8, "LittleEndian", "A", 0, 4}, {4, 10, "BigEndian", "B", 0, 4},    {3, 10, "BigEndian", "A", 2, 4},
        {1, 10, "BigEndian", "A", 0, 4},   {3, 10, "BigEndian", "A", 0, 53},   {4, 12, "LittleEndian", "B", 0, 53}};
    const CKvRenderQuality floats(0, EDepthKind::Float32, CKvString(), false);
    for (const auto& c : cases) {
        const CKvStillImage pattern = MakePattern(9, c.height, c.channels, c.bits, 3);
        const OptionStore options{{"BitDepth", std::to_string(c.bits)},
                                  {"ByteOrder", c.byteOrder},
                                  {"Packing", c.packing},
                                  {"Orientation", std::to_string(c.orientation)},
                                  {"TimeCode", "10:00:00:01"}};
        const std::vector<std::uint8_t> bytes = Encode(pattern, options);
        const CKvRef<CKvSharedBuffer> file = MakeRef<CKvSharedBuffer>(bytes.size());
        ASSERT_TRUE(file->WriteAll(bytes.data(), bytes.size()));
        const CKvString path("/shots/a.dpx");
        const auto direct = CKvImageFileIO::Instance().Read(*file, path, floats, false);
        const auto imported = ImportStill(*CKvImageFileIO::Instance().Read(bytes, path), EDepthKind::Float32);
        ASSERT_NE(direct, nullptr);
        ASSERT_NE(imported, nullptr);
        const std::string what = std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits";
        ASSERT_EQ(direct->GetFormat().GetPrecision(), imported->GetFormat().GetPrecision()) << what;
        ASSERT_EQ(direct->GetFormat().GetLayout(), imported->GetFormat().GetLayout()) << what;
        ASSERT_EQ(direct->GetWidth(), imported->GetWidth()) << what;
        const std::size_t rowBytes = std::size_t{direct->GetWidth()} * direct->GetFormat().BytesPerPixel();
        for (std::uint32_t y = 0; y < direct->GetHeight(); ++y) {
            EXPECT_EQ(std::memcmp(direct->GetRows()[y], imported->GetRows()[y], rowBytes), 0) << what << ", line " << y;
        }
        const auto listed = [](const CKvImageBuffer& buffer) {
            std::string text;
            buffer.GetMetadata().ForEach([&](const CKvProperty& property) {
                text += property.GetName().Str() + "=" + property.GetString().Str() + "\n";
            });
            return text;
        };
        EXPECT_EQ(listed(*direct), listed(*imported)) << what;
        EXPECT_NE(listed(*direct).find("Src.TimeCode=10:00:00:01"), std::string::npos);
    }
}
