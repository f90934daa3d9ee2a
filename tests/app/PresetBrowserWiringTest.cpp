// Which preset browser Alt+Down gives the keyboard to, and which one Ctrl+P saves into.
#include <gtest/gtest.h>

#include "app/PresetBrowserWiring.h"
#include "grading/Mask.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/browsers/presets/MasksBrowser.h"
#include "panels/editors/MaskEditor.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "ui/core/EventQueue.h"

namespace {

class PresetBrowsers : public ::testing::Test {
protected:
    PresetBrowsers() {
        rig.AddTimeline({{0, 48}});
        frame = AttachGradingPanel(rig, {0, 600, 1400, 920});
        rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
        wiring = std::make_unique<CKvPresetBrowserWiring>(rig.player.engine.get(), rig.editor.get(), *frame);
    }
    ~PresetBrowsers() override {
        wiring.reset();
        rig.editor->SetHost(nullptr);
        delete frame;
    }
    void Run(const char* action) { ASSERT_TRUE(wiring->RunAction(CKvString(action))); }
    [[nodiscard]] CKvEventTarget* Focus() const { return rig.host.GetFocus(); }

    EditorRig rig;
    CKvGradingPanelFrame* frame = nullptr;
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
    Run("User_Interface.NextPreset");
    EXPECT_EQ(frame->GetLooksBrowser().GetSelectedIndex(), -1);
}
