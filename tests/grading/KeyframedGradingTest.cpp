#include <gtest/gtest.h>

#include <cfloat>

#include "core/XMLReader.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"

namespace {

CKvRef<CKvGrading> Key(double time, bool tween, double easeIn = 0, double easeOut = 0) {
    auto grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Primary"));
    (void)layer->SetNumber(CKvString("Gain"), time, CKvString("1"));
    (void)grading->AddLayer(std::move(layer));
    grading->SetTime(time);
    grading->SetTween(tween);
    grading->SetEase(easeIn, easeOut);
    return grading;
}

}  // namespace

TEST(KeyframedGrading, BlendFactorsMatchHandComputedValues) {
    CKvRef<CKvKeyframedGrading> keyed = MakeRef<CKvKeyframedGrading>(Key(10, false, 0, 1));
    keyed->MakeUnique().Append(Key(30, true));
    keyed->MakeUnique().Append(Key(50, false));
    // Key 10 eases out fully: control points 0 and 2/3. At u = 0.25: 3(0.75)(0.0625)(2/3) + 0.25^3 = 0.109375.
    const struct {
        double frame;
        double time;
        double nextTime;
        double blend;
    } cases[] = {
        {0, 10, -1, 0},                                                // before the first: the first, no blend
        {10, 10, -1, 0}, {15, 10, 30, 0.109375}, {20, 10, 30, 0.375},  // 3(0.25)(0.5)(0) + 3(0.5)(0.25)(2/3) + 0.125
        {30, 30, -1, 0},                                               // key 50 holds, so there is no blend after 30
        {45, 30, -1, 0}, {60, 50, -1, 0},
    };
    for (const auto& c : cases) {
        keyed->SetFrame(c.frame);
        const CKvGradingKeyframes& keys = keyed->GetKeyframes();
        EXPECT_DOUBLE_EQ(keys.GetCurrent()->GetTime(), c.time) << c.frame;
        EXPECT_DOUBLE_EQ(keys.GetNext() ? keys.GetNext()->GetTime() : -1, c.nextTime) << c.frame;
        EXPECT_NEAR(keys.GetBlend(), c.blend, 1e-12) << c.frame;
    }
    EXPECT_DOUBLE_EQ(EaseBlend(0.25, 0, 0), 0.25);  // no easing is linear
    EXPECT_DOUBLE_EQ(EaseBlend(0.5, 1, 1), 0.5);
    EXPECT_DOUBLE_EQ(EaseBlend(0.25, 1, 1), 0.15625);  // 3(0.75)(0.0625)(1) + 0.015625
}

TEST(KeyframedGrading, KeyframeTimesKindsAndEdits) {
    CKvRef<CKvKeyframedGrading> keyed = MakeRef<CKvKeyframedGrading>(Key(5, false));
    keyed->MakeUnique().Append(Key(20, true));
    int kind = -1;
    EXPECT_DOUBLE_EQ(keyed->FirstKeyframeTime(&kind), 5);
    EXPECT_EQ(kind, -1);  // left as it was
    EXPECT_DOUBLE_EQ(keyed->NextKeyframeTime(5, &kind), 20);
    EXPECT_EQ(kind, 0);
    EXPECT_DOUBLE_EQ(keyed->NextKeyframeTime(20, &kind), 19);  // none: time - 1

    keyed->SetFrame(12);
    EXPECT_FALSE(keyed->IsAtKeyframe());
    keyed->ToggleKeyframe();  // a copy of the grading in effect at 12
    ASSERT_EQ(keyed->GetKeyframes().GetCount(), 3u);
    EXPECT_DOUBLE_EQ(keyed->GetKeyframes().GetAt(1)->GetTime(), 12);
    EXPECT_DOUBLE_EQ(keyed->GetKeyframes().GetAt(1)->FindLayer(0)->Find(CKvString("Gain"))->GetDouble(0), 5);
    EXPECT_TRUE(keyed->IsAtKeyframe());
    keyed->ToggleKeyframe();
    EXPECT_TRUE(keyed->GetKeyframes().GetAt(1)->IsTween());
    keyed->DeleteCurrentKeyframe();
    EXPECT_EQ(keyed->GetKeyframes().GetCount(), 2u);

    keyed->ShiftKeyframes(3, true);
    EXPECT_DOUBLE_EQ(keyed->GetKeyframes().GetAt(0)->GetTime(), 8);
    CKvRef<CKvKeyframedGrading> single = MakeRef<CKvKeyframedGrading>();
    single->ShiftKeyframes(3, true);
    EXPECT_DOUBLE_EQ(single->GetKeyframes().GetAt(0)->GetTime(), 0);
    single->Reset();
    EXPECT_EQ(single->GetKeyframes().GetCount(), 1u);
    EXPECT_EQ(single->GetKeyframes().GetAt(0)->GetLayerCount(), 0u);
}

TEST(KeyframedGrading, CopySharesKeyframesUntilOneSideChanges) {
    CKvRef<CKvKeyframedGrading> original = MakeRef<CKvKeyframedGrading>(Key(0, false));
    original->SetName(CKvString("day"));
    CKvRef<CKvKeyframedGrading> copy = MakeRef<CKvKeyframedGrading>(*original);
    EXPECT_EQ(&copy->GetKeyframes(), &original->GetKeyframes());
    copy->SetName(CKvString("night"));
    EXPECT_NE(&copy->GetKeyframes(), &original->GetKeyframes());
    EXPECT_EQ(original->GetName(), "day");
    const CKvString opName = original->GetCurrentGrading()->GetOpName();
    copy->GetCurrentGrading()->SetTween(true);
    EXPECT_EQ(original->GetCurrentGrading()->GetOpName(), opName);
    EXPECT_FALSE(original->GetCurrentGrading()->IsTween());

    CKvRef<CKvKeyframedGrading> target = MakeRef<CKvKeyframedGrading>();
    target->CopyFrom(*original);
    EXPECT_EQ(target->GetName(), "day");
    EXPECT_NE(&target->GetKeyframes(), &original->GetKeyframes());
    EXPECT_EQ(target->GetKeyframes().GetAt(0)->GetLayerCount(), 1u);
}

TEST(KeyframedGrading, WriteReadWriteGivesTheSameTextAndEmptyKeyframesAreRefused) {
    CKvRef<CKvKeyframedGrading> keyed = MakeRef<CKvKeyframedGrading>(Key(0, false));
    keyed->MakeUnique().Append(Key(24, true, 0.5, 0.25));
    keyed->SetName(CKvString("dusk"));
    CKvString first;
    keyed->WriteXml(first, 2);

    CKvXMLReader reader;
    ASSERT_TRUE(reader.Open(CKvString("<grading>\n") + first + "</grading>\n", false));
    ASSERT_FALSE(reader.NextElement());
    CKvRef<CKvKeyframedGrading> read = MakeRef<CKvKeyframedGrading>();
    read->MakeUnique().Clear();
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        if (reader.GetTagName().EqualsNoCase("name")) {
            read->SetName(reader.Text());
            (void)reader.SkipElement();
            continue;
        }
        std::unique_ptr<CKvError> error;
        ASSERT_TRUE(read->ReadXml(reader, error));
    }
    CKvString second;
    read->WriteXml(second, 2);
    EXPECT_EQ(second, first);

    CKvXMLReader empty;
    ASSERT_TRUE(empty.Open(CKvString("<keyframe>\n</keyframe>\n"), false));
    ASSERT_FALSE(empty.NextElement());
    std::unique_ptr<CKvError> error;
    EXPECT_FALSE(read->ReadXml(empty, error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetMessage(), "Empty <keyframe> tag in grading definition");
}

namespace {

struct CountingKeyframeListener : IKvKeyframeListener {
    void Refresh() override { ++refreshes; }
    bool HasSelection() override { return false; }
    void DeleteSelected() override {}
    int refreshes = 0;
};

}  // namespace

TEST(KeyframedGrading, CopiesAndUndoStatesStartWithoutTheListener) {
    // A view listens to one object; a copy (a clip copied, a snapshot) must not call it once the view is gone.
    CountingKeyframeListener view;
    auto original = MakeRef<CKvKeyframedGrading>(Key(0, false));
    original->SetListener(&view);
    auto copy = MakeRef<CKvKeyframedGrading>(*original);
    EXPECT_EQ(copy->GetListener(), nullptr);
    copy->ToggleKeyframe();
    EXPECT_EQ(view.refreshes, 0);

    // A state restored into another object does not bring the listener; restoring the original keeps its own.
    auto other = MakeRef<CKvKeyframedGrading>();
    ASSERT_TRUE(other->SetSharedData(original->GetSharedData()));
    EXPECT_EQ(other->GetListener(), nullptr);
    ASSERT_TRUE(original->SetSharedData(copy->GetSharedData()));
    EXPECT_EQ(original->GetListener(), &view);
    original->Refresh();
    EXPECT_EQ(view.refreshes, 1);

    auto mask = MakeRef<CKvMask>();
    mask->SetListener(&view);
    EXPECT_EQ(MakeRef<CKvMask>(*mask)->GetListener(), nullptr);
    auto panScan = MakeRef<CKvPanScan>();
    panScan->SetListener(&view);
    EXPECT_EQ(MakeRef<CKvPanScan>(*panScan)->GetListener(), nullptr);
}
