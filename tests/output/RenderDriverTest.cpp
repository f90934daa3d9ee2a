#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"

// The development program that tests and benchmarks render through, run as they run it: a shipped preset, an
// output template and the main program's composition arguments. Its frames are read back by oiiotool.

namespace {

struct DriverRun {
    int status = -1;
    std::string errors;
};

DriverRun RenderDriver(const TempFolder& folder, const std::string& preset, const std::string& output,
                       const std::string& arguments) {
    const std::string errors = folder.File("stderr.txt");
    const std::string command = std::string("'") + TINTARA_RENDER_DRIVER + "' '" + TINTARA_STAGE_DIR +
                                "/settings/output/" + preset + "' '" + output + "' " + arguments + " 2> '" + errors +
                                "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder.ReadFile("stderr.txt")};
}

int Shell(const std::string& command) {
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Three 16-bit DPX frames of a four-corner ramp, a different one each, with the time codes 01:00:00:05 to :07.
void WriteSource(const TempFolder& folder) {
    std::filesystem::create_directories(folder.File("in"));
    for (int frame = 0; frame < 3; ++frame) {
        char command[512];
        std::snprintf(command, sizeof command,
                      "oiiotool --pattern fill:topleft=0.1,0.2,0.3:topright=0.9,0.5,0.%d:bottomleft=0.4,0.4,0.4:"
                      "bottomright=1,0,0.7 16x8 3 -d uint16 --attrib:type=timecode smpte:TimeCode 01:00:00:%02d "
                      "-o '%sin/a.%04d.dpx'",
                      frame + 1, 5 + frame, folder.Path().c_str(), 1 + frame);
        ASSERT_EQ(Shell(command), 0) << command;
    }
}

}  // namespace

TEST(RenderDriver, EachShippedPresetWritesEveryFrameInItsFormatWithinItsPrecision) {
    TempFolder folder;
    WriteSource(folder);
    const struct {
        const char* preset;
        const char* extension;
        const char* format;   // as oiiotool describes the written file
        const char* maximum;  // the largest error its samples allow: half a code, or JPEG's loss
    } cases[] = {
        {"DPX 10-bit.kepf", "dpx", "uint10 dpx", "0.0005"},
        {"DPX 16-bit.kepf", "dpx", "uint16 dpx", "0.00001"},
        {"Cineon.kepf", "cin", "uint10 cineon", "0.0005"},
        {"OpenEXR half.kepf", "exr", "half openexr", "0.0005"},
        {"TIFF 16-bit.kepf", "tif", "uint16 tiff", "0.00001"},
        {"PNG.kepf", "png", "png", "0.002"},
        {"JPEG.kepf", "jpg", "uint8 jpeg", "0.15"},
    };
    for (const auto& c : cases) {
        const std::string out = folder.File(std::string("out/") + c.extension + "/" + c.preset);
        const DriverRun run = RenderDriver(folder, c.preset, out + "/f_####", "'" + folder.File("in/a.0001.dpx") + "'");
        ASSERT_EQ(run.status, 0) << c.preset << ": " << run.errors;
        EXPECT_EQ(run.errors, "render_driver: 3 frames written\n") << c.preset;
        for (int frame = 0; frame < 3; ++frame) {
            char name[32], source[32];
            std::snprintf(name, sizeof name, "/f_%04d.%s", frame, c.extension);
            std::snprintf(source, sizeof source, "in/a.%04d.dpx", 1 + frame);
            const std::string written = out + name;
            EXPECT_EQ(Shell("oiiotool --info '" + written + "' | grep -q '" + c.format + "'"), 0)
                << written << " is " << c.format;
            EXPECT_EQ(Shell("oiiotool '" + folder.File(source) + "' '" + written + "' --ch R,G,B --fail " + c.maximum +
                            " --diff"),
                      0)
                << written << " against " << source;
        }
    }
    // The 10-bit DPX frames keep the time codes of the frames they show.
    EXPECT_EQ(Shell("oiiotool --info -v '" + folder.File("out/dpx/DPX 10-bit.kepf/f_0002.dpx") +
                    "' | grep -q 'smpte:TimeCode: 01:00:00:07'"),
              0);
}

TEST(RenderDriver, ExitsOneWithTheReasonWhenAFrameIsNotWritten) {
    TempFolder folder;
    WriteSource(folder);
    folder.WriteFile("blocked", "a file where the folder should be");
    const std::string source = "'" + folder.File("in/a.0001.dpx") + "'";
    const struct {
        const char* preset;
        std::string output, arguments, reason;
    } cases[] = {
        {"DPX 10-bit.kepf", folder.File("blocked/f_####.dpx"), source,
         "Could not create the folder " + folder.File("blocked/")},
        {"none.kepf", folder.File("out/f_####.dpx"), source, "cannot read "},
        {"DPX 10-bit.kepf", folder.File("out/f_####.dpx"), "'" + folder.File("in/missing.dpx") + "'",
         folder.File("in/missing.dpx")},
    };
    for (const auto& c : cases) {
        const DriverRun run = RenderDriver(folder, c.preset, c.output, c.arguments);
        EXPECT_EQ(run.status, 1) << c.reason;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("out")));
}

TEST(RenderDriver, DrawsAFrameMissingFromTheSequenceAsAnEmptyFrameOfItsSize) {
    TempFolder folder;
    WriteSource(folder);
    // a.0001 to a.0003, then a.0004 is missing and a.0005 ends the sequence.
    ASSERT_EQ(Shell("cp '" + folder.File("in/a.0001.dpx") + "' '" + folder.File("in/a.0005.dpx") + "'"), 0);
    const std::string out = folder.File("out/f_####");
    const DriverRun run = RenderDriver(folder, "DPX 16-bit.kepf", out, "'" + folder.File("in/a.0001.dpx") + "'");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "render_driver: 5 frames written\n");
    const struct {
        const char* written;
        const char* source;  // null for the empty frame
    } frames[] = {
        {"f_0000", "a.0001"}, {"f_0001", "a.0002"}, {"f_0002", "a.0003"}, {"f_0003", nullptr}, {"f_0004", "a.0005"}};
    for (const auto& [written, source] : frames) {
        const std::string file = folder.File(std::string("out/") + written + ".dpx");
        EXPECT_EQ(Shell("oiiotool --info '" + file + "' | grep -Eq '16 x +8, 3 channel'"), 0) << file;
        const std::string against = source ? "'" + folder.File(std::string("in/") + source + ".dpx") + "'"
                                           : std::string("--pattern constant:color=0,0,0 16x8 3");
        EXPECT_EQ(Shell("oiiotool '" + file + "' " + against + " --fail 0.00001 --diff"), 0) << file;
    }
}

TEST(RenderDriver, RefusesToReplaceAFrameThatWasMadeReadOnly) {
    TempFolder folder;
    WriteSource(folder);
    const std::string source = "'" + folder.File("in/a.0001.dpx") + "'";
    ASSERT_EQ(RenderDriver(folder, "DPX 10-bit.kepf", folder.File("out/f_####"), source).status, 0);
    const std::string kept = folder.File("out/f_0001.dpx");
    const std::string before = folder.ReadFile("out/f_0001.dpx");
    ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
    const DriverRun run = RenderDriver(folder, "DPX 16-bit.kepf", folder.File("out/f_####"), source);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("Could not open file for writing"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(kept), std::string::npos) << run.errors;
    EXPECT_EQ(folder.ReadFile("out/f_0001.dpx"), before) << "the read-only frame is kept as it was";
}

namespace {

// ffmpeg's PSNR of a movie's luma against the grey frames `reference` (a printf pattern), both read as 16-bit grey.
double GreyPsnr(const std::string& movie, const std::string& reference) {
    const std::string command = "ffmpeg -nostdin -i '" + movie + "' -i '" + reference +
                                "' -lavfi '[0:v]format=gray16le[a];[1:v]format=gray16le[b];[a][b]psnr' -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    std::string output;
    char chunk[4096];
    while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
    pclose(pipe);
    const std::size_t at = output.find("PSNR y:");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 7);
}

}  // namespace

// One-channel grey DPX, 10-bit from oiiotool and 8-bit from ffmpeg, becomes a ProRes movie at least as close to its
// frames as the movie that ffmpeg's own conversion makes of them.
TEST(RenderDriver, AGreyDpxRendersToAMovieAsCloseAsFfmpegsOwn) {
    if (Shell("ffmpeg -version") != 0 || Shell("oiiotool --version") != 0) GTEST_SKIP() << "ffmpeg or oiiotool missing";
    TempFolder folder;
    std::filesystem::create_directories(folder.File("in"));
    for (int frame = 1; frame <= 3; ++frame) {
        char ten[64], sixteen[64];
        std::snprintf(ten, sizeof ten, "in/g10.%04d.dpx", frame);
        std::snprintf(sixteen, sizeof sixteen, "in/g16.%04d.dpx", frame);
        ASSERT_EQ(Shell("oiiotool --pattern fill:top=0.1:bottom=0.9 64x32 1 -d uint10 -o '" + folder.File(ten) + "'"),
                  0);
        // ffmpeg does not read oiiotool's packing of ten bits: its reference is the same frame widened to 16.
        ASSERT_EQ(Shell("oiiotool '" + folder.File(ten) + "' -d uint16 -o '" + folder.File(sixteen) + "'"), 0);
    }
    ASSERT_EQ(Shell("ffmpeg -nostdin -y -f lavfi -i 'gradients=s=64x32:c0=0x202020:c1=0xd0d0d0:n=2,format=gray' "
                    "-frames 3 -start_number 1 '" +
                    folder.File("in/g8.%04d.dpx") + "'"),
              0);
    const struct { const char *source, *reference; } cases[] = {{"g10", "g16"}, {"g8", "g8"}};
    for (const auto& [source, reference] : cases) {
        const std::string ours = folder.File(std::string(source) + ".mov");
        const std::string theirs = folder.File(std::string(source) + "-ffmpeg.mov");
        const std::string frames = folder.File(std::string("in/") + reference + ".%04d.dpx");
        const DriverRun run = RenderDriver(folder, "ProRes 422 HQ.kepf", ours,
                                           "'" + folder.File(std::string("in/") + source) + ".0001.dpx'");
        ASSERT_EQ(run.status, 0) << source << ": " << run.errors;
        ASSERT_EQ(Shell("ffmpeg -nostdin -y -i '" + frames + "' -c:v prores_ks -profile:v 3 '" + theirs + "'"), 0);
        const double ourPsnr = GreyPsnr(ours, frames), theirPsnr = GreyPsnr(theirs, frames);
        EXPECT_GE(ourPsnr, 45) << source;
        EXPECT_GE(ourPsnr, theirPsnr - 0.5) << source << ": ffmpeg's own reaches " << theirPsnr;
    }
}
