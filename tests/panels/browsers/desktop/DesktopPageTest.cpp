#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "core/Crc32.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "media/cache/FrameCache.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/desktop/DesktopPage.h"
#include "panels/browsers/desktop/FileFilterControl.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/desktop/SequenceBrowser.h"
#include "panels/browsers/desktop/SequenceFileOperation.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "panels/browsers/desktop/SplitterDivider.h"
#include "panels/browsers/desktop/TimelineDragMark.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/OpenSaveToolbar.h"

namespace {

IKvSettings& UserSettings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

/// A docked scope window as the page sees it.
struct FakeScope : IKvDockedScope {
    explicit FakeScope(CKvWindowContainer* parent)
        : window(new CKvWindow(parent, {0, 0, 10, 10}, CKvWindowFlags{}, CKvString("scope"))) {}
    CKvWindow& GetWindow() override { return *window; }
    bool IsDocked() const override { return docked; }
    void ToggleAttach() override { docked = !docked; }
    void UpdateAttachArrow(bool) override {}
    CKvWindow* window;  // the container's
    bool docked = true;
};

/// What the timeline's clips, tracks and views carry when they are dragged.
struct TimelineDrag : CKvDragPayload {
    TimelineDrag() { AddTypeId<CKvTimelineDragMark>(); }
};

class DesktopPage : public ::testing::Test {
protected:
    // The user settings outlive a test: each starts without the desktop's keys.
    void SetUp() override {
        for (const char* prefix : {"SequenceBrowser", "RenderResult", "Desktops"}) UserSettings().RemoveSection(prefix);
    }

    std::unique_ptr<CKvDesktopPage> MakePage(std::int32_t width = 1920, std::int32_t height = 1080) {
        return std::make_unique<CKvDesktopPage>(host.root.get(), CKvRect{0, 0, width, height}, UserSettings(), &cache,
                                                nullptr, nullptr, nullptr, nullptr);
    }
    /// Runs the views' timers until `done`, for at most twenty seconds of real time (the workers' time).
    bool TickUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            host.clock.AdvanceMs(250);
            host.timers.RunDue();
            host.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    /// Chooses the menu row whose command label is `label`.
    static void Choose(PixelHost& host, CKvSequenceThumbControl& list, const char* label) {
        CKvPopupMenu& menu = list.GetMenu();
        for (std::int32_t i = 0; i < menu.GetItemCount(); ++i) {
            if (menu.GetItem(i).label == label) {
                ASSERT_FALSE(menu.GetItem(i).disabled) << label;
                menu.SetCurrentRow(i, true);
                menu.Clear();  // as the open list does when a row is clicked, before the choice arrives
                host.Dispatch();
                return;
            }
        }
        FAIL() << label << " among " << menu.GetItemCount() << " rows";
    }
    void RightClickAt(CKvSequenceThumbControl& list, CKvPoint local) {
        const CKvPoint origin = list.GetAbsolutePosition();
        const CKvRect at{origin.x + local.x, origin.y + local.y, 0, 0};
        host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::Move, at.left, at.top));
        host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::RightPress, at.left, at.top));
        host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::RightRelease, at.left, at.top));
    }

    PixelHost host;
    CKvFrameCache cache{false, 0, 0};
};

}  // namespace

TEST_F(DesktopPage, RemovingADesktopKeepsEachViewsSettingsWithItAcrossARestart) {
    UserSettings().Set("Desktops", std::uint32_t{4});
    const char* wildcards[] = {"*.a", "*.b", "*.c", "*.d"};
    for (int i = 0; i < 4; ++i)
        UserSettings().Set("SequenceBrowser" + CKvString::FromInt(i) + ".WildCard", wildcards[i]);
    UserSettings().Set("SequenceBrowser10.WildCard", "*.keep");
    {
        auto page = MakePage();
        ASSERT_EQ(page->GetDesktopCount(), 4u);
        EXPECT_EQ(page->GetDesktop(2).GetWildcard(), "*.c");
        page->RemoveDesktop(1);
        ASSERT_EQ(page->GetDesktopCount(), 3u);
        EXPECT_EQ(page->GetDesktop(1).GetIndex(), 1);
    }
    auto page = MakePage();
    ASSERT_EQ(page->GetDesktopCount(), 3u);
    const char* expected[] = {"*.a", "*.c", "*.d"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->GetDesktop(static_cast<std::size_t>(i)).GetWildcard(), expected[i]) << i;
    EXPECT_EQ(UserSettings().GetString("SequenceBrowser3.WildCard", "gone"), "gone");
    EXPECT_EQ(UserSettings().GetString("SequenceBrowser10.WildCard", ""), "*.keep");
}

// The Output tab takes the panels below the viewer away while it shows, and leaving it gives back what it took
// as Timeline.ShowContextUI says; panels that the colourist never opened stay away on every tab.
TEST_F(DesktopPage, TheOutputTabTakesThePanelsBelowTheViewerAwayAndGivesBackOnlyWhatItTook) {
    const struct {
        bool opened, shownAfterwards;
        const char* name;
    } cases[] = {{true, true, "opened"}, {false, true, "never opened"}, {true, false, "hidden by the setting"}};
    for (const auto& [opened, shownAfterwards, name] : cases) {
        auto page = MakePage();
        auto* panels = new CKvWindow(host.root.get(), {0, 700, 1920, 1000}, {.visible = opened}, CKvString("panels"));
        page->SetContextPanels(panels);
        for (const int tab : {1, 2}) {  // Output, then Settings
            page->SelectTab(1);
            EXPECT_FALSE(panels->IsVisible()) << name;
            UserSettings().Set("Timeline.ShowContextUI", shownAfterwards);
            if (tab == 2) {
                page->SelectTab(2);
            } else {
                page->ShowDesktop(0);
            }
            EXPECT_EQ(panels->IsVisible(), opened && shownAfterwards) << name << " " << tab;
        }
        page->ShowTimelineView();
        EXPECT_EQ(panels->IsVisible(), opened && shownAfterwards) << name;
        page->SetContextPanels(nullptr);
        UserSettings().Set("Timeline.ShowContextUI", true);
        delete panels;
    }
}

// The render dialog is the Output tab's page: it shows with that tab alone, below the tab row. Leaving the tab
// repaints the right-hand tabs, which otherwise went on showing Output as the current tab over the Monitor.
TEST_F(DesktopPage, APressOnTheTabRowLeavesTheOpenAndSaveButtonsOnTop) {
    auto page = MakePage();
    const CKvRect bar = page->GetLeftTabs().GetRect();
    const CKvPoint open{CKvDesktopPage::kToolbarWidth / 4, 12};
    const auto toolbarAt = [&](CKvPoint point) {
        const CKvWindow* hit = host.root->ChildAt(point, false);
        return hit == &page->GetOpenSaveToolbar() || (hit && hit->IsDescendantOf(&page->GetOpenSaveToolbar()));
    };
    ASSERT_TRUE(toolbarAt(open));
    // The bar's empty stretch after its tabs, and its Monitor tab.
    for (const CKvPoint press : {CKvPoint{bar.right - 40, 12}, CKvPoint{CKvDesktopPage::kToolbarWidth + 20, 12}}) {
        for (const EMouseKind kind : {EMouseKind::Move, EMouseKind::LeftPress, EMouseKind::LeftRelease})
            host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, kind, press.x, press.y));
        EXPECT_TRUE(toolbarAt(open)) << press.x;
    }
}

// The page is docked under the floating tool windows (the history, the help page): a press anywhere on it, on a
// desktop, the Output or the Settings page or the tab row, leaves them over it, while a press on one of them
// still brings it above the other.
TEST_F(DesktopPage, APressOnThePageLeavesTheFloatingWindowsOverIt) {
    auto page = MakePage();
    auto* output = new CKvWindow(&page->GetChildren(), {0, 0, 10, 10}, {.visible = true}, CKvString("output"));
    page->SetOutputPage(output);
    CKvWindow lower(host.root.get(), {1500, 300, 1800, 600}, {}, CKvString("history"));
    CKvWindow upper(host.root.get(), {1600, 400, 1900, 700}, {}, CKvString("help"));
    const auto press = [&](CKvPoint at) {
        for (const EMouseKind kind : {EMouseKind::Move, EMouseKind::LeftPress, EMouseKind::LeftRelease})
            host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, kind, at.x, at.y));
    };
    const auto order = [&] {  // of these three, bottom first; the page's own pop-ups live on the root too
        std::vector<const CKvWindow*> windows;
        for (const CKvWindow* window : host.root->GetChildren())
            if (window == page.get() || window == &lower || window == &upper) windows.push_back(window);
        return windows;
    };
    const std::vector<const CKvWindow*> floatingOnTop{page.get(), &lower, &upper};
    ASSERT_EQ(order(), floatingOnTop);
    for (const int tab : {-1, 1, 2}) {  // a desktop, then Output and Settings
        if (tab < 0) {
            page->ShowDesktop(0);
        } else {
            page->SelectTab(tab);
        }
        for (const CKvPoint at : {CKvPoint{600, 500}, CKvPoint{900, 12}}) {
            press(at);
            EXPECT_EQ(order(), floatingOnTop) << tab << " at " << at.x << "," << at.y;
        }
    }
    press({1550, 350});
    EXPECT_EQ(order(), (std::vector<const CKvWindow*>{page.get(), &upper, &lower}));
    page->SetOutputPage(nullptr);
}

TEST_F(DesktopPage, TheOutputTabShowsItsPageAloneAndLeavingItRepaintsTheTabs) {
    auto page = MakePage();
    auto* output = new CKvWindow(&page->GetChildren(), {0, 0, 10, 10}, {.visible = true}, CKvString("output"));
    page->SetOutputPage(output);
    EXPECT_FALSE(output->IsVisible()) << "the Monitor shows";
    page->SelectTab(1);
    EXPECT_TRUE(output->IsVisible());
    EXPECT_EQ(output->GetRect(), (CKvRect{0, CKvDesktopPage::kTabRow, 1920, 1080}));
    host.root->RenderChildren(false);
    ASSERT_FALSE(page->GetRightTabs().IsInvalid());
    page->ShowTimelineView();
    EXPECT_FALSE(output->IsVisible());
    EXPECT_TRUE(page->GetRightTabs().IsInvalid());
    page->SelectTab(2);
    EXPECT_FALSE(output->IsVisible());
    page->SetOutputPage(nullptr);
}

TEST_F(DesktopPage, StartsWhenADesktopsTreeAndPathBarWereLeftAtDifferentFolders) {
    // As after the desktop folder moved between two runs: the tree's stored folder, kept below the desktop's
    // label, is no longer the path bar's, and the view rescans while the page is being built.
    UserSettings().Set("SequenceBrowser0.CurrentPath", CKvString("/"));
    UserSettings().Set("SequenceBrowser0.BreadCrumb.HistorySelectedItem", CKvString("/tmp/"));
    auto page = MakePage();
    EXPECT_GE(page->GetDesktopCount(), 1u);
    EXPECT_EQ(page->GetDesktop(0).GetPathBar().GetPath(), "/");
}

TEST_F(DesktopPage, AStoredCellAspectOfNothingOrOfNonsenseStillGivesCells) {
    for (const double aspect : {0.0, -3.0, 1e300}) {
        UserSettings().Set("SequenceBrowser0.ThumbAspect", aspect);
        auto page = MakePage();
        page->ShowDesktop(0);
        const CKvSequenceThumbControl& list = page->GetDesktop(0).GetList();
        EXPECT_GE(list.GetRows(), 1) << aspect;
        EXPECT_GE(list.GetColumns(), 1) << aspect;
        EXPECT_GT(list.GetCellWidth(), 1) << aspect;
    }
}

TEST_F(DesktopPage, TheTopRowOfANarrowViewKeepsRoomToTypeAWildcardAndEndsInsideTheView) {
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{1024, 600}}) {
        auto page = MakePage(width, height);
        page->ShowDesktop(0);
        const CKvSequenceBrowser& view = page->GetDesktop(0);
        const CKvRect path = view.GetPathBar().GetRect(), box = view.GetWildcardBox().GetRect();
        const CKvRect filter = view.GetFileFilter().GetRect();
        EXPECT_LE(path.right + 280, box.left) << width;  // the mode drop-down between them
        EXPECT_GE(path.Width(), 200) << width;
        EXPECT_GE(box.Width(), 100) << width;
        EXPECT_EQ(filter.left, box.right) << width;
        EXPECT_LE(filter.right, view.Width() - 5) << width;
    }
}

TEST_F(DesktopPage, TheFirstDesktopsCannotBeRemovedAndFewerThanThreeAreNeverMade) {
    UserSettings().Set("Desktops", std::uint32_t{1});
    auto page = MakePage();
    EXPECT_EQ(page->GetDesktopCount(), 3u);
    EXPECT_TRUE(page->IsMonitorShown());
    page->ShowDesktop(0);
    EXPECT_FALSE(page->GetLeftTabs().CanRemoveTab());  // the first desktop
    page->ShowDesktop(7);                              // out of range: desktop 0
    EXPECT_EQ(page->GetShownDesktop(), &page->GetDesktop(0));
    page->ShowDesktop(1);
    EXPECT_TRUE(page->GetLeftTabs().CanRemoveTab());
    page->SelectTab(1);
    EXPECT_FALSE(page->IsMonitorShown());
    EXPECT_EQ(page->GetShownDesktop(), nullptr);
    page->ToggleDesktop();  // from the Output tab to the desktop shown last
    EXPECT_EQ(page->GetShownDesktop(), &page->GetDesktop(1));
    page->ToggleDesktop();
    EXPECT_TRUE(page->IsMonitorShown());
    page->ShowDesktop(-1);  // the desktop shown last
    EXPECT_EQ(page->GetShownDesktop(), &page->GetDesktop(1));
}

TEST_F(DesktopPage, AFolderListsItsSequencesAndCopyHereWritesEqualFrames) {
    for (int i = 1; i <= 3; ++i)
        host.folder.WriteFile("shots/a." + std::to_string(1000 + i) + ".dpx", "frame a" + std::to_string(i));
    host.folder.WriteFile("shots/b.0001.dpx", "frame b");
    std::filesystem::create_directories(host.folder.File("dest"));
    auto page = MakePage();
    page->ShowDesktop(0);
    CKvSequenceBrowser& view = page->GetDesktop(0);
    CKvSequenceThumbControl& list = view.GetList();
    ASSERT_TRUE(view.ShowFolder(CKvString(host.folder.File("shots/"))));
    ASSERT_TRUE(TickUntil([&] { return list.GetDisplayedCount() == 2 && !view.IsScanPending(); }))
        << view.GetStatusText().Str();
    EXPECT_EQ(view.GetStatusText(), "Found 4 files. - 2 sequences total.");
    EXPECT_EQ(list.GetDisplayedItem(0)->GetDisplayName(), "a.<1001 - 1003>.dpx");
    EXPECT_EQ(list.GetDisplayedItem(1)->GetDisplayName(), "b.0001.dpx");

    // A wildcard within the last scan's filters what is shown, without a scan; a folder typed before it is
    // dropped. Back to all files is within a scan of all files too.
    view.SetWildcard("/elsewhere/B.*");
    EXPECT_EQ(view.GetWildcard(), "B.*");
    EXPECT_FALSE(view.IsScanPending());
    ASSERT_EQ(list.GetDisplayedCount(), 1u);
    EXPECT_EQ(list.GetDisplayedItem(0)->GetDisplayName(), "b.0001.dpx");
    view.SetWildcard("");
    EXPECT_EQ(view.GetWildcard(), "*.*");
    EXPECT_FALSE(view.IsScanPending());
    EXPECT_EQ(list.GetDisplayedCount(), 2u);
    // The file-filter presets do the same.
    CKvDropDown& presets = view.GetFileFilter().GetDropDown();
    for (std::int32_t i = 0; i < presets.GetCount(); ++i) {
        if (presets.GetItem(i).text == "OpenEXR") presets.SetCurrentIndex(i, true);
    }
    EXPECT_TRUE(DispatchUntil(host, [&] { return view.GetWildcard() == "*.exr"; }));
    EXPECT_EQ(list.GetDisplayedCount(), 0u);
    EXPECT_FALSE(view.IsScanPending());
    view.SetWildcard("*.*");
    EXPECT_EQ(list.GetDisplayedCount(), 2u);
    view.SetViewMode(4);  // each subfolder as one reel: the reels themselves change, so it scans
    EXPECT_TRUE(view.IsScanPending());
    view.SetViewMode(0);
    ASSERT_TRUE(TickUntil([&] { return list.GetDisplayedCount() == 2 && !view.IsScanPending(); }));

    // Copy to Clipboard over the sequence, then Copy Sequence Here in another folder.
    page->GetShownDesktop()->Render(true);
    const CKvRect cell = list.GetCellRect(0);
    ASSERT_FALSE(cell.IsEmpty());
    RightClickAt(list, {(cell.left + cell.right) / 2, cell.bottom - 6});
    Choose(host, list, "Copy to Clipboard");
    ASSERT_NE(page->GetClipboardReel(), nullptr);
    EXPECT_EQ(host.clipboard.Str(), host.folder.File("shots/") + "a.#.dpx");

    ASSERT_TRUE(view.ShowFolder(CKvString(host.folder.File("dest/"))));
    ASSERT_TRUE(TickUntil([&] { return !view.IsScanPending(); }));
    RightClickAt(list, {list.GetListArea().left + 40, list.GetListArea().top + 200});
    Choose(host, list, "Copy Sequence Here");
    host.Dispatch();
    auto* dialog = dynamic_cast<CKvSequenceFileOperation*>(host.root->GetActiveChild());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(
        DispatchUntil(host, [&] { return dialog->GetState() == CKvSequenceFileOperation::EState::ConfirmCopyOrMove; }));
    EXPECT_EQ(dialog->GetExistingTargets(), 0u);
    host.Deliver(std::make_unique<CKvKeyEvent>(dialog, EKeyCode::Return, 0, true, false, false, false));
    // The dialog closes itself, and the view lists the folder again.
    ASSERT_TRUE(TickUntil([&] { return list.GetDisplayedCount() == 1 && !view.IsScanPending(); }))
        << view.GetStatusText().Str();
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "a." + std::to_string(1000 + i) + ".dpx";
        const std::string source = host.folder.ReadFile("shots/" + name), copy = host.folder.ReadFile("dest/" + name);
        ASSERT_FALSE(copy.empty()) << name;
        EXPECT_EQ(CKvCrc32::Compute(copy.data(), copy.size()), CKvCrc32::Compute(source.data(), source.size())) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(host.folder.File("dest/b.0001.dpx")));
}

// The list's thread sorts too, once the pictures have told the items' resolutions: a sort key or direction chosen
// while it fetches them is one that it reads (the thread sanitizer sees that they are handed over safely), and the
// list ends in the order last chosen.
TEST_F(DesktopPage, ASortChosenWhileThePicturesAreFetchedIsTheOrderTheListEndsIn) {
    for (const char* name : {"a.0001.dpx", "b.0001.dpx", "c.0001.dpx"})
        host.folder.WriteFile("shots/" + std::string(name), name);
    auto page = MakePage();
    page->ShowDesktop(0);
    CKvSequenceBrowser& view = page->GetDesktop(0);
    CKvSequenceThumbControl& list = view.GetList();
    ASSERT_TRUE(view.ShowFolder(CKvString(host.folder.File("shots/"))));
    // A few rounds, so that the thread's passes meet the choices at different points.
    for (int round = 0; round < 12; ++round) {
        const auto key =
            std::array{ESequenceSortKey::Resolution, ESequenceSortKey::Modified, ESequenceSortKey::FileName}[round % 3];
        list.SetSortColumn(key);
        list.SetDescending(key == ESequenceSortKey::FileName);
        page->GetShownDesktop()->Render(true);
        ASSERT_TRUE(TickUntil([&] { return list.GetDisplayedCount() == 3 && !view.IsScanPending(); }));
    }
    EXPECT_EQ(list.GetDisplayedItem(0)->GetDisplayName(), "c.0001.dpx");
    EXPECT_EQ(list.GetDisplayedItem(2)->GetDisplayName(), "a.0001.dpx");
}

namespace {

// A docked scope as the page sees it: a window beside the page in its container.
struct DockedScope final : IKvDockedScope {
    explicit DockedScope(CKvWindowContainer* container) : window(container, {0, 0, 1, 1}, {}, CKvString("scope")) {}
    CKvWindow& GetWindow() override { return window; }
    [[nodiscard]] bool IsDocked() const override { return true; }
    void ToggleAttach() override {}
    void UpdateAttachArrow(bool) override {}
    CKvWindow window;
};

}  // namespace

TEST_F(DesktopPage, ADockedScopeRunsDownBesideThePictureWithItsDividerWholeAndTheViewerBetween) {
    // On the Monitor the page is only its tab row high; the scopes run from below it down to row 1000.
    UserSettings().Set("RGBParade.Visible", true);
    UserSettings().Set("RGBParade.Width", 200);
    UserSettings().Set("Histogram.Visible", true);
    UserSettings().Set("Histogram.AlignLeft", true);
    UserSettings().Set("Histogram.Width", 180);
    auto page = std::make_unique<CKvDesktopPage>(host.root.get(), CKvRect{0, 0, 1920, CKvDesktopPage::kTabBarHeight},
                                                 UserSettings(), &cache, nullptr, nullptr, nullptr, nullptr);
    page->SetScopeBottom([] { return 1000; });
    DockedScope waveform(host.root.get()), histogram(host.root.get());
    page->SetScope(EDesktopScope::Waveform, &waveform);
    page->SetScope(EDesktopScope::Histogram, &histogram);
    EXPECT_EQ(waveform.window.GetRect(), (CKvRect{1720, 25, 1920, 1000}));
    EXPECT_EQ(histogram.window.GetRect(), (CKvRect{0, 25, 180, 1000}));
    EXPECT_EQ(page->GetViewerArea(), (CKvRect{190, 25, 1710, 1000}));
    // The dividers stand in the scopes' container, the whole height of the scopes, not cut to the tab row.
    std::vector<CKvRect> dividers;
    for (CKvWindow* child : host.root->GetChildren()) {
        if (child->IsVisible() && child->GetRect().Width() == CKvSplitterDivider::kThickness)
            dividers.push_back(child->GetRect());
    }
    EXPECT_EQ(dividers, (std::vector<CKvRect>{{1710, 25, 1720, 1000}, {180, 25, 190, 1000}}));
    page->SetScope(EDesktopScope::Waveform, nullptr);
    page->SetScope(EDesktopScope::Histogram, nullptr);
    for (const char* key : {"RGBParade", "Histogram"}) UserSettings().RemoveSection(key);
}

TEST_F(DesktopPage, TheViewerAreaIsTheRoomBetweenTheDockedScopesAndTheToolbarSitsBeforeTheTabs) {
    UserSettings().Set("Histogram.AlignLeft", true);
    UserSettings().Set("Histogram.Width", 200);
    UserSettings().Set("RGBParade.AlignLeft", false);
    UserSettings().Set("RGBParade.Width", 180);
    for (const char* key : {"Histogram.Visible", "RGBParade.Visible", "Vectorscope.Visible"})
        UserSettings().Set(key, false);
    auto page = MakePage();
    EXPECT_EQ(page->GetOpenSaveToolbar().GetRect(), (CKvRect{0, 3, 110, 24}));
    // No scope: the page below the tab bar.
    EXPECT_EQ(page->GetViewerArea(), (CKvRect{0, 25, 1920, 1080}));

    FakeScope histogram(&page->GetChildren()), waveform(&page->GetChildren());
    page->SetScope(EDesktopScope::Histogram, &histogram);
    page->SetScope(EDesktopScope::Waveform, &waveform);
    page->SetScopeBottom([] { return 900; });
    page->ToggleScope(EDesktopScope::Histogram);
    page->ToggleScope(EDesktopScope::Waveform);
    // The histogram 200 wide on the left, the parade 180 on the right, each with its 10-pixel divider.
    EXPECT_EQ(page->GetViewerArea(), (CKvRect{210, 25, 1730, 900}));
    EXPECT_EQ(histogram.window->GetRect(), (CKvRect{0, 25, 200, 900}));
    EXPECT_EQ(waveform.window->GetRect(), (CKvRect{1740, 25, 1920, 900}));
    // A floating scope leaves the room to the picture.
    waveform.docked = false;
    page->ShowDesktop(0);
    page->ShowTimelineView();
    EXPECT_EQ(page->GetViewerArea(), (CKvRect{210, 25, 1920, 900}));
    page->SetScope(EDesktopScope::Histogram, nullptr);
    page->SetScope(EDesktopScope::Waveform, nullptr);
}

TEST_F(DesktopPage, ADragFromTheTimelineIsTakenAndDroppedWithoutEffectAndMaterialIsRefused) {
    auto page = MakePage();
    page->ShowDesktop(0);
    CKvSequenceBrowser& view = page->GetDesktop(0);
    TimelineDrag timeline;
    CKvMediaDragPayload material(CKvString("/shots/a.0001.dpx"));
    const CKvPoint at{600, 400};
    // Taken, so that the timeline does not remove a clip or track that nobody took.
    EXPECT_EQ(view.QueryDrop(&timeline, at, {}, 0), EDropKind::Accept);
    EXPECT_TRUE(view.Drop(&timeline, at, {}, 0));
    EXPECT_EQ(view.GetList().GetItemCount(), 0u);
    EXPECT_EQ(view.QueryDrop(&material, at, {}, 0), EDropKind::None);
    EXPECT_FALSE(view.Drop(&material, at, {}, 0));
}

// A folder the user enters lists its sequences within a few looks at the workers, not after the debounce of a
// rescan; of folders entered in a burst the list ends on the last without showing the others; a
// rescan for another view mode still waits for calm. Times are the window clock's, the workers waited for at
// each step.
TEST_F(DesktopPage, AnEnteredFolderIsScannedAtOnceABurstListsOnlyTheLastAndARescanWaitsForCalm) {
    host.folder.WriteFile("a/x.1001.dpx", "x");
    host.folder.WriteFile("a/x.1002.dpx", "x");
    host.folder.WriteFile("b/y.1001.dpx", "y");
    const CKvString a(host.folder.File("a/")), b(host.folder.File("b/"));
    auto page = MakePage();
    page->ShowDesktop(0);
    CKvSequenceBrowser& view = page->GetDesktop(0);
    CKvSequenceThumbControl& list = view.GetList();
    ASSERT_TRUE(TickUntil([&] { return !view.IsScanPending(); }));
    bool sawB = false;  // y listed after the list had emptied for a new scan
    int listings = 0;   // times the list went from empty to one item
    const auto msUntilListed = [&](const char* name) {
        double ms = 0;
        bool emptied = false, shown = true;
        listings = 0;
        for (; ms < 3000; ms += 5) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (view.IsScanWorking() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const CKvSequenceThumbItem* item = list.GetDisplayedCount() == 1 ? list.GetDisplayedItem(0) : nullptr;
            emptied = emptied || list.GetDisplayedCount() == 0;
            sawB = sawB || (emptied && item && item->GetDisplayName() == "y.1001.dpx");
            if (item && !shown) ++listings;
            shown = item != nullptr;
            if (item && item->GetDisplayName() == name && !view.IsScanPending()) break;
            host.clock.AdvanceMs(5);
            host.timers.RunDue();
            host.Dispatch();
        }
        return ms;
    };
    const double poll = CKvSequenceBrowser::kPollPeriod * 1000, tick = CKvSequenceBrowser::kTimerPeriod * 1000;

    ASSERT_TRUE(view.ShowFolder(a));
    EXPECT_LE(msUntilListed("x.<1001 - 1002>.dpx"), 2 * poll + 5);
    ASSERT_TRUE(view.ShowFolder(b));  // the old folder's entries go with the new scan
    EXPECT_LE(msUntilListed("y.1001.dpx"), 2 * poll + 5);

    sawB = false;
    ASSERT_TRUE(view.ShowFolder(a));
    ASSERT_TRUE(view.ShowFolder(b));
    ASSERT_TRUE(view.ShowFolder(a));
    // Whether the last request waits for calm depends on whether the worker was still scanning the one before
    // it, which the test does not hold; either way the list ends on the last folder alone.
    EXPECT_LT(msUntilListed("x.<1001 - 1002>.dpx"), 3000);
    EXPECT_FALSE(sawB);
    EXPECT_EQ(listings, 1);  // the stopped scans' entries were never listed

    view.SetViewMode(1);
    EXPECT_GE(msUntilListed("x.<1001 - 1002>.dpx"), 2 * tick);
}
