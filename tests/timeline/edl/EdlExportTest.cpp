#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/String.h"
#include "media/assets/ReelTable.h"
#include "support/Shell.h"
#include "support/TempFolder.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/Track.h"
#include "timeline/edl/Edl.h"
#include "timeline/edl/EdlExport.h"

namespace {

CKvRef<CKvTimelineReel> Reel(const char* name, const char* id = "") {
    CKvRef<CKvTimelineReel> reel = TestMovie(name, 1000);
    reel->SetReelId(CKvString(id));
    return reel;
}

CKvRef<CKvTimelineReel> Solid(float r, float g, float b, float a) {
    // Named as the reel table names solid colours.
    const float rgba[4] = {r, g, b, a};
    CKvString name;
    name.Format("*rgb %g,%g,%g,%g", r, g, b, a);
    auto asset = MakeRef<CKvAsset>(name, EAssetKind::SolidColor);
    asset->SetColor(rgba);
    return MakeRef<CKvTimelineReel>(name, asset);
}

/// A timeline of one shot track; each shot is (reel, position, source in, source out, duration).
struct SShot {
    CKvRef<CKvTimelineReel> reel;
    int position, in, out, duration;
};

std::unique_ptr<CKvTimeline> OneTrack(std::initializer_list<SShot> shots, double rate = 24.0) {
    auto timeline = std::make_unique<CKvTimeline>(rate);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    for (const SShot& shot : shots)
        track->InsertClip(shot.position,
                          std::make_unique<CKvShotClip>(0, rate, shot.reel, shot.in, shot.out, shot.duration));
    timeline->AddTrack(std::move(track));
    return timeline;
}

std::string Text(const CKvTimeline& timeline, double rate) {
    const std::unique_ptr<CKvEdl> edl = BuildTimelineEdl(timeline, rate, CKvString("cut"));
    return edl ? std::string(edl->ToText().GetText()) : std::string();
}

}  // namespace

TEST(EdlExport, ReelFieldsAreEightCharactersThatReadersTake) {
    const struct {
        CKvRef<CKvTimelineReel> reel;
        const char* field;
    } cases[] = {
        {Reel("/media/A001_C002.dpx"), "A001_C00"},
        {Reel("/media/shot 7.mov"), "SHOT7   "},
        {Reel("/media/x.mov", "Tape_12"), "Tape_12"},  // an imported id stays as it was
        {Solid(0, 0, 0, 1), "BL      "},
        {Solid(1, 1, 1, 1), "WH      "},
        {Solid(1, 0, 0, 1), "_RGB1_0_"},  // no id: the name of the source stands in
        {Reel(""), "AX      "},           // nothing to name it by
        {Reel("/media/\t \n.mov"), "AX      "},
    };
    for (const auto& c : cases) {
        CKvShotClip shot(0, 24.0, c.reel, 0, 10, -1);
        EXPECT_EQ(std::string(EdlReelName(shot).GetText()), c.field) << c.reel->GetPath().GetText();
    }
}

TEST(EdlExport, SpeedTextHasOneDecimalAndFiveCharacters) {
    EXPECT_EQ(std::string(EdlSpeedText(25.0, 0, 200, 100).GetText()), "050.0");
    EXPECT_EQ(std::string(EdlSpeedText(24.0, 0, 50, 100).GetText()), "012.0");
    EXPECT_EQ(std::string(EdlSpeedText(30.0, 0, 1000, 100).GetText()), "300.0");
    EXPECT_EQ(std::string(EdlSpeedText(24.0, 0, 10, 0).GetText()), "000.0");
}

TEST(EdlExport, WritesOneNumberedCutPerShotAndAMotionLineAfterAStretchedOne) {
    const auto timeline = OneTrack({{Reel("/media/A001_C002.dpx"), 0, 0, 100, 100},
                                    {Solid(0, 0, 0, 1), 100, 0, 24, 24},
                                    {Reel("/media/fast.mov"), 124, 0, 200, 100}},
                                   25.0);
    EXPECT_EQ(Text(*timeline, 25.0),
              "TITLE: cut\nFCM: NON-DROP FRAME\n\n"
              "001  A001_C00 V         C     00:00:00:00 00:00:04:00 00:00:00:00 00:00:04:00\n"
              "* FROM CLIP NAME: /media/A001_C002.dpx\n\n"
              "002  BL       V         C     00:00:00:00 00:00:00:24 00:00:04:00 00:00:04:24\n\n"
              "003  FAST     V         C     00:00:00:00 00:00:08:00 00:00:04:24 00:00:08:24\n"
              "M2   FAST           050.0                 00:00:00:00 \n"
              "* FROM CLIP NAME: /media/fast.mov\n\n");
}

TEST(EdlExport, OnlyASingleShotTrackIsExported) {
    auto twoTracks = OneTrack({{Reel("/media/a.mov"), 0, 0, 10, 10}});
    twoTracks->AddTrack(TestTrack(EKvClipKind::Grading, {{0, 10}}));
    CKvTimeline empty(24.0);
    auto grading = std::make_unique<CKvTimeline>(24.0);
    grading->AddTrack(TestTrack(EKvClipKind::Grading, {{0, 10}}));
    for (const CKvTimeline* timeline : {twoTracks.get(), &empty, grading.get()}) {
        EXPECT_FALSE(CanExportEdl(*timeline));
        EXPECT_EQ(BuildTimelineEdl(*timeline, 24.0, CKvString("x")), nullptr);
        CKvString path("/tmp/never-written.edl");
        CKvString error;
        EXPECT_FALSE(ExportTimelineEdl(*timeline, 24.0, path, error));
        EXPECT_FALSE(error.IsEmpty());
    }
}

TEST(EdlExport, FileGetsItsExtensionAndAFailedWriteIsReported) {
    TempFolder folder;
    const auto timeline = OneTrack({{Reel("/media/a.mov"), 0, 0, 10, 10}});
    CKvString path(folder.File("reel one").c_str());
    CKvString error;
    ASSERT_TRUE(ExportTimelineEdl(*timeline, 24.0, path, error)) << error.GetText();
    EXPECT_EQ(std::string(path.GetText()), folder.File("reel one.edl"));
    EXPECT_EQ(folder.ReadFile("reel one.edl").rfind("TITLE: reel one\n", 0), 0U);

    CKvString missing(folder.File("no/such/folder/cut.edl").c_str());
    EXPECT_FALSE(ExportTimelineEdl(*timeline, 24.0, missing, error));
    EXPECT_NE(std::string(error.GetText()).find("cut.edl"), std::string::npos);
}

// The exported list read back by a reader written from the published format alone, and by our own.
TEST(EdlExport, AnIndependentReaderReadsTheSameEvents) {
    TempFolder folder;
    const auto timeline = OneTrack({{Reel("/media/A001_C002.dpx"), 0, 0, 100, 100},
                                    {Reel("/media/shot 7.mov"), 100, 10, 110, 100},
                                    {Solid(1, 0, 0, 1), 200, 0, 24, 24},
                                    {Solid(1, 1, 1, 1), 224, 0, 24, 24},
                                    {Reel("/media/slow.mov", "R7"), 248, 0, 50, 100}});
    CKvString path(folder.File("cut.edl").c_str());
    CKvString error;
    ASSERT_TRUE(ExportTimelineEdl(*timeline, 24.0, path, error)) << error.GetText();
    const std::string script = std::string(TINTARA_SOURCE_DIR) + "/tests/timeline/edl/cmx_reader.py";
    EXPECT_EQ(Shell("python3 '" + script + "' '" + folder.File("cut.edl") + "'"),
              "001|A001_C00|V|C|00:00:00:00|00:00:04:04|00:00:00:00|00:00:04:04|/media/A001_C002.dpx|\n"
              "002|SHOT7|V|C|00:00:00:10|00:00:04:14|00:00:04:04|00:00:08:08|/media/shot 7.mov|\n"
              "003|_RGB1_0_|V|C|00:00:00:00|00:00:01:00|00:00:08:08|00:00:09:08|*rgb 1,0,0,1|\n"
              "004|WH|V|C|00:00:00:00|00:00:01:00|00:00:09:08|00:00:10:08||\n"
              "005|R7|V|C|00:00:00:00|00:00:02:02|00:00:10:08|00:00:14:12|/media/slow.mov|012.0\n");
    // Our own reader takes it back as the same cuts.
    const std::unique_ptr<CKvEdl> read = CKvEdl::Parse(CKvString(folder.ReadFile("cut.edl").c_str()));
    ASSERT_EQ(read->GetEvents().size(), 6U);
    EXPECT_EQ(read->GetEvents()[4]->GetEventNumber(), 5);
}

// A cut conformed from a list and written again names the reels the list named, of whatever length.
TEST(EdlExport, AConformedCutKeepsItsReels) {
    const std::unique_ptr<CKvEdl> list =
        CKvEdl::Parse(CKvString("TITLE: CONFORM\n"
                                "FCM: NON-DROP FRAME\n"
                                "001  A001_C002_0101AB V     C        01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n"
                                "* FROM CLIP NAME: /media/a.mov\n"
                                "002  7        V     C        02:00:00:00 02:00:01:00 00:00:01:00 00:00:02:00\n"
                                "* FROM CLIP NAME: /media/b.mov\n"
                                "003  TAPE0001 V     C        03:00:00:00 03:00:01:00 00:00:02:00 00:00:03:00\n"));
    std::unique_ptr<CKvTimeline> timeline;
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(list->BuildTimeline(24, false, timeline, report, nullptr, false));
    const std::unique_ptr<CKvEdl> written = BuildTimelineEdl(*timeline, 24.0, CKvString("cut"));
    ASSERT_TRUE(written);
    const std::unique_ptr<CKvEdl> read = CKvEdl::Parse(written->ToText());
    ASSERT_EQ(read->GetEvents().size(), 3U);
    const char* reels[] = {"A001_C002_0101AB", "7", "TAPE0001"};
    for (std::size_t i = 0; i < std::size(reels); ++i) EXPECT_EQ(read->GetEvents()[i]->GetReel(), reels[i]) << i;
}
