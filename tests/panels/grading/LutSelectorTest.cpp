#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ColourControlsHost.h"
#include "core/Environment.h"
#include "panels/grading/LutSelector.h"
#include "raster/UIPreferences.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FileDialogRequest.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"

namespace {

/// Passes the UI preferences' notices on to the windows, as the program does.
struct Relay : IKvUIPreferencesListener {
    explicit Relay(CKvWindowContainer& root) : root(root) { CKvUIPreferences::Instance().AddListener(this); }
    ~Relay() override { CKvUIPreferences::Instance().RemoveListener(this); }
    void Notify(EUIPreferenceChange change) override { root.OnNotify(std::int32_t(change)); }
    CKvWindowContainer& root;
};

SKvFileDialogRequest g_asked;  // what the stand-in file dialog was asked
void RecordRequest(CKvWindowContainer&, const SKvFileDialogRequest& request) {
    g_asked = request;
}

void Touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "LUT_3D_SIZE 2\n";
}

class LutSelectors : public ::testing::Test {
protected:
    LutSelectors() {
        CKvEnvironment& environment = CKvEnvironment::Instance();
        folder = environment.GetLutFolders().front().Str();
        Touch(std::filesystem::path(folder) / "print-film.cube");
        environment.ClearLutCache();
    }
    ~LutSelectors() override {
        std::filesystem::remove(std::filesystem::path(folder) / "print-film.cube");
        CKvEnvironment::Instance().ClearLutCache();
    }
    CKvLutSelector* Make(int top = 10) {
        return new CKvLutSelector(&panel->GetChildren(), {10, top, 250, top + 21}, CKvString("No LUT"),
                                  CKvString("BaseLUT"), nullptr);
    }
    std::vector<std::string> Events() {
        host.Dispatch();
        return panel->Take();
    }
    PixelHost host;
    ControlPanel* panel = new ControlPanel(host.root.get());
    Relay relay{*host.root};
    std::string folder;
};

}  // namespace

TEST_F(LutSelectors, FolderLutsMatchByNameOrPathAndTheSameChoicePostsNothing) {
    CKvLutSelector* selector = Make();
    CKvDropDown& list = selector->GetDropDown();
    EXPECT_EQ(list.GetItem(0).text, "No LUT");
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    EXPECT_FALSE(selector->HasLut());
    const std::size_t added = CKvLutSelector::GetAddedLutCount();

    selector->SelectLut(CKvString("print-film.cube"), true);
    const std::int32_t index = list.GetCurrentIndex();
    EXPECT_GT(index, 0);
    EXPECT_EQ(selector->GetSelectedLut(), "print-film.cube");
    EXPECT_EQ(Events(), (std::vector<std::string>{"262144"}));
    const CKvString full((std::filesystem::path(folder) / "print-film.cube").string().c_str());
    selector->SelectLut(full, true);  // the same file by its path: the folder's item, nothing added or posted
    EXPECT_EQ(list.GetCurrentIndex(), index);
    EXPECT_EQ(CKvLutSelector::GetAddedLutCount(), added);
    EXPECT_TRUE(Events().empty());
    selector->SelectLut(CKvString(), true);
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    EXPECT_TRUE(selector->GetSelectedLut().IsEmpty());
}

TEST_F(LutSelectors, AFileChosenByPathIsListedInEverySelector) {
    CKvLutSelector* first = Make(10);
    CKvLutSelector* second = Make(40);
    const std::filesystem::path elsewhere = std::filesystem::path(host.folder.Path()) / "grades" / "show.cube";
    Touch(elsewhere);
    host.Deliver(std::make_unique<CKvDialogResultEvent>(first, EDialogResult::Open,
                                                        CKvString(elsewhere.string().c_str()), CKvString()));
    // The "..." button asks the file dialog for an existing file, from the first LUT folder.
    SetFileDialogFactory(&RecordRequest);
    host.Mouse(EMouseKind::LeftPress, 10 + 240 - 10, 20);
    host.Mouse(EMouseKind::LeftRelease, 10 + 240 - 10, 20);
    host.Dispatch();
    SetFileDialogFactory(nullptr);
    EXPECT_EQ(g_asked.owner, first);
    EXPECT_EQ(g_asked.title, "Select a LUT");
    EXPECT_EQ(g_asked.filters, "All files;*.*");
    EXPECT_EQ(g_asked.confirmButton, EDialogButton::Open);
    EXPECT_EQ(g_asked.section, "Application.SelectLUTDialog");
    EXPECT_EQ(g_asked.startFolder.Str(), folder);
    // Without the user's own LUT folder the dialog opens in the next one, where the shipped LUTs are.
    const std::vector<CKvString>& folders = CKvEnvironment::Instance().GetLutFolders();
    ASSERT_GE(folders.size(), 2u);
    ASSERT_TRUE(std::filesystem::is_directory(folders[1].Str()));
    std::filesystem::remove_all(folder);
    SetFileDialogFactory(&RecordRequest);
    host.Mouse(EMouseKind::LeftPress, 10 + 240 - 10, 20);
    host.Mouse(EMouseKind::LeftRelease, 10 + 240 - 10, 20);
    host.Dispatch();
    SetFileDialogFactory(nullptr);
    Touch(std::filesystem::path(folder) / "print-film.cube");
    EXPECT_EQ(g_asked.startFolder.Str(), folders[1].Str());
    for (CKvLutSelector* selector : {first, second}) {
        const CKvDropDown& list = selector->GetDropDown();
        const CKvDropDown::Item& last = list.GetItem(list.GetCount() - 1);
        EXPECT_EQ(last.text, ".../show.cube");
        EXPECT_EQ(last.colour, 0xFF00FFFFu);
    }
    EXPECT_EQ(first->GetSelectedLut().Str(), elsewhere.string());
    EXPECT_EQ(first->GetDropDown().GetToolTip({0, 0}).Str(), elsewhere.string());
    EXPECT_EQ(Events(), (std::vector<std::string>{"262144"}));
    // Chosen again in the other one: the item is found, nothing is added twice.
    const std::size_t count = CKvLutSelector::GetAddedLutCount();
    second->SelectLut(CKvString(elsewhere.string().c_str()), false);
    EXPECT_EQ(CKvLutSelector::GetAddedLutCount(), count);
    EXPECT_EQ(second->GetDropDown().GetCurrentIndex(), second->GetDropDown().GetCount() - 1);
}

TEST_F(LutSelectors, AMissingFileStaysShownAsMissingThroughARefreshOfTheLists) {
    CKvLutSelector* selector = Make();
    const CKvString gone("/nowhere/lost.cube");
    selector->SelectLut(gone, false);
    const CKvDropDown& list = selector->GetDropDown();
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetPlaceholder().text, "Missing: /nowhere/lost.cube");
    EXPECT_EQ(list.GetPlaceholder().colour, 0xFF0000FFu);
    EXPECT_TRUE(selector->GetSelectedLut().IsEmpty());
    EXPECT_TRUE(selector->HasLut());
    EXPECT_EQ(list.GetToolTip({0, 0}), gone);
    // Another missing file: the list stays at no item, and its text and tooltip name the new one.
    selector->SelectLut(CKvString("/nowhere/else.cube"), false);
    EXPECT_EQ(list.GetPlaceholder().text, "Missing: /nowhere/else.cube");
    EXPECT_EQ(list.GetToolTip({0, 0}), "/nowhere/else.cube");
    selector->SelectLut(gone, false);

    Snap(*panel, "lut-selector-missing", {0, 0, 270, 40});
    CKvUIPreferences::Instance().RefreshLuts();  // 260 to every window
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetPlaceholder().text, "Missing: /nowhere/lost.cube");
    EXPECT_EQ(selector->GetMissingLut(), gone);
    EXPECT_TRUE(Events().empty());

    // A folder LUT survives the refresh too.
    selector->SelectLut(CKvString("print-film.cube"), false);
    CKvUIPreferences::Instance().RefreshLuts();
    EXPECT_EQ(selector->GetSelectedLut(), "print-film.cube");
    Snap(*panel, "lut-selector", {0, 0, 270, 40});
}
