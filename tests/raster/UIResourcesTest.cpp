#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "RasterFixtures.h"
#include "imaging/ImageBuffer.h"
#include "raster/Font.h"
#include "raster/PlanarRaster.h"
#include "raster/RasterImage.h"
#include "raster/UIResources.h"
#include "support/Mutations.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes PixelAt(const CKvRasterImage& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = image.GetRows()[y] + std::size_t(x) * 4;
    return {p, p + 4};
}

/// A bundle of two pictures, a "_notfound", a font and a data entry.
std::string SampleBundle(bool withNotFound = true) {
    BundleBuilder bundle;
    // 1 × 2, 4 channels, bottom row first: bottom pixel 10 20 30 40, top pixel 01 02 03 04 (blue, green, red, alpha).
    bundle.Image("ArrowDown", 1, 2, 4, std::string("\x10\x20\x30\x40\x01\x02\x03\x04", 8));
    // 5 × 2, 3 channels: rows of 16 bytes (15 of pixels and 1 of padding).
    std::string rows;
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 5; ++x) rows += std::string{char(row * 100 + x), char(50 + x), char(200 - x)};
        rows += '\0';
    }
    bundle.Image("Wide", 5, 2, 3, rows, "JPEG");
    if (withNotFound) bundle.Image("_notfound", 1, 1, 3, std::string("\x00\x00\xFF\x00", 4));
    bundle.Data("TEXT", "Readme", "hello bundle");
    return bundle.Bytes();
}

}  // namespace

TEST(UIResources, ImagesDecodeInRgbOrderWithTheirRowsBottomFirst) {
    TempFolder folder;
    folder.WriteFile("Resources.kvf", SampleBundle());
    CKvUIResources bundle(folder.File("Resources.kvf").c_str());
    CKvRasterImage* arrow = bundle.GetImage("arrowdown");  // lookups ignore case
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->IsTopToBottom());
    EXPECT_EQ(PixelAt(*arrow, 0, 1), (Bytes{0x30, 0x20, 0x10, 0x40}));  // the bottom row, alpha as stored
    EXPECT_EQ(PixelAt(*arrow, 0, 0), (Bytes{0x03, 0x02, 0x01, 0x04}));
    EXPECT_EQ(arrow->GetMetadata().GetString("Internal.FromResources"), CKvString("1"));
    EXPECT_EQ(bundle.GetImage("ARROWDOWN"), arrow);

    CKvRasterImage* wide = bundle.GetImage("Wide");
    ASSERT_NE(wide, nullptr);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(*wide, x, 1 - row),
                      (Bytes{std::uint8_t(200 - x), std::uint8_t(50 + x), std::uint8_t(row * 100 + x), 255}))
                << x << "," << row;
    CKvRasterImage* dot = bundle.GetImage("_notfound");  // one pixel wide: a 4-byte row
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(PixelAt(*dot, 0, 0), (Bytes{0xFF, 0, 0, 255}));
}

TEST(UIResources, EveryFallBackIsReportedAndEachNameOnceAsFirst) {
    struct Recorder final : IKvMissingImageListener {
        void OnImageMissing(const char* name, bool first) override {
            calls.push_back(name + std::string(first ? "+" : ""));
        }
        std::vector<std::string> calls;
    } recorder;
    TempFolder folder;
    folder.WriteFile("with.kvf", SampleBundle(true));
    CKvUIResources bundle(folder.File("with.kvf").c_str());
    SetMissingImageListener(&recorder);
    for (const char* name : {"Nothing", "arrowdown", "NOTHING", "_notfound", "Other", "Nothing"})
        (void)bundle.GetImage(name);
    SetMissingImageListener(nullptr);
    (void)bundle.GetImage("Later");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Nothing+", "NOTHING", "Other+", "Nothing"}));
}

TEST(UIResources, MissingNamesFallBack) {
    TempFolder folder;
    folder.WriteFile("with.kvf", SampleBundle(true));
    folder.WriteFile("without.kvf", SampleBundle(false));
    CKvUIResources with(folder.File("with.kvf").c_str());
    EXPECT_EQ(with.GetImage("Nothing"), with.GetImage("_notfound"));
    EXPECT_EQ(with.GetImage("Other"), with.GetImage("_notfound"));
    EXPECT_NE(with.GetImage("Other"), nullptr);
    CKvUIResources without(folder.File("without.kvf").c_str());
    EXPECT_EQ(without.GetImage("Nothing"), nullptr);
    EXPECT_EQ(without.GetFont("DejaVuSans"), nullptr);
    EXPECT_EQ(with.GetEntrySize("readme"), 12u);
    char text[13] = {};
    EXPECT_TRUE(with.ReadEntry(text, 12, "Readme"));
    EXPECT_STREQ(text, "hello bundle");
    EXPECT_FALSE(with.ReadEntry(text, 13, "Readme"));
    EXPECT_FALSE(with.ReadEntry(text, 1, "ArrowDown"));  // a picture is no data entry
}

TEST(UIResources, FontsFallBackToTheRegularFace) {
    const std::string regular = DejaVuBytes("DejaVuSans.ttf");
    if (regular.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempFolder folder;
    BundleBuilder builder;
    builder.Font("DejaVuSans", regular).Image("DejaVuSans", 1, 1, 3, std::string(4, '\x7F'));
    builder.Image("DejaVuSans", 1, 1, 3, std::string(4, '\x01'));  // a second picture of that name is ignored
    folder.WriteFile("Resources.kvf", builder.Bytes());
    CKvUIResources bundle(folder.File("Resources.kvf").c_str());
    CKvFont* font = bundle.GetFont("DejaVuSans");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(bundle.GetFont("DejaVuSans-Bold"), font);
    EXPECT_EQ(PixelAt(*bundle.GetImage("DejaVuSans"), 0, 0)[0], 0x7F);
}

TEST(UIResources, BrokenFilesGiveEmptyOrPartialBundles) {
    TempFolder folder;
    const std::string good = SampleBundle();
    folder.WriteFile("magic.kvf", BundleBuilder().Data("TEXT", "a", "b").Bytes(100, "KVRX"));
    folder.WriteFile("version.kvf", BundleBuilder().Data("TEXT", "a", "b").Bytes(101));
    EXPECT_FALSE(CKvUIResources(folder.File("magic.kvf").c_str()).HasEntries());
    EXPECT_FALSE(CKvUIResources(folder.File("version.kvf").c_str()).HasEntries());
    EXPECT_FALSE(CKvUIResources(folder.File("absent.kvf").c_str()).HasEntries());

    // An index cut after two entries keeps them; the second, last read, has no size.
    BundleBuilder builder;
    builder.Data("TEXT", "First", "12345").Data("TEXT", "Second", "678").Data("TEXT", "Third", "9");
    std::string cut = builder.Bytes();
    cut[8] = 4;  // the header claims a fourth entry, which then runs into the data
    cut.resize(12 + 40 * 2 + 20);
    folder.WriteFile("cut.kvf", cut);
    CKvUIResources partial(folder.File("cut.kvf").c_str());
    EXPECT_EQ(partial.GetEntrySize("First"), 5u);
    EXPECT_EQ(partial.GetEntrySize("Second"), 0u);
}

TEST(UIResources, AFailedPictureIsReadAgainOnTheNextRequest) {
    TempFolder folder;
    const std::string good = SampleBundle(false);
    folder.WriteFile("Resources.kvf", good.substr(0, good.size() - 40));  // the pixel block of "Wide" cut short
    CKvUIResources bundle(folder.File("Resources.kvf").c_str());
    EXPECT_EQ(bundle.GetImage("Wide"), nullptr);
    folder.WriteFile("Resources.kvf", good);
    EXPECT_NE(bundle.GetImage("Wide"), nullptr);
}

TEST(UIResources, LoadKeepsTheCurrentBundleForTheSamePath) {
    TempFolder folder;
    folder.WriteFile("empty.kvf", "KVRF");
    const std::string path = folder.File("empty.kvf");
    EXPECT_FALSE(LoadUIResources(path.c_str()));
    CKvUIResources* current = g_UIResources;
    ASSERT_NE(current, nullptr);  // the empty bundle stays current
    std::filesystem::remove(path);
    const std::string sameFolder = folder.Path() + "./empty.kvf";  // the same file, written otherwise
    EXPECT_TRUE(LoadUIResources(sameFolder.c_str()));
    EXPECT_EQ(g_UIResources, current);
    folder.WriteFile("full.kvf", SampleBundle());
    EXPECT_TRUE(LoadUIResources(folder.File("full.kvf").c_str()));
    EXPECT_NE(g_UIResources->GetImage("ArrowDown"), nullptr);
    auto copy = CopyResourceImage("ArrowDown");
    ASSERT_NE(copy, nullptr);
    const std::uint8_t* bottom = copy->GetRows()[1];
    EXPECT_EQ((Bytes{bottom, bottom + 4}), (Bytes{0x10, 0x20, 0x30, 0x40}));  // back in the bundle's BGRA
    UnloadUIResources();
    EXPECT_EQ(g_UIResources, nullptr);
}

TEST(UIResources, GarbledBundlesNeverCrash) {
    TempFolder folder;
    BundleBuilder builder;
    builder.Image("A", 3, 2, 4, std::string(24, '\x55')).Image("B", 2, 3, 3, std::string(24, '\x66'), "JPEG");
    builder.Data("TEXT", "C", "payload").Image("_notfound", 1, 1, 4, std::string(4, '\x77'));
    const std::string font = DejaVuBytes("DejaVuSans.ttf");
    // Only the font's first kilobytes: enough for FreeType to try the tables, small enough to mutate quickly.
    if (!font.empty()) builder.Font("DejaVuSans", font.substr(0, 4096));
    const std::string original = builder.Bytes();
    std::mt19937 random(20261228);
    for (int round = 0; round < 400; ++round) {
        const std::string garbled = Mutated(original, random, std::string("KVRFJPEGSBMPFONT\x64\x00\x03\x04\xFF", 21));
        folder.WriteFile("garbled.kvf", garbled);
        CKvUIResources bundle(folder.File("garbled.kvf").c_str());
        for (const char* name : {"A", "B", "_notfound", "missing"}) {
            if (CKvRasterImage* image = bundle.GetImage(name)) {
                EXPECT_LE(std::uint64_t{image->GetWidth()} * image->GetHeight() * 4, garbled.size()) << round;
            }
        }
        (void)bundle.GetFont("DejaVuSans");
        char buffer[16];
        (void)bundle.ReadEntry(buffer, std::min<std::uint32_t>(bundle.GetEntrySize("C"), 16), "C");
    }
}

TEST(UIResources, PicturesAndFontsAreSafeFromAnyThread) {
    const std::string regular = DejaVuBytes("DejaVuSans.ttf");
    TempFolder folder;
    BundleBuilder builder;
    for (int i = 0; i < 8; ++i) builder.Image("Icon" + std::to_string(i), 4, 4, 4, std::string(64, char(i)));
    if (!regular.empty()) builder.Font("DejaVuSans", regular);
    folder.WriteFile("Resources.kvf", builder.Bytes());
    CKvUIResources bundle(folder.File("Resources.kvf").c_str());
    std::vector<std::vector<CKvRasterImage*>> seen(4);
    std::vector<CKvFont*> fonts(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i)
                seen[t].push_back(bundle.GetImage(("Icon" + std::to_string((i + t) % 8)).c_str()));
            fonts[t] = bundle.GetFont("DejaVuSans");
        });
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < 4; ++t) {
        EXPECT_EQ(fonts[t], fonts[0]);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[t][i], seen[0][(i + t) % 8]);
    }
}
