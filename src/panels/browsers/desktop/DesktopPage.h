#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/String.h"
#include "ui/core/Window.h"
#include "ui/widgets/TabBar.h"

class CKvDesktopPage;
class CKvOpenSaveToolbar;
class CKvReel;
class CKvSequenceBrowser;
class CKvSplitterDivider;
class IKvFrameCache;
class IKvSettings;

/// What the viewer asks of the page: whether the Monitor shows, and the free area between the docked scopes.
class IKvViewerAreaProvider {
public:
    virtual ~IKvViewerAreaProvider() = default;
    [[nodiscard]] virtual bool IsMonitorShown() const = 0;
    [[nodiscard]] virtual CKvRect GetViewerArea() const = 0;
};

/// A scope window the page docks beside the viewer (histogram, waveform, vectorscope); the scopes' panel
/// implements it. The page keeps the flags; the window only shows and docks.
class IKvDockedScope {
public:
    virtual ~IKvDockedScope() = default;
    [[nodiscard]] virtual CKvWindow& GetWindow() = 0;
    [[nodiscard]] virtual bool IsDocked() const = 0;
    /// Docks a floating scope or floats a docked one.
    virtual void ToggleAttach() = 0;
    /// Points the scope's attach arrow to its side.
    virtual void UpdateAttachArrow(bool alignedLeft) = 0;
};

/// Which scope; the numbers index the page's tables.
enum class EDesktopScope : std::int32_t { Histogram = 0, Vectorscope = 1, Waveform = 2 };

/// The left tab group: Monitor, then one tab per desktop view, with add and remove buttons.
class CKvDesktopTabBar : public CKvTabBar {
public:
    CKvDesktopTabBar(CKvWindowContainer* parent, const CKvRect& rect, CKvDesktopPage& page, bool withButtons);

    void GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) override;
    /// Only a desktop after the first, while three tabs or more are there.
    [[nodiscard]] bool CanRemoveTab() override;
    void OnTabRemoving() override;
    void OnCurrentTabChanged() override;
    /// Only one group is active; the other shows no current tab, so a change repaints.
    void Activate(bool active) {
        if (active == IsActive()) return;
        SetActive(active);
        Invalidate();
    }
    [[nodiscard]] bool IsLeftGroup() const { return m_withButtons; }

private:
    CKvDesktopPage& m_page;
    bool m_withButtons;
};

/// The main window's central area: a tab bar that switches between the Monitor (the viewer with the transport
/// toolbar, the context panels and the docked scopes), the desktop views and, on the right, the render result,
/// the output page and the settings page. It owns the desktop views, the scope dividers and a one-reel clipboard
/// for sequences. The pages it does not own (output, settings, context panels, the toolbar, the scopes) may be
/// absent. Main thread only.
class CKvDesktopPage : public CKvWindow, public IKvViewerAreaProvider {
public:
    static constexpr std::int32_t kTabRow = 22;
    static constexpr std::int32_t kTabBarHeight = 25;
    static constexpr std::int32_t kToolbarWidth = 110;
    static constexpr std::uint32_t kMinimumDesktops = 3;

    /// The pages not owned may be null. `store` holds "Desktops", the scope flags and every view's section.
    CKvDesktopPage(CKvWindowContainer* parent, const CKvRect& rect, IKvSettings& store, IKvFrameCache* frameCache,
                   CKvWindow* settingsPage, CKvWindow* outputPage, CKvWindow* contextPanels,
                   CKvWindow* transportToolbar);
    ~CKvDesktopPage() override;

    // What shows.
    void ShowTimelineView();
    /// -1 shows the view shown last; any other index outside the views shows desktop 0.
    void ShowDesktop(std::int32_t index);
    /// 0 the render result, 1 the output page, 2 the settings page.
    void SelectTab(std::int32_t index);
    /// The page's Settings tab shows `page`, a child window of this page (null: none); it starts hidden.
    void SetSettingsPage(CKvWindow* page);
    /// Whether the Settings tab shows.
    [[nodiscard]] bool IsSettingsPageShown() const;
    /// The page's Output tab shows `page` (the render dialog), a child window of this page (null: none); it is
    /// shown only while that tab is.
    void SetOutputPage(CKvWindow* page);
    /// The desktop view shown last, which D and the right-hand tabs go back to.
    [[nodiscard]] std::int32_t GetLastDesktop() const { return m_lastDesktop; }
    /// The panels below the viewer (the grading panel frame; null: none), not owned. They come when the colourist
    /// asks for them; the Output tab takes them away while it shows and gives back what it took.
    void SetContextPanels(CKvWindow* panels);
    /// The desktop of D: from the Monitor or a right-hand page to the desktop last shown, and from it to the
    /// Monitor.
    void ToggleDesktop();
    [[nodiscard]] bool IsMonitorShown() const override;
    /// The room between the docked scopes, below the tab row and down to where the scopes end, in the
    /// coordinates of the page's window; the whole page when nothing is left between them.
    [[nodiscard]] CKvRect GetViewerArea() const override;
    /// Told after every switch, with whether the Monitor shows: the program gives the page the whole window for
    /// a desktop and only its tab row over the picture on the Monitor.
    void SetShownListener(std::function<void(bool monitorShown)> listener) { m_shownListener = std::move(listener); }
    /// The shown desktop view, or null on the Monitor and the right-hand pages.
    [[nodiscard]] CKvSequenceBrowser* GetShownDesktop() const;

    // Desktop views.
    /// A new view, shown, and the title of its tab.
    CKvString AddDesktop();
    /// Removes view `index`; the views after it take the indices and the settings sections of their new places.
    void RemoveDesktop(std::int32_t index);
    [[nodiscard]] std::size_t GetDesktopCount() const { return m_desktops.size(); }
    [[nodiscard]] CKvSequenceBrowser& GetDesktop(std::size_t index) const { return *m_desktops[index]; }
    [[nodiscard]] CKvSequenceBrowser& GetRenderResultView() const { return *m_renderResult; }
    /// Sets the title and path of the view's tab, unless the Monitor or a right-hand page is shown.
    void RetitleDesktopTab(const CKvSequenceBrowser& view, const CKvString& path);
    [[nodiscard]] CKvDesktopTabBar& GetLeftTabs() const { return *m_leftTabs; }
    [[nodiscard]] CKvDesktopTabBar& GetRightTabs() const { return *m_rightTabs; }
    /// Open, save, undo and redo, in front of the left tab group.
    [[nodiscard]] CKvOpenSaveToolbar& GetOpenSaveToolbar() const { return *m_openSave; }
    /// The title of a tab for a folder: its name, "Desktop" for the desktop folder, the path for a root.
    [[nodiscard]] static CKvString TabTitleFor(const CKvString& path);

    // The sequence clipboard.
    /// Keeps a full copy of the reel.
    void SetClipboardReel(CKvReel& reel);
    void ClearClipboardReel();
    [[nodiscard]] CKvReel* GetClipboardReel() const { return m_clipboardReel.get(); }

    // Scopes.
    /// Hands the page a scope window (null: none); its flags and divider were read at construction.
    void SetScope(EDesktopScope scope, IKvDockedScope* window);
    void ToggleScope(EDesktopScope scope);
    /// Where the docked scopes end at the bottom, in the page's coordinates; without it the page's own height.
    /// On the Monitor the page is only its tab row high while the scopes run down beside the picture.
    void SetScopeBottom(std::function<std::int32_t()> bottom) { m_scopeBottom = std::move(bottom); }
    void ToggleScopeAlignment(EDesktopScope scope);
    /// New limits of a docked scope's pane (the default width applies while it has none), laid out again.
    void SetScopeLimits(EDesktopScope scope, std::int32_t defaultWidth, std::int32_t minimum, std::int32_t maximum);
    [[nodiscard]] std::int32_t GetScopeWidth(EDesktopScope scope) const;
    [[nodiscard]] bool IsScopeVisible(EDesktopScope scope) const { return m_scopes[Index(scope)].visible; }
    [[nodiscard]] bool IsScopeAlignedLeft(EDesktopScope scope) const { return m_scopes[Index(scope)].alignedLeft; }

    // The window's operations.
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnTabChanged(CKvDesktopTabBar& bar);

private:
    struct SScope {
        IKvDockedScope* window = nullptr;
        CKvSplitterDivider* divider = nullptr;
        bool visible = false;
        bool alignedLeft = false;
    };
    [[nodiscard]] static std::size_t Index(EDesktopScope scope) { return static_cast<std::size_t>(scope); }
    void Layout();
    /// Right-hand page `index` becomes `page`, shown when its tab is.
    void SetRightPage(std::int32_t index, CKvWindow*& slot, CKvWindow* page);
    void ShowContextPanels(bool shown);
    void HideScopes();
    void ShowScopes();
    [[nodiscard]] CKvRect PageArea() const;
    /// The area the scopes dock in: below the tab bar, down to the scope bottom or the page's own bottom.
    [[nodiscard]] CKvRect ScopeArea() const;
    [[nodiscard]] CKvSequenceBrowser* MakeDesktop(std::int32_t index, bool visible, bool useSettings);

    IKvSettings& m_store;
    IKvFrameCache* m_frameCache;
    CKvWindow* m_settingsPage;
    CKvWindow* m_outputPage;
    CKvWindow* m_contextPanels;
    bool m_contextPanelsTaken = false;  // the Output tab hid the panels, which were shown
    CKvWindow* m_transportToolbar;
    CKvDesktopTabBar* m_leftTabs = nullptr;
    CKvDesktopTabBar* m_rightTabs = nullptr;
    CKvOpenSaveToolbar* m_openSave = nullptr;
    std::vector<CKvSequenceBrowser*> m_desktops;  // in the window's container, in tab order
    CKvSequenceBrowser* m_renderResult = nullptr;
    std::unique_ptr<CKvReel> m_clipboardReel;
    std::array<SScope, 3> m_scopes{};
    std::int32_t m_lastDesktop = 0;
    bool m_switching = false;  // a tab change made here, not by the user
    std::function<void(bool)> m_shownListener;
    std::function<std::int32_t()> m_scopeBottom;
};
