#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/XMLReader.h"
#include "media/assets/AssetList.h"
#include "media/assets/ReelTable.h"
#include "media/reels/ReelTestSupport.h"
#include "media/reels/SequenceScanner.h"

using reeltest::Bcd;
using reeltest::ReelFixture;

namespace {

// Frames 101 to 104 and 107 of A_####.dpx with time codes from 01:00:00:00 counted by frame number.
void WriteGappedSequence(ReelFixture& fixture) {
    for (int frame : {101, 102, 103, 104, 107}) {
        char name[32];
        std::snprintf(name, sizeof name, "A_%04d.dpx", frame);
        fixture.WriteDpx(name, Bcd(1, 0, 0, static_cast<unsigned>(frame - 101)));
    }
}

CKvString Written(const CKvAssetList& list) {
    CKvString text;
    list.WriteXml(text, 2);
    return text;
}

CKvAssetList ReadBack(const CKvString& text) {
    CKvXMLReader reader;
    EXPECT_TRUE(reader.Open(text, false));
    EXPECT_FALSE(reader.NextElement());
    CKvAssetList list;
    list.ReadXml(reader);
    return list;
}

}  // namespace

TEST(Asset, NumbersTheFramesOfASequenceWithAGapByEachTimeBase) {
    ReelFixture fixture;
    WriteGappedSequence(fixture);
    CKvReelTable table;
    CKvTimelineReel* reel = table.OpenMovie(fixture.Path("A_0103.dpx"), true);
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->GetPath(), fixture.Path("A_#.dpx"));
    EXPECT_TRUE(reel->HasMissingFrames());
    EXPECT_EQ(table.OpenMovie(fixture.Path("A_#.dpx"), true), reel);
    CKvAsset* asset = reel->GetAsset();
    EXPECT_TRUE(asset->HasSequenceNumbers());
    EXPECT_EQ(asset->GetTimeBase(), ETimeBase::SequenceNumber);

    const struct {
        ETimeBase base;
        int missingFrameMode;
        int frameCount;
        int frameOfIndex4;
    } cases[] = {
        {ETimeBase::FrameIndex, 0, 5, 4},       {ETimeBase::SequenceNumber, 0, 5, 107},
        {ETimeBase::SequenceNumber, 1, 7, 105}, {ETimeBase::TimeCode, 0, 5, 86400 + 6},
        {ETimeBase::TimeCode, 1, 7, 86400 + 4},
    };
    for (const auto& c : cases) {
        asset->SetTimeCodeScanMode(c.base, ETimeBase::FrameIndex);
        asset->SetMissingFrameMode(c.missingFrameMode);
        EXPECT_EQ(asset->GetTimeBase(), c.base);
        EXPECT_EQ(asset->GetFrameCount(), c.frameCount) << static_cast<int>(c.base) << c.missingFrameMode;
        EXPECT_EQ(asset->IndexToFrameNumber(4), c.frameOfIndex4) << static_cast<int>(c.base) << c.missingFrameMode;
    }
    EXPECT_FALSE(asset->HasTimeCode(1));
    asset->SetTimeCodeScanMode(ETimeBase::AlternateTimeCode, ETimeBase::SequenceNumber);
    EXPECT_EQ(asset->GetTimeBase(), ETimeBase::SequenceNumber);
}

TEST(Asset, BuildsTheSourceTermOfAFrame) {
    ReelFixture fixture;
    WriteGappedSequence(fixture);
    fixture.WriteText("clip.mov", "movie");
    CKvReelTable table;
    CKvTimelineReel* sequence = table.OpenMovie(fixture.Path("A_0101.dpx"), true);
    CKvTimelineReel* movie = table.OpenMovie(fixture.Path("clip.mov"), true);
    const float grey[4] = {0.5f, 0.5f, 0.25f, 1.0f};
    CKvTimelineReel* colour = table.GetSolidColorReel(grey);
    ASSERT_TRUE(sequence && movie && colour);
    EXPECT_EQ(colour->GetPath(), "*rgb 0.5,0.5,0.25,1");
    EXPECT_EQ(table.GetSolidColorReel(grey), colour);

    sequence->GetAsset()->SetOffset(3);
    sequence->GetAsset()->SetFlip(0, true);
    sequence->SetReelId("A001");
    CKvString term;
    CKvMetadata properties;
    // The key carries its colour-space decoration before the operators, so that a loader sees it at the end.
    ASSERT_TRUE(sequence->BuildSourceTerm(term, 104, false, false, "*scale 2", 1, &properties));
    EXPECT_EQ(term, fixture.Path("A_0107.dpx") + "::RGBOnly|*fliph|*scale 2");
    EXPECT_EQ(properties.GetString("Src.ReelID"), "A001");
    term = CKvString();
    // Mirror bit 2 asks for a flip that the asset's own flip cancels.
    ASSERT_TRUE(sequence->BuildSourceTerm(term, 98, true, false, "", 3, nullptr));
    EXPECT_EQ(term, fixture.Path("A_0101.dpx") + "::AnyCS");
    EXPECT_FALSE(sequence->BuildSourceTerm(term, 102, true, false, "", 0, nullptr));  // frame 105 is missing
    term = CKvString();
    ASSERT_TRUE(movie->BuildSourceTerm(term, 12, true, false, "", 4, nullptr));
    EXPECT_EQ(term, "Video::" + fixture.Path("clip.mov") + "::12::AnyCS|*flipv");
    term = CKvString();
    ASSERT_TRUE(movie->BuildSourceTerm(term, 12, false, false, "", 0, nullptr));
    EXPECT_EQ(term, "Video::" + fixture.Path("clip.mov") + "::12::RGBOnly");
    term = CKvString();
    // A solid colour is drawn, not loaded: it has no key to decorate.
    ASSERT_TRUE(colour->BuildSourceTerm(term, 0, true, false, "", 0, nullptr));
    EXPECT_EQ(term, "*rgb 0.5,0.5,0.25,1");
}

TEST(Asset, IsCopiedBeforeASharedOneChanges) {
    ReelFixture fixture;
    WriteGappedSequence(fixture);
    CKvReelTable table;
    CKvTimelineReel* reel = table.OpenMovie(fixture.Path("A_#.dpx"), true);
    ASSERT_TRUE(reel);
    auto other = CKvTimelineReel::CopyConstruct(*reel);
    EXPECT_EQ(other->GetAsset(), reel->GetAsset());
    CKvAsset* own = other->MakeAssetUnique();
    EXPECT_NE(own, reel->GetAsset());
    own->SetOffset(10);
    own->SetOwnEyeSettings(true);
    own->SetSwapEyes(true);
    EXPECT_EQ(reel->GetAsset()->GetOffset(), 0);
    EXPECT_EQ(own->GetReel()->GetSequenceCount(), 5u);
    EXPECT_NE(own->GetReel(), reel->GetAsset()->GetReel());
    EXPECT_EQ(other->MakeAssetUnique(), own);  // no longer shared

    other->SetReelId("R1");
    reel->CopyFrom(*other, ETimeBase::SequenceNumber, ETimeBase::TimeCode);
    EXPECT_EQ(reel->GetReelId(), "R1");
    EXPECT_EQ(reel->GetAsset()->GetOffset(), 10);
    EXPECT_TRUE(reel->GetAsset()->GetSwapEyes());
}

TEST(Asset, ARefreshKeepsTheScannedTimeCodesAndTakesInTheFramesThatArrived) {
    ReelFixture fixture;
    WriteGappedSequence(fixture);
    CKvReelTable table;
    CKvAsset* asset = table.OpenMovie(fixture.Path("A_#.dpx"), true)->GetAsset();
    ASSERT_TRUE(asset->HasTimeCode(0));
    const auto written = [&] {
        CKvString text;
        asset->WriteXml(text, 0);
        return text.Str();
    };
    const std::string scanned = written();
    ASSERT_NE(scanned.find("<basetimecode>\"01:00:00:00 (24 fps)\"</basetimecode>"), std::string::npos) << scanned;

    asset->Refresh();
    EXPECT_EQ(written(), scanned);

    // Frame 105 lands between the others with its own time code, one frame before that of 107.
    fixture.WriteDpx("A_0105.dpx", Bcd(1, 0, 0, 4));
    asset->Refresh();
    EXPECT_EQ(asset->GetReel()->GetSequenceCount(), 6u);
    const std::string grown = written();
    EXPECT_NE(grown.find("<timecodescanned>\"1\"</timecodescanned>"), std::string::npos) << grown;
    EXPECT_NE(grown.find("<basetimecode>\"01:00:00:00 (24 fps)\"</basetimecode>"), std::string::npos) << grown;
    EXPECT_NE(grown.find("<relativetimecode>0..4,6</relativetimecode>"), std::string::npos) << grown;
}

TEST(AssetList, WritesReadsAndWritesTheSameText) {
    ReelFixture fixture;
    WriteGappedSequence(fixture);
    fixture.WriteText("clip.mov", "movie");
    CKvReelTable table;
    CKvTimelineReel* sequence = table.OpenMovie(fixture.Path("A_0101.dpx"), true);
    ASSERT_TRUE(sequence);
    ASSERT_TRUE(sequence->GetAsset()->HasTimeCode(0));  // scans the headers
    sequence->GetAsset()->SetAspectRatioCorrection("2.0");
    const double gains[4] = {1.5, 1.0, 1.0, 0.75};
    sequence->GetAsset()->SetWhiteBalance(gains);
    CKvTimelineReel* movie = table.OpenMovie(fixture.Path("clip.mov"), true);
    ASSERT_TRUE(movie);
    movie->GetAsset()->SetFrameRate(23.976);
    movie->GetAsset()->SetLength(480);
    movie->GetAsset()->SetStereo(true);
    movie->GetAsset()->SetSingleFrameStereoMode(3);
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    (void)table.GetSolidColorReel(red);
    (void)table.GetOrCreateReel("/gone/B_#.dpx");
    CKvAssetList list;
    table.CollectAssets(list);
    table.CollectAssets(list);
    ASSERT_EQ(list.GetCount(), 4u);

    const CKvString text = Written(list);
    // No file is read again: the sequence's files and time codes come from the text.
    for (const char* name : {"A_0101.dpx", "A_0102.dpx", "A_0103.dpx", "A_0104.dpx", "A_0107.dpx"})
        fixture.WriteText(name, "gone");
    const CKvAssetList back = ReadBack(text);
    ASSERT_EQ(back.GetCount(), 4u);
    EXPECT_EQ(Written(back), text);
    const CKvAsset* asset = back.Find(fixture.Path("A_#.dpx"));
    ASSERT_TRUE(asset && asset->GetReel());
    EXPECT_EQ(asset->GetReel()->GetSequenceCount(), 5u);
    EXPECT_EQ(asset->GetReel()->GetLastTimeCode(false).Format(0), "01:00:00:06");
    EXPECT_EQ(back.Find(fixture.Path("clip.mov"))->GetFrameCount(), 480);
    // A saved or rendered movie plays its own sound again; stills carry none.
    EXPECT_TRUE(back.Find(fixture.Path("clip.mov"))->CarriesAudio());
    EXPECT_FALSE(asset->CarriesAudio());
    EXPECT_EQ(back.Find("/gone/B_#.dpx")->GetKind(), EAssetKind::Placeholder);
    EXPECT_EQ(back.Find("*rgb 1,0,0,0.5")->GetColor()[3], 0.5f);

    // A table reading a file takes its assets from the list rather than scanning.
    CKvReelTable reading;
    CKvAssetList assets = ReadBack(text);
    reading.SetAssetList(&assets);
    CKvTimelineReel* found = reading.OpenMovie(fixture.Path("A_#.dpx"), true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetAsset(), assets.Find(fixture.Path("A_#.dpx")));
}

TEST(ReelTable, RecordsUsesAndForgetsUnusedReels) {
    ReelFixture fixture;
    WriteGappedSequence(fixture);
    CKvReelTable table;
    CKvTimelineReel* reel = table.GetOrCreateReel("/gone/X.mov");
    EXPECT_TRUE(reel->IsPlaceholder());
    EXPECT_EQ(table.GetOrCreateReel("/gone/X.mov"), reel);
    table.RegisterUse(reel, 1, 0, 0, 10, 0);
    table.RegisterUse(reel, 2, 20, 5, 9, 0);
    table.UpdateUse(reel, 2, 30, 5, 9, 1);
    const CKvReelTable::SEntry* entry = table.FindEntry("/gone/X.mov");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->uses.size(), 2u);
    EXPECT_EQ(entry->uses[1].position, 30);
    table.UnregisterUse(reel, 1);
    EXPECT_EQ(table.GetCount(), 1u);
    auto keep = CKvRef<CKvTimelineReel>::Retain(reel);
    table.UnregisterUse(reel, 2);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_FALSE(table.FindReel("/gone/X.mov"));

    // A path with key syntax is refused; a file that is not there gives no reel.
    EXPECT_FALSE(table.OpenMovie(fixture.Path("A|0101.dpx"), true));
    EXPECT_FALSE(table.OpenMovie(fixture.Path("none.mov"), true));
}

TEST(ReelTable, MarksTheUsesUnderThePlayheadAndTellsItsListeners) {
    struct SListener : IKvReelTableListener {
        std::vector<std::int64_t> told;
        int detached = 0;
        void OnTableNotify(const CKvReelTable&, std::int64_t entry) override { told.push_back(entry); }
        void OnTableDetached(const CKvReelTable&) override { ++detached; }
    } listener;
    auto table = std::make_unique<CKvReelTable>();
    table->AddListener(&listener);
    table->AddListener(&listener);  // told once all the same
    CKvTimelineReel* a = table->GetOrCreateReel("/gone/A.mov");
    CKvTimelineReel* b = table->GetOrCreateReel("/gone/B.mov");
    table->RegisterUse(a, 1, 0, 0, 9, 0);
    table->RegisterUse(a, 2, 10, 20, 29, 0);
    table->RegisterUse(b, 3, 20, 0, 4, 0);
    EXPECT_EQ(listener.told, (std::vector<std::int64_t>{-1, -1, 0, 0, 1}));

    listener.told.clear();
    table->MarkCurrent(a, 2, true);
    table->MarkCurrent(a, 2, true);  // no change, no word
    table->MarkCurrent(b, 3, true);
    EXPECT_EQ(listener.told, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(table->GetEntry(0)->currentUses, 1u);
    EXPECT_FALSE(table->GetEntry(0)->uses[0].current);
    EXPECT_TRUE(table->GetEntry(0)->uses[1].current);
    // A marked use that goes takes its mark along.
    table->UnregisterUse(a, 2);
    EXPECT_EQ(table->GetEntry(0)->currentUses, 0u);
    table->ClearCurrent();
    EXPECT_EQ(table->GetEntry(1)->currentUses, 0u);

    table->RemoveListener(&listener);
    table->AddListener(&listener);
    table.reset();
    EXPECT_EQ(listener.detached, 1);
}

TEST(ReelTable, KeepsAScannedSequenceAfterTheScannerIsGone) {
    CKvReelTable table;
    {
        const std::vector<CKvString> paths{"/m/S_1.dpx", "/m/S_2.dpx", "/m/s_1.dpx"};
        CKvFrameSequencer scanner(paths, {});
        scanner.Wait();
        ASSERT_TRUE(table.GetReelForSequence(*scanner.FindReel("/m/S_#.dpx")));
        ASSERT_TRUE(table.GetReelForSequence(*scanner.FindReel("/m/s_#.dpx")));
    }
    EXPECT_EQ(table.GetCount(), 2u);
    CKvTimelineReel* reel = table.FindReel("/m/S_#.dpx");
    ASSERT_TRUE(reel);
    EXPECT_EQ(reel->GetAsset()->GetReel()->GetSequenceCount(), 2u);
    EXPECT_EQ(table.FindReel("/m/s_#.dpx")->GetAsset()->GetReel()->GetSequenceCount(), 1u);
}

TEST(ReelTable, AppliesItsTimeBasesToTheAssetsThatFollowIt) {
    ReelFixture fixture;
    WriteGappedSequence(fixture);
    CKvReelTable table;
    CKvTimelineReel* reel = table.OpenMovie(fixture.Path("A_#.dpx"), true);
    CKvTimelineReel* placeholder = table.GetOrCreateReel("/gone/Y.mov");
    ASSERT_TRUE(reel);
    table.SetTimeCodeScanMode(ETimeBase::TimeCode);
    EXPECT_EQ(table.GetSecondaryTimeCodeScanMode(), ETimeBase::SequenceNumber);
    EXPECT_EQ(reel->GetAsset()->GetTimeBase(), ETimeBase::TimeCode);
    // A placeholder cannot tell what its source numbers: it takes the table's base, to be written back as it was.
    EXPECT_EQ(placeholder->GetAsset()->GetTimeBase(), ETimeBase::TimeCode);
    EXPECT_FALSE(table.HasReelsNeedingRescan() && reel->GetAsset()->GetTimeBase() != ETimeBase::TimeCode);
    reel->MakeAssetUnique()->SetFollowsTable(false);
    table.SetTimeCodeScanMode(ETimeBase::SequenceNumber);
    EXPECT_EQ(reel->GetAsset()->GetTimeBase(), ETimeBase::TimeCode);
}
