#include <gtest/gtest.h>

#include "WidgetHost.h"
#include "ui/widgets/DebugOutputWindow.h"
#include "ui/widgets/ListBox.h"

TEST(DebugOutputWindow, KeepsTheFifteenNewestTextsWithTheNewestSelected) {
    PixelHost host;
    auto* window = new CKvDebugOutputWindow(host.root.get(), {50, 50, 450, 350});
    EXPECT_FALSE(window->IsVisible());
    const CKvListBox& list = window->GetList();
    EXPECT_EQ(list.GetRect(), (CKvRect{10, 30, 390, 290}));
    for (int i = 1; i <= 16; ++i) window->AddLine(CKvString(("line " + std::to_string(i)).c_str()));
    ASSERT_EQ(list.GetRowCount(), 15u);
    EXPECT_STREQ(list.GetRowText(0)->GetText(), "line 2");  // the first went
    EXPECT_STREQ(list.GetRowText(14)->GetText(), "line 16");
    EXPECT_EQ(list.GetCurrentRow(), 14u);
    // The list follows the window's size, which stays at least 200 by 100.
    window->SetGeometry({50, 50, 150, 100}, true);
    EXPECT_EQ(window->GetRect().Width(), 200);
    EXPECT_EQ(list.GetRect(), (CKvRect{10, 30, 190, 90}));
    window->Clear();
    EXPECT_EQ(list.GetRowCount(), 0u);
}
