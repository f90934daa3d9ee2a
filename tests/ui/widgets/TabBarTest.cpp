#include <gtest/gtest.h>

#include "Snapshot.h"
#include "WidgetHost.h"
#include "ui/core/DragPayload.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/TabBar.h"
#include "ui/widgets/TabbedDialog.h"

std::string DescribeTabChanged(const CKvTabChangedEvent& event) {
    return std::string(event.tabBar ? "tab:" : "page:") + std::to_string(event.index);
}

namespace {

/// A bar that counts its hooks and can offer a title for the add button.
struct CountingBar : CKvTabBar {
    CountingBar(CKvWindowContainer* parent, const CKvRect& rect, const CKvTabBarOptions& options)
        : CKvTabBar(parent, rect, options) {}
    void GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) override {
        (void)data;
        (void)index;
        title = newTitle;
    }
    void OnTabAdded() override { ++added; }
    void OnCurrentTabChanged() override { ++changes; }
    CKvString newTitle;
    int added = 0;
    int changes = 0;
};

struct TabDrag : CKvDragPayload {
    TabDrag() { AddTypeId<TabDrag>(); }
};

class TabBars : public ::testing::Test {
protected:
    /// Tabs that all lay out 100 pixels wide (the current one 124).
    CountingBar* MakeFixed(int tabs, int width, bool withButtons = false) {
        auto* bar = new CountingBar(host.root.get(), {0, 0, width, 30},
                                    {.withButtons = withButtons,
                                     .minimumTabWidth = 100,
                                     .maximumTabWidth = 100,
                                     .acceptedDragType = CKvRunTimeTypeInfo::TypeIdOf<TabDrag>()});
        for (int i = 0; i < tabs; ++i)
            bar->InsertTab(CKvString(("T" + std::to_string(i)).c_str()), nullptr, CKvTabBar::kAppend);
        return bar;
    }
    static CKvRect Rect(const CKvTabBar& bar, int index) { return bar.GetTab(static_cast<std::uint32_t>(index))->rect; }

    PixelHost host;
};

}  // namespace

TEST_F(TabBars, InsertingBeforeTheCurrentTabMovesItAlong) {
    CountingBar* bar = MakeFixed(1, 400);
    EXPECT_EQ(bar->InsertTab(CKvString("first"), nullptr, 0), 0u);
    EXPECT_EQ(bar->GetCurrentTab(), 1u);
    EXPECT_EQ(bar->InsertTab(CKvString("last"), nullptr, CKvTabBar::kAppend), 2u);
    EXPECT_EQ(bar->GetCurrentTab(), 1u);
    EXPECT_EQ(bar->InsertTab(CKvString("far"), nullptr, 99), 3u);
    auto* empty = MakeFixed(0, 400);
    empty->InsertTab(CKvString("only"), nullptr, 0);
    EXPECT_EQ(empty->GetCurrentTab(), 0u);  // a single tab does not move the index
    EXPECT_EQ(bar->GetTabTitle(9).Str(), "");
    EXPECT_EQ(bar->GetTabData(9), nullptr);
}

TEST_F(TabBars, TabsThatDoNotFitScrollBehindArrowsThatSelectTheirNeighbours) {
    CountingBar* bar = MakeFixed(10, 350);
    bar->Render(true);
    // 124 + 100 + 100 and the right arrow: the 5 pixels left are spread, 1 to each tab.
    EXPECT_EQ(Rect(*bar, 0), (CKvRect{0, 4, 125, 25}));
    EXPECT_EQ(Rect(*bar, 1), (CKvRect{125, 4, 226, 25}));
    EXPECT_EQ(Rect(*bar, 2), (CKvRect{226, 4, 327, 25}));
    EXPECT_EQ(Rect(*bar, 3), (CKvRect{327, 4, 348, 25}));  // the right arrow
    EXPECT_EQ(Rect(*bar, 4), (CKvRect{}));
    host.Mouse(EMouseKind::LeftPress, 335, 10);
    EXPECT_EQ(bar->GetCurrentTab(), 3u);
    EXPECT_EQ(bar->changes, 1);
    bar->Render(true);
    // Now tab 3 is the last shown, after a left arrow and tab 2; 84 pixels are spread, 42 to each.
    EXPECT_EQ(bar->GetFirstShown(), 2u);
    EXPECT_EQ(bar->GetEndShown(), 4u);
    EXPECT_EQ(Rect(*bar, 1), (CKvRect{0, 4, 21, 25}));
    EXPECT_EQ(Rect(*bar, 2), (CKvRect{21, 4, 163, 25}));
    EXPECT_EQ(Rect(*bar, 3), (CKvRect{163, 4, 329, 25}));
    EXPECT_EQ(Rect(*bar, 4), (CKvRect{329, 4, 350, 25}));
    EXPECT_EQ(Rect(*bar, 0), (CKvRect{}));
    host.Mouse(EMouseKind::LeftPress, 10, 10);  // the left arrow
    EXPECT_EQ(bar->GetCurrentTab(), 1u);
    EXPECT_TRUE(SaveSnapshot("tab-bar-scrolled", {0, 0, 350, 30}, {bar}));
}

TEST_F(TabBars, HiddenAndDisabledTabs) {
    CountingBar* bar = MakeFixed(4, 600);
    bar->SetTabToolTip(1, CKvString("second"));
    bar->SetTabToolTip(2, CKvString("third"));
    bar->SetCurrentTab(2, false);
    bar->SetTabVisible(2, false);  // still shown: it is current
    bar->Render(true);
    EXPECT_NE(Rect(*bar, 2), (CKvRect{}));
    EXPECT_EQ(bar->GetToolTip({Rect(*bar, 1).left + 5, 10}).Str(), "second");
    bar->SetTabVisible(2, true);
    bar->SetTabEnabled(1, false);
    EXPECT_EQ(bar->GetToolTip({Rect(*bar, 1).left + 5, 10}).Str(), "");
    host.Mouse(EMouseKind::LeftPress, Rect(*bar, 1).left + 5, 10);
    EXPECT_EQ(bar->GetCurrentTab(), 2u);
    bar->SetCurrentTab(0, false);
    bar->SetTabVisible(2, false);
    bar->Render(true);
    EXPECT_EQ(Rect(*bar, 3).left, Rect(*bar, 1).right);  // the hidden tab takes no room
}

TEST_F(TabBars, TheButtonsAddAndRemoveTabs) {
    CountingBar* bar = MakeFixed(1, 600, true);
    CKvTabBarButton* add = bar->GetAddButton();
    CKvTabBarButton* remove = bar->GetRemoveButton();
    ASSERT_TRUE(add && remove);
    EXPECT_FALSE(remove->IsEnabled());
    remove->OnClick();  // one tab: nothing
    EXPECT_EQ(bar->GetTabCount(), 1u);
    add->OnClick();  // no title offered: nothing added, but told
    EXPECT_EQ(bar->GetTabCount(), 1u);
    EXPECT_EQ(bar->added, 1);
    bar->newTitle = CKvString("new");
    add->OnClick();
    EXPECT_EQ(bar->GetTabCount(), 2u);
    EXPECT_EQ(bar->GetCurrentTab(), 1u);
    EXPECT_EQ(bar->GetTabTitle(1).Str(), "new");
    EXPECT_TRUE(remove->IsEnabled());
    const int before = bar->changes;
    remove->OnClick();
    EXPECT_EQ(bar->GetTabCount(), 1u);
    EXPECT_EQ(bar->GetCurrentTab(), 0u);
    EXPECT_GT(bar->changes, before);
    // The last tab removed in code: the index stays, nobody is told.
    const int changes = bar->changes;
    bar->RemoveTab(0);
    EXPECT_EQ(bar->GetCurrentTab(), 0u);
    EXPECT_EQ(bar->changes, changes);

    CountingBar* narrow = MakeFixed(3, 25, true);
    narrow->Render(true);
    EXPECT_FALSE(narrow->GetAddButton()->IsVisible());
    EXPECT_FALSE(narrow->GetRemoveButton()->IsVisible());
    EXPECT_EQ(Rect(*narrow, 0), (CKvRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN}));  // never laid out
}

TEST_F(TabBars, ADragOfTheAcceptedKindSwitchesTabsAndTheOwnerAnswers) {
    struct Owner : CKvWindow {
        explicit Owner(CKvWindowContainer* parent)
            : CKvWindow(parent, {0, 0, 600, 100}, {.visible = true, .noSurface = true}, CKvString()) {}
        std::int32_t QueryDrop(CKvDragPayload*, const CKvPoint&, const CKvPoint&, std::uint32_t) override {
            return EDropKind::Copy;
        }
    };
    auto* owner = new Owner(host.root.get());
    auto* bar = new CKvTabBar(&owner->GetChildren(), {0, 0, 600, 30},
                              {.acceptedDragType = CKvRunTimeTypeInfo::TypeIdOf<TabDrag>()});
    for (const char* title : {"Grade", "Mask", "Notes"}) bar->InsertTab(CKvString(title), nullptr, CKvTabBar::kAppend);
    bar->Render(true);
    TabDrag drag;
    CKvDragPayload other;
    const CKvPoint overNotes{Rect(*bar, 2).left + 3, 10};
    EXPECT_EQ(bar->QueryDrop(&other, overNotes, {}, 0), EDropKind::Copy);
    EXPECT_EQ(bar->GetCurrentTab(), 0u);
    EXPECT_EQ(bar->QueryDrop(&drag, overNotes, {}, 0), EDropKind::Copy);
    EXPECT_EQ(bar->GetCurrentTab(), 2u);
    bar->Render(true);
    EXPECT_TRUE(SaveSnapshot("tab-bar", {0, 0, 600, 30}, {bar}));
}

TEST_F(TabBars, ANotifyingBarPostsTheNewTabAndItsData) {
    EventLog* panel = new EventLog(host.root.get());
    int pages[2] = {};
    auto* bar = new CKvNotifyingTabBar(&panel->GetChildren(), {0, 0, 400, 30}, {}, nullptr);
    bar->InsertTab(CKvString("A"), &pages[0], CKvTabBar::kAppend);
    bar->InsertTab(CKvString("B"), &pages[1], CKvTabBar::kAppend);
    EXPECT_TRUE(bar->SelectTabByData(&pages[1], true));
    EXPECT_FALSE(bar->SelectTabByData(nullptr, true));
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"tab:1"}));
}

// The tabbed dialog and its page list.

namespace {

class TabbedDialogs : public ::testing::Test {
protected:
    CKvTabbedDialog* Make(bool pageList, int width, int pages, std::int32_t buttonWidth = 0) {
        auto* dialog =
            new CKvTabbedDialog(&panel->GetChildren(), {0, 0, width, 300}, true, pageList, nullptr, buttonWidth);
        for (int i = 0; i < pages; ++i) {
            auto* page = new CKvWindow(&dialog->GetChildren(), {}, {.visible = false, .noSurface = true},
                                       CKvString(("page" + std::to_string(i)).c_str()));
            dialog->AddPage(CKvString(("Page " + std::to_string(i)).c_str()), page);
        }
        return dialog;
    }
    static std::string Shown(const CKvTabbedDialog& dialog) {
        std::string shown;
        for (std::uint32_t i = 0; i < dialog.GetPageCount(); ++i) shown += dialog.GetPage(i)->IsVisible() ? "1" : "0";
        return shown;
    }

    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
};

}  // namespace

TEST_F(TabbedDialogs, OnlyTheFirstPageShowsAndAClickedTabIsReportedOnce) {
    CKvTabbedDialog* dialog = Make(false, 600, 3);
    EXPECT_EQ(Shown(*dialog), "100");
    EXPECT_EQ(dialog->GetPage(2)->GetRect(), (CKvRect{0, 30, 600, 300}));
    dialog->GetTabBar()->Render(true);
    const CKvRect third = dialog->GetTabBar()->GetTab(2)->rect;
    host.Mouse(EMouseKind::LeftPress, third.left + 5, 6 + 10);
    host.Dispatch();  // the bar's change reaches the dialog, which reports it
    EXPECT_EQ(Shown(*dialog), "001");
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"tab:2"}));
    EXPECT_TRUE(SaveSnapshot("tabbed-dialog", {0, 0, 600, 40}, {dialog->GetTabBar()}));
}

TEST_F(TabbedDialogs, CtrlTabAndShiftCtrlTabWrapAround) {
    for (bool pageList : {false, true}) {
        CKvTabbedDialog* dialog = Make(pageList, 600, 3);
        auto* field = new CKvWindow(&dialog->GetPage(0)->GetChildren(), {0, 0, 10, 10},
                                    {.visible = true, .noSurface = true}, CKvString());
        const auto key = [&](bool shift) {
            host.Deliver(std::make_unique<CKvKeyEvent>(field, EKeyCode::Tab, 0, true, shift, true, false));
            host.Deliver(std::make_unique<CKvKeyEvent>(field, EKeyCode::Tab, 0, false, shift, true, false));
        };
        key(true);  // previous of the first: the last
        EXPECT_EQ(dialog->GetCurrentIndex(), 2u) << pageList;
        EXPECT_EQ(Shown(*dialog), "001") << pageList;
        key(false);  // next of the last: the first
        EXPECT_EQ(dialog->GetCurrentIndex(), 0u) << pageList;
        key(false);
        EXPECT_EQ(dialog->GetCurrentIndex(), 1u) << pageList;
        // Keys aimed elsewhere are left alone.
        host.Deliver(std::make_unique<CKvKeyEvent>(panel, EKeyCode::Tab, 0, true, false, true, false));
        EXPECT_EQ(dialog->GetCurrentIndex(), 1u) << pageList;
        delete dialog;
    }
}

TEST_F(TabbedDialogs, PageListButtonsShareTheWidthOrKeepTheirOwnCentred) {
    const struct {
        int width;
        CKvRect strip;
    } cases[] = {{800, {120, 5, 680, 26}}, {500, {0, 5, 500, 26}}};
    for (const auto& [width, strip] : cases) {
        CKvTabbedDialog* dialog = Make(true, width, 4, 140);
        EXPECT_EQ(dialog->GetPageList()->GetRect(), strip) << width;
        EXPECT_EQ(dialog->GetPage(3)->GetName().Str(), "page3");
        delete dialog;
    }
    auto* list = new CKvPageList(&panel->GetChildren(), {0, 0, 100, 21}, true, CKvString(), nullptr);
    int pages[3] = {};
    for (int& page : pages) list->AddPage(CKvString("x"), reinterpret_cast<CKvWindow*>(&page), CKvPageList::kAppend);
    EXPECT_EQ(list->GetButton(0)->GetRect(), (CKvRect{0, 0, 34, 21}));
    EXPECT_EQ(list->GetButton(1)->GetRect(), (CKvRect{34, 0, 67, 21}));
    EXPECT_EQ(list->GetButton(2)->GetRect(), (CKvRect{67, 0, 100, 21}));
    EXPECT_TRUE(list->GetButton(0)->IsChecked());
    // A click on a button makes its page current and reports it; the marks follow.
    host.Mouse(EMouseKind::LeftPress, 50, 10);
    host.Mouse(EMouseKind::LeftRelease, 50, 10);
    host.Dispatch();
    EXPECT_EQ(list->GetCurrentPage(), 1u);
    EXPECT_FALSE(list->GetButton(0)->IsChecked());
    EXPECT_TRUE(list->GetButton(1)->IsChecked());
    host.Mouse(EMouseKind::LeftPress, 50, 10);  // the current one again: it stays checked
    host.Mouse(EMouseKind::LeftRelease, 50, 10);
    host.Dispatch();
    EXPECT_TRUE(list->GetButton(1)->IsChecked());
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"page:1"}));
    list->RemovePage(1);  // the current one: the next takes its place and is reported
    host.Dispatch();
    EXPECT_EQ(list->GetCurrentPage(), 1u);
    EXPECT_EQ(panel->events.back(), "page:1");
}

TEST_F(TabBars, ARenamingBarEditsTheCurrentTitleInPlace) {
    struct Renaming : CKvRenameTabBar {
        using CKvRenameTabBar::CKvRenameTabBar;
        bool ValidateTabTitle(const CKvString& text) override { return !text.IsEmpty(); }
        void OnTabTitleChanged() override { ++renamed; }
        int renamed = 0;
    };
    auto* bar = new Renaming(host.root.get(), {0, 0, 500, 30}, {});
    bar->InsertTab(CKvString("Reel 1"), nullptr, CKvTabBar::kAppend);
    bar->InsertTab(CKvString("Reel 2"), nullptr, CKvTabBar::kAppend);
    bar->SetCurrentTab(1, true);
    EXPECT_EQ(bar->GetEditBox().GetText().Str(), "Reel 2");
    bar->Render(true);
    const CKvRect tab = bar->GetTab(1)->rect;
    EXPECT_EQ(bar->GetEditBox().GetRect(), (CKvRect{tab.left + 4, tab.top + 4, tab.right - 4, tab.top + 25}));
    EXPECT_TRUE(bar->GetEditBox().IsVisible());
    bar->GetEditBox().Render(true);
    EXPECT_TRUE(SaveSnapshot("tab-bar-rename", {0, 0, 500, 30}, {bar, &bar->GetEditBox()}));
    host.SetFocus(&bar->GetEditBox());
    bar->GetEditBox().SelectAll();
    for (char c : std::string("Grade")) {
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), static_cast<std::uint32_t>(c), c, true, false,
                                                   false, false));
    }
    host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), EKeyCode::Return, 0, true, false, false, false));
    host.Dispatch();  // the box's commit reaches the bar
    EXPECT_EQ(bar->GetTabTitle(1).Str(), "Grade");
    EXPECT_EQ(bar->renamed, 1);
}
