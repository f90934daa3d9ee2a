#include <gtest/gtest.h>

#include <filesystem>

#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/desktop/PathAutoComplete.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/EditBox.h"

namespace {

class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> folders{"shots/Med a/", "shots/media/", "shots/other/", "shots/loop/"};
        for (int i = 0; i < 12; ++i) folders.push_back("many/f" + std::to_string(i) + "/");
        root = MakeFolders(host.folder, folders);
        // A link back to its own folder: listing one level never walks into it.
        std::filesystem::create_directory_symlink(root + "shots", root + "shots/loop/back");
        bar = new CKvBreadcrumbControl(host.root.get(), {0, 0, 1200, 21}, nullptr, CKvString(), nullptr, false);
        ASSERT_TRUE(bar->SetPath(CKvString(root.c_str()), false, false));
    }
    std::vector<std::string> Offered() {
        EXPECT_TRUE(DispatchUntil(host, [&] { return !bar->GetCompletion().IsLookingUp(); }));
        host.Dispatch();
        std::vector<std::string> rows;
        CKvPopupMenu& list = bar->GetPathBox().GetSuggestionList();
        for (int i = 0; i < list.GetItemCount(); ++i) rows.push_back(list.GetItem(i).label.Str());
        return rows;
    }
    void Type(const std::string& text) {
        bar->GetPathBox().SetVisible(true);
        bar->GetCompletion().OnTextChanged(CKvString(text.c_str()));
    }

    PixelHost host;
    std::string root;
    CKvBreadcrumbControl* bar = nullptr;
};

}  // namespace

TEST_F(Completion, OffersTheSubfoldersThatBeginWithTheTypedNameIgnoringCase) {
    Type(root + "shots/med");
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Med a", "media"}));
    EXPECT_TRUE(bar->GetPathBox().GetSuggestionList().GetList().IsVisible());
    Type(root + "many/");
    EXPECT_EQ(Offered().size(), CKvPathAutoComplete::kMaximumUnfiltered);
    Type(root + "shots/loop/");
    EXPECT_EQ(Offered(), (std::vector<std::string>{"back"}));
    Type(root + "shots/none");
    EXPECT_TRUE(Offered().empty());
    EXPECT_FALSE(bar->GetPathBox().GetSuggestionList().GetList().IsVisible());
}

TEST_F(Completion, ATrailingSlashLooksInsideTheFolder) {
    Type(root + "shots");
    EXPECT_EQ(Offered(), (std::vector<std::string>{"shots"}));
    Type(root + "shots/");  // the same folder as a path, but now its contents are wanted
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Med a", "loop", "media", "other"}));
}

TEST_F(Completion, TheListIsFilledOnlyWhenTheMainThreadTakesTheMessage) {
    Type(root + "shots/m");
    while (bar->GetCompletion().IsLookingUp()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(bar->GetPathBox().GetSuggestionList().GetItemCount(), 0);  // found, not yet handed over
    host.Dispatch();
    EXPECT_EQ(bar->GetPathBox().GetSuggestionList().GetItemCount(), 2);
}

TEST_F(Completion, AnOlderLookUpsMessageTakenLateLeavesTheNewestListOpen) {
    // Two look-ups finish before the main thread takes either message: the first message hands over the newest
    // rows, and the second must not find them gone and close the list.
    const auto finished = [&] {
        while (bar->GetCompletion().IsLookingUp()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Type(root + "shots/m");
    finished();
    Type(root + "shots/o");
    finished();
    host.Dispatch();
    CKvPopupMenu& list = bar->GetPathBox().GetSuggestionList();
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItem(0).label.Str(), "other");
    EXPECT_TRUE(list.GetList().IsVisible());
}

TEST_F(Completion, NetworkTextsAreNotLookedUpAndOtherTargetsMessagesPass) {
    Type("//server/share/");
    EXPECT_FALSE(bar->GetCompletion().IsLookingUp());
    EXPECT_TRUE(bar->GetCompletion().queryText.IsEmpty());
    CKvMessageEvent other(nullptr, &host, CKvString("OpenMenu"));
    EXPECT_FALSE(bar->GetCompletion().OnEvent(other));
}

TEST_F(Completion, ABarGoingWhileALookUpRunsLeavesNothingBehind) {
    for (int i = 0; i < 20; ++i) {
        Type(root + (i % 2 ? "shots/" : "many/"));
        delete bar;  // the look-up is stopped and waited for before its target goes
        host.Dispatch();
        bar = new CKvBreadcrumbControl(host.root.get(), {0, 0, 1200, 21}, nullptr, CKvString(), nullptr, false);
        ASSERT_TRUE(bar->SetPath(CKvString(root.c_str()), false, false));
    }
}
