#include <gtest/gtest.h>

#include <filesystem>

#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/FolderNames.h"
#include "panels/browsers/desktop/FolderOperation.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/Button.h"

namespace fs = std::filesystem;

namespace {

class FolderOperations : public ::testing::Test {
protected:
    void SetUp() override {
        root = host.folder.Path();
        for (const char* file :
             {"src/a.dpx", "src/b.dpx", "src/sub/c.dpx", "src/sub/deeper/d.dpx", "src/.hidden", "outside/keep.dpx"})
            host.folder.WriteFile(file, file);
        fs::create_directories(root + "dest");
    }
    /// Starts the operation and answers its confirmation; returns the code it closed with.
    std::int32_t Run(EFolderOperationKind kind, const std::string& source, const std::string& destination,
                     bool confirm = true) {
        operation = new CKvFolderOperation(host.root.get(), CKvString(source.c_str()), listener, kind,
                                           CKvString(destination.c_str()));
        const std::size_t before = listener->codes.size();
        if (!DispatchUntil(host, [&] { return listener->codes.size() > before || InState(Confirming); })) return 0;
        if (listener->codes.size() > before) return listener->codes.back();
        if (!confirm) return 0;
        host.Deliver(std::make_unique<CKvKeyEvent>(operation, EKeyCode::Return, 0, true, false, false, false));
        if (!DispatchUntil(host, [&] { return listener->codes.size() > before || InState(Failed); })) return 0;
        return listener->codes.size() > before ? listener->codes.back() : -1;
    }

    /// The operation is in that state; false once it has gone (it deletes itself before its answer arrives).
    bool InState(CKvFolderOperation::EState state) const {
        return host.root->HoldsChild(operation) && operation->GetState() == state;
    }
    static constexpr auto Confirming = CKvFolderOperation::EState::Confirming;
    static constexpr auto Failed = CKvFolderOperation::EState::Failed;

    PixelHost host;
    Listener* listener = new Listener(host.root.get());
    std::string root;
    CKvFolderOperation* operation = nullptr;
};

}  // namespace

TEST(FolderOperationNames, DeepFoldersShowTheirLastThreeLevels) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {{"/media/grades/show/reel1/", "../grades/show/reel1/"},
                 {"/grades/show/reel1/", "/grades/show/reel1/"},
                 {"/show/", "/show/"},
                 // The folder cut off appears again further down: only the leading one goes.
                 {"/a/b/c/a/", "../b/c/a/"},
                 {"/a/a/a/a/a/", "../a/a/a/"},
                 {"/shots/shots/shots/A/", "../shots/shots/A/"},
                 {"", ""}};
    for (const auto& [path, shown] : cases) EXPECT_EQ(FolderDisplayName(CKvString(path)).Str(), shown) << path;
}

TEST_F(FolderOperations, CopyCarriesTheWholeTreeHiddenEntriesIncluded) {
    EXPECT_EQ(Run(EFolderOperationKind::Copy, root + "src/", root + "dest/"), FolderOperationResult::kCopied);
    EXPECT_EQ(host.folder.ReadFile("dest/src/sub/deeper/d.dpx"), "src/sub/deeper/d.dpx");
    EXPECT_EQ(host.folder.ReadFile("dest/src/.hidden"), "src/.hidden");
    EXPECT_EQ(host.folder.ReadFile("src/a.dpx"), "src/a.dpx");
    EXPECT_EQ(listener->texts.back(), root);  // the parent of the source
}

TEST_F(FolderOperations, AFolderIsNeverMovedOrCopiedIntoItself) {
    for (const auto kind : {EFolderOperationKind::Move, EFolderOperationKind::Copy}) {
        for (const std::string into : {"src/", "src/sub/", "src/sub/deeper/"}) {
            EXPECT_EQ(Run(kind, root + "src/", root + into), FolderOperationResult::kCancelled) << into;
            host.Dispatch();
        }
    }
    // Everything is where it was, and nothing was copied into the tree.
    EXPECT_EQ(host.folder.ReadFile("src/sub/deeper/d.dpx"), "src/sub/deeper/d.dpx");
    EXPECT_FALSE(fs::exists(root + "src/sub/src"));
    EXPECT_FALSE(fs::exists(root + "src/src"));
    // A box says why.
    const auto& children = host.root->GetChildren();
    const auto box = std::find_if(children.begin(), children.end(),
                                  [](CKvWindow* w) { return dynamic_cast<CKvMessageDialog*>(w) != nullptr; });
    EXPECT_NE(box, children.end());
}

TEST_F(FolderOperations, MoveRemovesTheSourceOnlyAfterEveryEntryArrived) {
    EXPECT_EQ(Run(EFolderOperationKind::Move, root + "src/", root + "dest/"), FolderOperationResult::kMoved);
    EXPECT_FALSE(fs::exists(root + "src"));
    EXPECT_EQ(host.folder.ReadFile("dest/src/sub/c.dpx"), "src/sub/c.dpx");
    EXPECT_EQ(host.folder.ReadFile("dest/src/.hidden"), "src/.hidden");
}

TEST_F(FolderOperations, AMovedNameWithABackslashArrivesAsItselfAndOverwritesNothing) {
    // "..\x" is one file of src; read as "../x" it would land on dest's own x and its copy replace that file.
    host.folder.WriteFile("src/..\\x", "moved");
    host.folder.WriteFile("dest/x", "kept");
    EXPECT_EQ(Run(EFolderOperationKind::Move, root + "src/", root + "dest/"), FolderOperationResult::kMoved);
    EXPECT_EQ(host.folder.ReadFile("dest/x"), "kept");
    EXPECT_EQ(host.folder.ReadFile("dest/src/..\\x"), "moved");
}

TEST_F(FolderOperations, AMoveThatCannotPlaceAFileKeepsTheWholeSourceAndRetries) {
    // A file where the copy needs its folder: that folder and its files cannot be made.
    host.folder.WriteFile("dest/src/sub", "in the way");
    EXPECT_EQ(Run(EFolderOperationKind::Move, root + "src/", root + "dest/"), -1);
    EXPECT_EQ(operation->GetState(), CKvFolderOperation::EState::Failed);
    EXPECT_EQ(operation->GetFailedFiles(), 2u);  // c.dpx and d.dpx
    EXPECT_NE(operation->GetFailureText().Find("sub"), -1);
    EXPECT_TRUE(fs::exists(root + "src/sub/c.dpx"));
    EXPECT_TRUE(fs::is_directory(root + "src"));
    EXPECT_FALSE(fs::exists(root + "src/a.dpx"));  // moved

    fs::remove(root + "dest/src/sub");
    const std::size_t before = listener->codes.size();
    host.Deliver(std::make_unique<CKvButtonEvent>(operation, &operation->GetRetryButton(), EButtonEventKind::Click));
    ASSERT_TRUE(DispatchUntil(host, [&] { return listener->codes.size() > before; }));
    EXPECT_EQ(listener->codes.back(), FolderOperationResult::kMoved);
    EXPECT_FALSE(fs::exists(root + "src"));
    EXPECT_EQ(host.folder.ReadFile("dest/src/sub/deeper/d.dpx"), "src/sub/deeper/d.dpx");
}

TEST_F(FolderOperations, LinksAreDeletedAndCopiedAsLinksNeverFollowed) {
    fs::create_directory_symlink(root + "outside", root + "src/sub/to-outside");
    fs::create_directory_symlink(root + "src", root + "src/sub/loop");  // a loop back to the top
    EXPECT_EQ(Run(EFolderOperationKind::Copy, root + "src/", root + "dest/"), FolderOperationResult::kCopied);
    EXPECT_TRUE(fs::is_symlink(root + "dest/src/sub/loop"));
    EXPECT_TRUE(fs::is_symlink(root + "dest/src/sub/to-outside"));
    host.Dispatch();

    EXPECT_EQ(Run(EFolderOperationKind::Delete, root + "src/", ""), FolderOperationResult::kDeleted);
    EXPECT_FALSE(fs::exists(root + "src"));
    EXPECT_EQ(host.folder.ReadFile("outside/keep.dpx"), "outside/keep.dpx");
    host.Dispatch();

    // A folder that is itself a link: the link goes, what it points to stays.
    fs::create_directory_symlink(root + "outside", root + "alias");
    EXPECT_EQ(Run(EFolderOperationKind::Delete, root + "alias/", ""), FolderOperationResult::kDeleted);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "alias")));
    EXPECT_EQ(host.folder.ReadFile("outside/keep.dpx"), "outside/keep.dpx");
}

TEST_F(FolderOperations, TheWorkerOnlyPostsItsProgressAndEscapeCancels) {
    EXPECT_EQ(Run(EFolderOperationKind::Delete, root + "src/", "", false), 0);
    EXPECT_EQ(operation->GetFilesRemaining(), 5u);
    EXPECT_EQ(operation->GetFoldersRemaining(), 3u);  // the source counts
    const double listed = operation->GetProgressBar().GetValue();
    host.Deliver(std::make_unique<CKvKeyEvent>(operation, EKeyCode::Return, 0, true, false, false, false));
    host.Deliver(std::make_unique<CKvKeyEvent>(operation, EKeyCode::Return, 0, true, false, false, false));
    host.Dispatch();  // the pass starts, once
    ASSERT_EQ(operation->GetState(), CKvFolderOperation::EState::Working);
    while (operation->IsWorking()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The pass is over, but only the main thread moves the bar, when it takes the worker's report. A slow
    // machine may have taken a report already within the dispatch that started the pass: then the bar shows it
    // whole, its value with its caption.
    if (operation->GetProgressBar().caption.IsEmpty()) {
        EXPECT_EQ(operation->GetProgressBar().GetValue(), listed);
    } else {
        EXPECT_NE(operation->GetProgressBar().GetValue(), listed);
    }
    ASSERT_TRUE(DispatchUntil(host, [&] { return !listener->codes.empty(); }));
    EXPECT_EQ(listener->codes.back(), FolderOperationResult::kDeleted);
    EXPECT_FALSE(fs::exists(root + "src"));

    fs::create_directories(root + "again");
    EXPECT_EQ(Run(EFolderOperationKind::Delete, root + "again/", "", false), 0);
    host.Deliver(std::make_unique<CKvKeyEvent>(operation, EKeyCode::Escape, 0, true, false, false, false));
    host.Dispatch();
    EXPECT_EQ(listener->codes.back(), FolderOperationResult::kCancelled);
    EXPECT_TRUE(fs::exists(root + "again"));
}
