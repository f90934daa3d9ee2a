#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/Event.h"
#include "ui/core/Window.h"
#include "ui/widgets/Button.h"

class CKvEditBox;
class CKvFont;
class CKvPageList;
class CKvRasterImage;
class CKvTabBar;

/// The current tab or page changed. Posted by a tab bar or a page list; the other sender is null.
class CKvTabChangedEvent : public CKvEvent {
public:
    CKvTabChangedEvent(CKvEventTarget* target, CKvTabBar* tabBar, std::int32_t index, void* page)
        : CKvEvent(target), tabBar(tabBar), index(index), page(page) {
        AddTypeId<CKvTabChangedEvent>();
    }
    CKvTabChangedEvent(CKvEventTarget* target, CKvPageList* pageList, std::int32_t index, void* page)
        : CKvEvent(target), pageList(pageList), index(index), page(page) {
        AddTypeId<CKvTabChangedEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::TabChanged; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvTabBar* tabBar = nullptr;  // not owned
    CKvPageList* pageList = nullptr;
    std::int32_t index;
    void* page;  // the data of the new current tab or page
};

/// One tab of a tab bar.
struct CKvTabItem {
    CKvTabItem(const CKvString& title, void* data) : title(title), data(data) {}

    /// Elides the title to `maximumWidth` and measures the tab around it.
    void Measure(CKvFont& font, std::int32_t maximumWidth);
    void SetTitle(const CKvString& text, CKvFont& font, std::int32_t maximumWidth) {
        title = text;
        Measure(font, maximumWidth);
    }

    CKvString title;
    /// The title elided to the bar's current text width: what is drawn.
    CKvString displayTitle;
    CKvString tooltip;
    /// Where the tab, or the scroll arrow standing for it, was last drawn (bar coordinates); 0s while not shown.
    CKvRect rect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    void* data;  // the owner's; never deleted by the bar
    std::int32_t value = 0;
    /// Straight 0xAABBGGRR; 0 for the bar's default colours.
    std::uint32_t textColour = 0;
    bool visible = true;
    bool enabled = true;
    std::int32_t width = 0;
};

/// The add or remove button at the end of a tab bar.
class CKvTabBarButton final : public CKvButton {
public:
    CKvTabBarButton(CKvTabBar* bar, const CKvRect& rect, bool isRemove);

    bool OnEvent(CKvEvent& event) override;
    /// Adds a tab after the current one, or removes the current one, instead of posting a click.
    void OnClick() override;
    void OnRightClick() override {}

private:
    CKvTabBar* m_bar;  // the parent; outlives the button
    bool m_isRemove;
};

/// How a new tab bar looks.
struct CKvTabBarOptions {
    bool visible = true;
    /// The strip hangs below a page instead of above it.
    bool tabsAtBottom = false;
    /// Add and remove buttons after the tabs.
    bool withButtons = false;
    std::int32_t minimumTabWidth = 50;
    std::int32_t maximumTabWidth = 250;
    /// Titles are elided at the maximum tab width however narrow the bar: for a bar that its owner sizes to its
    /// tabs.
    bool elideAtMaximumTabWidth = false;
    CKvString name{};
    /// The run-time type id of drag payloads that switch tabs when held over them; 0 for none.
    std::uint32_t acceptedDragType = 0;
};

/// The tab strip of the widget set: tabs drawn from a two-cell frame picture, a current tab, scroll arrows when
/// the tabs do not fit (an arrow selects the hidden tab beside it), and optional add and remove buttons. Hidden
/// tabs are left out, except the current one. Main thread only.
class CKvTabBar : public CKvWindow {
public:
    static constexpr std::uint32_t kAppend = 0xFFFFFFFFu;
    static constexpr std::int32_t kArrowWidth = 21;

    CKvTabBar(CKvWindowContainer* parent, const CKvRect& rect, const CKvTabBarOptions& options);
    ~CKvTabBar() override;

    bool OnEvent(CKvEvent& event) override;
    void SetEnabled(bool enabled) override;
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    [[nodiscard]] bool ToolTipDependsOnPoint() const override { return true; }
    /// Switches to the tab under a payload of the accepted type; the answer is the owning window's.
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// The title of a tab the add button adds (empty: none), its data and where it goes; empty here.
    virtual void GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index);
    virtual void OnTabAdded() {}
    [[nodiscard]] virtual bool CanRemoveTab() { return m_removeButton != nullptr; }
    virtual void OnTabRemoving() {}
    virtual void OnCurrentTabChanged() {}
    /// Added to the current tab's width.
    [[nodiscard]] virtual std::int32_t GetCurrentTabExtraWidth() { return 24; }
    [[nodiscard]] virtual bool ShowsCurrentTabTitle() { return true; }

    /// Inserts at min(index, count) (`kAppend` appends) and returns the index used.
    std::uint32_t InsertTab(const CKvString& title, void* data, std::uint32_t index);
    void RemoveTab(std::uint32_t index);
    /// Nothing when the index is current (and the bar active) or out of range.
    void SetCurrentTab(std::uint32_t index, bool notify);
    [[nodiscard]] std::uint32_t GetCurrentTab() const { return m_current; }
    bool SelectTabByData(const void* data, bool notify);
    [[nodiscard]] std::uint32_t GetTabCount() const { return static_cast<std::uint32_t>(m_tabs.size()); }

    void SetTabVisible(std::uint32_t index, bool visible);
    [[nodiscard]] bool IsTabVisible(std::uint32_t index) const;
    void SetTabEnabled(std::uint32_t index, bool enabled);
    [[nodiscard]] bool IsTabEnabled(std::uint32_t index) const;
    void SetTabTitle(std::uint32_t index, const CKvString& text);
    [[nodiscard]] const CKvString& GetTabTitle(std::uint32_t index) const;
    void SetTabData(std::uint32_t index, void* data);
    [[nodiscard]] void* GetTabData(std::uint32_t index) const;
    void SetTabToolTip(std::uint32_t index, const CKvString& text);
    [[nodiscard]] const CKvString& GetTabToolTip(std::uint32_t index) const;
    void SetTabTextColour(std::uint32_t index, std::uint32_t colour);
    [[nodiscard]] std::uint32_t GetTabTextColour(std::uint32_t index) const;
    void SetTabValue(std::uint32_t index, std::int32_t value);
    [[nodiscard]] std::int32_t GetTabValue(std::uint32_t index) const;
    /// Room left and right of the tabs; the buttons move with the left margin.
    void SetMargins(std::int32_t left, std::int32_t right);
    [[nodiscard]] std::int32_t GetLeftMargin() const { return m_leftMargin; }
    [[nodiscard]] std::int32_t GetRightMargin() const { return m_rightMargin; }
    void SetCentred(bool centred) { m_centred = centred; }
    void SetEndCaps(bool left, bool right) {
        m_leftEndCap = left;
        m_rightEndCap = right;
    }

    [[nodiscard]] const CKvTabItem* GetTab(std::uint32_t index) const {
        return index < m_tabs.size() ? m_tabs[index].get() : nullptr;
    }
    [[nodiscard]] bool IsActive() const { return m_active; }
    [[nodiscard]] bool HasTabsAtBottom() const { return m_tabsAtBottom; }
    [[nodiscard]] std::uint32_t GetFirstShown() const { return m_firstShown; }
    [[nodiscard]] std::uint32_t GetEndShown() const { return m_endShown; }
    [[nodiscard]] CKvTabBarButton* GetAddButton() const { return m_addButton.get(); }
    [[nodiscard]] CKvTabBarButton* GetRemoveButton() const { return m_removeButton.get(); }

protected:
    /// Subclasses that keep the bar inactive (a pair of bars) clear it.
    void SetActive(bool active) { m_active = active; }

private:
    friend class CKvTabBarButton;

    [[nodiscard]] CKvTabItem* TabAt(const CKvPoint& local) const;
    void RebuildShown();
    void UpdateRemoveButton();
    /// The tab's width within [minimum, maximumText]; with the current tab's extra width for the layout.
    [[nodiscard]] std::int32_t BaseWidth(std::uint32_t place, std::int32_t maximumText) const;
    [[nodiscard]] std::int32_t LayoutWidth(std::uint32_t place, std::int32_t maximumText);
    void FitTabs(std::int32_t available, std::int32_t maximumText, std::int32_t& used, std::int32_t& lastArrow);
    void DrawStrip(IKvPainter& painter, const CKvRect& rect, bool current, CKvFrameEdges edges) const;
    void DrawArrow(IKvPainter& painter, const CKvRect& rect, const CKvRasterImage* arrow) const;

    std::vector<std::unique_ptr<CKvTabItem>> m_tabs;
    std::vector<CKvTabItem*> m_shown;  // every visible tab, and the current one
    std::uint32_t m_current = 0;
    std::uint32_t m_currentPosition = 0;  // of the current tab in m_shown
    std::uint32_t m_firstShown = 0;
    std::uint32_t m_endShown = 0xFFFFFFFFu;
    std::int32_t m_minimumTabWidth;
    std::int32_t m_maximumTabWidth;
    std::int32_t m_leftMargin = 0;
    std::int32_t m_rightMargin = 0;
    std::int32_t m_maximumTextWidth = 0;
    std::int32_t m_lastAvailableWidth = 0;
    bool m_tabsAtBottom;
    bool m_elideAtMaximum;
    bool m_centred = false;
    bool m_leftEndCap = false;
    bool m_rightEndCap = false;
    bool m_active = true;
    const CKvRasterImage* m_strip = nullptr;  // the UI resources'
    const CKvRasterImage* m_leftArrow = nullptr;
    const CKvRasterImage* m_rightArrow = nullptr;
    std::unique_ptr<CKvTabBarButton> m_addButton;
    std::unique_ptr<CKvTabBarButton> m_removeButton;
    std::uint32_t m_acceptedDragType;
};

/// A tab bar without buttons that posts a `CKvTabChangedEvent` when the current tab changes.
class CKvNotifyingTabBar : public CKvTabBar {
public:
    /// `eventTarget` null: the window that owns the parent container.
    CKvNotifyingTabBar(CKvWindowContainer* parent, const CKvRect& rect, const CKvTabBarOptions& options,
                       CKvEventTarget* eventTarget);
    void OnCurrentTabChanged() override;

private:
    CKvEventTarget* m_eventTarget;  // not owned
};

/// A tab bar whose current tab is an edit box that renames it.
class CKvRenameTabBar : public CKvTabBar {
public:
    CKvRenameTabBar(CKvWindowContainer* parent, const CKvRect& rect, const CKvTabBarOptions& options);
    ~CKvRenameTabBar() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnCurrentTabChanged() override;
    [[nodiscard]] std::int32_t GetCurrentTabExtraWidth() override { return 8; }
    [[nodiscard]] bool ShowsCurrentTabTitle() override { return false; }

    /// Whether a typed title is taken; none is here.
    [[nodiscard]] virtual bool ValidateTabTitle(const CKvString& text) {
        (void)text;
        return false;
    }
    virtual void OnTabTitleChanged() {}

    [[nodiscard]] CKvEditBox& GetEditBox() const { return *m_editBox; }

private:
    std::unique_ptr<CKvEditBox> m_editBox;
};
