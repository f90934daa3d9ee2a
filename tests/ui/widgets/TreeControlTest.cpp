#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Snapshot.h"
#include "WidgetHost.h"
#include "ui/core/WindowScrollBar.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/TreeControl.h"
#include "ui/widgets/TreeItem.h"

namespace {

/// A folder entry: it may have children before they are listed, and lists them (or none) when it opens.
struct FolderItem : CKvSimpleTreeItem {
    [[nodiscard]] bool MayHaveChildren() override { return true; }
};

/// A tree that records what it hears: its expansion hooks, its selection and its listeners' notifications.
struct RecordingTree : CKvTreeControl, IKvTreeControlListener {
    RecordingTree(CKvWindowContainer* parent, const CKvRect& rect) : CKvTreeControl(parent, rect, true, true, false) {
        AddListener(this);
    }
    void OnExpanding(CKvTreeNode* node) override {
        log.push_back("expanding:" + node->GetText().Str());
        if (node->GetText() == "lazy") AddNode(CKvString("made"), nullptr, node, false);
    }
    void OnCollapsed(CKvTreeNode* node) override { log.push_back("collapsed:" + node->GetText().Str()); }
    void OnCurrentNodeChanged(CKvTreeControl* tree) override {
        const CKvTreeNode* current = tree->GetCurrentNode();
        log.push_back("current:" + (current ? current->GetText().Str() : std::string("none")));
    }
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

class Trees : public ::testing::Test {
protected:
    /// a (a1, a2 (a2x)), b, c: a and a2 open.
    void Fill() {
        a = tree->AddNode(CKvString("a"), nullptr, nullptr, false);
        a1 = tree->AddNode(CKvString("a1"), nullptr, a, false);
        a2 = tree->AddNode(CKvString("a2"), nullptr, a, false);
        a2x = tree->AddNode(CKvString("a2x"), nullptr, a2, false);
        b = tree->AddNode(CKvString("b"), nullptr, nullptr, false);
        c = tree->AddNode(CKvString("c"), nullptr, nullptr, false);
        a->SetExpanded(true, true);
        a2->SetExpanded(true, true);
        tree->TakeLog();
    }
    void Key(std::uint32_t code, bool pressed = true) {
        host.Deliver(std::make_unique<CKvKeyEvent>(host.GetFocus(), code, 0, pressed, false, false, false));
    }
    /// The display position of the middle of a node's label.
    static CKvPoint LabelCentre(const CKvTreeNode* node) {
        const CKvRect row = node->GetRowRect();
        return {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    }
    void Click(const CKvTreeNode* node, EMouseKind kind = EMouseKind::LeftPress) {
        const CKvPoint at = LabelCentre(node);
        host.Mouse(kind, at.x, at.y);
    }

    PixelHost host;
    RecordingTree* tree = new RecordingTree(host.root.get(), {20, 30, 220, 230});
    CKvTreeNode* a = nullptr;
    CKvTreeNode* a1 = nullptr;
    CKvTreeNode* a2 = nullptr;
    CKvTreeNode* a2x = nullptr;
    CKvTreeNode* b = nullptr;
    CKvTreeNode* c = nullptr;
};

}  // namespace

TEST_F(Trees, RowsAreIndentedAndSpacedByTheirSubtrees) {
    Fill();
    // A row is as tall as its label or its 13-pixel expander.
    const std::int32_t row = std::max(a->GetLabel()->Height(), 13);
    ASSERT_GT(a->GetLabel()->Height(), 8) << a->GetLabel()->Width();
    // Children sit 25 pixels right of their parent and 5 below the previous sibling's rectangle.
    const CKvPoint root = tree->GetRoot()->GetAbsolutePosition();
    EXPECT_EQ(a->GetAbsolutePosition().x, root.x + 25);
    EXPECT_EQ(a1->GetAbsolutePosition().x, a->GetAbsolutePosition().x + 25);
    EXPECT_EQ(a2x->GetAbsolutePosition().x, a->GetAbsolutePosition().x + 50);
    EXPECT_EQ(a1->GetAbsolutePosition().y, a->GetAbsolutePosition().y + row + 5);
    EXPECT_EQ(a2->GetAbsolutePosition().y, a1->GetAbsolutePosition().y + row + 5);
    // After an open subtree: 6 below its last row, one more for each further level that ends there.
    const std::int32_t lastRowBottom = a2x->GetAbsolutePosition().y + row;
    EXPECT_EQ(b->GetAbsolutePosition().y, lastRowBottom + 5 + 1 + 1);
    EXPECT_EQ(c->GetAbsolutePosition().y, b->GetAbsolutePosition().y + row + 5);
    EXPECT_TRUE(a->GetExpander()->IsVisible());
    EXPECT_EQ(a->GetExpander()->GetIconName(), "ArrowDown");
    EXPECT_FALSE(b->GetExpander()->IsVisible());  // no children, no item
    EXPECT_EQ(tree->GetContentSizeField().height, tree->GetRoot()->Height());

    a->SetExpanded(false, true);  // collapsing closes the whole subtree and pulls b up
    EXPECT_FALSE(a1->IsVisible());
    EXPECT_FALSE(a2->IsExpanded());
    EXPECT_EQ(a->GetExpander()->GetIconName(), "ArrowRight");
    EXPECT_EQ(b->GetAbsolutePosition().y, a->GetAbsolutePosition().y + row + 5);
    a->SetExpanded(true, true);
    EXPECT_TRUE(a2->IsVisible());
    EXPECT_FALSE(a2x->IsVisible());  // reopened with its children closed
}

TEST_F(Trees, ArrowKeysWalkTheVisibleRows) {
    host.SetFocus(tree);
    for (std::uint32_t key :
         {EKeyCode::Up, EKeyCode::Down, EKeyCode::Left, EKeyCode::Right, EKeyCode::Home, EKeyCode::End}) {
        Key(key);  // an empty tree: nothing becomes current
    }
    EXPECT_EQ(tree->GetCurrentNode(), nullptr);
    EXPECT_TRUE(tree->TakeLog().empty());

    Fill();
    const struct {
        std::uint32_t key;
        const char* current;
        bool notified;
    } steps[] = {
        {EKeyCode::Down, "a", true},     // the first key only selects the first row
        {EKeyCode::Up, "a", false},      // the root stands for its first row: no second notification
        {EKeyCode::Down, "a1", true},    // into the open row
        {EKeyCode::Down, "a2", true},    //
        {EKeyCode::Down, "a2x", true},   //
        {EKeyCode::Down, "b", true},     // out of two levels
        {EKeyCode::Up, "a2x", true},     // into the deepest open row above
        {EKeyCode::Left, "a2", true},    // a leaf goes to its parent
        {EKeyCode::Left, "a2", false},   // an open row closes
        {EKeyCode::Right, "a2", false},  // and opens again
        {EKeyCode::Right, "a2x", true},  // then goes in
        {EKeyCode::End, "c", true},      //
        {EKeyCode::Home, "a", true},     //
        {EKeyCode::Down, "a1", true},    //
    };
    for (const auto& step : steps) {
        Key(step.key);
        ASSERT_NE(tree->GetCurrentNode(), nullptr) << step.current;
        EXPECT_EQ(tree->GetCurrentNode()->GetText(), step.current);
        const std::vector<std::string> log = tree->TakeLog();
        const bool notified = std::find(log.begin(), log.end(), std::string("current:") + step.current) != log.end();
        EXPECT_EQ(notified, step.notified) << step.current;
    }
    Key(EKeyCode::Down, false);  // releases do nothing
    EXPECT_EQ(tree->GetCurrentNode(), a1);
    host.SetFocus(nullptr);  // keys reach the tree only while it holds the focus
    tree->HandleEvent(*std::make_unique<CKvKeyEvent>(tree, EKeyCode::Down, 0, true, false, false, false));
    EXPECT_EQ(tree->GetCurrentNode(), a1);

    tree->SetCurrentNode(b, false);
    Key(EKeyCode::Left);  // a collapsed top-level row: the root, which means the first row
    host.SetFocus(tree);
    Key(EKeyCode::Left);
    EXPECT_EQ(tree->GetCurrentNode(), a);
}

TEST_F(Trees, ARowThatMayHaveChildrenOpensOnlyWhenItGetsSome) {
    CKvTreeNode* empty = tree->AddNode(CKvString("empty"), std::make_unique<FolderItem>(), nullptr, false);
    CKvTreeNode* lazy = tree->AddNode(CKvString("lazy"), std::make_unique<FolderItem>(), nullptr, false);
    EXPECT_TRUE(empty->GetExpander()->IsVisible());
    tree->TakeLog();
    empty->SetExpanded(true, true);
    EXPECT_FALSE(empty->IsExpanded());
    EXPECT_EQ(tree->TakeLog(), (std::vector<std::string>{"expanding:empty", "collapsed:empty"}));
    lazy->SetExpanded(true, true);
    EXPECT_TRUE(lazy->IsExpanded());
    ASSERT_EQ(lazy->GetChildCount(), 1u);
    EXPECT_TRUE(lazy->GetFirstChild()->IsVisible());

    // Collapsing an ancestor of the current row makes the ancestor current.
    tree->SetCurrentNode(lazy->GetFirstChild(), true);
    tree->TakeLog();
    lazy->SetExpanded(false, true);
    EXPECT_EQ(tree->GetCurrentNode(), lazy);
    EXPECT_EQ(tree->TakeLog(), (std::vector<std::string>{"current:lazy", "collapsed:lazy"}));
}

TEST_F(Trees, TheMouseSelectsTogglesAndClears) {
    Fill();
    Click(b);
    EXPECT_EQ(tree->GetCurrentNode(), b);
    EXPECT_EQ(host.GetFocus(), tree);  // a row passes the focus on to its tree
    Click(a1, EMouseKind::LeftDoubleClick);
    EXPECT_EQ(tree->GetCurrentNode(), b);  // a double click toggles; a leaf has nothing to open
    Click(a2, EMouseKind::LeftDoubleClick);
    EXPECT_FALSE(a2->IsExpanded());
    const CKvRect expander = a->GetExpander()->GetClientScreenRect();
    host.Mouse(EMouseKind::LeftPress, expander.left + 7, expander.top + 6);
    host.Mouse(EMouseKind::LeftRelease, expander.left + 7, expander.top + 6);
    host.Dispatch();  // the button's click reaches its row
    EXPECT_FALSE(a->IsExpanded());
    tree->TakeLog();
    host.Mouse(EMouseKind::LeftPress, 100, 220);  // below every row
    EXPECT_EQ(tree->GetCurrentNode(), nullptr);
    EXPECT_EQ(tree->TakeLog(), (std::vector<std::string>{"current:none"}));

    c->SetUnselectable(true);
    Click(b);
    Click(c);
    EXPECT_EQ(tree->GetCurrentNode(), nullptr);
    EXPECT_TRUE(host.unhandledTypes.empty());
}

TEST_F(Trees, ADraggableRowDragsItsItem) {
    auto* dragTree = new CKvTreeControl(host.root.get(), {300, 30, 500, 230}, true, true, true);
    auto item = std::make_unique<CKvSimpleTreeItem>();
    CKvTreeItem* itemPointer = item.get();
    CKvTreeNode* node = dragTree->AddNode(CKvString("shot"), std::move(item), nullptr, false);
    const CKvPoint at = LabelCentre(node);
    host.Mouse(EMouseKind::LeftPress, at.x, at.y);
    EXPECT_EQ(host.GetCapture(), node);
    host.Mouse(EMouseKind::Move, at.x + 8, at.y);
    EXPECT_EQ(host.GetDragPayload(), itemPointer);
    EXPECT_EQ(host.GetCapture(), nullptr);
    // The tree cleared while its row is carried: the drag goes with the item, and the next move asks nothing of it.
    dragTree->Clear();
    EXPECT_EQ(host.GetDragPayload(), nullptr);
    host.Mouse(EMouseKind::Move, at.x + 16, at.y);
}

TEST_F(Trees, ChildLimitsDropFromTheChosenEnd) {
    CKvTreeNode* recent = tree->AddNode(CKvString("recent"), nullptr, nullptr, false);
    recent->SetChildLimit(3, 1);
    for (const char* name : {"1", "2", "3", "4"}) tree->AddNode(CKvString(name), nullptr, recent, false);
    std::string kept;
    for (CKvTreeNode* child : tree->GetChildren(recent)) kept += child->GetText().Str();
    EXPECT_EQ(kept, "234");
    EXPECT_EQ(tree->AddNode(CKvString("0"), nullptr, recent, true), nullptr);  // the newest, at the head, goes
    EXPECT_EQ(recent->GetFirstChild()->GetText(), "2");
    recent->SetChildLimit(2, 0);  // from the tail
    EXPECT_EQ(recent->GetLastChild()->GetText(), "3");
    EXPECT_EQ(recent->GetChildCount(), 2u);
}

TEST_F(Trees, PathsAreFoundByRowTextsAndLeaveTheUnmatchedRest) {
    Fill();
    CKvTreeNode* found = nullptr;
    CKvString path("A\\A2\\A2X");
    EXPECT_TRUE(tree->GetRoot()->FindPath(path, '\\', false, found, false));
    EXPECT_EQ(found, a2x);
    path = CKvString("A\\A2");
    EXPECT_FALSE(tree->GetRoot()->FindPath(path, '\\', true, found, false));  // case matters now
    EXPECT_EQ(found, tree->GetRoot());
    a->SetExpanded(false, true);
    path = CKvString("a\\a2\\C");
    EXPECT_FALSE(tree->GetRoot()->FindPath(path, '\\', true, found, false));
    EXPECT_EQ(found, a2x->GetParentNode());
    EXPECT_EQ(path, "C\\");
    EXPECT_TRUE(a->IsExpanded());  // opened on the way
}

TEST_F(Trees, TheHighlightFollowsTheRowTheFocusAndTheScroll) {
    Fill();
    for (int i = 0; i < 20; ++i) tree->AddNode(CKvString(("row " + std::to_string(i)).c_str()), nullptr, c, false);
    c->SetExpanded(true, true);
    CKvTreeHighlight* band = tree->GetHighlight();
    EXPECT_FALSE(band->IsVisible());
    host.SetFocus(tree);
    tree->SetCurrentNode(b, false);
    ASSERT_TRUE(band->IsVisible());
    const CKvRect row = b->GetRowRect();
    EXPECT_EQ(band->GetAbsolutePosition().y, row.top);
    EXPECT_EQ(band->GetAbsolutePosition().x, tree->GetAbsolutePosition().x);
    EXPECT_EQ(band->Width(), tree->Width());
    EXPECT_EQ(band->Height(), row.Height());
    band->Render(true);
    const std::uint32_t blue = PixelHost::PixelOf(*band, 2, 2);
    EXPECT_EQ(blue >> 24, 0xB4u);
    EXPECT_GT((blue >> 16) & 0xFF, blue & 0xFF) << std::hex << blue;  // blue while the tree has the focus

    // A row below the view scrolls in until it lies 30 pixels inside the tree, and the band goes with it.
    CKvTreeNode* low = tree->GetChildren(c)[12];
    ASSERT_GT(low->GetRowRect().bottom, tree->GetAbsolutePosition().y + tree->Height());
    tree->SetCurrentNode(low, true);
    ASSERT_NE(tree->GetVerticalScrollBar(), nullptr);
    EXPECT_GT(tree->GetScrollOffset().y, 0);
    const CKvRect shown = low->GetRowRect();
    EXPECT_EQ(shown.bottom, tree->GetAbsolutePosition().y + tree->Height() - 30);
    EXPECT_EQ(band->GetAbsolutePosition().y, shown.top);
    host.SetFocus(nullptr);
    band->Render(true);
    const std::uint32_t grey = PixelHost::PixelOf(*band, 2, 2);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);  // grey when the tree has no focus
    EXPECT_EQ(grey >> 24, 0xB4u);
}

TEST_F(Trees, ClearingAndDeletingTellNoListenerAndSnapshotsSurviveARebuild) {
    Fill();
    tree->SetCurrentNode(a2x, true);
    CKvTreeExpansionState state(*tree);
    tree->TakeLog();
    tree->Clear();
    EXPECT_EQ(tree->GetCurrentNode(), nullptr);
    EXPECT_TRUE(tree->TakeLog().empty());
    EXPECT_FALSE(tree->GetRoot()->HasChildren());

    Fill();  // new nodes with the same texts, all closed
    a->SetExpanded(false, true);
    state.Restore(*tree);
    EXPECT_TRUE(a->IsExpanded());
    EXPECT_TRUE(a2->IsExpanded());
    EXPECT_FALSE(b->IsExpanded());

    tree->SetCurrentNode(b, true);
    tree->TakeLog();
    const std::int32_t cTop = c->GetAbsolutePosition().y;
    tree->DeleteCurrentNode();
    EXPECT_EQ(tree->GetCurrentNode(), nullptr);
    EXPECT_TRUE(tree->TakeLog().empty());
    EXPECT_EQ(tree->GetRoot()->GetChildCount(), 2u);
    EXPECT_LT(c->GetAbsolutePosition().y, cTop);  // the rows below close up

    // A row that goes while current clears the selection, with notification.
    tree->SetCurrentNode(a2x, true);
    tree->TakeLog();
    a2->DeleteChildren();
    EXPECT_EQ(tree->GetCurrentNode(), nullptr);
    EXPECT_EQ(tree->TakeLog(), (std::vector<std::string>{"current:none"}));
}

TEST_F(Trees, AWorkerAsksForARepaintThroughTheQueue) {
    auto item = std::make_unique<CKvSimpleTreeItem>();
    CKvTreeItem* shared = item.get();
    CKvTreeNode* node = tree->AddNode(CKvString("filling"), std::move(item), nullptr, false);
    std::thread worker([shared] { shared->InvalidateNode(); });
    worker.join();
    EXPECT_TRUE(host.HasPendingEvent(node, EEventType::Message));
    host.Dispatch();
    EXPECT_FALSE(host.HasPendingEvent(node, EEventType::Message));
    shared->InvalidateNode();
    const void* gone = node;
    tree->Clear();  // the row goes before its message is handled: the queue drops it
    EXPECT_FALSE(host.HasPendingEvent(static_cast<const CKvEventTarget*>(gone), EEventType::Message));
    host.Dispatch();
}

TEST_F(Trees, DrawsAsAFolderTree) {
    ASSERT_TRUE(host.bundleLoaded);
    Fill();
    tree->AddNode(CKvString("Looks"), std::make_unique<FolderItem>(), nullptr, false);
    host.SetFocus(tree);
    tree->SetCurrentNode(a2, true);
    tree->Render(true);
    std::vector<const CKvWindow*> windows;
    CollectShownWindows(*tree, windows);
    ASSERT_GT(windows.size(), 8u);
    EXPECT_TRUE(SaveSnapshot("tree", {15, 25, 225, 235}, windows));
}

TEST_F(Trees, TenThousandRowsHoldSurfacesOnlyForTheRowsInView) {
    CKvTreeNode* folder = tree->AddNode(CKvString("folder"), nullptr, nullptr, false);
    for (int i = 0; i < 10000; ++i)
        tree->AddNode(CKvString(("shot " + std::to_string(i)).c_str()), nullptr, folder, false);
    folder->SetExpanded(true, true);
    CKvTreeNode* last = folder->GetLastChild();
    const std::int32_t pitch = std::max(last->GetLabel()->Height(), 13) + 5;
    EXPECT_EQ(last->GetAbsolutePosition().y, folder->GetChild(9998)->GetAbsolutePosition().y + pitch);
    const auto countWithSurfaces = [&] {
        host.Dispatch();  // the rows learn whether they are in view
        tree->Render(false);
        int count = 0;
        for (CKvTreeNode* row : tree->GetChildren(folder)) {
            const CKvPainterSurface* label = row->GetLabel()->GetSurface();
            EXPECT_EQ(label != nullptr, row->IsInView());
            EXPECT_EQ(row->GetExpander()->GetSurface(), nullptr);  // leaves show no expander
            if (label == nullptr) continue;
            ++count;
            EXPECT_NE(label->GetPixels(), nullptr);  // painted once it shows
        }
        return count;
    };
    const int inView = 200 / pitch + 1;
    EXPECT_LE(countWithSurfaces(), inView);
    EXPECT_GT(countWithSurfaces(), 0);
    tree->SetCurrentNode(last, true);  // scrolls to the end: the first rows give their surfaces back
    EXPECT_LE(countWithSurfaces(), inView);
    EXPECT_TRUE(last->IsInView());
    EXPECT_FALSE(folder->GetFirstChild()->IsInView());
    ASSERT_NE(last->GetLabel()->GetSurface(), nullptr);
    EXPECT_NE(last->GetLabel()->GetSurface()->GetPixels(), nullptr);
    tree->SetCurrentNode(folder->GetFirstChild(), true);  // and back: the first rows paint again
    EXPECT_LE(countWithSurfaces(), inView);
    ASSERT_NE(folder->GetFirstChild()->GetLabel()->GetSurface(), nullptr);
    EXPECT_EQ(last->GetLabel()->GetSurface(), nullptr);
}
