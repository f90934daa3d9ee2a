#include <gtest/gtest.h>

#include "core/XMLReader.h"
#include "core/settings/Settings.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/ModelListeners.h"
#include "grading/ParameterName.h"

namespace {

CKvRef<CKvGrading> MakePrimaryGrading() {
    auto grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Primary"));
    layer->SetOpacity(0.5f);
    layer->SetMaskIndex(1);
    (void)layer->SetNumber(CKvString("Gain.r"), 1.25, CKvString("1"));
    (void)layer->SetText(CKvString("BaseLUT"), CKvString("film \"print\".cube"), CKvString(""));
    EXPECT_EQ(grading->AddLayer(std::move(layer)), 0);
    auto second = std::make_unique<CKvGradingLayer>();
    second->SetShaderId(CKvString("Korvex.ColorSpace"));
    EXPECT_EQ(grading->AddLayer(std::move(second)), 1);
    grading->SetSelectedLayer(1);
    return grading;
}

struct CountingListener : IKvSharedDataListener {
    int changed = 0;
    int destroyed = 0;
    void OnSharedDataChanged(const CKvRunTimeTypeInfo&) override { ++changed; }
    void OnObjectDestroyed(const CKvRunTimeTypeInfo&) override { ++destroyed; }
};

}  // namespace

TEST(ParameterName, ComponentLettersBecomeXyzw) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"lift.r", "lift.X"},   {"Lift.H", "Lift.X"},   {"gain.g", "gain.Y"}, {"gain.l", "gain.Y"},
                 {"gamma.s", "gamma.Z"}, {"gamma.b", "gamma.Z"}, {"a.w", "a.W"},       {"a.A", "a.W"},
                 {"offset", "offset"},   {"x.q", "x.q"},         {"r", "r"},           {"two.rr", "two.rr"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeParameterName(CKvString(in)), out) << in;
}

TEST(GradingLayer, NewLayerDefaultsAndNormalisedLookups) {
    CKvGradingLayer layer;
    const CKvGradingLayerData& data = layer.GetData();
    EXPECT_TRUE(data.visible);
    EXPECT_TRUE(data.enabled);
    EXPECT_EQ(data.opacity, 1.0f);
    EXPECT_EQ(data.mask, 0);
    EXPECT_EQ(data.vectorMask, 0);
    EXPECT_TRUE(layer.GetShaderId().IsEmpty());
    EXPECT_EQ(layer.GetCount(), 0u);
    (void)layer.SetNumber(CKvString("lift.r"), 0.2, CKvString("0"));
    ASSERT_NE(layer.Find(CKvString("LIFT.x")), nullptr);
    EXPECT_DOUBLE_EQ(layer.Find(CKvString("lift.h"))->GetDouble(0), 0.2);
}

TEST(GradingLayer, SharedPayloadIsCopiedOnFirstChangeAndListenersHearReplacementAndDeath) {
    CountingListener listener;
    ASSERT_TRUE(SharedDataListeners().Add(&listener));
    {
        CKvGradingLayer a;
        a.SetShaderId(CKvString("Primary"));
        auto b = std::make_unique<CKvGradingLayer>();
        b->ShareData(a);
        EXPECT_EQ(listener.changed, 1);
        EXPECT_EQ(&a.GetData(), &b->GetData());
        (void)a.SetNumber(CKvString("Gain"), 2, CKvString("1"));  // a parameter change tells nobody
        EXPECT_EQ(listener.changed, 1);
        EXPECT_NE(&a.GetData(), &b->GetData());
        b->SetShaderId(CKvString("Secondary"));
        EXPECT_EQ(a.GetShaderId(), "Primary");
        EXPECT_EQ(b->GetShaderId(), "Secondary");
        EXPECT_EQ(b->Find(CKvString("Gain")), nullptr);
        b.reset();
        EXPECT_EQ(listener.destroyed, 1);
    }
    EXPECT_EQ(listener.destroyed, 2);
    {
        CKvRef<CKvGrading> grading = MakePrimaryGrading();  // two layers and the grading itself
    }
    EXPECT_EQ(listener.destroyed, 5);
    ASSERT_TRUE(SharedDataListeners().Remove(&listener));
}

// A layer's payload carries its switches after the parameters: a plain parameter table (the payload of any other
// parameter set) is refused, and the layer keeps its data and tells nobody.
TEST(GradingLayer, APlainParameterTableIsNoLayerPayload) {
    CountingListener listener;
    ASSERT_TRUE(SharedDataListeners().Add(&listener));
    CKvGradingLayer layer;
    layer.SetShaderId(CKvString("Primary"));
    CKvParameterSet plain;
    (void)plain.SetNumber(CKvString("Gain"), 2, CKvString("1"));
    EXPECT_FALSE(layer.SetSharedData(plain.GetSharedData()));
    EXPECT_EQ(listener.changed, 0);
    EXPECT_EQ(layer.GetShaderId(), "Primary");
    EXPECT_EQ(layer.Find(CKvString("Gain")), nullptr);
    EXPECT_TRUE(layer.GetData().visible);
    ASSERT_TRUE(SharedDataListeners().Remove(&listener));
}

TEST(GradingLayer, NeutralityFollowsTheShaderAndTheDefaults) {
    struct Case {
        const char* shader;
        const char* name;
        const char* value;
        const char* defaultText;
        bool grayOut;
        bool neutral;
    };
    const Case cases[] = {
        {"Primary", "Gain", "1.0000000001", "1", false, true},  // within 1e-9
        {"Primary", "Gain", "1.01", "1", false, false},
        {"Primary", "Gain", "1.01", "N1", false, true},  // marked neutral
        {"Primary", "Gain", "1", "", false, false},      // no default: never neutral
        {"Primary", "Mode", "Log", "LOG", false, true},  // texts ignore case
        {"Primary", "GrayOut", "1", "0", false, false},
        {"Primary", "GrayOut", "1", "0", true, true},
        {"Primary", "NeutralGray", "0.3", "0.18", true, true},
        {"Korvex.ColorSpace", "BaseLUT", "*", "x", false, true},
        {"Korvex.ColorSpace", "BaseLUT", "a.cube", "", false, false},
        {"MyLook", "Gain", "1", "1", false, false},  // unknown shader
        {"noop", "Gain", "5", "1", false, true},
        {"", "Gain", "5", "1", false, true},
    };
    for (const Case& c : cases) {
        CKvGradingLayer layer;
        layer.SetShaderId(CKvString(c.shader));
        (void)layer.SetText(CKvString(c.name), CKvString(c.value), CKvString(c.defaultText));
        EXPECT_EQ(layer.IsNeutral(c.grayOut), c.neutral) << c.shader << " " << c.name << "=" << c.value;
    }
    CKvGradingLayer hidden;
    hidden.SetShaderId(CKvString("MyLook"));
    EXPECT_FALSE(hidden.IsNeutral());
    hidden.SetVisible(false);
    EXPECT_TRUE(hidden.IsNeutral());
}

TEST(Grading, CopySharesLayersUntilOneSideChanges) {
    CKvRef<CKvGrading> original = MakePrimaryGrading();
    CKvRef<CKvGrading> copy = MakeRef<CKvGrading>(*original);
    EXPECT_NE(copy->GetOpName(), original->GetOpName());
    EXPECT_EQ(copy->FindLayer(0), original->FindLayer(0));  // the same list
    const CKvString before = original->GetOpName();
    CKvGradingLayer* layer = copy->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(copy->FindLayer(0), original->FindLayer(0));
    EXPECT_EQ(&layer->GetData(), &original->FindLayer(0)->GetData());  // payloads still shared
    const CKvString copyName = copy->GetOpName();
    (void)layer->SetNumber(CKvString("Gain.r"), 3, CKvString("1"));
    EXPECT_NE(copy->GetOpName(), copyName);  // a layer change touches its grading
    EXPECT_EQ(original->GetOpName(), before);
    EXPECT_DOUBLE_EQ(original->FindLayer(0)->Find(CKvString("Gain.x"))->GetDouble(0), 1.25);
    EXPECT_DOUBLE_EQ(copy->FindLayer(0)->Find(CKvString("Gain.x"))->GetDouble(0), 3);
    EXPECT_EQ(copy->GetLayer(2), nullptr);
    EXPECT_TRUE(copy->GetOpName().StartsWith(CKvString("*grading")));
    EXPECT_EQ(copy->GetOpName(), CKvString("*grading") + CKvString::FromUInt(copy->GetStamp()));
}

TEST(Grading, ACopyOutlivingItsSourceTouchesItselfWhenItsLayersChange) {
    CKvRef<CKvGrading> original = MakePrimaryGrading();
    CKvRef<CKvGrading> copy = MakeRef<CKvGrading>(*original);
    original.Reset();  // the copy now holds the list alone
    CKvGradingLayer* layer = copy->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetOwner(), copy.Get());
    const CKvString before = copy->GetOpName();
    layer->SetVisible(false);
    EXPECT_NE(copy->GetOpName(), before);
}

TEST(Grading, SettingsObjectWriteReadWriteGivesTheSameText) {
    CKvRef<CKvGrading> grading = MakePrimaryGrading();
    grading->SetTime(12.5);
    grading->SetTween(true);
    CKvString first;
    grading->WriteXml(first, 2);
    EXPECT_TRUE(first.StartsWith(CKvString("  <Grading>\n")));
    EXPECT_NE(first.Find("<BaseLUT>\"film \"\"print\"\".cube\"</BaseLUT>"), -1) << first.GetText();

    // Through a real store: its file holds the object's own element, and its factory reads it back.
    CKvString file;
    {
        CKvSettings store(&file, CKvString("MetaData"), false);
        ASSERT_TRUE(store.SetObject(CKvString("Clip.Grading"), grading->Clone()));
        ASSERT_TRUE(store.Save(false));
    }
    EXPECT_NE(file.Find("<Grading>"), -1) << file.GetText();
    CKvRef<CKvGrading> prototype = MakeRef<CKvGrading>();
    CKvSettings store(&file, CKvString("MetaData"), false);
    ASSERT_TRUE(store.RegisterObjectFactory(CKvString("Grading"), prototype.Get()));
    ASSERT_TRUE(store.Load());
    const IKvSettingsObject* read = store.FindObject(CKvString("Clip.Grading"));
    ASSERT_NE(read, nullptr);
    CKvString second;
    read->WriteXml(second, 2);
    EXPECT_EQ(second, first);
}

TEST(Grading, NeutralityAndGrayOut) {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    EXPECT_TRUE(grading->IsNeutral());
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Primary"));
    (void)layer->SetText(CKvString("GrayOut"), CKvString("1"), CKvString("0"));
    (void)grading->AddLayer(std::move(layer));
    EXPECT_FALSE(grading->IsNeutral(false));
    EXPECT_TRUE(grading->IsNeutral(true));
    grading->ApplyGrayOut();
    EXPECT_TRUE(grading->IsNeutral(false));
}

TEST(LookFile, WriteReadWriteGivesTheSameTextAndTheLutComesFirst) {
    CKvRef<CKvGrading> grading = MakePrimaryGrading();
    const auto baker = [](const CKvGrading&, std::uint32_t n, std::vector<float>& rgb) {
        rgb.assign(static_cast<std::size_t>(n) * n * n * 3, 0.0f);
        rgb[0] = 1.0f;  // 0x3F800000, little-endian "0000803F"
        return true;
    };
    CKvString first;
    ASSERT_TRUE(grading->WriteLookFile(first, nullptr, 2, baker));
    EXPECT_TRUE(first.StartsWith(CKvString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<look>\n  <LUT>\n")));
    EXPECT_NE(first.Find("<data>\"0000803F00000000"), -1);
    CKvRef<CKvGrading> read = MakeRef<CKvGrading>();
    std::uint32_t lutSize = 0;
    ASSERT_TRUE(read->ReadLookFile(first, nullptr, &lutSize, true));
    EXPECT_EQ(lutSize, 2u);
    ASSERT_EQ(read->GetLayerCount(), 2u);
    CKvString second;
    ASSERT_TRUE(read->WriteLookFile(second, nullptr, 2, baker));
    EXPECT_EQ(second, first);

    CKvRef<CKvGrading> noColourSpace = MakeRef<CKvGrading>();
    ASSERT_TRUE(noColourSpace->ReadLookFile(first, nullptr, nullptr, false));
    ASSERT_EQ(noColourSpace->GetLayerCount(), 1u);
    EXPECT_EQ(noColourSpace->FindLayer(0)->GetShaderId(), "Primary");
}

TEST(LookFile, GarbledLookIsRefusedWithAMessageAndLeavesTheGradingAsItWas) {
    CKvRef<CKvGrading> grading = MakePrimaryGrading();
    CKvString before;
    grading->WriteXml(before, 0);
    const std::uint32_t stamp = grading->GetStamp();
    const char* const garbled[] = {
        "",
        "not xml at all",
        "<notalook></notalook>",
        "<look>\n  <shader>\n    <name>\"Primary\"</name>\n",                      // cut short
        "<look>\n  <shader>\n    <name>\"Primary</name>\n  </shader>\n</look>\n",  // open quote
    };
    for (const char* text : garbled) {
        CKvString error;
        EXPECT_FALSE(grading->ReadLookFile(CKvString(text), nullptr, nullptr, true, &error)) << text;
        EXPECT_FALSE(error.IsEmpty()) << text;
        CKvString after;
        grading->WriteXml(after, 0);
        EXPECT_EQ(after, before) << text;
        EXPECT_EQ(grading->GetStamp(), stamp) << text;
    }
}

TEST(GradingLayer, EqualityLooksAtTheSwitchesAndEveryParameter) {
    CKvGradingLayer base;
    base.SetShaderId(CKvString("Primary"));
    (void)base.SetText(CKvString("Gain"), CKvString("1.5"), CKvString("1"));
    const struct {
        const char* what;
        void (*change)(CKvGradingLayer&);
        bool equal;
    } cases[] = {
        {"a copy", [](CKvGradingLayer&) {}, true},
        {"id in other case", [](CKvGradingLayer& l) { l.SetShaderId(CKvString("PRIMARY")); }, true},
        {"hidden", [](CKvGradingLayer& l) { l.SetVisible(false); }, false},
        {"disabled", [](CKvGradingLayer& l) { l.SetEnabled(false); }, false},
        {"opacity", [](CKvGradingLayer& l) { l.SetOpacity(0.5f); }, false},
        {"value", [](CKvGradingLayer& l) { (void)l.SetText(CKvString("Gain"), CKvString("2"), CKvString("1")); },
         false},
        {"extra", [](CKvGradingLayer& l) { (void)l.SetText(CKvString("Lift"), CKvString("0"), CKvString("0")); },
         false},
    };
    for (const auto& c : cases) {
        CKvGradingLayer other(base);
        c.change(other);
        EXPECT_EQ(other.GetData().Equals(base.GetData()), c.equal) << c.what;
    }
}

TEST(Grading, UndoPutsBackLayersAndKeyframeValuesAndRedoTheLaterState) {
    CKvRef<CKvGrading> grading = MakePrimaryGrading();
    CKvUndoManager undo;
    undo.Enable(CKvString("start"));
    IKvSharedDataHolder* holder = grading.Get();
    undo.RecordStep({&holder, 1}, CKvString("edit"));

    (void)grading->GetLayer(0)->SetNumber(CKvString("Gain.r"), 2.0, CKvString("1"));
    grading->SetTime(12);
    std::unique_ptr<CKvGradingLayer> removed = grading->RemoveLayer(1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->GetShaderId(), "Korvex.ColorSpace");
    EXPECT_EQ(removed->GetOwner(), nullptr);
    EXPECT_EQ(grading->GetLayerCount(), 1u);
    EXPECT_EQ(grading->RemoveLayer(5), nullptr);

    const std::uint32_t before = grading->GetStamp();
    undo.Undo(false);
    EXPECT_NE(grading->GetStamp(), before);
    ASSERT_EQ(grading->GetLayerCount(), 2u);
    EXPECT_EQ(grading->FindLayer(0)->Find(CKvString("Gain.r"))->GetDouble(0), 1.25);
    EXPECT_EQ(grading->FindLayer(1)->GetShaderId(), "Korvex.ColorSpace");
    EXPECT_EQ(grading->GetTime(), 0);

    undo.Redo(false);
    ASSERT_EQ(grading->GetLayerCount(), 1u);
    EXPECT_EQ(grading->FindLayer(0)->Find(CKvString("Gain.r"))->GetDouble(0), 2.0);
    EXPECT_EQ(grading->GetTime(), 12);
    // The restored list is shared with the history: a change after the redo leaves the history's copy alone.
    (void)grading->GetLayer(0)->SetNumber(CKvString("Gain.r"), 3.0, CKvString("1"));
    undo.Undo(false);
    EXPECT_EQ(grading->FindLayer(0)->Find(CKvString("Gain.r"))->GetDouble(0), 1.25);
    EXPECT_FALSE(grading->SetSharedData(MakeRef<CKvGradingLayerList>()));
}

TEST(Grading, UnchangedStateIsOneStateAndSettersThatChangeNothingKeepTheStamp) {
    CKvRef<CKvGrading> grading = MakePrimaryGrading();
    EXPECT_EQ(grading->GetSharedData().Get(), grading->GetSharedData().Get());
    const std::uint32_t stamp = grading->GetStamp();
    grading->SetTime(0);
    grading->SetTween(false);
    grading->SetEase(0, 0);
    grading->SetLayerEnabled(0, true);
    grading->SetLayerVisible(1, true);
    grading->EnableAllLayers(true);
    grading->ApplyGrayOut();
    grading->SetSelectedLayer(1);
    EXPECT_EQ(grading->GetStamp(), stamp);
    const CKvSharedResource* state = grading->GetSharedData().Get();
    grading->SetLayerVisible(1, false);
    EXPECT_NE(grading->GetStamp(), stamp);
    EXPECT_NE(grading->GetSharedData().Get(), state);

    CKvStampWatch watch;
    EXPECT_TRUE(watch.ChangedOutside(grading.Get()));
    watch.Note(grading.Get());
    EXPECT_FALSE(watch.ChangedOutside(grading.Get()));
    grading->SetTime(3);
    EXPECT_TRUE(watch.ChangedOutside(grading.Get()));
}

TEST(ModelListeners, LayerListenersHearTheChangedLayer) {
    struct Listener : IKvLayerListener {
        const CKvGradingLayer* heard = nullptr;
        int calls = 0;
        void OnLayerChanged(const CKvGradingLayer* layer) override {
            heard = layer;
            ++calls;
        }
    } listener;
    ASSERT_TRUE(LayerListeners().Add(&listener));
    CKvGradingLayer layer;
    NotifyLayerListeners(&layer);
    EXPECT_TRUE(LayerListeners().Remove(&listener));
    NotifyLayerListeners(nullptr);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.heard, &layer);
}
