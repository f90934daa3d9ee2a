#include <gtest/gtest.h>

#include "WidgetHost.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/ScrollBar.h"

std::string DescribeDropDown(const CKvDropDownEvent& event) {
    static const char* const kinds[] = {"opened", "selected", "closed"};
    return std::string(kinds[static_cast<int>(event.kind)]) + ":" + std::to_string(event.index) + "/" +
           std::to_string(event.data);
}

namespace {

class DropDowns : public ::testing::Test {
protected:
    CKvDropDown* Make(const CKvRect& rect, int items, bool upward = false) {
        auto* dropDown = new CKvDropDown(&panel->GetChildren(), rect, true, upward, CKvString("drop"));
        for (int i = 0; i < items; ++i) dropDown->AddItem(CKvString(("Item " + std::to_string(i)).c_str()), 100 + i);
        return dropDown;
    }
    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
};

}  // namespace

TEST_F(DropDowns, ChoosingARowSelectsItAndReportsOpenAndClose) {
    panel->SetGeometry({0, 0, 400, 400}, true);
    CKvDropDown* dropDown = Make({10, 10, 110, 40}, 5);
    EXPECT_EQ(dropDown->GetRect(), (CKvRect{10, 10, 110, 31}));  // 21 high
    dropDown->SetReportOpenAndClose(true);
    host.Mouse(EMouseKind::LeftPress, 20, 20);
    host.root->RenderChildren(false);  // the next frame shows the list
    EXPECT_TRUE(dropDown->IsOpen());
    EXPECT_EQ(dropDown->GetList().GetRect(), (CKvRect{10, 31, 110, 31 + 5 * 17}));
    EXPECT_EQ(host.GetCapture(), &dropDown->GetList());
    host.Mouse(EMouseKind::LeftRelease, 20, 20);
    host.Mouse(EMouseKind::Move, 50, 31 + 2 * 17 + 5);  // the third row
    EXPECT_EQ(dropDown->GetHotIndex(), 2);
    host.Mouse(EMouseKind::LeftPress, 50, 31 + 2 * 17 + 5);
    EXPECT_FALSE(dropDown->IsOpen());
    EXPECT_EQ(dropDown->GetCurrentIndex(), 2);
    dropDown->Render(true);
    EXPECT_FALSE(dropDown->GetList().IsVisible());  // hidden by the next paint

    // A press outside closes it without a selection.
    host.Mouse(EMouseKind::LeftPress, 20, 20);
    host.root->RenderChildren(false);
    host.Mouse(EMouseKind::Move, 50, 31 + 4 * 17 + 5);
    host.Mouse(EMouseKind::LeftPress, 300, 300);
    EXPECT_EQ(dropDown->GetCurrentIndex(), 2);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"opened:0/100", "selected:2/102", "closed:2/102", "opened:2/102",
                                                       "closed:2/102"}));
}

TEST_F(DropDowns, WithoutOpenAndCloseOnlyTheSelectionIsReportedEvenWhenUnchanged) {
    CKvDropDown* dropDown = Make({10, 10, 110, 31}, 3);
    host.SetFocus(dropDown);
    host.Mouse(EMouseKind::LeftPress, 20, 20);
    host.Deliver(std::make_unique<CKvKeyEvent>(dropDown, EKeyCode::Down, 0, true, false, false, false));
    host.Deliver(std::make_unique<CKvKeyEvent>(dropDown, EKeyCode::Return, 0, true, false, false, false));
    EXPECT_EQ(dropDown->GetCurrentIndex(), 1);
    dropDown->SetCurrentIndex(1, true);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"selected:1/101", "selected:1/101"}));
}

TEST_F(DropDowns, TheListOpensWhereItFitsAndScrollsWhenItDoesNot) {
    host.view = {0, 0, 1920, 1000};
    panel->SetGeometry({0, 0, 400, 1000}, true);
    CKvDropDown* low = Make({10, 879, 110, 900}, 10);  // 100 pixels above the display's bottom
    low->PlacePopupList();
    EXPECT_EQ(low->GetList().GetRect(), (CKvRect{10, 879 - 170, 110, 879}));
    low->CloseList();

    CKvDropDown* top = Make({200, 0, 300, 21}, 100);
    top->PlacePopupList();
    host.root->RenderChildren(false);
    // 21 + 1700 reaches 721 past the bottom: (721 + 16) / 17 = 43 rows go, 57 stay.
    EXPECT_EQ(top->GetList().GetRect(), (CKvRect{200, 21, 300, 21 + 57 * 17}));
    CKvScrollBar& bar = top->GetList().GetScrollBar();
    EXPECT_TRUE(bar.IsVisible());
    EXPECT_EQ(bar.GetTotal(), 100u);
    EXPECT_EQ(bar.GetPage(), 57u);
    auto wheel = std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::Wheel, 250, 100);
    wheel->wheelDelta = 120;
    host.Deliver(std::move(wheel));
    EXPECT_EQ(bar.GetPosition(), 1u);
}

TEST_F(DropDowns, RemovingTheCurrentItemShowsTheEmptyDefault) {
    CKvDropDown* dropDown = Make({10, 10, 110, 31}, 4);
    dropDown->SetCurrentIndex(2, false);
    dropDown->RemoveItem(0);
    EXPECT_EQ(dropDown->GetCurrentIndex(), 1);
    EXPECT_EQ(dropDown->GetCurrentData(), 102u);
    dropDown->SetPlaceholder(CKvString("none"), 55);
    dropDown->RemoveItem(1);
    EXPECT_EQ(dropDown->GetCurrentIndex(), -1);
    EXPECT_EQ(dropDown->GetCurrentData(), 55u);  // nothing current: the placeholder's data
    dropDown->SetCurrentIndex(9, false);
    EXPECT_EQ(dropDown->GetCurrentData(), 55u);
    EXPECT_EQ(dropDown->GetItem(-1).text, "none");
    EXPECT_TRUE(dropDown->SelectByText(CKvString("Item 3"), false));
    EXPECT_EQ(dropDown->GetCurrentIndex(), 1);
    EXPECT_FALSE(dropDown->SelectByData(999, false));
    EXPECT_EQ(dropDown->InsertItem(CKvString("last"), 7, 50), 2);
}

// The toolbar sets the zoom's placeholder at every pass: set again as it stands, it paints nothing again.
TEST_F(DropDowns, APlaceholderSetAgainAsItStandsPaintsNothingAgain) {
    CKvDropDown* dropDown = Make({10, 10, 110, 31}, 2);
    dropDown->SetCurrentIndex(-1, false);
    dropDown->SetPlaceholder(CKvString("83%"), 0);
    host.root->RenderChildren(false);
    ASSERT_FALSE(dropDown->IsInvalid());
    const struct {
        const char* text;
        std::uintptr_t data;
        bool paints;
    } cases[] = {{"83%", 0, false}, {"84%", 0, true}, {"84%", 1, true}, {"84%", 1, false}};
    for (const auto& [text, data, paints] : cases) {
        dropDown->SetPlaceholder(CKvString(text), data);
        EXPECT_EQ(dropDown->IsInvalid(), paints) << text << " " << data;
        EXPECT_EQ(dropDown->GetItem(-1).text, text);
        host.root->RenderChildren(false);
    }
}

TEST_F(DropDowns, ItsTipStandsDownWhileTheListIsOpenAndComesBackAfter) {
    panel->SetGeometry({0, 0, 400, 400}, true);
    CKvDropDown* dropDown = Make({10, 10, 110, 40}, 3);
    dropDown->SetToolTip(CKvString("Zoom level"));
    dropDown->ClearToolTipChanged();
    const auto tip = [&] {
        const bool changed = dropDown->IsToolTipChanged();
        dropDown->ClearToolTipChanged();
        return std::string(changed ? "changed " : "") + dropDown->GetToolTip({20, 20}).Str();
    };
    // Chosen from the list, or closed by a press outside: the tip comes back each time.
    for (const CKvPoint press : {CKvPoint{50, 31 + 5}, CKvPoint{300, 300}}) {
        host.Mouse(EMouseKind::LeftPress, 20, 20);
        ASSERT_TRUE(dropDown->IsOpen());
        EXPECT_EQ(tip(), "changed ");
        host.root->RenderChildren(false);
        host.Mouse(EMouseKind::LeftRelease, 20, 20);
        host.Mouse(EMouseKind::LeftPress, press.x, press.y);
        EXPECT_FALSE(dropDown->IsOpen());
        EXPECT_EQ(tip(), "changed Zoom level");
    }
}

TEST_F(DropDowns, AListOpenWhenItsPanelIsHiddenOrTheDropDownDisabledIsClosed) {
    // Hiding takes the list's capture: left open, it would come back with the panel as a list that no press
    // outside closes.
    panel->SetGeometry({0, 0, 400, 400}, true);
    CKvDropDown* dropDown = Make({10, 10, 110, 31}, 3);
    dropDown->SetReportOpenAndClose(true);
    for (const bool hide : {true, false}) {
        panel->events.clear();
        host.Mouse(EMouseKind::LeftPress, 20, 20);
        host.root->RenderChildren(false);
        ASSERT_TRUE(dropDown->GetList().IsVisible());
        if (hide) {
            panel->SetVisible(false);
            panel->SetVisible(true);
        } else {
            dropDown->SetEnabled(false);
            dropDown->SetEnabled(true);
        }
        host.root->RenderChildren(false);
        EXPECT_FALSE(dropDown->IsOpen()) << hide;
        EXPECT_FALSE(dropDown->GetList().IsVisible()) << hide;
        EXPECT_EQ(host.GetCapture(), nullptr) << hide;
        host.Dispatch();
        EXPECT_EQ(panel->events, (std::vector<std::string>{"opened:0/100", "closed:0/100"})) << hide;
    }
}

TEST_F(DropDowns, ADropDownHiddenAsItsRowIsChosenTakesItsListAway) {
    // A drop-down that shows only while a choice is made hides on the choice, before the paint that would hide the
    // list it has just closed.
    panel->SetGeometry({0, 0, 400, 400}, true);
    CKvDropDown* dropDown = Make({10, 10, 110, 31}, 3);
    host.Mouse(EMouseKind::LeftPress, 20, 20);
    host.root->RenderChildren(false);
    host.Mouse(EMouseKind::Move, 50, 31 + 17 + 5);
    host.Mouse(EMouseKind::LeftPress, 50, 31 + 17 + 5);
    ASSERT_FALSE(dropDown->IsOpen());
    dropDown->SetVisible(false);
    host.root->RenderChildren(false);
    EXPECT_FALSE(dropDown->GetList().IsVisible());
    EXPECT_EQ(dropDown->GetCurrentIndex(), 1);
}

TEST_F(DropDowns, TheArrowsMoveTheHotRowInViewAndEscapeClosesWithoutChoosing) {
    host.view = {0, 0, 1920, 1000};
    panel->SetGeometry({0, 0, 400, 1000}, true);
    CKvDropDown* dropDown = Make({200, 0, 300, 21}, 100);  // 57 rows fit
    dropDown->SetReportOpenAndClose(true);
    const auto press = [&](std::uint32_t code) {
        host.Deliver(std::make_unique<CKvKeyEvent>(dropDown, code, 0, true, false, false, false));
    };
    host.Mouse(EMouseKind::LeftPress, 250, 10);
    host.root->RenderChildren(false);
    CKvScrollBar& bar = dropDown->GetList().GetScrollBar();
    press(EKeyCode::Up);  // already on the first row
    EXPECT_EQ(dropDown->GetHotIndex(), 0);
    for (int i = 0; i < 60; ++i) press(EKeyCode::Down);
    EXPECT_EQ(dropDown->GetHotIndex(), 60);
    EXPECT_EQ(bar.GetPosition(), 4u);  // the hot row is the last one shown
    for (int i = 0; i < 50; ++i) press(EKeyCode::Down);
    EXPECT_EQ(dropDown->GetHotIndex(), 99);
    for (int i = 0; i < 99; ++i) press(EKeyCode::Up);
    EXPECT_EQ(bar.GetPosition(), 0u);
    press(EKeyCode::Down);
    press(EKeyCode::Escape);
    EXPECT_FALSE(dropDown->IsOpen());
    EXPECT_NE(host.GetFocus(), dropDown);
    EXPECT_EQ(dropDown->GetCurrentIndex(), 0);
    press(EKeyCode::Down);  // closed: the arrows are not the drop-down's
    EXPECT_EQ(dropDown->GetHotIndex(), 1);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"opened:0/100", "closed:0/100"}));
}
