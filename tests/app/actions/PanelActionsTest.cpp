// The actions that hide and show the grading panel under the picture, and what keeps them from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/actions/ActionSet.h"
#include "core/CommandMessage.h"
#include "core/settings/Settings.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"

namespace {

struct PanelRig {
    PanelRig() {
        SKvActionContext& context = actions.GetContext();
        context.gradingPanel = shot.frame;
        context.settings = &store;
        context.isRenderDialogShown = [this] { return renderDialogShown; };
        context.showTimelineView = [this] {
            // The Monitor comes before the panel: the Output tab would take it straight away again.
            heard.push_back(shot.frame->IsVisible() ? "monitor after the panel" : "monitor");
            renderDialogShown = false;
        };
        context.focusNext = [this] { return focused; };
    }
    void Run(const char* name) {
        const CKvString qualified(name);
        actions.Find(qualified)->Execute(CKvCommandMessage(qualified, CKvString()));
    }
    [[nodiscard]] bool Shown() const { return shot.frame->IsVisible(); }
    [[nodiscard]] bool Wanted() const { return store.GetBool(CKvString("Timeline.ShowContextUI"), true); }

    SelectedShotRig shot{{0, 0, 1400, 320}};
    CKvString buffer;
    CKvSettings store{&buffer, CKvString("Settings"), false};
    CKvActionSet actions;
    bool renderDialogShown = false;
    bool focused = false;
    std::vector<std::string> heard;
};

}  // namespace

TEST(PanelActions, HideAndShowChangeThePanelAndItsSettingOnlyWhenTheyChangeSomething) {
    PanelRig rig;
    rig.shot.frame->SetVisible(true);
    rig.Run("User_Interface.HidePanels");
    EXPECT_FALSE(rig.Shown());
    EXPECT_FALSE(rig.Wanted());
    // Already hidden: the setting is left as it is.
    rig.store.Set(CKvString("Timeline.ShowContextUI"), true);
    rig.Run("User_Interface.HidePanels");
    EXPECT_TRUE(rig.Wanted());

    rig.store.Set(CKvString("Timeline.ShowContextUI"), false);
    rig.renderDialogShown = true;
    rig.Run("User_Interface.ShowPanels");
    EXPECT_TRUE(rig.Shown());
    EXPECT_TRUE(rig.Wanted());
    EXPECT_EQ(rig.heard, (std::vector<std::string>{"monitor"}));
    rig.renderDialogShown = true;
    rig.Run("User_Interface.ShowPanels");  // shown already: the render dialog stays
    EXPECT_EQ(rig.heard.size(), 1u);
}

TEST(PanelActions, ToggleGivesTheFocusedControlsTabFirstAndDoesNothingInImageOnlyMode) {
    PanelRig rig;
    rig.shot.frame->SetVisible(false);
    const struct {
        bool focused, imageOnly, shownAfter;
        const char* what;
    } steps[] = {{false, false, true, "shows"},
                 {false, false, false, "hides"},
                 {true, false, false, "a focused edit box moves its focus instead"},
                 {false, true, false, "image-only keeps the picture alone"},
                 {false, false, true, "shows again"}};
    for (const auto& [focused, imageOnly, shownAfter, what] : steps) {
        rig.focused = focused;
        rig.actions.GetContext().imageOnly = imageOnly;
        rig.Run("User_Interface.TogglePanels");
        EXPECT_EQ(rig.Shown(), shownAfter) << what;
        EXPECT_EQ(rig.Wanted(), shownAfter) << what;
    }
    // P leaves image-only mode's picture alone too.
    rig.actions.GetContext().imageOnly = true;
    rig.Run("Property_Window.ToggleVisible");
    EXPECT_TRUE(rig.Shown());
}

TEST(PanelActions, ImageOnlyModeHidesThePanelAndLeavingItBringsItBack) {
    PanelRig rig;
    rig.shot.frame->SetVisible(true);
    rig.Run("User_Interface.ImageOnlyMode");
    EXPECT_FALSE(rig.Shown());
    rig.Run("User_Interface.ImageOnlyMode");
    EXPECT_TRUE(rig.Shown());
    EXPECT_TRUE(rig.Wanted());
}
