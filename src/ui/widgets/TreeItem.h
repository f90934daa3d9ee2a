#pragma once

#include <cstdint>

#include "core/Mutex.h"
#include "core/Rect.h"
#include "ui/core/DragPayload.h"

class CKvPaintScope;
class CKvTreeNode;

/// What a row of a tree control carries: its own data, extra row size, its own painting, and whether the row may
/// have children before they exist (a folder not yet listed). A row can be dragged as its item. The node that
/// shows the item is set by the tree; a worker that fills an item asks for a repaint through `InvalidateNode`.
class CKvTreeItem : public CKvDragPayload {
public:
    CKvTreeItem() { AddTypeId<CKvTreeItem>(); }
    ~CKvTreeItem() override = default;

    /// Pixels the tree adds to the row's width and height; `labelRect` is the row's label in node coordinates.
    [[nodiscard]] virtual std::int32_t GetExtraWidth(const CKvRect& labelRect) = 0;
    [[nodiscard]] virtual std::int32_t GetExtraHeight(const CKvRect& labelRect) = 0;
    /// True shows the expander although the row has no children yet.
    [[nodiscard]] virtual bool MayHaveChildren() { return false; }
    /// Paints the row's own additions; called by the node with its own paint arguments.
    virtual void Paint(CKvPaintScope& scope, const CKvRect& paintRect) = 0;
    /// Whether the node gets a painter surface of its own for this item.
    [[nodiscard]] virtual bool NeedsOwnSurface() { return true; }

    /// Stores the node that shows the item (null when it goes). Any thread.
    void SetNode(CKvTreeNode* node);
    /// Asks the node that shows the item, if any, to repaint. Any thread.
    void InvalidateNode();

private:
    CKvMutex m_mutex;
    CKvTreeNode* m_node = nullptr;  // by m_mutex; the node outlives its link to the item
};

/// An item with every operation answered: no extra size, no painting, no surface of its own, no expander.
class CKvSimpleTreeItem : public CKvTreeItem {
public:
    CKvSimpleTreeItem() { AddTypeId<CKvSimpleTreeItem>(); }

    [[nodiscard]] std::int32_t GetExtraWidth(const CKvRect&) override { return 0; }
    [[nodiscard]] std::int32_t GetExtraHeight(const CKvRect&) override { return 0; }
    void Paint(CKvPaintScope&, const CKvRect&) override {}
    [[nodiscard]] bool NeedsOwnSurface() override { return false; }
};
