#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/DpxHeader.h"
#include "grading/Grading.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/edl/Edl.h"

namespace {

struct SConformed {
    std::unique_ptr<CKvTimeline> timeline;
    std::unique_ptr<CKvError> report;
};

SConformed Conform(const std::string& text, const CKvGrading* grading = nullptr, bool gradingsOnly = false) {
    const std::unique_ptr<CKvEdl> edl = CKvEdl::Parse(CKvString(text.c_str()));
    SConformed conformed;
    EXPECT_TRUE(edl->BuildTimeline(24, false, conformed.timeline, conformed.report, grading, gradingsOnly));
    return conformed;
}

std::string Cut(int number, const std::string& reel, const std::string& source, const std::string& record,
                const char* type = "C   ") {
    return (number < 10 ? "00" : "0") + std::to_string(number) + "  " + reel + " V     " + type + " " + source + " " +
           record + "\n";
}

// Position, duration, source in and source out of every shot of a track.
std::vector<std::vector<int>> Shots(const CKvTrack& track) {
    std::vector<std::vector<int>> shots;
    for (int i = 0; i < track.GetClipCount(); ++i) {
        const auto* shot = dynamic_cast<const CKvShotClip*>(track.GetClip(i));
        if (shot)
            shots.push_back({shot->GetPosition(), shot->GetDuration(), shot->GetSourceIn(), shot->GetSourceOut()});
    }
    return shots;
}

constexpr int kHour = 86400;  // frames of 01:00:00:00 at 24

TEST(EdlTimeline, CutsButtOrOverlapByTheirOutPoints) {
    const struct {
        std::string text;
        std::vector<std::vector<int>> shots;
    } cases[] = {
        // Record out is the first frame after the event.
        {Cut(1, "A001", "01:00:00:00 01:00:02:00", "00:00:00:00 00:00:02:00") +
             Cut(2, "A002", "01:00:10:00 01:00:11:00", "00:00:02:00 00:00:03:00"),
         {{0, 48, kHour, kHour + 48}, {48, 24, kHour + 240, kHour + 264}}},
        // Record out is the last frame of the event: each event one frame longer.
        {Cut(1, "A001", "01:00:00:00 01:00:01:23", "00:00:00:00 00:00:01:23") +
             Cut(2, "A002", "01:00:10:00 01:00:10:23", "00:00:02:00 00:00:02:23"),
         {{0, 48, kHour, kHour + 48}, {48, 24, kHour + 240, kHour + 264}}},
        // An event of no length shows one frame.
        {Cut(1, "A001", "01:00:00:00 01:00:00:00", "00:00:05:00 00:00:05:00"), {{120, 1, kHour, kHour + 1}}},
    };
    for (const auto& [text, shots] : cases) {
        const SConformed conformed = Conform(text);
        ASSERT_TRUE(conformed.timeline);
        EXPECT_FALSE(conformed.report) << conformed.report->ToText().Str();
        ASSERT_EQ(conformed.timeline->GetTrackCount(), 1);
        EXPECT_EQ(Shots(*conformed.timeline->GetTrack(0)), shots) << text;
    }
}

TEST(EdlTimeline, DissolvesSwitchBetweenTwoShotTracks) {
    // Each dissolve is written as a pair: the outgoing reel's cut of no length, then the incoming reel.
    const std::string text = Cut(1, "A001", "01:00:00:00 01:00:02:00", "00:00:00:00 00:00:02:00") +
                             Cut(2, "A001", "01:00:02:00 01:00:02:00", "00:00:02:00 00:00:02:00") +
                             Cut(2, "A002", "02:00:00:00 02:00:02:00", "00:00:02:00 00:00:04:00", "D 030") +
                             Cut(3, "A003", "03:00:00:00 03:00:02:00", "00:00:04:00 00:00:06:00", "D 012") +
                             Cut(4, "A001", "01:00:10:00 01:00:12:00", "00:00:06:00 00:00:08:00", "D 006");
    const SConformed conformed = Conform(text);
    ASSERT_EQ(conformed.timeline->GetTrackCount(), 3);  // shot A, operators, shot B
    const CKvTrack& a = *conformed.timeline->GetTrack(0);
    const CKvTrack& operators = *conformed.timeline->GetTrack(1);
    const CKvTrack& b = *conformed.timeline->GetTrack(2);
    EXPECT_EQ(operators.GetKind(), EKvClipKind::Operator);
    // The outgoing one-frame shot lasts into the dissolve; the incoming one starts on the other track.
    EXPECT_EQ(Shots(a),
              (std::vector<std::vector<int>>{
                  {0, 48, kHour, kHour + 48}, {48, 30, kHour + 48, kHour + 78}, {96, 54, 3 * kHour, 3 * kHour + 54}}));
    EXPECT_EQ(Shots(b), (std::vector<std::vector<int>>{{48, 60, 2 * kHour, 2 * kHour + 60},
                                                       {144, 48, kHour + 240, kHour + 288}}));
    const struct {
        int position, duration, envelope, after;
    } fades[] = {{48, 30, CKvOperatorClip::LinearUp, CKvOperatorClip::ConstantUp},
                 {96, 12, CKvOperatorClip::LinearDown, CKvOperatorClip::ConstantDown},
                 {144, 6, CKvOperatorClip::LinearUp, CKvOperatorClip::ConstantUp}};
    ASSERT_EQ(operators.GetClipCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto* fade = dynamic_cast<const CKvOperatorClip*>(operators.GetClip(i));
        ASSERT_TRUE(fade);
        EXPECT_EQ(fade->GetPosition(), fades[i].position) << i;
        EXPECT_EQ(fade->GetDuration(), fades[i].duration) << i;
        EXPECT_EQ(fade->GetOperator(), CKvOperatorClip::Fade);
        EXPECT_EQ(fade->GetEnvelope(), fades[i].envelope) << i;
        EXPECT_EQ(fade->GetEnvelopeAfter(), fades[i].after) << i;
    }
}

TEST(EdlTimeline, GradingsGetTracksOfTheirOwnInsideAGroup) {
    const std::string text = Cut(1, "A001", "01:00:00:00 01:00:02:00", "00:00:00:00 00:00:02:00") +
                             Cut(2, "A002", "02:00:00:00 02:00:02:00", "00:00:01:00 00:00:03:00", "D 024");
    const CKvRef<CKvGrading> owned = MakeRef<CKvGrading>();
    const CKvGrading& grading = *owned;
    SConformed conformed = Conform(text, &grading);
    std::vector<EKvClipKind> kinds;
    for (int i = 0; i < conformed.timeline->GetTrackCount(); ++i)
        kinds.push_back(conformed.timeline->GetTrack(i)->GetKind());
    EXPECT_EQ(kinds, (std::vector<EKvClipKind>{EKvClipKind::Shot, EKvClipKind::Grading, EKvClipKind::Operator,
                                               EKvClipKind::GroupBegin, EKvClipKind::Shot, EKvClipKind::Grading,
                                               EKvClipKind::GroupEnd}));
    const CKvClip* first = conformed.timeline->GetTrack(1)->GetClip(0);
    EXPECT_EQ(first->GetDuration(), 48);  // reaches to the dissolve's end

    conformed = Conform(text, &grading, true);
    ASSERT_EQ(conformed.timeline->GetTrackCount(), 3);
    EXPECT_EQ(conformed.timeline->GetTrack(0)->GetKind(), EKvClipKind::Grading);

    const std::unique_ptr<CKvEdl> edl = CKvEdl::Parse(CKvString(text.c_str()));
    std::unique_ptr<CKvTimeline> none;
    std::unique_ptr<CKvError> report;
    EXPECT_FALSE(edl->BuildTimeline(24, false, none, report, nullptr, true));
    EXPECT_FALSE(none);
}

TEST(EdlTimeline, MotionLinesChangeTheSpeedOfTheShotBefore) {
    const std::string cut = Cut(1, "A001", "01:00:00:00 01:00:01:00", "00:00:00:00 00:00:01:00");
    const struct {
        std::string speed;
        int sourceLength;  // signed: negative plays backwards
    } cases[] = {{"048.0", 48}, {"024.0", 24}, {"012.0", 12}, {"-24.0", -24}, {"fast", 24}};
    for (const auto& [speed, sourceLength] : cases) {
        const SConformed conformed = Conform(cut + "M2   A001       " + speed + "                 01:00:00:00\n");
        const auto* shot = dynamic_cast<const CKvShotClip*>(conformed.timeline->GetTrack(0)->GetClip(0));
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->GetDuration(), 24) << speed;
        EXPECT_EQ(shot->GetSourceOut() - shot->GetSourceIn(), sourceLength) << speed;
    }
}

TEST(EdlTimeline, FlipAndFlopCommentsMirrorTheShotBefore) {
    const std::string cut = Cut(1, "A001", "01:00:00:00 01:00:01:00", "00:00:00:00 00:00:01:00");
    const struct {
        const char* comment;
        bool horizontal, vertical;
    } cases[] = {
        {"", false, false}, {"* FLIP\n", true, false}, {"* FLOP\n", false, true}, {"* FLIP-FLOP\n", true, true}};
    for (const auto& [comment, horizontal, vertical] : cases) {
        const SConformed conformed = Conform(cut + comment);
        const auto* shot = dynamic_cast<const CKvShotClip*>(conformed.timeline->GetTrack(0)->GetClip(0));
        ASSERT_TRUE(shot) << comment;
        EXPECT_EQ(shot->GetMirrorH(), horizontal) << comment;
        EXPECT_EQ(shot->GetMirrorV(), vertical) << comment;
    }
}

TEST(EdlTimeline, CountsDropFrameTimeCodes) {
    // 00:01:00;02 is the 1800th frame at 29.97 drop frame: the labels ;00 and ;01 of that minute do not exist.
    const struct {
        std::string header;
        std::string recordIn;
        int position;
    } cases[] = {
        {"FCM: DROP FRAME\n", "00:01:00:02", 1800},
        {"", "00:01:00;02", 1800},
        {"FCM: NON-DROP FRAME\n", "00:01:00:02", 1802},
        {"", "00:10:00;00", 17982},
    };
    for (const auto& [header, recordIn, position] : cases) {
        const std::unique_ptr<CKvEdl> edl = CKvEdl::Parse(
            CKvString((header + Cut(1, "A001", "01:00:00:00 01:00:01:00", recordIn + " 00:20:00:00")).c_str()));
        std::unique_ptr<CKvTimeline> timeline;
        std::unique_ptr<CKvError> report;
        ASSERT_TRUE(edl->BuildTimeline(29.97, false, timeline, report, nullptr, false));
        EXPECT_EQ(timeline->GetTrack(0)->GetClip(0)->GetPosition(), position) << header << recordIn;
    }
}

TEST(EdlTimeline, WarnsOfTimeCodesFasterThanTheRate) {
    const SConformed conformed = Conform(Cut(1, "A001", "01:00:00:00 01:00:01:00", "00:00:00:00 00:00:00:29"));
    ASSERT_TRUE(conformed.report);
    ASSERT_EQ(conformed.report->GetChildCount(), 1u);
    EXPECT_EQ(conformed.report->GetChild(0)->GetMessage().Left(56).Str(),
              "The timecodes in the EDL indicate a frame rate higher th");
    EXPECT_TRUE(conformed.timeline);
}

TEST(EdlTimeline, FindsSourcesByReelOrByClipName) {
    const std::string text =
        Cut(1, "A001", "01:00:00:00 01:00:01:00", "00:00:00:00 00:00:01:00") + "* FROM CLIP NAME: a.mov\n" +
        Cut(2, "A001", "01:00:00:00 01:00:01:00", "00:00:01:00 00:00:02:00") + "* FROM CLIP NAME: b.mov\n" +
        Cut(3, "a001", "01:00:00:00 01:00:01:00", "00:00:02:00 00:00:03:00") + "* FROM CLIP NAME: a.mov\n";
    const SConformed conformed = Conform(text);
    const CKvTrack& track = *conformed.timeline->GetTrack(0);
    ASSERT_EQ(track.GetClipCount(), 3);
    const auto reel = [&](int i) { return dynamic_cast<const CKvShotClip*>(track.GetClip(i))->GetReel(); };
    EXPECT_NE(reel(0), reel(1));
    EXPECT_EQ(reel(0), reel(2));
    EXPECT_EQ(reel(0)->GetPath(), "a.mov");
    EXPECT_EQ(reel(1)->GetReelName(), "A001");

    // Black and white are solid colours.
    const SConformed black = Conform(Cut(1, "BL  ", "00:00:00:00 00:00:01:00", "00:00:00:00 00:00:01:00"));
    EXPECT_EQ(dynamic_cast<const CKvShotClip*>(black.timeline->GetTrack(0)->GetClip(0))->GetReel()->GetPath(),
              "*rgb 0,0,0,1");
}

TEST(EdlTimeline, ConformsToTheFramesOfTheSourceTimeCode) {
    TempFolder folder;
    for (int i = 0; i < 48; ++i) {
        CKvDpxHeader header;
        const unsigned frame = i % 24;
        header.timeCode = 0x01000000u | (i / 24) << 8 | (frame / 10) << 4 | (frame % 10);  // BCD 01:00:0s:ff
        const std::vector<std::uint8_t> bytes = header.Serialize();
        folder.WriteFile("cam." + std::to_string(1001 + i) + ".dpx", std::string(bytes.begin(), bytes.end()));
    }
    const std::string text = Cut(1, "CAM", "01:00:01:02 01:00:01:06", "00:00:10:00 00:00:10:04") +
                             "* SOURCE FILE: " + folder.File("cam.1001.dpx") + "\n";
    const SConformed conformed = Conform(text);
    auto* shot = dynamic_cast<CKvShotClip*>(conformed.timeline->GetTrack(0)->GetClip(0));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->GetPosition(), 240);
    EXPECT_EQ(shot->GetDuration(), 4);
    // Timeline frame 241 shows the frame stamped 01:00:01:03, the 28th file.
    CKvString term;
    shot->BuildCompositionString(term, 241, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
    EXPECT_NE(term.Find(folder.File("cam.1028.dpx").c_str()), -1) << term.Str();
}

}  // namespace
