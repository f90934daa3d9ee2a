// Which preset browser Alt+Down brings up, and where.
#include <gtest/gtest.h>

#include "app/PresetBrowserWiring.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/browsers/presets/MasksBrowser.h"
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
        wiring =
            std::make_unique<CKvPresetBrowserWiring>(*rig.host.root, rig.player.engine.get(), rig.editor.get(), frame);
    }
    ~PresetBrowsers() override {
        wiring.reset();
        rig.editor->SetHost(nullptr);
        delete frame;
    }
    void Activate() { ASSERT_TRUE(wiring->RunAction(CKvString("User_Interface.ActivatePresetBrowser"))); }
    [[nodiscard]] CKvWindow& Looks() const { return *wiring->GetLooksBrowser().GetParentWindow(); }
    [[nodiscard]] CKvWindow& Masks() const { return *wiring->GetMasksBrowser().GetParentWindow(); }

    EditorRig rig;
    CKvGradingPanelFrame* frame = nullptr;
    std::unique_ptr<CKvPresetBrowserWiring> wiring;
};

}  // namespace

TEST_F(PresetBrowsers, TheBrowserOfTheShownTabTakesThePlaceOfTheOtherOne) {
    frame->ShowEditor(EKvGradingTab::Look);
    ASSERT_EQ(frame->GetCurrentTab(), EKvGradingTab::Look);
    Activate();
    ASSERT_TRUE(Looks().IsVisible());
    EXPECT_FALSE(Masks().IsVisible());
    // Where the user moved it.
    const CKvRect moved{300, 120, 300 + Looks().Width(), 120 + Looks().Height()};
    Looks().SetGeometry(moved, true);

    frame->ShowEditor(EKvGradingTab::Mask);
    ASSERT_EQ(frame->GetCurrentTab(), EKvGradingTab::Mask);
    Activate();
    EXPECT_TRUE(Masks().IsVisible());
    EXPECT_FALSE(Looks().IsVisible());
    EXPECT_EQ(Masks().GetRect(), moved);
    EXPECT_EQ(rig.host.GetFocus(), &wiring->GetMasksBrowser());

    // Again on the Mask tab it stays alone; back on the Look tab the looks browser returns in its stead.
    Activate();
    EXPECT_TRUE(Masks().IsVisible());
    EXPECT_FALSE(Looks().IsVisible());
    frame->ShowEditor(EKvGradingTab::Look);
    Activate();
    EXPECT_TRUE(Looks().IsVisible());
    EXPECT_FALSE(Masks().IsVisible());
    EXPECT_EQ(Looks().GetRect(), moved);
    EXPECT_EQ(rig.host.GetFocus(), &wiring->GetLooksBrowser());
}
