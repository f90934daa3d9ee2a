#include <gtest/gtest.h>

#include <string>

#include "app/Action.h"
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

}  // namespace
