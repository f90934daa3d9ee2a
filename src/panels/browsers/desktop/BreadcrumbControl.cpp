#include "panels/browsers/desktop/BreadcrumbControl.h"

#include <algorithm>
#include <utility>

#include "core/Dictionary.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/settings/SettingsInterface.h"
#include "panels/browsers/desktop/BreadcrumbMenu.h"
#include "panels/browsers/desktop/FolderOperation.h"
#include "panels/browsers/desktop/PathAutoComplete.h"
#include "platform/FileOps.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

constexpr std::uint32_t kShiftKey = 0x01000020;

CKvString DesktopFolder() {
    return WithTrailingSlash(GetSpecialFolder(ESpecialFolder::Desktop));
}

CKvString NetworkLabel() {
    return Tr("$$$/Desktop/TreeControl/Entries/Network=Network");
}

/// The display labels a typed path may begin with, turned into folders.
CKvString ExpandLabels(CKvString path) {
    const CKvString network = NetworkLabel();
    if (path.StartsWith(network, false) &&
        (path.GetLength() == network.GetLength() || path.GetAt(network.GetLength()) == '/')) {
        return CKvString("//");
    }
    ExpandDesktopLabel(path);
    ExpandHomeLabel(path);
    return path;
}

}  // namespace

bool CKvPathChangedEvent::Mentions(const CKvEventTarget* object) const {
    return object == source;
}

CKvBreadcrumbControl::CKvBreadcrumbControl(CKvWindowContainer* parent, const CKvRect& rect, IKvSettings* settings,
                                           const CKvString& caption, CKvEventTarget* listener, bool loadHistory)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = true}, CKvString("BreadcrumbControl")),
      m_listener(listener),
      m_settings(settings) {
    CKvWindowContainer* children = &GetChildren();
    m_caption =
        std::make_unique<CKvLabel>(children, CKvPoint{0, kHeight / 2}, 1, 2, !caption.IsEmpty(), caption, 14.0f);
    m_freeArea.reset(MakeButton(CKvString(), nullptr));
    m_ellipsis.reset(MakeButton(CKvString("..."), nullptr));
    m_back.reset(MakeButton(CKvString(), "ArrowLeft"));
    m_historyButton.reset(MakeButton(CKvString(), "ArrowDown"));
    m_forward.reset(MakeButton(CKvString(), "ArrowRight"));
    m_typedButton.reset(MakeButton(CKvString(), "ArrowDown"));
    m_desktop.reset(MakeButton(Tr("$$$/Desktop/TreeControl/Entries/Desktop=Desktop"), nullptr));
    m_desktopArrow.reset(MakeButton(CKvString(), "ArrowRight"));
    m_nameBox = std::make_unique<CKvEditBox>(
        children, CKvRect{0, 0, 300, kHeight},
        CKvEditBoxOptions{.visible = false, .name = CKvString("FolderName"), .notifyMode = 1, .listener = this});
    m_pathBox = std::make_unique<CKvEditBox>(
        children, CKvRect{0, 0, 100, kHeight},
        CKvEditBoxOptions{.visible = false, .name = CKvString("PathEdit"), .notifyMode = 1, .listener = this});
    m_ellipsis->SetVisible(false);
    for (CKvButton* button : {m_back.get(), m_forward.get(), m_historyButton.get(), m_typedButton.get()})
        button->SetEnabled(false);
    m_menu = std::make_unique<CKvBreadcrumbMenu>(this);
    m_menu->SetVisible(false);
    m_completion = std::make_unique<CKvPathAutoComplete>(this);
    m_pathBox->SetAutoComplete(m_completion.get());
    if (loadHistory) LoadHistory();
    Relayout();
}

CKvBreadcrumbControl::~CKvBreadcrumbControl() {
    SaveHistory();
    m_pathBox->SetAutoComplete(nullptr);
    m_completion.reset();
}

CKvButton* CKvBreadcrumbControl::MakeButton(const CKvString& text, const char* icon) {
    return new CKvButton(&GetChildren(), {0, 0, 20, kHeight},
                         {.text = text, .iconName = icon ? CKvString(icon) : CKvString(), .commandTarget = this});
}

// Navigation.

bool CKvBreadcrumbControl::SetPath(const CKvString& given, bool notify, bool refresh) {
    if (given.IsEmpty()) return false;
    CKvString path = ExpandLabels(given);
    if (!IsNetworkRoot(path)) {
        path.NormalizePath();
        if (!path.StartsWith(CKvString("/")) || path.StartsWith(CKvString("//"))) return false;
        path = WithTrailingSlash(path);
    }
    if (path == m_path) {
        if (refresh && notify) PostChanged(true);
        return true;
    }
    if (!PathExists(path)) return false;
    BuildSegments(path);
    m_history.Add(path);
    m_path = path;
    UpdateNavigationButtons();
    m_pathBox->SetText(path, false);
    Relayout();
    if (notify) PostChanged(refresh);
    return true;
}

void CKvBreadcrumbControl::PostChanged(bool refresh) {
    if (!m_listener) return;
    GetQueue()->PostEvent(std::make_unique<CKvPathChangedEvent>(m_listener, this, m_path, refresh));
}

void CKvBreadcrumbControl::UpdateNavigationButtons() {
    m_back->SetEnabled(m_history.CanGoBack());
    m_forward->SetEnabled(m_history.CanGoForward());
    m_historyButton->SetEnabled(m_history.GetEntries().size() > 1);
    m_typedButton->SetEnabled(!m_typedPaths.empty());
}

void CKvBreadcrumbControl::ClearSegments() {
    m_segments.clear();
    m_arrows.clear();
    m_segmentPaths.clear();
}

void CKvBreadcrumbControl::AddSegment(const CKvString& text, const CKvString& path) {
    m_segments.emplace_back(MakeButton(text, nullptr));
    m_arrows.emplace_back(MakeButton(CKvString(), "ArrowRight"));
    m_segments.back()->SetVisible(false);
    m_arrows.back()->SetVisible(false);
    m_segmentPaths.push_back(path);
}

void CKvBreadcrumbControl::BuildSegments(const CKvString& path) {
    ClearSegments();
    if (IsNetworkRoot(path)) {
        AddSegment(Tr("$$$/BreadcrumbControl/Buttons/Network=Network"), path);
        return;
    }
    CKvString rest = path;
    CKvString accumulated;
    const CKvString desktop = DesktopFolder();
    if (desktop != "/" && rest.StartsWith(desktop)) {
        // Below the desktop only the levels below it show: the desktop button stands for the rest.
        accumulated = desktop;
        rest.RemoveLeft(desktop.GetLength());
    } else {
        accumulated = "/";
        rest.RemoveLeft(1);
        AddSegment(CKvString("/"), accumulated);
    }
    CKvString token;
    while (rest.NextToken(CKvString("/"), token)) {
        accumulated += token + "/";
        AddSegment(token, accumulated);
    }
}

// History.

void CKvBreadcrumbControl::SaveHistory() {
    if (!m_settings) return;
    const auto& entries = m_history.GetEntries();
    auto entry = entries.begin();
    for (std::int32_t i = 0; i < kStoredPlaces; ++i) {
        const CKvString value = entry != entries.end() ? *entry++ : CKvString();
        m_settings->Set(CKvString(BreadcrumbKeys::kHistory) + CKvString::FromUInt(i), value);
    }
    if (!m_history.IsEmpty()) m_settings->Set(CKvString(BreadcrumbKeys::kSelected), m_history.GetCurrent());
    for (std::int32_t i = 0; i < kStoredPlaces; ++i) {
        const CKvString value = i < static_cast<std::int32_t>(m_typedPaths.size()) ? m_typedPaths[i] : CKvString();
        m_settings->Set(CKvString(BreadcrumbKeys::kTyped) + CKvString::FromUInt(i), value);
    }
}

void CKvBreadcrumbControl::LoadHistory() {
    CKvString selected;
    if (m_settings) {
        selected = m_settings->GetString(CKvString(BreadcrumbKeys::kSelected), CKvString());
        std::int32_t remembered = -1;
        for (std::int32_t i = 0; i < kStoredPlaces; ++i) {
            const CKvString entry =
                m_settings->GetString(CKvString(BreadcrumbKeys::kHistory) + CKvString::FromUInt(i), CKvString());
            if (entry.IsEmpty() || !PathExists(entry)) continue;
            m_history.Add(entry);
            if (m_history.Equal(entry, selected)) remembered = m_history.GetCurrentIndex();
        }
        for (std::int32_t i = 0; i < kStoredPlaces; ++i) {
            const CKvString typed =
                m_settings->GetString(CKvString(BreadcrumbKeys::kTyped) + CKvString::FromUInt(i), CKvString());
            if (!typed.IsEmpty() && PathExists(ExpandLabels(typed))) m_typedPaths.push_back(typed);
        }
        if (remembered >= 0) m_history.SetCurrentIndex(remembered);
        if (!m_history.IsEmpty()) selected = m_history.GetCurrent();
    }
    if (selected.IsEmpty() || !PathExists(selected)) selected = DesktopFolder();
    // The history is already where it should be: going there adds nothing.
    SetPath(selected, false, false);
    UpdateNavigationButtons();
}

void CKvBreadcrumbControl::SetSettings(IKvSettings* settings) {
    m_settings = settings;
    SaveHistory();
}

// Events.

bool CKvBreadcrumbControl::ShiftHeld() const {
    if (m_shiftHeld) return true;
    const auto& keys = GetQueue()->GetKeysDown();
    return std::find(keys.begin(), keys.end(), kShiftKey) != keys.end();
}

bool CKvBreadcrumbControl::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            OnButton(button.source, button.kind == EButtonEventKind::RightClick);
            return true;
        }
        case EEventType::ValueChanged: {
            const auto& change = static_cast<const CKvValueChangedEvent&>(event);
            if (change.source == m_pathBox.get()) {
                OnPathBoxDone(change.committed && change.returned);
                return true;
            }
            if (change.source == m_nameBox.get()) {
                OnNameBoxDone(change.committed && change.returned);
                return true;
            }
            return false;
        }
        case EEventType::MenuSelect: {
            const auto& select = static_cast<const CKvMenuSelectEvent&>(event);
            if (select.menu != m_menu.get()) return false;
            if (select.kind == EMenuSelectKind::ItemChosen) {
                OnMenuChoice(select.index, select.label, select.itemTarget);
            } else if (select.kind == EMenuSelectKind::Closed) {
                const bool relayout = std::exchange(m_typedMenuOpen, false);
                if (!m_nameBox->IsVisible()) {
                    EndNameEdit();
                } else if (relayout) {
                    Relayout();
                }
            }
            return true;
        }
        case EEventType::DialogResult: {
            const auto& result = static_cast<const CKvDialogResultEvent&>(event);
            if (result.code == FolderOperationResult::kDeleted) {
                SetPath(result.text, true, true);
            } else if (result.code == FolderOperationResult::kCopied || result.code == FolderOperationResult::kMoved) {
                PostChanged(true);
            }
            return true;
        }
        case EEventType::Key: {
            const auto& key = static_cast<const CKvKeyEvent&>(event);
            if (key.keyCode != kShiftKey) return false;
            m_shiftHeld = key.pressed;
            return true;
        }
        case EEventType::Mouse: {
            const auto& mouse = static_cast<const CKvMouseEvent&>(event);
            if (mouse.kind == EMouseKind::Enter || mouse.kind == EMouseKind::EnterAncestor) {
                OnMouseEnter();
            } else if (mouse.kind == EMouseKind::Leave || mouse.kind == EMouseKind::LeaveAncestor) {
                OnMouseLeave();
            } else {
                return false;
            }
            return true;
        }
        default:
            return false;
    }
}

void CKvBreadcrumbControl::OnButton(CKvButton* source, bool rightClick) {
    const CKvRect& r = source->GetRect();
    const CKvPoint below{r.left, r.bottom};
    const CKvPoint belowRight{r.right, r.bottom};
    if (source == m_freeArea.get()) {
        if (!rightClick) StartTyping();
    } else if (source == m_back.get() || source == m_forward.get()) {
        CKvString entry;
        if (rightClick) return;
        const bool moved = source == m_back.get() ? m_history.GoBack(entry) : m_history.GoForward(entry);
        if (moved && !SetPath(entry, true, false)) UpdateNavigationButtons();
    } else if (source == m_historyButton.get()) {
        if (!rightClick) m_menu->OpenHistory(m_history, belowRight);
    } else if (source == m_typedButton.get()) {
        if (!rightClick && !m_typedPaths.empty() && m_menu->OpenTypedPaths(m_typedPaths, belowRight)) {
            // While the typed paths are offered the shown folder stands beside them as text.
            m_typedMenuOpen = true;
            Relayout();
        }
    } else if (source == m_desktop.get() || source == m_desktopArrow.get()) {
        if (rightClick) {
            OpenFolderActions(DesktopFolder(), *source);
        } else if (source == m_desktop.get()) {
            SetPath(DesktopFolder(), true, false);
        } else {
            m_menu->OpenRoot(below);
        }
    } else {
        for (std::size_t i = 0; i < m_segments.size(); ++i) {
            if (source == m_segments[i].get()) {
                if (rightClick) {
                    OpenFolderActions(m_segmentPaths[i], *source);
                } else {
                    SetPath(m_segmentPaths[i], true, false);
                }
                return;
            }
            if (source != m_arrows[i].get()) continue;
            if (rightClick) {
                OpenFolderActions(m_segmentPaths[i], *source);
                return;
            }
            if (m_menu->GetList().IsVisible()) return;
            if (m_menu->OpenSubfolders(m_segmentPaths[i], belowRight) && i + 1 < m_segments.size())
                m_menu->SetItemColor(m_segments[i + 1]->GetText(), CKvBreadcrumbMenu::kMarkColour);
            return;
        }
    }
}

void CKvBreadcrumbControl::OpenFolderActions(const CKvString& path, const CKvButton& at) {
    m_actionPath = WithTrailingSlash(path);
    m_menu->OpenFolderActions(m_actionPath, {at.GetRect().left, at.GetRect().bottom});
}

void CKvBreadcrumbControl::OnMenuChoice(std::int32_t index, const CKvString& label, const void* target) {
    const auto* path = static_cast<const CKvString*>(target);
    switch (m_menu->GetMode()) {
        case EBreadcrumbMenuMode::Folders:
            if (path && !path->IsEmpty() && !label.IsEmpty() && SetPath(*path, true, false) && ShiftHeld() &&
                !m_arrows.empty()) {
                // Shift walks down the tree: the subfolders of the level just entered open next.
                GetQueue()->PostEvent(
                    std::make_unique<CKvButtonEvent>(this, m_arrows.back().get(), EButtonEventKind::Click));
            }
            break;
        case EBreadcrumbMenuMode::History:
            // The rows run from the oldest, so the row's index is the entry's.
            if (path && index >= 0 && index < static_cast<std::int32_t>(m_history.GetEntries().size())) {
                const std::int32_t before = m_history.GetCurrentIndex();
                m_history.SetCurrentIndex(index);
                if (!SetPath(*path, true, false)) m_history.SetCurrentIndex(before);
                UpdateNavigationButtons();
            }
            break;
        case EBreadcrumbMenuMode::Actions:
            OnFolderAction(label);
            break;
    }
}

void CKvBreadcrumbControl::OnFolderAction(const CKvString& label) {
    const auto is = [&](const char* literal) { return label.Compare(Tr(literal), EStringCompare::NoCase) == 0; };
    CKvWindowContainer& root = GetChildren().GetRoot();
    if (is("$$$/BreadcrumbControl/MenuEntries/NewFolder=New SubFolder")) {
        StartNameEdit(1);
    } else if (is("$$$/BreadcrumbControl/MenuEntries/RenameFolder=Rename Folder")) {
        if (!m_segments.empty() && !m_actionPath.IsEmpty()) StartNameEdit(2);
    } else if (is("$$$/BreadcrumbControl/MenuEntries/DeleteFolder=Delete Folder")) {
        new CKvFolderOperation(&root, m_actionPath, this, EFolderOperationKind::Delete, CKvString());
    } else if (is("$$$/BreadcrumbControl/MenuEntries/PasteFolder=Paste Folder") ||
               is("$$$/BreadcrumbControl/MenuEntries/MoveFolder=Move Folder")) {
        const CKvString source = ClipboardFolder();
        const bool move = is("$$$/BreadcrumbControl/MenuEntries/MoveFolder=Move Folder");
        if (!source.IsEmpty())
            new CKvFolderOperation(&root, source, this, move ? EFolderOperationKind::Move : EFolderOperationKind::Copy,
                                   m_actionPath);
    } else if (is("$$$/BreadcrumbControl/MenuEntries/CopyPath=Copy Path")) {
        if (!m_actionPath.IsEmpty()) GetUIHost().SetClipboardText(WithTrailingSlash(m_actionPath));
    }
}

// Typing and naming.

void CKvBreadcrumbControl::StartTyping() {
    if (m_segmentPaths.empty()) SetPath(DesktopFolder(), true, false);
    const CKvString text = m_segmentPaths.empty() ? m_path : m_segmentPaths.back();
    m_typing = true;
    m_freeArea->SetVisible(false);
    Relayout();
    m_pathBox->SetVisible(true);
    GetQueue()->SetFocus(m_pathBox.get());
    m_pathBox->SetText(text, false);
    m_pathBox->SetCursorPosition(text.GetLength());
}

void CKvBreadcrumbControl::OnPathBoxDone(bool confirmed) {
    // The box is typed in after a click on the free area, or stands for the segments when not even the last two
    // fit: a path confirmed there is gone to as well.
    if (!m_typing && !(confirmed && m_pathBox->IsVisible())) return;
    m_typing = false;
    m_pathBox->CloseSuggestions();
    m_pathBox->SetVisible(false);
    m_freeArea->SetVisible(true);
    if (confirmed) {
        NavigateToTypedPath();
    } else {
        m_pathBox->ReleaseFocus();
    }
    OnMouseLeave();
    Relayout();
}

void CKvBreadcrumbControl::NavigateToTypedPath() {
    const CKvString text = m_pathBox->GetText();
    if (text.IsEmpty() || !SetPath(text, true, false)) return;
    m_typedPaths.push_back(text);
    m_typedButton->SetEnabled(true);
    m_pathBox->SetText(text, false);
    m_pathBox->SetCursorPosition(text.GetLength());
}

void CKvBreadcrumbControl::StartNameEdit(std::int32_t mode) {
    CKvString name;
    if (mode == 2) {
        name = GetFolderName(m_actionPath);
        if (name.IsEmpty()) return;
    }
    m_nameEditMode = mode;
    Relayout();
    m_nameBox->SetPlaceholder(Tr("$$$/BreadcrumbControl/Editboxes/EnterFolderName=Enter Folder Name"));
    m_nameBox->SetText(name, false);
    m_nameBox->SetVisible(true);
    GetQueue()->SetFocus(m_nameBox.get());
    m_nameBox->SetCursorPosition(name.GetLength());
}

void CKvBreadcrumbControl::OnNameBoxDone(bool confirmed) {
    if (m_nameEditMode == 0) return;
    CKvString name = m_nameBox->GetText();
    name.Trim(CKvString("\n\t \r"));
    // A name is one folder: a '/' would make a chain of folders, "." and ".." are no new folder at all.
    const bool valid = !name.IsEmpty() && name.FindChar('/') < 0 && name != "." && name != "..";
    if (confirmed && valid) {
        const CKvString base = m_actionPath.IsEmpty() ? DesktopFolder() : WithTrailingSlash(m_actionPath);
        if (m_nameEditMode == 1) {
            const CKvString folder = base + name + "/";
            if (CreateFolderPath(folder)) SetPath(folder, true, true);
        } else {
            const CKvString old = base.Left(base.GetLength() - 1);
            const CKvString parent = GetParentFolder(base);
            const CKvString renamed = parent + name;
            // Never onto an existing name: a plain rename would silently replace an empty folder of that name.
            if (!parent.IsEmpty() && platform::RenameNoReplace(old.Str(), renamed.Str()))
                SetPath(renamed + "/", true, true);
        }
    }
    EndNameEdit();
}

void CKvBreadcrumbControl::EndNameEdit() {
    if (m_nameBox->IsVisible() || m_nameEditMode != 0) {
        m_nameBox->ReleaseFocus();
        m_nameBox->SetVisible(false);
        m_nameBox->SetText(CKvString(), false);
    }
    m_nameEditMode = 0;
    OnMouseLeave();
    Relayout();
}

void CKvBreadcrumbControl::OnMouseEnter() {
    if (GetQueue()->GetFocus() == m_pathBox.get() || GetQueue()->GetFocus() == m_nameBox.get()) return;
    if (m_hovered || m_allFit) return;
    m_hovered = true;
    Relayout();
}

void CKvBreadcrumbControl::OnMouseLeave() {
    if (m_menu->GetList().IsVisible() || GetQueue()->GetFocus() == m_pathBox.get() || ShiftHeld() ||
        m_nameEditMode != 0)
        return;
    if (!m_hovered || m_allFit) return;
    // Only when the pointer has really left the bar, not when it crossed into one of its buttons.
    if (HasUIHost()) {
        const CKvRect area = GetClientScreenRect();
        const CKvPoint pointer = GetUIHost().GetPointerPosition();
        if (pointer.x >= area.left && pointer.x < area.right && pointer.y >= area.top && pointer.y < area.bottom)
            return;
    }
    m_hovered = false;
    Relayout();
}
