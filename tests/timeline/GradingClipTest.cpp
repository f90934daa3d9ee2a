#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/XMLReader.h"
#include "grading/GradingLayer.h"
#include "grading/MaskContour.h"
#include "support/Mutations.h"
#include "timeline/TestTimeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

CKvRef<CKvGrading> Look(const char* shader, double time, bool tween = false) {
    auto grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(shader));
    (void)grading->AddLayer(std::move(layer));
    grading->SetTime(time);
    grading->SetTween(tween);
    return grading;
}

// An inverted contour covers the whole picture outside it, so the mask is not empty.
CKvRef<CKvMask> CoveringMask() {
    auto mask = MakeRef<CKvMask>();
    CKvMaskContour contour;
    contour.SetInverted(true);
    mask->Edit().contours.push_back(contour);
    return mask;
}

template <class Clip>
std::unique_ptr<Clip> Read(const std::string& text, std::unique_ptr<CKvError>& error) {
    CKvXMLReader reader;
    if (!reader.Open(CKvString(text.c_str()), false)) return nullptr;
    try {
        if (reader.NextElement()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return Clip::ReadXml(reader, error);
}

}  // namespace

TEST(GradingClip, TermsBlendBetweenKeyframesBehindTheMask) {
    auto keyframed = MakeRef<CKvKeyframedGrading>(Look("LookA", 0));
    const CKvRef<CKvGrading> b = Look("LookB", 10, true);
    keyframed->MakeUnique().Append(b);
    const CKvRef<CKvMask> mask = CoveringMask();
    CKvGradingClip clip(100, 20, keyframed, mask);
    const CKvString a = keyframed->GetKeyframes().GetAt(0)->GetOpName();
    const CKvString m = mask->GetOpName();

    EXPECT_EQ(clip.BuildCompositionString(100), m + "|" + a);
    EXPECT_EQ(clip.BuildCompositionString(105), m + "|*push|" + a + "|*pop|" + b->GetOpName() + "|*fade 0.5");
    EXPECT_EQ(clip.BuildCompositionString(110), m + "|" + b->GetOpName());

    CKvGradingClip neutral(0, 5, nullptr, CoveringMask());
    EXPECT_EQ(neutral.BuildCompositionString(2), "*noop");
    CKvGradingClip unmasked(0, 5, MakeRef<CKvKeyframedGrading>(Look("LookC", 0)), nullptr);
    EXPECT_EQ(unmasked.BuildCompositionString(2), unmasked.GetCurrentGrading()->GetOpName());
}

// A frame's term asks whether the mask has a shape at that frame, not where the mask editor last evaluated it: a
// render of the triangle's frames while the editor shows frame 15 graded the whole picture.
TEST(GradingClip, TheMaskTakesPartInTheFramesWhereItHasAShape) {
    const CKvRef<CKvMask> mask = TriangleKeyedEmptyFromFrame10();
    CKvGradingClip grading(100, 40, MakeRef<CKvKeyframedGrading>(Look("LookA", 0)), mask);
    CKvShotClip shot(100, 24.0, TestMovie("/media/a.mov", 100), 0, 40, -1,
                     MakeRef<CKvKeyframedGrading>(Look("LookA", 0)), mask);
    const auto shotTerm = [&](std::int32_t frame) {
        CKvString text;
        shot.BuildCompositionString(text, frame, CKvString(), CKvShotClip::EMode::Full, false, nullptr);
        return text;
    };
    const std::string m = mask->GetOpName().Str();  // the shot has named it
    for (const double shown : {15.0, 5.0}) {
        mask->SetCurrentTime(shown);
        EXPECT_EQ(grading.BuildCompositionString(105).Find(m.c_str()), 0) << "shown at " << shown;
        EXPECT_NE(shotTerm(105).Find(m.c_str()), -1) << "shown at " << shown;
        EXPECT_EQ(grading.BuildCompositionString(120).Find(m.c_str()), -1) << "shown at " << shown;
        EXPECT_EQ(shotTerm(120).Find(m.c_str()), -1) << "shown at " << shown;
    }
}

TEST(GradingClip, TheTimelinePreviewReplacesOnlyTheGradingItNames) {
    CKvTestTimeline timeline;
    CKvTrack track(EKvClipKind::Grading);
    track.SetTimeline(&timeline);
    auto* clip = static_cast<CKvGradingClip*>(track.InsertClip(
        0, std::make_unique<CKvGradingClip>(0, 10, MakeRef<CKvKeyframedGrading>(Look("A", 0)), nullptr)));
    const CKvRef<CKvGrading> preview = Look("Preview", 0);
    timeline.replacement = preview.Get();
    timeline.replaced = Look("Other", 0).Get();
    EXPECT_NE(clip->GetCurrentGrading(), preview.Get());
    timeline.replaced = clip->GetKeyframedGrading().GetCurrentGrading();
    EXPECT_EQ(clip->GetCurrentGrading(), preview.Get());
    EXPECT_EQ(clip->BuildCompositionString(3), preview->GetOpName());
}

TEST(GradingClip, CopiesShareOnRequest) {
    CKvGradingClip clip(0, 10, nullptr, CoveringMask());
    const std::int32_t gradingRefs = clip.GetKeyframedGrading().GetRefCount();
    const std::int32_t maskRefs = clip.GetHeldMask().GetRefCount();
    {
        const auto shared = clip.Clone(true);
        EXPECT_EQ(clip.GetKeyframedGrading().GetRefCount(), gradingRefs + 1);
        EXPECT_EQ(clip.GetHeldMask().GetRefCount(), maskRefs + 1);
        const auto copied = clip.Clone(false);
        auto& copy = static_cast<CKvGradingClip&>(*copied);
        EXPECT_NE(&copy.GetKeyframedGrading(), &clip.GetKeyframedGrading());
        EXPECT_NE(&copy.GetHeldMask(), &clip.GetHeldMask());
        // Editing the sharing copy leaves the original alone.
        auto& sharing = static_cast<CKvGradingClip&>(*shared);
        sharing.SetName("Day for night");
        EXPECT_EQ(sharing.GetKeyframedGrading().GetName(), "Day for night");
        EXPECT_TRUE(clip.GetKeyframedGrading().GetName().IsEmpty());
    }
}

// Clip views and tooltips ask an unnamed clip's name while they draw: the answer names nothing, so the saved text
// stays as it was and a grading the undo history shares stays the one the clip holds.
TEST(GradingClip, AskingAnUnnamedClipsNameChangesNothing) {
    CKvGradingClip clip(0, 10, nullptr, CoveringMask());
    CKvMaskClip maskClip(0, 5, CoveringMask());
    const auto historyGrading = clip.Clone(true);
    const auto historyMask = maskClip.Clone(true);
    const CKvKeyframedGrading* grading = &clip.GetKeyframedGrading();
    const CKvMask* gradingMask = &clip.GetHeldMask();
    const CKvMask* mask = &maskClip.GetHeldMask();
    CKvString gradingText, maskText;
    clip.WriteXml(gradingText, 0);
    maskClip.WriteXml(maskText, 0);

    EXPECT_EQ(clip.GetName(), "Untitled grading");
    EXPECT_EQ(maskClip.GetName(), "Untitled mask");

    EXPECT_EQ(&clip.GetKeyframedGrading(), grading);
    EXPECT_EQ(&clip.GetHeldMask(), gradingMask);
    EXPECT_EQ(&maskClip.GetHeldMask(), mask);
    CKvString gradingAfter, maskAfter;
    clip.WriteXml(gradingAfter, 0);
    maskClip.WriteXml(maskAfter, 0);
    EXPECT_EQ(gradingAfter, gradingText);
    EXPECT_EQ(maskAfter, maskText);
}

TEST(GradingClip, TrimmingTheHeadKeepsKeyframesOnTheirTimelineFrames) {
    auto keyframed = MakeRef<CKvKeyframedGrading>(Look("A", 0));
    keyframed->MakeUnique().Append(Look("B", 12, true));
    CKvTrack track(EKvClipKind::Grading);
    CKvClip* clip = track.InsertClip(100, std::make_unique<CKvGradingClip>(100, 20, keyframed, nullptr));
    clip->SetDurationFromEnd(16);  // four frames off the head
    EXPECT_EQ(clip->GetPosition(), 104);
    const auto& keys = static_cast<CKvGradingClip*>(clip)->GetKeyframedGrading().GetKeyframes();
    EXPECT_DOUBLE_EQ(keys.GetAt(0)->GetTime(), -4);
    EXPECT_DOUBLE_EQ(keys.GetAt(1)->GetTime(), 8);
}

TEST(GradingClip, OldStyleLayersAndDissolveBecomeTwoKeyframes) {
    std::unique_ptr<CKvError> error;
    const auto clip = Read<CKvGradingClip>(
        "<grading>\n"
        "  <timelineposition>\"7\"</timelineposition>\n"
        "  <duration>\"50\"</duration>\n"
        "  <shader><name>\"LookA\"</name></shader>\n"
        "  <shader><name>\"LookB\"</name></shader>\n"
        "  <shader><name>\"\"</name></shader>\n"
        "  <dissolve>\n"
        "    <start>\"10\"</start>\n"
        "    <duration>\"20\"</duration>\n"
        "    <shader><name>\"LookC\"</name></shader>\n"
        "  </dissolve>\n"
        "</grading>\n",
        error);
    ASSERT_TRUE(clip) << (error ? error->ToText().Str() : std::string());
    const auto& keys = clip->GetKeyframedGrading().GetKeyframes();
    ASSERT_EQ(keys.GetCount(), 2u);
    EXPECT_DOUBLE_EQ(keys.GetAt(0)->GetTime(), 10);
    EXPECT_EQ(keys.GetAt(0)->GetLayerCount(), 2u);  // the layer without a shader is dropped
    EXPECT_DOUBLE_EQ(keys.GetAt(1)->GetTime(), 31);
    EXPECT_EQ(clip->GetPosition(), 7);
}

TEST(GradingClip, RefusesIncompleteMixedAndDoubleMaskedElements) {
    const struct {
        const char* element;
        const char* message;
    } refused[] = {
        {"<grading><timelineposition>\"3\"</timelineposition></grading>", "Incomplete grading definition"},
        {"<grading><duration>\"5\"</duration><keyframe><time>\"0\"</time></keyframe>"
         "<shader><name>\"A\"</name></shader></grading>",
         "Mixed keyframe / old-style grading definition"},
        {"<grading><duration>\"5\"</duration><mask><name>\"a\"</name></mask><mask></mask></grading>",
         "Duplicate <mask> tag in grading definition"},
    };
    for (const auto& [element, message] : refused) {
        std::unique_ptr<CKvError> error;
        EXPECT_FALSE(Read<CKvGradingClip>(element, error)) << element;
        ASSERT_TRUE(error) << element;
        EXPECT_EQ(error->GetMessage(), message);
    }
    std::unique_ptr<CKvError> error;
    EXPECT_FALSE(Read<CKvMaskClip>("<mask><name>\"m\"</name><data></data></mask>", error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetMessage(), "Incomplete mask definition");
    error.reset();
    EXPECT_FALSE(Read<CKvGradingClip>("<grading>\"\"</grading>", error));
    EXPECT_FALSE(error);
}

TEST(GradingClip, SaveLoadSaveGivesTheSameBytesAndAnEmptyMaskIsNotWritten) {
    auto keyframed = MakeRef<CKvKeyframedGrading>(Look("LookA", 0));
    keyframed->MakeUnique().Append(Look("LookB", 12, true));
    keyframed->SetName("Night");
    const CKvGradingClip clip(40, 25, keyframed, CoveringMask());
    CKvString written;
    clip.WriteXml(written, 4);
    EXPECT_NE(written.Find("<mask>"), -1);
    std::unique_ptr<CKvError> error;
    const auto read = Read<CKvGradingClip>(written.Str(), error);
    ASSERT_TRUE(read) << (error ? error->ToText().Str() : std::string());
    EXPECT_EQ(read->GetPosition(), 40);
    EXPECT_EQ(read->GetDuration(), 25);
    CKvString rewritten;
    read->WriteXml(rewritten, 4);
    EXPECT_EQ(rewritten, written);

    const CKvGradingClip unmasked(0, 5, nullptr, nullptr);
    CKvString plain;
    unmasked.WriteXml(plain, 0);
    EXPECT_EQ(plain.Find("<mask>"), -1);

    const CKvMaskClip maskClip(3, 9, CoveringMask());
    CKvString maskText;
    maskClip.WriteXml(maskText, 2);
    const auto maskRead = Read<CKvMaskClip>(maskText.Str(), error);
    ASSERT_TRUE(maskRead) << (error ? error->ToText().Str() : std::string());
    EXPECT_EQ(maskRead->GetPosition(), 3);
    EXPECT_FALSE(maskRead->GetHeldMask().IsEmpty());
    CKvString maskAgain;
    maskRead->WriteXml(maskAgain, 2);
    EXPECT_EQ(maskAgain, maskText);
    EXPECT_EQ(maskRead->BuildCompositionString(), maskRead->GetHeldMask().GetOpName());
}

// The mask editor leaves a contour evaluated where the playhead last stood: a shape keyed empty from frame 10 on
// makes the mask empty there, yet the triangle before it is the clip's own. The file must keep the mask.
TEST(GradingClip, AMaskEmptyOnlyWhereItIsEvaluatedIsWrittenWithItsKeyframes) {
    const CKvRef<CKvMask> mask = TriangleKeyedEmptyFromFrame10();
    auto shot = std::make_unique<CKvShotClip>(0, 24.0, TestMovie("/media/a.mov", 100), 0, 40, -1,
                                              MakeRef<CKvKeyframedGrading>(), mask);
    const CKvGradingClip grading(0, 40, nullptr, mask);
    CKvString shotText, gradingText;
    shot->WriteXml(shotText, 0);
    grading.WriteXml(gradingText, 0);
    for (const CKvString* text : {&shotText, &gradingText}) {
        EXPECT_NE(text->Find("<mask>"), -1) << text->Str();
        EXPECT_NE(text->Find("<point>"), -1) << "the triangle's points are lost: " << text->Str();
    }
    std::unique_ptr<CKvError> error;
    const auto read = Read<CKvGradingClip>(gradingText.Str(), error);
    ASSERT_TRUE(read) << (error ? error->ToText().Str() : std::string());
    ASSERT_EQ(read->GetHeldMask().Data().contours.size(), 1u);
    EXPECT_EQ(read->GetHeldMask().Data().contours[0].GetShapeCount(), 2u);
}

TEST(GradingClip, GarbledElementsFailWithALineAndNeverCrash) {
    auto keyframed = MakeRef<CKvKeyframedGrading>(Look("LookA", 0));
    keyframed->MakeUnique().Append(Look("LookB", 12, true));
    const CKvGradingClip clip(40, 25, keyframed, CoveringMask());
    CKvString written;
    clip.WriteXml(written, 0);
    const std::string text = written.Str();

    std::unique_ptr<CKvError> error;
    EXPECT_FALSE(Read<CKvGradingClip>(text.substr(0, text.size() / 2), error));
    ASSERT_TRUE(error);
    EXPECT_GT(error->GetLine(), 1);

    std::mt19937 random(0xc11f);
    for (int round = 0; round < 1500; ++round) {
        const std::string mutated = Mutated(text, random, "<>/\"\n");
        error.reset();
        const auto read = Read<CKvGradingClip>(mutated, error);
        if (read) {
            EXPECT_GT(read->GetDuration(), 0);
            EXPECT_TRUE(read->GetKeyframedGrading().HasKeyframes());
        } else if (error) {
            EXPECT_FALSE(error->GetMessage().IsEmpty());
        }
    }
}

TEST(LookHolder, ObserversAreToldOfEveryShotAndGradingClipThatComesAndGoes) {
    struct SRecorder : IKvLookHolderObserver {
        void OnLookHolderCreated(CKvLookHolder& holder) override { created.push_back(&holder); }
        void OnLookHolderDestroyed(CKvLookHolder& holder) override { destroyed.push_back(&holder); }
        std::vector<CKvLookHolder*> created, destroyed;
    } recorder;
    CKvLookHolder::AddLifetimeObserver(&recorder);
    CKvLookHolder::AddLifetimeObserver(&recorder);  // once is enough
    auto grading = std::make_unique<CKvGradingClip>(0, 10, nullptr, nullptr);
    auto asset = MakeRef<CKvAsset>(CKvString("/media/a.mov"), EAssetKind::VideoFile);
    asset->SetLength(50);
    auto shot =
        std::make_unique<CKvShotClip>(0, 24.0, MakeRef<CKvTimelineReel>(CKvString("/media/a.mov"), asset), 0, 50, 50);
    std::unique_ptr<CKvClip> copy = grading->Clone(true);
    ASSERT_EQ(recorder.created.size(), 3u);
    // Once built, the clip around each holder tells its kind.
    EXPECT_EQ(recorder.created[0]->GetClip()->GetKind(), EKvClipKind::Grading);
    EXPECT_EQ(recorder.created[1]->GetClip()->GetKind(), EKvClipKind::Shot);
    EXPECT_EQ(recorder.created[2]->GetClip(), copy.get());

    CKvLookHolder* const shotHolder = shot.get();
    shot.reset();
    copy.reset();
    CKvLookHolder::RemoveLifetimeObserver(&recorder);
    grading.reset();
    EXPECT_EQ(recorder.destroyed, (std::vector<CKvLookHolder*>{shotHolder, recorder.created[2]}));
}
