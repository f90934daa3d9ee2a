#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/PathOps.h"
#include "output/EncodingProfile.h"
#include "output/Output.h"

namespace {

CKvString ProfileText(const std::string& keys) {
    return CKvString(("<?xml version=\"1.0\" ?>\n\n<EncodingProfile>\n" + keys + "</EncodingProfile>\n").c_str());
}

std::string Key(const std::string& name, const std::string& value) {
    return "  <" + name + ">\"" + value + "\"</" + name + ">\n";
}

}  // namespace

TEST(EncodingProfile, FlagsFollowTheEncoderAndTheConverter) {
    const struct {
        std::string keys;
        const char* extension;
        bool sequence, timeCode, twoEyes, highPrecision;
    } cases[] = {
        {Key("EncoderID", "korvex.framesequence.2") + Key("ConverterName", "SMPTE DPX") + Key("Extension", ".dpx"),
         ".dpx", true, true, false, true},
        {Key("EncoderID", "Korvex.FrameSequence") + Key("ConverterName", "Kodak Cineon"), "", true, false, false, true},
        {Key("EncoderID", "Korvex.FrameSequence") + Key("ConverterName", "cinemadng"), "", true, true, false, true},
        {Key("EncoderID", "Korvex.FrameSequence") + Key("ConverterName", "OpenEXR"), "", true, false, false, true},
        {Key("EncoderID", "Korvex.FrameSequence") + Key("ConverterName", "TIFF"), "", true, false, false, true},
        {Key("EncoderID", "Korvex.FrameSequence") + Key("ConverterName", "PNG"), "", true, false, false, false},
        {Key("EncoderID", "Korvex.KHSS") + Key("MaxChannels", "2") + Key("BiChannel", "0"), ".KHSS", false, false, true,
         false},
        {Key("EncoderID", "Korvex.KHSS") + Key("MaxChannels", "1") + Key("BiChannel", "1"), ".KHSS", false, false, true,
         false},
        {Key("EncoderID", "Korvex.KHSS") + Key("MaxChannels", "1"), ".KHSS", false, false, false, false},
        {Key("EncoderID", "Korvex.Quicktime.3") + Key("TimeCode", "yes"), ".MOV", false, true, false, false},
        {Key("EncoderID", "Korvex.Quicktime.Internal") + Key("TimeCode", "maybe"), ".MOV", false, false, false, false},
        {Key("EncoderID", "KORVEX.AVI"), ".AVI", false, false, false, false},
    };
    for (const auto& c : cases) {
        CKvString error;
        const auto profile = CKvEncodingProfile::Parse(ProfileText(c.keys), error);
        ASSERT_TRUE(profile) << c.keys << error.GetText();
        EXPECT_STREQ(profile->GetExtension().GetText(), c.extension) << c.keys;
        EXPECT_EQ(profile->IsSequence(), c.sequence) << c.keys;
        EXPECT_EQ(profile->HasTimeCode(), c.timeCode) << c.keys;
        EXPECT_EQ(profile->HoldsBothEyes(), c.twoEyes) << c.keys;
        EXPECT_EQ(profile->IsHighPrecision(), c.highPrecision) << c.keys;
    }
}

TEST(EncodingProfile, RefusedProfilesSayWhy) {
    const struct {
        CKvString text;
        const char* message;
    } cases[] = {
        {CKvString("<EncodingProfile><EncoderID>\"x\""), "This is not a valid Encoder Profile - bad format"},
        {ProfileText(Key("Extension", ".dpx")), "This is not a valid Encoder Profile - missing identifier EncoderID"},
        {ProfileText(Key("EncoderID", "Korvex.Quicktime.2")),
         "This profile was created using an old version of Outfitter. Please create a new profile using a more "
         "recent version."},
        {ProfileText(Key("EncoderID", "Korvex.MPEG.1")), "MPEG-1 output is no longer supported."},
        {ProfileText(Key("EncoderID", "Korvex.Gif")), "Encoder ID Korvex.Gif is unknown."},
    };
    for (const auto& c : cases) {
        CKvString error;
        EXPECT_FALSE(CKvEncodingProfile::Parse(c.text, error)) << c.message;
        EXPECT_STREQ(error.GetText(), c.message);
    }
}

TEST(EncodingProfile, KeysSetOnTheProfileReachTheOutput) {
    CKvString error;
    auto profile = CKvEncodingProfile::Parse(
        ProfileText(Key("EncoderID", "Korvex.FrameSequence.2") + Key("ConverterName", "SMPTE DPX")), error);
    ASSERT_TRUE(profile);
    profile->GetSettings().Set(CKvString("FPS"), 25.0);
    const auto output = profile->CreateOutput(CKvString("/tmp/x_####.dpx"));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->GetSettings().GetDouble(CKvString("FPS"), 0), 25.0);
}

TEST(EncodingProfile, TheStagedPresetFolderHoldsTheShippedPresetsAndNothingElse) {
    // What the build stages beside the programs is what an installation ships: no build files among the presets.
    const auto names = [](const std::string& folder) {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename());
        return found;
    };
    std::set<std::string> shipped;
    for (const std::string& name : names(std::string(TINTARA_SOURCE_DIR) + "/settings/output"))
        if (std::filesystem::path(name).extension() == ".kepf") shipped.insert(name);
    EXPECT_GE(shipped.size(), 5u);
    EXPECT_EQ(names(std::string(TINTARA_STAGE_DIR) + "/settings/output"), shipped);
}

TEST(EncodingProfile, ShippedPresetsAreSequencesOfTheirFormat) {
    const struct {
        const char* file;
        const char* extension;
        bool highPrecision;
    } presets[] = {{"DPX 10-bit.kepf", ".dpx", true},  {"DPX 16-bit.kepf", ".dpx", true},
                   {"Cineon.kepf", ".cin", true},      {"OpenEXR half.kepf", ".exr", true},
                   {"TIFF 16-bit.kepf", ".tif", true}, {"PNG.kepf", ".png", false},
                   {"JPEG.kepf", ".jpg", false}};
    for (const auto& preset : presets) {
        const std::string path = std::string(TINTARA_STAGE_DIR) + "/settings/output/" + preset.file;
        CKvString text;
        ASSERT_TRUE(LoadFromFile(text, CKvString(path.c_str()), false)) << path;
        CKvString error;
        auto profile = CKvEncodingProfile::Parse(text, error);
        ASSERT_TRUE(profile) << path << ": " << error.GetText();
        EXPECT_TRUE(profile->IsSequence()) << path;
        EXPECT_STREQ(profile->GetExtension().GetText(), preset.extension) << path;
        EXPECT_EQ(profile->IsHighPrecision(), preset.highPrecision) << path;
        CKvOutputFrame none;
        auto output = profile->CreateOutput(CKvString("/tmp/unused_"));
        ASSERT_TRUE(output) << path;
        EXPECT_TRUE(output->OpenCalibrated(none, 1, nullptr, 0, true, error, nullptr))
            << path << ": " << error.GetText();
    }
}
