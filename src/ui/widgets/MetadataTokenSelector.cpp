#include "ui/widgets/MetadataTokenSelector.h"

#include <algorithm>
#include <cstring>

#include "core/Dictionary.h"
#include "core/settings/SettingsInterface.h"
#include "raster/Font.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr const char* kRootName = "Root";
constexpr const char* kSubMenu = "SubMenu.";
constexpr const char* kRecentKey = "RecentlyUsedMetadata";
constexpr float kTextSize = 10.0f;
constexpr std::int32_t kListPadding = 55;

[[nodiscard]] std::vector<CKvString> SplitDots(const CKvString& path) {
    std::vector<CKvString> parts;
    const std::string text = path.Str();
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.emplace_back(text.substr(start, dot - start).c_str());
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// What a row shows of a label: the part after its first "." (Src.Width under Src reads Width).
[[nodiscard]] CKvString Displayed(const CKvString& label) {
    const std::string text = label.Str();
    const std::size_t dot = text.find('.');
    return dot == std::string::npos ? label : CKvString(text.substr(dot + 1).c_str());
}

}  // namespace

CKvMetadataTokenSelector::CKvMetadataTokenSelector(CKvWindowContainer* parent, const CKvRect& rect, bool opensUpward,
                                                   CKvEventTarget* listener, IKvSettings* recents, EPopupAnchor anchor)
    : CKvPopupMenu(parent, opensUpward, listener, anchor),
      m_listener(listener),
      m_recents(recents),
      m_recentLabel(Tr("$$$/MetadataFilenameControl/DropdownCategories/Recently=Recently Used")) {
    SetGeometry(rect, false);
    SetNotifyOpenClose(true);
    if (m_recents) {
        Menu& root = Root();
        root.entries.push_back(std::make_unique<Entry>(Entry{m_recentLabel, m_recentLabel}));
        root.entries.push_back(std::make_unique<Entry>(Entry{{}, {}, false, false, true}));
    }
}

CKvMetadataTokenSelector::~CKvMetadataTokenSelector() = default;

CKvMetadataTokenSelector::Menu* CKvMetadataTokenSelector::FindMenu(const CKvString& name) {
    for (auto& menu : m_menus)
        if (menu->name.EqualsNoCase(name.GetText())) return menu.get();
    return nullptr;
}

CKvMetadataTokenSelector::Menu& CKvMetadataTokenSelector::Root() {
    if (Menu* root = FindMenu(CKvString(kRootName))) return *root;
    m_menus.insert(m_menus.begin(), std::make_unique<Menu>(Menu{CKvString(kRootName), {}}));
    return *m_menus.front();
}

void CKvMetadataTokenSelector::AddMenuEntry(const CKvString& item, const CKvString& path) {
    if (path.IsEmpty()) {
        Menu& root = Root();
        if (item.IsEmpty())
            root.entries.push_back(std::make_unique<Entry>(Entry{{}, {}, false, false, true}));
        else
            root.entries.push_back(std::make_unique<Entry>(Entry{item, item}));
        return;
    }
    const std::vector<CKvString> parts = SplitDots(path);
    Menu* parent = nullptr;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const CKvString& name = parts[i];
        const bool last = i + 1 == parts.size();
        Menu* menu = FindMenu(name);
        if (menu == nullptr) {
            Menu& owner = parent ? *parent : Root();
            const auto same = std::find_if(owner.entries.begin(), owner.entries.end(), [&](const auto& entry) {
                return entry->label.EqualsNoCase(name.GetText());
            });
            if (same != owner.entries.end()) {
                (*same)->category = true;
                (*same)->command = CKvString(kSubMenu) + name;
            } else {
                owner.entries.push_back(std::make_unique<Entry>(Entry{name, CKvString(kSubMenu) + name, true}));
            }
            m_menus.push_back(std::make_unique<Menu>(Menu{name, {}}));
            menu = m_menus.back().get();
        }
        if (last) {
            if (item.IsEmpty())
                menu->entries.push_back(std::make_unique<Entry>(Entry{{}, {}, false, false, true}));
            else
                menu->entries.push_back(std::make_unique<Entry>(Entry{path + "." + item, path + "." + item}));
        }
        parent = menu;
    }
}

void CKvMetadataTokenSelector::SetFromToken(const CKvString& token) {
    if (token.IsEmpty()) {
        m_shown = CKvString();
        Invalidate();
        return;
    }
    const std::string text = token.Str();
    const std::size_t lastDot = text.rfind('.');
    CKvString category(kRootName);
    if (lastDot != std::string::npos) {
        const std::size_t before = lastDot == 0 ? std::string::npos : text.rfind('.', lastDot - 1);
        const std::size_t from = before == std::string::npos ? 0 : before + 1;
        category = CKvString(text.substr(from, lastDot - from).c_str());
    }
    const Menu* menu = FindMenu(category);
    if (menu == nullptr) return;
    for (const auto& entry : menu->entries)
        if (!entry->category && !entry->separator && entry->label.EqualsNoCase(token.GetText())) {
            m_shown = entry->label;
            Invalidate();
            return;
        }
}

CKvString CKvMetadataTokenSelector::GetText() const {
    std::string text = m_shown.Str();
    const char* blanks = "\n\t \r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return CKvString();
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    return CKvString(text.c_str());
}

void CKvMetadataTokenSelector::BuildRows(const Menu& menu, const CKvString& indent) {
    for (const auto& entry : menu.entries) {
        if (entry->label.IsEmpty() || entry->command.IsEmpty()) {
            if (entry->separator) (void)InsertSeparator(kAppend);
            continue;
        }
        auto row = std::make_unique<CKvMenuItem>();
        const CKvString arrow =
            entry->category ? CKvString(entry->expanded ? "\xE2\x96\xBE " : "\xE2\x96\xB8 ") : CKvString();
        row->label = indent + arrow + (entry->category ? entry->label : Displayed(entry->label));
        row->target = &entry->command;
        row->opensSubmenu = entry->category;
        // "Recently Used" stays a plain row, and cannot be chosen, until a token was chosen once.
        const bool disabled = !entry->category && entry->label.EqualsNoCase(m_recentLabel.GetText());
        (void)InsertItemObject(std::move(row), kAppend, disabled);
        if (entry->category && entry->expanded)
            if (const Menu* child = FindMenu(CKvString(entry->command.GetText() + std::strlen(kSubMenu))))
                BuildRows(*child, indent + "  ");
    }
}

bool CKvMetadataTokenSelector::OpenMenu(const CKvString& name) {
    const Menu* menu = FindMenu(name.IsEmpty() ? CKvString(kRootName) : name);
    if (menu == nullptr) return false;
    LoadRecent();
    Clear();
    BuildRows(*menu, CKvString());
    if (GetItemCount() == 0) return false;
    m_open = true;
    ArrangeBelowSelf(ListWidth());
    Invalidate();
    return true;
}

// As wide as the box, or as the widest row needs beside its arrow and margins.
std::int32_t CKvMetadataTokenSelector::ListWidth() const {
    std::int32_t widest = 0;
    for (std::int32_t i = 0; i < GetItemCount(); ++i)
        widest = std::max(widest, WidgetText::Font().MeasureText(GetItem(i).label.GetText(), kTextSize).width);
    return std::max(Width(), widest + kListPadding);
}

void CKvMetadataTokenSelector::Reopen() {
    const std::int32_t row = GetCurrentRow();
    Clear();
    BuildRows(Root(), CKvString());
    ArrangeBelowSelf(ListWidth());
    SetHoverRow(row);
    Invalidate();
}

void CKvMetadataTokenSelector::OnItemChosen() {
    const std::int32_t row = GetCurrentRow();
    if (!IsInRange(row)) return;
    const CKvMenuItem& item = GetItem(row);
    const auto* command = static_cast<const CKvString*>(item.target);
    if (command == nullptr) return;
    if (item.opensSubmenu) {
        // A category row toggles its children in place; the list stays open.
        std::vector<Menu*> pending{&Root()};
        while (!pending.empty()) {
            Menu* menu = pending.back();
            pending.pop_back();
            for (auto& entry : menu->entries)
                if (&entry->command == command) {
                    entry->expanded = !entry->expanded;
                    Reopen();
                    return;
                }
            for (auto& entry : menu->entries)
                if (entry->category && entry->expanded)
                    if (Menu* child = FindMenu(CKvString(entry->command.GetText() + std::strlen(kSubMenu))))
                        pending.push_back(child);
        }
        return;
    }
    m_open = false;
    m_shown = *command;
    RememberChoice();
    CKvPopupMenu::OnItemChosen();
    Invalidate();
}

void CKvMetadataTokenSelector::OnClosed() {
    if (!m_open) return;
    m_open = false;
    Invalidate();
    CKvPopupMenu::OnClosed();
}

void CKvMetadataTokenSelector::LoadRecent() {
    if (!m_recents) return;
    m_recent.clear();
    for (std::size_t i = 0; i < kMaxRecent; ++i) {
        const CKvString token =
            m_recents->GetString(CKvString(kRecentKey) + CKvString::FromInt(static_cast<std::int32_t>(i)), CKvString());
        if (!token.IsEmpty()) m_recent.push_back(token);
    }
    if (Menu* recent = FindMenu(m_recentLabel)) recent->entries.clear();
    for (auto it = m_recent.rbegin(); it != m_recent.rend(); ++it) AddMenuEntry(*it, m_recentLabel);
}

void CKvMetadataTokenSelector::RememberChoice() {
    std::string token = GetText().Str();
    if (token.empty()) return;
    // A row of "Recently Used" or "Common" names its token behind the category.
    for (const CKvString& category :
         {m_recentLabel, Tr("$$$/MetadataFilenameControl/DropdownCategories/Common=Common")}) {
        const std::string prefix = category.Str() + ".";
        if (token.rfind(prefix, 0) == 0) {
            token = token.substr(prefix.size());
            m_shown = CKvString(token.c_str());
            break;
        }
    }
    if (!m_recents) return;
    const CKvString plain(token.c_str());
    std::erase_if(m_recent, [&](const CKvString& recent) { return recent.EqualsNoCase(plain.GetText()); });
    if (m_recent.size() >= kMaxRecent) m_recent.erase(m_recent.begin());
    m_recent.push_back(plain);
    for (std::size_t i = 0; i < m_recent.size(); ++i)
        m_recents->Set(CKvString(kRecentKey) + CKvString::FromInt(static_cast<std::int32_t>(i)), m_recent[i]);
}

bool CKvMetadataTokenSelector::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        if (mouse.Is(EMouseKind::Enter) || mouse.Is(EMouseKind::Leave)) {
            m_hover = mouse.Is(EMouseKind::Enter);
            Invalidate();
            return true;
        }
        if (mouse.Is(EMouseKind::LeftPress)) {
            if (GetQueue()) GetQueue()->SetFocus(this);
            (void)OpenMenu(CKvString());
            return true;
        }
    }
    if (event.GetType() == EEventType::Key) {
        const auto& key = static_cast<const CKvKeyEvent&>(event);
        if (!key.pressed) return CKvPopupMenu::OnEvent(event);
        const bool plain = !key.shift && !key.control && !key.alt;
        // The open list's keys come here from the list, which holds the pointer; a closed box needs the focus.
        if (!m_open) {
            if (!GetQueue() || GetQueue()->GetFocus() != this) return CKvPopupMenu::OnEvent(event);
            if (key.keyCode == EKeyCode::Down && plain) {
                (void)OpenMenu(CKvString());
                return true;
            }
            return CKvPopupMenu::OnEvent(event);
        }
        return OnOpenKey(key.keyCode);
    }
    return CKvPopupMenu::OnEvent(event);
}

// The open list's keys: Up and Down step over separators and stop at the ends, Return and Enter choose (a
// category toggles and stays highlighted), Escape closes without a choice.
bool CKvMetadataTokenSelector::OnOpenKey(std::uint32_t code) {
    const std::int32_t count = GetItemCount();
    if (code == EKeyCode::Escape) {
        GetList().Close();
        return true;
    }
    if (code == EKeyCode::Up || code == EKeyCode::Down) {
        const std::int32_t step = code == EKeyCode::Up ? -1 : 1;
        std::int32_t row = GetHoverRow();
        for (std::int32_t next = row + step; next >= 0 && next < count; next += step)
            if (!GetItem(next).separator) {
                row = next;
                break;
            }
        SetHoverRow(row);
        GetList().ScrollToCurrent();
        return true;
    }
    if (code == EKeyCode::Return || code == (EKeyCode::Enter | EKeyCode::KeypadBit) || code == EKeyCode::Enter) {
        const std::int32_t row = GetHoverRow();
        if (!IsInRange(row) || GetItem(row).separator || GetItem(row).disabled) return true;
        if (GetItem(row).opensSubmenu) {
            SetCurrentRow(row, true);
            SetHoverRow(row);
            return true;
        }
        SetCurrentRow(row, true);
        GetList().Close();
        return true;
    }
    return false;
}

void CKvMetadataTokenSelector::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    // The box fills its whole surface, the margin that a control keeps round itself included, as a drop-down's
    // frame does.
    const CKvRect& box = paintRect;
    scope.FillRect(box, 0xFF1C1C1Cu, false);
    scope.DrawRect(box, m_hover ? 0xFF7A7A7Au : 0xFF4A4A4Au);
    const CKvRect button{box.right - 23, box.top + 1, box.right - 1, box.bottom - 1};
    scope.FillRect(button, m_hover ? 0xFF505050u : 0xFF3A3A3Au, false);
    CKvFont& font = WidgetText::Font();
    const std::int32_t middle = (box.top + box.bottom) / 2;
    scope.DrawTextClipped(OpensUpward() ? "\xE2\x96\xB4" : "\xE2\x96\xBE", {(button.left + button.right) / 2, middle},
                          button, font, kTextSize, 0xFFD0D0D0u, 2, 2, nullptr);
    const std::uint32_t colour = IsEnabled() ? 0xFFFFFFFFu : 0x80FFFFFFu;
    scope.DrawTextClipped(GetText().GetText(), {box.left + 5, middle}, {box.left + 2, box.top, button.left, box.bottom},
                          font, kTextSize, colour, 0, 2, nullptr);
}
