#include <gtest/gtest.h>

#include "media/reels/ReelTestSupport.h"
#include "media/reels/SequenceScanner.h"

namespace {

std::vector<std::string> Names(const CKvFrameSequencer& scanner) {
    std::vector<std::string> names;
    for (const CKvString& name : scanner.GetReelNamesSorted()) names.push_back(name.Str());
    return names;
}

std::vector<std::string> Scan(const std::vector<CKvString>& paths, const CKvFrameSequencer::SOptions& options,
                              CKvFrameSequencer*& keep, std::unique_ptr<CKvFrameSequencer>& owner) {
    owner = std::make_unique<CKvFrameSequencer>(paths, options);
    owner->Wait();
    keep = owner.get();
    return Names(*owner);
}

}  // namespace

TEST(FrameSequencer, GroupsNumberedFilesAndKeepsMoviesApart) {
    const std::vector<CKvString> paths{"/m/A_0001.dpx", "/m/A_0002.dpx", "/m/B.mov",           "/m/A.0001.dpx",
                                       "/m/a.0001.dpx", "/m/a.0002.dpx", "/m/A_0001.dpx.reel", "/m/B.meta"};
    CKvFrameSequencer* scanner = nullptr;
    std::unique_ptr<CKvFrameSequencer> owner;
    // Names that differ only in case are two sequences here.
    EXPECT_EQ(Scan(paths, {}, scanner, owner),
              (std::vector<std::string>{"/m/A.#.dpx", "/m/a.#.dpx", "/m/A_#.dpx", "/m/B.mov"}));
    EXPECT_EQ(scanner->FindReel("/m/A_#.dpx")->GetSequenceCount(), 2u);
    EXPECT_EQ(scanner->FindReel("/m/A_#.dpx")->GetKind(), EMediaKind::NumberedStill);
    EXPECT_EQ(scanner->FindReel("/m/a.#.dpx")->GetSequenceCount(), 2u);
    EXPECT_EQ(scanner->FindReel("/m/A.#.dpx")->GetSequenceCount(), 1u);
    EXPECT_EQ(scanner->FindReel("/m/B.mov")->GetKind(), EMediaKind::Movie);
    EXPECT_TRUE(scanner->FindReel("/m/B.mov")->IsComplete());
    EXPECT_DOUBLE_EQ(scanner->GetProgress(), 1.0);
    auto taken = owner->TakeReel("/m/B.mov");
    ASSERT_TRUE(taken);
    EXPECT_EQ(owner->GetReelCount(), 3u);
    EXPECT_FALSE(owner->FindReel("/m/B.mov"));
}

TEST(FrameSequencer, GroupsByFolderBelowTheCommonFolder) {
    CKvFrameSequencer::SOptions options;
    options.groupByFolder = true;
    options.recursive = true;
    options.baseFolder = "/m";
    CKvFrameSequencer* scanner = nullptr;
    std::unique_ptr<CKvFrameSequencer> owner;
    EXPECT_EQ(Scan({"/m/x/1.dpx", "/m/x/y/2.dpx", "/m/3.dpx", "/m/x/clip.mov"}, options, scanner, owner),
              (std::vector<std::string>{"/m/*", "/m/x/*+subtree", "/m/x/clip.mov"}));
    EXPECT_EQ(scanner->FindReel("/m/x/*+subtree")->GetSequenceCount(), 2u);
    EXPECT_TRUE(scanner->FindReel("/m/x/*+subtree")->IsSubtree());

    options.recursive = false;
    options.filter = "*.dpx";
    EXPECT_EQ(Scan({"/m/x/1.dpx", "/m/x/y/2.dpx"}, options, scanner, owner),
              (std::vector<std::string>{"/m/x/*(*.dpx)"}));
    options.filter = "*.*";
    EXPECT_EQ(Scan({"/m/x/1.dpx", "/m/x/y/2.dpx"}, options, scanner, owner), (std::vector<std::string>{"/m/x/*"}));
}

TEST(FrameSequencer, SplitsSequencesWithGaps) {
    CKvFrameSequencer::SOptions options;
    options.splitAtGaps = true;
    CKvFrameSequencer* scanner = nullptr;
    std::unique_ptr<CKvFrameSequencer> owner;
    const std::vector<CKvString> paths{"/m/S_1.dpx", "/m/S_2.dpx", "/m/S_3.dpx", "/m/S_7.dpx",
                                       "/m/S_8.dpx", "/m/S_9.dpx", "/m/T_1.dpx", "/m/T_2.dpx"};
    EXPECT_EQ(Scan(paths, options, scanner, owner), (std::vector<std::string>{"/m/T_#.dpx", "0", "1"}));
    EXPECT_EQ(scanner->FindReel("0")->GetPath(), "/m/S_#.dpx|0-2");
    EXPECT_EQ(scanner->FindReel("1")->GetPath(), "/m/S_#.dpx|3-5");
    EXPECT_TRUE(scanner->FindReel("1")->IsComplete());
}

TEST(FrameSequencer, LeavesOutR3DContinuationsAndMetadataFiles) {
    reeltest::ReelFixture fixture;
    for (const char* name : {"clip_001.R3D", "clip_002.R3D", "solo_003.R3D", "A_0001.dpx.reel", "B.meta"})
        fixture.WriteText(name, "x");
    std::vector<CKvString> paths{fixture.Path("clip_001.R3D"), fixture.Path("clip_002.R3D"),
                                 fixture.Path("solo_003.R3D"), fixture.Path("A_0001.dpx.reel"), fixture.Path("B.meta")};
    for (int i = 1; i <= 10; ++i) paths.push_back(fixture.Path("A_000" + std::to_string(i) + ".dpx"));
    CKvFrameSequencer* scanner = nullptr;
    std::unique_ptr<CKvFrameSequencer> owner;
    EXPECT_EQ(Scan(paths, {}, scanner, owner),
              (std::vector<std::string>{fixture.Path("A_#.dpx").Str(), fixture.Path("clip_001.R3D").Str(),
                                        fixture.Path("solo_003.R3D").Str()}));
    EXPECT_EQ(scanner->FindReel(fixture.Path("A_#.dpx"))->GetSequenceCount(), 10u);

    EXPECT_EQ(Scan({fixture.Path("A_0001.dpx.reel"), fixture.Path("B.meta")}, {}, scanner, owner),
              std::vector<std::string>{});
}

TEST(FrameSequencer, TakesEntriesOfAFolderEnumeration) {
    CKvReelSequence first("/m/E_1.dpx");
    first.SetFileTimes(100, 200);
    CKvReelSequence second("/m/E_2.dpx");
    second.SetFileTimes(150, 120);
    const std::vector<const CKvReelSequence*> entries{&first, &second};
    CKvFrameSequencer scanner(entries, {});
    scanner.Wait();
    CKvReel* reel = scanner.FindReel("/m/E_#.dpx");
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->GetSequenceCount(), 2u);
    EXPECT_EQ(reel->GetLatestCreationTime(), 150);
    EXPECT_EQ(reel->GetLatestModificationTime(), 200);
    EXPECT_NE(reel->GetSequence(0), &first);  // the input stays the owner's
}
