#include <gtest/gtest.h>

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
