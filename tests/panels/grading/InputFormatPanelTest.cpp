#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/Composition.h"
#include "core/settings/Property.h"
#include "imaging/FrameBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/PlaceholderFrameCache.h"
#include "panels/editors/ClipEditor.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/InputFormatPanel.h"
#include "playback/PlaybackFixtures.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/Slider.h"

namespace {

/// A cache whose frames, once `format` is set, are loaded and carry it as their file format; it records the keys
/// looked at and the edits dropped.
class FormatCache final : public CKvPlaceholderFrameCache {
public:
    CKvFrameCacheEntry* LockIfReady(const CKvString& key) override {
        keys.emplace_back(key.GetText());
        if (format.empty()) return nullptr;
        bool noPicture = false;
        CKvString error;
        CKvFrameCacheEntry* entry = Lock(key, 0, noPicture, error, nullptr);
        if (entry != nullptr && entry->GetFrame() != nullptr)
            entry->GetFrame()->GetMetadata().Add(CKvString("Src.FileFormat"), CKvString(format.c_str()));
        return entry;
    }
    void InvalidateEdited(const CKvString& editUid) override { dropped.emplace_back(editUid.GetText()); }

    std::string format;
    std::vector<std::string> keys;
    std::vector<std::string> dropped;
};

struct Host final : IKvClipEditorHost {
    CKvPlaybackEngine* GetPlaybackEngine() const override { return engine; }
    CKvTimelineEditor* GetTimelineEditor() const override { return nullptr; }
    void UpdateEditorTabs() override {}
    CKvPlaybackEngine* engine = nullptr;
};

/// An input format panel over a player whose one shot lies at 10 to 34, with templates for two formats.
struct FormatPage {
    FormatPage() {
        folder.WriteFile("input/OpenEXR.kvtp", "<unload><editbox name=\"Asset.OpenEXR.Layer\">");
        folder.WriteFile("input/Alexa.kvtp", "<checkbox name=\"Asset.Alexa.UseCustomSettings\">");
        host.engine = player.engine.get();
        player.AddSpan(10, 34);
        panel = new CKvInputFormatPanel(ui.root.get(), host, CKvString(folder.File("input").c_str()));
        panel->SetGeometry({0, 0, 1200, 260}, true);
    }
    ~FormatPage() { delete panel; }
    CKvTimeline& Timeline() const { return *player.engine->GetComposition()->GetTimeline(0); }
    CKvShotClip& Shot() const { return static_cast<CKvShotClip&>(*Timeline().GetTrack(0)->GetClip(0)); }
    std::string Shown() const { return panel->GetOptionView().GetTemplateName().GetText(); }

    PixelHost ui;
    TempFolder folder;
    FormatCache* cache = new FormatCache;
    PlaybackRig player{CKvString(), 4096, std::unique_ptr<IKvFrameCache>(cache)};
    Host host;
    CKvInputFormatPanel* panel = nullptr;
};

TEST(InputFormatPanel, ListsTheTemplatesInTableOrderAndShowsTheDefaultsOfTheTimeline) {
    FormatPage page;
    CKvDropDown& list = page.panel->GetTemplateList();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(0).text, CKvString("Alexa"));
    EXPECT_EQ(list.GetItem(1).text, CKvString("OpenEXR"));

    page.panel->SetClip(nullptr, &page.Timeline());
    page.panel->Inspect();
    EXPECT_EQ(page.Shown(), "Alexa");
    EXPECT_TRUE(page.panel->GetOptionView().IsEditable());
    EXPECT_FALSE(page.panel->GetOverrideBox().IsVisible());
    EXPECT_TRUE(page.cache->keys.empty()) << "the defaults need no frame";
}

TEST(InputFormatPanel, ADragOfASliderOrAColourIsOneUndoStep) {
    FormatPage page;
    page.folder.WriteFile("input/Alexa.kvtp",
                          "<slider name=\"Asset.Alexa.Gain\" max=\"4\"> <colorwheel name=\"Asset.Alexa.Tint\">");
    CKvFormatOptionsView& view = page.panel->GetOptionView();
    // A press, a change for each value and a release, as the control posts them.
    const auto drag = [&](const char* name, std::initializer_list<double> values) {
        CKvWindow& control = *view.FindControl(CKvString(name));
        const auto post = [&](std::int32_t phase, double value) {
            if (auto* slider = dynamic_cast<CKvSlider*>(&control))
                page.ui.Deliver(std::make_unique<CKvSliderEvent>(&view, slider, ESliderEventKind(phase), false, value));
            else
                page.ui.Deliver(std::make_unique<CKvColourEvent>(&view, &control, EColourEditKind(phase), value, value,
                                                                 value, 1.0));
        };
        post(0, 1.0);
        for (const double value : values) post(1, value);
        post(2, values.size() > 0 ? *(values.end() - 1) : 1.0);
        page.ui.Dispatch();
    };
    const struct {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {{"Asset.Alexa.Gain", "0.5", "0.75"}, {"Asset.Alexa.Tint", "0.5,0.5,0.5", "0.75,0.75,0.75"}};
    for (const auto& c : cases) {
        // An undo installs a copy of the composition: the panel is handed its timeline, as the grading panel does.
        page.panel->SetClip(nullptr, &page.Timeline());
        page.panel->Inspect();
        const auto stored = [&] { return std::string(page.Timeline().GetProperties().GetString(c.name).GetText()); };
        drag(c.name, {0.25, 0.5});
        drag(c.name, {0.6, 0.7, 0.75});
        drag(c.name, {});
        EXPECT_EQ(stored(), c.second) << c.name;
        // One undo takes back the whole second drag (the press made no step), the next the first.
        page.player.undo.Undo(false);
        EXPECT_EQ(stored(), c.first) << c.name;
        page.player.undo.Undo(false);
        EXPECT_EQ(page.Timeline().GetProperties().Find(CKvString(c.name)), nullptr) << c.name;
    }
}

TEST(InputFormatPanel, AShotShowsTheFormatOfItsFrameAndEditsOnlyWithItsOverride) {
    FormatPage page;
    page.panel->SetTimelineDefaultsMode(false);
    page.panel->SetClip(&page.Shot(), nullptr);
    page.player.engine->SetPosition(2);
    page.panel->Inspect();
    EXPECT_EQ(page.Shown(), "NotLoaded");
    ASSERT_FALSE(page.cache->keys.empty());
    const std::string firstFrame = page.cache->keys.back();

    // Once loaded, a format that differs only in case selects its template.
    page.cache->format = "openexr";
    page.panel->Inspect();
    EXPECT_EQ(page.panel->GetTemplateList().GetCurrentIndex(), 1);
    EXPECT_EQ(page.Shown(), "OpenEXR");
    EXPECT_EQ(page.cache->keys.back(), firstFrame) << "a playhead before the shot looks at its first frame";
    EXPECT_TRUE(page.panel->GetOverrideBox().IsEnabled());
    EXPECT_FALSE(page.panel->GetOptionView().IsEditable());

    // The override makes the shot's own options editable; unchecking stores "0" and greys them out again.
    page.panel->GetOverrideBox().SetChecked(true, true);
    page.ui.Dispatch();
    EXPECT_EQ(page.Shot().GetMetadata().GetString("Asset.OpenEXR.Override"), CKvString("1"));
    EXPECT_TRUE(page.panel->GetOptionView().IsEditable());
    page.panel->GetOverrideBox().SetChecked(false, true);
    page.ui.Dispatch();
    EXPECT_EQ(page.Shot().GetMetadata().GetString("Asset.OpenEXR.Override"), CKvString("0"));
    EXPECT_FALSE(page.panel->GetOptionView().IsEditable());

    // A change under UNLOAD drops only this shot's frames, never the whole cache.
    const std::string uid = std::to_string(page.Shot().GetEditUid());
    EXPECT_EQ(page.cache->dropped, (std::vector<std::string>{uid + ":L", uid + ":R", uid + ":L", uid + ":R"}));
    EXPECT_EQ(page.Timeline().GetProperties().GetCount(), 0u) << "the timeline's defaults stay as they were";

    // Each change is an undo step: undoing both gives back the shot without the option.
    page.player.undo.Undo(false);
    page.player.undo.Undo(false);
    EXPECT_EQ(page.Shot().GetMetadata().Find(CKvString("Asset.OpenEXR.Override")), nullptr);

    // An undo installs a copy of the composition: the panel is handed the shot again, as the grading panel does.
    page.panel->SetClip(&page.Shot(), nullptr);
    // After the shot, its last frame.
    page.player.engine->SetPosition(90);
    page.panel->Inspect();
    EXPECT_NE(page.cache->keys.back(), firstFrame);
}

TEST(InputFormatPanel, AHandChosenTemplateStaysWhileTheFormatStaysAndAnUnknownFormatShowsOther) {
    FormatPage page;
    page.panel->SetTimelineDefaultsMode(false);
    page.panel->SetClip(&page.Shot(), nullptr);
    page.cache->format = "OpenEXR";
    page.player.engine->SetPosition(12);
    page.panel->Inspect();
    ASSERT_EQ(page.Shown(), "OpenEXR");

    // The colourist picks the other template; the next frame of the same format keeps it.
    page.panel->GetTemplateList().SetCurrentIndex(0, true);
    page.ui.Dispatch();
    EXPECT_EQ(page.Shown(), "Alexa");
    page.player.engine->SetPosition(13);
    page.panel->Inspect();
    EXPECT_EQ(page.Shown(), "Alexa");
    EXPECT_EQ(page.panel->GetTemplateList().GetCurrentIndex(), 0);

    // A format without a template: its name in the list, nothing selected, the box greyed, "Other" read-only.
    page.cache->format = "Cineon";
    page.player.engine->SetPosition(14);
    page.panel->Inspect();
    EXPECT_EQ(page.panel->GetTemplateList().GetCurrentIndex(), -1);
    EXPECT_EQ(page.panel->GetTemplateList().GetPlaceholder().text, CKvString("Cineon"));
    EXPECT_FALSE(page.panel->GetOverrideBox().IsEnabled());
    EXPECT_EQ(page.Shown(), "Other");
    EXPECT_FALSE(page.panel->GetOptionView().IsEditable());
}

}  // namespace
