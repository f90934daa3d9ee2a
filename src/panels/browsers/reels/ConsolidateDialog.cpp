#include "panels/browsers/reels/ConsolidateDialog.h"

#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "core/settings/SettingsSection.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/dialogs/FileJobBackdrop.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "timeline/Timeline.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/FileNameTemplateControl.h"
#include "ui/widgets/MetadataTokenSelector.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// The painter's 0xAABBGGRR.
constexpr std::uint32_t kTitleColour = 0xffffd200u;
constexpr std::uint32_t kBlack = 0xff000000u;
constexpr std::int32_t kRow = 21;
constexpr const char* kDefaultTemplate = "{Src.Pathelement.1}";

CKvString Counted(const char* literal, std::uint32_t first, std::uint32_t second) {
    CKvString text = Tr(literal);
    text.ReplaceFirst("%d", CKvString::FromUInt(first));
    text.ReplaceFirst("%d", CKvString::FromUInt(second));
    return text;
}

}  // namespace

CKvConsolidateDialog::CKvConsolidateDialog(CKvWindowContainer* parent, CKvPlaybackEngine* engine, CKvTimeline& timeline,
                                           IKvSettings* settings, CKvEventTarget* receiver)
    : CKvWindow(parent, {0, 0, kWidth, kHeight}, CKvWindowFlags{}, CKvString("ConsolidateReels")),
      m_engine(engine),
      m_timeline(&timeline),
      m_receiver(receiver) {
    SetBackground(kFileJobBackground);
    m_queue = &GetUIHost().GetEventQueue();
    if (settings != nullptr) m_section = std::make_unique<CKvSettingsSection>(*settings, CKvString("ConsolidateReels"));
    m_worker = std::make_unique<CKvPassWorker>("TransferReel", *this, *m_queue, [this](const std::atomic<bool>& stop) {
        m_result = m_job->RunPass(stop);
        return CKvString("OperationFinished");
    });

    CKvWindowContainer* children = &GetChildren();
    m_baseFolder = new CKvBreadcrumbControl(children, {80, 90, 660, 90 + kRow}, m_section.get(), CKvString(), this,
                                            m_section != nullptr);
    // The render's file names keep their own history: this control keeps none.
    m_subfolder = new CKvFileNameTemplateControl(children, {80, 141, 660, 141 + kRow}, 100, nullptr, nullptr, this);
    // The tokens of the reel's path: its name, its folder, the folder above and so on.
    for (std::int32_t element = 0; element <= 9; ++element)
        m_subfolder->GetTokenSelector().AddMenuEntry(CKvString::FromInt(element), CKvString("Src.Pathelement"));
    m_subfolder->SetTemplate(m_section ? m_section->GetString("Subfolder", kDefaultTemplate)
                                       : CKvString(kDefaultTemplate));
    m_subfolder->SetToolTip(
        Tr("$$$/ConsolidateReel/Tooltips/Subfolder={Src.Pathelement.0} is the reel's name, "
           "{Src.Pathelement.1} its folder, {Src.Pathelement.2} the folder above, and so on"));
    m_verify = new CKvCheckButton(children, {82, 182, 302, 182 + kRow}, true,
                                  Tr("$$$/ConsolidateReel/Checkboxes/Verify=Verify with Checksum"), false, -1,
                                  CKvString("Verify"), this);
    m_addTimeline = new CKvCheckButton(children, {82, 203, 302, 203 + kRow}, true,
                                       Tr("$$$/ConsolidateReel/Checkboxes/AddTimeline=Add Timeline"), false, -1,
                                       CKvString("AddTimeline"), this);
    // Dark labels on the dialog's light grey.
    m_verify->SetCustomTextColour(kBlack);
    m_addTimeline->SetCustomTextColour(kBlack);
    const auto button = [&](const char* text, const CKvRect& rect) {
        CKvButtonOptions options;
        options.text = Tr(text);
        options.commandTarget = this;
        return new CKvButton(children, rect, options);
    };
    m_cancel = button("$$$/ConsolidateReel/Buttons/Cancel=Cancel", {430, 239, 500, 239 + kRow});
    m_start = button("$$$/ConsolidateReel/Buttons/CopySource=Copy Source Reels", {520, 239, 660, 239 + kRow});
    m_progress = new CKvProgressBar(children, {80, 150, 660, 150 + kRow}, false, false);

    DialogBox::Place(*this, kWidth, kHeight);
    SetVisible(true);
    SetModal(true);
    SetMovable(true);
}

CKvConsolidateDialog::~CKvConsolidateDialog() {
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kRefreshTimer);
    m_worker.reset();
    // The path bar keeps its history in the section, which goes before the children do.
    m_baseFolder->SaveHistory();
    m_baseFolder->SetSettings(nullptr);
}

void CKvConsolidateDialog::Start() {
    if (m_stage == EStage::Copying || m_worker->IsRunning()) return;
    if (m_stage == EStage::Setup) {
        // An undo or a closed view may have taken the timeline away while the dialog waited.
        const CKvComposition* composition = m_engine != nullptr ? m_engine->GetComposition() : nullptr;
        if (composition == nullptr || composition->IndexOfTimeline(m_timeline) < 0) {
            Close(EConsolidateResult::Cancelled);
            return;
        }
        CKvString base = m_baseFolder->GetPath();
        // A segment being edited counts as typed.
        m_subfolder->CommitCurrentSegment();
        const CKvString subfolder = m_subfolder->GetTemplate();
        m_job = std::make_unique<CKvReelConsolidation>(*m_timeline->GetReelTable(), base, subfolder);
        if (m_section) m_section->Set("Subfolder", subfolder);
    }
    m_reelsToCopy = m_job->GetReelsToCopy();
    m_filesToCopy = m_job->GetFilesToCopy();
    if (m_reelsToCopy == 0 || m_filesToCopy == 0) return;
    m_job->SetVerify(m_verify->IsChecked());
    m_stage = EStage::Copying;
    m_progress->SetValue(0.0);
    m_progress->caption = CKvString();
    ShowChildren();
    GetWindowTimers().SetTimer(this, kRefreshTimer, 0.1);
    if (!m_worker->StartPass()) {
        m_stage = EStage::Failed;
        ShowChildren();
    }
}

void CKvConsolidateDialog::Cancel() {
    // The pass stops before its next file; a file under way is finished first.
    m_worker->Stop();
    Close(EConsolidateResult::Cancelled);
}

void CKvConsolidateDialog::OnPassEnded() {
    m_worker->Wait();
    // A pass that a Cancel outran adds nothing: the dialog is on its way out.
    if (m_closing) return;
    GetWindowTimers().KillTimer(this, kRefreshTimer);
    if (m_result == CKvReelConsolidation::EPass::Stopped) return;
    if (m_result == CKvReelConsolidation::EPass::NotCompleted) {
        m_stage = EStage::Failed;
        ShowChildren();
        return;
    }
    if (m_addTimeline->IsChecked()) AddTimeline();
    Close(EConsolidateResult::Completed);
}

void CKvConsolidateDialog::AddTimeline() {
    if (m_engine == nullptr) return;
    CKvComposition* composition = m_engine->GetComposition();
    if (composition == nullptr) return;
    const std::int32_t index = composition->IndexOfTimeline(m_timeline);
    if (index < 0) return;
    // The timeline editor shows the new timeline in a view of its own once the edit ends.
    CKvPlaybackEditLock edit(*m_engine, Tr("$$$/ConsolidateReel/UndoEntries/AddTimeline=Add TimeLine"));
    composition->InsertTimeline(m_job->BuildTimeline(*m_timeline), index);
}

void CKvConsolidateDialog::Close(std::int32_t code) {
    if (m_closing) return;
    m_closing = true;
    GetWindowTimers().KillTimer(this, kRefreshTimer);
    DialogBox::Finish(*this, *m_queue, m_receiver, code);
}

void CKvConsolidateDialog::ShowChildren() {
    const bool setup = m_stage == EStage::Setup;
    m_baseFolder->SetVisible(setup);
    m_subfolder->SetVisible(setup);
    m_verify->SetVisible(setup);
    m_addTimeline->SetVisible(setup);
    m_progress->SetVisible(m_stage == EStage::Copying);
    m_start->SetEnabled(m_stage != EStage::Copying);
    if (m_stage == EStage::Failed) m_start->SetText(Tr("$$$/ConsolidateReel/Buttons/RetryCopy=Retry Copy"));
    Invalidate();
}

bool CKvConsolidateDialog::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Message) {
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        if (!message.IsNamed("OperationFinished")) return false;
        OnPassEnded();
        return true;
    }
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.kind != EButtonEventKind::Click) return true;
        if (button.source == m_cancel) {
            Cancel();
        } else if (button.source == m_start) {
            Start();
        }
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvConsolidateDialog::OnTimer(std::int32_t id) {
    if (id != kRefreshTimer || !m_job) return;
    m_progress->SetValue(m_job->GetProgress());
    m_progress->caption =
        Counted("$$$/ConsolidateReel/ProgressBar/Frame=Frame %d of %d", m_job->GetFileNumber() + 1, m_filesToCopy);
    m_progress->Invalidate();
}

void CKvConsolidateDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    const std::int32_t w = Width(), h = Height();
    PaintFileJobBackdrop(scope, w, h);
    CKvFont& font = WidgetText::Font();
    const CKvRect clip{60, 0, w - 10, h};
    const auto line = [&](std::int32_t x, std::int32_t y, const CKvString& text, float size, std::uint32_t colour) {
        scope.DrawTextClipped(text.GetText(), {x, y}, clip, font, size, colour, 0, 3, nullptr);
    };
    line(80, 20, Tr("$$$/ConsolidateReel/Lables/Consolidate=Consolidate Reels"), 16, kTitleColour);
    switch (m_stage) {
        case EStage::Setup:
            line(80, 70, Tr("$$$/ConsolidateReel/Labels/BaseFolder=Base Folder"), 10, kBlack);
            line(80, 121, Tr("$$$/ConsolidateReel/Labels/Subfolder=Subfolder"), 10, kBlack);
            break;
        case EStage::Copying: {
            line(80, 90, Tr("$$$/ConsolidateReel/Labels/Title/Copying=Copying files."), 14, kBlack);
            const bool oneFile = m_filesToCopy == 1, oneReel = m_reelsToCopy == 1;
            const char* counts =
                oneFile ? (oneReel ? "$$$/ConsolidateReel/Labels/CopyFileInSequence=Copying %d file in %d sequence."
                                   : "$$$/ConsolidateReel/Labels/CopyFileInSequences=Copying %d file in %d sequences.")
                        : (oneReel ? "$$$/ConsolidateReel/Labels/CopyFilesInSequence=Copying %d files in %d sequence."
                                   : "$$$/ConsolidateReel/Labels/CopyFilesInSequences=Copying %d files in %d "
                                     "sequences.");
            line(80, 121, Counted(counts, m_filesToCopy, m_reelsToCopy), 10, kBlack);
            break;
        }
        case EStage::Failed: {
            line(80, 90, Tr("$$$/ConsolidateReel/Labels/Title/CouldNotBeCopied=Not all files could be copied."), 14,
                 kBlack);
            const auto failed = static_cast<std::uint32_t>(m_job ? m_job->GetFailures().size() : 0);
            CKvString text = Tr(failed == 1 ? "$$$/ConsolidateReel/Labels/CouldNotCOpyFile=Could not copy %d file."
                                            : "$$$/ConsolidateReel/Labels/CouldNotCopyFiles=Could not copy %d "
                                              "files.");
            text.ReplaceFirst("%d", CKvString::FromUInt(failed));
            line(80, 121, text, 10, kBlack);
            // The first reason says what to mend before a retry: a folder that cannot be made, a full disk.
            if (m_job && !m_job->GetFailures().empty())
                line(80, 145, m_job->GetFailures().front().message, 10, 0xff30307du);
            break;
        }
    }
}
