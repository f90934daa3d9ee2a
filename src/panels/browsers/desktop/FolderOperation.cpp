#include "panels/browsers/desktop/FolderOperation.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/FileFinder.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "panels/browsers/desktop/BreadcrumbMenu.h"
#include "panels/browsers/desktop/FolderNames.h"
#include "panels/browsers/dialogs/FileJobBackdrop.h"
#include "platform/FileOps.h"
#include "platform/Links.h"
#include "raster/Font.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// The dialog's own messages, posted by the worker and by the dialog itself.
constexpr const char* kSearchingStarted = "SearchingStarted";
constexpr const char* kSearchingFinished = "SearchingFinished";
constexpr const char* kOperationStarted = "OperationStarted";
constexpr const char* kOperationFinished = "OperationFinished";
constexpr const char* kOperationNotCompleted = "OperationNotCompleted";
constexpr const char* kOperationCanceled = "OperationCanceled";
constexpr const char* kProgress = "OperationProgress";
constexpr const char* kRefused = "OperationRefused";

/// At most this many failures are named in the dialog.
constexpr std::size_t kNamedFailures = 3;

std::uint32_t Depth(const CKvString& path) {
    return static_cast<std::uint32_t>(path.Count('/'));
}

CKvString WithoutSlash(const CKvString& folder) {
    CKvString plain = folder;
    while (plain.GetLength() > 1 && plain.EndsWith(CKvString("/"))) plain.Truncate(plain.GetLength() - 1);
    return plain;
}

/// The first component of `path` after `from`.
CKvString ComponentAt(const CKvString& path, int from) {
    const int end = path.FindChar('/', from);
    return end < 0 ? path.Mid(from) : path.Mid(from, end - from);
}

}  // namespace

bool IsBefore(const CKvFolderTreeEntry& a, const CKvFolderTreeEntry& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.path == b.path) return false;
    int differ = 0;
    while (differ < a.path.GetLength() && a.path.GetAt(differ) == b.path.GetAt(differ)) ++differ;
    // Back to the start of the component the two differ in.
    while (differ > 0 && a.path.GetAt(differ - 1) != '/') --differ;
    return ComponentAt(a.path, differ).Compare(ComponentAt(b.path, differ), EStringCompare::Exact, true) < 0;
}

CKvFolderOperation::CKvFolderOperation(CKvWindowContainer* parent, const CKvString& source, CKvEventTarget* owner,
                                       EFolderOperationKind kind, const CKvString& destination)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = true}, CKvString()),
      CKvThread("FoldersOps"),
      m_owner(owner),
      m_kind(kind),
      m_source(WithTrailingSlash(source)),
      m_destination(kind == EFolderOperationKind::Delete ? CKvString() : WithTrailingSlash(destination)) {
    CKvWindowContainer* children = &GetChildren();
    const auto button = [&](const char* literal, bool visible) {
        return std::make_unique<CKvButton>(
            children, CKvRect{0, 0, 20, 21},
            CKvButtonOptions{.visible = visible, .text = Tr(literal), .commandTarget = this});
    };
    switch (kind) {
        case EFolderOperationKind::Delete:
            m_confirm = button("$$$/FolderOperations/Buttons/Delete=Yes, delete this folder", false);
            m_retry = button("$$$/FolderOperations/Buttons/RetryDelete=Retry deleting this folder", false);
            break;
        case EFolderOperationKind::Copy:
            m_confirm = button("$$$/FolderOperations/Buttons/Copy=Yes, copy this folder", false);
            m_retry = button("$$$/FolderOperations/Buttons/RetryCopy=Retry copying this folder", false);
            break;
        case EFolderOperationKind::Move:
            m_confirm = button("$$$/FolderOperations/Buttons/Move=Yes, move this folder", false);
            m_retry = button("$$$/FolderOperations/RetryMove=Retry moving this folder", false);
            break;
    }
    m_cancel = button("$$$/FolderOperations/Buttons/Cancel=Cancel", true);
    m_progress = std::make_unique<CKvProgressBar>(children, CKvRect{0, 0, 20, 15}, false, false);
    SetBackground(kFileJobBackground);
    DialogBox::Place(*this, kWidth, kHeight);
    SetMovable(true);
    SetModal(true);
    PlaceChildren();

    const CKvString plainSource = WithoutSlash(m_source);
    m_sourceIsLink = platform::IsSymbolicLink(plainSource.Str());
    if (kind != EFolderOperationKind::Delete) {
        // Into itself or below itself the copy would grow while it is made, and a move's final removal would
        // take the copies with the originals; into its own parent it would meet itself.
        const std::string from = platform::ResolvedPath(plainSource.Str());
        const std::string into = platform::ResolvedPath(WithoutSlash(m_destination).Str());
        const std::string sourceParent = platform::ResolvedPath(WithoutSlash(GetParentFolder(m_source)).Str());
        if (from.empty() || into.empty()) {
            m_refusal = CKvString("Cannot find ") + (from.empty() ? plainSource : m_destination);
        } else if (into == from || (into.size() > from.size() && into.compare(0, from.size(), from) == 0 &&
                                    (from == "/" || into[from.size()] == '/'))) {
            m_refusal = plainSource + " cannot go into itself or one of its own subfolders";
        } else if (into == sourceParent && !m_sourceIsLink) {
            m_refusal = plainSource + " is in " + m_destination + " already";
        }
        m_targetExists = PathExists(m_destination + GetFolderName(m_source));
    }
    m_folders.push_back(plainSource);
    m_foldersRemaining = 1;
    Post(m_refusal.IsEmpty() ? kSearchingStarted : kRefused);
}

CKvFolderOperation::~CKvFolderOperation() {
    StopWorker();
    if (GetChildren().GetRoot().GetActiveChild() == this) EndModal();
}

void CKvFolderOperation::Post(const char* name) {
    GetQueue()->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(name)));
}

void CKvFolderOperation::StopWorker() {
    if (!IsRunning()) return;
    RequestStop();
    Wait();
}

void CKvFolderOperation::Finish(std::int32_t code) {
    if (m_finished) return;
    m_finished = true;
    GetQueue()->PostEvent(
        std::make_unique<CKvDialogResultEvent>(m_owner, code, GetParentFolder(m_source), CKvString()));
    SetVisible(false);
    EndModal();
    // The worker stops between two items; one stuck in a file of a mount that does not answer is not waited
    // for here: the hidden dialog goes once it has let go.
    RequestStop();
    if (Wait(kStopWaitMs)) {
        GetQueue()->DeleteLater(this);
    } else {
        GetWindowTimers().SetTimer(this, kGoneTimer, 0.25);
    }
}

void CKvFolderOperation::OnTimer(std::int32_t id) {
    if (id != kGoneTimer) {
        CKvWindow::OnTimer(id);
        return;
    }
    if (IsRunning()) return;
    GetWindowTimers().KillTimer(this, kGoneTimer);
    GetQueue()->DeleteLater(this);
}

void CKvFolderOperation::Cancel() {
    Finish(FolderOperationResult::kCancelled);
}

CKvString CKvFolderOperation::GetFailureText() const {
    CKvMutexLock lock(const_cast<CKvMutex*>(&m_reportMutex));
    CKvString text;
    for (const CKvString& line : m_reported.failures) {
        if (!text.IsEmpty()) text += "\n";
        text += line;
    }
    return text;
}

void CKvFolderOperation::OnMessage(const CKvString& name) {
    const auto is = [&](const char* n) { return name.EqualsNoCase(n); };
    if (is(kProgress)) {
        m_progressPosted = false;
        CKvMutexLock lock(&m_reportMutex);
        m_progress->caption = m_reported.caption;
        m_progress->SetValue(m_reported.value);
        m_progress->Invalidate();
        Invalidate();
    } else if (is(kRefused)) {
        GetChildren().GetRoot().ShowMessageDialog(m_owner, Tr("$$$/FolderOperations/Labels/Unsuccessful=Unsuccessful"),
                                                  m_refusal, EDialogButton::OK, 300);
        Cancel();
    } else if (is(kSearchingStarted)) {
        m_state = EState::Counting;
        Invalidate();
        (void)Start();
    } else if (is(kSearchingFinished)) {
        StopWorker();
        m_state = EState::Confirming;
        Invalidate();
    } else if (is(kOperationStarted)) {
        if (m_state == EState::Working) return;
        m_state = EState::Working;
        Invalidate();
        (void)Start();
    } else if (is(kOperationFinished)) {
        StopWorker();
        Finish(m_kind == EFolderOperationKind::Delete ? FolderOperationResult::kDeleted
               : m_kind == EFolderOperationKind::Copy ? FolderOperationResult::kCopied
                                                      : FolderOperationResult::kMoved);
    } else if (is(kOperationNotCompleted)) {
        StopWorker();
        m_state = EState::Failed;
        Invalidate();
    } else if (is(kOperationCanceled)) {
        Cancel();
    }
}

bool CKvFolderOperation::OnEvent(CKvEvent& event) {
    if (m_finished) return false;
    switch (event.GetType()) {
        case EEventType::Message:
            OnMessage(static_cast<const CKvMessageEvent&>(event).GetName());
            if (!m_finished) PlaceChildren();
            return true;
        case EEventType::Key: {
            const auto& key = static_cast<const CKvKeyEvent&>(event);
            if (!key.pressed) return true;
            if (key.keyCode == EKeyCode::Escape) {
                Cancel();
            } else if (key.keyCode == EKeyCode::Return || key.keyCode == (EKeyCode::KeypadBit | EKeyCode::Enter)) {
                if (m_state == EState::Confirming) {
                    Post(kOperationStarted);
                } else if (m_state == EState::Failed) {
                    PrepareRetry();
                    Post(kOperationStarted);
                }
            }
            return true;
        }
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.kind != EButtonEventKind::Click) return true;
            if (button.source == m_cancel.get()) {
                Cancel();
            } else if (button.source == m_confirm.get() && m_state == EState::Confirming) {
                Post(kOperationStarted);
            } else if (button.source == m_retry.get() && m_state == EState::Failed) {
                PrepareRetry();
                Post(kOperationStarted);
            }
            return true;
        }
        default:
            return false;
    }
}

void CKvFolderOperation::PrepareRetry() {
    if (m_state != EState::Failed) return;
    m_files.clear();
    m_folders.clear();
    for (const CKvFolderTreeEntry& file : m_failedFileList) m_files.push_back(file);
    for (auto it = m_failedFolderList.rbegin(); it != m_failedFolderList.rend(); ++it) m_folders.push_back(*it);
    std::sort(m_folders.begin(), m_folders.end(),
              [](const CKvString& a, const CKvString& b) { return a.Compare(b, EStringCompare::NoCase, true) < 0; });
    m_filesRemaining = static_cast<std::uint32_t>(m_files.size());
    m_foldersRemaining = static_cast<std::uint32_t>(m_folders.size());
}

// The worker.

void CKvFolderOperation::Report(double value, const char* caption) {
    {
        CKvMutexLock lock(&m_reportMutex);
        m_reported.value = value;
        if (caption) m_reported.caption = Tr(caption);
    }
    // One pending report at a time: the dialog reads the latest when it gets there.
    if (!m_progressPosted.exchange(true)) Post(kProgress);
}

void CKvFolderOperation::Fail(const CKvString& path, bool folder, const CKvString& why) {
    if (folder) {
        m_failedFolderList.push_back(path);
        ++m_failedFolderCount;
    } else {
        m_failedFileList.push_back({path, Depth(path), platform::IsSymbolicLink(path.Str())});
        ++m_failedFileCount;
    }
    CKvMutexLock lock(&m_reportMutex);
    if (m_reported.failures.size() < kNamedFailures) m_reported.failures.push_back(why.IsEmpty() ? path : why);
}

void CKvFolderOperation::Run() {
    // The state is the main thread's; it is not changed while the worker runs.
    const EState state = m_state;
    if (state == EState::Counting) {
        if (!m_sourceIsLink) Collect(WithTrailingSlash(m_folders.front()));
        if (Interrupted()) return;
        std::sort(m_files.begin(), m_files.end(), IsBefore);
        std::sort(m_folders.begin() + 1, m_folders.end(), [](const CKvString& a, const CKvString& b) {
            return a.Compare(b, EStringCompare::NoCase, true) < 0;
        });
        m_listedFolders = m_folders;
        Post(kSearchingFinished);
        return;
    }
    if (state != EState::Working) return;
    m_failedFileList.clear();
    m_failedFolderList.clear();
    m_failedFileCount = 0;
    m_failedFolderCount = 0;
    {
        CKvMutexLock lock(&m_reportMutex);
        m_reported.failures.clear();
    }
    if (m_files.empty() && m_folders.empty()) {
        Post(kOperationCanceled);
        return;
    }
    if (m_kind == EFolderOperationKind::Delete) {
        DeleteAll();
    } else {
        CopyAll(m_kind == EFolderOperationKind::Move);
    }
    if (Interrupted()) return;
    Post(m_failedFileList.empty() && m_failedFolderList.empty() ? kOperationFinished : kOperationNotCompleted);
}

void CKvFolderOperation::Collect(const CKvString& folder) {
    // Hidden entries too: a move must not remove what it never copied. Links are entries of their own.
    CKvFileFinder finder(folder + "*.*", true);
    double level = m_reported.value;
    while (finder.Next()) {
        if (Interrupted()) return;
        if (finder.IsDotEntry()) continue;
        const CKvString path = finder.GetPath();
        if (finder.IsFolder() && !finder.IsSymbolicLink()) {
            m_folders.push_back(path);
            ++m_foldersRemaining;
            Collect(WithTrailingSlash(path));
            if (Interrupted()) return;
        } else {
            m_files.push_back({path, Depth(path), finder.IsSymbolicLink()});
            ++m_filesRemaining;
        }
        level += 0.01;
        if (level > 1) level = 0;
        Report(level, nullptr);
    }
}

CKvString CKvFolderOperation::Target(const CKvString& path) const {
    CKvString relative = path;
    relative.RemovePrefix(GetParentFolder(m_source));
    return m_destination + relative;
}

void CKvFolderOperation::DeleteAll() {
    const auto files = static_cast<double>(m_files.size());
    Report(0, "$$$/FolderOperations/Progress/DeleteFiles=Deleting files...");
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (Interrupted()) return;
        // A link goes as a link: what it points to stays where it is.
        const platform::Status status = platform::RemoveFile(m_files[i].path.Str());
        if (!status) Fail(m_files[i].path, false, CKvString(status.message.c_str()));
        --m_filesRemaining;
        Report(static_cast<double>(i) / files, nullptr);
    }
    const auto folders = static_cast<double>(m_folders.size());
    Report(0, "$$$/FolderOperations/Progress/DeleteFolders=Deleting folders...");
    for (std::size_t i = m_folders.size(); i-- > 0;) {
        if (Interrupted()) return;
        const CKvString& folder = m_folders[i];
        // The source that is itself a link is removed as the link; any other folder with what is left in it,
        // links inside removed as links and never followed.
        const platform::Status status =
            m_sourceIsLink && i == 0 ? platform::RemoveFile(folder.Str()) : platform::RemoveFolder(folder.Str(), true);
        if (!status) Fail(folder, true, CKvString(status.message.c_str()));
        --m_foldersRemaining;
        Report(static_cast<double>(m_folders.size() - 1 - i) / folders, nullptr);
    }
}

void CKvFolderOperation::CopyAll(bool move) {
    const auto folders = static_cast<double>(m_folders.size());
    Report(0, move ? nullptr : "$$$/FolderOperations/Progress/CopyFolders=Copying folders...");
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        if (Interrupted()) return;
        const CKvString& folder = m_folders[i];
        const CKvString target = Target(folder);
        bool made = false;
        if (m_sourceIsLink && i == 0) {
            made = platform::IsSymbolicLink(WithoutSlash(target).Str()) ||
                   platform::CopySymbolicLink(folder.Str(), WithoutSlash(target).Str()).Ok();
        } else {
            made = CreateFolderPath(target);
        }
        if (!made) Fail(folder, true, CKvString("Cannot create ") + target);
        --m_foldersRemaining;
        Report(static_cast<double>(i) / folders, nullptr);
    }
    const auto files = static_cast<double>(m_files.size());
    Report(0, move ? "$$$/FolderOperations/Progress/MoveFiles=Moving files..."
                   : "$$$/FolderOperations/Progress/CopyFiles=Copying files...");
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (Interrupted()) return;
        const CKvFolderTreeEntry& file = m_files[i];
        const CKvString target = Target(file.path);
        CKvString why;
        bool copied = false;
        if (file.link) {
            (void)platform::RemoveFile(target.Str());  // an existing copy is replaced, as a file would be
            const platform::Status status = platform::CopySymbolicLink(file.path.Str(), target.Str());
            copied = status.Ok();
            why = CKvString(status.message.c_str());
        } else {
            // The paths as listed, not normalised: a name may hold a backslash, which is no separator here.
            const platform::Status status = platform::CopyRegularFile(file.path.Str(), target.Str(), false);
            copied = status.Ok();
            if (!copied) why = CKvString("Cannot copy ") + file.path + " to " + target + ": " + status.message.c_str();
        }
        if (copied && move) {
            const platform::Status status = platform::RemoveFile(file.path.Str());
            if (!status) {
                copied = false;
                why = CKvString(status.message.c_str());
            }
        }
        if (!copied) Fail(file.path, false, why);
        --m_filesRemaining;
        Report(static_cast<double>(i) / files, nullptr);
    }
    if (!move) return;
    Report(0, "$$$/FolderOperations/Progress/MoveFolders=Moving folders...");
    // Nothing of the source goes while anything failed: a retry that succeeds removes it.
    if (!m_failedFileList.empty() || !m_failedFolderList.empty()) return;
    // Every folder of the tree, also after a retry that carried only what had failed; children before parents.
    const auto listed = static_cast<double>(m_listedFolders.size());
    for (std::size_t i = m_listedFolders.size(); i-- > 0;) {
        if (Interrupted()) return;
        const CKvString& folder = m_listedFolders[i];
        if (!platform::IsSymbolicLink(WithoutSlash(folder).Str()) && !FolderExists(folder)) continue;
        // Not recursive: every entry was moved, so a folder that still holds something keeps it.
        const platform::Status status =
            m_sourceIsLink && i == 0 ? platform::RemoveFile(folder.Str()) : platform::RemoveFolder(folder.Str(), false);
        if (!status) Fail(folder, true, CKvString(status.message.c_str()));
        Report(static_cast<double>(m_listedFolders.size() - 1 - i) / listed, nullptr);
    }
}
