#include "panels/browsers/desktop/SequenceFileOperation.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/Path.h"
#include "media/reels/Reel.h"
#include "panels/browsers/desktop/FolderNames.h"
#include "panels/browsers/dialogs/FileJobBackdrop.h"
#include "raster/Font.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kWidth = 510;
constexpr std::int32_t kHeight = 280;
// The painter's 0xAABBGGRR.
constexpr std::uint32_t kHeaderColour = 0xffffd200u;
constexpr std::uint32_t kFailureColour = 0xff7d3030u;
constexpr std::uint32_t kBlack = 0xff000000u;

CKvString Counted(const char* literal, std::uint32_t count) {
    CKvString text = Tr(literal);
    text.Replace("%d", CKvString::FromUInt(count), true);
    return text;
}

struct SKindTexts {
    const char* confirmButton;
    const char* retryButton;
    const char* progressCaption;
    const char* runningHeader;
    const char* runningText;
    const char* couldNot;
    const char* notAll;
};

constexpr SKindTexts kTexts[4] = {
    {"$$$/FileOperations/Buttons/CopySequence=Yes, copy this sequence",
     "$$$/FileOperations/Buttons/RetryCopying=Retry copying this sequence",
     "$$$/FileOperations/ProgressBar/Copying=Copying files...",
     "$$$/FileOperations/Labels/Header/Copying=Copying Sequence", "$$$/FileOperations/Labels/Text/Copying=Copying: ",
     "$$$/FileOperations/Labels/CouldNotCopy=Could not copy %d files.",
     "$$$/FileOperations/Labels/Text/NotCopied=Not all files could be copied"},
    {"$$$/FileOperations/Buttons/MoveSequence=Yes, move this sequence",
     "$$$/FileOperations/Buttons/RetryMoving=Retry moving this sequence",
     "$$$/FileOperations/ProgressBar/Moving=Moving files...", "$$$/FileOperations/Labels/Header/Moving=Moving Sequence",
     "$$$/FileOperations/Labels/Text/Moving=Moving: ",
     "$$$/FileOperations/Labels/CouldNotMove=Could not move %d files.",
     "$$$/FileOperations/Labels/Text/NotMoved=Not all files could be moved"},
    {"$$$/FileOperations/Buttons/OK=OK", "$$$/FileOperations/Buttons/RetryRenaming=Retry renaming",
     "$$$/FileOperations/ProgressBar/Renaming=Renaming files...",
     "$$$/FileOperations/Labels/Header/Renaming=Renaming Sequence",
     "$$$/FileOperations/Labels/Text/Renaming=Renaming: ",
     "$$$/FileOperations/Labels/CouldNotRename=Could not rename %d files.",
     "$$$/FileOperations/Labels/Text/NotRenamed=Not all files could be renamed"},
    {"$$$/FileOperations/Buttons/OK=OK", "$$$/FileOperations/Buttons/RetryDeleting=Retry deleting",
     "$$$/FileOperations/ProgressBar/Deleting=Deleting files...",
     "$$$/FileOperations/Labels/Header/Deleting=Deleting Sequence",
     "$$$/FileOperations/Labels/Text/Deleting=Deleting: ",
     "$$$/FileOperations/Labels/CouldNotDelete=Could not delete %d files.",
     "$$$/FileOperations/Labels/Text/NotDeleted=Not all files could be deleted"},
};

}  // namespace

CKvSequenceFileOperation::CKvSequenceFileOperation(CKvWindowContainer* parent, const CKvString& destination,
                                                   CKvReel& reel, ESequenceOperation kind, CKvEventTarget* receiver)
    : CKvWindow(parent, {0, 0, 1, 1}, CKvWindowFlags{}, CKvString()),
      m_receiver(receiver),
      m_heldKeys(GetUIHost().GetEventQueue().GetKeysDown()) {
    SetBackground(kFileJobBackground);
    m_queue = &GetUIHost().GetEventQueue();
    m_job = std::make_unique<CKvSequenceFileJob>(kind, CKvSequenceFileJob::FilesOf(reel), destination);
    m_worker = std::make_unique<CKvPassWorker>("SequenceOps", *this, *m_queue, [this](const std::atomic<bool>& stop) {
        const bool worked = m_job->RunPass(stop);
        return CKvString(!worked                        ? "OperationCanceled"
                         : m_job->GetFailures().empty() ? "OperationFinished"
                                                        : "OperationNotCompleted");
    });
    if (!m_job->GetFiles().empty()) {
        const CKvReelSequence& first = reel.GetFirstSequence();
        m_digits = first.GetDigitCount();
        m_firstFrame = reel.GetFirstFrameNumber();
        m_displayFolder = FolderDisplayName(GetFolder(reel.GetPath()));
        const CKvString name = GetFileName(reel.GetPath());
        const int hash = name.ReverseFindChar('#');
        m_displayName = hash < 0 ? name
                                 : name.Left(hash) + "<" + CKvString::FromInt(reel.GetFirstFrameNumber()) + "..." +
                                       CKvString::FromInt(reel.GetLastFrameNumber()) + ">" + name.Mid(hash + 1);
        m_patternName =
            hash < 0 ? name : name.Left(hash) + CKvString(std::string(std::max(m_digits, 1), '#')) + name.Mid(hash + 1);
    }
    const SKindTexts& texts = kTexts[static_cast<std::uint32_t>(kind)];
    CKvWindowContainer* children = &GetChildren();
    auto button = [&](const CKvString& text) {
        CKvButtonOptions options;
        options.text = text;
        options.visible = false;
        options.commandTarget = this;
        return new CKvButton(children, {0, 0, 1, 1}, options);
    };
    m_confirm = button(Tr(texts.confirmButton));
    m_cancel = button(Tr("$$$/FileOperations/Buttons/Cancel=Cancel"));
    m_retry = button(Tr(texts.retryButton));
    m_verify = new CKvCheckButton(children, {80, 200, 300, 221}, false,
                                  Tr("$$$/FileOperations/Checkboxes/Verify=Verify with Checksum"), true, -1,
                                  CKvString(), this);
    m_progress = new CKvProgressBar(children, {80, 170, kWidth - 20, 185}, false, false);
    m_progress->caption = Tr(texts.progressCaption);
    CKvEditBoxOptions name;
    name.visible = false;
    name.listener = this;
    m_newName = new CKvEditBox(children, {80, 160, 460, 185}, name);
    CKvEditBoxOptions start = name;
    start.type = EEditValueType::Text;
    m_start = new CKvEditBox(children, {350, 200, 460, 225}, start);

    DialogBox::Place(*this, kWidth, kHeight);
    SetVisible(true);
    SetModal(true);
    SetMovable(true);
    m_queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString("OperationConfirm")));
}

CKvSequenceFileOperation::~CKvSequenceFileOperation() {
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kRefreshTimer);
    m_worker.reset();
}

void CKvSequenceFileOperation::Confirm() {
    if (m_state != EState::Created) return;
    if (m_job->GetFiles().empty()) {
        Close(ESequenceOperationResult::Cancelled);
        return;
    }
    switch (m_job->GetKind()) {
        case ESequenceOperation::Copy:
        case ESequenceOperation::Move:
            m_existingTargets = m_job->CountExistingTargets();
            m_state = EState::ConfirmCopyOrMove;
            break;
        case ESequenceOperation::Rename:
            m_newName->SetText(m_patternName, false);
            m_start->SetText(CKvString::FromInt(m_firstFrame), false);
            m_state = EState::AskName;
            break;
        case ESequenceOperation::Delete:
            m_state = EState::ConfirmDelete;
            break;
    }
    ShowChildren();
}

void CKvSequenceFileOperation::StartPass() {
    if (m_state == EState::Running || m_state == EState::Created || m_worker->IsRunning()) return;
    if (m_job->GetKind() == ESequenceOperation::Rename) {
        std::uint32_t start = 0;
        if (!m_start->GetText().ToUInt(start, 0, 0xFFFFFFFFu)) start = 0;
        m_job->SetRenamePattern(m_newName->GetText(), m_digits, start);
    }
    m_job->SetVerify(m_verify->IsChecked());
    m_state = EState::Running;
    ShowChildren();
    GetWindowTimers().SetTimer(this, kRefreshTimer, 0.1);
    (void)m_worker->StartPass();
}

void CKvSequenceFileOperation::Cancel() {
    // The pass stops between two files; a file under way is finished first.
    m_worker->Stop();
    Close(ESequenceOperationResult::Cancelled);
}

void CKvSequenceFileOperation::Finish() {
    m_worker->Wait();
    static constexpr std::int32_t kCodes[4] = {ESequenceOperationResult::Copied, ESequenceOperationResult::Moved,
                                               ESequenceOperationResult::Renamed, ESequenceOperationResult::Deleted};
    Close(kCodes[static_cast<std::uint32_t>(m_job->GetKind())]);
}

void CKvSequenceFileOperation::Close(std::int32_t code) {
    if (m_closing) return;
    m_closing = true;
    GetWindowTimers().KillTimer(this, kRefreshTimer);
    DialogBox::Finish(*this, *m_queue, m_receiver, code);
}

void CKvSequenceFileOperation::ShowChildren() {
    const std::int32_t w = Width(), h = Height();
    const bool copyOrMove =
        m_job->GetKind() == ESequenceOperation::Copy || m_job->GetKind() == ESequenceOperation::Move;
    const CKvRect cancel{w - 90, h - 41, w - 20, h - 20};
    m_cancel->SetGeometry(cancel, false);
    m_cancel->SetVisible(m_state != EState::Created);
    const bool besideCancel = m_state == EState::AskName || m_state == EState::ConfirmDelete;
    m_confirm->SetGeometry(besideCancel ? CKvRect{cancel.left - 80, cancel.top, cancel.left - 10, cancel.bottom}
                                        : CKvRect{80, 170, 240, 191},
                           false);
    m_confirm->SetVisible(m_state == EState::ConfirmCopyOrMove || besideCancel);
    m_retry->SetGeometry({80, 170, 300, 191}, false);
    m_retry->SetVisible(m_state == EState::NotCompleted);
    m_verify->SetVisible(copyOrMove && (m_state == EState::ConfirmCopyOrMove || m_state == EState::NotCompleted));
    m_verify->SetGeometry({80, 200, 300, 221}, false);
    m_progress->SetVisible(m_state == EState::Running);
    m_newName->SetVisible(m_state == EState::AskName);
    m_start->SetVisible(m_state == EState::AskName && m_job->GetFiles().size() > 1);
    // The keys go to the dialog (Return confirms, Escape cancels), or to the name while one is asked for.
    if (GetQueue()) GetQueue()->SetFocus(m_state == EState::AskName ? static_cast<CKvEventTarget*>(m_newName) : this);
    Invalidate();
}

bool CKvSequenceFileOperation::PreFilterEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Key) return false;
    if (event.target && event.target != this && !event.target->IsDescendantOf(&GetChildren())) return false;
    const auto& key = static_cast<const CKvKeyEvent&>(event);
    bool accept = false;
    if (!DialogBox::IsAnswerKey(key, accept)) return false;
    // The key that opened the dialog (its repeats and its release) answers nothing, and neither does a release.
    if (m_heldKeys.Swallow(key) || !key.pressed) return true;
    if (!accept) {
        Cancel();
    } else if (m_state != EState::Running) {
        StartPass();
    }
    return true;
}

bool CKvSequenceFileOperation::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Message) {
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        if (message.IsNamed("OperationConfirm")) {
            Confirm();
        } else if (message.IsNamed("OperationStarted")) {
            StartPass();
        } else if (message.IsNamed("OperationFinished")) {
            Finish();
        } else if (message.IsNamed("OperationNotCompleted")) {
            m_worker->Wait();
            GetWindowTimers().KillTimer(this, kRefreshTimer);
            m_state = EState::NotCompleted;
            ShowChildren();
        } else if (message.IsNamed("OperationCanceled")) {
            Cancel();
        } else {
            return false;
        }
        return true;
    }
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.kind != EButtonEventKind::Click) return true;
        if (button.source == m_cancel) {
            Cancel();
        } else if (button.source == m_confirm || button.source == m_retry) {
            StartPass();
        }
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvSequenceFileOperation::OnTimer(std::int32_t id) {
    if (id != kRefreshTimer) return;
    m_progress->SetValue(m_job->GetProgress());
    Invalidate();
}

void CKvSequenceFileOperation::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    const std::int32_t w = Width(), h = Height();
    PaintFileJobBackdrop(scope, w, h);
    CKvFont& font = WidgetText::Font();
    const CKvRect clip{60, 0, w - 10, h};
    auto line = [&](std::int32_t x, std::int32_t y, const CKvString& text, float size, std::uint32_t colour) {
        scope.DrawTextClipped(text.GetText(), {x, y}, clip, font, size, colour, 0, 3, nullptr);
    };
    const ESequenceOperation kind = m_job->GetKind();
    const SKindTexts& texts = kTexts[static_cast<std::uint32_t>(kind)];
    const bool copy = kind == ESequenceOperation::Copy;
    const auto files = static_cast<std::uint32_t>(m_job->GetFiles().size());
    switch (m_state) {
        case EState::Created:
            break;
        case EState::ConfirmCopyOrMove: {
            const bool overwrite = m_existingTargets > 0;
            line(80, 20,
                 Tr(overwrite ? "$$$/FileOperations/Labels/Header/ConfirmOverwrite=Confirm Overwrite"
                    : copy    ? "$$$/FileOperations/Labels/Header/ConfirmCopy=Confirm Copy"
                              : "$$$/FileOperations/Labels/Header/ConfirmMove=Confirm Move"),
                 16, kHeaderColour);
            line(80, 80,
                 Tr(overwrite ? (copy ? "$$$/FileOperations/Labels/Text/ContinueCopy=The one or more files "
                                        "already exists! Continue copying"
                                      : "$$$/FileOperations/Labels/Text/ContinueMove=The one or more files "
                                        "already exists! Continue moving")
                    : copy    ? "$$$/FileOperations/Labels/Text/CopyQuestion=Do you really want to copy the sequence"
                              : "$$$/FileOperations/Labels/Text/MoveQuestion=Do you really want to move the sequence"),
                 14, kBlack);
            line(80, 100, m_displayFolder + m_displayName + " " + Tr("$$$/FileOperations/Labels/QuestionMark=?"), 10,
                 kBlack);
            CKvString contains =
                Counted("$$$/FileOperations/Labels/SequenceContains=Sequence contains %d files.", files);
            if (overwrite)
                contains +=
                    "  " + CKvString::FromUInt(m_existingTargets) + " of them exist in " + m_job->GetDestination();
            line(80, 130, contains, 10, kBlack);
            break;
        }
        case EState::AskName:
            line(80, 20, Tr("$$$/FileOperations/Labels/Header/ConfirmRename=Confirm Rename"), 16, kHeaderColour);
            line(80, 80, Tr("$$$/FileOperations/Labels/Text/RenameSequence=Rename Sequence:"), 14, kBlack);
            line(80, 120, m_patternName, 16, kBlack);
            if (files > 1) line(250, 205, Tr("$$$/FileOperations/Labels/StartFrame=Start Frame:"), 14, kBlack);
            break;
        case EState::ConfirmDelete:
            line(80, 20, Tr("$$$/FileOperations/Labels/Header/ConfirmDelete=Confirm Delete"), 16, kHeaderColour);
            line(80, 80, Tr("$$$/FileOperations/Labels/Text/DeleteQuestion=Do you really want to delete the sequence"),
                 14, kBlack);
            line(80, 100, m_displayFolder + m_displayName + "?", 10, kBlack);
            line(80, 130, Counted("$$$/FileOperations/Labels/SequenceContains=Sequence contains %d files.", files), 10,
                 kBlack);
            break;
        case EState::Running:
            line(80, 20, Tr(texts.runningHeader), 16, kHeaderColour);
            line(80, 80, Tr(texts.runningText), 14, kBlack);
            line(80, 100, m_displayFolder + m_displayName, 10, kBlack);
            line(80, 115, Counted("$$$/FileOperations/Labels/Remaining=Remaining: %d files.", m_job->GetRemaining()),
                 10, kBlack);
            if (m_job->GetFailedInPass() != 0)
                line(80, 130, Counted(texts.couldNot, m_job->GetFailedInPass()), 10, kFailureColour);
            break;
        case EState::NotCompleted: {
            const auto& failures = m_job->GetFailures();
            line(80, 20, Tr("$$$/FileOperations/Labels/Header/Unsuccessful=Unsuccessful"), 16, kHeaderColour);
            line(80, 80, Tr(texts.notAll), 14, kBlack);
            line(80, 130, Counted(texts.couldNot, static_cast<std::uint32_t>(failures.size())), 10, kFailureColour);
            // Which file, and why: the first failure, and how many more.
            if (!failures.empty()) {
                CKvString first = failures.front().message;
                if (failures.size() > 1)
                    first += " (+" + CKvString::FromUInt(static_cast<std::uint32_t>(failures.size() - 1)) + ")";
                line(80, 147, font.ElideText(first.GetText(), 10, w - 100, true, true), 10, kFailureColour);
            }
            break;
        }
    }
}
