#include <gtest/gtest.h>

#include "../widgets/Snapshot.h"
#include "../widgets/WidgetHost.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/WidgetCommon.h"

std::string DescribeMenuSelect(const CKvMenuSelectEvent& event) {
    static const char* const kinds[] = {"opened", "chosen", "closed"};
    std::string text = std::string(kinds[static_cast<int>(event.kind)]) + ":" + std::to_string(event.index);
    if (!event.label.IsEmpty()) text += ":" + event.label.Str();
    if (event.itemTarget) text += "*";
    return text;
}

namespace {

class PopupMenus : public ::testing::Test {
protected:
    void SetUp() override { panel->SetGeometry({0, 0, 1920, 1000}, true); }
    CKvPopupMenu* Make(int rows) {
        auto* menu = new CKvPopupMenu(&panel->GetChildren(), false, nullptr);
        for (int i = 0; i < rows; ++i)
            menu->InsertItem(CKvString(("Row " + std::to_string(i)).c_str()), &targets[i % 4], 0xFFFFFFFFu, false);
        return menu;
    }
    /// The middle of row `row` of an open list.
    static int RowY(const CKvPopupMenu& menu, int row) { return menu.GetList().GetRect().top + 5 + 17 * row + 8; }

    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
    int targets[4] = {};
};

}  // namespace

TEST_F(PopupMenus, OpensBelowThePointOrFlipsAboveWhenTheRoomBelowIsShort) {
    host.view = {0, 0, 1920, 1000};
    const struct {
        int rows;
        CKvRect list;
    } cases[] = {
        {3, {40, 900, 40 + 0, 961}},   // 3 × 17 + 10 fits in the 100 pixels below
        {10, {40, 730, 40 + 0, 900}},  // 180 do not, and above is larger: flipped, 170 high
    };
    for (const auto& [rows, expected] : cases) {
        CKvPopupMenu* menu = Make(rows);
        menu->PopupAt({40, 900});
        const CKvRect& list = menu->GetList().GetRect();
        EXPECT_EQ(list.top, expected.top) << rows;
        EXPECT_EQ(list.bottom, expected.bottom) << rows;
        EXPECT_EQ(list.Width(), menu->GetMenuWidth());
        EXPECT_TRUE(menu->GetList().IsVisible());
        EXPECT_EQ(host.GetCapture(), &menu->GetList());
        host.Mouse(EMouseKind::LeftPress, 1800, 10);  // outside: closes, rows deleted
        EXPECT_FALSE(menu->GetList().IsVisible());
        EXPECT_EQ(menu->GetItemCount(), 0);
        EXPECT_EQ(host.GetCapture(), nullptr);
    }
}

TEST_F(PopupMenus, AnUpwardMenuOpensAboveItsAnchorUnlessTheTopIsShort) {
    host.view = {0, 0, 1920, 1000};
    const struct {
        int anchorTop;
        int top, bottom;
    } cases[] = {
        {500, 500 - 85 - 10, 500},  // 5 rows and the margins above the anchor
        {20, 41, 41 + 85},          // no room above: below the 21-pixel anchor, without the margins
    };
    for (const auto& [anchorTop, top, bottom] : cases) {
        auto* menu = new CKvPopupMenu(&panel->GetChildren(), true, nullptr);
        for (int i = 0; i < 5; ++i) menu->InsertItem(CKvString("Row"), nullptr, CKvPopupMenu::kAppend, false);
        menu->SetGeometry({300, anchorTop, 400, anchorTop + 21}, true);
        menu->Arrange();
        EXPECT_EQ(menu->GetList().GetRect().top, top) << anchorTop;
        EXPECT_EQ(menu->GetList().GetRect().bottom, bottom) << anchorTop;
        delete menu;
    }
}

TEST_F(PopupMenus, AClickOnARowReportsItAndClosesTheMenu) {
    CKvPopupMenu* menu = Make(4);
    menu->SetNotifyOpenClose(true);
    menu->PopupAt({100, 100});
    const int top = menu->GetList().GetRect().top;
    host.Mouse(EMouseKind::Move, 120, top + 5);  // the margin: no row
    EXPECT_EQ(menu->GetHoverRow(), -1);
    host.Mouse(EMouseKind::Move, 120, RowY(*menu, 2));
    EXPECT_EQ(menu->GetHoverRow(), 2);
    host.Mouse(EMouseKind::Move, 1500, RowY(*menu, 3));  // outside: nothing changes
    EXPECT_EQ(menu->GetHoverRow(), 2);
    host.Mouse(EMouseKind::LeftPress, 120, RowY(*menu, 2));
    EXPECT_FALSE(menu->GetList().IsVisible());
    EXPECT_EQ(menu->GetItemCount(), 0);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"opened:-1", "chosen:2:Row 2*", "closed:-1"}));
}

TEST_F(PopupMenus, SeparatorsDisabledRowsAndSubmenuRowsKeepTheMenuOpen) {
    CKvPopupMenu* menu = Make(2);
    menu->InsertSeparator(1);
    menu->InsertItem(CKvString("Off"), nullptr, 3, true);
    auto more = std::make_unique<CKvMenuItem>();
    more->label = CKvString("More");
    more->opensSubmenu = true;
    menu->InsertItemObject(std::move(more), 1000, false);  // rows: Row 0, -, Row 1, Off, More
    ASSERT_EQ(menu->GetItemCount(), 5);
    menu->PopupAt({100, 100});
    for (int row : {1, 3}) {
        host.Mouse(EMouseKind::Move, 120, RowY(*menu, row));
        host.Mouse(EMouseKind::LeftPress, 120, RowY(*menu, row));
        EXPECT_TRUE(menu->GetList().IsVisible()) << row;
    }
    host.Mouse(EMouseKind::Move, 120, RowY(*menu, 4));
    host.Mouse(EMouseKind::LeftPress, 120, RowY(*menu, 4));
    EXPECT_TRUE(menu->GetList().IsVisible());
    EXPECT_EQ(menu->GetItemCount(), 5);
    EXPECT_EQ(menu->GetCurrentRow(), 4);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"chosen:4:More"}));
}

TEST_F(PopupMenus, APressBeforeAnyRowIsHoveredReportsNoRowAndEscapeCloses) {
    CKvPopupMenu* menu = Make(3);
    menu->PopupAt({100, 100});
    host.Mouse(EMouseKind::LeftPress, 120, RowY(*menu, 0));
    EXPECT_FALSE(menu->GetList().IsVisible());
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"chosen:-1"}));

    Make(3);
    CKvPopupMenu* second = Make(3);
    second->PopupAt({300, 100});
    host.Deliver(std::make_unique<CKvKeyEvent>(nullptr, 'A', u'a', true, false, false, false));
    EXPECT_TRUE(second->GetList().IsVisible());  // other keys pass through
    host.Deliver(std::make_unique<CKvKeyEvent>(nullptr, EKeyCode::Escape, 0, true, false, false, false));
    EXPECT_FALSE(second->GetList().IsVisible());
    EXPECT_EQ(second->GetItemCount(), 0);
    EXPECT_EQ(second->GetCurrentRow(), -1);
}

TEST_F(PopupMenus, AListTooLongForTheDisplayIsCutByWholeRowsAndScrolls) {
    host.view = {0, 0, 1920, 1000};
    CKvPopupMenu* menu = Make(100);
    menu->PopupAt({10, 21});
    // 21 + 1710 reaches 731 past the bottom: (731 + 16) / 17 = 43 rows go, 57 stay.
    EXPECT_EQ(menu->GetList().GetRect(), (CKvRect{10, 21, 10 + menu->GetMenuWidth(), 21 + 1710 - 43 * 17}));
    CKvScrollBar& bar = menu->GetList().GetScrollBar();
    EXPECT_TRUE(bar.IsVisible());
    EXPECT_EQ(bar.GetTotal(), 100u);
    EXPECT_EQ(bar.GetPage(), 57u);
    auto wheel = std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::Wheel, 30, 100);
    wheel->wheelDelta = 120;
    host.Deliver(std::move(wheel));
    EXPECT_EQ(bar.GetPosition(), 1u);
    host.Mouse(EMouseKind::Move, 30, 21 + 5 + 8);
    EXPECT_EQ(menu->GetHoverRow(), 1);  // the first row shown
    menu->SetCurrentRow(80, false);
    menu->GetList().ScrollToCurrent();
    EXPECT_EQ(bar.GetPosition(), 80u - 57u + 1u);
}

TEST_F(PopupMenus, InsertsClampAndTheWidthOnlyGrows) {
    CKvPopupMenu* menu = Make(2);
    EXPECT_EQ(menu->InsertItem(CKvString("A much longer label than the others"), nullptr, 1000, false), 2u);
    const int wide = menu->GetMenuWidth();
    EXPECT_GT(wide, 30 + 150);
    menu->Clear();
    menu->InsertItem(CKvString("x"), nullptr, 0, false);
    EXPECT_EQ(menu->GetMenuWidth(), wide);
    menu->InsertItem(CKvString("y"), nullptr, 0, false);
    menu->SetCurrentRow(1, false);
    menu->RemoveItem(0);
    EXPECT_EQ(menu->GetCurrentRow(), 0);
    menu->RemoveItem(0);
    EXPECT_EQ(menu->GetCurrentRow(), -1);
    EXPECT_TRUE(menu->GetItem(5).label.IsEmpty());
}

TEST_F(PopupMenus, PaintsRowsHoverSeparatorAndFrame) {
    ASSERT_TRUE(host.bundleLoaded);
    CKvPopupMenu* menu = Make(3);
    menu->InsertSeparator(1);
    menu->InsertItem(CKvString("Disabled"), nullptr, 1000, true);
    menu->SetIcon(CKvString("Row 0"), WidgetImage("ArrowRight"));
    menu->PopupAt({100, 100});
    host.Mouse(EMouseKind::Move, 120, RowY(*menu, 2));
    host.root->RenderChildren(true);
    const CKvPopupMenuList& list = menu->GetList();
    const int w = list.Width();
    EXPECT_EQ(PixelHost::PixelOf(list, 0, 0), 0xFF646464u);                   // frame
    EXPECT_EQ(PixelHost::PixelOf(list, w - 3, 5 + 17 * 0 + 1), 0xFF1E1E1Eu);  // plain row
    EXPECT_EQ(PixelHost::PixelOf(list, w - 6, 5 + 17 * 2 + 1), 0xFFA5A5A5u);  // hover row
    EXPECT_EQ(PixelHost::PixelOf(list, 4, 5 + 17 * 2 + 1), 0xFF1E1E1Eu);      // outside the hover fill
    EXPECT_EQ(PixelHost::PixelOf(list, 10, 5 + 17 * 1 + 8), 0xFF7D7D7Du);     // separator
    EXPECT_EQ(PixelHost::PixelOf(list, 6, 5 + 17 * 1 + 8), 0xFF1E1E1Eu);
    // The icon of the first row lies at (7, 8): some pixel of it is brighter than the background.
    bool iconDrawn = false;
    for (int y = 8; y < 19; ++y)
        for (int x = 7; x < 18; ++x) iconDrawn |= (PixelHost::PixelOf(list, x, y) & 0xFF) > 0x80;
    EXPECT_TRUE(iconDrawn);
    EXPECT_TRUE(SaveSnapshot("popup-menu", {90, 90, 100 + w + 10, list.GetRect().bottom + 10}, {&list}));
}
