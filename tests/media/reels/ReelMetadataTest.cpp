#include <gtest/gtest.h>

#include "core/FileSystem.h"
#include "core/settings/Property.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "media/reels/ReelMetadata.h"
#include "media/reels/ReelTestSupport.h"

using reeltest::ReelFixture;

namespace {

std::unique_ptr<CKvReel> Sequence(ReelFixture& fixture, const char* stem, int first, int count) {
    std::vector<CKvString> paths;
    for (int i = first; i < first + count; ++i) paths.push_back(fixture.Path(stem + std::to_string(i) + ".dpx"));
    return reeltest::MakeReel(paths);
}

}  // namespace

TEST(ReelMetadata, LiesBesideTheMaterial) {
    EXPECT_EQ(CKvReel("/s/A001_#.dpx", EMediaKind::NumberedStill).GetMetadataFilePath(), "/s/A001_#.dpx.reel");
    EXPECT_EQ(CKvReel("/s/A001_#.dpx|0-9", EMediaKind::NumberedStill).GetMetadataFilePath(), "/s/A001_#.dpx.reel");
    EXPECT_EQ(CKvReel("/s/day1/*", EMediaKind::NumberedStill).GetMetadataFilePath(), "/s/day1.dir.reel");
    EXPECT_EQ(CKvReel("/s/day1/*+subtree(*.dpx)", EMediaKind::NumberedStill).GetMetadataFilePath(),
              "/s/day1.subtree.reel");
}

TEST(ReelMetadata, MergesTakeListsAndGroupsKeyframes) {
    ReelFixture fixture;
    fixture.WriteText("A_#.dpx.ReelInfo",
                      "<ReelInfo>\n<keyframe><time>\"0\"</time><take>\"3\"</take></keyframe>\n"
                      "<keyframe><time>\"50\"</time><take>\"4\"</take><note>\"x\"</note></keyframe>\n</ReelInfo>\n");
    auto reel = Sequence(fixture, "A_", 100, 80);
    IKvSettings* tree = reel->GetMetadataTree(reel->GetSequence(0));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetString("FirstFrameNo", ""), "100");
    EXPECT_EQ(tree->GetString("Frame100.Keyframe", ""), "1");
    EXPECT_EQ(tree->GetString("Frame150.Keyframe", ""), "1");
    EXPECT_EQ(tree->GetString("Frame150.Take", ""), "4");
    EXPECT_TRUE(reel->GetMetadata()->IsModified());
    reel->AssignKeyframes();
    EXPECT_TRUE(reel->GetSequence(50)->IsKeyframe());
    EXPECT_EQ(reel->GetSequence(49)->GetKeyframeIndex(), 0);
    EXPECT_EQ(reel->GetSequence(79)->GetKeyframeIndex(), 50);

    tree->Set("Frame150.Scene", "12");
    tree->Set("Frame150.CircleTake", "1");
    CKvMetadata properties;
    reel->UpdateCircleTakes(reel->GetSequence(60), properties);
    EXPECT_EQ(properties.GetString("Src.Scene"), "12");
    EXPECT_EQ(properties.GetString("Src.Take"), "4");
    EXPECT_EQ(properties.GetString("Src.CircleTake"), "Yes");
    EXPECT_FALSE(properties.Contains("Src.Notes"));

    EXPECT_FALSE(reel->AddKeyframe(reel->GetSequence(50)));
    EXPECT_TRUE(reel->RemoveKeyframe(reel->GetSequence(60)));
    EXPECT_TRUE(tree->GetString("Frame150.Take", "").IsEmpty());
    EXPECT_EQ(reel->GetSequence(79)->GetKeyframeIndex(), 0);
    EXPECT_FALSE(reel->RemoveKeyframe(reel->GetSequence(10)));
}

TEST(ReelMetadata, WritesBackOnlyWhenAskedAndThenDropsTheOldFiles) {
    for (const bool writeReels : {false, true}) {
        ReelFixture fixture;
        fixture.Settings().Set("Desktop.WriteReels", writeReels);
        fixture.WriteText("B_#.dpx.meta", "<values>\n  <Frame1>\n    <Scene>\"7\"</Scene>\n  </Frame1>\n</values>\n");
        {
            auto reel = Sequence(fixture, "B_", 1, 3);
            EXPECT_EQ(reel->GetMetadataTree(reel->GetSequence(0))->GetString("Frame1.Scene", ""), "7");
            *reel->SetMetadataValue(reel->GetSequence(1), "Frame2.Notes") = CKvProperty("Frame2.Notes", "dusk");
            reel->SetWriteMetadata(true);
        }
        EXPECT_EQ(FileExists(fixture.Path("B_#.dpx.reel"), false), writeReels);
        EXPECT_EQ(FileExists(fixture.Path("B_#.dpx.meta"), false), !writeReels);
        if (!writeReels) continue;
        EXPECT_EQ(fixture.Folder().ReadFile("B_#.dpx.reel"),
                  "<?xml version=\"1.0\" ?>\r\n\r\n"
                  "<MetaData>\r\n"
                  "  <FirstFrameNo>\"1\"</FirstFrameNo>\r\n"
                  "  <Frame1>\r\n"
                  "    <Scene>\"7\"</Scene>\r\n"
                  "  </Frame1>\r\n"
                  "  <Frame2>\r\n"
                  "    <Notes>\"dusk\"</Notes>\r\n"
                  "  </Frame2>\r\n"
                  "</MetaData>\r\n");
    }
}

TEST(ReelMetadata, GivesANewSequenceOfAFolderReelASectionThatSurvivesSaving) {
    ReelFixture fixture;
    fixture.Settings().Set("Desktop.WriteReels", true);
    fixture.WriteText("day1.dir.reel",
                      "<MetaData>\n  <Sequence1>\n    <Path>\"" + fixture.Path("day1/A_#.dpx").Str() +
                          "\"</Path>\n    <Frame1>\n      <Take>\"2\"</Take>\n    </Frame1>\n  </Sequence1>\n"
                          "  <Sequence2>\n    <Path>\"" +
                          fixture.Path("day1/B_#.dpx").Str() + "\"</Path>\n  </Sequence2>\n</MetaData>\n");
    const std::vector<CKvString> paths{fixture.Path("day1/A_1.dpx"), fixture.Path("day1/B_1.dpx"),
                                       fixture.Path("day1/C_1.dpx")};
    {
        CKvReel reel(fixture.Path("day1/*"), EMediaKind::NumberedStill);
        for (const CKvString& path : paths) reel.AddSequence(std::make_unique<CKvReelSequence>(path));
        EXPECT_EQ(reel.GetMetadataTree(reel.GetSequence(0))->GetString("Frame1.Take", ""), "2");
        // C_#.dpx is not in the file: it becomes Sequence3 with its path recorded.
        reel.SetMetadataValue(reel.GetSequence(2), "Frame1.Take")->SetString("9");
        EXPECT_EQ(reel.GetMetadata()->GetString("Sequence3.Path", ""), fixture.Path("day1/C_#.dpx"));
        reel.SetWriteMetadata(true);
    }
    CKvReel again(fixture.Path("day1/*"), EMediaKind::NumberedStill);
    for (const CKvString& path : paths) again.AddSequence(std::make_unique<CKvReelSequence>(path));
    EXPECT_EQ(again.GetMetadataTree(again.GetSequence(2))->GetString("Frame1.Take", ""), "9");
    EXPECT_EQ(again.GetMetadataTree(again.GetSequence(1))->GetString("Frame1.Take", ""), "");
    EXPECT_EQ(again.GetMetadataTree(again.GetSequence(0))->GetString("Frame1.Take", ""), "2");
}

TEST(ReelMetadata, SplitPartsShareTheirParentsFileAndCopyTheTree) {
    ReelFixture fixture;
    auto reel = Sequence(fixture, "P_", 1, 4);
    reel->SetMetadataValue(reel->GetSequence(0), "Frame1.Scene")->SetString("5");
    auto part = reel->Split(0, 1);
    EXPECT_EQ(part->GetMetadataFilePath(), reel->GetMetadataFilePath());
    EXPECT_EQ(part->GetMetadataTree(part->GetSequence(0))->GetString("Frame1.Scene", ""), "5");
    EXPECT_TRUE(part->GetMetadata()->IsModified());
}

TEST(ReelMetadata, LoadsOneGradingPerKeyframeGroupAndKeepsTheSelectedOne) {
    ReelFixture fixture;
    fixture.Settings().Set("Desktop.WriteReels", true);
    {
        auto reel = Sequence(fixture, "G_", 1, 80);
        ASSERT_TRUE(reel->AddKeyframe(reel->GetSequence(50)));
        reel->LoadMetadata(1);
        const CKvGradingKeyframes& keys = reel->GetGrading().GetKeyframes();
        ASSERT_EQ(keys.GetCount(), 2u);
        EXPECT_EQ(keys.GetAt(0)->GetTime(), 0.0);
        EXPECT_EQ(keys.GetAt(1)->GetTime(), 50.0);
        const CKvGrading* first = keys.GetAt(0);
        reel->LoadMetadata(1);  // nothing until the state is stale
        EXPECT_EQ(reel->GetGrading().GetKeyframes().GetAt(0), first);
        EXPECT_EQ(reel->GetMetadataBinary(reel->GetSequence(0), "Frame1.Grading"), first);

        auto chosen = MakeRef<CKvGrading>();
        chosen->SetTween(true);
        reel->SelectGradingNode(chosen.Get());
        EXPECT_EQ(reel->GetMetadataBinary(reel->GetSequence(0), "Frame1.Grading"), chosen.Get());
        EXPECT_EQ(reel->GetGrading().GetKeyframes().GetCurrent(), chosen.Get());
        EXPECT_EQ(reel->Split(0, 10)->GetMetadataBinary(nullptr, "Frame1.Grading") != nullptr, true);
        reel->SetWriteMetadata(true);
    }
    auto again = Sequence(fixture, "G_", 1, 80);
    again->LoadMetadata(0);
    ASSERT_EQ(again->GetGrading().GetKeyframes().GetCount(), 2u);
    EXPECT_TRUE(again->GetGrading().GetKeyframes().GetAt(0)->IsTween());
    EXPECT_FALSE(again->GetGrading().GetKeyframes().GetAt(1)->IsTween());
}

TEST(ReelMetadata, KeepsASelectedMaskWhenNothingElseChanged) {
    ReelFixture fixture;
    fixture.Settings().Set("Desktop.WriteReels", true);
    {
        auto reel = Sequence(fixture, "M_", 1, 3);
        reel->LoadMetadata(0);
        reel->SetWriteMetadata(true);
        auto mask = MakeRef<CKvMask>();
        mask->SetName("Sky");
        mask->SetReferenceSize(1920, 1080);
        reel->SelectMaskNode(mask.Get());
        EXPECT_EQ(&reel->GetMask(), mask.Get());
    }
    auto again = Sequence(fixture, "M_", 1, 3);
    again->LoadMetadata(0);
    EXPECT_EQ(again->GetMask().GetName(), "Sky");
    EXPECT_EQ(again->GetMask().GetReferenceWidth(), 1920.0);
}

TEST(ReelMetadata, NamesTheSceneAndTakeOfTheCurrentGrading) {
    ReelFixture fixture;
    auto reel = Sequence(fixture, "T_", 1, 80);
    ASSERT_TRUE(reel->AddKeyframe(reel->GetSequence(50)));
    IKvSettings* tree = reel->GetMetadataTree(reel->GetSequence(0));
    tree->Set("Frame1.Take", "2");  // no scene: nothing to name
    tree->Set("Frame51.Scene", "12");
    tree->Set("Frame51.Take", "4");
    reel->LoadMetadata(1);
    reel->GetGrading().SetFrame(60);
    EXPECT_EQ(reel->GetSceneTake(), "12-4");
    reel->GetGrading().SetFrame(10);
    EXPECT_EQ(reel->GetSceneTake(), "");
}

TEST(ReelMetadata, ARefreshThatFindsNewFramesKeepsEachKeyframeGroupsGrading) {
    ReelFixture fixture;
    for (unsigned frame = 1; frame <= 4; ++frame)
        fixture.WriteDpx("R_" + std::to_string(frame) + ".dpx", reeltest::Bcd(1, 0, 0, frame));
    auto reel = Sequence(fixture, "R_", 1, 4);
    ASSERT_TRUE(reel->AddKeyframe(reel->GetSequence(2)));
    reel->LoadMetadata(1);
    const CKvGradingKeyframes& keys = reel->GetGrading().GetKeyframes();
    ASSERT_EQ(keys.GetCount(), 2u);
    const CKvGrading* second = keys.GetAt(1);
    ASSERT_EQ(reel->GetGradingForEntry(reel->GetSequence(3)), second);

    fixture.WriteDpx("R_5.dpx", reeltest::Bcd(1, 0, 0, 5));
    reel->Refresh();
    ASSERT_EQ(reel->GetSequenceCount(), 5u);
    EXPECT_EQ(reel->GetGradingForEntry(reel->GetFrameFile(4)), second);
    EXPECT_EQ(reel->GetGradingForEntry(reel->GetFrameFile(5)), second);
    EXPECT_NE(reel->GetGradingForEntry(reel->GetFrameFile(1)), second);
}
