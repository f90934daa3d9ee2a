#include <gtest/gtest.h>

#include "WidgetHost.h"
#include "ui/core/WindowScrollBar.h"
#include "ui/widgets/ListBox.h"
#include "ui/widgets/QualityPanel.h"

namespace {

class Lists : public ::testing::Test {
protected:
    template <class T>
    T* Make(int rows, int height = 200) {
        auto* list = new T(&panel->GetChildren(), {10, 10, 210, 10 + height}, true, CKvString("list"));
        for (int i = 0; i < rows; ++i) list->AddRow(CKvString(("Row " + std::to_string(i)).c_str()), nullptr);
        host.SetFocus(list);
        return list;
    }
    void Key(std::uint32_t code) {
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), code, 0, true, false, false, false));
    }
    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
};

}  // namespace

TEST_F(Lists, PressesAndArrowKeysChooseTheCurrentRow) {
    auto* list = Make<CKvListBox>(3);
    Key(EKeyCode::Up);                              // up on row 0: nothing, but taken
    host.Mouse(EMouseKind::LeftPress, 50, 10 + 3);  // 3 pixels below the top: row 0, no change
    host.Mouse(EMouseKind::LeftPress, 50, 150);     // below the last row: the last row
    EXPECT_EQ(list->GetCurrentRow(), 2u);
    Key(EKeyCode::Down);  // down on the last row: nothing
    Key(EKeyCode::Up);
    list->SetCurrentRow(3, true);  // past the end: nothing
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"row:2", "row:1"}));
    EXPECT_TRUE(host.unhandledTypes.empty());
}

TEST_F(Lists, TheCurrentRowScrollsIntoView) {
    auto* list = Make<CKvListBox>(30);
    CKvWindowScrollBar* bar = list->GetVerticalScrollBar();
    ASSERT_TRUE(bar && bar->IsVisible());
    EXPECT_EQ(bar->GetTotal(), 30u * 17 + 8);
    list->SetCurrentRow(20, false);
    // The row's bottom plus 4 pixels meets the view's bottom: 17 × 20 + 25 − 200.
    EXPECT_EQ(bar->GetPosition(), 17u * 20 + 25 - 200);
    list->SetCurrentRow(0, false);
    EXPECT_EQ(bar->GetPosition(), 4u);  // the row at the top: y + 4
}

TEST_F(Lists, TenThousandRowsHoldPixelsOnlyForTheView) {
    auto* list = Make<CKvListBox>(10000);
    EXPECT_EQ(list->GetVerticalScrollBar()->GetTotal(), 10000u * 17 + 8);
    list->SetCurrentRow(9999, false);
    list->Render(true);
    EXPECT_LE(list->GetSurface()->GetBufferSize().height, 200) << "the view, not 170,008 rows of pixels";
    // The last row at the foot of the view, in the highlight: its top is 17 × 9999 + 4 in the content, which the
    // view shows from 17 × 9999 + 25 − 200; the background above it.
    EXPECT_EQ(PixelHost::PixelOf(*list, 170, 187), 0xFF646464u);
    EXPECT_NE(PixelHost::PixelOf(*list, 170, 170), 0xFF646464u);
    list->SetCurrentRow(0, false);  // back to the top: scrolling paints what comes into view
    list->Render(false);
    EXPECT_EQ(PixelHost::PixelOf(*list, 170, 8), 0xFF646464u);
    EXPECT_NE(PixelHost::PixelOf(*list, 170, 187), 0xFF646464u);
}

TEST_F(Lists, ACheckListTogglesByTheBoxAndBySpace) {
    auto* list = Make<CKvCheckListBox>(3);
    host.Mouse(EMouseKind::LeftPress, 10 + 10, 10 + 4 + 17 + 8);  // on row 1's box
    EXPECT_TRUE(list->IsRowChecked(1));
    EXPECT_EQ(list->GetCurrentRow(), 1u);
    host.Mouse(EMouseKind::LeftPress, 10 + 60, 10 + 4 + 8);  // row 0's text: current, not checked
    EXPECT_FALSE(list->IsRowChecked(0));
    Key(0x20);
    EXPECT_TRUE(list->IsRowChecked(0));
    EXPECT_FALSE(list->IsRowChecked(7));
}

TEST_F(Lists, PlayingIsNeverFinerThanPaused) {
    auto* quality = new CKvDynamicQualityPanel(&panel->GetChildren(), {0, 0, 260, 75}, true);
    EXPECT_EQ(quality->GetPlayingColumn(), 0);
    EXPECT_EQ(quality->GetPausedColumn(), 0);
    quality->SetResolution(1, 2, false);  // paused 1:4 pushes playing to 1:4
    EXPECT_EQ(quality->GetPlayingColumn(), 2);
    quality->SetResolution(0, 0, false);  // playing 1:1 pulls paused to 1:1
    EXPECT_EQ(quality->GetPausedColumn(), 0);
    quality->SetResolution(0, 1, false);
    quality->SetResolution(1, 3, false);  // paused 1:8 with playing 1:2: playing 1:8
    EXPECT_EQ(quality->GetPlayingColumn(), 3);

    host.Mouse(EMouseKind::LeftPress, 105, 35);  // the playing 1:1 cell
    host.Mouse(EMouseKind::LeftRelease, 105, 35);
    host.Dispatch();                               // the cell's message reaches the panel
    host.Mouse(EMouseKind::LeftRelease, 105, 35);  // now selected: nothing
    host.Dispatch();
    EXPECT_EQ(quality->GetPlayingColumn(), 0);
    EXPECT_EQ(quality->GetPausedColumn(), 0);
    EXPECT_EQ(panel->events, (std::vector<std::string>{"quality:11"}));
}
