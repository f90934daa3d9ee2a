#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/Window.h"

class CKvButton;
class CKvDragPayload;
class CKvLabel;
class CKvTreeControl;
class CKvTreeItem;
class CKvTreeNode;

/// Whatever holds tree nodes: a parent node, or the tree control for the root.
class IKvTreeNodeParent {
public:
    virtual ~IKvTreeNodeParent() = default;

    /// A child's rectangle changed.
    virtual void OnChildLayoutChanged(CKvTreeNode* node) = 0;
    /// A row was clicked; null when the current node is destroyed.
    virtual void OnNodeClicked(CKvTreeNode* node) = 0;
    /// The right button went down on a row; `point` in event coordinates.
    virtual void OnNodeContextClick(CKvTreeNode* node, const CKvPoint& point) = 0;
    /// A drag hovers over a row: a drop kind (`EDropKind`); refuses by default.
    [[nodiscard]] virtual std::int32_t QueryNodeDrop(CKvTreeNode* node, CKvDragPayload* payload, const CKvPoint& point,
                                                     const CKvPoint& dragOffset, std::uint32_t modifiers);
    /// A drop on a row; true when taken. Refuses by default.
    virtual bool NodeDrop(CKvTreeNode* node, CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                          std::uint32_t modifiers);
};

/// The tree control's hook for expansion, given to every node.
class IKvTreeNodeListener {
public:
    virtual ~IKvTreeNodeListener() = default;

    /// Before a node opens, so that its children can be made on demand.
    virtual void OnExpanding(CKvTreeNode* node) = 0;
    virtual void OnCollapsed(CKvTreeNode* node) = 0;
};

/// One row of a tree control and, when expanded, the rows of its descendants: a window that holds an expander,
/// a label and its child nodes as child windows. Its rectangle encloses its own row and its open subtree. A node
/// that changes lays itself out and tells its parent, up to the tree control. Main thread only.
class CKvTreeNode : public CKvWindow, public IKvTreeNodeParent {
public:
    /// The message a worker posts through `CKvTreeItem::InvalidateNode`.
    static constexpr const char* kRepaintMessage = "TreeItemChanged";

    /// Made hidden; the parent's layout shows it. `parentInterface` null: the parent node's. An owned item is
    /// deleted with the node.
    CKvTreeNode(CKvWindowContainer* parent, CKvTreeControl* tree, CKvTreeNode* parentNode, const CKvString& text,
                CKvTreeItem* item, IKvTreeNodeParent* parentInterface, IKvTreeNodeListener* listener, bool ownsItem,
                bool draggable);
    ~CKvTreeNode() override;

    // Window slots.
    [[nodiscard]] bool AcceptsFocus() override;
    void OnFocusIn() override;
    bool OnEvent(CKvEvent& event) override;
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// The label's rectangle in surface coordinates, grown by 2 pixels on every side.
    [[nodiscard]] virtual CKvRect GetRowRect() const;
    [[nodiscard]] virtual bool MayHaveChildren() const;

    // For the children.
    void OnChildLayoutChanged(CKvTreeNode* node) override;
    void OnNodeClicked(CKvTreeNode* node) override;
    void OnNodeContextClick(CKvTreeNode* node, const CKvPoint& point) override;

    void SetExpanded(bool expand, bool notify);
    void ToggleExpanded() { SetExpanded(!m_expanded, true); }
    /// Hides the expander and keeps the node open (the root).
    void SetAlwaysExpanded(bool always);
    /// Places the expander, the label and the children, and tells the parent.
    void Relayout();
    /// The node passes into this node's ownership. False when the child limit dropped it again at once.
    bool AddChildFirst(std::unique_ptr<CKvTreeNode> node);
    bool AddChildLast(std::unique_ptr<CKvTreeNode> node);
    /// `trimEnd` 1 drops surplus children from the head, any other value from the tail; 0 = no limit.
    void SetChildLimit(std::int32_t limit, std::int32_t trimEnd);
    void TrimChildren();
    void DeleteChildren();
    /// Takes the node out of this node's children and hands it over; null when it is not a child.
    [[nodiscard]] std::unique_ptr<CKvTreeNode> DetachChild(CKvTreeNode* child);
    /// Walks `path` down from this node by the texts of the rows, expanding as it goes. `out` is the deepest node
    /// matched; on a miss `path` holds the unmatched token, the separator and the rest. True when all matched.
    bool FindPath(CKvString& path, char separator, bool caseSensitive, CKvTreeNode*& out, bool expandLeaves);
    void SetUnselectable(bool unselectable);
    void SetFontSize(float size);
    void SetLabelTextColour(std::uint32_t colour);
    void SetLabelBackground(std::uint32_t colour);
    /// True when `node` lies on this node's parent chain (the node itself does not count).
    [[nodiscard]] bool HasAncestor(const CKvTreeNode* node) const;
    /// Sets the current mark on `current` and clears it on every other node of this subtree.
    void MarkCurrent(const CKvTreeNode* current);
    /// A row outside the tree's view hides its label and expander, which give their surfaces back.
    void SetInView(bool inView);

    [[nodiscard]] bool IsCurrent() const { return m_current; }
    [[nodiscard]] bool IsInView() const { return m_inView; }
    [[nodiscard]] bool IsAlwaysExpanded() const { return m_alwaysExpanded; }
    [[nodiscard]] bool IsUnselectable() const { return m_unselectable; }
    [[nodiscard]] bool IsExpanded() const { return m_expanded; }
    [[nodiscard]] CKvTreeNode* GetParentNode() const { return m_parentNode; }
    [[nodiscard]] std::size_t GetChildCount() const { return m_children.size(); }
    [[nodiscard]] bool HasChildren() const { return !m_children.empty(); }
    [[nodiscard]] CKvTreeNode* GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    [[nodiscard]] CKvTreeNode* GetLastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    /// The child at `index`; null past the end.
    [[nodiscard]] CKvTreeNode* GetChild(std::size_t index) const;
    /// The index among the parent's children; -1 for the root.
    [[nodiscard]] std::int32_t IndexInParent() const;
    [[nodiscard]] CKvString GetLabelText() const;
    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] CKvTreeItem* GetItem() const { return m_item; }
    [[nodiscard]] CKvTreeControl* GetTree() const { return m_tree; }
    [[nodiscard]] CKvButton* GetExpander() const { return m_expander.get(); }
    [[nodiscard]] CKvLabel* GetLabel() const { return m_label.get(); }

private:
    void CollapseChildren();
    [[nodiscard]] bool WantsExpander() const { return (MayHaveChildren() || HasChildren()) && !m_alwaysExpanded; }
    /// Places a child appended to an open row below the one before it: what `Relayout` would do, without
    /// moving the others again, so that filling a row with n children takes time linear in n.
    void PlaceAppendedChild();
    bool OnMouse(const CKvMouseEvent& mouse);

    CKvTreeItem* m_item;                       // owned when m_ownedItem holds it
    std::unique_ptr<CKvTreeItem> m_ownedItem;  // deleted after the children and the window parts
    CKvTreeControl* m_tree;                    // owns the root, which owns this node
    CKvTreeNode* m_parentNode;                 // owns this node; null for the root
    IKvTreeNodeParent* m_parentInterface;      // not owned
    IKvTreeNodeListener* m_listener;           // not owned
    bool m_alwaysExpanded = false;
    bool m_unselectable = false;
    bool m_draggable;
    std::unique_ptr<CKvButton> m_expander;
    std::unique_ptr<CKvLabel> m_label;
    std::vector<std::unique_ptr<CKvTreeNode>> m_children;  // in display order
    bool m_expanded = false;
    bool m_current = false;
    bool m_inView = true;
    CKvString m_text;
    std::int32_t m_childLimit = 0;
    std::int32_t m_trimEnd = 1;
    bool m_pressed = false;
};
