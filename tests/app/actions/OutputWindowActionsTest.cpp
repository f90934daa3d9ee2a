#include <gtest/gtest.h>

#include "app/actions/ActionSet.h"
#include "core/CommandMessage.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/DebugOutputWindow.h"
#include "ui/widgets/ListBox.h"

TEST(ScriptActions, ShowHideAndFillTheDebugOutputWindow) {
    PixelHost host;
    auto* window = new CKvDebugOutputWindow(host.root.get(), {0, 0, 400, 300});
    CKvActionSet actions;
    const auto run = [&actions](const char* name, const char* parameter = "") {
        actions.Find(CKvString(name))->Execute(CKvCommandMessage(CKvString(name), CKvString(parameter)));
    };
    run("Python.OutputText", "before the window is known");  // nothing happens without it
    actions.GetContext().outputWindow = window;
    run("Python.ShowOutputWindow");
    EXPECT_TRUE(window->IsVisible());
    run("Python.ToggleOutputWindow");
    EXPECT_FALSE(window->IsVisible());
    run("Python.ToggleOutputWindow");
    run("Python.HideOutputWindow");
    EXPECT_FALSE(window->IsVisible());
    for (int i = 0; i < 16; ++i) run("Python.OutputText", std::to_string(i).c_str());
    run("Python.OutputText", "");  // an empty text adds no line
    ASSERT_EQ(window->GetList().GetRowCount(), 15u);
    EXPECT_STREQ(window->GetList().GetRowText(14)->GetText(), "15");
    run("Python.LoadToolbar", "custom.kvui");
    run("Python.ClearOutputWindow");
    EXPECT_EQ(window->GetList().GetRowCount(), 0u);
}

TEST(ScriptActions, SurviveGarbageParametersWithTheWindow) {
    PixelHost host;
    auto* window = new CKvDebugOutputWindow(host.root.get(), {0, 0, 400, 300});
    CKvActionSet actions;
    actions.GetContext().outputWindow = window;
    const std::string huge(100000, 'x');
    for (const char* name : {"Python.ShowOutputWindow", "Python.HideOutputWindow", "Python.ToggleOutputWindow",
                             "Python.OutputText", "Python.ClearOutputWindow", "Python.LoadToolbar",
                             "Copy_Grade.ToggleBeforeAfter", "Base_Shader.NextSecondary"})
        for (const CKvString& parameter : {CKvString("garbage|\"<>&"), CKvString(huge.c_str()), CKvString("nan")})
            actions.Find(CKvString(name))->Execute(CKvCommandMessage(CKvString(name), parameter));
    EXPECT_LE(window->GetList().GetRowCount(), CKvDebugOutputWindow::kMaxLines);
}
