#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "core/Path.h"
#include "core/settings/Settings.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/desktop/BreadcrumbMenu.h"
#include "raster/Font.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

std::int32_t TextWidth(const char* text) {
    return WidgetText::Font().MeasureText(text, WidgetText::kSize).width;
}

class Breadcrumbs : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeFolders(host.folder, {"shots/a010/", "shots/a020/", "shots/Shot 2/", "shots/shot 10/", "grades/",
                                         "deep/b/c/d/e/f/"});
        bar = new CKvBreadcrumbControl(host.root.get(), {0, 0, 1200, 21}, &store, CKvString(), listener, false);
    }
    std::vector<std::string> Visible() const {
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < bar->GetSegmentCount(); ++i)
            if (bar->GetSegment(i).IsVisible()) shown.push_back(bar->GetSegment(i).GetText().Str());
        return shown;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int i = 0; i < bar->GetMenu().GetItemCount(); ++i) rows.push_back(bar->GetMenu().GetItem(i).label.Str());
        return rows;
    }
    CKvString Path(const std::string& relative) const { return CKvString((root + relative).c_str()); }

    CKvString buffer;
    CKvSettings store{&buffer, CKvString("Settings"), false};  // outlives the bars, which save into it
    PixelHost host;
    Listener* listener = new Listener(host.root.get());
    std::string root;
    CKvBreadcrumbControl* bar = nullptr;
};

}  // namespace

TEST_F(Breadcrumbs, NavigatesToExistingFoldersAndPostsEachUserNavigationOnce) {
    EXPECT_FALSE(bar->SetPath(CKvString(), true, false));
    EXPECT_FALSE(bar->SetPath(Path("missing/"), true, false));
    EXPECT_TRUE(bar->SetPath(Path("shots/a010"), true, false));  // the trailing '/' is added
    EXPECT_EQ(bar->GetPath().Str(), root + "shots/a010/");
    EXPECT_TRUE(bar->SetPath(Path("shots/a010/"), true, false));  // the folder shown: nothing posted
    EXPECT_TRUE(bar->SetPath(CKvString("/"), true, false));
    EXPECT_EQ(bar->GetSegmentCount(), 1u);
    EXPECT_EQ(bar->GetSegment(0).GetText().Str(), "/");
    host.Dispatch();
    EXPECT_EQ(listener->paths, (std::vector<std::string>{root + "shots/a010/", "/"}));
    EXPECT_EQ(bar->GetHistory().GetEntries().size(), 2u);

    // The segments of a nested folder lead to each level.
    ASSERT_TRUE(bar->SetPath(Path("deep/b/c/"), false, false));
    const auto& paths = bar->GetSegmentPaths();
    ASSERT_GE(paths.size(), 4u);
    EXPECT_EQ(paths[0].Str(), "/");
    EXPECT_EQ(paths.back().Str(), root + "deep/b/c/");
    EXPECT_EQ(paths[paths.size() - 2].Str(), root + "deep/b/");
}

TEST_F(Breadcrumbs, TheHistoryKeepsTenFoldersAndGoingBackThenElsewhereDropsWhatLayAhead) {
    std::vector<std::string> made;
    for (int i = 0; i < 11; ++i) made.push_back("h" + std::to_string(i) + "/");
    MakeFolders(host.folder, made);
    for (const std::string& folder : made) ASSERT_TRUE(bar->SetPath(Path(folder), true, false));
    const auto& entries = bar->GetHistory().GetEntries();
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front().Str(), root + "h1/");
    host.Deliver(std::make_unique<CKvButtonEvent>(bar, &bar->GetBackButton(), EButtonEventKind::Click));
    host.Dispatch();
    EXPECT_EQ(bar->GetPath().Str(), root + "h9/");
    EXPECT_TRUE(bar->GetForwardButton().IsEnabled());
    ASSERT_TRUE(bar->SetPath(Path("grades/"), true, false));
    EXPECT_EQ(bar->GetHistory().GetEntries().back().Str(), root + "grades/");
    EXPECT_FALSE(bar->GetForwardButton().IsEnabled());
}

TEST_F(Breadcrumbs, AChosenHistoryRowGoesToThatEntryAndKeepsTheOthers) {
    for (const char* folder : {"shots/", "grades/", "deep/"}) ASSERT_TRUE(bar->SetPath(Path(folder), false, false));
    ASSERT_TRUE(bar->GetMenu().OpenHistory(bar->GetHistory(), {0, 21}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"shots", "grades", "deep"}));  // oldest first
    EXPECT_EQ(bar->GetMenu().GetItem(2).textColour, CKvBreadcrumbMenu::kMarkColour);
    bar->GetMenu().SetCurrentRow(0, true);  // the oldest
    host.Dispatch();
    EXPECT_EQ(bar->GetPath().Str(), root + "shots/");
    EXPECT_EQ(bar->GetHistory().GetEntries().size(), 3u);
    EXPECT_EQ(bar->GetHistory().GetCurrentIndex(), 0);
    EXPECT_TRUE(bar->GetForwardButton().IsEnabled());
}

TEST_F(Breadcrumbs, SubfoldersSortNaturallyIgnoringCaseAndShiftWalksDown) {
    ASSERT_TRUE(bar->SetPath(Path("shots/"), false, false));
    const std::size_t last = bar->GetSegmentCount() - 1;
    host.Deliver(std::make_unique<CKvButtonEvent>(bar, &bar->GetArrow(last), EButtonEventKind::Click));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a010", "a020", "Shot 2", "shot 10"}));
    host.Deliver(std::make_unique<CKvKeyEvent>(bar, 0x01000020, 0, true, true, false, false));  // Shift down
    bar->GetMenu().SetCurrentRow(0, true);
    bar->GetMenu().GetList().Close();  // as a click on the row does
    host.Dispatch();
    EXPECT_EQ(bar->GetPath().Str(), root + "shots/a010/");
    host.Dispatch();  // the arrow of the level entered opens its (empty) menu: nothing to show
    EXPECT_EQ(bar->GetMenu().GetItemCount(), 0);
}

TEST_F(Breadcrumbs, TheOuterCrumbsOfAOneFolderPathAreThatFolderAlone) {
    ASSERT_TRUE(bar->SetPath(CKvString("/"), false, false));
    // One segment: 100 + (w("/") + 30) + 260 must stay below the width.
    const std::int32_t needed = 100 + TextWidth("/") + 30 + 260;
    const struct {
        std::int32_t width;
        bool fits;
    } cases[] = {{needed, false}, {needed + 1, true}};
    for (const auto& [width, fits] : cases) {
        bar->SetGeometry({0, 0, width, 21}, true);
        EXPECT_EQ(bar->FitsOuterCrumbs(), fits) << width;
        EXPECT_EQ(bar->FitsLastCrumbs(), 100 + TextWidth("/") + 30 + 260 < width) << width;
    }
}

TEST_F(Breadcrumbs, ANarrowBarShowsTheFirstTwoAnEllipsisAndTheLastThatFit) {
    ASSERT_TRUE(bar->SetPath(Path("deep/b/c/d/e/f/"), false, false));
    const std::size_t n = bar->GetSegmentCount();
    ASSERT_GE(n, 6u);
    std::int32_t outer = 100 + 260;
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, n - 2, n - 1})
        outer += TextWidth(bar->GetSegment(i).GetText().GetText()) + 30;
    bar->SetGeometry({0, 0, outer + 1, 21}, true);
    ASSERT_FALSE(bar->AllSegmentsFit());
    ASSERT_TRUE(bar->FitsOuterCrumbs());
    const auto shown = Visible();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "/");
    EXPECT_EQ(shown[1], bar->GetSegment(1).GetText().Str());
    EXPECT_EQ(shown.back(), "f");
    EXPECT_TRUE(bar->GetEllipsis().IsVisible());
    EXPECT_LT(bar->GetEllipsis().GetRect().left, bar->GetSegment(n - 1).GetRect().left);
    EXPECT_GE(bar->GetEllipsis().GetRect().left, bar->GetArrow(1).GetRect().right);

    // Not even the last two: the path as text to edit, right of the typed paths' button and over the desktop
    // buttons, and a path typed there and confirmed is gone to.
    bar->SetGeometry({0, 0, 300, 21}, true);
    EXPECT_TRUE(Visible().empty());
    CKvEditBox& box = bar->GetPathBox();
    ASSERT_TRUE(box.IsVisible());
    EXPECT_EQ(box.GetRect().left, bar->GetTypedButton().GetRect().right);
    EXPECT_FALSE(bar->GetDesktopButton().IsVisible());
    EXPECT_FALSE(bar->GetDesktopArrow().IsVisible());
    host.SetFocus(&box);
    box.SetText(Path("deep/b/"), false);
    host.PostKeyEvent(EKeyCode::Return, 0, true, false, false, false);
    host.PostKeyEvent(EKeyCode::Return, 0, false, false, false, false);
    host.Dispatch();
    host.Dispatch();  // what the box tells the bar
    EXPECT_EQ(bar->GetPath().Str(), root + "deep/b/");
    EXPECT_TRUE(box.IsVisible());
    EXPECT_EQ(box.GetText().Str(), root + "deep/b/");
}

TEST_F(Breadcrumbs, StoresTheHistoryPlacesAndReadsThemBack) {
    for (const char* folder : {"shots/", "grades/"}) ASSERT_TRUE(bar->SetPath(Path(folder), true, false));
    delete bar;
    EXPECT_EQ(store.GetString(CKvString("BreadCrumb.History0"), CKvString()).Str(), root + "shots/");
    EXPECT_EQ(store.GetString(CKvString("BreadCrumb.History1"), CKvString()).Str(), root + "grades/");
    EXPECT_EQ(store.GetString(CKvString("BreadCrumb.HistorySelectedItem"), CKvString()).Str(), root + "grades/");
    for (int i = 2; i < 10; ++i) {
        const CKvString key = CKvString("BreadCrumb.History") + CKvString::FromInt(i);
        EXPECT_TRUE(store.GetString(key, CKvString("unset")).IsEmpty()) << i;
    }
    store.Set(CKvString("BreadCrumb.HistorySelectedItem"), CKvString((root + "shots/").c_str()));
    bar = new CKvBreadcrumbControl(host.root.get(), {0, 0, 1200, 21}, &store, CKvString(), listener, true);
    EXPECT_EQ(bar->GetPath().Str(), root + "shots/");
    EXPECT_EQ(bar->GetHistory().GetEntries().size(), 2u);
    EXPECT_TRUE(bar->GetForwardButton().IsEnabled());
}

TEST_F(Breadcrumbs, FolderActionsAreOfferedOnlyWhereTheyMakeSense) {
    struct Case {
        CKvString path;
        bool modifiable;
    };
    const Case cases[] = {{CKvString("/"), false},
                          {CKvString((GetSpecialFolder(ESpecialFolder::Desktop) + "/").GetText()), false},
                          {Path("shots/"), true}};
    for (const Case& c : cases) {
        host.clipboard = Path("grades/");
        ASSERT_TRUE(bar->GetMenu().OpenFolderActions(c.path, {0, 21})) << c.path.Str();
        ASSERT_EQ(bar->GetMenu().GetItemCount(), 8);
        EXPECT_FALSE(bar->GetMenu().GetItem(0).disabled);                  // new subfolder
        EXPECT_EQ(bar->GetMenu().GetItem(2).disabled, !c.modifiable);      // rename
        EXPECT_EQ(bar->GetMenu().GetItem(3).disabled, !c.modifiable);      // delete
        EXPECT_FALSE(bar->GetMenu().GetItem(4).disabled) << c.path.Str();  // paste: the clipboard names a folder
    }
    host.clipboard = CKvString("..");
    ASSERT_TRUE(bar->GetMenu().OpenFolderActions(Path("shots/"), {0, 21}));
    EXPECT_TRUE(bar->GetMenu().GetItem(4).disabled);
    EXPECT_TRUE(bar->GetMenu().GetItem(5).disabled);
}

TEST_F(Breadcrumbs, RenamingNeverReplacesAFolderAndANameIsOneFolder) {
    std::filesystem::create_directories(root + "shots/a030/");
    ASSERT_TRUE(bar->SetPath(Path("shots/a010/"), false, false));
    const auto act = [&](int row, const char* name, std::size_t segment = SIZE_MAX) {
        if (segment == SIZE_MAX) segment = bar->GetSegmentCount() - 1;
        host.Deliver(std::make_unique<CKvButtonEvent>(bar, &bar->GetSegment(segment), EButtonEventKind::RightClick));
        bar->GetMenu().SetCurrentRow(row, true);
        bar->GetMenu().GetList().Close();
        host.Dispatch();
        host.Dispatch();
        host.SetFocus(&bar->GetNameBox());
        bar->GetNameBox().SelectAll();
        for (const char16_t c : CKvString(name).ToUtf16())
            host.Deliver(std::make_unique<CKvKeyEvent>(&bar->GetNameBox(), c, c, true, false, false, false));
        host.Deliver(std::make_unique<CKvKeyEvent>(&bar->GetNameBox(), EKeyCode::Return, 0, true, false, false, false));
        host.Dispatch();
    };
    act(2, "a030");  // rename onto an existing (empty) folder: refused, both stay
    EXPECT_TRUE(std::filesystem::is_directory(root + "shots/a010/"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "shots/a030/"));
    EXPECT_EQ(bar->GetPath().Str(), root + "shots/a010/");
    act(2, "a011");
    EXPECT_FALSE(std::filesystem::exists(root + "shots/a010/"));
    EXPECT_EQ(bar->GetPath().Str(), root + "shots/a011/");

    act(0, "x/y/z");  // a new subfolder's name holds no '/'
    EXPECT_FALSE(std::filesystem::exists(root + "shots/a011/x"));
    act(0, "New Grade é");
    EXPECT_TRUE(std::filesystem::is_directory(root + "shots/a011/New Grade é/"));
    EXPECT_EQ(bar->GetPath().Str(), root + "shots/a011/New Grade é/");

    // An outer folder renamed: the bar goes to it under its new name.
    act(2, "takes", bar->GetSegmentCount() - 2);
    EXPECT_TRUE(std::filesystem::is_directory(root + "shots/takes/New Grade é/"));
    EXPECT_EQ(bar->GetPath().Str(), root + "shots/takes/");
}

TEST_F(Breadcrumbs, TheTypedPathsMenuShowsTheFolderAsTextBesideIt) {
    host.Deliver(std::make_unique<CKvButtonEvent>(bar, &bar->GetFreeArea(), EButtonEventKind::Click));
    CKvEditBox& box = bar->GetPathBox();
    box.SetText(Path("grades/"), false);
    host.PostKeyEvent(EKeyCode::Return, 0, true, false, false, false);
    host.PostKeyEvent(EKeyCode::Return, 0, false, false, false, false);
    host.Dispatch();
    host.Dispatch();
    ASSERT_EQ(bar->GetTypedPaths().size(), 1u);
    ASSERT_FALSE(box.IsVisible());

    host.Deliver(std::make_unique<CKvButtonEvent>(bar, &bar->GetTypedButton(), EButtonEventKind::Click));
    ASSERT_TRUE(bar->GetMenu().GetList().IsVisible());
    EXPECT_EQ(Rows(), (std::vector<std::string>{root + "grades/"}));
    EXPECT_TRUE(box.IsVisible());
    EXPECT_EQ(box.GetText().Str(), root + "grades/");
    EXPECT_FALSE(bar->GetDesktopButton().IsVisible());
    bar->GetMenu().GetList().Close();
    host.Dispatch();
    EXPECT_FALSE(box.IsVisible());
    EXPECT_TRUE(bar->GetDesktopButton().IsVisible());
}

// Keys go to the path box while it is typed in; a menu of the bar opened over it still closes on Escape, and the
// box keeps its text and its focus. The next Escape is the box's: the typing ends. A menu of the box's own (its
// suggestions) closes with the typing.
TEST_F(Breadcrumbs, EscapeClosesAMenuOpenOverThePathBoxFirstAndThenEndsTheTyping) {
    for (const char* folder : {"shots/", "grades/"}) ASSERT_TRUE(bar->SetPath(Path(folder), false, false));
    const auto press = [&](std::uint32_t key) {
        host.PostKeyEvent(key, 0, true, false, false, false);
        host.PostKeyEvent(key, 0, false, false, false, false);
        host.Dispatch();
        host.Dispatch();  // what the box tells the bar
    };
    host.Deliver(std::make_unique<CKvButtonEvent>(bar, &bar->GetFreeArea(), EButtonEventKind::Click));
    CKvEditBox& box = bar->GetPathBox();
    ASSERT_EQ(host.GetFocus(), &box);
    // The box goes with the typed paths' button, over the desktop buttons, which come back when the typing ends.
    EXPECT_EQ(box.GetRect().left, bar->GetTypedButton().GetRect().right);
    EXPECT_FALSE(bar->GetDesktopButton().IsVisible());
    box.SetText(CKvString("/nowhere/yet"), false);
    host.Deliver(std::make_unique<CKvButtonEvent>(bar, &bar->GetHistoryButton(), EButtonEventKind::Click));
    ASSERT_TRUE(bar->GetMenu().GetList().IsVisible());
    ASSERT_EQ(host.GetCapture(), &bar->GetMenu().GetList());

    press(EKeyCode::Escape);
    EXPECT_FALSE(bar->GetMenu().GetList().IsVisible());
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(host.GetFocus(), &box);
    EXPECT_TRUE(box.IsVisible());
    EXPECT_EQ(box.GetText().Str(), "/nowhere/yet");

    press(EKeyCode::Escape);
    EXPECT_NE(host.GetFocus(), &box);
    EXPECT_FALSE(box.IsVisible());
    EXPECT_TRUE(bar->GetDesktopButton().IsVisible());
    EXPECT_EQ(bar->GetPath().Str(), root + "grades/");

    // Typing again with the suggestions of the box open: one Escape closes both.
    host.Deliver(std::make_unique<CKvButtonEvent>(bar, &bar->GetFreeArea(), EButtonEventKind::Click));
    ASSERT_EQ(host.GetFocus(), &box);
    box.GetSuggestionList().InsertItem(CKvString("shots"), nullptr, CKvPopupMenu::kAppend, false);
    box.GetSuggestionList().PopupAt({0, 21});
    ASSERT_EQ(host.GetCapture(), &box.GetSuggestionList().GetList());
    press(EKeyCode::Escape);
    EXPECT_FALSE(box.GetSuggestionList().GetList().IsVisible());
    EXPECT_NE(host.GetFocus(), &box);
    EXPECT_FALSE(box.IsVisible());
}
