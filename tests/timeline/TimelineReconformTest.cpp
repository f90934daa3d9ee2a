#include <gtest/gtest.h>

#include "core/settings/Property.h"
#include "grading/GradingLayer.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"
#include "timeline/TimelineFixtures.h"

namespace {

// Shots of a file each: a letter is a file, each shot shows its frames 0 to 99.
std::unique_ptr<CKvTrack> Letters(const std::string& letters) {
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    for (char letter : letters) {
        const std::string path = std::string("/media/") + letter + ".mov";
        track->InsertClip(track->GetClipCount() > 0 ? track->GetEndFrame() : 0, TestShot(0, 100, path.c_str()));
    }
    return track;
}

// A grading of one "Primary" layer at the saturation, keyed at the times (frames from the clip's start).
void Grade(CKvShotClip& shot, double saturation, std::initializer_list<double> times) {
    CKvGradingKeyframes& keys = shot.GetKeyframedGrading().MakeUnique();
    keys.Clear();
    for (double time : times) {
        auto grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId("Primary");
        layer->SetNumber("saturation", saturation, CKvString());
        grading->AddLayer(std::move(layer));
        grading->SetTime(time);
        keys.Append(grading);
    }
}

std::vector<double> KeyTimes(const CKvShotClip& shot) {
    std::vector<double> times;
    const CKvGradingKeyframes& keys = shot.GetKeyframedGrading().GetKeyframes();
    for (std::uint32_t i = 0; i < keys.GetCount(); ++i) times.push_back(keys.GetAt(i)->GetTime());
    return times;
}

}  // namespace

TEST_F(TimelineTest, AReconformCarriesGradingsOverToTheMatchingShotsOfTheNewEdit) {
    CKvTimeline graded(24), edit(24);
    EXPECT_EQ(CKvTimeline::Flatten(edit, graded), nullptr);  // neither has a shot track

    graded.AddTrack(Letters("abc"));
    auto& gradedShots = *graded.GetTrack(0);
    Grade(static_cast<CKvShotClip&>(*gradedShots.GetClip(0)), 0.5, {0, 10});
    Grade(static_cast<CKvShotClip&>(*gradedShots.GetClip(1)), 0.7, {0, 20});
    static_cast<CKvShotClip&>(*gradedShots.GetClip(1)).SetMirrorH(true);
    static_cast<CKvShotClip&>(*gradedShots.GetClip(1)).SetVolume(-6);
    EXPECT_EQ(CKvTimeline::Flatten(edit, graded), nullptr);  // the edit has none

    // The new edit: a sound track below, "a" as it was, "b" starting five frames later in its source, a new
    // shot "n" in place of "c", and a grading track above.
    edit.AddTrack(TestTrack(EKvClipKind::Sound, {}));
    auto shots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    shots->InsertClip(0, TestShot(0, 100, "/media/a.mov"));
    shots->InsertClip(100, TestShot(5, 100, "/media/b.mov"));
    shots->InsertClip(195, TestShot(0, 50, "/media/n.mov"));
    edit.AddTrack(std::move(shots));
    edit.AddTrack(TestTrack(EKvClipKind::Grading, {{0, 245}}));

    const auto result = CKvTimeline::Flatten(edit, graded);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetTrackCount(), 3);
    EXPECT_EQ(result->GetTrack(0)->GetKind(), EKvClipKind::Sound);
    EXPECT_EQ(result->GetTrack(2)->GetKind(), EKvClipKind::Grading);
    const CKvTrack& out = *result->GetTrack(1);
    ASSERT_EQ(out.GetClipCount(), 3);
    const auto& a = static_cast<const CKvShotClip&>(*out.GetClip(0));
    const auto& b = static_cast<const CKvShotClip&>(*out.GetClip(1));
    const auto& n = static_cast<const CKvShotClip&>(*out.GetClip(2));
    EXPECT_EQ(KeyTimes(a), (std::vector<double>{0, 10}));  // same first source frame: keys unmoved
    // "b" shows source frame 5 at its start where the graded shot showed 0: its keys move 5 frames earlier, so
    // that each stays on the source frame it was set on.
    EXPECT_EQ(KeyTimes(b), (std::vector<double>{-5, 15}));
    EXPECT_TRUE(b.GetMirrorH());
    EXPECT_EQ(b.GetVolume(), -6);
    EXPECT_EQ(b.GetPosition(), 100);
    EXPECT_EQ(b.GetSourceIn(), 5);
    const CKvGradingLayer* layer = b.GetKeyframedGrading().GetKeyframes().GetAt(0)->FindLayer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Find("saturation")->GetString(), "0.7");
    EXPECT_EQ(KeyTimes(n).size(), 1u);  // a new shot keeps its own, neutral, grading
    EXPECT_TRUE(n.GetKeyframedGrading().GetCurrentGrading()->IsNeutral());
    // The work is copied, not shared: grading the result leaves the graded timeline alone.
    Grade(const_cast<CKvShotClip&>(a), 0.9, {0});
    EXPECT_EQ(KeyTimes(static_cast<CKvShotClip&>(*gradedShots.GetClip(0))), (std::vector<double>{0, 10}));
}

TEST_F(TimelineTest, AReconformGivesAMissingSourceTheGradedShotsFilesWithItsRightEye) {
    // An edit list names one file a shot: conformed while the files were away, its shots are placeholders.
    const std::string stereo = m_folder.File("stereo.mov"), right = m_folder.File("stereo_right.mov"),
                      mono = m_folder.File("mono.mov");
    for (const std::string& path : {stereo, right, mono}) std::fclose(std::fopen(path.c_str(), "wb"));
    auto gradedShots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    auto pair = std::make_unique<CKvShotClip>(0, 24.0, TestMovie(stereo.c_str(), 100), 0, 100, -1);
    pair->SetReel(TestMovie(right.c_str(), 100), true);
    pair->GetRightReel()->MakeAssetUnique()->SetOffset(3);
    gradedShots->InsertClip(0, std::move(pair));
    gradedShots->InsertClip(100, TestShot(0, 100, mono.c_str()));
    CKvTimeline graded(24), edit(24);
    graded.AddTrack(std::move(gradedShots));

    const auto missing = [](const std::string& path) {
        return MakeRef<CKvTimelineReel>(CKvString(path), MakeRef<CKvAsset>(CKvString(path), EAssetKind::Placeholder));
    };
    auto editShots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    editShots->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, missing(stereo), 0, 100, -1));
    editShots->InsertClip(100, std::make_unique<CKvShotClip>(100, 24.0, missing(mono), 0, 100, -1));
    edit.AddTrack(std::move(editShots));

    const auto result = CKvTimeline::Flatten(edit, graded);
    ASSERT_NE(result, nullptr);
    const CKvTrack& out = *result->GetTrack(0);
    ASSERT_EQ(out.GetClipCount(), 2);
    const auto& first = static_cast<const CKvShotClip&>(*out.GetClip(0));
    EXPECT_FALSE(first.GetReel()->IsPlaceholder());
    EXPECT_EQ(first.GetReel()->GetPath().Str(), stereo);
    ASSERT_NE(first.GetRightReel(), nullptr) << "the graded right eye comes back";
    EXPECT_EQ(first.GetRightReel()->GetPath().Str(), right);
    EXPECT_EQ(first.GetRightReel()->GetAsset()->GetOffset(), 3);
    const auto& second = static_cast<const CKvShotClip&>(*out.GetClip(1));
    EXPECT_EQ(second.GetReel()->GetPath().Str(), mono);
    EXPECT_EQ(second.GetRightReel(), nullptr) << "a mono shot stays mono";
}

// Shots on numbered frames count their source in frame numbers (1001 on): the keys move by the difference of
// the numbers each shot starts on, although those lie far beyond the sequence's length in frames.
TEST_F(TimelineTest, AReconformAlignsKeysOnFrameNumbersOfANumberedSequence) {
    for (int frame = 1001; frame <= 1100; ++frame) {
        const std::string path = m_folder.File("plate." + std::to_string(frame) + ".dpx");
        std::fclose(std::fopen(path.c_str(), "wb"));
    }
    const CKvString first(m_folder.File("plate.1001.dpx").c_str());
    CKvTimeline graded(24), edit(24);
    CKvTimelineReel* gradedReel = graded.GetReelTable()->OpenMovie(first, true);
    CKvTimelineReel* editReel = edit.GetReelTable()->OpenMovie(first, true);
    ASSERT_NE(gradedReel, nullptr);
    ASSERT_NE(editReel, nullptr);
    ASSERT_EQ(gradedReel->GetAsset()->GetTimeBase(), ETimeBase::SequenceNumber);
    auto gradedShots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    auto* shot = static_cast<CKvShotClip*>(gradedShots->InsertClip(
        0, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(gradedReel), 1001, 1101, -1)));
    Grade(*shot, 0.5, {0, 10});
    graded.AddTrack(std::move(gradedShots));
    auto editShots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    editShots->InsertClip(
        0, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(editReel), 1006, 1101, -1));
    edit.AddTrack(std::move(editShots));

    const auto result = CKvTimeline::Flatten(edit, graded);
    ASSERT_NE(result, nullptr);
    const auto& out = static_cast<const CKvShotClip&>(*result->GetTrack(0)->GetClip(0));
    EXPECT_EQ(out.GetSourceIn(), 1006);
    EXPECT_EQ(KeyTimes(out), (std::vector<double>{-5, 5}));
}

// The reconformed timeline takes the edit's place in the composition: it keeps what the colourist set on the edit,
// whatever a new timeline would start with.
TEST_F(TimelineTest, AReconformedTimelineKeepsTheEditsOwnNameOriginAndSwitches) {
    CKvTimeline graded(24);
    graded.AddTrack(Letters("ab"));
    CKvTimeline edit(24);
    edit.AddTrack(Letters("ba"));
    edit.SetTitle("Reel 2 v3");
    edit.SetComment("from the editor, Friday");
    edit.SetTask("grade");
    ASSERT_TRUE(edit.SetOrigin(86400));
    edit.SetInPoint(86410);
    edit.SetOutPoint(86500);
    edit.SetGradingEnabled(false);
    edit.SetThumbnails(true);
    edit.SetCalibration({CKvString("Rec709.cube")});
    edit.GetColorSpaceGrading("DPX")->SetTime(3);

    Settings().Set(CKvString("TimeLine.LockNewTimelines"), true);
    Settings().Set(CKvString("TimeLine.DisableCompositingByDefault"), true);
    const auto result = CKvTimeline::Flatten(edit, graded);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetTitle().Str(), "Reel 2 v3");
    EXPECT_EQ(result->GetComment().Str(), "from the editor, Friday");
    EXPECT_EQ(result->GetTask().Str(), "grade");
    EXPECT_EQ(result->GetOrigin(), 86400);
    EXPECT_EQ(result->GetInPoint(), 86410);
    EXPECT_EQ(result->GetOutPoint(), 86500);
    EXPECT_FALSE(result->IsLocked());
    EXPECT_TRUE(result->IsCompositing());
    EXPECT_FALSE(result->IsGrading());
    EXPECT_TRUE(result->HasThumbnails());
    EXPECT_EQ(result->GetCalibration(), (std::vector<CKvString>{CKvString("Rec709.cube")}));
    const CKvGrading* colorSpace = result->FindColorSpaceGrading("DPX");
    ASSERT_NE(colorSpace, nullptr);
    EXPECT_EQ(colorSpace->GetTime(), 3);
    EXPECT_NE(colorSpace, edit.FindColorSpaceGrading("DPX")) << "the result owns its tables";
    EXPECT_EQ(result->GetTrack(0)->GetClip(0)->GetPosition(), 86400);
}

// The comparison finds runs in order only: of two shots that swap places, one comes out taken away and put in
// again. Such a shot still takes its grade along, and a new shot of another source gets none.
TEST_F(TimelineTest, AShotMovedInTheNewEditKeepsItsGrade) {
    CKvTimeline graded(24), edit(24);
    graded.AddTrack(Letters("abcde"));
    const double saturations[] = {0.1, 0.2, 0.3, 0.4, 0.5};
    for (int i = 0; i < 5; ++i) Grade(static_cast<CKvShotClip&>(*graded.GetTrack(0)->GetClip(i)), saturations[i], {0});
    edit.AddTrack(Letters("acbxe"));  // b and c swap, d goes, x comes

    const auto result = CKvTimeline::Flatten(edit, graded);
    ASSERT_NE(result, nullptr);
    const CKvTrack& out = *result->GetTrack(0);
    ASSERT_EQ(out.GetClipCount(), 5);
    const char* expected[] = {"0.1", "0.3", "0.2", nullptr, "0.5"};
    for (int i = 0; i < 5; ++i) {
        const auto& shot = static_cast<const CKvShotClip&>(*out.GetClip(i));
        const CKvGradingLayer* layer = shot.GetKeyframedGrading().GetCurrentGrading()->FindLayer(0);
        if (expected[i] == nullptr) {
            EXPECT_TRUE(shot.GetKeyframedGrading().GetCurrentGrading()->IsNeutral()) << i;
        } else {
            ASSERT_NE(layer, nullptr) << i;
            EXPECT_EQ(layer->Find("saturation")->GetString(), expected[i]) << i;
        }
    }
}
