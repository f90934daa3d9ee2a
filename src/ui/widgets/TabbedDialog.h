#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/Window.h"
#include "ui/menus/HotkeyMap.h"

class CKvButton;
class CKvNotifyingTabBar;

/// A row of toggle buttons of equal width, one per page, the current one checked; a click makes its page current
/// and posts a `CKvTabChangedEvent`. The pages are the owner's. Main thread only.
class CKvPageList : public CKvWindow {
public:
    static constexpr std::uint32_t kAppend = 0xFFFFFFFFu;

    /// `eventTarget` null: the window that owns the parent container.
    CKvPageList(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
                CKvEventTarget* eventTarget);
    ~CKvPageList() override;

    bool OnEvent(CKvEvent& event) override;
    /// Shares the width among the visible buttons.
    void OnSizeChanged(std::int32_t newHeight) override;

    std::uint32_t AddPage(const CKvString& title, CKvWindow* page, std::uint32_t index);
    void RemovePage(std::uint32_t index);
    void SetCurrentPage(std::uint32_t index, bool notify);
    bool SelectPageByData(const CKvWindow* page, bool notify);
    [[nodiscard]] const CKvString& GetPageTitle(std::uint32_t index) const;
    void SetPageTitle(std::uint32_t index, const CKvString& text);
    [[nodiscard]] std::uint32_t GetPageColour(std::uint32_t index) const;
    void SetPageColour(std::uint32_t index, std::uint32_t colour);
    [[nodiscard]] CKvString GetPageToolTip(std::uint32_t index) const;
    void SetPageToolTip(std::uint32_t index, const CKvString& text);
    [[nodiscard]] bool IsPageVisible(std::uint32_t index) const;
    void SetPageVisible(std::uint32_t index, bool visible);
    void SetMarkCurrent(bool mark) { m_markCurrent = mark; }

    [[nodiscard]] std::uint32_t GetCurrentPage() const { return m_current; }
    [[nodiscard]] std::uint32_t GetPageCount() const { return static_cast<std::uint32_t>(m_buttons.size()); }
    [[nodiscard]] CKvWindow* GetPage(std::uint32_t index) const {
        return index < m_pages.size() ? m_pages[index] : nullptr;
    }
    [[nodiscard]] CKvButton* GetButton(std::uint32_t index) const {
        return index < m_buttons.size() ? m_buttons[index].get() : nullptr;
    }

private:
    void Post();

    std::vector<std::unique_ptr<CKvButton>> m_buttons;  // in page order
    std::vector<CKvWindow*> m_pages;                    // not owned
    std::uint32_t m_current = 0;
    bool m_markCurrent = true;
    CKvEventTarget* m_eventTarget;  // not owned
};

/// Page windows shown one at a time below a selector: a tab bar, or a page list whose buttons may keep a fixed
/// width. The dialog owns its pages, reports page changes to its event target, and while the focus lies inside it
/// Ctrl+Tab and Shift+Ctrl+Tab ("Tabbed_Dialog.NextTab" and ".PrevTab") step through the pages, wrapping.
class CKvTabbedDialog : public CKvWindow {
public:
    /// One of the dialog's two actions.
    struct Action {
        const char* category;
        const char* name;
        const char* title;  // localised texts
        const char* help;
    };
    static const Action kNextTab;
    static const Action kPrevTab;

    /// `eventTarget` null: the window that owns the parent container. `pageButtonWidth` 0: the buttons share the
    /// whole width.
    CKvTabbedDialog(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool pageListMode,
                    CKvEventTarget* eventTarget, std::int32_t pageButtonWidth);
    ~CKvTabbedDialog() override;

    bool OnEvent(CKvEvent& event) override;
    /// Runs the dialog's hotkeys for key events aimed inside it.
    bool PreFilterEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;

    /// Appends a page (made in the dialog's container); the dialog takes it.
    void AddPage(const CKvString& title, CKvWindow* page);
    /// With `notify` 1 the change is also reported to the event target.
    void SelectPage(std::uint32_t index, std::int32_t notify);
    void ShowPage(const CKvWindow* page, std::int32_t notify);
    [[nodiscard]] CKvWindow* GetPage(std::uint32_t index) const;
    [[nodiscard]] CKvWindow* GetCurrentPage() const { return GetPage(GetCurrentIndex()); }
    [[nodiscard]] std::uint32_t GetCurrentIndex() const;
    [[nodiscard]] std::uint32_t GetPageCount() const;
    /// Runs an action by its qualified name ("Tabbed_Dialog.NextTab"); false for another name.
    bool Execute(const CKvString& qualifiedName);

    [[nodiscard]] CKvNotifyingTabBar* GetTabBar() const { return m_tabBar.get(); }
    [[nodiscard]] CKvPageList* GetPageList() const { return m_pageList.get(); }
    [[nodiscard]] const CKvHotkeyMap& GetHotkeys() const { return m_hotkeys; }

private:
    void PostChange(std::uint32_t index);

    std::unique_ptr<CKvNotifyingTabBar> m_tabBar;
    std::unique_ptr<CKvPageList> m_pageList;
    std::int32_t m_pageButtonWidth;
    CKvHotkeyMap m_hotkeys;
    CKvEventTarget* m_eventTarget;  // not owned
};
