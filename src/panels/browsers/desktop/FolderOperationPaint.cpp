#include "core/Dictionary.h"
#include "core/Path.h"
#include "panels/browsers/desktop/FolderNames.h"
#include "panels/browsers/desktop/FolderOperation.h"
#include "panels/browsers/dialogs/FileJobBackdrop.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kHeadingColour = 0xFF00D2FFu;
constexpr std::uint32_t kTextColour = 0xFF000000u;
constexpr std::uint32_t kFailureColour = 0xFF30307Du;

/// One of three literals by the kind of the operation.
const char* ByKind(EFolderOperationKind kind, const char* del, const char* copy, const char* move) {
    return kind == EFolderOperationKind::Delete ? del : kind == EFolderOperationKind::Copy ? copy : move;
}

CKvString Counts(const char* literal, std::uint32_t files, std::uint32_t folders) {
    CKvString text;
    text.Format(Tr(literal).GetText(), static_cast<int>(files), static_cast<int>(folders));
    return text;
}

}  // namespace

void CKvFolderOperation::PlaceChildren() {
    const std::int32_t W = Width();
    const std::int32_t H = Height();
    m_cancel->SetGeometry({W - 90, H - 41, W - 20, H - 20}, true);
    const bool working = m_state == EState::Counting || m_state == EState::Working;
    m_confirm->SetVisible(m_state == EState::Confirming);
    m_retry->SetVisible(m_state == EState::Failed);
    m_cancel->SetVisible(m_state != EState::Idle);
    m_progress->SetVisible(working);
    if (working) m_progress->SetGeometry({80, 170, W - 20, 185}, true);
    if (m_state == EState::Confirming) m_confirm->SetGeometry({80, 170, 220, 191}, true);
    if (m_state == EState::Failed) m_retry->SetGeometry({80, 170, 295, 191}, true);
}

void CKvFolderOperation::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    const std::int32_t W = Width();
    const std::int32_t H = Height();
    PaintFileJobBackdrop(scope, W, H);
    if (m_state == EState::Idle) return;

    CKvFont& font = WidgetText::Font();
    const auto text = [&](const CKvString& line, std::int32_t y, float size, std::uint32_t colour) {
        scope.DrawText(line.GetText(), {80, y}, font, size, colour);
    };
    const CKvString name = FolderDisplayName(m_source);
    const std::uint32_t files = GetFilesRemaining();
    const std::uint32_t folders = GetFoldersRemaining();
    const CKvString failed =
        Counts(ByKind(m_kind, "$$$/FolderOperations/Labels/FailedDelete=Could not delete %d files and %d subfolders.",
                      "$$$/FolderOperations/Labels/FailedCopy=Could not copy %d files and %d subfolders.",
                      "$$$/FolderOperations/Labels/FailedMove=Could not move %d files and %d subfolders."),
               GetFailedFiles(), GetFailedFolders());
    switch (m_state) {
        case EState::Counting:
            text(Tr(ByKind(m_kind, "$$$/FolderOperations/Labels/PreparingToDelete=Preparing to Delete Folder",
                           "$$$/FolderOperations/Labels/PreparingToCopy=Preparing to Copy Folder",
                           "$$$/FolderOperations/Labels/PreparingToMove=Preparing to Move Folder")),
                 20, 16.0f, kHeadingColour);
            text(Tr("$$$/FolderOperations/Labels/Folder=Folder: ") + name, 80, 14.0f, kTextColour);
            text(Tr(ByKind(
                     m_kind,
                     "$$$/FolderOperations/Labels/DeterminingToDelete=Determining the files and folders to be deleted.",
                     "$$$/FolderOperations/Labels/DeterminingToCopy=Determining the files and folders to be copied.",
                     "$$$/FolderOperations/Labels/DeterminingToMove=Determining the files and folders to be moved.")),
                 120, 10.0f, kTextColour);
            text(Counts("$$$/FolderOperations/Labels/FoundFiles=Found %d files in %d subfolders.", files, folders), 140,
                 10.0f, kTextColour);
            break;
        case EState::Confirming: {
            const bool overwrite = m_kind != EFolderOperationKind::Delete && m_targetExists;
            const char* heading =
                m_kind == EFolderOperationKind::Delete
                    ? "$$$/FolderOperations/Labels/ConfirmDeleteHeader=Confirm Deletion"
                : overwrite
                    ? ByKind(m_kind, "", "$$$/FolderOperations/Labels/ConfirmCopyOverwriteHeader=Confirm Overwrite",
                             "$$$/FolderOperations/Labels/ConfirmMoveOverwriteHeader=Confirm Overwrite")
                    : ByKind(m_kind, "", "$$$/FolderOperations/Labels/ConfirmCopyHeader=Confirm Copy",
                             "$$$/FolderOperations/Labels/ConfirmMoveHeader=Confirm Move");
            const char* question =
                m_kind == EFolderOperationKind::Delete
                    ? "$$$/FolderOperations/Labels/ConfirmDeleteText=Do you really want to delete the folder"
                : overwrite
                    ? ByKind(m_kind, "",
                             "$$$/FolderOperations/Labels/ConfirmCopyOverwriteText=The folder already exists! Continue "
                             "copying the folder",
                             "$$$/FolderOperations/Labels/ConfirmMoveOverwriteText=The folder already exists! Continue "
                             "moving the folder")
                    : ByKind(m_kind, "",
                             "$$$/FolderOperations/Labels/ConfirmCopyText=Do you really want to copy the folder",
                             "$$$/FolderOperations/Labels/ConfirmMoveText=Do you really want to move the folder");
            text(Tr(heading), 20, 16.0f, kHeadingColour);
            text(Tr(question), 80, 14.0f, kTextColour);
            text(name + " " + Tr("$$$/FolderOperations/Labels/QuestionMark=?"), 100, 14.0f, kTextColour);
            text(Counts("$$$/FolderOperations/Labels/FolderContains=Folder contains %d files in %d subfolders.", files,
                        folders),
                 130, 10.0f, kTextColour);
            break;
        }
        case EState::Working:
            text(Tr(ByKind(m_kind, "$$$/FolderOperations/Labels/DeletingHeader=Deleting Folder",
                           "$$$/FolderOperations/Labels/CopyingHeader=Copying Folder",
                           "$$$/FolderOperations/Labels/MovingHeader=Moving Folder")),
                 20, 16.0f, kHeadingColour);
            text(Tr(ByKind(m_kind, "$$$/FolderOperations/Labels/DeletingText=Deleting: ",
                           "$$$/FolderOperations/Labels/CopyingText=Copying: ",
                           "$$$/FolderOperations/Labels/MovingText=Moving: ")) +
                     name,
                 80, 14.0f, kTextColour);
            text(Counts("$$$/FolderOperations/Labels/Remaining=Remaining: %d files and %d subfolders.", files, folders),
                 115, 10.0f, kTextColour);
            if (GetFailedFiles() != 0 || GetFailedFolders() != 0) text(failed, 130, 10.0f, kFailureColour);
            break;
        case EState::Failed: {
            text(Tr("$$$/FolderOperations/Labels/Unsuccessful=Unsuccessful"), 20, 16.0f, kHeadingColour);
            text(Tr(ByKind(m_kind, "$$$/FolderOperations/Labels/StateDeleted=Not all files or folder could be deleted",
                           "$$$/FolderOperations/Labels/StateCopied=Not all files or folder could be copied",
                           "$$$/FolderOperations/Labels/StateMoved=Not all files or folder could be moved")),
                 80, 14.0f, kTextColour);
            // Which files failed, and why: the first few.
            CKvString reasons = GetFailureText();
            std::int32_t y = 100;
            CKvString line;
            while (reasons.NextToken(CKvString("\n"), line) && y < 130) {
                text(line, y, 10.0f, kFailureColour);
                y += 14;
            }
            text(failed, 140, 10.0f, kFailureColour);
            break;
        }
        case EState::Idle:
            break;
    }
}
