#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "ui/menus/PopupMenu.h"

class IKvSettings;

/// A drop-down box that shows one metadata token name (Src.ReelID) and opens on a list of token categories that
/// expand in place: a category row shows an arrow, and choosing it inserts its children below it, indented. The
/// tokens chosen last are kept, newest first, in a "Recently Used" category stored in a settings section. Its
/// reports are the popup menu's `CKvMenuSelectEvent`s: opened, a token chosen (the row's target is the token's
/// `CKvString`, which the selector keeps), closed. Main thread only.
class CKvMetadataTokenSelector final : public CKvPopupMenu {
public:
    static constexpr std::size_t kMaxRecent = 10;

    /// `recents` (may be null: no "Recently Used" category) is the store of the recent tokens, under the keys
    /// "RecentlyUsedMetadata0" to "…9"; not owned. An invisible anchor only opens its list where it stands
    /// (under a button of its owner, say).
    CKvMetadataTokenSelector(CKvWindowContainer* parent, const CKvRect& rect, bool opensUpward,
                             CKvEventTarget* listener, IKvSettings* recents, EPopupAnchor anchor = EPopupAnchor::Box);
    ~CKvMetadataTokenSelector() override;

    /// Adds a token under a dotted category path ("Src.Alexa"): categories are made where they first occur and
    /// their names are global across the tree. An empty item adds a separator; an empty path adds at the root.
    void AddMenuEntry(const CKvString& item, const CKvString& path);
    void AddSeparator(const CKvString& path) { AddMenuEntry(CKvString(), path); }
    /// Shows a token that the menus hold; any other name leaves the box as it was, an empty one clears it.
    void SetFromToken(const CKvString& token);
    /// The shown token, trimmed; empty when none is shown.
    [[nodiscard]] CKvString GetText() const;
    void ClearShownItem() { m_shown = CKvString(); }
    /// Opens the list on a menu (empty: the root); false when it has no rows.
    bool OpenMenu(const CKvString& menu);
    [[nodiscard]] bool IsOpen() const { return m_open; }
    [[nodiscard]] const std::vector<CKvString>& GetRecentTokens() const { return m_recent; }

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnItemChosen() override;
    void OnClosed() override;

private:
    struct Entry {
        CKvString label;
        CKvString command;  // the token, or "SubMenu." + the category's name
        bool category = false;
        bool expanded = false;
        bool separator = false;
    };
    struct Menu {
        CKvString name;
        std::vector<std::unique_ptr<Entry>> entries;  // stable addresses: rows point at their entries
    };

    [[nodiscard]] Menu* FindMenu(const CKvString& name);
    Menu& Root();
    void BuildRows(const Menu& menu, const CKvString& indent);
    void LoadRecent();
    void RememberChoice();
    void Reopen();
    [[nodiscard]] std::int32_t ListWidth() const;
    bool OnOpenKey(std::uint32_t code);

    CKvEventTarget* m_listener;
    IKvSettings* m_recents;
    CKvString m_recentLabel;  // the translated "Recently Used"
    std::vector<std::unique_ptr<Menu>> m_menus;
    std::vector<CKvString> m_recent;  // oldest first
    CKvString m_shown;
    bool m_open = false;
    bool m_hover = false;
};
