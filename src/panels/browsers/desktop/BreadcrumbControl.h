#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/String.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"
#include "ui/menus/HistoryList.h"

class CKvBreadcrumbControl;
class CKvBreadcrumbMenu;
class CKvButton;
class CKvEditBox;
class CKvLabel;
class CKvPathAutoComplete;
class IKvSettings;

/// The path bar's report after every user navigation: the folder to show, and whether its contents changed (a
/// new or renamed folder, a copy or move into it, a deleted subfolder), so that a listener rescans even when the
/// path equals the folder it shows.
class CKvPathChangedEvent : public CKvEvent {
public:
    CKvPathChangedEvent(CKvEventTarget* target, CKvBreadcrumbControl* source, const CKvString& path, bool refresh)
        : CKvEvent(target), source(source), path(path), refresh(refresh) {
        AddTypeId<CKvPathChangedEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::Breadcrumb; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvBreadcrumbControl* source;  // not owned
    CKvString path;
    bool refresh;
};

/// Settings keys of the bar's history, relative to the store its owner hands over.
namespace BreadcrumbKeys {
inline constexpr const char* kHistory = "BreadCrumb.History";
inline constexpr const char* kSelected = "BreadCrumb.HistorySelectedItem";
inline constexpr const char* kTyped = "BreadCrumb.ManualTypedHistory";
}  // namespace BreadcrumbKeys

/// The folder navigator: one bar, 21 pixels high, that shows the current folder as a row of segment buttons,
/// one per folder level, each followed by an arrow that opens a menu of that level's subfolders. A "Desktop"
/// button with its own menu (drives, network places, the desktop's folders), back and forward buttons with a
/// history menu, a menu of typed paths and a box for typing a path (with completion) complete it. Every folder
/// the bar keeps ends with '/'. A right click on a segment offers the folder actions (new, rename, delete, paste,
/// move, copy path). The listener hears a `CKvPathChangedEvent` after every user navigation. Main thread only.
class CKvBreadcrumbControl : public CKvWindow {
public:
    static constexpr std::int32_t kHeight = 21;
    /// The history of a bar keeps this many folders.
    static constexpr std::int32_t kHistoryCapacity = 10;
    /// Places of the stored history and of the stored typed paths.
    static constexpr std::int32_t kStoredPlaces = 10;

    /// `settings` and `listener` may be null and are not owned. With `loadHistory` the stored history is read and
    /// the bar opens its selected folder (the desktop folder without one).
    CKvBreadcrumbControl(CKvWindowContainer* parent, const CKvRect& rect, IKvSettings* settings,
                         const CKvString& caption, CKvEventTarget* listener, bool loadHistory);
    /// Saves the history first.
    ~CKvBreadcrumbControl() override;

    bool OnEvent(CKvEvent& event) override;
    /// The layout.
    void OnSizeChanged(std::int32_t newHeight) override;

    /// Goes to the folder. Display labels ("Desktop/", "Home/", "Network") are expanded first. False, changing
    /// nothing, for an empty path or one that is not a folder; true without any change for the folder shown.
    bool SetPath(const CKvString& path, bool notify, bool refresh);
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }

    void LoadHistory();
    void SaveHistory();
    /// Replaces the store and saves the history into it at once.
    void SetSettings(IKvSettings* settings);

    // The layout's measures; W is the bar's width, w(i) the width of segment i's text.
    /// -1 without segments; otherwise 100 + Σ (w(i) + 30) + 240.
    [[nodiscard]] std::int32_t GetFullWidth() const;
    /// Whether the first two and the last two segments fit with the ellipsis between them.
    [[nodiscard]] bool FitsOuterCrumbs() const;
    /// Whether the last two segments fit after the ellipsis.
    [[nodiscard]] bool FitsLastCrumbs() const;

    [[nodiscard]] const CKvHistoryList& GetHistory() const { return m_history; }
    [[nodiscard]] const std::vector<CKvString>& GetTypedPaths() const { return m_typedPaths; }
    [[nodiscard]] const std::vector<CKvString>& GetSegmentPaths() const { return m_segmentPaths; }
    [[nodiscard]] std::size_t GetSegmentCount() const { return m_segments.size(); }
    [[nodiscard]] CKvButton& GetSegment(std::size_t i) const { return *m_segments[i]; }
    [[nodiscard]] CKvButton& GetArrow(std::size_t i) const { return *m_arrows[i]; }
    [[nodiscard]] CKvBreadcrumbMenu& GetMenu() const { return *m_menu; }
    [[nodiscard]] CKvEditBox& GetPathBox() const { return *m_pathBox; }
    [[nodiscard]] CKvEditBox& GetNameBox() const { return *m_nameBox; }
    [[nodiscard]] CKvButton& GetFreeArea() const { return *m_freeArea; }
    [[nodiscard]] CKvButton& GetEllipsis() const { return *m_ellipsis; }
    [[nodiscard]] CKvButton& GetBackButton() const { return *m_back; }
    [[nodiscard]] CKvButton& GetForwardButton() const { return *m_forward; }
    [[nodiscard]] CKvButton& GetHistoryButton() const { return *m_historyButton; }
    [[nodiscard]] CKvButton& GetTypedButton() const { return *m_typedButton; }
    [[nodiscard]] CKvButton& GetDesktopButton() const { return *m_desktop; }
    [[nodiscard]] CKvButton& GetDesktopArrow() const { return *m_desktopArrow; }
    [[nodiscard]] CKvPathAutoComplete& GetCompletion() const { return *m_completion; }
    [[nodiscard]] const CKvString& GetActionPath() const { return m_actionPath; }
    [[nodiscard]] bool IsHovered() const { return m_hovered; }
    [[nodiscard]] bool AllSegmentsFit() const { return m_allFit; }
    [[nodiscard]] std::int32_t GetNameEditMode() const { return m_nameEditMode; }
    void SetMinimumCaptionWidth(std::int32_t width) { m_minimumCaptionWidth = width; }
    void SetListener(CKvEventTarget* listener) { m_listener = listener; }

private:
    friend class CKvBreadcrumbMenu;

    void Relayout() { OnSizeChanged(Height()); }
    [[nodiscard]] std::int32_t SegmentWidth(std::size_t i) const;
    void PlaceCrumb(std::size_t i, std::int32_t& x);
    void ClearSegments();
    void AddSegment(const CKvString& text, const CKvString& path);
    void BuildSegments(const CKvString& path);
    void UpdateNavigationButtons();
    void PostChanged(bool refresh);

    void OnButton(CKvButton* source, bool rightClick);
    void OnMenuChoice(std::int32_t index, const CKvString& label, const void* target);
    void OnFolderAction(const CKvString& label);
    void OnPathBoxDone(bool committed);
    void OnNameBoxDone(bool committed);
    void StartTyping();
    void StartNameEdit(std::int32_t mode);
    void EndNameEdit();
    void NavigateToTypedPath();
    void OnMouseEnter();
    void OnMouseLeave();
    /// Opens the folder actions of `path` below the button.
    void OpenFolderActions(const CKvString& path, const CKvButton& at);
    [[nodiscard]] bool ShiftHeld() const;
    [[nodiscard]] CKvButton* MakeButton(const CKvString& text, const char* icon);

    std::vector<std::unique_ptr<CKvButton>> m_segments;
    std::vector<std::unique_ptr<CKvButton>> m_arrows;
    std::vector<CKvString> m_segmentPaths;
    std::vector<CKvString> m_typedPaths;  // oldest first
    CKvString m_path;
    CKvString m_actionPath;
    CKvEventTarget* m_listener;  // not owned
    IKvSettings* m_settings;     // not owned
    std::unique_ptr<CKvLabel> m_caption;
    std::unique_ptr<CKvButton> m_freeArea;
    std::unique_ptr<CKvButton> m_ellipsis;
    std::unique_ptr<CKvButton> m_back;
    std::unique_ptr<CKvButton> m_forward;
    std::unique_ptr<CKvButton> m_historyButton;
    std::unique_ptr<CKvButton> m_typedButton;
    std::unique_ptr<CKvButton> m_desktop;
    std::unique_ptr<CKvButton> m_desktopArrow;
    std::unique_ptr<CKvEditBox> m_nameBox;
    std::unique_ptr<CKvEditBox> m_pathBox;
    std::unique_ptr<CKvBreadcrumbMenu> m_menu;
    std::unique_ptr<CKvPathAutoComplete> m_completion;  // after the path box: it goes first
    CKvHistoryList m_history{false, kHistoryCapacity};
    std::int32_t m_nameEditMode = 0;  // 0 none, 1 new subfolder, 2 rename
    bool m_shiftHeld = false;
    bool m_hovered = false;
    bool m_allFit = false;
    bool m_typing = false;
    bool m_typedMenuOpen = false;  // the menu of typed paths, with the path box beside it
    std::int32_t m_minimumCaptionWidth = 0;
};
