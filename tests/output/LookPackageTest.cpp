#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compositing/CompositingEngine.h"
#include "compositing/SoftwareCompositingEngine.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "imaging/ImageBuffer.h"
#include "output/looks/LookExportJob.h"
#include "output/looks/LookLutTables.h"
#include "output/looks/LookPackage.h"
#include "output/looks/VerifiedZip.h"
#include "support/FileBytes.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

namespace {

/// A per-channel gain: linear, so the readers' trilinear interpolation between lattice points is exact.
constexpr float kGain[3] = {0.8f, 0.6f, 0.9f};

CKvRef<CKvGrading> GainLook() {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("GainOffset"));
    const char* names[3] = {"gain.r", "gain.g", "gain.b"};
    for (int c = 0; c < 3; ++c)  // the gains are in stops
        (void)layer->SetNumber(CKvString(names[c]), std::log2(double(kGain[c])), CKvString("0"));
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

std::unique_ptr<CKvImageBuffer> RampFrame() {
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> frame = CKvImageBuffer::Create(32, 8, format);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            const float pixel[4] = {float(x) / 31, float(y) / 7, 0.5f, 1.0f};
            frame->WritePixelRgbaF(x, y, pixel);
        }
    return frame;
}

struct Status {
    std::string message;
    bool error;
    bool finished;
};

std::vector<float> CheckLut(const std::string& path, float r, float g, float b) {
    char command[1024];
    std::snprintf(command, sizeof command, "ociochecklut '%s' %.6f %.6f %.6f", path.c_str(), r, g, b);
    std::istringstream out(Shell(command));
    std::vector<float> rgb(3, -1.0f);
    out >> rgb[0] >> rgb[1] >> rgb[2];
    return rgb;
}

std::vector<std::string> EntryNames(const std::string& archive) {
    std::istringstream out(Shell("unzip -Z1 '" + archive + "'"));
    std::vector<std::string> names;
    for (std::string line; std::getline(out, line);) names.push_back(line);
    return names;
}

}  // namespace

TEST(LookLutTables, WriteTheLayoutsThatOtherSystemsRead) {
    // A table whose entry i holds (i, i + 1, i + 2) / 8192: unique values that show order and scaling.
    std::vector<float> rgb(17 * 17 * 17 * 3);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = float(i + c) / 8192;
    rgb[3] = -0.5f, rgb[4] = 1.5f;  // entry 1: out of range

    const std::string truelight = kvlooklut::FormatTruelightCube(rgb);
    EXPECT_NE(truelight.find("# InputLUT\r\n 0.000000 0.000000 0.000000\r\n 15.000000 15.000000 15.000000\r\n"),
              std::string::npos);
    EXPECT_NE(truelight.find("# Cube\r\n 0.000000 0.000122 0.000244\r\n -0.500000 1.500000 0.000366\r\n"),
              std::string::npos);
    EXPECT_TRUE(truelight.ends_with(" 0.499878 0.500000 0.500122\r\n\r\n# end\r\n"));  // entry 4095

    const std::string cube = kvlooklut::FormatCube(rgb);
    EXPECT_TRUE(cube.starts_with("LUT_3D_SIZE 16\r\n0.000000 0.000122 0.000244\r\n-0.500000 1.500000"));
    EXPECT_EQ(std::count(cube.begin(), cube.end(), '\n'), 4097);

    const std::vector<std::uint8_t> luther = kvlooklut::FormatLutherTable(rgb);
    ASSERT_EQ(luther.size(), 20676u);
    const auto word = [&](std::size_t at) {
        return std::uint32_t(luther[at]) << 24 | std::uint32_t(luther[at + 1]) << 16 |
               std::uint32_t(luther[at + 2]) << 8 | luther[at + 3];
    };
    EXPECT_EQ(std::string(luther.begin(), luther.begin() + 4), "3LUT");
    EXPECT_EQ(word(4), 1024u);
    EXPECT_EQ(word(16), 20676u);
    EXPECT_EQ(word(772), 4913u);
    EXPECT_EQ(luther[20], 0xFF);
    EXPECT_EQ(luther[660], 0xFF);
    EXPECT_EQ(luther[768] << 8 | luther[769], 4);
    EXPECT_EQ(luther[776], 0xFF);
    EXPECT_EQ(luther[1023], 0xFF);
    // Entry 1: clamped to (0, 1023, floor(3 / 8192 * 1023 + 0.5) = 0); entry 4000: 4000..4002 / 8192 * 1023 + 0.5.
    EXPECT_EQ(word(1024 + 4), 1023u << 10);
    EXPECT_EQ(word(1024 + 4 * 4000), 500u << 20 | 500u << 10 | 500u);

    const std::string mesh = kvlooklut::Format3dl(rgb);
    EXPECT_TRUE(mesh.starts_with("#Tokens required by applications - do not edit\n\n3DMESH\nMesh 4 12\n0 64 128 "));
    // 4095 x (0, 1, 2) / 8192 rounds to 0, 0, 1; entry 1 clamps and 3 x 4095 / 8192 rounds to 1; entry 4912 is
    // (4912..4914) x 4095 / 8192.
    EXPECT_NE(mesh.find("1023\n\n0 0 1\n0 4095 1\n"), std::string::npos);
    EXPECT_TRUE(
        mesh.ends_with("\n2455 2456 2456\n\n#Tokens required by applications - do not edit\n\nLUT8\ngamma 1.0\n\n"));
}

TEST(VerifiedZip, AnEntryThatCannotBeStoredFailsTheArchive) {
    TempFolder folder;
    const std::string path = folder.File("broken.zip");
    {
        CKvVerifiedZip zip;
        ASSERT_TRUE(zip.Open(CKvString(path.c_str())));
        EXPECT_TRUE(zip.Add("kept.txt", std::string("kept")));
        // minizip refuses a name longer than its 16-bit length field.
        EXPECT_FALSE(zip.Add(std::string(70000, 'n'), std::string("lost")));
        EXPECT_FALSE(zip.CloseAndVerify());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        CKvVerifiedZip zip;
        ASSERT_TRUE(zip.Open(CKvString(path.c_str())));
        EXPECT_TRUE(zip.Add("a.txt", std::string("first")));
        EXPECT_TRUE(zip.Add("b.bin", std::string(100000, '\0')));
        EXPECT_TRUE(zip.CloseAndVerify());
        EXPECT_EQ(Shell("unzip -p '" + path + "' a.txt"), "first");
    }
    {
        // Dropped before it was verified: the unfinished file goes.
        CKvVerifiedZip zip;
        ASSERT_TRUE(zip.Open(CKvString(path.c_str())));
        EXPECT_TRUE(zip.Add("a.txt", std::string("first")));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    CKvVerifiedZip zip;
    EXPECT_FALSE(zip.Open(CKvString(folder.File("no such folder/x.zip").c_str())));
}

TEST(LookPackage, HoldsTheLookPictureAndLutsThatReadersAgreeOn) {
    TempFolder folder;
    CKvSoftwareCompositingEngine engine;
    CKvRef<CKvGrading> look = GainLook();
    std::unique_ptr<CKvImageBuffer> frame = RampFrame();
    const std::string path = folder.File("Warm Night.zip");
    std::vector<Status> statuses;
    const auto sink = [&](const CKvString& message, bool error, bool finished) {
        statuses.push_back({message.GetText(), error, finished});
    };
    ASSERT_TRUE(ExportLookPackage(engine, *look, frame.get(), CKvLookPackageContents{}, CKvString(path.c_str()), sink))
        << (statuses.empty() ? "" : statuses.back().message)
        << (statuses.size() > 1 ? statuses[statuses.size() - 2].message : "");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().message, "Ready.");
    EXPECT_TRUE(statuses.back().finished);
    for (const Status& status : statuses) EXPECT_FALSE(status.error) << status.message;

    EXPECT_NE(Shell("unzip -t '" + path + "' 2>&1").find("No errors detected"), std::string::npos);
    EXPECT_EQ(EntryNames(path),
              (std::vector<std::string>{"Warm Night.look", "Warm Night.look.jpg", "Warm Night.look.dpx",
                                        "Warm Night.filmlight.lut", "Warm Night.cube", "Warm Night.luther.lut",
                                        "Warm Night.3dl"}));
    const std::string out = folder.File("out/");
    (void)Shell("unzip -q -d '" + out + "' '" + path + "'");
    // The reader knows Truelight cubes by their own extension.
    std::filesystem::copy_file(out + "Warm Night.filmlight.lut", out + "truelight.cub");
    EXPECT_NE(ReadFileBytes(out + "Warm Night.look").find("\r\n"), std::string::npos);

    // The picture is the frame through the look: (x / 31, y / 7, 0.5) times the gains.
    const std::string dump = Shell("oiiotool --dumpdata:empty=0 '" + out + "Warm Night.look.dpx'");
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 7}, std::pair{12, 3}}) {
        const std::string label = "Pixel (" + std::to_string(x) + ", " + std::to_string(y) + "):";
        const std::size_t at = dump.find(label);
        ASSERT_NE(at, std::string::npos) << dump.substr(0, 400);
        // Each pixel reads "code code code (value value value)".
        std::istringstream values(dump.substr(dump.find('(', at + label.size()) + 1));
        float rgb[3] = {-1, -1, -1};
        values >> rgb[0] >> rgb[1] >> rgb[2];
        const float source[3] = {float(x) / 31, float(y) / 7, 0.5f};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], source[c] * kGain[c], 1.0 / 255) << label << c;
    }

    // Lattice points of both sizes and points between them.
    const float points[][3] = {
        {0, 0, 0}, {1, 1, 1}, {0.5f, 0.25f, 0.75f}, {0.2f, 0.9f, 0.33f}, {1.0f / 15, 0, 0.0625f}};
    for (const auto& p : points) {
        const std::vector<float> cube = CheckLut(out + "Warm Night.cube", p[0], p[1], p[2]);
        const std::vector<float> mesh = CheckLut(out + "Warm Night.3dl", p[0], p[1], p[2]);
        const std::vector<float> truelight = CheckLut(out + "truelight.cub", p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c) {
            const float expected = p[c] * kGain[c];  // the look's render of this point
            EXPECT_NEAR(cube[c], expected, 1.0 / 255) << p[0] << " " << p[1] << " " << p[2];
            EXPECT_NEAR(truelight[c], cube[c], 1e-5) << p[0] << " " << p[1] << " " << p[2];
            EXPECT_NEAR(mesh[c], cube[c], 1.0 / 4095) << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

// A shipped look that mixes the channels and bends the curve: its LUTs, read by another program, give at each of
// their lattice points what the package's own picture of the look shows there.
TEST(LookPackage, TheLutsOfAShippedLookReadAsThePicturesRenderOfTheSamePoints) {
    TempFolder folder;
    CKvSoftwareCompositingEngine engine;
    CKvRef<CKvGrading> look = MakeRef<CKvGrading>();
    CKvString lookError;
    ASSERT_TRUE(look->ReadLookFile(
        CKvString(ReadFileBytes(std::string(TINTARA_SOURCE_DIR) + "/data/looks/Silver Retention.look").c_str()),
        nullptr, nullptr, false, &lookError))
        << lookError.GetText();
    // One pixel per point: points of the 16-point lattice (i / 15) and of the 17-point one (i / 16).
    const std::vector<std::array<int, 3>> cubePoints = {{0, 0, 0}, {15, 15, 15}, {3, 9, 12}, {14, 2, 7}, {8, 8, 1}};
    const std::vector<std::array<int, 3>> meshPoints = {{16, 0, 4}, {5, 11, 16}, {9, 9, 9}, {1, 15, 6}};
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    std::unique_ptr<CKvImageBuffer> frame = CKvImageBuffer::Create(9, 1, format);
    std::vector<std::array<float, 3>> inputs;
    for (const auto& p : cubePoints) inputs.push_back({p[0] / 15.0f, p[1] / 15.0f, p[2] / 15.0f});
    for (const auto& p : meshPoints) inputs.push_back({p[0] / 16.0f, p[1] / 16.0f, p[2] / 16.0f});
    for (std::uint32_t x = 0; x < inputs.size(); ++x) {
        const float pixel[4] = {inputs[x][0], inputs[x][1], inputs[x][2], 1.0f};
        frame->WritePixelRgbaF(x, 0, pixel);
    }
    const std::string path = folder.File("silver.zip");
    ASSERT_TRUE(
        ExportLookPackage(engine, *look, frame.get(), CKvLookPackageContents{}, CKvString(path.c_str()), nullptr));
    const std::string out = folder.File("out/");
    (void)Shell("unzip -q -d '" + out + "' '" + path + "'");
    std::filesystem::copy_file(out + "silver.filmlight.lut", out + "truelight.cub");

    const std::string dump = Shell("oiiotool --dumpdata:empty=0 '" + out + "silver.look.dpx'");
    bool graded = false;
    for (std::size_t x = 0; x < inputs.size(); ++x) {
        const std::string label = "Pixel (" + std::to_string(x) + ", 0):";
        const std::size_t at = dump.find(label);
        ASSERT_NE(at, std::string::npos) << dump.substr(0, 400);
        std::istringstream values(dump.substr(dump.find('(', at + label.size()) + 1));
        float shown[3] = {-1, -1, -1};
        values >> shown[0] >> shown[1] >> shown[2];
        const auto& in = inputs[x];
        const bool onCube = x < cubePoints.size();
        std::vector<std::vector<float>> read;
        for (const char* lut : onCube ? std::vector{"silver.cube", "truelight.cub"} : std::vector{"silver.3dl"})
            read.push_back(CheckLut(out + lut, in[0], in[1], in[2]));
        for (const std::vector<float>& lut : read)
            for (int c = 0; c < 3; ++c) {
                // The cube and Truelight tables keep what the look puts beyond 0 and 1 (the contrast pushes the
                // ends out); the 10-bit picture holds it clamped.
                EXPECT_NEAR(std::clamp(lut[c], 0.0f, 1.0f), shown[c], 1.0 / 255)
                    << in[0] << " " << in[1] << " " << in[2] << " channel " << c;
                graded = graded || std::fabs(shown[c] - in[c]) > 0.02f;
            }
    }
    EXPECT_TRUE(graded) << "the look changed nothing at these points";
}

TEST(LookPackage, AnIdentityTruelightCubeMapsEachValueToItself) {
    TempFolder folder;
    std::vector<float> rgb(16 * 16 * 16 * 3);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i)
        for (std::size_t c = 0, index = i; c < 3; ++c, index /= 16) rgb[i * 3 + c] = float(index % 16) / 15;
    const std::string path = folder.File("identity.cub");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string text = kvlooklut::FormatTruelightCube(rgb);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    for (const float v : {0.5f, 0.1f, 0.97f}) {
        const std::vector<float> out = CheckLut(path, v, 0.25f, 0.75f);
        EXPECT_NEAR(out[0], v, 1e-5);
        EXPECT_NEAR(out[1], 0.25f, 1e-5);
        EXPECT_NEAR(out[2], 0.75f, 1e-5);
    }
}

TEST(LookPackage, AFailedOrInterruptedExportLeavesNoArchive) {
    TempFolder folder;
    CKvSoftwareCompositingEngine engine;
    std::unique_ptr<CKvImageBuffer> frame = RampFrame();
    const std::string path = folder.File("look.zip");
    std::vector<Status> statuses;
    const auto record = [&](const CKvString& message, bool error, bool finished) {
        statuses.push_back({message.GetText(), error, finished});
    };

    // A look whose LUT file is gone cannot be baked (its look file is written without a table here).
    CKvRef<CKvGrading> missing = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("LUT"));
    (void)layer->SetText(CKvString("LUT"), CKvString("no such table.cube"), CKvString());
    (void)missing->AddLayer(std::move(layer));
    CKvLookPackageContents noTable;
    noTable.lookLutSize = 0;
    EXPECT_FALSE(ExportLookPackage(engine, *missing, nullptr, noTable, CKvString(path.c_str()), record));
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2].message, "LUT(s) used in the look are missing.");
    EXPECT_EQ(statuses.back().message, "Error during look export.");
    EXPECT_TRUE(statuses.back().error && statuses.back().finished);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Writing the look file's own table fails on the same look.
    statuses.clear();
    EXPECT_FALSE(ExportLookPackage(engine, *missing, nullptr, {}, CKvString(path.c_str()), record));
    EXPECT_EQ(statuses.back().message, "Error while rendering .look LUT.");
    EXPECT_FALSE(std::filesystem::exists(path));

    CKvRef<CKvGrading> look = GainLook();
    // An error escaping a step, and a stop asked for while the export runs.
    statuses.clear();
    const auto throwing = [&](const CKvString& message, bool error, bool finished) {
        record(message, error, finished);
        if (message == CKvString("Adding JPEG image.")) throw std::runtime_error("status window gone");
    };
    EXPECT_FALSE(ExportLookPackage(engine, *look, frame.get(), {}, CKvString(path.c_str()), throwing));
    EXPECT_EQ(statuses.back().message, "Error during look export.");
    EXPECT_FALSE(std::filesystem::exists(path));

    std::stop_source stop;
    const auto stopping = [&](const CKvString& message, bool, bool) {
        if (message == CKvString("Adding Filmlight LUT (3D).")) stop.request_stop();
    };
    EXPECT_FALSE(
        ExportLookPackage(engine, *look, frame.get(), {}, CKvString(path.c_str()), stopping, stop.get_token()));
    EXPECT_FALSE(std::filesystem::exists(path));

    // Only the look file when nothing else is asked for and there is no frame.
    CKvLookPackageContents lookOnly{false, false, false, false, false, 8};
    ASSERT_TRUE(ExportLookPackage(engine, *look, nullptr, lookOnly, CKvString(path.c_str()), record));
    EXPECT_EQ(EntryNames(path), std::vector<std::string>{"look.look"});
    CKvLookPackageContents pictureOnly = lookOnly;
    ASSERT_TRUE(ExportLookPackage(engine, *look, frame.get(), pictureOnly, CKvString(path.c_str()), record));
    EXPECT_EQ(EntryNames(path), (std::vector<std::string>{"look.look", "look.look.jpg"}));
}

TEST(LookExportJob, ClosingWhileTheExportRunsDeletesThePackage) {
    TempFolder folder;
    std::unique_ptr<CKvImageBuffer> frame = RampFrame();
    const std::string path = folder.File("closed.zip");
    std::latch started(1), closing(1);
    {
        CKvLookExportJob job(MakeRef<CKvGrading>(*GainLook()), frame.get(), {}, CKvString(path.c_str()),
                             [&](const CKvString& message, bool, bool) {
                                 if (message != CKvString("Adding JPEG image.")) return;
                                 started.count_down();
                                 closing.wait();
                             });
        ASSERT_TRUE(job.Start());
        started.wait();
        EXPECT_TRUE(std::filesystem::exists(path));  // half written
        job.Cancel();
        closing.count_down();
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    CKvLookExportJob job(GainLook(), nullptr, {}, CKvString(path.c_str()), nullptr);
    ASSERT_TRUE(job.Start());
    EXPECT_TRUE(job.Wait());
    EXPECT_TRUE(job.Succeeded());
    EXPECT_NE(Shell("unzip -t '" + path + "' 2>&1").find("No errors detected"), std::string::npos);
}
