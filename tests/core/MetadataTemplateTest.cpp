#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/Metadata.h"
#include "core/MetadataTemplate.h"
#include "support/DecimalCommaLocale.h"
#include "support/Mutations.h"
#include "support/TempFolder.h"

namespace {

// Records every value with its token name, and keeps colons out of the values, as file names need.
class CRecordingFilter : public IKvTemplateValueFilter {
public:
    void FilterValue(const CKvString& name, CKvString& value) override {
        seen.emplace_back(name.Str(), value.Str());
        value.ReplaceChar(':', '-');
    }
    std::vector<std::pair<std::string, std::string>> seen;
};

CKvMetadata FrameMetadata() {
    CKvMetadata metadata;
    metadata.Add("Src.FrameNumber", "7");
    metadata.Add("Src.FrameIndex", "0");
    metadata.Add("TimeLine.Position", "25");
    metadata.Add("General.EditNumber", "12345");
    metadata.Add("Src.TimeCode", "01:00:00:00");
    metadata.Add("Src.FileName", "A001_C002.dpx");
    metadata.Add("b", "B");
    return metadata;
}

std::string Expand(const char* text, const CKvMetadata& metadata, double frameRate = 25) {
    CKvString expanded(text);
    ExpandMetadataTemplate(nullptr, expanded, metadata, frameRate);
    return expanded.Str();
}

TEST(MetadataTemplate, TokensTakeFrameNumbersOffsetsPaddingAndTimeCodes) {
    const CKvMetadata metadata = FrameMetadata();
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"plain text } stays", "plain text } stays"},
        {"{Src.FileName}", "A001_C002.dpx"},
        {"{src.filename}", "A001_C002.dpx"},
        {"{Src.FrameNumberPadded.4}", "0007"},
        {"{General.EditNumberPadded.4}", "12345"},  // padding never cuts
        {"{Src.FrameNumberPadded.12}", "07"},       // only the last character counts
        {"{Src.FrameNumberPadded.x}", "7"},
        {"{Src.FrameNumber+100}", "107"},
        {"{src.frameindex-1}", "-1"},
        {"{Src.FrameNumber - 10}", "-3"},
        {"[{Src.FrameNumberX}]", "[]"},  // an offset that does not parse produces nothing
        {"{TimeLine.Position}", "25"},
        {"{TimeLine.TimeCode}", "00:00:01:00"},  // 25 frames at 25 fps
        {"{TimeLine.TimeCode - 1}", "00:00:00:24"},
        {"{TimeLine.TimeCode-26}", "-00:00:00:01"},
        {"{TimeLine.PositionPadded.3}", "025"},
        {"{Src.TimeCodeFromFrameNo+89993}", "01:00:00:00"},  // 90000 frames are one hour at 25 fps
        {"{Src.TimeCodeFromFrameIndex}", "00:00:00:00"},
        {"{Src.TimeCodeFrames}", "90000"},
        {"{Src.TimeCodeFrames+1}", "90001"},
        {"{TimeLine.FrameRate}", "25"},
        {"{Unknown.Name}", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Expand(text, metadata), expected) << text;

    EXPECT_EQ(Expand("{TimeLine.FrameRate}", metadata, 29.97), "29.969999999999999");
    EXPECT_EQ(Expand("{TimeLine.FrameRate}", metadata, 23.976), "23.975999999999999");
    EXPECT_EQ(Expand("{Src.TimeCodeFrames}", metadata, 24), "86400");
    // A drop-frame source counts the frames that it has: an hour of 29.97 holds 107,892.
    CKvMetadata dropFrame;
    dropFrame.Add("Src.TimeCode", "01:00:00;00");
    EXPECT_EQ(Expand("{Src.TimeCodeFrames}", dropFrame, 29.97), "107892");
    CKvMetadata noTimeCode;
    EXPECT_EQ(Expand("[{Src.TimeCodeFrames+x}]", noTimeCode), "[]");
}

TEST(MetadataTemplate, BracesAreScannedAsUsersWriteThem) {
    const CKvMetadata metadata = FrameMetadata();
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"frame {Src.FrameNumber", "frame 7"},  // an unclosed token at the end is still a token
        {"{}}}", "!! Missing } !!"},
        {"abc{}", "abc!! Missing } !!"},
        {"{Src.FrameNumber}{", "7!! Missing } !!"},
        {"abc{", "abc"},
        {"a{}b}c", "aBc"},  // an empty pair makes the text up to the next "}" a token
        {"x{{Src.FrameNumber}", "x7"},
        {"{{Src.FrameNumber}", ""},  // at the start the second "{" belongs to the token
        {"{b}{{Src.FrameNumber}", "B"},
        {"{Src.FrameNumber}}}x", "7x"},
        {"{ \tSrc.FrameNumber \r\n}", "7"},
        {"{Src.FrameNumber}_{Src.FrameNumberPadded.3}.dpx", "7_007.dpx"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Expand(text, metadata), expected) << text;
}

TEST(MetadataTemplate, TheFilterSeesEachValueUnderItsTokenName) {
    const CKvMetadata metadata = FrameMetadata();
    CRecordingFilter filter;
    CKvString text("none");
    ExpandMetadataTemplate(&filter, text, metadata, 25);
    EXPECT_TRUE(filter.seen.empty());

    text = "{TimeLine.TimeCode+1}/{ src.filename }/{Src.FrameNumberPadded.5}/{Src.FrameNumberX}";
    ExpandMetadataTemplate(&filter, text, metadata, 25);
    EXPECT_EQ(text, "00-00-01-01/A001_C002.dpx/00007/");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"TimeLine.Position", "00:00:01:01"}, {"src.filename", "A001_C002.dpx"}, {"Src.FrameNumberPadded.", "00007"}};
    EXPECT_EQ(filter.seen, expected);
}

TEST(MetadataTemplate, RenderStartDateFollowsTheClock) {
    const CKvMetadata metadata;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char year[8], month[8], day[8];
    std::strftime(year, sizeof year, "%Y", &local);
    std::strftime(month, sizeof month, "%m", &local);
    std::strftime(day, sizeof day, "%d", &local);
    // Run across midnight the date may move on between the two readings; the test accepts no such race.
    EXPECT_EQ(
        Expand("{General.RenderStartDateYear}-{General.RenderStartDateMonth}-{General.RenderStartDateDay}", metadata),
        std::string(year) + "-" + month + "-" + day);
    const std::string time24 = Expand("{General.RenderStartTime24hrs}", metadata);
    ASSERT_EQ(time24.size(), 8u) << time24;
    EXPECT_EQ(time24[2], ':');
    const std::string time12 = Expand("{General.RenderStartTime12hrs}", metadata);
    EXPECT_TRUE(time12.ends_with("AM") || time12.ends_with("PM")) << time12;
}

TEST(MetadataTemplate, AllListsThePropertiesAndTheComputedValuesByName) {
    CKvMetadata metadata;
    metadata.Add("Src.FrameNumber", "7");
    metadata.Add("Internal.X", "hidden");
    metadata.Add("alpha", "1");
    EXPECT_EQ(Expand("{__All}", metadata, 25),
              "alpha: 1\n"
              "Src.FrameNumber: 7\n"
              "Src.TimeCodeFromFrameIndex: 00:00:00:00\n"
              "Src.TimeCodeFromFrameNo: 00:00:00:07\n"
              "TimeLine.FrameRate: 25\n"
              "TimeLine.TimeCode: 00:00:00:00\n");
    metadata.Add("Src.TimeCode", "00:00:01:00");
    const std::string listing = Expand("{__All}", metadata, 23.976);
    EXPECT_NE(listing.find("\nSrc.TimeCodeFrames: 24\n"), std::string::npos) << listing;  // 24 frames a second
    EXPECT_NE(listing.find("\nTimeLine.FrameRate: 23.976\n"), std::string::npos) << listing;
}

TEST(MetadataTemplate, RemovingPlaceholdersKeepsTheLiteralText) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a{Src.FrameNumber}b", "ab"}, {"{x}{y}", ""}, {"abc{}", "abc!! Missing } !!"}, {"no braces", "no braces"}};
    for (const auto& [text, expected] : cases) {
        CKvString s(text);
        RemovePlaceholders(s);
        EXPECT_EQ(s, expected) << text;
    }
}

// Literal text never holds an opening brace, so neither does a template without its placeholders, nor one
// filled from values without braces.
TEST(MetadataTemplate, MutatedTemplatesLeaveNoOpeningBrace) {
    const CKvMetadata metadata = FrameMetadata();
    const std::string original =
        "a{Src.FrameNumberPadded.4}b{{TimeLine.TimeCode - 1}}{}c{ __All }{Src.TimeCodeFrames+x";
    std::mt19937 random(20261228);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = Mutated(original, random, "{}+-. 0123456789");
        CKvString removed(text);
        RemovePlaceholders(removed);
        EXPECT_EQ(removed.Find("{"), -1) << text;
        EXPECT_EQ(Expand(text.c_str(), metadata).find('{'), std::string::npos) << text;
    }
}

TEST(MetadataTemplate, FrameRatesIgnoreTheLocale) {
    TempFolder folder;
    DecimalCommaLocale german(folder.Path());
    if (!german.Active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
    CKvMetadata metadata;
    EXPECT_EQ(Expand("{TimeLine.FrameRate}", metadata, 23.976), "23.975999999999999");
    EXPECT_NE(Expand("{__All}", metadata, 23.976).find("TimeLine.FrameRate: 23.976\n"), std::string::npos);
}

}  // namespace
