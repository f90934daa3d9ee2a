#include "panels/browsers/aux/UndoBrowser.h"

#include <algorithm>
#include <vector>

#include "core/Dictionary.h"
#include "core/undo/UndoManager.h"
#include "ui/core/EventQueue.h"
#include "ui/core/EventTarget.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Label.h"

namespace {

/// Where the manager stands: the index of the entry put back last, or the count at the present state.
std::int32_t Position(CKvUndoManager& manager) {
    const std::int32_t cursor = manager.GetCursor();
    return cursor >= 0 ? cursor : manager.GetEntryCount();
}

}  // namespace

/// The undo history's messages carried by the toolkit's queue: each is a named message to a target that hands it
/// to the listener it was posted for, if that is still registered.
class CKvUndoHistoryList::MessageQueue final : public IKvMessageQueue, public CKvEventTarget {
public:
    explicit MessageQueue(CKvEventQueue* queue) : CKvEventTarget(queue, false) { queue->AddListener(this); }
    ~MessageQueue() override { GetQueue()->RemoveListener(this); }

    void AddMessageListener(IKvMessageListener* listener) override { m_listeners.push_back(listener); }
    void RemoveMessageListener(IKvMessageListener* listener) override { std::erase(m_listeners, listener); }
    void PostMessage(IKvMessageListener* listener, const CKvString& name) override {
        GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, listener, name));
    }
    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() != EEventType::Message || event.target != this) return false;
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        auto* listener = static_cast<IKvMessageListener*>(message.GetData());
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->OnMessage(message.GetName());
        return true;
    }

private:
    std::vector<IKvMessageListener*> m_listeners;  // not owned; main thread
};

CKvUndoHistoryList::CKvUndoHistoryList(CKvWindowContainer* parent, const CKvRect& rect, CKvEventTarget* target)
    : CKvListBox(parent, rect, true, CKvString("UndoHistory"), target),
      m_messages(std::make_unique<MessageQueue>(GetQueue())) {}

CKvUndoHistoryList::~CKvUndoHistoryList() = default;

IKvMessageQueue* CKvUndoHistoryList::GetEventQueue() {
    return m_messages.get();
}

CKvUndoBrowser::CKvUndoBrowser(CKvWindowContainer* parent, const CKvRect& rect, CKvUndoManager* manager)
    : CKvWindow(parent, rect, {.visible = false}, CKvString("UndoBrowser")),
      m_manager(manager ? *manager : CKvUndoManager::Instance()) {
    SetBackground(0xFF3A3A3Au);  // a shade lighter than the panels it floats over
    SetMovable(true);
    SetResizable(true);
    SetDockable(true);
    SetCloseButtonVisible(true, false);
    m_title =
        std::make_unique<CKvLabel>(&GetChildren(), CKvPoint{10, 10}, 0, 3, true,
                                   CKvDictionary::Instance().Translate("$$$/UndoBrowser/Label/History=History"), 14.0f);
    m_list = std::make_unique<CKvUndoHistoryList>(&GetChildren(), CKvRect{0, 0, 21, 21}, this);
    m_manager.SetHistoryView(m_list.get());
    SetMinimumSize({200, 100});
    OnSizeChanged(Height());
}

CKvUndoBrowser::~CKvUndoBrowser() {
    m_manager.SetHistoryView(nullptr);
}

void CKvUndoBrowser::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    scope.DrawRect({0, 0, Width(), Height()}, 0xFF6A6A6Au);
}

void CKvUndoBrowser::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    if (m_list) m_list->SetGeometry({10, 30, std::max(11, Width() - 10), std::max(31, Height() - 10)}, true);
}

void CKvUndoBrowser::GoToRow(std::uint32_t row, std::uint32_t rows) {
    if (rows == 0 || row >= rows || !m_manager.IsEnabled()) return;
    if (m_mayMove && !m_mayMove()) {
        m_manager.PostViewUpdate();
        return;
    }
    const auto target = static_cast<std::int32_t>(rows - 1 - row);
    // One step at a time, and only while a step moves: a history that cannot go further ends the walk.
    for (std::int32_t position = Position(m_manager); position > target;) {
        m_manager.Undo(false);
        const std::int32_t moved = Position(m_manager);
        if (moved == position) break;
        position = moved;
    }
    for (std::int32_t position = Position(m_manager); position < target;) {
        m_manager.Redo(false);
        const std::int32_t moved = Position(m_manager);
        if (moved == position) break;
        position = moved;
    }
}

bool CKvUndoBrowser::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::ListBox) return false;
    const auto& chosen = static_cast<const CKvListBoxEvent&>(event);
    if (chosen.source != m_list.get()) return false;
    GoToRow(static_cast<std::uint32_t>(chosen.row), m_list->GetRowCount());
    return true;
}
