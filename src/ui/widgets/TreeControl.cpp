#include "ui/widgets/TreeControl.h"

#include "core/Dictionary.h"
#include "core/StringMap.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/TreeItem.h"

namespace {

constexpr std::int32_t kVisibleMargin = 30;  // a row made current is scrolled at least this far inside the tree

}  // namespace

// ---- The highlight band --------------------------------------------------------------------------------------

CKvTreeHighlight::CKvTreeHighlight(CKvWindowContainer* parent, CKvTreeControl* tree)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false, .noSurface = false}, CKvString()), m_tree(tree) {
    AddTypeId<CKvTreeHighlight>();
    SetMouseTransparent(true);
    InheritBackground();
}

void CKvTreeHighlight::Paint(CKvPaintScope& scope, const CKvRect&) {
    scope.Clear(m_tree->HasKeyboardFocus() ? kFocusedColour : kUnfocusedColour);
}

void CKvTreeHighlight::Update() {
    const CKvTreeNode* current = m_tree->GetCurrentNode();
    if (current == nullptr) {
        SetVisible(false);
        return;
    }
    CKvRect band = current->GetRowRect();
    band.left = m_tree->GetAbsolutePosition().x;
    band.right = band.left + m_tree->Width();
    m_tree->MapRectToLocal(band);
    m_tree->MapRectToWindow(band);
    SetGeometry(band, false);
    Invalidate();
    SetVisible(true);
    SendToBack();  // the rows draw over the band
}

// ---- The actions ---------------------------------------------------------------------------------------------

/// One of the tree's keyboard actions: fixed descriptors, localised when asked, and a body of the tree's.
class CKvTreeControl::SelectionAction final : public CKvAction {
public:
    SelectionAction(CKvTreeControl& tree, const char* name, const char* title, const char* helpText,
                    void (CKvTreeControl::*body)())
        : m_tree(tree), m_name(name), m_title(title), m_helpText(helpText), m_body(body) {}

    [[nodiscard]] CKvString GetCategory() const override { return CKvString(kActionCategory); }
    [[nodiscard]] CKvString GetName() const override { return CKvString(m_name); }
    [[nodiscard]] CKvString GetTitle() const override {
        return CKvDictionary::Instance().Translate(CKvString(m_title));
    }
    [[nodiscard]] CKvString GetHelpText() const override {
        return CKvDictionary::Instance().Translate(CKvString(m_helpText));
    }
    void Execute(const CKvCommandMessage&) override { (m_tree.*m_body)(); }
    using CKvAction::Execute;

private:
    CKvTreeControl& m_tree;  // owns the action
    const char* m_name;
    const char* m_title;
    const char* m_helpText;
    void (CKvTreeControl::*m_body)();
};

namespace {

struct ActionRow {
    const char* name;
    std::int32_t key;
    const char* title;
    const char* helpText;
    void (CKvTreeControl::*body)();
};

}  // namespace

void CKvTreeControl::RegisterActions() {
    const ActionRow rows[] = {
        {"SelectionUp", EKeyCode::Up, "$$$/TreeControl/Actions/Title/SelectionUp=Selection Up",
         "$$$/TreeControl/Actions/Text/MovesSelectionUp=Moves the selection up", &CKvTreeControl::SelectUp},
        {"SelectionDown", EKeyCode::Down, "$$$/TreeControl/Actions/Title/SelectionDown=Selection Down",
         "$$$/TreeControl/Actions/Text/MovesSelectionDown=Moves the selection down", &CKvTreeControl::SelectDown},
        {"SelectionLeft", EKeyCode::Left, "$$$/TreeControl/Actions/Title/SelectionLeft=Selection Left",
         "$$$/TreeControl/Actions/Text/MovesSelectionLeft=Moves the selection left", &CKvTreeControl::SelectLeft},
        {"SelectionRight", EKeyCode::Right, "$$$/TreeControl/Actions/Title/SelectionRight=Selection Right",
         "$$$/TreeControl/Actions/Text/MovesSelectionRight=Moves the selection right", &CKvTreeControl::SelectRight},
        {"SelectionLastRoot", EKeyCode::End, "$$$/TreeControl/Actions/Title/SelectLast=Select Last",
         "$$$/TreeControl/Actions/Text/MovesSelectionToLast=Moves the selection to the last item of the root hierachy",
         &CKvTreeControl::SelectLast},
        {"SelectionFirstRoot", EKeyCode::Home, "$$$/TreeControl/Actions/Title/SelectFirst=Select First",
         "$$$/TreeControl/Actions/Text/MovesSelectionToFirst=Moves the selection to the first item of the root "
         "hierachy",
         &CKvTreeControl::SelectFirst},
    };
    for (const ActionRow& row : rows) {
        m_actionObjects.push_back(
            std::make_unique<SelectionAction>(*this, row.name, row.title, row.helpText, row.body));
        m_actions.Register(*m_actionObjects.back());
    }
    for (std::size_t i = 0; i < m_actionObjects.size(); ++i) {
        m_hotkeys.Bind(m_actionObjects[i]->GetQualifiedName(), rows[i].key, false, false, false, EHotkeyKind::Press);
    }
}

void CKvTreeControl::SelectUp() {
    if (SelectFirstIfNone()) return;
    CKvTreeNode* parent = m_current->GetParentNode();
    if (parent == nullptr) return;
    const std::int32_t index = m_current->IndexInParent();
    if (index <= 0) {
        SetCurrentNode(parent, true);  // the root stands for its first row
        return;
    }
    CKvTreeNode* node = parent->GetChild(std::size_t(index - 1));
    while (node->IsExpanded() && node->HasChildren()) node = node->GetLastChild();
    SetCurrentNode(node, true);
}

void CKvTreeControl::SelectDown() {
    if (SelectFirstIfNone()) return;
    if (m_current->IsExpanded() && m_current->HasChildren()) {
        SetCurrentNode(m_current->GetFirstChild(), true);
        return;
    }
    for (CKvTreeNode* node = m_current; node->GetParentNode(); node = node->GetParentNode()) {
        const std::int32_t index = node->IndexInParent();
        if (CKvTreeNode* next = node->GetParentNode()->GetChild(std::size_t(index + 1))) {
            SetCurrentNode(next, true);
            return;
        }
    }
}

void CKvTreeControl::SelectLeft() {
    if (SelectFirstIfNone()) return;
    CKvTreeNode* node = m_current;
    if ((node->MayHaveChildren() || node->HasChildren()) && node->IsExpanded() && !node->IsAlwaysExpanded()) {
        node->SetExpanded(false, true);
    } else {
        SetCurrentNode(node->GetParentNode(), true);
    }
}

void CKvTreeControl::SelectRight() {
    if (SelectFirstIfNone()) return;
    CKvTreeNode* node = m_current;
    if (!node->MayHaveChildren() && !node->HasChildren()) return;
    if (!node->IsExpanded()) {
        node->SetExpanded(true, true);
    } else if (node->HasChildren()) {
        SetCurrentNode(node->GetFirstChild(), true);
    }
}

void CKvTreeControl::SelectLast() {
    if (m_root->HasChildren()) SetCurrentNode(m_root->GetLastChild(), true);
}

void CKvTreeControl::SelectFirst() {
    if (m_root->HasChildren()) SetCurrentNode(m_root->GetFirstChild(), true);
}

// ---- The tree ------------------------------------------------------------------------------------------------

CKvTreeControl::CKvTreeControl(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool acceptsFocus,
                               bool draggableNodes)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = true}, CKvString()),
      m_acceptsFocus(acceptsFocus),
      m_draggableNodes(draggableNodes) {
    AddTypeId<CKvTreeControl>();
    m_highlight = std::make_unique<CKvTreeHighlight>(&CKvWindow::GetChildren(), this);
    CreateRoot();
    RegisterActions();
    m_highlight->Update();
}

CKvTreeControl::~CKvTreeControl() {
    m_clearing = true;
    m_current = nullptr;
    m_root.reset();
    m_highlight.reset();
}

void CKvTreeControl::CreateRoot() {
    m_root = std::make_unique<CKvTreeNode>(&CKvWindow::GetChildren(), this, nullptr, CKvString(), nullptr, this,
                                           nullptr, true, false);
    m_root->SetAlwaysExpanded(true);
    m_root->SetVisible(true);
    m_root->Relayout();
}

bool CKvTreeControl::HasKeyboardFocus() const {
    return GetQueue() && GetQueue()->GetFocus() == this;
}

void CKvTreeControl::OnFocusIn() {
    if (m_highlight) m_highlight->Update();
}

void CKvTreeControl::OnFocusOut() {
    if (m_highlight) m_highlight->Update();
}

void CKvTreeControl::OnSizeChanged(std::int32_t) {
    if (m_highlight) m_highlight->Update();
    ScheduleRowsInView();
}

void CKvTreeControl::OnScrolled() {
    OnSizeChanged(Height());
}

void CKvTreeControl::ScheduleRowsInView() {
    if (m_rowsInViewPending || GetQueue() == nullptr) return;
    m_rowsInViewPending = true;
    GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, this, CKvString(kRowsInViewMessage)));
}

void CKvTreeControl::UpdateRowsInView() {
    m_rowsInViewPending = false;
    if (!m_root) return;
    const CKvPoint at = GetAbsolutePosition();
    const CKvRect view{at.x, at.y, at.x + Width(), at.y + Height()};
    // Depth first by an explicit stack: a deep tree must not exhaust the call stack.
    std::vector<std::pair<CKvTreeNode*, bool>> pending{{m_root.get(), true}};
    while (!pending.empty()) {
        const auto [node, shown] = pending.back();
        pending.pop_back();
        for (std::size_t i = 0; i < node->GetChildCount(); ++i) {
            CKvTreeNode* child = node->GetChild(i);
            const bool childShown = shown && child->IsVisible();
            CKvRect row = child->GetRowRect();
            child->SetInView(childShown && row.Intersect(view));
            if (child->HasChildren()) pending.emplace_back(child, childShown);
        }
    }
}

bool CKvTreeControl::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Message) {
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        if (!message.IsNamed(kRowsInViewMessage) || message.GetData() != this) return false;
        UpdateRowsInView();
        return true;
    }
    if (event.GetType() == EEventType::Mouse) {
        if (static_cast<const CKvMouseEvent&>(event).Is(EMouseKind::LeftPress)) SetCurrentNode(nullptr, true);
        return true;
    }
    if (event.GetType() != EEventType::Key) return false;
    const auto& key = static_cast<const CKvKeyEvent&>(event);
    if (!key.pressed || !HasKeyboardFocus()) return false;
    const CKvString text = m_hotkeys.ResolveKey(key);
    return !text.IsEmpty() && m_actions.ExecuteText(text);
}

void CKvTreeControl::EnsureVisible(CKvTreeNode* node) {
    const CKvRect row = node->GetRowRect();
    const CKvPoint at = GetAbsolutePosition();
    const CKvRect view{at.x + kVisibleMargin, at.y + kVisibleMargin, at.x + Width() - kVisibleMargin,
                       at.y + Height() - kVisibleMargin};
    CKvRect clamped = row;
    clamped.ClampInto(view);
    if (clamped == row) return;
    ScrollBy({(row.left + row.right) / 2 - (clamped.left + clamped.right) / 2,
              (row.top + row.bottom) / 2 - (clamped.top + clamped.bottom) / 2});
}

void CKvTreeControl::OnNodeContextClick(CKvTreeNode*, const CKvPoint&) {}

void CKvTreeControl::OnChildLayoutChanged(CKvTreeNode*) {
    if (!m_root) return;  // the root's first layout, inside its constructor
    SetContentSize({m_root->Width(), m_root->Height()});
    if (m_current) {
        // A collapsed ancestor hides the current row: the ancestor takes its place.
        CKvTreeNode* shown = m_current;
        while (shown && !shown->IsVisible()) shown = shown->GetParentNode();
        SetCurrentNode(shown, true);
    }
    OnSizeChanged(Height());
}

void CKvTreeControl::OnNodeClicked(CKvTreeNode* node) {
    if (!m_clearing) SetCurrentNode(node, true);
}

CKvTreeNode* CKvTreeControl::AddNode(const CKvString& text, std::unique_ptr<CKvTreeItem> item, CKvTreeNode* parent,
                                     bool atFront) {
    CKvTreeNode* holder = parent ? parent : m_root.get();
    auto node = std::make_unique<CKvTreeNode>(&holder->CKvWindow::GetChildren(), this, holder, text, item.release(),
                                              holder, this, true, m_draggableNodes);
    CKvTreeNode* added = node.get();
    // The holder lays itself out, and the change climbs to the root and to this tree.
    const bool kept = atFront ? holder->AddChildFirst(std::move(node)) : holder->AddChildLast(std::move(node));
    return kept ? added : nullptr;
}

void CKvTreeControl::SetCurrentNode(CKvTreeNode* node, bool notify) {
    if (node == m_root.get()) node = m_root->GetFirstChild();
    if (node && node->IsUnselectable()) node = nullptr;
    if (node == m_current) return;
    m_current = node;
    if (node) EnsureVisible(node);
    m_root->MarkCurrent(node);
    m_highlight->Update();
    OnCurrentNodeChanged(node);
    if (notify) NotifyListeners();
}

void CKvTreeControl::NotifyListeners() {
    // By index: a listener may add another.
    for (std::size_t i = 0; i < m_listeners.size(); ++i) m_listeners[i]->OnCurrentNodeChanged(this);
}

bool CKvTreeControl::SelectFirstIfNone() {
    if (m_current) return false;
    if (m_root->HasChildren()) SetCurrentNode(m_root->GetFirstChild(), true);
    return true;
}

void CKvTreeControl::Clear() {
    ScrollTo({0, 0});
    m_current = nullptr;
    m_clearing = true;
    m_root.reset();
    m_clearing = false;
    CreateRoot();
    OnSizeChanged(Height());
}

std::vector<CKvTreeNode*> CKvTreeControl::GetChildren(const CKvTreeNode* node) const {
    const CKvTreeNode* holder = node ? node : m_root.get();
    std::vector<CKvTreeNode*> children;
    children.reserve(holder->GetChildCount());
    for (std::size_t i = 0; i < holder->GetChildCount(); ++i) children.push_back(holder->GetChild(i));
    return children;
}

void CKvTreeControl::DeleteCurrentNode() {
    if (m_current == nullptr || m_current->GetParentNode() != m_root.get()) return;
    CKvTreeNode* node = m_current;
    node->DeleteChildren();
    m_current = nullptr;  // so that the node's going tells nobody
    std::unique_ptr<CKvTreeNode> detached = m_root->DetachChild(node);
    detached.reset();
    // The rows below close up; the root's layout ends in this tree's content size and highlight.
    m_root->Relayout();
    RequestRecompose();
}

// ---- Expansion snapshots -------------------------------------------------------------------------------------

struct CKvTreeExpansionState::Level {
    CKvOwningStringMap<Level> children{128, EKvKeyCase::Insensitive};  // by the open child's text
};

CKvTreeExpansionState::CKvTreeExpansionState(const CKvTreeControl& tree) : m_root(std::make_unique<Level>()) {
    Take(*tree.GetRoot(), *m_root);
}

CKvTreeExpansionState::~CKvTreeExpansionState() = default;

void CKvTreeExpansionState::Take(const CKvTreeNode& node, Level& level) {
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        const CKvTreeNode& child = *node.GetChild(i);
        if (!child.IsExpanded() || child.GetText().IsEmpty() || level.children.Contains(child.GetText())) continue;
        auto sub = std::make_unique<Level>();
        Take(child, *sub);
        (void)level.children.Set(child.GetText(), std::move(sub));
    }
}

void CKvTreeExpansionState::Restore(CKvTreeControl& tree) const {
    Restore(*tree.GetRoot(), *m_root);
}

void CKvTreeExpansionState::Restore(CKvTreeNode& node, const Level& level) {
    // By index: expanding may make the children of a node on demand.
    for (std::size_t i = 0; i < node.GetChildCount(); ++i) {
        CKvTreeNode& child = *node.GetChild(i);
        if (child.GetText().IsEmpty()) continue;
        child.SetExpanded(false, true);
        if (const Level* sub = level.children.Find(child.GetText())) {
            child.SetExpanded(true, true);
            Restore(child, *sub);
        }
    }
}
