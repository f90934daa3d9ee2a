#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/settings/Settings.h"
#include "panels/browsers/BrowserHost.h"
#include "panels/browsers/desktop/DesktopTree.h"
#include "ui/widgets/TreeNode.h"

namespace {

class DesktopTrees : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeFolders(host.folder,
                           {"media/shot 10/", "media/Shot 2/", "media/a/", "home/Grades/Show/", "home/Desktop/"});
        for (int i = 0; i < 21; ++i) MakeFolders(host.folder, {"many/f" + std::to_string(i) + "/"});
        const char* home = std::getenv("HOME");
        savedHome = home ? home : "";
        setenv("HOME", (root + "home").c_str(), 1);
        setenv("XDG_DESKTOP_DIR", (root + "home/Desktop").c_str(), 1);
        tree = std::make_unique<CKvDesktopTree>(host.root.get(), CKvRect{0, 0, 300, 600}, true, true, &store,
                                                CKvString("/"), false);
    }
    void TearDown() override {
        tree.reset();
        setenv("HOME", savedHome.c_str(), 1);
        unsetenv("XDG_DESKTOP_DIR");
    }
    bool Select(const std::string& path) {
        CKvString text(path.c_str());
        return tree->SelectPath(text, true);
    }

    CKvString buffer;
    CKvSettings store{&buffer, CKvString("Settings"), false};
    PixelHost host;
    std::string root;
    std::string savedHome;
    std::unique_ptr<CKvDesktopTree> tree;
};

}  // namespace

TEST_F(DesktopTrees, SelectsAFolderAtItsPlaceAndListsSubfoldersNaturally) {
    ASSERT_TRUE(Select(root + "media/Shot 2/"));
    EXPECT_EQ(tree->GetCurrentPath().Str(), root + "media/Shot 2/");
    const CKvTreeNode* media = tree->GetCurrentNode()->GetParentNode();
    std::vector<std::string> names;
    for (const CKvTreeNode* child : tree->GetChildren(media)) names.push_back(child->GetText().Str());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "Shot 2", "shot 10"}));

    // A path that does not exist whole: the deepest folder found, and what was missing.
    CKvString missing((root + "media/a/gone/x/").c_str());
    EXPECT_FALSE(tree->SelectPath(missing, true));
    EXPECT_EQ(tree->GetCurrentPath().Str(), root + "media/a/");
    EXPECT_EQ(missing.Str(), "gone/x/");
}

TEST_F(DesktopTrees, FoldersBelowHomeAreShownWithItsLabelEitherWayTheyAreGiven) {
    ASSERT_TRUE(Select(root + "home/Grades/"));
    EXPECT_EQ(tree->GetCurrentPath().Str(), "Home/Grades/");
    EXPECT_EQ(tree->GetCurrentFolder().Str(), root + "home/Grades/");
    ASSERT_TRUE(Select("Home/Grades/Show"));
    EXPECT_EQ(tree->GetCurrentPath().Str(), "Home/Grades/Show/");
}

TEST_F(DesktopTrees, TheRecentFoldersKeepTheLastTwentyMostRecentFirst) {
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(Select(root + "many/f" + std::to_string(i) + "/"));
    const CKvRecentPathList& recent = tree->GetRecentFolders();
    EXPECT_EQ(recent.GetCount(), 20);
    EXPECT_EQ(recent.GetAt(0).Str(), root + "many/f20/");
    EXPECT_EQ(recent.GetAt(19).Str(), root + "many/f1/");
    ASSERT_TRUE(Select(root + "many/f5/"));  // again: to the top, no second entry
    EXPECT_EQ(recent.GetAt(0).Str(), root + "many/f5/");
    EXPECT_EQ(recent.GetCount(), 20);
    EXPECT_EQ(tree->GetRecentNode()->GetChildCount(), 20u);

    // A recent row leads to the folder's own row.
    tree->SetCurrentNode(tree->GetRecentNode()->GetChild(3), true);
    EXPECT_NE(tree->GetCurrentNode()->GetParentNode(), tree->GetRecentNode());
    EXPECT_EQ(recent.GetAt(0).Str(), root + "many/f18/");
    EXPECT_EQ(tree->GetCurrentPath().Str(), recent.GetAt(0).Str());

    tree.reset();
    EXPECT_EQ(store.GetString(CKvString("MRU.pos0"), CKvString()).Str(), root + "many/f18/");
    EXPECT_EQ(store.GetString(CKvString("CurrentPath"), CKvString()).Str(), root + "many/f18/");
}
