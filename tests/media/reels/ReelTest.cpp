#include <gtest/gtest.h>

#include "media/assets/Asset.h"
#include "media/assets/ReelTable.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelTestSupport.h"

using reeltest::MakeReel;
using reeltest::PathsOf;

TEST(Reel, FindsFramesAcrossAGapAndSplitsAtIt) {
    auto reel = MakeReel({"/m/A_0005.dpx", "/m/A_0001.dpx", "/m/A_0003.dpx", "/m/A_0002.dpx"});
    EXPECT_EQ(reel->GetPath(), "/m/A_#.dpx");
    EXPECT_TRUE(reel->IsSingleSequence());
    EXPECT_FALSE(reel->IsContiguous());
    EXPECT_EQ(reel->GetFirstFrameNumber(), 1);
    EXPECT_EQ(reel->GetLastFrameNumber(), 5);
    std::uint32_t index = 0;
    ASSERT_TRUE(reel->GetFrameFile(5, false, &index));
    EXPECT_EQ(reel->GetFrameFile(5)->GetPath(), "/m/A_0005.dpx");
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(reel->GetFrameFile(4));
    // Assuming contiguity is arithmetic: frame 5 is index 4, beyond the four entries.
    EXPECT_FALSE(reel->GetFrameFile(5, true));

    std::list<std::unique_ptr<CKvReel>> parts;
    reel->SplitAtGaps(parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts.front()->GetPath(), "/m/A_#.dpx|0-2");
    EXPECT_EQ(parts.back()->GetPath(), "/m/A_#.dpx|3-3");
    EXPECT_TRUE(parts.front()->IsContiguous());
    EXPECT_EQ(PathsOf(*parts.front()), (std::vector<std::string>{"/m/A_0001.dpx", "/m/A_0002.dpx", "/m/A_0003.dpx"}));
    EXPECT_EQ(PathsOf(*parts.back()), (std::vector<std::string>{"/m/A_0005.dpx"}));
}

TEST(Reel, TwoFilesOfOneFrameEndTheSingleSequence) {
    auto reel = MakeReel({"/m/A_01.dpx", "/m/A_1.dpx", "/m/A_2.dpx"});
    EXPECT_FALSE(reel->IsSingleSequence());
    EXPECT_FALSE(reel->GetFrameFile(1));
    EXPECT_FALSE(reel->GetFrameFile(2));
    EXPECT_EQ(reel->GetFirstFrameNumber(), 0);
    EXPECT_EQ(reel->GetSequenceCount(), 3u);
    // A later addition no longer brings the frame order back.
    reel->AddSequence(std::make_unique<CKvReelSequence>("/m/A_3.dpx"));
    EXPECT_FALSE(reel->GetFrameFile(3));
    std::list<std::unique_ptr<CKvReel>> parts;
    reel->SplitAtGaps(parts);
    EXPECT_TRUE(parts.empty());
}

TEST(Reel, SortsPathsNaturallyAndKeepsNamesThatDifferInCaseApart) {
    auto reel = MakeReel({"/m/A_10.dpx", "/m/a_9.dpx", "/m/A_9.dpx", "/m/A_2.dpx"});
    EXPECT_EQ(PathsOf(*reel), (std::vector<std::string>{"/m/A_2.dpx", "/m/A_9.dpx", "/m/a_9.dpx", "/m/A_10.dpx"}));
    EXPECT_EQ(reel->FindSequence("/m/A_9.dpx"), 1);
    EXPECT_EQ(reel->FindSequence("/m/a_9.dpx"), 2);
    EXPECT_EQ(reel->FindSequence("/m/A_10.dpx"), 3);
    EXPECT_EQ(reel->FindSequence("/m/a_10.dpx"), -1);
}

TEST(Reel, SplitsRangesAndCopiesTheFlags) {
    std::vector<CKvString> paths;
    for (int i = 1; i <= 10; ++i) paths.push_back(CKvString("/m/B.") + CKvString::FromInt(i) + ".exr");
    auto reel = MakeReel(paths);
    auto whole = reel->Split(0, 100);
    EXPECT_EQ(whole->GetPath(), "/m/B.#.exr");
    EXPECT_EQ(whole->GetSequenceCount(), 10u);
    EXPECT_TRUE(whole->IsContiguous());
    auto part = reel->Split(2, 4);
    EXPECT_EQ(part->GetPath(), "/m/B.#.exr|2-4");
    EXPECT_EQ(part->GetFirstFrameNumber(), 3);
    EXPECT_EQ(part->GetLastFrameNumber(), 5);
    // Suffixes of repeated splits accumulate.
    EXPECT_EQ(part->Split(0, 1)->GetPath(), "/m/B.#.exr|2-4|0-1");

    CKvReel empty("/m/none_#.dpx", EMediaKind::NumberedStill);
    EXPECT_EQ(empty.GetFirstFrameNumber(), 0);
    EXPECT_EQ(empty.GetLastFrameNumber(), 0);
    EXPECT_TRUE(empty.GetFirstSequence().GetPath().IsEmpty());
    EXPECT_FALSE(empty.GetSequence(0));
    EXPECT_FALSE(empty.GetFrameFile(0));
    EXPECT_EQ(empty.Split(0, 5)->GetSequenceCount(), 0u);
}

TEST(Reel, FindsMissingFramesOnDisk) {
    reeltest::ReelFixture fixture;
    for (const char* name : {"A_0001.dpx", "A_0002.dpx", "A_0003.dpx", "A_0004.dpx", "A_0005.dpx", "a_0006.dpx"})
        fixture.WriteText(name, "x");
    auto reel = MakeReel({fixture.Path("A_0001.dpx"), fixture.Path("A_0002.dpx"), fixture.Path("A_0003.dpx"),
                          fixture.Path("A_0005.dpx")});
    CKvReelSequence* added = reel->CreateSequenceAtFrame(4);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->GetPath(), fixture.Path("A_0004.dpx"));
    // Sorting only ever clears the flag.
    EXPECT_FALSE(reel->IsContiguous());
    EXPECT_FALSE(reel->CreateSequenceAtFrame(7));
    EXPECT_EQ(reel->CreateSequenceAtFrame(2)->GetPath(), fixture.Path("A_0002.dpx"));

    // The sequence on disk; a_0006.dpx belongs to another sequence here.
    auto partial = MakeReel({fixture.Path("A_0003.dpx")});
    partial->Rescan();
    EXPECT_EQ(partial->GetSequenceCount(), 5u);
    EXPECT_EQ(partial->GetFirstFrameNumber(), 1);
    EXPECT_EQ(partial->GetLastFrameNumber(), 5);
}

// A folder's own "#" is no frame mark: the sequence in "Shoot #2/" is found on disk from one frame or its pattern.
TEST(Reel, FindsTheFramesOfAFolderWhoseNameHoldsAMark) {
    reeltest::ReelFixture fixture;
    for (const char* name : {"Shoot #2/A_0001.dpx", "Shoot #2/A_0002.dpx", "Shoot #2/A_0003.dpx"})
        fixture.WriteText(name, "x");
    auto partial = MakeReel({fixture.Path("Shoot #2/A_0002.dpx")});
    partial->Rescan();
    EXPECT_EQ(partial->GetSequenceCount(), 3u);
    EXPECT_EQ(partial->GetFramePath(3), fixture.Path("Shoot #2/A_0003.dpx"));
    for (const char* name : {"Shoot #2/A_0001.dpx", "Shoot #2/A_#.dpx"}) {
        const CKvRef<CKvAsset> asset = CKvReelTable::ScanSource(fixture.Path(name));
        ASSERT_TRUE(asset && asset->GetReel()) << name;
        EXPECT_EQ(asset->GetReel()->GetSequenceCount(), 3u) << name;
    }
}

TEST(Reel, AddsTheStillsOfAFolder) {
    reeltest::ReelFixture fixture;
    for (const char* name : {"a/1.dpx", "a/logo.png", "a/clip.mov", "a/notes.txt", "a/.hidden.dpx", "a/b/2.dpx"})
        fixture.WriteText(name, "x");
    CKvReel flat(fixture.Path("a/*"), EMediaKind::NumberedStill);
    flat.AddFolder(fixture.Path("a/"), "*.*", false);
    EXPECT_EQ(PathsOf(flat),
              (std::vector<std::string>{fixture.Path("a/1.dpx").Str(), fixture.Path("a/logo.png").Str()}));
    EXPECT_TRUE(flat.IsFolderReel());
    CKvReel tree(fixture.Path("a/*+subtree"), EMediaKind::NumberedStill);
    tree.AddFolder(fixture.Path("a/"), "*.dpx", true);
    EXPECT_TRUE(tree.IsSubtree());
    EXPECT_EQ(PathsOf(tree),
              (std::vector<std::string>{fixture.Path("a/1.dpx").Str(), fixture.Path("a/b/2.dpx").Str()}));
}

TEST(Reel, DescribesItsPicture) {
    CKvReelImageInfo info;
    EXPECT_EQ(info.GetDescription(), "");
    info.mediaKind = EMediaKind::NumberedStill;
    info.width = 2048;
    info.height = 1080;
    info.bytesPerPixel = 4;
    EXPECT_EQ(info.GetDescription(), "2048 x 1080 32bpp");
    info.text = "DPX 10 bit";
    EXPECT_EQ(info.GetDescription(), "2048 x 1080 32bpp\nDPX 10 bit");
    info.width = 0;
    EXPECT_EQ(info.GetDescription(), "DPX 10 bit");
}
