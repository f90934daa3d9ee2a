#include <algorithm>
#include <cstdlib>

#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "media/reels/Reel.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/browsers/desktop/SequenceFileOperation.h"
#include "panels/browsers/desktop/SequenceListOwner.h"
#include "panels/browsers/desktop/SequenceSelectEvent.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/core/UIHost.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/menus/MenuSet.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/Slider.h"

namespace {

// The path a reel puts on the clipboard: its only file, or its pattern.
CKvString ClipboardPathOf(CKvReel& reel) {
    return reel.GetSequenceCount() == 1 ? reel.GetFirstSequence().GetPath() : reel.GetPath();
}

// The system clipboard's text. A display without a clipboard service gives back nothing, not even what was put
// there a moment ago: the desktop's own clipboard reel stands in for it then.
CKvString ClipboardText(IKvSequenceListOwner* owner) {
    CKvString text = HasUIHost() ? GetUIHost().GetClipboardText() : CKvString();
    if (text.IsEmpty() && owner) {
        if (CKvReel* reel = owner->GetClipboardReel()) text = ClipboardPathOf(*reel);
    }
    return text;
}

}  // namespace

// The drag of an item: the payload lives with the list until the next drag.
namespace {
thread_local std::unique_ptr<CKvMediaDragPayload> t_dragPayload;
}

void CKvSequenceThumbControl::PostSelect(CKvSequenceThumbItem& item, ESequenceSelect value) {
    if (!m_options.eventTarget || !GetQueue()) return;
    GetQueue()->PostEvent(
        std::make_unique<CKvSequenceSelectEvent>(m_options.eventTarget, this, item.GetCurrentFrameFilePath(), value));
}

void CKvSequenceThumbControl::Select(CKvSequenceThumbItem* item, bool notify) {
    if (!item) return;
    const auto found = std::find(m_displayed.begin(), m_displayed.end(), item);
    if (found == m_displayed.end()) return;
    const auto index = static_cast<std::int32_t>(found - m_displayed.begin());
    if (index != m_selected) {
        m_selected = index;
        m_fullRepaint = true;
        CKvWindow::Invalidate();
    }
    if (notify) PostSelect(*item, ESequenceSelect::Selected);
}

void CKvSequenceThumbControl::UpdateHover(const CKvPoint& point) {
    if (m_stepScrubbing || m_dragArmed) return;
    const auto count = static_cast<std::int32_t>(m_displayed.size());
    const std::int32_t last = std::min(m_firstVisible + m_rows * m_columns - 1, count - 1);
    CKvSequenceThumbItem* hit = nullptr;
    for (std::int32_t i = std::max(m_firstVisible, 0); i <= last; ++i) {
        if (RectContains(m_displayed[static_cast<std::size_t>(i)]->GetRect(), point)) {
            hit = m_displayed[static_cast<std::size_t>(i)];
            break;
        }
    }
    if (hit == m_hovered) return;
    SetHovered(hit);
}

void CKvSequenceThumbControl::SetHovered(CKvSequenceThumbItem* item) {
    m_hovered = item;
    CKvWindow::Invalidate();
    if (!m_plusButton) return;
    // The plus button floats at the hovered item's bottom-right corner.
    if (item) {
        const CKvRect r = item->GetRect();
        m_plusButton->SetGeometry({r.right - 8 - 17, r.bottom - 8 - 17, r.right - 8, r.bottom - 8}, false);
    }
    m_plusButton->SetVisible(item != nullptr);
}

bool CKvSequenceThumbControl::OnEvent(CKvEvent& event) {
    std::lock_guard lock(m_mutex);
    switch (event.GetType()) {
        case EEventType::Mouse:
            return OnMouse(static_cast<CKvMouseEvent&>(event));
        case EEventType::Key:
            if (GetQueue() && GetQueue()->GetFocus() == this && m_options.owner)
                return m_options.owner->ForwardKey(event);
            return false;
        case EEventType::Slider:
            if (static_cast<CKvSliderEvent&>(event).source == m_slider) Layout();
            return true;
        case EEventType::Button:
        case EEventType::MenuSelect:
            return OnButton(event);
        case EEventType::DialogResult:
            if (static_cast<CKvDialogResultEvent&>(event).code != ESequenceOperationResult::Cancelled &&
                m_options.owner)
                m_options.owner->RefreshTreeAndRescan();
            return true;
        default:
            return CKvWindow::OnEvent(event);
    }
}

bool CKvSequenceThumbControl::OnMouse(CKvMouseEvent& mouse) {
    CKvPoint point{mouse.x, mouse.y};
    MapPointToLocal(point);
    CKvEventQueue* queue = GetQueue();
    if (!m_displayed.empty()) UpdateHover(point);
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
        case EMouseKind::RightPress: {
            const bool left = mouse.kind == EMouseKind::LeftPress;
            if (queue) queue->SetFocus(this);
            if (m_hovered && RectContains(m_hovered->GetScrubBar(), point)) {
                m_scrubItem = m_hovered;
                if (left) {
                    m_scrubItem->ScrubTo(point.x);
                    m_stepScrubbing = false;
                } else {
                    m_lastPointer = point;
                    m_stepScrubbing = true;
                }
                if (queue) queue->SetCapture(this, true);
                CKvWindow::Invalidate();
                return true;
            }
            if (left) {
                if (m_hovered) {
                    Select(m_hovered, true);
                    m_dragArmed = m_dragEnabled;
                }
                if (m_listMode) {
                    for (std::size_t j = 0; j < m_headerRects.size(); ++j) {
                        if (!RectContains(m_headerRects[j], point)) continue;
                        const auto key = static_cast<ESequenceSortKey>(j);
                        if (key == m_sortColumn || key == GetEffectiveSortKey()) {
                            FlipDirection();
                        } else {
                            SetSortColumn(key);
                        }
                    }
                }
                if (queue) queue->SetCapture(this, true);
                return true;
            }
            if (RectContains(m_listArea, point)) ShowRightClickMenu(point);
            return true;
        }
        case EMouseKind::LeftRelease:
        case EMouseKind::RightRelease:
            m_dragArmed = false;
            m_scrubItem = nullptr;
            m_stepScrubbing = false;
            if (queue) queue->ReleaseCapture(this);
            return true;
        case EMouseKind::Move:
            if (m_dragArmed && m_hovered) {
                m_dragArmed = false;
                if (queue) {
                    queue->ReleaseCapture(this);
                    t_dragPayload = std::make_unique<CKvMediaDragPayload>(m_hovered->GetCurrentFrameFilePath());
                    queue->SetDragPayload(t_dragPayload.get(), {0, 0});
                }
                return true;
            }
            if (m_scrubItem) {
                // The pointer may have passed over another item: the one scrubbed stays hovered, the plus at it.
                if (m_scrubItem != m_hovered) SetHovered(m_scrubItem);
                if (m_stepScrubbing) {
                    // Any move that is not to the right steps back.
                    if (point.x > m_lastPointer.x) {
                        m_scrubItem->NextFrame();
                    } else {
                        m_scrubItem->PreviousFrame();
                    }
                    m_lastPointer = point;
                } else {
                    m_scrubItem->ScrubTo(point.x);
                }
                PostSelect(*m_scrubItem, ESequenceSelect::Scrubbed);
                CKvWindow::Invalidate();
                return true;
            }
            return false;
        case EMouseKind::LeftDoubleClick:
            if (m_hovered) PostSelect(*m_hovered, ESequenceSelect::Activated);
            return true;
        case EMouseKind::Wheel: {
            if (m_displayed.empty()) return false;
            const std::int32_t steps = std::max(1, std::abs(mouse.wheelDelta) / 20) * (mouse.wheelDelta < 0 ? -1 : 1);
            if (mouse.control && m_slider) {
                m_slider->SetValue(m_slider->GetValue() + steps * 0.01, true, true);
                Layout();
                return true;
            }
            if (m_hovered && RectContains(m_hovered->GetScrubBar(), point)) {
                if (mouse.wheelDelta > 0) {
                    m_hovered->NextFrame();
                } else {
                    m_hovered->PreviousFrame();
                }
                CKvWindow::Invalidate();
                return true;
            }
            if (!m_scrollBar->IsVisible()) return false;
            const std::int64_t position = static_cast<std::int64_t>(m_scrollBar->GetPosition()) - steps / 6;
            m_scrollBar->SetPosition(static_cast<std::uint64_t>(std::max<std::int64_t>(position, 0)), true);
            return true;
        }
        default:
            return false;
    }
}

bool CKvSequenceThumbControl::OnButton(CKvEvent& event) {
    if (event.GetType() == EEventType::MenuSelect) {
        const auto& choice = static_cast<const CKvMenuSelectEvent&>(event);
        if (choice.menu != m_menu || choice.kind != EMenuSelectKind::ItemChosen) return true;
        // The menu empties its rows as it closes: the choice carries what the row stood for.
        const auto index = reinterpret_cast<std::uintptr_t>(choice.itemTarget);
        if (index > 0 && index <= m_menuCommands.size()) RunMenuCommand(m_menuCommands[index - 1]);
        return true;
    }
    const auto& button = static_cast<const CKvButtonEvent&>(event);
    if (button.kind != EButtonEventKind::Click) return true;
    CKvButton* source = button.source;
    for (int i = 0; i < 4; ++i) {
        if (source == m_sortButtons[i]) {
            if (static_cast<ESequenceSortKey>(i) == m_sortColumn) {
                m_sortButtons[i]->SetChecked(true, false);
            } else {
                SetSortColumn(static_cast<ESequenceSortKey>(i));
            }
            return true;
        }
    }
    if (source == m_directionButton) {
        FlipDirection();
    } else if (source == m_refresh) {
        if (m_options.owner) m_options.owner->RefreshTreeAndRescan();
    } else if (source == m_showThumbnailsToggle) {
        m_showThumbnails = m_showThumbnailsToggle->IsChecked();
        CKvEnvironment::Instance().GetUserSettings().Set("Desktop.ShowThumbnails", m_showThumbnails);
        Invalidate();
    } else if (source == m_thumbnailsToggle) {
        m_thumbnailsToggle->SetChecked(true, false);
        SetListMode(false);
    } else if (source == m_listToggle) {
        m_listToggle->SetChecked(true, false);
        SetListMode(true);
    } else if (source == m_plusButton && m_hovered) {
        Select(m_hovered, false);
        if (m_options.plusPlays) {
            GetUIHost().PostCommand(std::make_unique<CKvCommandMessage>(CKvString("Spoolview.PlaySequence"),
                                                                        m_hovered->GetCurrentFrameFilePath()),
                                    0);
        } else {
            PostSelect(*m_hovered, ESequenceSelect::Activated);
        }
    }
    return true;
}

void CKvSequenceThumbControl::ShowRightClickMenu(const CKvPoint& point) {
    if (m_hovered) Select(m_hovered, false);
    // The pointer leaves the item for the menu: the commands act on the item it opened over.
    m_menuItem = m_hovered;
    IKvSequenceListOwner* owner = m_options.owner;
    const CKvString clipboard = ClipboardText(owner);
    const CKvString clipboardFolder = GetFolder(clipboard);
    const bool canPaste = owner && !clipboard.IsEmpty() && FolderExists(clipboardFolder) &&
                          clipboardFolder != owner->GetCurrentFolder() && owner->GetClipboardReel() != nullptr;
    const bool sequenceWording = m_hovered ? m_hovered->GetFrameCount() > 1 : GetFileName(clipboard).Find("#") >= 0;
    // The rows and their order are the menu file's; whether a row can act is decided here, by its command.
    const CKvMenuDefinition* menu = m_menuSet ? m_menuSet->FindMenu(CKvString(kMenuName)) : nullptr;
    if (!menu) return;
    const CKvMenuDefinition* fileWording = m_menuSet->FindMenu(CKvString(kFileWordingMenuName));
    auto labelOf = [&](const CKvMenuDefinitionItem& row) -> const CKvString& {
        if (!sequenceWording && fileWording) {
            for (const auto& other : fileWording->items) {
                if (!other->separator && other->command.EqualsNoCase(row.command.GetText())) return other->label;
            }
        }
        return row.label;
    };
    const struct {
        const char* command;
        bool disabled;
    } commands[] = {{"CopyToClipboard", !m_hovered},
                    {"CopyHere", !canPaste},
                    {"MoveHere", !canPaste},
                    {"Rename", !m_hovered || !owner},
                    {"Delete", !m_hovered || !owner}};
    m_menu->Clear();
    m_menuCommands.clear();
    for (const auto& row : menu->items) {
        if (row->separator) {
            m_menu->InsertSeparator(CKvPopupMenu::kAppend);
            continue;
        }
        // A row whose command the list does not know is left out.
        const auto known = std::find_if(std::begin(commands), std::end(commands),
                                        [&](const auto& entry) { return row->command.EqualsNoCase(entry.command); });
        if (known == std::end(commands)) continue;
        m_menuCommands.emplace_back(known->command);
        m_menu->InsertItem(CKvDictionary::Instance().Translate(labelOf(*row)),
                           reinterpret_cast<void*>(m_menuCommands.size()), CKvPopupMenu::kAppend, known->disabled);
    }
    if (m_menuCommands.empty()) return;
    m_menu->PopupAt(point);
}

void CKvSequenceThumbControl::RunMenuCommand(const CKvString& command) {
    IKvSequenceListOwner* owner = m_options.owner;
    CKvSequenceThumbItem* const item =
        std::find(m_displayed.begin(), m_displayed.end(), m_menuItem) != m_displayed.end() ? m_menuItem : nullptr;
    m_menuItem = nullptr;
    if (command.EqualsNoCase("CopyToClipboard")) {
        if (!item) return;
        CKvReel& reel = *item->GetReel();
        const CKvString path = ClipboardPathOf(reel);
        if (path.IsEmpty()) return;
        GetUIHost().SetClipboardText(path);
        if (owner && owner->SetClipboardReel(reel)) owner->MarkRefreshWhenShown();
        return;
    }
    if (!owner) return;
    if (command.EqualsNoCase("Rename") || command.EqualsNoCase("Delete")) {
        if (!item) return;
        CKvReel& reel = *item->GetReel();
        const CKvString folder = GetFolder(reel.GetFirstSequence().GetPath());
        if (folder.IsEmpty() || !owner->SetClipboardReel(reel)) return;
        new CKvSequenceFileOperation(
            &GetUIHost().GetRootContainer(), folder, *owner->GetClipboardReel(),
            command.EqualsNoCase("Rename") ? ESequenceOperation::Rename : ESequenceOperation::Delete, this);
        return;
    }
    if (command.EqualsNoCase("CopyHere") || command.EqualsNoCase("MoveHere")) {
        const CKvString clipboard = ClipboardText(owner);
        CKvReel* reel = owner->GetClipboardReel();
        if (clipboard.IsEmpty() || !reel) return;
        if (clipboard != ClipboardPathOf(*reel)) {
            owner->ClearClipboardReel();
            return;
        }
        const CKvString folder = owner->GetCurrentFolder();
        if (folder.IsEmpty()) return;
        new CKvSequenceFileOperation(
            &GetUIHost().GetRootContainer(), folder, *reel,
            command.EqualsNoCase("CopyHere") ? ESequenceOperation::Copy : ESequenceOperation::Move, this);
    }
}
