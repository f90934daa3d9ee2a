#pragma once

#include <functional>
#include <memory>

#include "core/undo/UndoHistoryView.h"
#include "ui/core/Window.h"
#include "ui/widgets/ListBox.h"

class CKvLabel;
class CKvUndoManager;

/// The list of the undo history: row 0 is the present state, then the steps from the newest. The undo manager
/// fills it; it takes the keyboard focus so that the arrows walk the history.
class CKvUndoHistoryList final : public CKvListBox, public CKvUndoHistoryView {
public:
    CKvUndoHistoryList(CKvWindowContainer* parent, const CKvRect& rect, CKvEventTarget* target);
    ~CKvUndoHistoryList() override;

    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnFocusIn() override { Invalidate(); }
    void OnFocusOut() override { Invalidate(); }

    void Clear() override { RemoveAll(); }
    void AddLine(const CKvString& text) override { AddRow(text, nullptr); }
    void SelectLine(std::int32_t row) override { SetCurrentRow(static_cast<std::uint32_t>(row), false); }
    [[nodiscard]] IKvMessageQueue* GetEventQueue() override;

private:
    class MessageQueue;
    std::unique_ptr<MessageQueue> m_messages;
};

/// A small floating window with the whole program's undo history: choosing a row undoes or redoes to it. Main
/// thread only.
class CKvUndoBrowser final : public CKvWindow {
public:
    /// Hidden; attaches its list to `manager` (the process's by default) for its whole life.
    CKvUndoBrowser(CKvWindowContainer* parent, const CKvRect& rect, CKvUndoManager* manager = nullptr);
    ~CKvUndoBrowser() override;

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Steps the history to the position that row `row` stands for (of `rows` rows, 0 at the top). Nothing moves
    /// while the guard says no (an edit held open, such as a drag on the timeline): the list shows where the
    /// history stands again.
    void GoToRow(std::uint32_t row, std::uint32_t rows);
    /// Asked before every walk; none: the history always moves.
    void SetMoveGuard(std::function<bool()> mayMove) { m_mayMove = std::move(mayMove); }
    [[nodiscard]] CKvUndoHistoryList& GetList() const { return *m_list; }

private:
    CKvUndoManager& m_manager;
    std::function<bool()> m_mayMove;
    std::unique_ptr<CKvLabel> m_title;
    std::unique_ptr<CKvUndoHistoryList> m_list;
};
