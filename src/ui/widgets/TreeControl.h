#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/Window.h"
#include "ui/menus/Action.h"
#include "ui/menus/HotkeyMap.h"
#include "ui/widgets/TreeItem.h"
#include "ui/widgets/TreeNode.h"

class CKvTreeControl;

/// Follows a tree's selection.
class IKvTreeControlListener {
public:
    virtual ~IKvTreeControlListener() = default;

    /// After every notified change of the current node; read the new one from the tree.
    virtual void OnCurrentNodeChanged(CKvTreeControl* tree) = 0;
};

/// The band behind the current row: the tree's full width, the row's label height plus 2 pixels above and below,
/// blue while the tree holds the keyboard focus and grey otherwise. Mouse events pass through it.
class CKvTreeHighlight : public CKvWindow {
public:
    static constexpr std::uint32_t kFocusedColour = 0xB4963232u;
    static constexpr std::uint32_t kUnfocusedColour = 0xB4646464u;

    CKvTreeHighlight(CKvWindowContainer* parent, CKvTreeControl* tree);

    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Follows the current node: hidden without one.
    void Update();

private:
    CKvTreeControl* m_tree;  // owns this window
};

/// The hierarchical list of the widget set. Every row is a window of its own (`CKvTreeNode`); layout climbs from
/// a changed node up to the tree, which sets its scrollable content size. The current row has a highlight band;
/// the arrow keys, Home and End move it through the tree's own actions. The tree has no surface of its own (the
/// display fills it with its background), and only the rows in view keep surfaces for their labels and
/// expanders, so that a tree of many rows holds surfaces and pixels for what shows. Main thread only.
class CKvTreeControl : public CKvWindow, public IKvTreeNodeParent, public IKvTreeNodeListener {
public:
    static constexpr const char* kActionCategory = "Tree_Control";
    /// Posted to the tree itself after its layout or scroll changed: the rows then check whether they are in view.
    static constexpr const char* kRowsInViewMessage = "TreeRowsInView";

    CKvTreeControl(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool acceptsFocus,
                   bool draggableNodes);
    ~CKvTreeControl() override;

    // Window slots.
    [[nodiscard]] bool AcceptsFocus() override { return m_acceptsFocus; }
    void OnFocusIn() override;
    void OnFocusOut() override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnScrolled() override;
    bool OnEvent(CKvEvent& event) override;

    /// Scrolls the content so that the node's row lies at least 30 pixels inside the tree's area.
    virtual void EnsureVisible(CKvTreeNode* node);
    /// After every change of the current node, notified or not; also with null.
    virtual void OnCurrentNodeChanged(CKvTreeNode* node) { (void)node; }
    /// The right button went down on a row; nothing here.
    void OnNodeContextClick(CKvTreeNode* node, const CKvPoint& point) override;

    // For the root node.
    void OnChildLayoutChanged(CKvTreeNode* node) override;
    void OnNodeClicked(CKvTreeNode* node) override;
    // For every node.
    void OnExpanding(CKvTreeNode* node) override { (void)node; }
    void OnCollapsed(CKvTreeNode* node) override { (void)node; }

    /// A new row under `parent` (null: a top-level row), at the head or the tail of its children.
    CKvTreeNode* AddNode(const CKvString& text, std::unique_ptr<CKvTreeItem> item, CKvTreeNode* parent, bool atFront);
    /// The root stands for its first row; an unselectable node for none.
    void SetCurrentNode(CKvTreeNode* node, bool notify);
    /// Makes the first row current (notified) when none is; true when it did so.
    bool SelectFirstIfNone();
    /// Removes every row without telling the listeners.
    void Clear();
    /// The node's children in display order (the top-level rows for null).
    [[nodiscard]] std::vector<CKvTreeNode*> GetChildren(const CKvTreeNode* node) const;
    /// Removes the current row; nothing unless it is a top-level row.
    void DeleteCurrentNode();
    /// Not owned; the listener outlives the tree.
    void AddListener(IKvTreeControlListener* listener) { m_listeners.push_back(listener); }

    [[nodiscard]] CKvTreeNode* GetRoot() const { return m_root.get(); }
    [[nodiscard]] CKvTreeNode* GetCurrentNode() const { return m_current; }
    [[nodiscard]] CKvTreeHighlight* GetHighlight() const { return m_highlight.get(); }
    [[nodiscard]] bool IsClearing() const { return m_clearing; }
    [[nodiscard]] bool HasKeyboardFocus() const;
    [[nodiscard]] CKvActionRegistry& GetActions() { return m_actions; }
    [[nodiscard]] CKvHotkeyMap& GetHotkeys() { return m_hotkeys; }

    using CKvWindow::GetChildren;

private:
    class SelectionAction;

    void CreateRoot();
    void RegisterActions();
    void NotifyListeners();
    /// Asks once, through the queue, for `UpdateRowsInView`: a fill of many rows then checks them once.
    void ScheduleRowsInView();
    void UpdateRowsInView();
    // The actions' bodies.
    void SelectUp();
    void SelectDown();
    void SelectLeft();
    void SelectRight();
    void SelectLast();
    void SelectFirst();

    std::unique_ptr<CKvTreeHighlight> m_highlight;
    std::unique_ptr<CKvTreeNode> m_root;  // always present after construction
    CKvTreeNode* m_current = nullptr;
    std::vector<IKvTreeControlListener*> m_listeners;  // not owned, in the order added
    bool m_acceptsFocus;
    bool m_draggableNodes;
    bool m_clearing = false;
    bool m_rowsInViewPending = false;
    CKvActionRegistry m_actions{CKvString()};
    CKvHotkeyMap m_hotkeys;
    std::vector<std::unique_ptr<CKvAction>> m_actionObjects;  // registered in m_actions
};

/// Which rows of a tree are open, by their texts (ignoring case), so that the state survives a rebuild of the
/// tree with new nodes.
class CKvTreeExpansionState {
public:
    explicit CKvTreeExpansionState(const CKvTreeControl& tree);
    ~CKvTreeExpansionState();

    void Restore(CKvTreeControl& tree) const;

    struct Level;

private:
    static void Take(const CKvTreeNode& node, Level& level);
    static void Restore(CKvTreeNode& node, const Level& level);

    std::unique_ptr<Level> m_root;
};
