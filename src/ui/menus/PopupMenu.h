#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/StringMap.h"
#include "ui/core/Event.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/RowList.h"

class CKvPopupMenu;
class CKvRasterImage;
class CKvScrollBar;

/// What a popup menu reports. The numbers are those of the event's kind field.
enum class EMenuSelectKind : std::int32_t { Opened = 0, ItemChosen = 1, Closed = 2 };

/// A popup menu's report to its notification target. Owners compare `menu` with their own menu, then look at
/// the kind, the row and the item target; a choice without a valid row has an empty label and a null target.
class CKvMenuSelectEvent : public CKvEvent {
public:
    CKvMenuSelectEvent(CKvEventTarget* target, EMenuSelectKind kind, CKvPopupMenu* menu, std::int32_t index,
                       const CKvString& label, void* itemTarget)
        : CKvEvent(target), kind(kind), menu(menu), index(index), label(label), itemTarget(itemTarget) {
        AddTypeId<CKvMenuSelectEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::MenuSelect; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    EMenuSelectKind kind;
    CKvPopupMenu* menu;  // not owned
    std::int32_t index;
    CKvString label;
    void* itemTarget;  // the item's; whoever filled the menu keeps it alive
};

/// One row of a popup menu.
struct CKvMenuItem {
    CKvString label;
    /// What the row stands for, chosen by whoever filled the menu; never owned or released by the menu.
    void* target = nullptr;
    /// Kept with the item; the menu does not show it.
    CKvString tooltip;
    /// 0xAABBGGRR; the preferences' item text colour unless set.
    std::uint32_t textColour = 0xFFFFFFFFu;
    bool disabled = false;
    bool separator = false;
    /// A click on the row leaves the menu open (the row expands something in place).
    bool opensSubmenu = false;
};

/// The open rows of a popup menu, after a 5-pixel margin. Owned by its menu.
class CKvPopupMenuList final : public CKvRowList {
public:
    CKvPopupMenuList(CKvWindowContainer* parent, CKvPopupMenu* owner);

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Escape closes the open list whichever control holds the keys, unless the list is that control's own (an
    /// edit box's suggestions, which its Escape closes with the editing).
    [[nodiscard]] bool TakesEscapeBefore(const CKvEventTarget* focus) const override;

    /// Scrolls the least that shows the hover row, then repaints.
    void ScrollToCurrent();
    /// Releases the capture, hides the list and empties the menu; the menu then reports its closing.
    void Close();

private:
    [[nodiscard]] std::int32_t RowCount() const override;
    void OnLeftPress();

    CKvPopupMenu* m_owner;  // owns this list
};

/// What a menu is on screen when its list is closed: an invisible anchor that the list hangs from, or a drop-down
/// box that draws itself (its own surface) and shows and hides apart from its list.
enum class EPopupAnchor { Invisible, Box };

/// The menu of the widget set: rows of text that open below (or above) a point or an anchor rectangle, follow
/// the pointer, and report a click on a row to the notification target. The menu is filled just before it
/// opens and empties itself when it closes (a choice, Escape, or a press outside the list). It handles the
/// pointer and Escape only; owners that want keyboard navigation drive `SetCurrentRow` and `ScrollToCurrent`.
/// The menu's own rect is the anchor (zero height when opened at a point). Main thread only.
class CKvPopupMenu : public CKvControl {
public:
    static constexpr std::int32_t kRowHeight = CKvRowList::kRowHeight;
    /// Above the first row and below the last of a list that opened normally.
    static constexpr std::int32_t kMargin = 5;
    /// An insert index past every row.
    static constexpr std::uint32_t kAppend = 0xFFFFFFFFu;

    /// `notificationTarget` null: the window that owns the parent container.
    CKvPopupMenu(CKvWindowContainer* parent, bool opensUpward, CKvEventTarget* notificationTarget,
                 EPopupAnchor anchor = EPopupAnchor::Invisible);
    ~CKvPopupMenu() override;

    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnFocusIn() override { Invalidate(); }
    void OnFocusOut() override { Invalidate(); }
    /// The list follows; a box's list only goes with it, and shows only when it opens.
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    /// The list takes the new left and right edges; the menu's own rect stays as asked.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;

    /// Posts the opening when opening and closing are reported.
    virtual void OnOpened();
    /// Posts the choice of the current row.
    virtual void OnItemChosen();
    /// Posts the closing when opening and closing are reported.
    virtual void OnClosed();

    /// Inserts a row at min(index, count) and widens the menu for its label; returns the index used.
    std::uint32_t InsertItem(const CKvString& label, void* target, std::uint32_t index, bool disabled);
    /// The same with a ready item, which the menu takes.
    std::uint32_t InsertItemObject(std::unique_ptr<CKvMenuItem> item, std::uint32_t index, bool disabled);
    std::uint32_t InsertSeparator(std::uint32_t index);
    /// Deletes every row; the current row keeps its value.
    void DeleteItems();
    /// Deletes every row and forgets the current row.
    void Clear();
    /// Opens the list with its top-left corner at the point (parent coordinates); nothing for an empty menu.
    void PopupAt(const CKvPoint& point);
    /// Opens the list at the menu's rect, below it (or above), flipped to the side with more room when it does
    /// not fit.
    void Arrange();
    /// Separators and disabled rows cannot become current. With `notify` the choice is reported, also for an
    /// index outside the rows.
    void SetCurrentRow(std::int32_t index, bool notify);
    void SetItemColor(const CKvString& label, std::uint32_t colour);
    void SetNotifyOpenClose(bool notify) { m_notifyOpenClose = notify; }

    void SetItemColorAt(std::int32_t index, std::uint32_t colour);
    void SetItemTarget(std::int32_t index, void* target);
    void SetItemTooltip(std::int32_t index, const CKvString& text);
    void SetItemTooltipByLabel(const CKvString& label, const CKvString& text);
    void SetItemLabel(std::int32_t index, const CKvString& text);
    void RemoveItem(std::int32_t index);
    /// The first row whose label equals the text exactly (or whose target is the pointer) becomes current.
    bool SelectByLabel(const CKvString& text, bool notify);
    bool SelectByTarget(const void* target, bool notify);
    /// A picture shown left of the rows with this label (letter case ignored); the bundle keeps it.
    void SetIcon(const CKvString& label, CKvRasterImage* image) { m_icons.Set(label, image); }
    [[nodiscard]] const CKvStringMap<CKvRasterImage>& GetIcons() const { return m_icons; }

    [[nodiscard]] std::int32_t GetItemCount() const { return static_cast<std::int32_t>(m_items.size()); }
    /// The row, or the empty default item for an index outside the rows.
    [[nodiscard]] const CKvMenuItem& GetItem(std::int32_t index) const;
    [[nodiscard]] std::int32_t GetCurrentRow() const { return m_currentRow; }
    [[nodiscard]] std::int32_t GetHoverRow() const { return m_hoverRow; }
    void SetHoverRow(std::int32_t row) { m_hoverRow = row; }
    [[nodiscard]] std::int32_t GetMenuWidth() const { return m_width; }
    [[nodiscard]] bool OpensUpward() const { return m_opensUpward; }
    [[nodiscard]] CKvPopupMenuList& GetList() const { return *m_list; }
    [[nodiscard]] CKvEventTarget* GetNotificationTarget() const { return m_notificationTarget; }

protected:
    [[nodiscard]] bool IsInRange(std::int32_t index) const { return index >= 0 && index < GetItemCount(); }
    /// Opens the list again at the anchor it last opened at.
    void Rearrange();
    /// Opens the list below (or above) the menu's own rect, `listWidth` wide; the rect stays as it is, as a box
    /// that the list hangs from does.
    void ArrangeBelowSelf(std::int32_t listWidth);

private:
    friend class CKvPopupMenuList;

    void Post(EMenuSelectKind kind);
    void ArrangeAt(const CKvRect& anchor);
    void Widen(const CKvString& label);
    std::uint32_t Insert(std::unique_ptr<CKvMenuItem> item, std::uint32_t index);

    CKvEventTarget* m_notificationTarget;  // not owned
    bool m_notifyOpenClose = false;
    std::vector<std::unique_ptr<CKvMenuItem>> m_items;
    CKvMenuItem m_defaultItem;
    std::int32_t m_currentRow = -1;
    std::int32_t m_hoverRow = 0;
    bool m_opensUpward;
    EPopupAnchor m_anchorKind;
    std::int32_t m_width = 0;      // only grows
    std::int32_t m_listWidth = 0;  // set by a box the list hangs from; 0: the list is the menu's width
    CKvRect m_anchor;              // parent coordinates; zero high for a point
    CKvStringMap<CKvRasterImage> m_icons;
    std::unique_ptr<CKvPopupMenuList> m_list;
};
