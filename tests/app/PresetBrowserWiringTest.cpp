// Which preset browser Alt+Down gives the keyboard to, and what a shot dropped on the tabs' browsers keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/PresetBrowserWiring.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/browsers/presets/MasksBrowser.h"
#include "panels/editors/MaskEditor.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "panels/grading/LookPanel.h"
#include "timeline/Timeline.h"
#include "timeline/clips/LookHolder.h"
#include "timeline/clips/Track.h"
#include "ui/core/EventQueue.h"

namespace {

class PresetBrowsers : public ::testing::Test {
protected:
    PresetBrowsers() {
        wiring = std::make_unique<CKvPresetBrowserWiring>(rig.player.engine.get(), rig.editor.get(), *frame);
    }
    ~PresetBrowsers() override { wiring.reset(); }
    void Run(const char* action) { ASSERT_TRUE(wiring->RunAction(CKvString(action))); }
    [[nodiscard]] CKvEventTarget* Focus() const { return rig.host.GetFocus(); }
    [[nodiscard]] CKvGrading& ShotGrading() const {
        return *dynamic_cast<CKvLookHolder&>(*rig.Clip(0, 0, 0).GetClip()).GetCurrentGrading();
    }
    /// The shot dragged from the timeline and let go at `local` over `under`, as the toolkit runs a drop: the
    /// windows from `under` outwards are asked in turn, and the first that takes it gets it. That window; null when
    /// none took it.
    CKvWindow* DropShotOver(CKvWindow& under, CKvPoint local) {
        CKvDragPayload& payload = rig.Clip(0, 0, 0).GetPayload();
        const CKvPoint origin = under.GetAbsolutePosition();
        const CKvPoint at{origin.x + local.x, origin.y + local.y};
        CKvWindow* target = nullptr;
        std::int32_t kind = EDropKind::None;
        for (CKvWindow* window = &under; window != nullptr && target == nullptr; window = window->GetParentWindow())
            if ((kind = window->QueryDrop(&payload, at, {}, 0)) >= EDropKind::Accept) target = window;
        if (target != nullptr && !target->Drop(&payload, at, {}, 0)) kind = EDropKind::None;
        payload.OnDropFinished(kind >= EDropKind::Accept ? target : nullptr, kind, 0);
        return target;
    }
    /// The index of the one item of `browser` that `before` did not hold; -1 when there is none.
    static std::int32_t NewItem(const CKvPresetBrowser& browser, const std::vector<const CKvPresetItem*>& before) {
        std::int32_t found = -1;
        for (std::int32_t i = 0; i < browser.GetItemCount(); ++i)
            if (std::find(before.begin(), before.end(), browser.GetItem(i)) == before.end()) found = found < 0 ? i : -2;
        return found < 0 ? -1 : found;
    }
    static std::vector<const CKvPresetItem*> Items(const CKvPresetBrowser& browser) {
        std::vector<const CKvPresetItem*> items;
        for (std::int32_t i = 0; i < browser.GetItemCount(); ++i) items.push_back(browser.GetItem(i));
        return items;
    }
    static std::int32_t FilesIn(const CKvString& folder, const char* extension) {
        std::int32_t count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Str(), error))
            count += entry.path().extension() == extension ? 1 : 0;
        return count;
    }

    SelectedShotRig shot{{0, 600, 1400, 920}};
    EditorRig& rig = shot.rig;
    CKvGradingPanelFrame* frame = shot.frame;
    std::unique_ptr<CKvPresetBrowserWiring> wiring;
};

}  // namespace

TEST_F(PresetBrowsers, AltDownGivesTheKeyboardToTheBrowserOfTheShownTabAndAltUpTakesItBack) {
    // The browsers are the tabs' own: one each, shown with their tab.
    EXPECT_EQ(&wiring->GetLooksBrowser(), &frame->GetLooksBrowser());
    EXPECT_EQ(&wiring->GetMasksBrowser(), &frame->GetMasksBrowser());

    frame->ShowEditor(EKvGradingTab::Look);
    ASSERT_EQ(frame->GetCurrentTab(), EKvGradingTab::Look);
    EXPECT_TRUE(frame->GetLooksBrowser().IsShown());
    EXPECT_FALSE(frame->GetMasksBrowser().IsShown());
    Run("User_Interface.ActivatePresetBrowser");
    EXPECT_EQ(Focus(), &frame->GetLooksBrowser());
    Run("User_Interface.DeactivatePresetBrowser");
    EXPECT_NE(Focus(), &frame->GetLooksBrowser());

    // On the Mask tab, with the shot's mask in the editor, the masks browser takes it.
    frame->ShowEditor(EKvGradingTab::Mask);
    ASSERT_EQ(frame->GetCurrentTab(), EKvGradingTab::Mask);
    ASSERT_TRUE(frame->IsMaskEditorBusy());
    EXPECT_TRUE(frame->GetMasksBrowser().IsShown());
    EXPECT_FALSE(frame->GetLooksBrowser().IsShown());
    Run("User_Interface.ActivatePresetBrowser");
    EXPECT_EQ(Focus(), &frame->GetMasksBrowser());
    Run("User_Interface.DeactivatePresetBrowser");
    EXPECT_EQ(Focus(), nullptr);

    // Other tabs have no browser: nothing takes the keyboard, and the browser keys do nothing.
    frame->ShowEditor(EKvGradingTab::Timeline);
    Run("User_Interface.ActivatePresetBrowser");
    EXPECT_EQ(Focus(), nullptr);
    const std::int32_t selected = frame->GetLooksBrowser().GetSelectedIndex();
    Run("User_Interface.NextPreset");
    EXPECT_EQ(frame->GetLooksBrowser().GetSelectedIndex(), selected);
}

TEST_F(PresetBrowsers, AShotDroppedOnATabsBrowserIsKeptThereAndALookPickedThereGradesItInOneUndoStep) {
    frame->ShowEditor(EKvGradingTab::Look);
    CKvLooksBrowser& looks = frame->GetLooksBrowser();
    ASSERT_TRUE(looks.IsShown());
    ASSERT_EQ(looks.GetLoadedFolder(), CKvLooksBrowser::DefaultFolder());
    frame->GetLookPanel().AddLookLayer(CKvString("Secondary"));
    const std::uint32_t layers = ShotGrading().GetLayerCount();
    ASSERT_EQ(layers, 2u);

    // Keeping the grade as a look changes nothing that undo holds.
    const std::vector<const CKvPresetItem*> before = Items(looks);
    const std::int32_t files = FilesIn(CKvLooksBrowser::DefaultFolder(), ".look");
    const std::int32_t unchanged = rig.player.undo.GetEntryCount();
    EXPECT_EQ(DropShotOver(looks, {400, 60}), &looks);
    const std::int32_t saved = NewItem(looks, before);
    ASSERT_GE(saved, 0);
    EXPECT_EQ(FilesIn(CKvLooksBrowser::DefaultFolder(), ".look"), files + 1);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), unchanged);

    // The look, picked in the browser, previews on the reset shot; committing it is one step that undo takes back.
    frame->ResetGrading();
    const std::uint32_t reset = ShotGrading().GetLayerCount();
    ASSERT_NE(reset, layers);
    const std::int32_t afterReset = rig.player.undo.GetEntryCount();
    if (looks.GetSelectedIndex() >= 0) looks.Deselect();
    looks.SelectItem(saved);
    rig.editor->CommitPreview();
    EXPECT_EQ(ShotGrading().GetLayerCount(), layers);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), afterReset + 1);
    rig.player.undo.Undo(false);
    // The views and the panel take the composition that undo put back.
    rig.editor->GetRootElement().RunUpdatePass();
    EXPECT_EQ(ShotGrading().GetLayerCount(), reset);

    // On the Mask tab the shot's mask goes to the masks browser, right of the part of it that takes no drops.
    frame->ShowEditor(EKvGradingTab::Mask);
    CKvMasksBrowser& masks = frame->GetMasksBrowser();
    ASSERT_TRUE(masks.IsShown());
    const std::vector<const CKvPresetItem*> masksBefore = Items(masks);
    const std::int32_t maskFiles = FilesIn(CKvMasksBrowser::DefaultFolder(), ".mask");
    // Let go where the browser takes nothing, the shot stays on its track: the panel takes it and does nothing.
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    EXPECT_EQ(DropShotOver(masks, {330, 60}), frame);
    rig.editor->GetRootElement().RunUpdatePass();
    EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTrack(0)->GetClipCount(), 1);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps);
    EXPECT_EQ(DropShotOver(masks, {400, 60}), &masks);
    EXPECT_GE(NewItem(masks, masksBefore), 0);
    EXPECT_EQ(FilesIn(CKvMasksBrowser::DefaultFolder(), ".mask"), maskFiles + 1);
}
