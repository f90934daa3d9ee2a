#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/Event.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/RowList.h"

class CKvDropDown;
class CKvRasterImage;
class CKvScrollBar;

/// What a drop-down reports.
enum class EDropDownEventKind : std::int32_t { ListOpened = 0, SelectionChanged = 1, ListClosed = 2 };

/// A drop-down's report to its command target.
class CKvDropDownEvent : public CKvEvent {
public:
    CKvDropDownEvent(CKvEventTarget* target, EDropDownEventKind kind, CKvDropDown* source, std::int32_t index,
                     std::uintptr_t data)
        : CKvEvent(target), kind(kind), source(source), index(index), data(data) {
        AddTypeId<CKvDropDownEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::DropDown; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    EDropDownEventKind kind;
    CKvDropDown* source;  // not owned
    std::int32_t index;   // the current index when posted
    std::uintptr_t data;  // the current item's; 0 when the index is out of range
};

/// The open list of a drop-down, one row a item.
class CKvDropDownPopup final : public CKvRowList {
public:
    static constexpr std::int32_t kRowHeight = CKvRowList::kRowHeight;

    CKvDropDownPopup(CKvWindowContainer* parent, CKvDropDown* owner);

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Scrolls so that the hot row shows.
    void KeepHotRowVisible();

private:
    [[nodiscard]] std::int32_t RowCount() const override;

    CKvDropDown* m_owner;  // owns this list
};

/// The combo box: a framed control 21 pixels high that shows its current item and an arrow, and opens a list of
/// every item on a left press. Items carry a text, an untyped value and a text colour. It reports the selection,
/// and when asked the list's opening and closing, to its command target. Main thread only.
class CKvDropDown : public CKvControl {
public:
    static constexpr std::int32_t kHeight = 21;

    struct Item {
        CKvString text;
        std::uintptr_t data = 0;  // the owner's; not interpreted
        std::uint32_t colour = 0xFFFFFFFFu;
    };

    /// `style` 1 draws the "Button" frame, any other the flat one. `commandTarget` null: the window that owns the
    /// parent container.
    CKvDropDown(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool opensUpward, const CKvString& name,
                std::int32_t style = 1, CKvEventTarget* commandTarget = nullptr);
    ~CKvDropDown() override;

    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnFocusIn() override { Invalidate(); }
    void OnFocusOut() override { Invalidate(); }
    bool OnEvent(CKvEvent& event) override;
    /// None while the list is open: the tip would cover the list's rows.
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    /// Hidden or disabled, the drop-down closes its open list, which would stay or come back open otherwise.
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void SetEnabled(bool enabled) override;
    void SetParent(CKvWindowContainer* parent) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Keeps the height at 21 and gives the list the new left and right edges.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;

    /// Posts the list's opening when open and close are reported.
    virtual void OnListOpened();
    virtual void OnSelectionChanged();
    /// Posts the list's closing when open and close are reported.
    virtual void OnListClosed();

    /// Inserts at min(index, count) and returns the index used; the current index is not moved.
    std::int32_t InsertItem(const CKvString& text, std::uintptr_t data, std::int32_t index);
    std::int32_t AddItem(const CKvString& text, std::uintptr_t data = 0) {
        return InsertItem(text, data, static_cast<std::int32_t>(m_items.size()));
    }
    void RemoveItem(std::int32_t index);
    void SetItemText(std::int32_t index, const CKvString& text);
    void SetItemData(std::int32_t index, std::uintptr_t data);
    void SetItemColour(std::int32_t index, std::uint32_t colour);
    /// With `notify` the selection is reported even when the index is unchanged.
    void SetCurrentIndex(std::int32_t index, bool notify);
    /// What the closed drop-down shows, and the data it reports, while no item is current.
    void SetPlaceholder(const CKvString& text, std::uintptr_t data);
    /// The colour of the placeholder's text (a missing file's name in red, say); white at first.
    void SetPlaceholderColour(std::uint32_t colour);
    [[nodiscard]] const Item& GetPlaceholder() const { return m_defaultItem; }
    bool SelectByData(std::uintptr_t data, bool notify);
    bool SelectByText(const CKvString& text, bool notify);
    [[nodiscard]] bool HasItem(const CKvString& text) const;
    /// Opens the list below (or above) the drop-down, wherever it fits better.
    void PlacePopupList();
    void SetReportOpenAndClose(bool report) { m_reportOpenAndClose = report; }
    void SetCommandTarget(CKvEventTarget* target) { m_commandTarget = target; }
    /// Closes the open list: releases the focus and tells the command target.
    void CloseList();

    [[nodiscard]] std::int32_t GetCount() const { return static_cast<std::int32_t>(m_items.size()); }
    [[nodiscard]] std::int32_t GetCurrentIndex() const { return m_currentIndex; }
    /// The current item's data; the placeholder's while no item is current.
    [[nodiscard]] std::uintptr_t GetCurrentData() const { return GetItem(m_currentIndex).data; }
    /// The item, or the empty default item when the index is out of range.
    [[nodiscard]] const Item& GetItem(std::int32_t index) const;
    [[nodiscard]] std::uint32_t GetItemColour(std::int32_t index) const { return GetItem(index).colour; }
    [[nodiscard]] std::int32_t GetHotIndex() const { return m_hotIndex; }
    void SetHotIndex(std::int32_t index) { m_hotIndex = index; }
    [[nodiscard]] bool IsOpen() const { return m_open; }
    [[nodiscard]] CKvDropDownPopup& GetList() const { return *m_list; }

private:
    /// Hides an open list at once, with its capture, and closes it.
    void DismissList();
    /// Repaints and has the caption ask for the tip again after the list opened or closed.
    void OpenChanged();
    void Post(EDropDownEventKind kind);

    CKvEventTarget* m_commandTarget;  // not owned
    bool m_reportOpenAndClose = false;
    std::vector<Item> m_items;
    Item m_defaultItem;
    std::int32_t m_currentIndex = 0;
    std::int32_t m_hotIndex = 0;
    bool m_open = false;
    bool m_opensUpward;
    bool m_hot = false;
    const CKvRasterImage* m_arrow = nullptr;  // the UI resources'
    const CKvRasterImage* m_frameImage = nullptr;
    std::int32_t m_style;
    std::unique_ptr<CKvDropDownPopup> m_list;
};
