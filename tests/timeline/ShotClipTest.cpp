#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>

#include "core/Environment.h"
#include "core/XMLReader.h"
#include "core/settings/ObservableSettings.h"
#include "media/assets/ReelTable.h"
#include "media/cache/FrameKey.h"
#include "support/Mutations.h"
#include "timeline/TestTimeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

// A movie of `frames` frames, numbered from 0, that needs no file.
CKvRef<CKvTimelineReel> Movie(const char* path, std::int32_t frames) {
    auto asset = MakeRef<CKvAsset>(CKvString(path), EAssetKind::VideoFile);
    asset->SetLength(frames);
    return MakeRef<CKvTimelineReel>(CKvString(path), asset);
}

std::unique_ptr<CKvShotClip> Shot(std::int32_t sourceIn, std::int32_t sourceOut, std::int32_t duration,
                                  const char* path = "/media/a.mov") {
    return std::make_unique<CKvShotClip>(0, 24.0, Movie(path, 1000), sourceIn, sourceOut, duration);
}

CKvString Term(CKvShotClip& shot, std::int32_t frame, CKvShotClip::EMode mode = CKvShotClip::EMode::SourceOnly,
               bool rightEye = false, CKvMetadata* properties = nullptr) {
    CKvString out;
    shot.BuildCompositionString(out, frame, CKvString(), mode, rightEye, properties);
    return out;
}

std::unique_ptr<CKvShotClip> ReadShot(const std::string& text, CKvReelTable& table, std::unique_ptr<CKvError>& error) {
    CKvXMLReader reader;
    if (!reader.Open(CKvString(text.c_str()), false)) return nullptr;
    try {
        if (reader.NextElement()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return CKvShotClip::ReadXml(reader, error, table, 24.0);
}

}  // namespace

TEST(ShotClip, TheFirstShotOfFrameNumbersDecidesTheYuvRealtimeMode) {
    IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    const CKvString key("ColorTransforms.YUV.Realtime");
    const struct {
        bool displayShaders;
        const char* setting;  // null: absent, initialised to true
        EKvYuvRealtimeMode decided;
    } cases[] = {{true, nullptr, EKvYuvRealtimeMode::On},
                 {true, "false", EKvYuvRealtimeMode::Off},
                 {false, "true", EKvYuvRealtimeMode::Off},
                 {false, nullptr, EKvYuvRealtimeMode::Off}};
    for (const auto& c : cases) {
        const YuvRealtimeScope scope(EKvYuvRealtimeMode::Undecided, c.displayShaders);
        settings.RemoveSection(key);
        if (c.setting) settings.Set(key, CKvString(c.setting));
        // A shot of time codes leaves the decision to the next one.
        const CKvShotClip timed(0, 24.0, Movie("/m.mov", 10), CKvTimeCode(0, 0, 0, 0, 24.0),
                                CKvTimeCode(0, 0, 0, 5, 24.0), false, 5);
        EXPECT_EQ(CKvShotClip::GetYuvRealtimeMode(), EKvYuvRealtimeMode::Undecided);
        (void)Shot(0, 5, 5);
        EXPECT_EQ(CKvShotClip::GetYuvRealtimeMode(), c.decided) << c.displayShaders << (c.setting ? c.setting : "");
        EXPECT_EQ(settings.GetBool(key, false), c.setting == nullptr || CKvString(c.setting) == "true");
        // Decided once: a later change of the display's answer leaves it.
        KvSetDisplayRunsFragmentPrograms(!c.displayShaders);
        (void)Shot(0, 5, 5);
        EXPECT_EQ(CKvShotClip::GetYuvRealtimeMode(), c.decided);
    }
    settings.RemoveSection(key);
}

TEST(ShotClip, EveryKeyFollowsTheYuvRealtimeModeAtTheTimeItIsBuilt) {
    auto shot = Shot(0, 8, 11);  // stretched: two keys between source frames
    auto stereo = Shot(10, 20, 10);
    stereo->GetReel()->MakeAssetUnique()->SetStereo(true);
    {
        const YuvRealtimeScope on(EKvYuvRealtimeMode::On, true);
        EXPECT_EQ(Term(*shot, 1), "Video::/media/a.mov::0::AnyCS|Video::/media/a.mov::1::AnyCS|*fade 0.7");
        EXPECT_EQ(Term(*stereo, 3, CKvShotClip::EMode::SourceOnly, true), "Video::/media/a.mov::13::R::AnyCS");
        // The same shot, switched by the settings between two frames.
        CKvShotClip::SetYuvRealtimeMode(EKvYuvRealtimeMode::Off);
        EXPECT_EQ(Term(*stereo, 3), "Video::/media/a.mov::13::L::RGBOnly");
        // Undecided is not on.
        CKvShotClip::SetYuvRealtimeMode(EKvYuvRealtimeMode::Undecided);
        EXPECT_EQ(Term(*shot, 10), "Video::/media/a.mov::7::RGBOnly");
    }
}

TEST(ShotClip, TheWholeSourceAndStretchedRanges) {
    const auto whole = std::make_unique<CKvShotClip>(0, 24.0, Movie("/m.mov", 300), 0, kKvUnlimitedFrames, -1);
    EXPECT_EQ(whole->GetSourceIn(), 0);
    EXPECT_EQ(whole->GetSourceOut(), 300);
    EXPECT_EQ(whole->GetDuration(), 300);
    const auto fifty = std::make_unique<CKvShotClip>(0, 24.0, Movie("/m.mov", 300), 0, kKvUnlimitedFrames, 50);
    EXPECT_EQ(fifty->GetSourceOut(), 50);
    EXPECT_FALSE(fifty->IsStretched());

    const auto stretched = Shot(100, 200, 50);  // 100 source frames over 50 clip frames
    EXPECT_TRUE(stretched->IsStretched());
    EXPECT_EQ(stretched->TimelineToSourceFrame(0), 100);
    EXPECT_EQ(stretched->TimelineToSourceFrame(49), 199);
    EXPECT_EQ(stretched->TimelineToSourceFrame(50), 0);  // outside

    const auto backwards = Shot(19, 9, 10);
    EXPECT_EQ(backwards->TimelineToSourceFrame(0), 19);
    EXPECT_EQ(backwards->TimelineToSourceFrame(9), 10);
    // The reel index a clip frame shows leads back to that clip frame, whichever way the shot runs.
    const auto forwards = Shot(10, 20, 10);
    const auto slowBackwards = Shot(199, 99, 50);  // 100 frames down over 50 clip frames
    EXPECT_EQ(slowBackwards->TimelineToSourceFrame(49), 100);
    for (const auto* shot : {stretched.get(), backwards.get(), forwards.get(), slowBackwards.get()})
        for (std::int32_t frame : {0, 4, shot->GetDuration() - 1})
            EXPECT_EQ(shot->ReelIndexToClipFrame(shot->TimelineToSourceFrame(frame)), frame) << frame;
    // The room before the in point in reel order, which stored files key from, whichever way the shot runs.
    EXPECT_EQ(backwards->GetForwardHeadRoom(), 19);
}

TEST(ShotClip, TrimsCutFromTheEndTrimmedAndKeepTheFramesShownInOrder) {
    // A reel of frames 0 to 149; a shot at timeline frame 100 shows 70 of them, forwards 20..89 or backwards 89..20.
    const struct {
        const char* name;
        std::function<void(CKvShotClip&)> edit;
        std::int32_t in, out, position, duration;  // of the backwards shot afterwards
        std::int32_t later;  // frames by which the frames shown move later in the backwards shot; 0 for a trim
    } cases[] = {
        {"head cut", [](CKvShotClip& s) { s.SetDurationFromEnd(60); }, 79, 19, 110, 60, 0},
        {"tail cut", [](CKvShotClip& s) { s.SetDuration(60); }, 89, 29, 100, 60, 0},
        {"head grown", [](CKvShotClip& s) { s.SetDurationFromEnd(75); }, 94, 19, 95, 75, 0},
        {"tail grown", [](CKvShotClip& s) { s.SetDuration(75); }, 89, 14, 100, 75, 0},
        {"in point", [](CKvShotClip& s) { s.SetSourceIn(85 - 65 * !s.IsReversed()); }, 85, 19, 104, 66, 0},
        {"last frame", [](CKvShotClip& s) { s.SetSourceOut(25 + 59 * !s.IsReversed()); }, 89, 24, 100, 65, 0},
        {"handles", [](CKvShotClip& s) { s.AddHandles(30); }, 119, -1, 100, 120, 30},  // the position stays
        {"slip later", [](CKvShotClip& s) { s.ShiftSource(5); }, 94, 24, 100, 70, 5},
    };
    for (const bool reversed : {false, true}) {
        for (const auto& c : cases) {
            auto shot = std::make_unique<CKvShotClip>(0, 24.0, Movie("/m.mov", 150), 20, 90, 70);
            if (reversed) shot->Reverse();
            (void)shot->SetPosition(100);
            ASSERT_EQ(shot->GetHeadRoom(), reversed ? 60 : 20);
            ASSERT_EQ(shot->GetTailRoom(), reversed ? 20 : 60);
            std::map<std::int32_t, std::int32_t> before;
            for (std::int32_t t = 100; t < 170; ++t) before[t] = shot->TimelineToSourceFrame(t);
            c.edit(*shot);
            EXPECT_EQ(shot->IsReversed(), reversed) << c.name;
            if (reversed) {
                EXPECT_EQ(shot->GetSourceIn(), c.in) << c.name;
                EXPECT_EQ(shot->GetSourceOut(), c.out) << c.name;
                EXPECT_EQ(shot->GetPosition(), c.position) << c.name;
                EXPECT_EQ(shot->GetDuration(), c.duration) << c.name;
            }
            for (std::int32_t t = shot->GetPosition(); t < shot->GetEnd(); ++t) {
                const std::int32_t shown = shot->TimelineToSourceFrame(t);
                EXPECT_TRUE(shown >= 0 && shown < 150) << c.name << " shows " << shown << " at " << t;
                if (c.later == 0 && before.count(t) != 0) {
                    EXPECT_EQ(shown, before[t]) << c.name << " at " << t;
                }
            }
            if (c.later != 0 && reversed) {
                EXPECT_EQ(shot->TimelineToSourceFrame(100 + c.later), before[100]) << c.name;
            }
        }
    }
}

TEST(ShotClip, TheReelTableRecordsTheFirstAndLastFramesShownWhicheverWayTheShotPlays) {
    // The reel browser lists these ranges: 20..89 forwards, 89 down to 20 backwards, and after a tail cut.
    const struct {
        bool reversed;
        std::int32_t duration, first, last;
    } cases[] = {{false, 70, 20, 89}, {true, 70, 89, 20}, {false, 60, 20, 79}, {true, 60, 89, 30}};
    for (const auto& [reversed, duration, first, last] : cases) {
        CKvTestTimeline timeline;
        CKvTrack track(EKvClipKind::Shot);
        track.SetTimeline(&timeline);
        auto shot = std::make_unique<CKvShotClip>(0, 24.0, Movie("/m.mov", 150), 20, 90, 70);
        if (reversed) shot->Reverse();
        auto* placed = static_cast<CKvShotClip*>(track.InsertClip(0, std::move(shot)));
        placed->SetDuration(duration);
        ASSERT_EQ(placed->GetLastSourceFrame(), last);
        const CKvReelTable::SEntry* entry = timeline.reelTable.GetEntry(0);
        ASSERT_TRUE(entry != nullptr && entry->uses.size() == 1u);
        EXPECT_EQ(entry->uses.front().firstFrame, first) << reversed << " " << duration;
        EXPECT_EQ(entry->uses.front().lastFrame, last) << reversed << " " << duration;
    }
}

TEST(ShotClip, ReverseChangeDurationAndSameSource) {
    auto shot = Shot(10, 20, 10);
    shot->Reverse();
    EXPECT_EQ(shot->GetSourceIn(), 19);
    EXPECT_EQ(shot->GetSourceOut(), 9);
    shot->Reverse();
    EXPECT_EQ(shot->GetSourceIn(), 10);
    EXPECT_EQ(shot->GetSourceOut(), 20);

    shot->ChangeDuration(-3, 0);
    EXPECT_EQ(shot->GetDuration(), 7);
    shot->ChangeDuration(-20, 0);
    EXPECT_EQ(shot->GetDuration(), 1);

    const struct {
        std::int32_t in1, out1, in2, out2;
        bool same;
    } cases[] = {{0, 100, 95, 200, false}, {0, 100, 50, 150, true}};
    for (const auto& c : cases) {
        const auto a = Shot(c.in1, c.out1, c.out1 - c.in1);
        const auto b = Shot(c.in2, c.out2, c.out2 - c.in2);
        EXPECT_EQ(a->SameSourceAs(*b), c.same) << c.in2;
    }
    const auto other = Shot(0, 100, 100, "/media/b.mov");
    EXPECT_FALSE(Shot(0, 100, 100)->SameSourceAs(*other));
}

TEST(ShotClip, SourceTermsFollowDirectionStretchAndTheClipsEnd) {
    auto forward = Shot(10, 20, 10);
    EXPECT_EQ(Term(*forward, 3), "Video::/media/a.mov::13::RGBOnly");
    forward->SetMirrorH(true);
    EXPECT_EQ(Term(*forward, 3), "Video::/media/a.mov::13::RGBOnly|*fliph");
    EXPECT_EQ(Term(*forward, 10), "?");
    EXPECT_EQ(Term(*forward, -1), "?");
    auto backwards = Shot(19, 9, 10);
    EXPECT_EQ(Term(*backwards, 3), "Video::/media/a.mov::16::RGBOnly");
}

TEST(ShotClip, AStretchedShotBlendsNeighbouringFramesAndTheNearerCarriesTheProperties) {
    // 11 clip frames over the source span 0..7 (sourceOut 8): clip frame a maps to a * 0.7.
    auto shot = Shot(0, 8, 11);
    CKvMetadata lower;
    const CKvString blendLow = Term(*shot, 1, CKvShotClip::EMode::SourceOnly, false, &lower);  // 0.7 → 0 and 1
    EXPECT_EQ(blendLow, "Video::/media/a.mov::0::RGBOnly|Video::/media/a.mov::1::RGBOnly|*fade 0.7");
    CKvMetadata upper;
    const CKvString blendHigh = Term(*shot, 3, CKvShotClip::EMode::SourceOnly, false, &upper);  // 2.1
    EXPECT_EQ(blendHigh, "Video::/media/a.mov::2::RGBOnly|Video::/media/a.mov::3::RGBOnly|*fade 0.1");
    EXPECT_EQ(Term(*shot, 10), "Video::/media/a.mov::7::RGBOnly");
}

TEST(ShotClip, GradingTermsAndFramePropertiesFollowTheMode) {
    CKvTestTimeline timeline;
    CKvTrack track(EKvClipKind::Shot);
    track.SetTimeline(&timeline);
    auto* shot = static_cast<CKvShotClip*>(track.InsertClip(0, Shot(10, 20, 10)));
    const CKvString source = "Video::/media/a.mov::12::RGBOnly";
    EXPECT_EQ(Term(*shot, 2, CKvShotClip::EMode::Full), source + "|*formatcs");
    EXPECT_EQ(Term(*shot, 2, CKvShotClip::EMode::WithoutEyeCorrection), source + "|*formatcs");
    EXPECT_EQ(Term(*shot, 2, CKvShotClip::EMode::SourceOnly), source);

    CKvMetadata properties;
    (void)Term(*shot, 2, CKvShotClip::EMode::Full, true, &properties);
    EXPECT_EQ(properties.GetString("Internal.EditUID"), CKvString::FromUInt(shot->GetEditUid()) + ":R");
    EXPECT_EQ(properties.GetString("General.EditNumber"), "1");
    EXPECT_EQ(properties.GetString("TimeLine.Name"), "Reel 1 conform");
    EXPECT_EQ(properties.GetString("Internal.UseClipBayerWB"), "0");

    // Swapped eyes: the right eye shows the left picture.
    shot->GetReel()->MakeAssetUnique()->SetSwapEyes(true);
    CKvMetadata swapped;
    (void)Term(*shot, 2, CKvShotClip::EMode::Full, true, &swapped);
    EXPECT_EQ(swapped.GetString("Internal.EditUID"), CKvString::FromUInt(shot->GetEditUid()) + ":L");
    EXPECT_EQ(timeline.reelTable.GetCount(), 1u);
}

namespace {

// A shot element of a file that is not on disk: the reader makes a placeholder reel for it.
std::string MissingShot(const std::string& children) {
    return "<shot>\n  <basefolder>\"/nowhere/\"</basefolder>\n  <sequence>\"clip.?????.dpx\"</sequence>\n" + children +
           "</shot>\n";
}

}  // namespace

TEST(ShotXml, AReversedShotWritesIncreasingFramesAndReadsBack) {
    CKvReelTable table;
    std::unique_ptr<CKvError> error;
    auto shot = ReadShot(MissingShot("  <timelineposition>\"12\"</timelineposition>\n"
                                     "  <startframe>\"50\"</startframe>\n  <endframe>\"100\"</endframe>\n"
                                     "  <reverse>\"1\"</reverse>\n"),
                         table, error);
    ASSERT_TRUE(shot) << (error ? error->ToText().Str() : std::string());
    EXPECT_EQ(shot->GetReel()->GetPath(), "/nowhere/clip.#####.dpx");
    EXPECT_EQ(shot->GetSourceIn(), 100);
    EXPECT_EQ(shot->GetSourceOut(), 49);
    EXPECT_EQ(shot->GetDuration(), 51);
    EXPECT_EQ(shot->GetPosition(), 12);

    CKvString written;
    shot->WriteXml(written, 2);
    EXPECT_NE(written.Find("<startframe>\"50\"</startframe>"), -1);
    EXPECT_NE(written.Find("<endframe>\"100\"</endframe>"), -1);
    EXPECT_NE(written.Find("<reverse>\"1\"</reverse>"), -1);
    CKvReelTable again;
    const auto read = ReadShot(written.Str(), again, error);
    ASSERT_TRUE(read) << (error ? error->ToText().Str() : std::string());
    EXPECT_EQ(read->GetSourceIn(), 100);
    EXPECT_EQ(read->GetSourceOut(), 49);
    CKvString rewritten;
    read->WriteXml(rewritten, 2);
    EXPECT_EQ(rewritten, written);
}

TEST(ShotXml, StretchHandlesMirrorsAndWhiteBalanceSurviveARoundTrip) {
    CKvReelTable table;
    std::unique_ptr<CKvError> error;
    auto shot = ReadShot(MissingShot("  <startframe>\"0\"</startframe>\n  <endframe>\"99\"</endframe>\n"
                                     "  <duration>\"50\"</duration>\n  <mirrorh>\"1\"</mirrorh>\n"
                                     "  <bayerwb><red>\"1.5\"</red><blue>\"0.75\"</blue></bayerwb>\n"
                                     "  <colorspace><override>\"1\"</override></colorspace>\n"),
                         table, error);
    ASSERT_TRUE(shot) << (error ? error->ToText().Str() : std::string());
    EXPECT_TRUE(shot->IsStretched());
    EXPECT_TRUE(shot->GetMirrorH());
    EXPECT_TRUE(shot->GetColorOverride());
    EXPECT_DOUBLE_EQ(shot->GetBayerWhiteBalance(0), 1.5);
    CKvString written;
    shot->WriteXml(written, 0);
    CKvReelTable again;
    const auto read = ReadShot(written.Str(), again, error);
    ASSERT_TRUE(read) << (error ? error->ToText().Str() : std::string());
    EXPECT_EQ(read->GetDuration(), 50);
    EXPECT_DOUBLE_EQ(read->GetBayerWhiteBalance(3), 0.75);
    CKvString rewritten;
    read->WriteXml(rewritten, 0);
    EXPECT_EQ(rewritten, written);

    const auto handles = ReadShot(MissingShot("  <startframe>\"0\"</startframe>\n  <endframe>\"4\"</endframe>\n"
                                              "  <inhandle>\"10\"</inhandle>\n"),
                                  table, error);
    ASSERT_TRUE(handles);
    EXPECT_EQ(handles->GetDuration(), 1);
}

TEST(ShotXml, TheSourcesTransformationStacksTravelWithTheShot) {
    const std::string stacks =
        "  <stereo>\n    <transformationstack>\n      <left>\n        <keyframe>\n          <time>\"0\"</time>\n"
        "          <keystone>\"4,0,0,0,0,0,0,-2\"</keystone>\n        </keyframe>\n      </left>\n"
        "      <right>\n      </right>\n    </transformationstack>\n  </stereo>\n";
    CKvReelTable table;
    std::unique_ptr<CKvError> error;
    auto shot = ReadShot(MissingShot("  <startframe>\"0\"</startframe>\n  <endframe>\"9\"</endframe>\n" + stacks),
                         table, error);
    ASSERT_TRUE(shot) << (error ? error->ToText().Str() : std::string());
    const CKvAsset& asset = *shot->GetReelAsset(false);
    ASSERT_EQ(asset.GetTransformationStack(0).GetKeyframes().size(), 1u);
    EXPECT_EQ(asset.GetTransformationStack(0).GetKeyframes()[0].keystone[0], 4.0);
    EXPECT_EQ(asset.GetTransformationStack(0).GetKeyframes()[0].keystone[7], -2.0);
    EXPECT_TRUE(asset.GetTransformationStack(1).GetKeyframes().empty());

    // Written inside the stereo block, the empty right stack too, and read back to the same text.
    CKvString written;
    shot->WriteXml(written, 0);
    EXPECT_NE(written.Str().find("<transformationstack>\n      <left>\n        <keyframe>"), std::string::npos)
        << written.Str();
    EXPECT_NE(written.Str().find("<right>\n      </right>\n    </transformationstack>"), std::string::npos);
    CKvReelTable again;
    const auto read = ReadShot(written.Str(), again, error);
    ASSERT_TRUE(read) << (error ? error->ToText().Str() : std::string());
    CKvString rewritten;
    read->WriteXml(rewritten, 0);
    EXPECT_EQ(rewritten, written);

    const std::string twice =
        "  <stereo><transformationstack><left></left><left></left></transformationstack>"
        "</stereo>\n";
    EXPECT_FALSE(ReadShot(MissingShot("  <startframe>\"0\"</startframe>\n" + twice), table, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetMessage(), "Duplicate <left> tag in a transformation stack definition");
}

TEST(ShotXml, RefusesShotsWithoutSourceOrRange) {
    CKvReelTable table;
    std::unique_ptr<CKvError> error;
    EXPECT_FALSE(ReadShot(MissingShot(""), table, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetMessage(), "Shot/sequence could not be found (clip.?????.dpx)");

    error.reset();
    EXPECT_FALSE(ReadShot("<shot><timelineposition>\"3\"</timelineposition></shot>", table, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetMessage(), "Incomplete shot/sequence definition");

    error.reset();
    EXPECT_FALSE(ReadShot("<shot>\"\"</shot>", table, error));
    EXPECT_FALSE(error);

    error.reset();
    EXPECT_FALSE(ReadShot(MissingShot("  <startframe>\"0\"</startframe>\n  <grading></grading>\n  <grading>"
                                      "</grading>\n"),
                          table, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetMessage(), "Duplicate <grading> tag in a shot definition");
}

TEST(ShotXml, GarbledElementsFailWithALineAndNeverCrash) {
    CKvReelTable table;
    std::unique_ptr<CKvError> error;
    auto shot =
        ReadShot(MissingShot("  <startframe>\"10\"</startframe>\n  <endframe>\"20\"</endframe>\n"), table, error);
    ASSERT_TRUE(shot);
    CKvString written;
    shot->WriteXml(written, 0);
    const std::string text = written.Str();
    EXPECT_FALSE(ReadShot(text.substr(0, text.size() / 2), table, error));
    ASSERT_TRUE(error);
    EXPECT_GT(error->GetLine(), 1);

    std::mt19937 random(0x5407);
    for (int round = 0; round < 1000; ++round) {
        const std::string mutated = Mutated(text, random, "<>/\"\n");
        error.reset();
        if (const auto read = ReadShot(mutated, table, error)) {
            EXPECT_GT(read->GetDuration(), 0);
        }
    }
}

TEST(ShotClip, StereoReelsMoveBetweenTablesAndLeavingStereoKeepsTheChosenEye) {
    CKvTestTimeline first;
    CKvTestTimeline second;
    CKvTrack track(EKvClipKind::Shot);
    track.SetTimeline(&first);
    auto* shot = static_cast<CKvShotClip*>(track.InsertClip(0, Shot(0, 10, 10, "/media/left.mov")));
    shot->SetReel(Movie("/media/right.mov", 100), true);
    EXPECT_EQ(first.reelTable.GetCount(), 2u);
    track.SetTimeline(&second);
    EXPECT_EQ(first.reelTable.GetCount(), 0u);
    EXPECT_EQ(second.reelTable.GetCount(), 2u);
    EXPECT_TRUE(track.GetClip(0)->HasStereoData());

    // The main asset's swapped eyes turn "keep the right eye" into keeping the left picture.
    shot->GetReel()->MakeAssetUnique()->SetSwapEyes(true);
    track.ResetStereo(true);
    EXPECT_EQ(shot->GetRightReel(), nullptr);
    EXPECT_EQ(shot->GetReel()->GetPath(), "/media/left.mov");
    EXPECT_EQ(track.GetStereoEye(), 2);

    // Without swapped eyes, dropping the main eye makes the right reel the main one.
    auto pair = Shot(0, 10, 10, "/media/left.mov");
    pair->SetReel(Movie("/media/right.mov", 100), true);
    pair->SetReel(nullptr, false);
    EXPECT_EQ(pair->GetReel()->GetPath(), "/media/right.mov");
    EXPECT_EQ(pair->GetRightReel(), nullptr);
    pair->SetReel(nullptr, false);  // no right reel: nothing changes
    EXPECT_EQ(pair->GetReel()->GetPath(), "/media/right.mov");

    track.Reset();
    EXPECT_EQ(track.Next(), shot);
    EXPECT_EQ(track.Next(), nullptr);
    CKvTrack grading(EKvClipKind::Grading);
    EXPECT_EQ(grading.Next(), nullptr);
}

TEST(ShotClip, BothEyesTakeTheirFlipsFromTheMainReelAndOnlyOneStreamItsRightEyeOffset) {
    // The stereo block of the shot's element holds the eye settings of the main reel's asset alone.
    auto pair = Shot(0, 10, 10, "/media/left.mov");
    CKvAsset& main = *pair->GetReel()->MakeAssetUnique();
    main.SetFlip(1, true);
    main.SetRightOffset(5);
    pair->SetReel(Movie("/media/right.mov", 100), true);
    pair->GetRightReel()->MakeAssetUnique()->SetRightOffset(7);  // of no meaning for a second stream
    EXPECT_EQ(Term(*pair, 3, CKvShotClip::EMode::SourceOnly, false), "Video::/media/left.mov::3::RGBOnly");
    EXPECT_EQ(Term(*pair, 3, CKvShotClip::EMode::SourceOnly, true), "Video::/media/right.mov::3::RGBOnly|*fliph");

    // One stream for both eyes: the right eye counts its offset from the left's.
    auto single = Shot(0, 10, 10, "/media/both.mov");
    CKvAsset& both = *single->GetReel()->MakeAssetUnique();
    both.SetFlop(1, true);
    both.SetRightOffset(5);
    EXPECT_EQ(Term(*single, 3, CKvShotClip::EMode::SourceOnly, true), "Video::/media/both.mov::8::RGBOnly|*flipv");
}

TEST(ShotClip, HandlesTakeWhatTheSourceHasAndTheAudioOffsetStaysInAFrame) {
    auto shot = std::make_unique<CKvShotClip>(0, 24.0, Movie("/m.mov", 20), 4, 20, 16);
    shot->AddHandles(10);  // 4 spare frames at the head, none at the tail
    EXPECT_EQ(shot->GetHeadHandle(), 4);
    EXPECT_EQ(shot->GetTailHandle(), 0);
    EXPECT_EQ(shot->GetDuration(), 20);
    EXPECT_EQ(shot->GetSourceIn(), 0);
    EXPECT_EQ(shot->GetPosition(), 0);

    const struct { double asked, stored; } offsets[] = {{1.5, 1.0}, {-0.2, 0.0}, {0.25, 0.25}};
    for (const auto& [asked, stored] : offsets) {
        shot->SetAudioOffset(asked);
        EXPECT_EQ(shot->GetAudioOffset(), stored) << asked;
    }
}

TEST(ShotXml, ASolidColourShotKeepsItsColour) {
    CKvReelTable table;
    const float orange[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    CKvTimelineReel* reel = table.GetSolidColorReel(orange);
    ASSERT_TRUE(reel);
    const CKvShotClip shot(0, 24.0, CKvRef<CKvTimelineReel>::Retain(reel), 0, 10, 10);
    CKvString written;
    shot.WriteXml(written, 0);
    CKvReelTable again;
    std::unique_ptr<CKvError> error;
    const auto read = ReadShot(written.Str(), again, error);
    ASSERT_TRUE(read) << (error ? error->ToText().Str() : std::string());
    const float* color = read->GetReel()->GetAsset()->GetColor();
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    EXPECT_FLOAT_EQ(color[2], 0.25f);
    CKvString rewritten;
    read->WriteXml(rewritten, 0);
    EXPECT_EQ(rewritten, written);
}

TEST(ShotXml, FrameNotesRoundTripAndFollowATrimmedHead) {
    auto shot = Shot(0, 40, 40);
    shot->GetNotes().frameMode = true;
    shot->GetNotes().SetCurrentTime(12);
    CKvAnnotation* note = shot->GetNotes().GetNote(true);
    ASSERT_TRUE(note);
    note->textNotes.emplace_back(0.5, 0.5, CKvString("Dust on the lens"));
    CKvString written;
    shot->WriteXml(written, 0);
    EXPECT_NE(written.Find("Dust on the lens"), -1);
    CKvReelTable table;
    std::unique_ptr<CKvError> error;
    const auto read = ReadShot(written.Str(), table, error);
    ASSERT_TRUE(read) << (error ? error->ToText().Str() : std::string());
    CKvString rewritten;
    read->WriteXml(rewritten, 0);
    EXPECT_EQ(rewritten.Str(), written.Str());

    read->TrimHead(5);
    read->GetNotes().frameMode = true;
    read->GetNotes().SetCurrentTime(7);
    EXPECT_EQ(read->GetNotes().GetCurrentFrame(), std::optional<std::int32_t>(7));
}

TEST(ShotClip, TimeCodeRangesMayIncludeTheirOutFrame) {
    // 00:00:01:00 at 24 fps is frame 24.
    const CKvTimeCode in(0, 0, 1, 0, 24.0);
    const CKvTimeCode out(0, 0, 1, 12, 24.0);
    const CKvShotClip exclusive(0, 24.0, Movie("/m.mov", 100), in, out, false, -1);
    EXPECT_EQ(exclusive.GetSourceIn(), 24);
    EXPECT_EQ(exclusive.GetSourceOut(), 36);
    EXPECT_EQ(exclusive.GetDuration(), 12);
    const CKvShotClip inclusive(0, 24.0, Movie("/m.mov", 100), in, out, true, -1);
    EXPECT_EQ(inclusive.GetDuration(), 13);
    const CKvShotClip backwards(0, 24.0, Movie("/m.mov", 100), out, in, true, -1);
    EXPECT_EQ(backwards.GetSourceOut(), 23);
    const CKvShotClip still(0, 24.0, Movie("/m.mov", 100), in, in, false, -1);
    EXPECT_EQ(still.GetDuration(), 1);
}

TEST(ShotClip, TrimmingTheHeadLeavesTheStereoKeyframesAndNotesOfASharedCopyWhereTheyWere) {
    auto shot = Shot(0, 40, 40);
    CKvAnnotations& notes = shot->GetNotes();
    notes.frameMode = true;
    notes.SetCurrentTime(12);
    ASSERT_TRUE(notes.GetNote(true));
    for (CKvPanScan* panScan : {&shot->GetCorrection(), &shot->GetAdjustment()}) {
        panScan->SetValueAtCurrent(CKvPanScan::PanX, 0);
        panScan->SetCurrentTime(10);
        panScan->ToggleKeyframe();
        panScan->SetValueAtCurrent(CKvPanScan::PanX, 20);
    }
    CKvFloatingWindow& window = shot->GetFloatingWindow();
    window.SetCornerAtCurrent(CKvFloatingWindow::TopLeft, 0);
    window.SetCurrentTime(10);
    window.ToggleKeyframe();
    window.SetCornerAtCurrent(CKvFloatingWindow::TopLeft, 5);
    // What the undo history keeps of a shot: a copy sharing its data until one side edits it.
    const std::unique_ptr<CKvClip> kept = shot->Clone(true);
    const auto& copy = static_cast<const CKvShotClip&>(*kept);
    // Half-way between the two keys, where a shifted curve gives another value.
    const auto values = [](const CKvShotClip& clip, double time) {
        return std::vector<double>{clip.GetCorrection().Evaluate(CKvPanScan::PanX, time),
                                   clip.GetAdjustment().Evaluate(CKvPanScan::PanX, time),
                                   clip.GetFloatingWindow().GetCurves().Evaluate(CKvFloatingWindow::TopLeft, time)};
    };
    const std::vector<double> before = values(copy, 5);
    ASSERT_GT(before[0], 0);
    ASSERT_LT(before[0], 20);

    shot->TrimHead(4);
    EXPECT_EQ(values(*shot, 1), before);
    EXPECT_EQ(values(copy, 5), before);
    // The frame note moves with the shot's head; the kept copy still has it where the untrimmed shot had it.
    const auto noteFrames = [](const CKvShotClip& clip) {
        std::vector<std::int32_t> frames;
        for (const auto& [frame, note] : clip.GetNotes().Data().frameNotes) frames.push_back(frame);
        return frames;
    };
    EXPECT_EQ(noteFrames(*shot), std::vector<std::int32_t>{8});
    EXPECT_EQ(noteFrames(copy), std::vector<std::int32_t>{12});
}

TEST(ShotClip, AShotWithItsOwnWhiteBalanceKeepsItsPicturesApartInTheCache) {
    CKvTestTimeline timeline;
    CKvTrack track(EKvClipKind::Shot);
    track.SetTimeline(&timeline);
    auto balanced = Movie("/media/take.cine", 100);
    const double gains[4] = {1.25, 1.0, 1.0, 0.75};
    balanced->MakeAssetUnique()->SetWhiteBalance(gains);
    auto* shot =
        static_cast<CKvShotClip*>(track.InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, balanced, 10, 20, 10)));
    auto* plain = static_cast<CKvShotClip*>(track.InsertClip(10, Shot(10, 20, 10, "/media/take.cine")));
    ASSERT_TRUE(shot->HasWhiteBalance());
    ASSERT_FALSE(plain->HasWhiteBalance());

    CKvMetadata properties;
    const CKvString key = Term(*shot, 2, CKvShotClip::EMode::SourceOnly, false, &properties);
    EXPECT_EQ(key, "Video::/media/take.cine::12::" + CKvString::FromUInt(shot->GetEditUid()) + "UID::RGBOnly");
    EXPECT_EQ(properties.GetString("Internal.Clip.BayerWB.Red"), "1.25");
    // The loader still finds the file's frame under the decorations.
    CKvString stripped = key;
    StripFrameKeySuffixes(stripped, nullptr);
    EXPECT_EQ(stripped, "Video::/media/take.cine::12");

    // Without properties nothing is developed for the shot, and a shot without a white balance of its own
    // shares the file's pictures.
    EXPECT_EQ(Term(*shot, 2), "Video::/media/take.cine::12::RGBOnly");
    CKvMetadata plainProperties;
    EXPECT_EQ(Term(*plain, 12, CKvShotClip::EMode::SourceOnly, false, &plainProperties),
              "Video::/media/take.cine::12::RGBOnly");
}
