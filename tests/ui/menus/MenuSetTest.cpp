#include <gtest/gtest.h>

#include "../widgets/Snapshot.h"
#include "../widgets/WidgetHost.h"
#include "ui/menus/MenuSet.h"
#include "ui/menus/PopupSubMenu.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

const char* const kExample = R"(<KorvexMENU>
  <RootMenu>Main</RootMenu>
  <Menu>
    <Name>Main</Name>
    <Command><Label>Open</Label><Exec>OpenFile</Exec></Command>
    <Separator></Separator>
    <Command><Label>More</Label><Exec>SubMenu.More</Exec></Command>
  </Menu>
  <Menu>
    <Name>More</Name>
    <Command><Label>Close</Label><Exec>CloseFile</Exec><Tooltip>Closes the file</Tooltip></Command>
    <Command><Label>Deeper</Label><Exec>submenu.Deep</Exec></Command>
  </Menu>
  <Menu>
    <Name>Deep</Name>
    <Command><Label>Bottom</Label><Exec>Bottom</Exec><Icon>Padlock</Icon></Command>
  </Menu>
</KorvexMENU>
)";

std::vector<std::string> Rows(const CKvPopupMenu& menu) {
    std::vector<std::string> rows;
    for (int i = 0; i < menu.GetItemCount(); ++i)
        rows.push_back(menu.GetItem(i).separator ? "-" : menu.GetItem(i).label.Str());
    return rows;
}

class MenuSets : public ::testing::Test {
protected:
    bool Read(const std::string& text) {
        host.folder.WriteFile("menu.xml", text);
        return set.ReadFile(CKvString(host.folder.File("menu.xml").c_str()));
    }
    /// A row of the open list, in display coordinates.
    void Click(CKvPopupMenu& menu, int row) {
        const CKvPoint at = menu.GetList().GetAbsolutePosition();
        host.Mouse(EMouseKind::Move, at.x + 10, at.y + 5 + 17 * row + 8);
        host.Mouse(EMouseKind::LeftPress, at.x + 10, at.y + 5 + 17 * row + 8);
    }

    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
    CKvMenuSet set;
};

}  // namespace

TEST_F(MenuSets, AFileShowsItsRootMenuAndSubmenusOpenAndCloseInPlace) {
    ASSERT_TRUE(Read(kExample));
    EXPECT_EQ(set.GetRootMenuName().Str(), "Main");
    panel->SetGeometry({50, 40, 850, 640}, true);
    auto* menu = new CKvPopupSubMenu(&panel->GetChildren(), &set, false, nullptr);
    ASSERT_TRUE(menu->Show({150, 140}, CKvString()));
    EXPECT_EQ(menu->GetRect().left, 100);  // display point less the panel's position
    EXPECT_EQ(menu->GetList().GetRect().top, 100);
    EXPECT_EQ(Rows(*menu), (std::vector<std::string>{"Open", "-", "More"}));
    EXPECT_EQ(menu->GetIcons().Find(CKvString("More")), WidgetImage("ArrowRight"));

    Click(*menu, 2);
    EXPECT_TRUE(menu->GetList().IsVisible());
    EXPECT_EQ(Rows(*menu), (std::vector<std::string>{"Open", "-", "More", "  Close", "  Deeper"}));
    EXPECT_EQ(menu->GetIcons().Find(CKvString("More")), WidgetImage("ArrowDown"));
    Click(*menu, 4);
    EXPECT_EQ(Rows(*menu), (std::vector<std::string>{"Open", "-", "More", "  Close", "  Deeper", "    Bottom"}));
    host.root->RenderChildren(true);
    EXPECT_TRUE(SaveSnapshot("menu-set", {140, 130, 400, 300}, {&menu->GetList()}));
    Click(*menu, 2);  // collapses More, and Deeper stays open inside it
    EXPECT_EQ(Rows(*menu), (std::vector<std::string>{"Open", "-", "More"}));
    Click(*menu, 2);
    EXPECT_EQ(Rows(*menu).size(), 6u);

    Click(*menu, 3);  // Close: reported with its command text, and the menu closes
    EXPECT_FALSE(menu->GetList().IsVisible());
    host.Dispatch();
    ASSERT_EQ(panel->events.size(), 1u);
    EXPECT_EQ(panel->events[0], "chosen:3:  Close*");

    // Expanded state lives in the set: the next showing opens the submenus again.
    ASSERT_TRUE(menu->Show({150, 140}, CKvString()));
    EXPECT_EQ(Rows(*menu).size(), 6u);
    Click(*menu, 0);
    EXPECT_FALSE(menu->GetList().IsVisible());

    // A menu shown by its name opens its own submenus in place, and stays the menu shown.
    ASSERT_TRUE(menu->Show({150, 140}, CKvString("More")));
    EXPECT_EQ(Rows(*menu), (std::vector<std::string>{"Close", "Deeper", "  Bottom"}));
    Click(*menu, 1);
    EXPECT_EQ(Rows(*menu), (std::vector<std::string>{"Close", "Deeper"}));
    EXPECT_FALSE(set.FindMenu(CKvString("More"))->items[1]->expanded);
}

TEST_F(MenuSets, TheChosenRowCarriesItsCommandText) {
    CKvMenuDefinition* menu = set.AddMenu(CKvString("Desk"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(set.AddMenu(CKvString()), nullptr);
    set.AddMenu(CKvString("Other"));
    EXPECT_EQ(set.GetRootMenuName().Str(), "Desk");
    menu->AddCommand(CKvString("Reveal"), CKvString("RevealInFolder"), CKvString(), CKvString(), false);
    menu->AddCommand(CKvString("Other"), CKvString("Other"), CKvString(), CKvString(), true);
    EXPECT_EQ(menu->items[1]->command.Str(), "SubMenu.Other");
    menu->AddCommand(CKvString("Plain"), CKvString("SubMenuish"), CKvString(), CKvString(), false);
    EXPECT_TRUE(menu->items[2]->subMenu);

    struct Receiver : CKvWindow {
        explicit Receiver(CKvWindowContainer* parent)
            : CKvWindow(parent, {}, {.visible = true, .noSurface = true}, CKvString()) {}
        bool OnEvent(CKvEvent& event) override {
            if (event.GetType() != EEventType::MenuSelect) return false;
            const auto& select = static_cast<const CKvMenuSelectEvent&>(event);
            if (select.itemTarget) command = static_cast<const CKvString*>(select.itemTarget)->Str();
            return true;
        }
        std::string command;
    };
    auto* receiver = new Receiver(host.root.get());
    auto* popup = new CKvPopupSubMenu(&panel->GetChildren(), &set, false, receiver);
    ASSERT_TRUE(popup->Show({20, 20}, CKvString()));
    Click(*popup, 2);  // "SubMenu" without a point: neither a choice nor a change
    EXPECT_TRUE(popup->GetList().IsVisible());
    EXPECT_EQ(Rows(*popup).size(), 3u);
    Click(*popup, 0);
    host.Dispatch();
    EXPECT_EQ(receiver->command, "RevealInFolder");
    EXPECT_FALSE(popup->Show({20, 20}, CKvString("Nowhere")));
}

TEST_F(MenuSets, MalformedFilesAreRefused) {
    const struct {
        const char* name;
        const char* text;
        bool ok;
    } cases[] = {
        {"other root", "<Something><Menu><Name>X</Name></Menu></Something>", true},
        {"no exec", "<KorvexMENU><Menu><Command><Label>A</Label></Command></Menu></KorvexMENU>", false},
        {"empty label", "<KorvexMENU><Menu><Command><Label></Label><Exec>x</Exec></Command></Menu></KorvexMENU>",
         false},
        {"stray child",
         "<KorvexMENU><Menu><Command><Label>A</Label><Exec>x</Exec><Key>K</Key></Command></Menu></KorvexMENU>", false},
        {"empty menu", "<KorvexMENU><Menu></Menu></KorvexMENU>", false},
        {"empty root", "<KorvexMENU></KorvexMENU>", false},
    };
    for (const auto& [name, text, ok] : cases) {
        CKvMenuSet fresh;
        host.folder.WriteFile("case.xml", text);
        EXPECT_EQ(fresh.ReadFile(CKvString(host.folder.File("case.xml").c_str())), ok) << name;
        if (ok) {
            EXPECT_EQ(fresh.GetMenuCount(), 0u) << name;
        }
    }
    EXPECT_FALSE(set.ReadFile(CKvString(host.folder.File("missing.xml").c_str())));
    EXPECT_FALSE(set.ReadFile(CKvString()));
}

TEST_F(MenuSets, ALaterMenuOfTheSameNameWinsAndSelfOpeningMenusEnd) {
    ASSERT_TRUE(
        Read("<KorvexMENU><Menu><Name>A</Name><Command><Label>1</Label><Exec>x</Exec></Command></Menu>"
             "<Menu><Name>a</Name><Command><Label>2</Label><Exec>y</Exec></Command>"
             "<Command><Label>Again</Label><Exec>SubMenu.A</Exec></Command></Menu></KorvexMENU>"));
    ASSERT_EQ(set.GetMenuCount(), 1u);
    EXPECT_EQ(set.FindMenu(CKvString("A"))->items[0]->label.Str(), "2");
    // A submenu that opens a menu already shown above it opens empty instead of repeating for ever.
    set.SetRootMenuName(CKvString("A"));
    auto* popup = new CKvPopupSubMenu(&panel->GetChildren(), &set, false, nullptr);
    ASSERT_TRUE(popup->Show({20, 20}, CKvString()));
    Click(*popup, 1);
    EXPECT_EQ(Rows(*popup).size(), 2u);
    EXPECT_EQ(popup->GetIcons().Find(CKvString("Again")), WidgetImage("ArrowDown"));
    EXPECT_TRUE(set.FindMenu(CKvString("A"))->items[1]->expanded);
    Click(*popup, 1);
    EXPECT_FALSE(set.FindMenu(CKvString("A"))->items[1]->expanded);
}

TEST(MenuDefinitionItem, SettingTheSubmenuFlagEditsThePrefixOnly) {
    CKvMenuDefinitionItem item(CKvString("More"), CKvString("SubMenu.More"), CKvString(), CKvString());
    EXPECT_TRUE(item.subMenu);
    item.SetSubMenu(true);
    EXPECT_EQ(item.command.Str(), "SubMenu.More");
    item.SetSubMenu(false);
    EXPECT_EQ(item.command.Str(), "More");
    EXPECT_FALSE(item.subMenu);
    item.SetSubMenu(true);
    EXPECT_EQ(item.command.Str(), "SubMenu.More");
}
