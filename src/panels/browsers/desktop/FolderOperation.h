#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Mutex.h"
#include "core/String.h"
#include "core/Thread.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvProgressBar;

/// What a folder operation does. The numbers are those its owner passes.
enum class EFolderOperationKind : std::uint32_t { Delete = 0, Copy = 1, Move = 2 };

/// The result codes a folder operation answers its owner with (`CKvDialogResultEvent::code`).
namespace FolderOperationResult {
inline constexpr std::int32_t kDeleted = 0x2B814FD6;
inline constexpr std::int32_t kCopied = 0x55AB6E22;
inline constexpr std::int32_t kMoved = static_cast<std::int32_t>(0xCE47B0BAu);
inline constexpr std::int32_t kCancelled = 0x5911FD0B;
}  // namespace FolderOperationResult

/// One entry of a folder tree: its path and depth (the number of '/' in the path). A symbolic link is an entry
/// of its own: it is copied as a link and deleted as a link, and what it points to is never touched.
struct CKvFolderTreeEntry {
    CKvString path;
    std::uint32_t depth = 0;
    bool link = false;
};

/// Sorts shallow entries first, then siblings by their first differing component, case-sensitively with digit
/// runs by value ("Folder2" before "Folder10").
[[nodiscard]] bool IsBefore(const CKvFolderTreeEntry& a, const CKvFolderTreeEntry& b);

/// Deletes, copies or moves a whole folder tree: the modal dialog that shows what was found, asks for
/// confirmation, shows the progress and offers to retry what failed, and the worker "FoldersOps" that lists the
/// tree and does the file work one item at a time. It answers its owner with a `CKvDialogResultEvent` (code, the
/// parent folder of the source) and deletes itself. A folder is never copied or moved into itself or one of its
/// own subfolders, hidden entries are listed and carried along, and links are never followed. The worker never
/// touches a window: it posts its progress to the dialog, which shows it on the main thread.
class CKvFolderOperation final : public CKvWindow, private CKvThread {
public:
    enum class EState : std::uint32_t { Idle = 0, Counting = 1, Confirming = 2, Working = 3, Failed = 4 };

    static constexpr std::int32_t kWidth = 540;
    /// How long closing waits for the worker to stop before it leaves the hidden dialog to go by itself.
    static constexpr std::uint32_t kStopWaitMs = 200;
    static constexpr std::int32_t kHeight = 280;

    /// Opens in `parent` (the root container) as its modal window and starts listing at once. `destination` is
    /// the folder to copy or move into; empty for a delete.
    CKvFolderOperation(CKvWindowContainer* parent, const CKvString& source, CKvEventTarget* owner,
                       EFolderOperationKind kind, const CKvString& destination);
    ~CKvFolderOperation() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Deletes the dialog once a worker that did not stop at once has ended.
    void OnTimer(std::int32_t id) override;

    /// Stops the worker between two items and answers with the cancel code.
    void Cancel();
    /// Empties the work lists and fills them with what failed (state 4 only).
    void PrepareRetry();

    [[nodiscard]] EState GetState() const { return m_state; }
    /// Whether the worker is listing or doing a pass.
    [[nodiscard]] bool IsWorking() const { return IsRunning(); }
    [[nodiscard]] EFolderOperationKind GetKind() const { return m_kind; }
    [[nodiscard]] std::uint32_t GetFilesRemaining() const { return m_filesRemaining.load(); }
    [[nodiscard]] std::uint32_t GetFoldersRemaining() const { return m_foldersRemaining.load(); }
    [[nodiscard]] std::uint32_t GetFailedFiles() const { return m_failedFileCount.load(); }
    [[nodiscard]] std::uint32_t GetFailedFolders() const { return m_failedFolderCount.load(); }
    /// Why the operation was refused before it listed anything; empty when it was not.
    [[nodiscard]] const CKvString& GetRefusal() const { return m_refusal; }
    /// The first failures of the last pass: which file and why.
    [[nodiscard]] CKvString GetFailureText() const;
    [[nodiscard]] CKvButton& GetConfirmButton() const { return *m_confirm; }
    [[nodiscard]] CKvButton& GetCancelButton() const { return *m_cancel; }
    [[nodiscard]] CKvButton& GetRetryButton() const { return *m_retry; }
    [[nodiscard]] CKvProgressBar& GetProgressBar() const { return *m_progress; }
    /// Whether the destination already holds a folder of the source's name.
    [[nodiscard]] bool TargetExists() const { return m_targetExists; }

private:
    static constexpr std::int32_t kGoneTimer = 1;

    void Run() override;
    void Post(const char* name);
    void Finish(std::int32_t code);
    void StopWorker();
    void PlaceChildren();
    void OnMessage(const CKvString& name);

    // The worker's steps.
    void Collect(const CKvString& folder);
    void DeleteAll();
    void CopyAll(bool move);
    /// The path below the destination of an entry of the source tree.
    [[nodiscard]] CKvString Target(const CKvString& path) const;
    void Fail(const CKvString& path, bool folder, const CKvString& why);
    void Report(double value, const char* caption);
    [[nodiscard]] bool Interrupted() const { return IsStopRequested(); }

    CKvEventTarget* m_owner;  // not owned
    const EFolderOperationKind m_kind;
    const CKvString m_source;       // with a trailing '/', as given
    const CKvString m_destination;  // with a trailing '/'; empty for a delete
    CKvString m_refusal;
    bool m_sourceIsLink = false;
    bool m_targetExists = false;
    EState m_state = EState::Idle;  // main thread
    bool m_finished = false;

    std::unique_ptr<CKvButton> m_confirm;
    std::unique_ptr<CKvButton> m_cancel;
    std::unique_ptr<CKvButton> m_retry;
    std::unique_ptr<CKvProgressBar> m_progress;

    // The work lists: the worker writes them while it runs, the main thread only while it does not.
    std::vector<CKvString> m_folders;        // the source itself first
    std::vector<CKvString> m_listedFolders;  // every folder the listing found: a move removes them at its end
    std::vector<CKvFolderTreeEntry> m_files;
    std::vector<CKvString> m_failedFolderList;
    std::vector<CKvFolderTreeEntry> m_failedFileList;

    std::atomic<std::uint32_t> m_filesRemaining{0};
    std::atomic<std::uint32_t> m_foldersRemaining{0};
    std::atomic<std::uint32_t> m_failedFileCount{0};
    std::atomic<std::uint32_t> m_failedFolderCount{0};

    CKvMutex m_reportMutex;
    struct Reported {  // by m_reportMutex: what the worker hands to the dialog
        double value = 0;
        CKvString caption;
        std::vector<CKvString> failures;  // "path: reason", the first few
    } m_reported;
    std::atomic<bool> m_progressPosted{false};
};
