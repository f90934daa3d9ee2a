#include <gtest/gtest.h>

#include "formats/MetadataTokens.h"
#include "formats/TextCase.h"

TEST(MetadataTokens, TablesHaveTheirSizesAndEndsAndNeverChange) {
    const auto& tokens = MetadataTokenTable();
    ASSERT_EQ(tokens.GetCount(), 170u);
    EXPECT_EQ(tokens.GetAt(0)->Str(), "General.ComputerName");
    EXPECT_EQ(tokens.GetAt(15)->Str(), "Src.Width");
    EXPECT_EQ(tokens.GetAt(161)->Str(), "Src.WhiteLevel");
    EXPECT_EQ(tokens.GetAt(169)->Str(), "TimeLine.FrameRate");
    EXPECT_EQ(&MetadataTokenTable(), &tokens);

    const auto& names = ImageFormatNameTable();
    ASSERT_EQ(names.GetCount(), 31u);
    EXPECT_EQ(names.GetAt(0)->Str(), "Alexa");
    EXPECT_EQ(names.GetAt(22)->Str(), "SMPTE DPX");
    EXPECT_EQ(names.GetAt(30)->Str(), "YUV");
    EXPECT_EQ(&ImageFormatNameTable(), &names);

    // Every "Common" token is one of the menu's tokens, letter case aside ("Src.Filename").
    const auto& common = CommonTokenList();
    ASSERT_EQ(common.GetCount(), 16u);
    EXPECT_EQ(common.GetAt(0)->Str(), "Src.Filename");
    for (const auto& token : common) {
        bool found = false;
        for (const auto& candidate : tokens) found = found || kvtext::EqualsNoCase(candidate->View(), token->View());
        EXPECT_TRUE(found) << token->Str();
    }
}

TEST(MetadataTokens, SourceFrameTokensAreThoseThatChangePerFrame) {
    const struct {
        const char* key;
        bool perFrame;
    } cases[] = {
        {"Src.FrameNumberPadded.", true},
        {"src.frameindex", true},
        {"TimeLine.PositionPadded.", true},
        {"Src.SequenceFrameHeader", true},
        {"Src.TakeFrame", true},
        {"Src.TimeCodeFrames", true},
        {"TimeLine.TimeCode", true},
        {"my.TIMECODE.x", true},
        {"Src.FrameNumberPadded.4", false},
        {"Src.ReelID", false},
        {"Src.FrameNumber2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSourceFrameToken(c.key), c.perFrame) << c.key;
}
