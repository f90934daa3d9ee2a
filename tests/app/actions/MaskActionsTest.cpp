// The Masks actions on the Mask tab's editor, which stands on its page above the masks browser.
#include <gtest/gtest.h>

#include "app/actions/ActionSet.h"
#include "core/CommandMessage.h"
#include "core/undo/UndoManager.h"
#include "grading/Mask.h"
#include "panels/editors/MaskEditor.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"

TEST(MaskActions, APresetShowsTheMaskTabAndShapesTheShotsMaskInOneUndoStep) {
    CKvUndoManager::Instance().Enable(CKvString("start"));
    {
        SelectedShotRig shot({0, 0, 1400, 320});
        CKvActionSet actions;
        actions.GetContext().gradingPanel = shot.frame;
        CKvMaskEditor* editor = shot.frame->GetMaskEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->GetMask(), nullptr);
        ASSERT_TRUE(editor->GetMask()->IsEmpty());
        const std::int32_t steps = CKvUndoManager::Instance().GetEntryCount();

        const CKvString name("Masks.Circle");
        actions.Find(name)->Execute(CKvCommandMessage(name, ""));
        EXPECT_EQ(shot.frame->GetCurrentTab(), EKvGradingTab::Mask);
        EXPECT_FALSE(editor->GetMask()->IsEmpty());
        EXPECT_EQ(CKvUndoManager::Instance().GetEntryCount(), steps + 1);
    }
    CKvUndoManager::Instance().Disable();
}
