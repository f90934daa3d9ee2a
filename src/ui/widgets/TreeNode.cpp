#include "ui/widgets/TreeNode.h"

#include <algorithm>
#include <utility>

#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/TreeControl.h"
#include "ui/widgets/TreeItem.h"

namespace {

constexpr CKvRect kExpanderRect{0, 0, 15, 13};
constexpr CKvPoint kLabelAnchor{15, 0};
constexpr float kFontSize = 10.0f;
constexpr std::int32_t kIndent = 10;     // children start this far right of the expander
constexpr std::int32_t kRowSpacing = 5;  // between a row's rectangle and the next row
constexpr std::int32_t kRowMargin = 2;   // around the label, for the row band and the highlight

}  // namespace

std::int32_t IKvTreeNodeParent::QueryNodeDrop(CKvTreeNode*, CKvDragPayload*, const CKvPoint&, const CKvPoint&,
                                              std::uint32_t) {
    return EDropKind::None;
}

bool IKvTreeNodeParent::NodeDrop(CKvTreeNode*, CKvDragPayload*, const CKvPoint&, const CKvPoint&, std::uint32_t) {
    return false;
}

CKvTreeNode::CKvTreeNode(CKvWindowContainer* parent, CKvTreeControl* tree, CKvTreeNode* parentNode,
                         const CKvString& text, CKvTreeItem* item, IKvTreeNodeParent* parentInterface,
                         IKvTreeNodeListener* listener, bool ownsItem, bool draggable)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false, .noSurface = !(item && item->NeedsOwnSurface())}, CKvString()),
      m_item(item),
      m_ownedItem(ownsItem ? item : nullptr),
      m_tree(tree),
      m_parentNode(parentNode),
      m_parentInterface(parentInterface ? parentInterface : parentNode),
      m_listener(listener),
      m_draggable(draggable),
      m_text(text) {
    AddTypeId<CKvTreeNode>();
    if (m_item) m_item->SetNode(this);
    SetBackground(0);
    SetPlacesOwnChildren(true);
    GetChildren().SetNoRaise(true);  // rows keep their order: showing or pressing one never restacks its siblings
    m_expander = std::make_unique<CKvButton>(&GetChildren(), kExpanderRect,
                                             CKvButtonOptions{.visible = true,
                                                              .text = CKvString(),
                                                              .iconName = CKvString("ArrowRight"),
                                                              .toggle = false,
                                                              .name = CKvString(),
                                                              .focusProxy = tree,
                                                              .style = EButtonStyle::TintedIcon,
                                                              .commandTarget = nullptr});
    m_label = std::make_unique<CKvLabel>(&GetChildren(), kLabelAnchor, 0, 3, true, m_text, kFontSize, CKvString(),
                                         nullptr, 255);
    m_label->SetBackground(0);  // the highlight band shows through the text's surface
    // Not yet among the parent's children: the parent lays itself out when it takes the node.
    IKvTreeNodeParent* const parentInterfaceLater = std::exchange(m_parentInterface, nullptr);
    Relayout();
    m_parentInterface = parentInterfaceLater;
}

CKvTreeNode::~CKvTreeNode() {
    if (m_item) m_item->SetNode(nullptr);
    // A row dragged as its item takes the drag with it: the queue must not carry an item that is gone. Not the
    // queue's cancel, which asks the windows under the pointer, rows of this tree going with this one among them.
    CKvEventQueue* queue = GetQueue();
    if (m_ownedItem && queue && queue->GetDragPayload() == m_item) queue->SetDragPayload(nullptr, {});
    if (m_current && m_parentInterface) m_parentInterface->OnNodeClicked(nullptr);
    DeleteChildren();
}

bool CKvTreeNode::AcceptsFocus() {
    return m_tree && m_tree->AcceptsFocus();
}

void CKvTreeNode::OnFocusIn() {
    if (m_tree && GetQueue()) GetQueue()->SetFocus(m_tree);
}

bool CKvTreeNode::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Message: {
            const auto& message = static_cast<const CKvMessageEvent&>(event);
            if (!message.IsNamed(kRepaintMessage) || message.GetData() != m_item) return false;
            Invalidate();
            return true;
        }
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.source != m_expander.get()) return false;
            if (button.kind == EButtonEventKind::Click) ToggleExpanded();
            return true;
        }
        case EEventType::Mouse:
            return OnMouse(static_cast<const CKvMouseEvent&>(event));
        default:
            return false;
    }
}

bool CKvTreeNode::OnMouse(const CKvMouseEvent& mouse) {
    if (mouse.Is(EMouseKind::Wheel)) return false;  // the tree scrolls
    CKvEventQueue* queue = GetQueue();
    if (m_pressed) {
        if (mouse.Is(EMouseKind::LeftRelease)) {
            m_pressed = false;
            if (queue) queue->ReleaseCapture(this);
        } else if (mouse.Is(EMouseKind::Move)) {
            if (m_item && queue) {
                queue->SetDragPayload(m_item, {0, 0});
                queue->SetDragFlag(false);
            }
            m_pressed = false;
            if (queue) queue->ReleaseCapture(this);
        }
        return true;
    }
    const CKvRect row = GetRowRect();
    CKvRect band{GetAbsolutePosition().x, row.top, GetAbsolutePosition().x + Width(), row.bottom};
    MapRectToLocal(band);
    CKvPoint point{mouse.x, mouse.y};
    MapPointToLocal(point);
    if (!RectContains(band, point)) return true;
    if (mouse.Is(EMouseKind::LeftDoubleClick)) {
        ToggleExpanded();
    } else if (mouse.Is(EMouseKind::LeftPress)) {
        if (m_draggable && queue) {
            m_pressed = true;
            queue->SetCapture(this, true);
        }
        if (m_parentInterface) m_parentInterface->OnNodeClicked(this);
    } else if (mouse.Is(EMouseKind::RightPress)) {
        if (m_parentInterface) m_parentInterface->OnNodeContextClick(this, {mouse.x, mouse.y});
    }
    return true;
}

std::int32_t CKvTreeNode::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                    std::uint32_t modifiers) {
    return m_parentInterface ? m_parentInterface->QueryNodeDrop(this, payload, point, dragOffset, modifiers)
                             : EDropKind::None;
}

bool CKvTreeNode::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                       std::uint32_t modifiers) {
    return m_parentInterface && m_parentInterface->NodeDrop(this, payload, point, dragOffset, modifiers);
}

void CKvTreeNode::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    if (m_item) m_item->Paint(scope, paintRect);
}

CKvRect CKvTreeNode::GetRowRect() const {
    const CKvPoint at = m_label->GetAbsolutePosition();
    return {at.x - kRowMargin, at.y - kRowMargin, at.x + m_label->Width() + kRowMargin,
            at.y + m_label->Height() + kRowMargin};
}

bool CKvTreeNode::MayHaveChildren() const {
    return m_item && m_item->MayHaveChildren();
}

void CKvTreeNode::OnChildLayoutChanged(CKvTreeNode*) {
    Relayout();
}

void CKvTreeNode::OnNodeClicked(CKvTreeNode* node) {
    if (m_parentInterface) m_parentInterface->OnNodeClicked(node);
}

void CKvTreeNode::OnNodeContextClick(CKvTreeNode* node, const CKvPoint& point) {
    if (m_parentInterface) m_parentInterface->OnNodeContextClick(node, point);
}

void CKvTreeNode::SetExpanded(bool expand, bool notify) {
    bool target = m_alwaysExpanded || expand;
    if (target == m_expanded) return;
    if (target) {
        if (notify && m_listener) m_listener->OnExpanding(this);
        // A row that still has no children once the listener had its chance stays closed, even when its item
        // said it might have some: an open row with nothing below it would only show a wrong arrow.
        if (!m_alwaysExpanded && !HasChildren()) target = false;
    }
    if (target != m_expanded) {
        m_expanded = target;
        if (!m_expanded) CollapseChildren();
        Relayout();
    }
    if (!m_expanded && notify && m_listener) m_listener->OnCollapsed(this);
}

void CKvTreeNode::CollapseChildren() {
    for (const auto& child : m_children) child->SetExpanded(false, false);
}

void CKvTreeNode::SetAlwaysExpanded(bool always) {
    m_expander->SetVisible(!always && m_inView);
    m_alwaysExpanded = always;
    if (always) SetExpanded(true, true);
}

void CKvTreeNode::Relayout() {
    CKvRect r = CKvRect::Empty();
    r.Unite(m_expander->GetRect());
    r.Unite(m_label->GetRect());
    if (m_item) {
        const CKvRect labelRect = m_label->GetRect();
        r.right += m_item->GetExtraWidth(labelRect);
        r.bottom += m_item->GetExtraHeight(labelRect);
    }
    m_expander->SetVisible(m_inView && WantsExpander());
    m_expander->GiveBackSurface();  // only when hidden
    if (m_expanded) {
        CKvPoint p{m_expander->GetRect().right + kIndent, r.bottom + kRowSpacing};
        for (const auto& child : m_children) {
            child->Move(p, 0, 3);
            const CKvRect& placed = child->GetRect();
            p = {placed.left, placed.bottom + kRowSpacing};
            r.IncludePoint(placed.right, placed.bottom);
            child->SetVisible(true);
        }
        m_expander->SetIcon(CKvString("ArrowDown"));
    } else {
        for (const auto& child : m_children) child->SetVisible(false);
        m_expander->SetIcon(CKvString("ArrowRight"));
    }
    const CKvRect& own = GetRect();
    SetGeometry({r.left + own.left, r.top + own.top, r.right + own.left, r.bottom + own.top}, false);
    if (m_parentInterface) m_parentInterface->OnChildLayoutChanged(this);
}

bool CKvTreeNode::AddChildFirst(std::unique_ptr<CKvTreeNode> node) {
    m_children.insert(m_children.begin(), std::move(node));
    // The new head is the first to go when surplus children are dropped from the head.
    const bool kept = !(m_childLimit > 0 && m_trimEnd == 1 && m_children.size() > std::size_t(m_childLimit));
    TrimChildren();
    Relayout();
    Invalidate();
    return kept;
}

bool CKvTreeNode::AddChildLast(std::unique_ptr<CKvTreeNode> node) {
    m_children.push_back(std::move(node));
    const bool trimmed = m_childLimit > 0 && m_children.size() > std::size_t(m_childLimit);
    const bool kept = !(trimmed && m_trimEnd != 1);
    TrimChildren();
    if (trimmed || m_children.size() < 2) {
        Relayout();
    } else if (m_expanded) {
        PlaceAppendedChild();
    }  // else a closed row that had children looks the same with one more hidden child
    Invalidate();
    return kept;
}

void CKvTreeNode::PlaceAppendedChild() {
    // Every change of a row lays out its parent, so the rows before the new one are in place and this node's
    // rectangle, in its own coordinates, is what the last layout made of them.
    const CKvRect& before = m_children[m_children.size() - 2]->GetRect();
    CKvTreeNode& child = *m_children.back();
    child.Move({m_expander->GetRect().right + kIndent, before.bottom + kRowSpacing}, 0, 3);
    const CKvRect& own = GetRect();
    CKvRect r{0, 0, own.Width(), own.Height()};
    r.IncludePoint(child.GetRect().right, child.GetRect().bottom);
    child.SetVisible(true);
    SetGeometry({r.left + own.left, r.top + own.top, r.right + own.left, r.bottom + own.top}, false);
    if (m_parentInterface) m_parentInterface->OnChildLayoutChanged(this);
}

void CKvTreeNode::SetChildLimit(std::int32_t limit, std::int32_t trimEnd) {
    m_childLimit = limit;
    m_trimEnd = trimEnd;
    TrimChildren();
    Relayout();
}

void CKvTreeNode::TrimChildren() {
    if (m_childLimit <= 0) return;
    const auto limit = static_cast<std::size_t>(m_childLimit);
    while (m_children.size() > limit) {
        // Taken out of the list before it goes, so that its destructor's calls never see it among the children.
        std::unique_ptr<CKvTreeNode> dropped;
        if (m_trimEnd == 1) {
            dropped = std::move(m_children.front());
            m_children.erase(m_children.begin());
        } else {
            dropped = std::move(m_children.back());
            m_children.pop_back();
        }
    }
}

void CKvTreeNode::DeleteChildren() {
    // Out of the list before they go, head first, so that their destructors' calls never see them among the
    // children.
    std::vector<std::unique_ptr<CKvTreeNode>> doomed = std::move(m_children);
    m_children.clear();
    for (auto& child : doomed) child.reset();
}

std::unique_ptr<CKvTreeNode> CKvTreeNode::DetachChild(CKvTreeNode* child) {
    const auto found =
        std::find_if(m_children.begin(), m_children.end(), [child](const auto& held) { return held.get() == child; });
    if (found == m_children.end()) return nullptr;
    std::unique_ptr<CKvTreeNode> detached = std::move(*found);
    m_children.erase(found);
    return detached;
}

bool CKvTreeNode::FindPath(CKvString& path, char separator, bool caseSensitive, CKvTreeNode*& out, bool expandLeaves) {
    out = this;
    const char separators[2] = {separator, 0};
    CKvString token;
    if (!path.NextToken(CKvString(separators), token)) return true;
    if (HasChildren() || expandLeaves) SetExpanded(true, true);
    for (const auto& child : m_children) {
        const bool match = caseSensitive ? child->m_text == token : child->m_text.EqualsNoCase(token.GetText());
        if (match) return child->FindPath(path, separator, caseSensitive, out, expandLeaves);
    }
    path = token + CKvString(separators) + path;
    return false;
}

void CKvTreeNode::SetUnselectable(bool unselectable) {
    m_unselectable = unselectable;
    if (unselectable) m_current = false;
}

void CKvTreeNode::SetFontSize(float size) {
    m_label->SetFontSize(size);
    Relayout();
}

void CKvTreeNode::SetLabelTextColour(std::uint32_t colour) {
    m_label->SetTextColour(colour);
}

void CKvTreeNode::SetLabelBackground(std::uint32_t colour) {
    m_label->SetBackground(colour);
}

bool CKvTreeNode::HasAncestor(const CKvTreeNode* node) const {
    for (const CKvTreeNode* up = m_parentNode; up; up = up->m_parentNode) {
        if (up == node) return true;
    }
    return false;
}

void CKvTreeNode::SetInView(bool inView) {
    if (inView == m_inView) return;
    m_inView = inView;
    m_label->SetVisible(inView);
    m_expander->SetVisible(inView && WantsExpander());
    m_label->GiveBackSurface();     // only when hidden
    m_expander->GiveBackSurface();  // the same; a leaf's expander is hidden in view too
    m_label->Invalidate();
    m_expander->Invalidate();
}

void CKvTreeNode::MarkCurrent(const CKvTreeNode* current) {
    m_current = this == current;
    for (const auto& child : m_children) child->MarkCurrent(current);
}

CKvTreeNode* CKvTreeNode::GetChild(std::size_t index) const {
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

std::int32_t CKvTreeNode::IndexInParent() const {
    if (!m_parentNode) return -1;
    const auto& siblings = m_parentNode->m_children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) return static_cast<std::int32_t>(i);
    }
    return -1;
}

CKvString CKvTreeNode::GetLabelText() const {
    return m_label->GetText();
}
