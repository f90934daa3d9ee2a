#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/settings/ObservableSettings.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/DesktopTree.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/browsers/presets/MasksBrowser.h"
#include "panels/browsers/presets/PresetFolders.h"
#include "panels/browsers/presets/PresetOrder.h"
#include "raster/RasterImage.h"
#include "ui/core/DragPayload.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ScrollBar.h"

namespace {

constexpr const char* kLook =
    "<?xml version=\"1.0\" ?>\n<look>\n<shader>\n<name>\"Primary\"</name>\n</shader>\n</look>\n";

/// Sets or clears the file system's immutable flag; false where the file system has none.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

IKvSettings& User() {
    return CKvEnvironment::Instance().GetUserSettings();
}

/// Records what the browsers ask of the program.
struct RecordingHost : IKvPresetBrowserHost {
    void PreviewLook(CKvGrading* grading, CKvMask* mask) override {
        (void)mask;
        previews.push_back(grading ? static_cast<int>(grading->GetLayerCount()) : -1);
    }
    bool OpenEditListWithLook(const CKvString& path, const CKvLookPreset& look, bool gradingsOnly) override {
        editLists.push_back({path.Str(), &look, gradingsOnly});
        return true;
    }
    std::vector<int> previews;  // layer counts, -1 for an ended preview
    struct SEditList {
        std::string path;
        const CKvLookPreset* look;
        bool gradingsOnly;
    };
    std::vector<SEditList> editLists;
};

/// A browser on a folder of its own: the tabs are set before it is made.
class PresetBrowsers : public ::testing::Test {
protected:
    void SetUp() override {
        CKvEnvironment::Instance().ClearUserSettings();
        folder = host.folder.Path() + "looks/";
        std::filesystem::create_directories(folder);
        for (const char* key : {"GradingBrowser", "MaskBrowser"}) {
            const CKvString name(key);
            User().Set(name + ".Tabs", 1u);
            User().Set(name + ".Tab0.Name", CKvString("Looks"));
            User().Set(name + ".Tab0.Path", CKvString(folder));
        }
        User().Set(CKvString("LookBrowser.LookLUTSize"), 0u);
    }
    void AddLook(const std::string& name) { host.folder.WriteFile("looks/" + name + ".look", kLook); }
    std::unique_ptr<CKvLooksBrowser> MakeLooks() {
        auto browser = std::make_unique<CKvLooksBrowser>(host.root.get(), CKvRect{0, 0, 1031, 200}, &recorder);
        browser->SetVisible(true);
        browser->Render(true);
        return browser;
    }
    static std::vector<std::string> Names(const CKvPresetBrowser& browser) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < browser.GetItemCount(); ++i)
            names.push_back(browser.GetItem(i)->GetBaseName().Str());
        return names;
    }
    /// A grading of `layers` Primary layers.
    static CKvRef<CKvGrading> Grading(int layers) {
        auto grading = MakeRef<CKvGrading>();
        for (int i = 0; i < layers; ++i) {
            auto layer = std::make_unique<CKvGradingLayer>();
            layer->SetShaderId(CKvString("Primary"));
            (void)grading->AddLayer(std::move(layer));
        }
        return grading;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder + name); }

    PixelHost host;
    RecordingHost recorder;
    std::string folder;
};

}  // namespace

TEST_F(PresetBrowsers, TheOrderFileOrdersTheNamedPresetsFirstAndIsWrittenOnLeaving) {
    for (const char* name : {"a", "b", "c"}) AddLook(name);
    host.folder.WriteFile("looks/.tintara",
                          "<?xml version=\"1.0\" ?>\n\n<TNDirInfo>\n  <CustomOrder>\"b|a\"\n"
                          "  </CustomOrder>\n</TNDirInfo>");
    auto browser = MakeLooks();
    EXPECT_EQ(Names(*browser), (std::vector<std::string>{"b", "a", "c"}));
    browser->MoveItem(2, 0);
    browser->SetVisible(false);  // hiding keeps the order
    const auto places = kvpresetorder::ReadOrderFile(CKvString(folder));
    EXPECT_EQ(places.at("c"), 0u);
    EXPECT_EQ(places.at("b"), 1u);
    EXPECT_EQ(places.at("a"), 2u);
}

TEST_F(PresetBrowsers, MovesTakeGapsAndTheSelectionFollows) {
    const struct {
        int from, to;
        const char* order;
        int selected;  // the index of "c", selected before the move
    } cases[] = {{2, 3, "abcde", 2}, {2, 2, "abcde", 2}, {2, 5, "abdec", 4}, {4, 0, "eabcd", 3}, {0, 5, "bcdea", 1}};
    for (const auto& [from, to, order, selected] : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const char* name : {"a", "b", "c", "d", "e"}) AddLook(name);
        auto browser = MakeLooks();
        browser->SelectItem(2);
        browser->MoveItem(from, to);
        std::string names;
        for (const auto& name : Names(*browser)) names += name;
        EXPECT_EQ(names, order) << from << "->" << to;
        EXPECT_EQ(browser->GetSelectedIndex(), selected) << from << "->" << to;
        browser.reset();
    }
}

TEST_F(PresetBrowsers, NinePresetsMakeTwoPagesAndTheRememberedPageIsKeptInRange) {
    for (int i = 0; i < 9; ++i) AddLook("p" + std::to_string(i));
    User().Set(CKvString("GradingBrowser.CurrentTab"), 0u);
    auto browser = MakeLooks();
    EXPECT_EQ(browser->GetPageCount(), 2);
    EXPECT_EQ(browser->GetPageText().Str(), "Page 1 of 2  ");
    browser->ShowPageOf(8);
    EXPECT_EQ(browser->GetCurrentPage(), 1);
    browser->Render(true);
    EXPECT_TRUE(browser->GetNameBox(0).IsVisible());
    EXPECT_FALSE(browser->GetNameBox(1).IsVisible());  // one item on the last page
    EXPECT_EQ(browser->GetNameBox(0).GetText().Str(), "p8");
}

TEST_F(PresetBrowsers, DownWithNothingSelectedTakesTheSecondRowOnlyWhenThereIsOne) {
    for (const int count : {12, 5}) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i) AddLook("p" + std::to_string(10 + i));
        auto browser = MakeLooks();
        host.GetEventQueue().SetFocus(browser.get());
        host.Deliver(std::make_unique<CKvKeyEvent>(browser.get(), EKeyCode::Down, u'\0', true, false, false, false));
        EXPECT_EQ(browser->GetSelectedIndex(), count == 12 ? 7 : -1) << count;
        browser.reset();
    }
}

TEST_F(PresetBrowsers, AClickSelectsAndPreviewsAClickOnTheSelectedAppliesAgainAReleaseElsewhereDoesNothing) {
    AddLook("a");
    AddLook("b");
    auto browser = MakeLooks();
    const CKvRect a = browser->GetPictureRect(0);
    const CKvRect b = browser->GetPictureRect(1);
    ASSERT_LT(a.left, a.right);
    host.Mouse(EMouseKind::LeftPress, a.left + 5, a.top + 5, browser.get());
    host.Mouse(EMouseKind::LeftRelease, b.left + 5, b.top + 5);
    EXPECT_EQ(browser->GetSelectedIndex(), -1);
    for (int i = 0; i < 2; ++i) {
        host.Mouse(EMouseKind::LeftPress, a.left + 5, a.top + 5, browser.get());
        host.Mouse(EMouseKind::LeftRelease, a.left + 5, a.top + 5);
    }
    EXPECT_EQ(browser->GetSelectedIndex(), 0);
    // Loading ended a preview; then the first click previews, the second applies again.
    EXPECT_EQ(recorder.previews, (std::vector<int>{-1, 1, 1}));

    // A press whose folder is read again before the release lets go of the pointer all the same.
    host.Mouse(EMouseKind::LeftPress, a.left + 5, a.top + 5, browser.get());
    ASSERT_EQ(host.GetCapture(), browser.get());
    browser->ReloadFolder();
    host.Mouse(EMouseKind::LeftRelease, a.left + 5, a.top + 5, browser.get());
    EXPECT_EQ(host.GetCapture(), nullptr);
}

TEST_F(PresetBrowsers, ANewLookTakesTheNextFreeNumberAndKeepsItsThumbnail) {
    AddLook("Warm");
    AddLook("Warm_2");
    auto browser = MakeLooks();
    const auto grading = Grading(2);
    auto picture = CKvRasterImage::Create(320, 240, 4, true);
    picture->Fill(0xff3060c0u);
    for (const char* proposed : {"Warm", "Warm_2"})
        browser->AddPreset(*grading, nullptr, picture.get(), nullptr, CKvString(proposed));
    EXPECT_TRUE(Exists("Warm_3.look"));
    EXPECT_TRUE(Exists("Warm_3.look.jpg"));
    EXPECT_TRUE(Exists("Warm_4.look"));
    ASSERT_EQ(browser->GetItemCount(), 4);
    auto& saved = static_cast<CKvLookPreset&>(*browser->GetItem(2));
    EXPECT_EQ(saved.GetGrading().GetLayerCount(), 2u);
    const CKvRasterImage* thumbnail = saved.GetThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetWidth(), 160u);
    EXPECT_EQ(thumbnail->GetHeight(), 120u);
}

TEST_F(PresetBrowsers, ProposedNamesLoseANumberSuffixAndCharactersNoFileNameTakes) {
    auto browser = MakeLooks();
    const auto grading = Grading(1);
    const struct {
        const char* proposed;
        const char* file;
    } cases[] = {{"Take_12", "Take.look"}, {"Take_12b", "Take_12b.look"}, {"Day:Night", "Day_Night.look"}};
    for (const auto& [proposed, file] : cases) {
        browser->AddPreset(*grading, nullptr, nullptr, nullptr, CKvString(proposed));
        EXPECT_TRUE(Exists(file)) << proposed;
    }
}

TEST_F(PresetBrowsers, ALookWhoseThumbnailCannotBeWrittenIsKept) {
    // A folder in the thumbnail's place: the JPEG cannot be written there.
    std::filesystem::create_directories(folder + "Cold.look.jpg");
    auto browser = MakeLooks();
    auto picture = CKvRasterImage::Create(64, 48, 4, true);
    picture->Fill(0xff808080u);
    browser->AddPreset(*Grading(1), nullptr, picture.get(), nullptr, CKvString("Cold"));
    EXPECT_TRUE(Exists("Cold.look"));
    EXPECT_EQ(Names(*browser), (std::vector<std::string>{"Cold"}));
}

TEST_F(PresetBrowsers, RenamingCleansTheNameAndAFailedMoveShowsTheOldName) {
    AddLook("Warm");
    AddLook("Cold");
    auto browser = MakeLooks();
    ASSERT_EQ(Names(*browser), (std::vector<std::string>{"Cold", "Warm"}));
    EXPECT_TRUE(browser->RenameItem(1, CKvString("Warm:1")));
    EXPECT_TRUE(Exists("Warm_1.look"));
    EXPECT_FALSE(Exists("Warm.look"));
    EXPECT_EQ(browser->GetNameBox(1).GetText().Str(), "Warm_1");
    EXPECT_FALSE(browser->RenameItem(1, CKvString("Cold")));  // taken
    EXPECT_EQ(browser->GetNameBox(1).GetText().Str(), "Warm_1");
    EXPECT_TRUE(Exists("Cold.look"));
}

TEST_F(PresetBrowsers, ANameTooLongForItsCellShowsHowItBegins) {
    // A mask saved from a clip is named after its timeline and time code; cut at the left it read "mmand Line 00-...".
    AddLook("Command Line 00-00-01-00 after the first grade");
    auto browser = MakeLooks();
    CKvEditBox& box = browser->GetNameBox(0);
    const auto ink = [&] {
        box.Render(true);
        std::vector<std::uint32_t> columns;
        for (int x = 0; x < 30; ++x)
            for (int y = 4; y < box.Height() - 4; ++y) columns.push_back(PixelHost::PixelOf(box, x, y));
        return columns;
    };
    const std::vector<std::uint32_t> shown = ink();
    box.SetText(CKvString("Comm"), false);
    EXPECT_EQ(shown, ink());
}

TEST_F(PresetBrowsers, ADeleteWhoseFileStaysKeepsTheItemAndSaysSo) {
    AddLook("Warm");
    auto browser = MakeLooks();
    const std::string path = folder + "Warm.look";
    // An immutable file cannot be removed, not even by root.
    if (!SetImmutable(path, true)) GTEST_SKIP() << "this file system keeps no immutable flag";
    const auto confirmDelete = [&] {
        browser->SelectItem(0);
        host.GetEventQueue().SetFocus(browser.get());
        host.Deliver(std::make_unique<CKvKeyEvent>(browser.get(), EKeyCode::Delete, u'\0', true, false, false, false));
        host.Deliver(
            std::make_unique<CKvDialogResultEvent>(browser.get(), EDialogResult::Yes, CKvString(), CKvString()));
    };
    confirmDelete();
    const bool kept = browser->GetItemCount() == 1;
    (void)SetImmutable(path, false);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(Exists("Warm.look"));
    EXPECT_TRUE(host.root->GetActiveChild() != nullptr);  // the message box
    host.root->GetActiveChild()->SetVisible(false);
    host.Dispatch();
    confirmDelete();
    EXPECT_EQ(browser->GetItemCount(), 0);
    EXPECT_FALSE(Exists("Warm.look"));
}

TEST(PresetItems, AMissingThumbnailIsTheGreyPictureAndAWideOneFitsTheCell) {
    TempFolder folder;
    PixelHost host;
    auto item = MakeRef<CKvLookPreset>(CKvString(folder.File("Warm.look")));
    item->LoadThumbnail();
    const CKvRasterImage* missing = item->GetThumbnail();
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetWidth(), 160u);
    EXPECT_EQ(missing->GetHeight(), 120u);
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    missing->GetPixelRgba8(2, 118, r, g, b, a);  // below the text
    EXPECT_EQ(r, 128);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(item->GetThumbnail(), missing);  // it stays the thumbnail

    auto wide = CKvRasterImage::Create(1920, 1080, 4, true);
    wide->Fill(0xff204080u);
    ASSERT_TRUE(WritePresetThumbnail(*wide, PresetThumbnailPath(item->GetPath())));
    item->LoadThumbnail();
    EXPECT_EQ(item->GetThumbnail()->GetWidth(), 160u);
    EXPECT_EQ(item->GetThumbnail()->GetHeight(), 90u);  // 1080 x 160 / 1920
}

TEST(PresetItems, AMoveOntoAnExistingFileFailsAndOneWithoutThumbnailSucceeds) {
    TempFolder folder;
    folder.WriteFile("a.look", kLook);
    folder.WriteFile("b.look", "other");
    auto item = MakeRef<CKvLookPreset>(CKvString(folder.File("a.look")));
    EXPECT_FALSE(item->MoveTo(CKvString(folder.File("b.look"))));
    EXPECT_EQ(folder.ReadFile("b.look"), "other");
    EXPECT_EQ(folder.ReadFile("a.look"), kLook);
    ASSERT_TRUE(item->MoveTo(CKvString(folder.File("c.look"))));
    EXPECT_EQ(folder.ReadFile("c.look"), kLook);
    EXPECT_TRUE(folder.ReadFile("a.look").empty());
    EXPECT_EQ(item->GetKeyframedGrading().GetName().Str(), "c");
}

TEST_F(PresetBrowsers, ASavedMaskReadsBackUnderItsFileNameAndTakesTheNextNumber) {
    host.folder.WriteFile("looks/Edge.mask", "");
    auto browser = std::make_unique<CKvMasksBrowser>(host.root.get(), CKvRect{0, 0, 1031, 200}, &recorder);
    browser->SetVisible(true);
    EXPECT_EQ(browser->GetItemCount(), 0);  // an empty file is no mask
    auto mask = MakeRef<CKvMask>();
    mask->SetName(CKvString("Something else"));
    browser->AddPreset(*mask, nullptr, nullptr, CKvString("Edge"));
    EXPECT_TRUE(Exists("Edge_2.mask"));
    ASSERT_EQ(browser->GetItemCount(), 1);
    EXPECT_EQ(static_cast<CKvMaskPreset&>(*browser->GetItem(0)).GetMask().GetName().Str(), "Edge_2");
    const CKvRef<CKvMask> back = CKvMasksBrowser::ParseMaskFile(CKvString(host.folder.ReadFile("looks/Edge_2.mask")));
    ASSERT_TRUE(back);
}

TEST_F(PresetBrowsers, TheTreeChoosesTheTabsFolderAndRefreshReadsItAgain) {
    AddLook("a");
    auto browser = MakeLooks();
    // Low on the screen, as in its panel: the tree opens straight above the current tab, on the screen.
    browser->SetGeometry({40, 800, 1071, 1000}, true);
    browser->Render(true);
    browser->ToggleFolderTree();
    ASSERT_TRUE(browser->IsFolderTreeOpen());
    const CKvTabItem* tab = browser->GetTabBar().GetTab(browser->GetTabBar().GetCurrentTab());
    ASSERT_NE(tab, nullptr);
    const CKvRect tree = browser->GetFolderTree()->GetRect();
    EXPECT_EQ(tree, (CKvRect{40 + 1 + tab->rect.left, 800 + tab->rect.top - 500,
                             40 + 1 + tab->rect.left + std::max(tab->rect.Width(), 300), 800 + tab->rect.top}));
    // High on the screen it opens below the tab.
    browser->ToggleFolderTree();
    browser->SetGeometry({40, 100, 1071, 300}, true);
    browser->Render(true);
    browser->ToggleFolderTree();
    EXPECT_EQ(browser->GetFolderTree()->GetRect(),
              (CKvRect{tree.left, 100 + tab->rect.bottom, tree.right, 100 + tab->rect.bottom + 500}));
    const std::string other = host.folder.Path() + "other/";
    std::filesystem::create_directories(other);
    host.folder.WriteFile("other/b.look", kLook);
    browser->ChooseFolder(CKvString(other));
    EXPECT_FALSE(browser->IsFolderTreeOpen());
    EXPECT_EQ(browser->GetLoadedFolder().Str(), other);
    EXPECT_EQ(Names(*browser), (std::vector<std::string>{"b"}));
    host.folder.WriteFile("other/c.look", kLook);
    EXPECT_EQ(browser->GetItemCount(), 1);
    browser->ReloadFolder();
    EXPECT_EQ(Names(*browser), (std::vector<std::string>{"b", "c"}));
    browser->ChooseFolder(CKvString(host.folder.Path() + "missing/"));  // stays on its folder
    EXPECT_EQ(browser->GetLoadedFolder().Str(), other);
}

TEST_F(PresetBrowsers, EachBrowserTakesItsOwnPresetsInsideItsDropArea) {
    auto looks = MakeLooks();
    auto masks = std::make_unique<CKvMasksBrowser>(host.root.get(), CKvRect{0, 300, 1031, 500}, &recorder);
    masks->SetVisible(true);
    masks->Render(true);
    const auto look = MakeRef<CKvLookPreset>(CKvString(folder + "a.look"));
    const auto mask = MakeRef<CKvMaskPreset>(CKvString(folder + "a.mask"), MakeRef<CKvMask>());
    const struct {
        CKvPresetBrowser* browser;
        CKvDragPayload* payload;
        int x, y;
        std::uint32_t modifiers;
        int kind;
    } cases[] = {
        {looks.get(), look.Get(), 8, 100, 0, EDropKind::Accept},
        {looks.get(), look.Get(), 7, 100, 0, EDropKind::None},
        {looks.get(), look.Get(), 500, 100, EDropModifier::Control, EDropKind::Copy},
        {looks.get(), mask.Get(), 500, 100, 0, EDropKind::None},
        {masks.get(), mask.Get(), 331, 400, 0, EDropKind::Accept},
        {masks.get(), mask.Get(), 330, 400, 0, EDropKind::None},
        {masks.get(), look.Get(), 500, 400, 0, EDropKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.browser->QueryDrop(c.payload, {c.x, c.y}, {0, 0}, c.modifiers), c.kind) << c.x << "," << c.y;
}

// An edit list from the desktop dropped on a look opens as a timeline graded with that look, Alt asking for its
// gradings alone; beside the looks, or any other file, is refused.
TEST_F(PresetBrowsers, AnEditListDroppedOnALookOpensWithThatLook) {
    AddLook("a");
    AddLook("b");
    auto looks = MakeLooks();
    ASSERT_EQ(looks->GetItemCount(), 2);
    const CKvRect second = looks->GetCellRect(1);
    const CKvPoint onB{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
    const CKvPoint beside{second.right + 60, onB.y};  // where a third look would stand
    CKvMediaDragPayload edl(CKvString(folder + "cut.edl")), picture(CKvString(folder + "plate.0001.dpx"));
    EXPECT_EQ(looks->QueryDrop(&edl, onB, {0, 0}, 0), EDropKind::Accept);
    EXPECT_EQ(looks->QueryDrop(&edl, beside, {0, 0}, 0), EDropKind::None);
    EXPECT_EQ(looks->QueryDrop(&picture, onB, {0, 0}, 0), EDropKind::None);
    EXPECT_FALSE(looks->Drop(&edl, beside, {0, 0}, 0));
    EXPECT_TRUE(recorder.editLists.empty());
    EXPECT_TRUE(looks->Drop(&edl, onB, {0, 0}, EDropModifier::Alt));
    ASSERT_EQ(recorder.editLists.size(), 1u);
    EXPECT_EQ(recorder.editLists[0].path, folder + "cut.edl");
    EXPECT_EQ(recorder.editLists[0].look, looks->GetItem(1));
    EXPECT_TRUE(recorder.editLists[0].gradingsOnly);
}

TEST_F(PresetBrowsers, APresetDroppedFromAnotherFolderMovesInAndACopyKeepsTheOriginal) {
    AddLook("a");
    AddLook("b");
    auto browser = MakeLooks();
    const CKvRef<CKvPresetItem> a = CKvRef<CKvPresetItem>::Retain(browser->GetItem(0));
    const CKvRef<CKvPresetItem> b = CKvRef<CKvPresetItem>::Retain(browser->GetItem(1));
    const std::string other = host.folder.Path() + "other/";
    std::filesystem::create_directories(other);
    browser->ChooseFolder(CKvString(other));
    ASSERT_EQ(browser->GetItemCount(), 0);
    EXPECT_TRUE(browser->Drop(a.Get(), {500, 100}, {0, 0}, 0));
    EXPECT_TRUE(std::filesystem::exists(other + "a.look"));
    EXPECT_FALSE(Exists("a.look"));
    EXPECT_TRUE(browser->Drop(b.Get(), {500, 100}, {0, 0}, EDropModifier::Control));
    EXPECT_TRUE(Exists("b.look"));
    EXPECT_EQ(browser->GetItemCount(), 2);
}

TEST_F(PresetBrowsers, TheInsertionMarkerGoesWhenADragLeavesTheBrowser) {
    auto browser = MakeLooks();
    const auto look = MakeRef<CKvLookPreset>(CKvString(folder + "a.look"));
    const auto markers = [&] {
        int count = 0;
        for (const CKvWindow* child : browser->GetChildren().GetChildren())
            count += child->GetName() == CKvString("InsertionMarker") ? 1 : 0;
        return count;
    };
    ASSERT_EQ(browser->QueryDrop(look.Get(), {500, 100}, {0, 0}, 0), EDropKind::Accept);
    EXPECT_EQ(markers(), 1);
    // Over a name box the browser is still under the pointer; past its edge it is not.
    browser->OnEvent(*std::make_unique<CKvMouseEvent>(browser.get(), EMouseKind::Leave, 500, 190));
    EXPECT_EQ(markers(), 1);
    browser->OnEvent(*std::make_unique<CKvMouseEvent>(browser.get(), EMouseKind::Leave, 500, 260));
    EXPECT_EQ(markers(), 0);
}

TEST_F(PresetBrowsers, AReadOnlyTabAndTheInsertionMarkerShowInBlue) {
    User().Set(CKvString("GradingBrowser.Tabs"), 2u);
    User().Set(CKvString("GradingBrowser.Tab1.Name"), CKvString("Gone"));
    User().Set(CKvString("GradingBrowser.Tab1.Path"), CKvString(host.folder.Path() + "gone/"));
    auto browser = MakeLooks();
    const auto isBlue = [](std::uint32_t colour) {  // 0xAABBGGRR, the surface's colours premultiplied
        return (colour & 0xffu) < 0x40u && ((colour >> 16) & 0xffu) > 0x80u;
    };
    EXPECT_EQ(browser->GetTabBar().GetTabTextColour(0), 0u);
    EXPECT_TRUE(isBlue(browser->GetTabBar().GetTabTextColour(1)))
        << std::hex << browser->GetTabBar().GetTabTextColour(1);

    const auto look = MakeRef<CKvLookPreset>(CKvString(folder + "a.look"));
    ASSERT_EQ(browser->QueryDrop(look.Get(), {500, 100}, {0, 0}, 0), EDropKind::Accept);
    const CKvWindow* marker = nullptr;
    for (const CKvWindow* child : browser->GetChildren().GetChildren())
        if (child->GetName() == CKvString("InsertionMarker")) marker = child;
    ASSERT_NE(marker, nullptr);
    browser->Render(true);
    const std::uint32_t drawn = PixelHost::PixelOf(*marker, 1, 10);
    EXPECT_TRUE(isBlue(drawn)) << std::hex << drawn;
}

TEST_F(PresetBrowsers, AFolderMadeAfterTheBrowserIsNotMarkedReadOnlyOnceItShows) {
    // A first start: the browser is made before its default folder exists, and shows after it was made.
    const std::string later = host.folder.Path() + "later/";
    User().Set(CKvString("MaskBrowser.Tab0.Path"), CKvString(later));
    CKvMasksBrowser browser(host.root.get(), {0, 0, 1031, 200}, &recorder);
    std::filesystem::create_directories(later);
    browser.SetVisible(true);
    EXPECT_EQ(browser.GetTabBar().GetTabTextColour(0), 0u);
}

// The looks that ship belong to the installation even where its folder could be written (the staged one of a
// build): a look kept, an order or a deletion there would go with the next installation, or rewrite the examples.
TEST_F(PresetBrowsers, TheShippedLooksFolderIsReadOnlyEvenWhereItCouldBeWritten) {
    namespace fs = std::filesystem;
    const CKvString shipped = ShippedLooksFolder();
    ASSERT_TRUE(fs::is_directory(shipped.Str())) << shipped.Str();
    ASSERT_TRUE(IsFolderWritable(shipped));
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(shipped.Str())) names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Whatever a failing run adds to the examples goes again once the browser has gone.
    struct SCleanUp {
        std::vector<std::string> before;
        std::function<std::vector<std::string>()> list;
        ~SCleanUp() {
            for (const std::string& name : list())
                if (!std::binary_search(before.begin(), before.end(), name)) fs::remove(name);
        }
    } cleanUp{listing(), listing};
    EXPECT_FALSE(IsPresetFolderWritable(shipped));
    EXPECT_FALSE(IsPresetFolderWritable(shipped + "Film/../"));
    EXPECT_TRUE(IsPresetFolderWritable(CKvString(folder)));

    User().Set(CKvString("GradingBrowser.Tabs"), 2u);
    User().Set(CKvString("GradingBrowser.Tab1.Name"), CKvString("Look Examples"));
    User().Set(CKvString("GradingBrowser.Tab1.Path"), shipped);
    User().Set(CKvString("GradingBrowser.CurrentTab"), 1u);
    {
        auto browser = MakeLooks();
        ASSERT_EQ(browser->GetLoadedFolder(), shipped);
        ASSERT_GT(browser->GetItemCount(), 2);
        EXPECT_NE(browser->GetTabBar().GetTabTextColour(1), 0u);
        // Asserted before anything is tried that would change a shipped file.
        ASSERT_TRUE(browser->IsReadOnly());
        browser->AddPreset(*Grading(1), nullptr, nullptr, nullptr, CKvString("Kept"));
        EXPECT_TRUE(host.root->GetActiveChild() != nullptr);  // the read-only message
        EXPECT_FALSE(browser->RemoveItem(0));
        EXPECT_FALSE(browser->RenameItem(0, CKvString("Renamed")));
        browser->MoveItem(0, 2);
        // A shipped look dragged onto a folder of the colourist's is copied there: the example stays.
        const CKvRef<CKvPresetItem> example = CKvRef<CKvPresetItem>::Retain(browser->GetItem(0));
        const fs::path original(example->GetPath().Str());
        const std::string mine = host.folder.Path() + "mine/";
        fs::create_directories(mine);
        const fs::path picture(PresetThumbnailPath(example->GetPath()).Str());
        fs::copy_file(original, mine + "original");  // to put back should the drop take them
        fs::copy_file(picture, mine + "picture");
        browser->ChooseFolder(CKvString(mine));
        EXPECT_TRUE(browser->Drop(example.Get(), {500, 100}, {0, 0}, 0));
        EXPECT_TRUE(fs::exists(mine + original.filename().string()));
        EXPECT_TRUE(fs::exists(original) && fs::exists(picture));
        if (!fs::exists(original)) fs::copy_file(mine + "original", original);
        if (!fs::exists(picture)) fs::copy_file(mine + "picture", picture);
        browser->SetVisible(false);  // no order file is written
    }
    EXPECT_EQ(listing(), cleanUp.before);
}
