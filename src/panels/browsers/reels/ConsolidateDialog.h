#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/String.h"
#include "panels/browsers/dialogs/PassWorker.h"
#include "timeline/ReelConsolidation.h"
#include "ui/core/Window.h"

class CKvBreadcrumbControl;
class CKvButton;
class CKvCheckButton;
class CKvFileNameTemplateControl;
class CKvEventQueue;
class CKvPlaybackEngine;
class CKvProgressBar;
class CKvSettingsSection;
class CKvTimeline;
class IKvSettings;

/// Result codes the dialog sends its receiver when it closes.
namespace EConsolidateResult {
inline constexpr std::int32_t Completed = static_cast<std::int32_t>(0x55AB6E22u);
inline constexpr std::int32_t Cancelled = static_cast<std::int32_t>(0xD947F2E0u);
}  // namespace EConsolidateResult

/// The modal dialog of Consolidate Reels: the colourist picks a base folder and a subfolder template, the worker
/// ("TransferReel") copies every reel of the timeline into that tree, the files that failed can be tried again, and
/// once every file is in, a copy of the timeline that shows the copied reels can be added after it (one undo step).
/// When it closes it posts a `CKvDialogResultEvent` with the result code to its receiver and deletes itself.
///
/// Threads: the worker runs one pass of the job and posts a message to the dialog; it never touches a window. The
/// dialog reads the job's file counter on a timer while the worker runs, and the failures only after.
class CKvConsolidateDialog : public CKvWindow {
public:
    static constexpr std::int32_t kRefreshTimer = 0;
    static constexpr std::int32_t kWidth = 680;
    static constexpr std::int32_t kHeight = 280;

    enum class EStage : std::uint32_t { Setup = 0, Copying = 1, Failed = 2 };

    /// `timeline` is the player's, read now and after a completed run (to add its copy); `settings` (may be null)
    /// keeps the folders used; `receiver` (may be null) is told the result. Nothing is owned. Shows itself at once.
    CKvConsolidateDialog(CKvWindowContainer* parent, CKvPlaybackEngine* engine, CKvTimeline& timeline,
                         IKvSettings* settings, CKvEventTarget* receiver);
    ~CKvConsolidateDialog() override;

    bool OnEvent(CKvEvent& event) override;
    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Counts the work and starts a pass; nothing when there is nothing to copy.
    void Start();
    /// Stops the worker before its next file and closes with the Cancel code; copied files stay.
    void Cancel();

    [[nodiscard]] EStage GetStage() const { return m_stage; }
    [[nodiscard]] const CKvReelConsolidation* GetJob() const { return m_job.get(); }
    [[nodiscard]] CKvBreadcrumbControl& GetBaseFolder() const { return *m_baseFolder; }
    [[nodiscard]] CKvFileNameTemplateControl& GetSubfolder() const { return *m_subfolder; }
    [[nodiscard]] CKvCheckButton& GetVerifyBox() const { return *m_verify; }
    [[nodiscard]] CKvCheckButton& GetAddTimelineBox() const { return *m_addTimeline; }
    [[nodiscard]] CKvButton& GetStartButton() const { return *m_start; }

private:
    void OnPassEnded();
    void AddTimeline();
    void Close(std::int32_t code);
    void ShowChildren();

    CKvPlaybackEngine* m_engine;
    CKvTimeline* m_timeline;
    CKvEventTarget* m_receiver;
    CKvEventQueue* m_queue = nullptr;  // the host's, which outlives every window
    std::unique_ptr<CKvSettingsSection> m_section;
    std::unique_ptr<CKvReelConsolidation> m_job;
    std::unique_ptr<CKvPassWorker> m_worker;
    std::atomic<CKvReelConsolidation::EPass> m_result{CKvReelConsolidation::EPass::Completed};
    EStage m_stage = EStage::Setup;
    std::uint32_t m_reelsToCopy = 0;
    std::uint32_t m_filesToCopy = 0;
    bool m_closing = false;

    // Children, in the window's own container.
    CKvBreadcrumbControl* m_baseFolder = nullptr;
    CKvFileNameTemplateControl* m_subfolder = nullptr;
    CKvCheckButton* m_verify = nullptr;
    CKvCheckButton* m_addTimeline = nullptr;
    CKvButton* m_cancel = nullptr;
    CKvButton* m_start = nullptr;
    CKvProgressBar* m_progress = nullptr;
};
