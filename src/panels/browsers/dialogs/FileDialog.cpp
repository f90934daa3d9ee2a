#include "panels/browsers/dialogs/FileDialog.h"

#include <algorithm>
#include <cerrno>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/SettingsSection.h"
#include "media/cache/FrameCache.h"
#include "media/reels/SequenceScanner.h"
#include "panels/browsers/desktop/BreadcrumbMenu.h"
#include "panels/browsers/desktop/DesktopTree.h"
#include "panels/browsers/desktop/DirectoryScanJob.h"
#include "panels/browsers/desktop/SequenceSelectEvent.h"
#include "panels/browsers/desktop/SequenceThumbControl.h"
#include "platform/FileOps.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

constexpr const char* kNameEdited = "FileDialogNameEdited";
constexpr std::uint32_t kPanelColour = 0xFF3A3A3Au;
constexpr const char* kCurrentFilename = "CurrentFilename";
/// How long the dialog waits for its scan to stop when it goes; a scan stuck on a hung mount is left to end
/// by itself.
constexpr std::uint32_t kScanStopMs = 200;

bool IsAccept(const CKvKeyEvent& key) {
    return key.keyCode == EKeyCode::Return || key.keyCode == (EKeyCode::KeypadBit | EKeyCode::Enter);
}

/// The name of a path without folder and extension.
CKvString NamePart(const CKvString& path) {
    CKvString name;
    SplitPath(path, nullptr, nullptr, &name, nullptr);
    return name;
}

}  // namespace

void CKvFileDialog::Install() {
    SetFileDialogFactory(
        [](CKvWindowContainer& root, const SKvFileDialogRequest& request) { new CKvFileDialog(&root, request); });
}

CKvFileDialog::CKvFileDialog(CKvWindowContainer* root, const SKvFileDialogRequest& request)
    : CKvWindow(root, {0, 0, kWidth, kHeight}, {.visible = true}, CKvString("FileDialog")),
      m_owner(request.owner),
      m_request(request),
      m_settings(std::make_unique<CKvSettingsSection>(CKvEnvironment::Instance().GetUserSettings(), request.section)),
      m_scan(std::make_unique<CKvDirectoryScanJob>()) {
    SetBackground(kPanelColour);
    CKvString fileName = request.fileName;
    if (fileName.IsEmpty() && request.confirmReplace)
        fileName = m_settings->GetString(CKvString(kCurrentFilename), CKvString("Untitled"));

    CKvWindowContainer* children = &GetChildren();
    m_title = std::make_unique<CKvLabel>(children, CKvPoint{10, 10}, 0, 3, true, request.title, 14.0f);
    m_statusLabel = std::make_unique<CKvLabel>(children, CKvPoint{10, kHeight - 16}, 0, 2, true,
                                               Tr("$$$/OpenSaveDialog/Labels/Ready=Ready."), 10.0f);
    const auto button = [&](const CKvString& text, const char* icon) {
        return std::make_unique<CKvButton>(
            children, CKvRect{0, 0, 40, 21},
            CKvButtonOptions{.text = text, .iconName = icon ? CKvString(icon) : CKvString(), .commandTarget = this});
    };
    m_refresh = button(CKvString(), "Refresh");
    m_newFolder = button(CKvString(), "NewFolder");
    m_back = button(CKvString(), "ArrowLeft");
    m_forward = button(CKvString(), "ArrowRight");
    m_up = button(CKvString(), "ArrowUp");
    m_go = button(Tr("$$$/OpenSaveDialog/Buttons/Go=Go"), nullptr);
    m_confirm = button(GetDialogButtonText(request.confirmButton, &m_confirmCode), nullptr);
    m_confirm->SetResultCode(m_confirmCode);
    m_cancel = button(GetDialogButtonText(EDialogButton::Cancel, nullptr), nullptr);
    m_cancel->SetName(CKvString("Cancel"));
    m_cancel->SetResultCode(EDialogResult::Cancel);
    m_back->SetEnabled(false);
    m_forward->SetEnabled(false);

    m_tree = std::make_unique<CKvDesktopTree>(children, CKvRect{0, 0, 1, 1}, true, true, m_settings.get(),
                                              request.startFolder, request.startFolder.IsEmpty());
    m_pathBox = std::make_unique<CKvEditBox>(
        children, CKvRect{0, 0, 1, 21},
        CKvEditBoxOptions{.text = m_tree->GetCurrentPath(), .name = CKvString("Path"), .listener = this});
    m_nameBox =
        std::make_unique<CKvEditBox>(children, CKvRect{0, 0, 1, 21},
                                     CKvEditBoxOptions{.text = fileName, .name = CKvString("File"), .listener = this});
    SSequenceThumbOptions list;
    list.eventTarget = this;
    list.frameCache = CKvFrameCache::Instance();
    list.settings = m_settings.get();
    list.toolbar = false;
    list.singleColumn = true;
    m_fileList = std::make_unique<CKvSequenceThumbControl>(children, CKvRect{0, 0, 1, 1}, list);
    m_fileList->SetDragEnabled(false);
    m_filters =
        std::make_unique<CKvDropDown>(children, CKvRect{0, 0, 1, 21}, true, true, CKvString("Filters"), 1, this);
    m_progress = std::make_unique<CKvProgressBar>(children, CKvRect{0, 0, 1, 10}, true, false);

    CKvString filters = request.filters;
    if (filters.IsEmpty()) filters = Tr("$$$/OpenSaveDialog/Filters/All=All files") + ";*.*";
    CKvString filter;
    while (filters.NextToken(CKvString("|"), filter)) {
        CKvString label;
        if (!filter.NextToken(CKvString(";"), label)) continue;
        m_filterPatterns.push_back(filter);
        m_filters->AddItem(label, m_filterPatterns.size() - 1);
    }
    m_filters->SetCurrentIndex(0, false);
    m_scanPatterns = m_filterPatternsCurrent = m_filterPatterns.empty() ? CKvString() : m_filterPatterns.front();
    UpdateDefaultExtension();

    m_tree->AddListener(this);
    m_pathBox->SetText(m_tree->GetCurrentPath(), false);

    // Centred in the picture area and inside it.
    const CKvRect view = ViewRect();
    CKvRect placed{0, 0, kWidth, kHeight};
    placed.Align((view.left + view.right) / 2, (view.top + view.bottom) / 2, 2, 2);
    placed.ClampInto(view);
    SetGeometry(placed, true);
    Layout();
    // The tree chose its folder while it was one pixel high: it can show it only now that it has its size.
    if (CKvTreeNode* current = m_tree->GetCurrentNode()) m_tree->EnsureVisible(current);
    Rescan();
    SetMovable(true);
    SetCloseButtonVisible(true, false);
    BecomeModal();
    m_nameBox->SelectAll();
    CKvEnvironment::Instance().GetLogger().Log("FileDialog", "%s: %s", request.title.GetText(),
                                               m_tree->GetCurrentFolder().GetText());
}

CKvFileDialog::~CKvFileDialog() {
    m_answered = true;
    // A dialog still open when the program ends goes with the root container, after the host.
    if (HasUIHost()) {
        CKvWindowTimers& timers = GetWindowTimers();
        for (const std::int32_t id : {kRescanTimer, kScanTimer, kSequenceTimer, kWriteTimer})
            timers.KillTimer(this, id);
    }
    m_fileList.reset();  // it shows the sequencer's reels
    m_sequencer.reset();
    m_scan->RequestStop();
    if (!m_scan->Wait(kScanStopMs)) {
        // Stuck in a folder that does not answer: it deletes itself once the folder lets it go.
        m_scan->SetDeleteWhenFinished(true);
        if (m_scan->IsRunning()) (void)m_scan.release();
    }
}

void CKvFileDialog::BecomeModal() {
    SetModal(true);
    GetQueue()->SetFocus(m_nameBox.get());
    // The keys held now (the Return that answered a box) must not act on the dialog when they come up.
    m_heldKeys = std::make_unique<DialogBox::CKvHeldKeys>(GetQueue()->GetKeysDown());
}

void CKvFileDialog::Layout() {
    const std::int32_t W = Width();
    const std::int32_t H = Height();
    const std::int32_t T = std::min((W - 20) / 3, 300);
    const auto place = [](CKvWindow& w, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        w.SetGeometry({l, t, std::max(l + 1, r), std::max(t + 1, b)}, true);
    };
    place(*m_refresh, 10, 32, 50, 53);
    place(*m_newFolder, 55, 32, 95, 53);
    place(*m_back, 100, 32, 140, 53);
    place(*m_forward, 140, 32, 180, 53);
    place(*m_up, 185, 32, 225, 53);
    place(*m_pathBox, 230, 32, W - 52, 53);
    place(*m_go, W - 52, 32, W - 10, 53);
    m_statusLabel->AlignToRect({10, H - 27, 80, H - 6});
    place(*m_progress, W - 110, H - 27, W - 10, H - 17);
    place(*m_tree, 10, 63, T, H - 32);
    place(*m_cancel, W - 74, H - 53, W - 10, H - 32);
    place(*m_confirm, W - 74, H - 79, W - 10, H - 58);
    place(*m_nameBox, T + 5, H - 79, W - 79, H - 58);
    place(*m_filters, T + 5, H - 53, W - 79, H - 32);
    place(*m_fileList, T + 5, 63, W - 10, H - 84);
}

CKvRect CKvFileDialog::ViewRect() const {
    return HasUIHost() ? GetUIHost().GetViewRect(false) : CKvRect{0, 0, kWidth, kHeight};
}

void CKvFileDialog::OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) {
    (void)parentRect;
    (void)movedSibling;
    // Not where the last message box was left, as other modal windows go: the dialog stays where it was opened
    // (centred) or moved to, and only comes back inside a screen that became smaller.
    CKvRect rect = GetRect();
    rect.ClampInto(ViewRect());
    if (rect != GetRect()) SetGeometry(rect, true);
}

void CKvFileDialog::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    if (m_fileList) Layout();
}

void CKvFileDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    // A shade lighter than the program's own panels, with an edge, so that the dialog stands out over them.
    DialogBox::PaintPanel(scope, *this);
}

// The path.

CKvString CKvFileDialog::GetFullPath() const {
    CKvString name;
    CKvString extension;
    SplitPath(m_nameBox->GetText(), nullptr, nullptr, &name, &extension);
    // No name, no file: an emptied box must never become a hidden ".edl". A name typed with the extension of
    // another of the dialog's filters keeps it ("reel.edl" while compositions are listed).
    const auto offered = [this](const CKvString& typed) {
        return std::any_of(m_filterPatterns.begin(), m_filterPatterns.end(), [&typed](const CKvString& patterns) {
            const CKvString own = GetFileExtension(patterns);
            return !typed.IsEmpty() && own != ".*" && typed.Compare(own, EStringCompare::NoCase) == 0;
        });
    };
    if (!name.IsEmpty() && !m_defaultExtension.IsEmpty() &&
        extension.Compare(m_defaultExtension, EStringCompare::NoCase) != 0 && !offered(extension))
        extension += m_defaultExtension;
    // The network places' row lists the mounts; it is no folder of its own ("//" would be the root folder).
    const CKvString folder = m_tree->GetCurrentFolder();
    if (IsNetworkRoot(folder)) return CKvString();
    CKvString path = MakePath(CKvString(), folder, name, extension);
    ExpandDesktopLabel(path);
    ExpandHomeLabel(path);
    return IsAbsolutePath(path) ? path : CKvString();
}

void CKvFileDialog::UpdateDefaultExtension() {
    const CKvString extension = GetFileExtension(m_filterPatternsCurrent);
    m_defaultExtension = extension == ".*" ? CKvString() : extension;
    UpdateConfirmButton();
}

void CKvFileDialog::UpdateConfirmButton() {
    const CKvString path = GetFullPath();
    bool enabled = false;
    if (m_request.fileMustExist) {
        enabled = !m_nameBox->GetText().IsEmpty() && FileExists(path, true);
    } else {
        const CKvString file = GetFileName(path);
        CKvString valid = file;
        MakeValidFileName(valid, '_');
        // A name of its own, not only an extension: ".edl" alone would be a hidden file.
        const CKvString name = NamePart(path);
        enabled = !name.IsEmpty() && !file.StartsWith(CKvString(".")) && valid == file;
    }
    m_confirm->SetEnabled(enabled);
}

void CKvFileDialog::SetStatus(const CKvString& text) {
    m_status = text;
    m_statusLabel->SetText(text);
}

// Scanning.

void CKvFileDialog::Rescan() {
    GetWindowTimers().SetTimer(this, kRescanTimer, 0.5);
    m_scanArmed = false;
    SetStatus(Tr("$$$/OpenSaveDialog/Labels/Selection=Selection changed - rescan pending...."));
    m_scanPatterns = m_filterPatternsCurrent;
    m_history.Add(m_tree->GetCurrentPath());
    m_back->SetEnabled(m_history.CanGoBack());
    m_forward->SetEnabled(m_history.CanGoForward());
    if (m_request.fileMustExist) m_nameBox->SetText(CKvString(), false);
    UpdateConfirmButton();
}

bool CKvFileDialog::IsScanning() const {
    CKvWindowTimers& timers = GetWindowTimers();
    return timers.HasTimer(this, kRescanTimer) || timers.HasTimer(this, kScanTimer) ||
           timers.HasTimer(this, kSequenceTimer);
}

void CKvFileDialog::OnTimer(std::int32_t id) {
    switch (id) {
        case kRescanTimer:
            RescanStep();
            break;
        case kScanTimer:
            ScanStep();
            break;
        case kSequenceTimer:
            SequenceStep();
            break;
        case kWriteTimer:
            GetWindowTimers().KillTimer(this, kWriteTimer);
            Finish(m_confirmCode);
            break;
        default:
            CKvWindow::OnTimer(id);
    }
}

void CKvFileDialog::RescanStep() {
    if (m_scan->IsRunning()) {
        // A scan that does not stop (a folder that hangs) is asked again at the next tick; nothing here waits.
        m_scan->RequestStop();
        return;
    }
    if (m_scanHasResults) {
        m_fileList->SetSequences(nullptr, CKvString("*.*"));
        m_sequencer.reset();
        m_scan->ClearInBackground();
        m_scanHasResults = false;
        return;
    }
    m_progress->SetValue(0);
    if (!m_scanArmed) {
        m_scanArmed = true;
        return;
    }
    GetWindowTimers().KillTimer(this, kRescanTimer);
    GetWindowTimers().SetTimer(this, kScanTimer, 0.5);
    m_fileList->SetSequences(nullptr, CKvString("*.*"));
    m_sequencer.reset();
    m_scan->Start(m_tree->GetCurrentFolder(), 0, m_scanPatterns, CKvString("*.*"));
    m_scanHasResults = true;
}

void CKvFileDialog::ScanStep() {
    m_progress->SetValue(0);
    CKvString text;
    text.Format(Tr("$$$/OpenSaveDialog/Labels/FoundFiles=Found %d files").GetText(),
                static_cast<int>(m_scan->GetCount()));
    if (m_scan->IsRunning()) {
        text += CKvString(" - ") + m_scan->GetStatusText();
        SetStatus(text);
        return;
    }
    // Say which folder could not be read, and why.
    const std::vector<CKvString> errors = m_scan->GetErrors();
    SetStatus(errors.empty() ? text + "." : text + " - " + errors.front());
    GetWindowTimers().KillTimer(this, kScanTimer);
    GetWindowTimers().SetTimer(this, kSequenceTimer, 0.5);
    m_fileList->SetSequences(nullptr, CKvString("*.*"));
    m_entries = m_scan->GetEntryPointers();
    m_sequencer = std::make_unique<CKvFrameSequencer>(m_entries, CKvFrameSequencer::SOptions{});
}

void CKvFileDialog::SequenceStep() {
    if (!m_sequencer) {
        GetWindowTimers().KillTimer(this, kSequenceTimer);
        return;
    }
    const std::size_t files = m_scan->GetCount();
    if (m_sequencer->IsRunning()) {
        const double fraction = m_sequencer->GetProgress();
        CKvString text;
        text.Format(Tr("$$$/OpenSaveDialog/Labels/FoundAndSorting=Found %d files - sorting %.0f%% complete.").GetText(),
                    static_cast<int>(files), fraction * 100.0);
        SetStatus(text);
        m_progress->SetValue(fraction);
        return;
    }
    m_progress->SetValue(0);
    GetWindowTimers().KillTimer(this, kSequenceTimer);
    const std::vector<CKvString> errors = m_scan->GetErrors();
    CKvString text;
    text.Format(Tr("$$$/OpenSaveDialog/Labels/FoundFilesAndSequences=Found %d files. - %d sequences total.").GetText(),
                static_cast<int>(files), static_cast<int>(m_sequencer->GetReelCount()));
    SetStatus(errors.empty() ? text : text + " " + errors.front());
    if (m_sequencer->GetReelCount() > 0) {
        m_fileList->SetSequences(m_sequencer.get(), CKvString("*.*"));
        Layout();
    }
}

// Events.

void CKvFileDialog::OnCurrentNodeChanged(CKvTreeControl* tree) {
    (void)tree;
    if (m_answered) return;
    if (m_tree->GetCurrentPath().Compare(m_pathBox->GetText(), EStringCompare::Path) != 0) {
        m_pathBox->SetText(m_tree->GetCurrentPath(), false);
    }
    Rescan();
}

void CKvFileDialog::OnPathBoxChanged() {
    CKvString typed = m_pathBox->GetText();
    if (typed.Compare(m_tree->GetCurrentPath(), EStringCompare::Path) != 0) {
        CKvString rest = typed;
        if (!m_tree->SelectPath(rest, false)) {
            // Mark what the tree could not find.
            const std::int32_t h = typed.GetLength();
            std::int32_t r = rest.GetLength();
            // The tree's rest ends with a '/' after the first name it missed, also where the typed text has none.
            if (rest.EndsWith(CKvString("/")) && !typed.EndsWith(CKvString("/"))) --r;
            m_pathBox->SetSelection(std::max(0, h - r), h);
            GetQueue()->SetFocus(m_pathBox.get());
            Rescan();
            return;
        }
    }
    // Leaving the box put its cursor at the start; a long path then hid the folder's own name, which a path
    // chosen in the tree shows.
    if (GetQueue()->GetFocus() != m_pathBox.get()) m_pathBox->SetCursorPosition(m_pathBox->GetText().GetLength());
    Rescan();
}

void CKvFileDialog::OnFilterChanged() {
    const auto index = static_cast<std::size_t>(m_filters->GetCurrentData());
    if (index >= m_filterPatterns.size()) return;
    const CKvString patterns = m_filterPatterns[index];
    if (patterns.Compare(m_filterPatternsCurrent, EStringCompare::NoCase) == 0) return;
    if (m_request.fileMustExist) m_nameBox->SetText(CKvString(), false);
    m_filterPatternsCurrent = patterns;
    // A narrower filter after a wider scan only filters what was found.
    if (patterns.MatchesWildcards(m_scanPatterns)) {
        m_fileList->ApplyFilter(patterns);
    } else {
        Rescan();
    }
    UpdateDefaultExtension();
}

void CKvFileDialog::OnNewFolder(const CKvString& typed) {
    CKvString name = typed;
    name.Trim(CKvString("\n\t \r"));
    MakeValidFileName(name, '_');
    if (name.IsEmpty() || name == "." || name == "..") return;
    // Inside the folder the tree shows, which exists: never a chain of folders made from a mistyped path box.
    const CKvString parent = m_tree->GetCurrentFolder();
    const CKvString folder = parent + name + "/";
    const platform::Status status = FolderExists(parent) ? platform::MakeFolder((parent + name).Str())
                                                         : platform::Status::Failure(ENOENT, "open", parent.Str());
    if (status || FolderExists(folder)) {
        m_pathBox->SetText(folder, true);
        return;
    }
    ShowBox(Tr("$$$/OpenSaveDialog/ErrorWindow/Title/ErrorCreatingWindow=Error Creating Folder"),
            Tr("$$$/OpenSaveDialog/ErrorWindow/Text/CouldNotCreate=A folder with the specified name could not be "
               "created") +
                ": " + CKvString(status.message.c_str()),
            EDialogButton::OK);
}

void CKvFileDialog::ShowBox(const CKvString& title, const CKvString& text, std::int32_t buttons) {
    EndModal();
    GetChildren().GetRoot().ShowMessageDialog(this, title, text, buttons, 300);
}

bool CKvFileDialog::OnEvent(CKvEvent& event) {
    if (m_answered) return false;
    switch (event.GetType()) {
        case EEventType::Key: {
            const auto& key = static_cast<const CKvKeyEvent&>(event);
            // Presses only: the release of the Return that answered a box is that box's.
            if (m_heldKeys && m_heldKeys->Swallow(key)) return true;
            if (!key.pressed || key.shift || key.control || key.alt) return false;
            if (key.keyCode == EKeyCode::Escape) {
                Finish(EDialogResult::Cancel);
                return true;
            }
            if (IsAccept(key)) {
                UpdateConfirmButton();
                if (m_confirm->IsEnabled()) Finish(m_confirmCode);
                return true;
            }
            return m_fileList->HandleEvent(event);
        }
        case EEventType::Message: {
            const auto& message = static_cast<const CKvMessageEvent&>(event);
            if (!message.IsNamed(kNameEdited)) return false;
            UpdateConfirmButton();
            return true;
        }
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.kind != EButtonEventKind::Click) return true;
            CKvString text;
            if (button.source == m_confirm.get()) {
                Finish(m_confirmCode);
            } else if (button.source == m_cancel.get()) {
                Finish(EDialogResult::Cancel);
            } else if (button.source == m_back.get() || button.source == m_forward.get()) {
                const bool moved = button.source == m_back.get() ? m_history.GoBack(text) : m_history.GoForward(text);
                if (moved) {
                    m_pathBox->SetText(text, false);
                    OnPathBoxChanged();
                }
            } else if (button.source == m_up.get()) {
                const CKvString parent = GetParentFolder(m_tree->GetCurrentFolder());
                if (!parent.IsEmpty()) {
                    m_pathBox->SetText(parent, false);
                    OnPathBoxChanged();
                }
            } else if (button.source == m_refresh.get()) {
                m_tree->Refresh();
                Rescan();
            } else if (button.source == m_newFolder.get()) {
                EndModal();
                GetChildren().GetRoot().ShowInputDialog(
                    this, Tr("$$$/OpenSaveDialog/NewFolderDialog/Title/New=New folder name:"), CKvString(),
                    EDialogButton::Create, 300);
            }
            return true;
        }
        case EEventType::ValueChanged: {
            const auto& change = static_cast<const CKvValueChangedEvent&>(event);
            if (change.source == m_pathBox.get() && change.committed) {
                OnPathBoxChanged();
            } else if (change.source == m_nameBox.get()) {
                UpdateConfirmButton();
            }
            return true;
        }
        case EEventType::DropDown: {
            const auto& drop = static_cast<const CKvDropDownEvent&>(event);
            if (drop.source == m_filters.get() && drop.kind == EDropDownEventKind::SelectionChanged) OnFilterChanged();
            return true;
        }
        case kSequenceSelectEventType: {
            const auto& select = static_cast<const CKvSequenceSelectEvent&>(event);
            m_nameBox->SetText(GetFileName(select.path), true);
            UpdateConfirmButton();
            if (select.value == ESequenceSelect::Activated && m_confirm->IsEnabled()) Finish(m_confirmCode);
            return true;
        }
        case EEventType::DialogResult: {
            const auto& result = static_cast<const CKvDialogResultEvent&>(event);
            if (result.code == EDialogResult::Yes && !m_writePath.IsEmpty()) {
                Answer(m_confirmCode, m_writePath, CKvString());
                return true;
            }
            m_writePath = CKvString();
            BecomeModal();
            if (result.code == EDialogResult::Create && !result.text.IsEmpty()) OnNewFolder(result.text);
            return true;
        }
        default:
            return false;
    }
}

bool CKvFileDialog::PreFilterEvent(CKvEvent& event) {
    if (m_answered || event.GetType() != EEventType::Key) return false;
    auto& key = static_cast<CKvKeyEvent&>(event);
    const auto* target = event.target;
    const bool mine = target == this || (target && target->IsDescendantOf(this));
    if (!mine) return false;
    if (m_heldKeys && m_heldKeys->Swallow(key)) return true;
    // Typing in the path box is the path box's; Return there goes to a folder, not to the answer. An open list of
    // file types takes its own Return and Escape: they choose a row or close the list, and leave the dialog open.
    if (target == m_pathBox.get() || (target == m_filters.get() && m_filters->IsOpen())) return false;
    if (key.pressed && !key.shift && !key.control && !key.alt && (IsAccept(key) || key.keyCode == EKeyCode::Escape))
        return OnEvent(event);
    if (target == m_nameBox.get())
        GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kNameEdited)));
    return false;
}

void CKvFileDialog::SetVisible(bool visible) {
    if (!visible && !m_answered && IsVisible()) {
        Finish(EDialogResult::Cancel);
        return;
    }
    CKvWindow::SetVisible(visible);
}

// Answering.

bool CKvFileDialog::TryWrite(const CKvString& path, CKvString& why) const {
    // A file is saved by writing a new one beside it and renaming: the folder must take a new file, and an
    // existing file must be writable too.
    const CKvString folder = GetFolder(path);
    if (!IsFolderWritable(folder)) {
        why = CKvString("the folder ") + folder + " cannot be written";
        return false;
    }
    if (FileExists(path, true) && !IsFileWritable(path)) {
        why = CKvString("the file cannot be opened for writing");
        return false;
    }
    return true;
}

void CKvFileDialog::Finish(std::int32_t code) {
    if (m_answered) return;
    const CKvString path = GetFullPath();
    if (code != m_confirmCode) {
        Answer(code, path, m_request.title);
        return;
    }
    if (m_request.testWrite) {
        CKvString why;
        if (!TryWrite(path, why)) {
            // A few tries a quarter of a second apart, on the timer: the dialog stays responsive meanwhile.
            if (++m_writeTries < kWriteTries) {
                GetWindowTimers().SetTimer(this, kWriteTimer, kWritePause);
                return;
            }
            m_writeTries = 0;
            ShowBox(Tr("$$$/OpenSaveDialog/ErrorWindow/Title/ErrorWriting=Error Writing File"),
                    path + " " + Tr("$$$/OpenSaveDialog/ErrorWindow/Text/CouldNotWrite=could not be written.") + " (" +
                        why + ")",
                    EDialogButton::OK);
            return;
        }
        m_writeTries = 0;
    }
    if (m_request.confirmReplace && FileExists(path, true)) {
        m_writePath = path;
        ShowBox(Tr("$$$/OpenSaveDialog/ConfirmWindow/Title/ConfirmReplace=Confirm Replace"),
                path + " " +
                    Tr("$$$/OpenSaveDialog/ConfirmWindow/Text/Replace=already exists.\nDo you want to replace it?"),
                EDialogButton::Yes | EDialogButton::No);
        return;
    }
    m_settings->Set(CKvString(kCurrentFilename), NamePart(path));
    Answer(code, path, m_request.title);
}

void CKvFileDialog::Answer(std::int32_t code, const CKvString& path, const CKvString& secondText) {
    if (m_answered) return;
    m_answered = true;
    if (m_owner) GetQueue()->PostEvent(std::make_unique<CKvDialogResultEvent>(m_owner, code, path, secondText));
    CKvWindow::SetVisible(false);
    EndModal();
    GetQueue()->DeleteLater(this);
}
