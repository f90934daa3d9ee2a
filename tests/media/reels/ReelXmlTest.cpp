#include <gtest/gtest.h>

#include "core/XMLReader.h"
#include "media/reels/ReelTestSupport.h"
#include "media/reels/ReelXml.h"

using reeltest::Bcd;
using reeltest::MakeReel;
using reeltest::PathsOf;

namespace {

std::unique_ptr<CKvReel> Read(const CKvString& text, const char* path = "/m/A_#.dpx",
                              EMediaKind kind = EMediaKind::NumberedStill) {
    CKvXMLReader reader;
    EXPECT_TRUE(reader.Open(text, false));
    EXPECT_FALSE(reader.NextElement());  // onto <sequence>
    return CKvReelXml::ReadSequenceXml(reader, path, kind);
}

CKvString Write(CKvReel& reel, int indent = 4) {
    CKvString text;
    CKvReelXml::WriteSequenceXml(reel, text, indent);
    return text;
}

}  // namespace

TEST(ReelXml, WritesSegmentsAndReadsTheSameFilesBack) {
    auto reel = MakeReel({"/m/A_9.dpx", "/m/A_10.dpx", "/m/A_11.dpx", "/m/A_12.dpx", "/m/A_14.dpx"});
    const CKvString text = Write(*reel, 2);
    EXPECT_EQ(text.Str(),
              "  <sequence>\n"
              "    <segment>\n"
              "      <wildcard>\"/m/A_#.dpx\"</wildcard>\n"
              "      <padding>\"1\"</padding>\n"
              "      <numbers>9</numbers>\n"
              "    </segment>\n"
              "    <segment>\n"
              "      <wildcard>\"/m/A_#.dpx\"</wildcard>\n"
              "      <padding>\"2\"</padding>\n"
              "      <numbers>10..12,14</numbers>\n"
              "    </segment>\n"
              "    <timecodescanned>\"0\"</timecodescanned>\n"
              "  </sequence>\n");
    auto back = Read(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(PathsOf(*back), PathsOf(*reel));
    EXPECT_TRUE(back->IsComplete());
    EXPECT_FALSE(back->IsContiguous());
    EXPECT_EQ(Write(*back, 2), text);
}

TEST(ReelXml, KeepsScannedTimeCodesSoThatNoFileIsReadAgain) {
    reeltest::ReelFixture fixture;
    std::vector<CKvString> paths;
    for (int i = 1; i <= 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "A001_%04d.dpx", i);
        fixture.WriteDpx(name, Bcd(1, 0, (i - 1) / 24, (i - 1) % 24));
        paths.push_back(fixture.Path(name));
    }
    auto reel = MakeReel(paths);
    ASSERT_TRUE(reel->HasTimeCode(false));
    const CKvString text = Write(*reel);
    const CKvString folder(fixture.Folder().Path());
    EXPECT_EQ(text.Str(),
              "    <sequence>\n"
              "      <segment>\n"
              "        <wildcard>\"" +
                  folder.Str() +
                  "A001_#.dpx\"</wildcard>\n"
                  "        <padding>\"4\"</padding>\n"
                  "        <numbers>1..100</numbers>\n"
                  "      </segment>\n"
                  "      <timecodescanned>\"1\"</timecodescanned>\n"
                  "      <timecodescanmode>\"1\"</timecodescanmode>\n"
                  "      <basetimecode>\"01:00:00:00 (24 fps)\"</basetimecode>\n"
                  "      <relativetimecode>0..99</relativetimecode>\n"
                  "    </sequence>\n");
    for (const CKvString& path : paths) fixture.WriteText(path.Mid(folder.GetLength()).Str(), "gone");
    auto back = Read(text, (folder + "A001_#.dpx").GetText());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->AreTimeCodesScanned());
    ASSERT_TRUE(back->HasTimeCode(false));
    EXPECT_EQ(back->GetTimeCodeScanMode(), 1);
    EXPECT_EQ(back->GetLastTimeCode(false).Format(1), "01:00:04:03 (24 fps)");
    EXPECT_EQ(back->GetFrameFileAtTimeCode(CKvTimeCode(1, 0, 1, 0, 24.0))->GetFrameNumber(), 25);
    EXPECT_EQ(Write(*back), text);
}

TEST(ReelXml, ReadsWildcardsWithoutNumbersOrWithQuestionMarks) {
    auto movie = Read(
        "<sequence><segment><wildcard>\"/m/clip.mov\"</wildcard><padding>\"4\"</padding>"
        "<numbers>1..5</numbers></segment><timecodescanned>\"1\"</timecodescanned>"
        "<basetimecode>\"10:00:00:00 (25 fps)\"</basetimecode></sequence>",
        "/m/clip.mov", EMediaKind::Movie);
    ASSERT_TRUE(movie);
    EXPECT_EQ(PathsOf(*movie), std::vector<std::string>{"/m/clip.mov"});
    // One entry with a base and no offsets takes the base.
    EXPECT_EQ(movie->GetSequence(0)->GetTimeCode().Format(1), "10:00:00:00 (25 fps)");
    const CKvString movieText = Write(*movie);
    EXPECT_EQ(Write(*Read(movieText, "/m/clip.mov", EMediaKind::Movie)), movieText);

    auto marks = Read(
        "<sequence><segment><wildcard>\"/m/A_?.dpx\"</wildcard><padding>\"3\"</padding>"
        "<numbers>8..10</numbers></segment></sequence>");
    ASSERT_TRUE(marks);
    EXPECT_EQ(PathsOf(*marks), (std::vector<std::string>{"/m/A_008.dpx", "/m/A_009.dpx", "/m/A_010.dpx"}));
}

TEST(ReelXml, DropsMalformedPartsAndRefusesValuesThatWouldExhaustMemory) {
    const struct {
        const char* what;
        const char* block;
        std::size_t entries;
    } cases[] = {
        {"an empty block", "<sequence></sequence>", 0},
        {"two marks",
         "<sequence><segment><wildcard>\"/m/A_#_#.dpx\"</wildcard><padding>\"1\"</padding>"
         "<numbers>1</numbers></segment></sequence>",
         0},
        {"no padding",
         "<sequence><segment><wildcard>\"/m/A_#.dpx\"</wildcard><numbers>1..3</numbers>"
         "</segment></sequence>",
         0},
        {"a bad list",
         "<sequence><segment><wildcard>\"/m/A_#.dpx\"</wildcard><padding>\"1\"</padding>"
         "<numbers>3..1</numbers></segment><segment><wildcard>\"/m/B.mov\"</wildcard></segment>"
         "</sequence>",
         1},
        {"a padding of four thousand million",
         "<sequence><segment><wildcard>\"/m/A_#.dpx\"</wildcard><padding>\"4294967295\"</padding>"
         "<numbers>1</numbers></segment></sequence>",
         0},
        {"four thousand million entries",
         "<sequence><segment><wildcard>\"/m/A_#.dpx\"</wildcard><padding>\"1\"</padding>"
         "<numbers>4000000000x1</numbers></segment></sequence>",
         0},
        {"unknown children",
         "<sequence><future>\"1\"</future><segment><wildcard>\"/m/A_#.dpx\"</wildcard>"
         "<padding>\"1\"</padding><numbers>1,2</numbers><other>x</other></segment></sequence>",
         2},
    };
    for (const auto& [what, block, entries] : cases) {
        auto reel = Read(block);
        EXPECT_EQ(reel ? reel->GetSequenceCount() : 0u, entries) << what;
    }
    // Offsets that do not match the entries drop the time codes, not the files.
    auto reel = Read(
        "<sequence><segment><wildcard>\"/m/A_#.dpx\"</wildcard><padding>\"1\"</padding>"
        "<numbers>1..3</numbers></segment><timecodescanned>\"1\"</timecodescanned>"
        "<basetimecode>\"01:00:00:00 (24 fps)\"</basetimecode><relativetimecode>0,1</relativetimecode>"
        "</sequence>");
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->GetSequenceCount(), 3u);
    EXPECT_FALSE(reel->HasTimeCode(false));
}

// Only a file name holds a pattern: "#" and "?" in a folder's name are the folder's own.
TEST(ReelXml, KeepsTheFilesOfFoldersWhoseNamesHoldMarks) {
    for (const char* folder : {"/m/Reel #3/", "/m/Take ?/", "/m/#1 ? #2/"}) {
        const std::string base(folder);
        auto sequence = MakeReel({CKvString(base + "A_001.dpx"), CKvString(base + "A_002.dpx")});
        auto back = Read(Write(*sequence), (base + "A_#.dpx").c_str());
        ASSERT_TRUE(back) << folder;
        EXPECT_EQ(PathsOf(*back), PathsOf(*sequence)) << folder;
        auto movie = MakeReel({CKvString(base + "clip.mov")});
        auto movieBack = Read(Write(*movie), (base + "clip.mov").c_str(), EMediaKind::Movie);
        ASSERT_TRUE(movieBack) << folder;
        EXPECT_EQ(PathsOf(*movieBack), PathsOf(*movie)) << folder;
    }
}
