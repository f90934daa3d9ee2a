#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/String.h"
#include "ui/widgets/TabBar.h"

/// "../" and the last two folders of a deep path; a path with fewer levels is its own title.
[[nodiscard]] CKvString TabTitleFromPath(const CKvString& path);

/// A tab bar whose tabs stand for folders. The first tabs are fixed (the owner adds them after construction;
/// they are neither saved nor removable); the others are kept in the user settings under a key of the owner's
/// ("K.Tabs", "K.Tab<i>.Name", "K.Tab<i>.Path", "K.CurrentTab" counting the fixed tabs too) and restored at the
/// next start. The add button duplicates the current folder after it; choosing a tab calls `OpenTabPath`.
/// Main thread only.
class CKvSavedTabBar : public CKvTabBar {
public:
    CKvSavedTabBar(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool tabsAtBottom,
                   const CKvString& name, const CKvString& settingsKey, const CKvString& defaultPath,
                   std::uint32_t acceptedDragType);
    /// Saves the tabs.
    ~CKvSavedTabBar() override;

    void GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) override;
    [[nodiscard]] bool CanRemoveTab() override;
    void OnCurrentTabChanged() override;
    [[nodiscard]] std::int32_t GetCurrentTabExtraWidth() override { return 48; }
    [[nodiscard]] bool ShowsCurrentTabTitle() override { return true; }

    /// Opens the folder; nothing here.
    virtual void OpenTabPath(const CKvString& path) { (void)path; }
    virtual void ReopenTabPath(const CKvString& path) { (void)path; }

    /// Inserts a fixed tab after the fixed tabs before it; the tab that was current when the bar was saved is
    /// current again once the fixed tabs that came before it exist.
    std::uint32_t AddFixedTab(const CKvString& title, const CKvString& path);
    void SetFixedTabPath(std::uint32_t index, const CKvString& path);
    [[nodiscard]] CKvString GetTabPath(std::uint32_t index) const;
    /// Points a saved tab at another existing folder and opens it.
    void SetTabPath(const CKvString& path, std::uint32_t index);
    [[nodiscard]] std::uint32_t GetFixedCount() const { return static_cast<std::uint32_t>(m_fixedPaths.size()); }

private:
    void* NewPath(const CKvString& path);

    CKvString m_key;
    std::vector<CKvString> m_fixedPaths;
    std::list<CKvString> m_paths;  // the saved tabs' data
    /// The current tab as saved, counting fixed tabs, until the fixed tabs it counts exist; -1 once applied or
    /// replaced by a choice.
    std::int64_t m_restoredCurrent = -1;
};

class CKvTabBarPair;

/// One of the two bars of a `CKvTabBarPair`.
class CKvPairedTabBar final : public CKvTabBar {
public:
    CKvPairedTabBar(CKvWindowContainer* parent, const CKvRect& rect, CKvTabBarPair* owner, bool visible, bool isRight,
                    bool tabsAtBottom, bool withButtons);

    void GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) override;
    [[nodiscard]] bool CanRemoveTab() override;
    void OnTabRemoving() override;
    void OnCurrentTabChanged() override;
    /// The width that shows every tab whole; 0 without tabs.
    [[nodiscard]] std::int32_t GetPreferredWidth() const;
    void SetBarActive(bool active) {
        SetActive(active);
        Invalidate();
    }
    [[nodiscard]] bool IsRight() const { return m_isRight; }

private:
    CKvTabBarPair* m_owner;  // owns this bar
    bool m_isRight;
};

/// One strip of two tab bars: the left takes the free width and has the add and remove buttons, the right is as
/// wide as its tabs. Exactly one of them is active (shows its current tab as current). Main thread only.
class CKvTabBarPair : public CKvWindow {
public:
    CKvTabBarPair(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool tabsAtBottom);
    ~CKvTabBarPair() override;

    /// Both bars in the pair's own coordinates.
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;

    virtual void GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) {
        (void)data;
        (void)index;
        title = CKvString();
    }
    [[nodiscard]] virtual bool CanRemoveTab() { return false; }
    virtual void OnTabRemoving() {}
    virtual void OnActiveBarChanged() {}

    std::uint32_t InsertTab(const CKvString& title, void* data, std::uint32_t index, bool right);
    /// Makes `bar` the active one.
    void TabBarActivated(CKvPairedTabBar* bar);
    void SetRightExtraWidth(std::int32_t width) { m_rightExtraWidth = width; }
    [[nodiscard]] std::int32_t GetRightExtraWidth() const { return m_rightExtraWidth; }
    [[nodiscard]] CKvPairedTabBar& GetLeftBar() const { return *m_left; }
    [[nodiscard]] CKvPairedTabBar& GetRightBar() const { return *m_right; }
    /// Places the bars again, after tabs came or went.
    void Relayout();

private:
    std::unique_ptr<CKvPairedTabBar> m_left;
    std::unique_ptr<CKvPairedTabBar> m_right;
    std::int32_t m_rightExtraWidth = 0;
};
