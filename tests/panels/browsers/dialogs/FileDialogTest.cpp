#include <gtest/gtest.h>

#include <filesystem>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/DesktopTree.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "panels/browsers/dialogs/FileDialog.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"

namespace fs = std::filesystem;

namespace {

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        CKvEnvironment::Instance().ClearUserSettings();
        root = MakeFolders(host.folder, {"sessions/", "sessions/older/"});
        host.folder.WriteFile("sessions/reel.kvcp", "<KorvexComposition/>");
        host.folder.WriteFile("sessions/notes.txt", "x");
        CKvFileDialog::Install();
    }
    void TearDown() override { SetFileDialogFactory(nullptr); }

    CKvFileDialog* Open(bool save, const char* filters = "Sessions;*.kvcp", const char* start = "sessions/") {
        SKvFileDialogRequest request;
        request.owner = listener;
        request.title = "Save Session";
        request.filters = filters;
        request.confirmButton = save ? EDialogButton::Save : EDialogButton::Open;
        request.fileMustExist = !save;
        request.confirmReplace = save;
        request.testWrite = save;
        request.section = "SaveSession";
        request.startFolder = CKvString((root + start).c_str());
        host.root->ShowFileDialog(request);
        // The newest: one that answered goes only later.
        CKvFileDialog* opened = nullptr;
        for (CKvWindow* child : host.root->GetChildren())
            if (auto* dialog = dynamic_cast<CKvFileDialog*>(child)) opened = dialog;
        return opened;
    }
    /// Runs the dialog's half-second steps until its scan and grouping are done, for at most twenty seconds of real
    /// time: the scan and the grouping run on workers, which a loaded machine may keep waiting for a while.
    void Settle(CKvFileDialog& dialog) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (dialog.IsScanning() && std::chrono::steady_clock::now() < until) {
            host.clock.AdvanceMs(500);
            host.timers.RunDue();
            host.Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(dialog.IsScanning());
    }
    void Key(CKvEventTarget* target, std::uint32_t code, bool pressed, char16_t character = 0) {
        host.Deliver(std::make_unique<CKvKeyEvent>(target, code, character, pressed, false, false, false));
    }
    /// Lets every held key up: a dialog opened while one is held takes its repeats and release as another's.
    void ReleaseKeys() {
        const std::vector<std::uint32_t> held = host.GetKeysDown();
        for (const std::uint32_t code : held) Key(listener, code, false);
    }
    void Type(CKvEditBox& box, const std::string& text) {
        host.SetFocus(&box);
        box.SelectAll();
        for (const char16_t c : CKvString(text.c_str()).ToUtf16()) Key(&box, c, true, c);
    }

    PixelHost host;
    Listener* listener = new Listener(host.root.get());
    std::string root;
};

}  // namespace

TEST_F(FileDialogs, SavingATypedNameTakesTheFiltersExtension) {
    CKvFileDialog* dialog = Open(true, "Sessions;*.kvcp|All files;*.*");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetDefaultExtension().Str(), ".kvcp");
    const struct {
        const char* typed;
        const char* file;
    } cases[] = {
        {"cut", "cut.kvcp"}, {"cut.KVCP", "cut.KVCP"}, {"cut.txt", "cut.txt.kvcp"}, {"Schnitt é", "Schnitt é.kvcp"}};
    for (const auto& [typed, file] : cases) {
        Type(dialog->GetNameBox(), typed);
        EXPECT_EQ(dialog->GetFullPath().Str(), root + "sessions/" + file) << typed;
    }
    Type(dialog->GetNameBox(), "cut");
    Key(&dialog->GetNameBox(), EKeyCode::Return, true);
    host.Dispatch();
    ASSERT_EQ(listener->codes.size(), 1u);
    EXPECT_EQ(listener->codes[0], EDialogResult::Save);
    EXPECT_EQ(listener->texts[0], root + "sessions/cut.kvcp");
    EXPECT_EQ(CKvEnvironment::Instance()
                  .GetUserSettings()
                  .GetString(CKvString("SaveSession.CurrentFilename"), CKvString())
                  .Str(),
              "cut");
}

// A start folder far down the tree (below forty others in its parent) is scrolled into sight.
TEST_F(FileDialogs, TheTreeShowsTheStartFolder) {
    std::vector<std::string> folders;
    for (int i = 0; i < 40; ++i) folders.push_back("many/f" + std::to_string(10 + i) + "/");
    folders.emplace_back("many/last/");
    (void)MakeFolders(host.folder, folders);
    CKvFileDialog* dialog = Open(true, "Sessions;*.kvcp", "many/last/");
    ASSERT_NE(dialog, nullptr);
    const CKvDesktopTree& tree = dialog->GetTree();
    ASSERT_NE(tree.GetCurrentNode(), nullptr);
    EXPECT_EQ(tree.GetCurrentNode()->GetText().Str(), "last");
    const CKvRect row = tree.GetCurrentNode()->GetRowRect();
    const CKvPoint at = tree.GetAbsolutePosition();
    EXPECT_GE(row.top, at.y);
    EXPECT_LE(row.bottom, at.y + tree.Height());
}

TEST_F(FileDialogs, AnEmptiedNameIsNoFile) {
    CKvFileDialog* dialog = Open(true);
    Type(dialog->GetNameBox(), "x");
    Key(&dialog->GetNameBox(), EKeyCode::Backspace, true);
    host.Dispatch();
    EXPECT_EQ(dialog->GetFullPath().Str(), root + "sessions/");
    EXPECT_FALSE(dialog->GetConfirmButton().IsEnabled());
    Key(&dialog->GetNameBox(), EKeyCode::Return, true);
    host.Dispatch();
    EXPECT_TRUE(listener->codes.empty());  // still open: no hidden ".kvcp" was answered
    EXPECT_FALSE(fs::exists(root + "sessions/.kvcp"));
    Type(dialog->GetNameBox(), ".kvcp");
    host.Dispatch();
    EXPECT_FALSE(dialog->GetConfirmButton().IsEnabled());
    Key(&dialog->GetNameBox(), EKeyCode::Escape, true);
    host.Dispatch();
    ASSERT_EQ(listener->codes.size(), 1u);
    EXPECT_EQ(listener->codes[0], EDialogResult::Cancel);
}

// A heading of the tree is no folder, nor are the network places: a name typed under one must not become a file
// in the working folder or in "/".
TEST_F(FileDialogs, ANameUnderAHeadingOfTheTreeIsNoFile) {
    const auto network = [](CKvDesktopTree& tree) -> CKvTreeNode* {
        for (CKvTreeNode* node : tree.GetChildren(tree.GetRoot()))
            if (node->GetText() == "Network") return node;
        return nullptr;
    };
    for (const bool save : {true, false}) {
        for (const bool places : {false, true}) {
            CKvFileDialog* dialog = Open(save);
            ASSERT_NE(dialog, nullptr);
            CKvDesktopTree& tree = dialog->GetTree();
            CKvTreeNode* heading = places ? network(tree) : tree.GetRecentNode();
            ASSERT_NE(heading, nullptr);
            tree.SetCurrentNode(heading, true);
            host.Dispatch();
            Type(dialog->GetNameBox(), "reel");
            host.Dispatch();
            EXPECT_EQ(dialog->GetFullPath().Str(), "") << save << places;
            EXPECT_FALSE(dialog->GetConfirmButton().IsEnabled()) << save;
            Key(&dialog->GetNameBox(), EKeyCode::Return, true);
            host.Dispatch();
            EXPECT_TRUE(listener->codes.empty()) << save;  // still open, with nothing answered
            // Back in a folder, the same name is a file of that folder again.
            CKvString sessions((root + "sessions").c_str());
            ASSERT_TRUE(tree.SelectPath(sessions, true));
            host.Dispatch();
            Type(dialog->GetNameBox(), "reel");
            host.Dispatch();
            if (save) {
                EXPECT_EQ(dialog->GetFullPath().Str(), root + "sessions/reel.kvcp");
            }
            Key(&dialog->GetNameBox(), EKeyCode::Escape, true);
            host.Dispatch();
            listener->codes.clear();
            listener->texts.clear();
            ReleaseKeys();
        }
    }
}

// The dialog opens centred on the picture area, never where the last message box was left, and stays there when
// the windows are laid out again; a smaller screen only brings it back inside.
TEST_F(FileDialogs, ItStaysCentredOnThePictureAreaWhereverTheLastBoxWasLeft) {
    CKvEnvironment::Instance().GetUserSettings().Set(CKvString("Application.ModalDialogPosition"), CKvPoint{400, 300});
    CKvFileDialog* dialog = Open(true);
    ASSERT_NE(dialog, nullptr);
    const CKvRect centred{640, 295, 1280, 785};
    EXPECT_EQ(dialog->GetRect(), centred);
    (void)host.root->LayoutChildren(host.view);
    EXPECT_EQ(dialog->GetRect(), centred);
    host.view = {0, 0, 1280, 720};
    (void)host.root->LayoutChildren(host.view);
    EXPECT_EQ(dialog->GetRect(), (CKvRect{640, 230, 1280, 720}));
}

// A typed folder that is only partly there: the tree goes as far as it exists, and the rest is marked to retype.
TEST_F(FileDialogs, APathTypedPartlyWrongGoesToWhatExistsAndMarksTheRest) {
    const struct {
        const char* typed;
        const char* marked;
    } cases[] = {{"sessions/older/nowhere/", "nowhere/"},
                 {"sessions/older/nowhere", "nowhere"},
                 {"sessions/older/no/where", "no/where"}};
    CKvFileDialog* dialog = Open(false);
    CKvEditBox& box = dialog->GetPathBox();
    for (const auto& [typed, marked] : cases) {
        Type(box, root + typed);
        Key(&box, EKeyCode::Return, true);
        host.Dispatch();
        host.Dispatch();
        EXPECT_EQ(dialog->GetTree().GetCurrentFolder().Str(), root + "sessions/older/") << typed;
        const std::string text = box.GetText().Str();
        ASSERT_EQ(text, root + typed);
        EXPECT_EQ(text.substr(box.GetSelectionStart(), box.GetSelectionEnd() - box.GetSelectionStart()), marked);
        EXPECT_EQ(host.GetFocus(), &box) << typed;
    }
}

TEST_F(FileDialogs, APathTypedAndReturnedShowsItsEndAsAPathChosenInTheTreeDoes) {
    CKvFileDialog* dialog = Open(false);
    CKvEditBox& box = dialog->GetPathBox();
    Type(box, root + "sessions/older/");
    Key(&box, EKeyCode::Return, true);
    host.Dispatch();
    host.Dispatch();
    EXPECT_EQ(dialog->GetTree().GetCurrentFolder().Str(), root + "sessions/older/");
    EXPECT_NE(host.GetFocus(), &box);
    // A box not being edited shows the text around its cursor: at the end, the folder's own name shows.
    EXPECT_EQ(box.GetCursor(), box.GetText().GetLength());
}

TEST_F(FileDialogs, OpenListsTheFolderAndAnswersOnlyForAnExistingFile) {
    CKvFileDialog* dialog = Open(false);
    Settle(*dialog);
    EXPECT_NE(dialog->GetStatusText().Find("Found 1 files"), -1) << dialog->GetStatusText().Str();
    ASSERT_EQ(dialog->GetFileList().GetDisplayedCount(), 1u);
    EXPECT_FALSE(dialog->GetConfirmButton().IsEnabled());
    Type(dialog->GetNameBox(), "reel");
    Key(&dialog->GetNameBox(), EKeyCode::Return, true);
    host.Dispatch();
    ASSERT_EQ(listener->codes.size(), 1u);
    EXPECT_EQ(listener->codes[0], EDialogResult::Open);
    EXPECT_EQ(listener->texts[0], root + "sessions/reel.kvcp");
}

TEST_F(FileDialogs, ANewFolderGoesIntoTheFolderShownAndItsReturnDoesNotConfirm) {
    CKvFileDialog* dialog = Open(true);
    // A mistyped path, not committed: the new folder must not make it into a chain of folders.
    dialog->GetPathBox().SetText(CKvString((root + "sesions/typo/").c_str()), false);
    host.Deliver(std::make_unique<CKvButtonEvent>(dialog, &dialog->GetNewFolderButton(), EButtonEventKind::Click));
    host.Dispatch();
    CKvInputDialog* input = nullptr;
    for (CKvWindow* child : host.root->GetChildren())
        if (auto* box = dynamic_cast<CKvInputDialog*>(child)) input = box;
    ASSERT_NE(input, nullptr);
    Type(input->GetEditBox(), "grade/v2");
    Key(&input->GetEditBox(), EKeyCode::Return, true);  // answers the box
    host.Dispatch();
    host.Dispatch();
    Key(dialog, EKeyCode::Return, false);  // its release reaches the dialog
    host.Dispatch();
    EXPECT_TRUE(listener->codes.empty());
    EXPECT_TRUE(fs::is_directory(root + "sessions/grade_v2"));
    EXPECT_FALSE(fs::exists(root + "sesions"));
    EXPECT_EQ(dialog->GetTree().GetCurrentFolder().Str(), root + "sessions/grade_v2/");
}

// With the list of file types open, Return chooses the row under the keys and Escape closes the list: neither
// answers the dialog, which a hand moving through the types would not expect.
TEST_F(FileDialogs, AnOpenListOfTypesTakesItsOwnReturnAndEscape) {
    CKvFileDialog* dialog = Open(true, "Sessions;*.kvcp|All files;*.*");
    ASSERT_NE(dialog, nullptr);
    Type(dialog->GetNameBox(), "cut");
    CKvDropDown& types = dialog->GetFilters();
    const auto openList = [&] {
        types.PlacePopupList();
        host.SetFocus(&types);
        ASSERT_TRUE(types.IsOpen());
    };
    openList();
    Key(&types, EKeyCode::Down, true);
    Key(&types, EKeyCode::Return, true);
    host.Dispatch();
    EXPECT_TRUE(listener->codes.empty());
    EXPECT_FALSE(types.IsOpen());
    EXPECT_EQ(types.GetCurrentIndex(), 1);
    openList();
    Key(&types, EKeyCode::Escape, true);
    host.Dispatch();
    EXPECT_TRUE(listener->codes.empty());
    EXPECT_FALSE(types.IsOpen());
    EXPECT_TRUE(dialog->IsVisible());
    // Closed, the list's Escape is the dialog's again.
    Key(&types, EKeyCode::Escape, true);
    host.Dispatch();
    ASSERT_EQ(listener->codes.size(), 1u);
    EXPECT_EQ(listener->codes[0], EDialogResult::Cancel);
}

// Saving over a file asks first, naming it: No goes back to the dialog, Yes answers with the confirm code and no
// title; Cancel answers with the path typed and the title.
TEST_F(FileDialogs, SavingOverAFileAsksFirstAndYesAnswersWithoutTheTitle) {
    const auto box = [&]() -> CKvMessageDialog* {
        for (CKvWindow* child : host.root->GetChildren())
            if (auto* shown = dynamic_cast<CKvMessageDialog*>(child); shown && shown->IsVisible()) return shown;
        return nullptr;
    };
    const std::string target = root + "sessions/reel.kvcp";
    for (const bool yes : {false, true}) {
        CKvFileDialog* dialog = Open(true);
        ASSERT_NE(dialog, nullptr);
        Type(dialog->GetNameBox(), "reel");
        Key(&dialog->GetNameBox(), EKeyCode::Return, true);
        host.Dispatch();
        CKvMessageDialog* asked = box();
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->GetText().Find(target.c_str()), 0) << asked->GetText().Str();
        EXPECT_TRUE(listener->codes.empty());
        CKvButton* answer = yes ? asked->GetDefaultButton() : asked->GetCancelButton();
        ASSERT_NE(answer, nullptr);
        host.Deliver(std::make_unique<CKvButtonEvent>(asked, answer, EButtonEventKind::Click));
        host.Dispatch();
        host.Dispatch();
        if (yes) break;
        EXPECT_TRUE(listener->codes.empty());
        EXPECT_TRUE(dialog->IsVisible());
        Key(&dialog->GetNameBox(), EKeyCode::Escape, true);
        host.Dispatch();
        ASSERT_EQ(listener->codes.size(), 1u);
        EXPECT_EQ(listener->codes[0], EDialogResult::Cancel);
        EXPECT_EQ(listener->texts[0], target);
        EXPECT_EQ(listener->seconds[0], "Save Session");
        listener->codes.clear();
        listener->texts.clear();
        listener->seconds.clear();
        ReleaseKeys();
    }
    ASSERT_EQ(listener->codes.size(), 1u);
    EXPECT_EQ(listener->codes[0], EDialogResult::Save);
    EXPECT_EQ(listener->texts[0], target);
    EXPECT_EQ(listener->seconds[0], "");
}
