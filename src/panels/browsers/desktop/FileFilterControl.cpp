#include "panels/browsers/desktop/FileFilterControl.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/settings/SettingsInterface.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"

namespace {

constexpr const char* kCountKey = "Favorite.ItemCount";
constexpr const char* kItemKey = "Favorite.Item";
constexpr const char* kLastUsedKey = "Favorite.LastUsed";

CKvString CurrentLabel() {
    return Tr("$$$/Desktop/FileFiltersControl/Entries/Current=Current");
}

const CKvString kNoFilter;

}  // namespace

bool CKvFileFilterEvent::Mentions(const CKvEventTarget* object) const {
    return object == source;
}

CKvFileFilterControl::CKvFileFilterControl(CKvWindowContainer* parent, const CKvPoint& position, std::int32_t width,
                                           IKvSettings* store, CKvEventTarget* target, bool loadFavourites)
    : CKvControl(parent, {0, 0, 1, 1}, true, true, CKvString()),
      m_target(target ? target : parent->GetOwner()),
      m_store(store) {
    AddTypeId<CKvFileFilterControl>();
    CKvWindowContainer* children = &GetChildren();
    const auto button = [&](const char* literal, bool visible) {
        auto made = std::make_unique<CKvButton>(
            children, CKvRect{0, 0, 50, kHeight},
            CKvButtonOptions{.visible = visible, .text = Tr(literal), .commandTarget = this});
        made->SetJoinEnabled(false);
        return made;
    };
    m_add = button("$$$/Desktop/FileFiltersControl/Buttons/Add=Add", true);
    m_delete = button("$$$/Desktop/FileFiltersControl/Buttons/Delete=Delete", true);
    m_ok = button("$$$/Desktop/FileFiltersControl/Buttons/OK=OK", false);
    m_cancel = button("$$$/Desktop/FileFiltersControl/Buttons/Cancel=Cancel", false);
    m_ok->SetHighlighted(true);
    m_delete->SetEnabled(false);
    m_filters = std::make_unique<CKvDropDown>(children, CKvRect{0, 0, 100, kHeight}, true, false, CKvString(), 0, this);
    m_filters->SetJoinEnabled(false);
    m_nameBox = std::make_unique<CKvEditBox>(children, CKvRect{0, 0, 100, kHeight},
                                             CKvEditBoxOptions{.visible = false, .notifyMode = 1, .listener = this});
    m_nameBox->SetJoinEnabled(false);
    m_nameBox->SetPlaceholder(Tr("$$$/Desktop/FileFiltersControl/Editboxes/EmptyLabel=Enter name here"));
    SetGeometry({position.x, position.y, position.x + width, position.y + kHeight}, true);
    SetFixedSize({0, kHeight});
    SetMinimumSize({200, kHeight});
    if (loadFavourites) LoadFavourites();
    // An entry is always chosen. The Current entry is saved with the filter the owner last gave it, which is
    // none until a filter is typed, and such an entry does not load: without this the drop-down showed nothing
    // from the second start on.
    if (m_filters->GetCurrentIndex() < 0) {
        std::int32_t current = -1;
        for (std::int32_t i = 0; i < m_filters->GetCount(); ++i)
            if (IsCurrentEntry(i)) current = i;
        if (current < 0) current = AppendEntry(CurrentLabel(), CKvString());
        m_filters->SetCurrentIndex(current, false);
    }
    OnSizeChanged(kHeight);
}

CKvFileFilterControl::~CKvFileFilterControl() {
    SaveFavourites();
}

// Entries.

bool CKvFileFilterControl::IsCurrentEntry(std::int32_t index) const {
    return index >= 0 && index < m_filters->GetCount() &&
           m_filters->GetItem(index).text.Compare(CurrentLabel(), EStringCompare::NoCase) == 0;
}

const CKvString& CKvFileFilterControl::FilterAt(std::int32_t index) const {
    const auto* filter = reinterpret_cast<const CKvString*>(m_filters->GetItem(index).data);
    return filter ? *filter : kNoFilter;
}

std::int32_t CKvFileFilterControl::AppendEntry(const CKvString& name, const CKvString& filter) {
    m_filterTexts.push_back(std::make_unique<CKvString>(filter));
    return m_filters->AddItem(name, reinterpret_cast<std::uintptr_t>(m_filterTexts.back().get()));
}

void CKvFileFilterControl::RemoveEntry(std::int32_t index) {
    const auto* filter = reinterpret_cast<const CKvString*>(m_filters->GetItem(index).data);
    m_filters->RemoveItem(index);
    std::erase_if(m_filterTexts, [&](const std::unique_ptr<CKvString>& text) { return text.get() == filter; });
}

void CKvFileFilterControl::AddEntry(const CKvString& name, const CKvString& filter) {
    if (!m_filters->HasItem(name)) AppendEntry(name, filter);
}

void CKvFileFilterControl::SetCurrentFilter(const CKvString& filter) {
    if (filter.IsEmpty()) return;
    std::int32_t index = m_filters->GetCurrentIndex();
    if (!(index >= 0 && index < m_filters->GetCount() && m_filters->GetItem(index).text == CurrentLabel())) {
        index = -1;
        for (std::int32_t i = 0; i < m_filters->GetCount() && index < 0; ++i)
            if (IsCurrentEntry(i)) index = i;
    }
    if (index < 0) {
        index = AppendEntry(CurrentLabel(), filter);
    } else {
        auto* text = reinterpret_cast<CKvString*>(m_filters->GetItem(index).data);
        if (text) *text = filter;
    }
    m_filters->SetCurrentIndex(index, false);
    m_delete->SetEnabled(false);
}

CKvString CKvFileFilterControl::GetCurrentFilter() const {
    return FilterAt(m_filters->GetCurrentIndex());
}

// Favourites.

void CKvFileFilterControl::SetSettings(IKvSettings* store) {
    m_store = store;
    SaveFavourites();
}

void CKvFileFilterControl::LoadFavourites() {
    if (!m_store) return;
    while (m_filters->GetCount() > 0) RemoveEntry(m_filters->GetCount() - 1);
    for (std::uint32_t i = 0; i < m_store->GetUInt(CKvString(kCountKey), 0); ++i) {
        CKvString item = m_store->GetString(CKvString(kItemKey) + CKvString::FromUInt(i), CKvString());
        CKvString name;
        if (!item.NextToken(CKvString("|"), name) || name.IsEmpty() || item.IsEmpty()) continue;
        AppendEntry(name, item);
    }
    const CKvString last = m_store->GetString(CKvString(kLastUsedKey), CurrentLabel());
    for (std::int32_t i = m_filters->GetCount() - 1; i >= 0; --i) {
        if (m_filters->GetItem(i).text != last) continue;
        m_filters->SetCurrentIndex(i, false);
        NotifyFilterChanged();
        return;
    }
    m_filters->SetCurrentIndex(-1, false);
}

void CKvFileFilterControl::SaveFavourites() {
    if (!m_store) return;
    for (std::int32_t i = 0; i < m_filters->GetCount(); ++i)
        m_store->Set(CKvString(kItemKey) + CKvString::FromInt(i), m_filters->GetItem(i).text + "|" + FilterAt(i));
    m_store->Set(CKvString(kLastUsedKey), m_filters->GetItem(m_filters->GetCurrentIndex()).text);
    m_store->Set(CKvString(kCountKey), static_cast<std::uint32_t>(m_filters->GetCount()));
}

void CKvFileFilterControl::SaveAsFavourite() {
    const CKvString name = m_nameBox->GetText();
    const std::int32_t chosen = m_filters->GetCurrentIndex();
    if (IsCurrentEntry(chosen)) {
        m_filters->SetItemText(chosen, name);
    } else {
        const CKvString filter = FilterAt(chosen);
        m_filters->SetCurrentIndex(AppendEntry(name, filter), false);
    }
    m_delete->SetEnabled(true);
}

void CKvFileFilterControl::DeleteFavourite() {
    const std::int32_t chosen = m_filters->GetCurrentIndex();
    if (chosen < 0 || chosen >= m_filters->GetCount() || IsCurrentEntry(chosen)) return;
    const void* keep = reinterpret_cast<const void*>(m_filters->GetItem(chosen).data);
    for (std::int32_t i = m_filters->GetCount() - 1; i >= 0; --i)
        if (IsCurrentEntry(i)) RemoveEntry(i);
    // The deleted favourite's filter stays in use, as the Current entry.
    for (std::int32_t i = 0; i < m_filters->GetCount(); ++i) {
        if (reinterpret_cast<const void*>(m_filters->GetItem(i).data) != keep) continue;
        m_filters->SetItemText(i, CurrentLabel());
        m_filters->SetCurrentIndex(i, false);
    }
    m_delete->SetEnabled(false);
}

void CKvFileFilterControl::NotifyFilterChanged() {
    m_delete->SetEnabled(!IsCurrentEntry(m_filters->GetCurrentIndex()));
    if (m_target) GetQueue()->PostEvent(std::make_unique<CKvFileFilterEvent>(m_target, this));
}

// Layout and events.

void CKvFileFilterControl::SetCompact(bool compact) {
    m_compact = compact;
    OnSizeChanged(Height());
}

void CKvFileFilterControl::SetJoined(bool leftFree, bool rightFree) {
    if (leftFree == IsLeftFree() && rightFree == IsRightFree()) return;
    CKvControl::SetJoined(leftFree, rightFree);
    OnSizeChanged(Height());
}

void CKvFileFilterControl::ShowNamingRow(bool naming) {
    m_naming = naming;
    OnSizeChanged(Height());
}

void CKvFileFilterControl::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    if (!m_cancel) return;  // still being made
    const std::int32_t W = Width();
    const bool left = IsLeftFree();
    const bool right = IsRightFree();
    const auto place = [](CKvControl& control, const CKvRect& rect, bool leftFree, bool rightFree, bool shown) {
        control.SetGeometry(rect, true);
        control.SetJoined(leftFree, rightFree);
        control.SetVisible(shown);
    };
    if (m_compact) {
        place(*m_filters, {0, 0, W, kHeight}, left, right, true);
        for (CKvControl* hidden : {static_cast<CKvControl*>(m_nameBox.get()), static_cast<CKvControl*>(m_add.get()),
                                   static_cast<CKvControl*>(m_delete.get()), static_cast<CKvControl*>(m_ok.get()),
                                   static_cast<CKvControl*>(m_cancel.get())})
            hidden->SetVisible(false);
        return;
    }
    // One row at a time: choosing (drop-down, Add, Delete) or naming (name box, OK, Cancel).
    place(*m_filters, {0, 0, W - 100, kHeight}, left, false, !m_naming);
    place(*m_nameBox, {0, 0, W - 100, kHeight}, left, false, m_naming);
    place(*m_add, {W - 100, 0, W - 50, kHeight}, false, false, !m_naming);
    place(*m_ok, {W - 100, 0, W - 50, kHeight}, false, false, m_naming);
    place(*m_delete, {W - 50, 0, W, kHeight}, false, right, !m_naming);
    place(*m_cancel, {W - 50, 0, W, kHeight}, false, right, m_naming);
}

bool CKvFileFilterControl::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.kind != EButtonEventKind::Click) return false;
            if (button.source == m_add.get()) {
                ShowNamingRow(true);
                GetQueue()->SetFocus(m_nameBox.get());
            } else if (button.source == m_ok.get()) {
                if (m_nameBox->GetText().IsEmpty()) return false;
                SaveAsFavourite();
                m_nameBox->SetText(CKvString(), false);
                ShowNamingRow(false);
            } else if (button.source == m_cancel.get()) {
                m_nameBox->SetText(CKvString(), false);
                ShowNamingRow(false);
            } else if (button.source == m_delete.get()) {
                DeleteFavourite();
            } else {
                return false;
            }
            return true;
        }
        case EEventType::ValueChanged: {
            const auto& change = static_cast<const CKvValueChangedEvent&>(event);
            if (change.source != m_nameBox.get()) return false;
            if (change.escaped) {
                ShowNamingRow(false);  // the typed text stays in the hidden box
                return true;
            }
            if (!change.returned || m_nameBox->GetText().IsEmpty()) return false;
            SaveAsFavourite();
            m_nameBox->SetText(CKvString(), false);
            ShowNamingRow(false);
            return true;
        }
        case EEventType::DropDown: {
            const auto& drop = static_cast<const CKvDropDownEvent&>(event);
            if (drop.source != m_filters.get() || drop.kind != EDropDownEventKind::SelectionChanged) return false;
            NotifyFilterChanged();
            return true;
        }
        default:
            return false;
    }
}
