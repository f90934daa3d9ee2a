#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "ui/core/Event.h"
#include "ui/widgets/Control.h"

class CKvButton;
class CKvDropDown;
class CKvEditBox;
class CKvFileFilterControl;
class IKvSettings;

/// The chosen filter changed; the receiver reads `CKvFileFilterControl::GetCurrentFilter`.
class CKvFileFilterEvent : public CKvEvent {
public:
    CKvFileFilterEvent(CKvEventTarget* target, CKvFileFilterControl* source) : CKvEvent(target), source(source) {
        AddTypeId<CKvFileFilterEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::FileFilter; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvFileFilterControl* source;  // not owned
};

/// The file-type filter chooser of the desktop: a drop-down of named filters (wildcard lists such as
/// "*.dpx,*.exr") and, in its full form, Add and Delete to keep the filter in use under a name of one's own. The
/// Current entry holds the filter last typed into the owner's path field. Every entry is a favourite kept in the
/// store given ("Favorite.ItemCount", "Favorite.Item<i>" as name, "|", filter, and "Favorite.LastUsed"). The
/// full form shows one row at a time: the drop-down with Add and Delete, or the name box with OK and Cancel; the
/// compact form shows the drop-down alone. Main thread only.
class CKvFileFilterControl final : public CKvControl {
public:
    static constexpr std::int32_t kHeight = 21;

    /// `target` null: the window that owns the parent container. With `loadFavourites` the store's entries are
    /// read; a control left without entries gets an empty Current entry.
    CKvFileFilterControl(CKvWindowContainer* parent, const CKvPoint& position, std::int32_t width, IKvSettings* store,
                         CKvEventTarget* target, bool loadFavourites);
    /// Saves the favourites first.
    ~CKvFileFilterControl() override;

    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void SetJoined(bool leftFree, bool rightFree) override;

    /// Appends an entry unless one of that name exists (a saved favourite keeps its place and filter).
    void AddEntry(const CKvString& name, const CKvString& filter);
    /// Puts the filter into the Current entry and chooses it, without an event.
    void SetCurrentFilter(const CKvString& filter);
    /// The chosen entry's filter; empty when none is chosen.
    [[nodiscard]] CKvString GetCurrentFilter() const;
    void SetSettings(IKvSettings* store);
    void LoadFavourites();
    void SaveFavourites();
    void SetCompact(bool compact);

    [[nodiscard]] CKvDropDown& GetDropDown() const { return *m_filters; }
    [[nodiscard]] CKvEditBox& GetNameBox() const { return *m_nameBox; }
    [[nodiscard]] CKvButton& GetAddButton() const { return *m_add; }
    [[nodiscard]] CKvButton& GetDeleteButton() const { return *m_delete; }
    [[nodiscard]] CKvButton& GetOkButton() const { return *m_ok; }
    [[nodiscard]] CKvButton& GetCancelButton() const { return *m_cancel; }

private:
    [[nodiscard]] bool IsCurrentEntry(std::int32_t index) const;
    [[nodiscard]] const CKvString& FilterAt(std::int32_t index) const;
    std::int32_t AppendEntry(const CKvString& name, const CKvString& filter);
    void RemoveEntry(std::int32_t index);
    void ShowNamingRow(bool naming);
    void SaveAsFavourite();
    void DeleteFavourite();
    void NotifyFilterChanged();

    CKvEventTarget* m_target;  // not owned
    IKvSettings* m_store;      // not owned
    std::unique_ptr<CKvDropDown> m_filters;
    std::unique_ptr<CKvEditBox> m_nameBox;
    std::unique_ptr<CKvButton> m_add;
    std::unique_ptr<CKvButton> m_delete;
    std::unique_ptr<CKvButton> m_ok;
    std::unique_ptr<CKvButton> m_cancel;
    std::vector<std::unique_ptr<CKvString>> m_filterTexts;  // the entries' filters; each entry's data points at one
    bool m_compact = false;
    bool m_naming = false;
};
