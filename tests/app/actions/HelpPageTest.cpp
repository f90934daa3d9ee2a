#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/DefaultHotkeys.h"
#include "app/QuitAction.h"
#include "app/actions/ActionSet.h"
#include "markup/MarkupDocument.h"
#include "raster/RasterImage.h"
#include "raster/UIResources.h"
#include "ui/menus/Action.h"
#include "ui/menus/HotkeyMap.h"

namespace {

struct Named final : CKvAction {
    Named(const char* category, const char* name) : category(category), name(name) {}
    CKvString GetCategory() const override { return CKvString(category); }
    CKvString GetName() const override { return CKvString(name); }
    CKvString GetTitle() const override { return CKvString(name) + " title"; }
    CKvString GetHelpText() const override { return CKvString("Does ") + name + "."; }
    void Execute(const CKvCommandMessage&) override {}
    using CKvAction::Execute;
    const char* category;
    const char* name;
};

TEST(HelpPage, GroupsCategoriesWithoutRegardToCaseAndLinksEachAction) {
    Named panelBlend("Stereo_Panel", "Blend"), stereoOff("stereo", "Off"), stereoA("Stereo", "A"),
        play("Playback", "Forward");
    CKvActionRegistry registry(CKvString(""));
    for (CKvAction* action : {static_cast<CKvAction*>(&panelBlend), static_cast<CKvAction*>(&stereoOff),
                              static_cast<CKvAction*>(&stereoA), static_cast<CKvAction*>(&play)}) {
        registry.Register(*action);
    }
    const auto groups = registry.SortedActionList();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_STREQ(groups[1].category.GetText(), "stereo");  // the first spelling of a category is kept
    EXPECT_EQ(groups[1].actions.size(), 2u);
    EXPECT_STREQ(groups[2].category.GetText(), "Stereo_Panel");
    CKvHotkeyMap hotkeys;
    hotkeys.Bind(CKvString("playback.forward"), 0x20, false, false, false, EHotkeyKind::Press);
    const std::string page = registry.HelpPageBody(hotkeys).GetText();
    // No name: the page starts with the first heading. "." sorts before "_": Stereo's actions before Stereo_Panel's.
    EXPECT_EQ(page.rfind("<p> </p><H2>PLAYBACK</H2><p> </p>\n<H3>Forward title</H3>\n<H4>", 0), 0u) << page;
    EXPECT_NE(page.find("<p>Does Forward. <a href=\"exec:Playback.Forward\">> Execute</a><br></p>\n"),
              std::string::npos);
    EXPECT_NE(page.find("<H3>Off title</H3>\n<H4>(unassigned)</H4>\n"), std::string::npos);
    EXPECT_LT(page.find("<H2>STEREO</H2>"), page.find("<H2>STEREO PANEL</H2>"));
    const std::string text = registry.HelpPageText(hotkeys).GetText();
    EXPECT_EQ(text.rfind("\n\n=== PLAYBACK ===\n==== Forward title ===\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("<pre>\nStereo.A\n</pre>\n"), std::string::npos);
}

// Compared without regard to case as lower-case bytes: "." and "_" come before every letter, in categories and in
// the names within one.
TEST(HelpPage, UnderscoresSortBeforeLetters) {
    Named from("Copy_Grade", "CopyFrom"), second("Copy_Grade", "Copy_2"), first("Copy_Grade", "Copy_1"),
        panel("GradingPanel", "Show"), grading("Grading_Interface", "AddPrimary");
    CKvActionRegistry registry(CKvString(""));
    for (CKvAction* action :
         {static_cast<CKvAction*>(&from), static_cast<CKvAction*>(&second), static_cast<CKvAction*>(&first),
          static_cast<CKvAction*>(&panel), static_cast<CKvAction*>(&grading)}) {
        registry.Register(*action);
    }
    std::vector<std::string> order;
    for (const auto& group : registry.SortedActionList()) {
        for (const CKvAction* action : group.actions) order.push_back(action->GetQualifiedName().Str());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Copy_Grade.Copy_1", "Copy_Grade.Copy_2", "Copy_Grade.CopyFrom",
                                               "Grading_Interface.AddPrimary", "GradingPanel.Show"}));
}

// The text window shows the page of all actions: its "Execute" links, once painted, run each action by its name.
TEST(HelpPage, ReadsAsMarkupWithOneLiveLinkPerAction) {
    CKvActionSet set;
    CKvActionRegistry registry(CKvString("Global Functions"));
    set.RegisterWith(registry);
    CKvHotkeyMap hotkeys;
    BindDefaultHotkeys(hotkeys);
    // The staged bundle's font: links are the areas of their glyphs.
    ASSERT_TRUE(LoadUIResources(CKvString((std::string(TINTARA_STAGE_DIR) + "/resources/Resources.kvf").c_str())));
    CKvMarkupStyle base("p", EMarkupStyleFlag::Block | EMarkupStyleFlag::Font, g_UIResources->GetFont("DejaVuSans"), 10,
                        0, 0, 0, 0);
    CKvMarkupDocument page(&base);
    ASSERT_TRUE(page.AppendMarkup(registry.HelpPageBody(hotkeys)));
    // Painted band by band, as the window scrolls over it: painting collects the links of the boxes it reaches.
    const CKvRect laid = page.GetRoot().LayoutAt({0, 0, 1000, 1000000}, true);
    auto image = CKvRasterImage::Create(1000, 2000, 4, false);
    ASSERT_NE(image, nullptr);
    std::map<const CKvMarkupTextBox*, std::vector<std::string>> found;
    for (std::int32_t top = 0; top < laid.bottom; top += 2000) {
        page.Draw(*image, {0, -top, 1000, 1000000 - top}, nullptr, nullptr, false, false);
        for (const auto& child : page.GetRoot().GetChildren()) {
            const auto* box = static_cast<const CKvMarkupTextBox*>(child.get());
            if (box->GetLinks().empty()) continue;
            std::vector<std::string>& targets = found[box];
            targets.clear();
            for (const CKvMarkupLink& link : box->GetLinks()) targets.push_back(link.target.Str());
        }
    }
    std::set<std::string> targets;
    std::size_t links = 0;
    for (const auto& [box, boxTargets] : found) {
        targets.insert(boxTargets.begin(), boxTargets.end());
        links += boxTargets.size();
    }
    std::set<std::string> expected;
    for (const auto& group : registry.SortedActionList()) {
        for (const CKvAction* action : group.actions) expected.insert("exec:" + action->GetQualifiedName().Str());
    }
    EXPECT_EQ(expected.size(), 307u);
    EXPECT_EQ(links, expected.size());
    EXPECT_EQ(targets, expected);

    // Titles and help texts show as they stand: "(Hue & Saturation)" keeps its ampersand.
    std::string shown;
    for (const auto& child : page.GetRoot().GetChildren())
        shown += static_cast<const CKvMarkupTextBox&>(*child).GetText().Str() + "\n";
    for (const auto& group : registry.SortedActionList()) {
        for (const CKvAction* action : group.actions) {
            EXPECT_NE(shown.find(action->GetTitle().Str()), std::string::npos) << action->GetTitle().Str();
            EXPECT_NE(shown.find(action->GetHelpText().Str()), std::string::npos) << action->GetHelpText().Str();
        }
    }
}

// The host's quit action stands on the page with the catalogue, under its plain texts.
TEST(HelpPage, ShowsTheQuitActionUnderItsPlainTexts) {
    int quits = 0;
    const auto quit = KvMakeQuitAction([&quits] { ++quits; });
    CKvActionRegistry registry(CKvString(""));
    registry.Register(*quit);
    CKvHotkeyMap hotkeys;
    hotkeys.Bind(CKvString("Application.Quit"), 'Q', false, true, false, EHotkeyKind::Press);
    const std::string page = registry.HelpPageBody(hotkeys).GetText();
    EXPECT_EQ(page.rfind("<p> </p><H2>APPLICATION</H2><p> </p>\n<H3>Close application</H3>\n<H4>", 0), 0u) << page;
    EXPECT_NE(page.find("<p>Closes the application <a href=\"exec:Application.Quit\">"), std::string::npos) << page;
    EXPECT_TRUE(registry.ExecuteText(CKvString("application.quit")));
    EXPECT_EQ(quits, 1);
}

}  // namespace
