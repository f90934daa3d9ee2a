#include <gtest/gtest.h>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/tabs/SavedTabBar.h"
#include "raster/Font.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

IKvSettings& User() {
    return CKvEnvironment::Instance().GetUserSettings();
}

struct OpeningBar : CKvSavedTabBar {
    using CKvSavedTabBar::CKvSavedTabBar;
    void OpenTabPath(const CKvString& path) override { opened.push_back(path.Str()); }
    std::vector<std::string> opened;
};

class SavedTabs : public ::testing::Test {
protected:
    void SetUp() override { CKvEnvironment::Instance().ClearUserSettings(); }
    std::unique_ptr<OpeningBar> Make() {
        return std::make_unique<OpeningBar>(host.root.get(), CKvRect{0, 0, 900, 21}, true, false, CKvString("tabs"),
                                            CKvString("Browser"), CKvString("/grades/show/reel1/"), 0);
    }
    PixelHost host;
};

}  // namespace

TEST(TabTitles, DeepPathsShowTheirLastTwoFolders) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {{"/grades/show/reel1/", "../show/reel1/"},
                 {"/grades", "/grades"},
                 {"/show/reel1/", "/show/reel1/"},
                 // A later folder of the same name as the one cut off stays.
                 {"/a/b/a/", "../b/a/"},
                 {"/x/x/x/x/", "../x/x/"}};
    for (const auto& [path, title] : cases) EXPECT_EQ(TabTitleFromPath(CKvString(path)).Str(), title) << path;
}

TEST_F(SavedTabs, TheSavedCurrentTabIsCurrentAgainOnceTheFixedTabsExist) {
    User().Set(CKvString("Browser.Tabs"), 3u);
    User().Set(CKvString("Browser.Tab0.Name"), CKvString("A"));
    User().Set(CKvString("Browser.Tab0.Path"), CKvString("/a/"));
    User().Set(CKvString("Browser.Tab1.Name"), CKvString("B"));  // no path: not restored
    User().Set(CKvString("Browser.Tab2.Name"), CKvString("C"));
    User().Set(CKvString("Browser.Tab2.Path"), CKvString("/c/"));
    User().Set(CKvString("Browser.CurrentTab"), 3u);  // fixed, fixed, A, C: the saved C
    auto bar = Make();
    bar->AddFixedTab(CKvString("Looks"), CKvString("/looks/"));
    bar->AddFixedTab(CKvString("Masks"), CKvString("/masks/"));
    ASSERT_EQ(bar->GetTabCount(), 4u);
    EXPECT_EQ(bar->GetTabPath(0).Str(), "/looks/");
    EXPECT_EQ(bar->GetTabPath(1).Str(), "/masks/");
    EXPECT_EQ(bar->GetCurrentTab(), 3u);
    EXPECT_EQ(bar->GetTabPath(bar->GetCurrentTab()).Str(), "/c/");
    EXPECT_TRUE(bar->CanRemoveTab());
    bar->SetCurrentTab(0, true);
    EXPECT_FALSE(bar->CanRemoveTab());
    EXPECT_EQ(bar->opened, (std::vector<std::string>{"/looks/"}));
    bar.reset();
    EXPECT_EQ(User().GetUInt(CKvString("Browser.Tabs"), 0), 2u);
    EXPECT_EQ(User().GetString(CKvString("Browser.Tab1.Path"), CKvString()).Str(), "/c/");
    EXPECT_EQ(User().GetUInt(CKvString("Browser.CurrentTab"), 9), 0u);
}

TEST_F(SavedTabs, NothingSavedGivesOneTabForTheDefaultFolder) {
    auto bar = Make();
    ASSERT_EQ(bar->GetTabCount(), 1u);
    EXPECT_EQ(bar->GetTabTitle(0).Str(), "../show/reel1/");
    bar->SetTabPath(CKvString("/no/such/folder/"), 0);
    EXPECT_EQ(bar->GetTabPath(0).Str(), "/grades/show/reel1/");
}

TEST_F(SavedTabs, APairPlacesBothBarsInItsOwnCoordinatesAndOneIsActive) {
    CKvTabBarPair pair(host.root.get(), {100, 50, 600, 71}, true, false);
    pair.InsertTab(CKvString("Left"), nullptr, CKvTabBar::kAppend, false);
    EXPECT_EQ(pair.GetLeftBar().GetRect(), (CKvRect{0, 0, 500, 21}));  // an empty right bar takes nothing
    pair.InsertTab(CKvString("Right"), nullptr, CKvTabBar::kAppend, true);
    const std::int32_t p = pair.GetRightBar().GetPreferredWidth();
    ASSERT_GT(p, 0);
    EXPECT_EQ(pair.GetLeftBar().GetRect(), (CKvRect{0, 0, 500 - p, 21}));
    EXPECT_EQ(pair.GetRightBar().GetRect(), (CKvRect{500 - p, 0, 500, 21}));
    pair.GetRightBar().SetMargins(3, 4);  // the room beside the tabs is the bar's too
    EXPECT_EQ(pair.GetRightBar().GetPreferredWidth(), p + 7);
    pair.GetRightBar().SetMargins(0, 0);
    EXPECT_TRUE(pair.GetLeftBar().IsActive());
    EXPECT_FALSE(pair.GetRightBar().IsActive());
    pair.GetRightBar().SetCurrentTab(0, true);
    EXPECT_TRUE(pair.GetRightBar().IsActive());
    EXPECT_FALSE(pair.GetLeftBar().IsActive());
}

// A bar of a pair is sized to its tabs by the pair, so its titles are elided at the widest tab, not at the room
// the bar happens to have; a lone tab bar elides at its room.
TEST_F(SavedTabs, APairedBarElidesItsTitlesAtTheWidestTabNotAtItsRoom) {
    const CKvString title("Grade of the second reel, v12");
    const std::int32_t width = WidgetText::Font().MeasureText(title.GetText(), WidgetText::kSize).width;
    ASSERT_GT(width, 120);
    ASSERT_LT(width, 240);
    CKvTabBarPair pair(host.root.get(), {0, 0, 140, 21}, true, false);
    pair.InsertTab(title, nullptr, CKvTabBar::kAppend, false);
    CKvTabBar lone(host.root.get(), {0, 30, 140, 51}, {.withButtons = true});
    lone.InsertTab(title, nullptr, CKvTabBar::kAppend);
    for (CKvTabBar* bar : {static_cast<CKvTabBar*>(&pair.GetLeftBar()), &lone}) bar->Render(true);
    EXPECT_EQ(pair.GetLeftBar().GetTab(0)->displayTitle.Str(), title.Str());
    EXPECT_NE(lone.GetTab(0)->displayTitle.Str(), title.Str());
}
