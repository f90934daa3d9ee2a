#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/String.h"
#include "panels/browsers/desktop/SequenceFileJob.h"
#include "panels/browsers/dialogs/PassWorker.h"
#include "ui/core/Window.h"
#include "ui/dialogs/DialogButtons.h"

class CKvButton;
class CKvEventQueue;
class CKvCheckButton;
class CKvEditBox;
class CKvProgressBar;
class CKvReel;

/// Result codes the dialog sends its receiver when it closes.
namespace ESequenceOperationResult {
inline constexpr std::int32_t Copied = static_cast<std::int32_t>(0x55AB6E22u);
inline constexpr std::int32_t Moved = static_cast<std::int32_t>(0xCE47B0BAu);
inline constexpr std::int32_t Renamed = static_cast<std::int32_t>(0xC9DABAEAu);
inline constexpr std::int32_t Deleted = static_cast<std::int32_t>(0x2B814FD6u);
inline constexpr std::int32_t Cancelled = static_cast<std::int32_t>(0x5911FD0Bu);
}  // namespace ESequenceOperationResult

/// The modal dialog of a copy, move, rename or delete of a whole sequence: it asks for confirmation (for a
/// rename, for the new name and the start number), runs the work on its worker ("SequenceOps"), shows the
/// progress, names the files that failed and why, and retries only those. When it closes it posts a
/// `CKvDialogResultEvent` with the result code to its receiver and deletes itself.
///
/// Threads: the worker runs one pass of the job and then posts a message to the dialog; it never touches a
/// window. The dialog reads the job's counters on a timer while the worker runs, and the failures only after.
class CKvSequenceFileOperation : public CKvWindow {
public:
    static constexpr std::int32_t kRefreshTimer = 0;

    /// Takes a copy of the reel's file list; `receiver` (not owned) is told the result. Shows itself at once.
    CKvSequenceFileOperation(CKvWindowContainer* parent, const CKvString& destination, CKvReel& reel,
                             ESequenceOperation kind, CKvEventTarget* receiver);
    ~CKvSequenceFileOperation() override;

    enum class EState : std::uint32_t { Created, ConfirmCopyOrMove, AskName, ConfirmDelete, Running, NotCompleted };

    bool OnEvent(CKvEvent& event) override;
    [[nodiscard]] bool AcceptsFocus() override { return true; }
    bool PreFilterEvent(CKvEvent& event) override;
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] EState GetState() const { return m_state; }
    [[nodiscard]] const CKvSequenceFileJob& GetJob() const { return *m_job; }
    [[nodiscard]] const CKvString& GetDisplayFolder() const { return m_displayFolder; }
    [[nodiscard]] const CKvString& GetDisplayName() const { return m_displayName; }
    [[nodiscard]] const CKvString& GetPatternName() const { return m_patternName; }
    [[nodiscard]] std::uint32_t GetExistingTargets() const { return m_existingTargets; }

private:
    void Confirm();
    void StartPass();
    void Finish();
    void Cancel();
    void Close(std::int32_t code);
    void ShowChildren();

    CKvEventTarget* m_receiver;
    CKvEventQueue* m_queue = nullptr;  // the host's, which outlives every window
    DialogBox::CKvHeldKeys m_heldKeys;
    std::unique_ptr<CKvSequenceFileJob> m_job;
    std::unique_ptr<CKvPassWorker> m_worker;
    EState m_state = EState::Created;
    bool m_closing = false;
    std::int32_t m_digits = 0;
    std::int32_t m_firstFrame = 0;
    std::uint32_t m_existingTargets = 0;
    CKvString m_displayFolder;
    CKvString m_displayName;
    CKvString m_patternName;

    // Children, in the window's own container.
    CKvButton* m_confirm = nullptr;
    CKvButton* m_cancel = nullptr;
    CKvButton* m_retry = nullptr;
    CKvCheckButton* m_verify = nullptr;
    CKvProgressBar* m_progress = nullptr;
    CKvEditBox* m_newName = nullptr;
    CKvEditBox* m_start = nullptr;
};
