#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"
#include "ui/core/Window.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FileDialogRequest.h"
#include "ui/menus/HistoryList.h"
#include "ui/widgets/TreeControl.h"

class CKvButton;
class CKvDesktopTree;
class CKvDirectoryScanJob;
class CKvDropDown;
class CKvEditBox;
class CKvFrameSequencer;
class CKvLabel;
class CKvProgressBar;
class CKvReelSequence;
class CKvSequenceThumbControl;
class CKvSettingsSection;

/// The modal window for choosing a file to open or a name to save under: the desktop folder tree, a path box
/// with back, forward and up, the thumbnail list of the folder (filled by a background scan), a file-name box, a
/// filter drop-down and the confirm and Cancel buttons. It returns at once and answers its owner with a
/// `CKvDialogResultEvent` (code, full path, title), then deletes itself. Nothing it does waits on a folder: the
/// scan and the grouping into sequences run on their own threads and are polled by 0.5-second timers, so a hung
/// mount or a folder of many files leaves the dialog responsive. Main thread only.
class CKvFileDialog final : public CKvWindow, public IKvTreeControlListener {
public:
    static constexpr std::int32_t kWidth = 640;
    static constexpr std::int32_t kHeight = 490;
    /// Tries of the write test, and the pause between two, in seconds.
    static constexpr std::int32_t kWriteTries = 5;
    static constexpr double kWritePause = 0.25;

    CKvFileDialog(CKvWindowContainer* root, const SKvFileDialogRequest& request);
    ~CKvFileDialog() override;

    /// Installs the dialog as the toolkit's file dialog.
    static void Install();

    bool OnEvent(CKvEvent& event) override;
    /// Return, keypad Enter and Escape aimed at the dialog or a box inside it, except the path box's and an open
    /// list's.
    bool PreFilterEvent(CKvEvent& event) override;
    void SetVisible(bool visible) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    /// Keeps the dialog inside the picture area; it never moves to the stored place of the modal boxes.
    void OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) override;
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnCurrentNodeChanged(CKvTreeControl* tree) override;

    /// The path the dialog would answer now: the folder shown and the typed name with the filter's extension.
    /// Empty while the tree shows no folder (a heading such as the recent folders' is current): a name alone
    /// would be taken in the program's working folder.
    [[nodiscard]] CKvString GetFullPath() const;
    /// Asks for a new scan of the folder shown, half a second after the last request.
    void Rescan();

    [[nodiscard]] CKvDesktopTree& GetTree() const { return *m_tree; }
    [[nodiscard]] CKvEditBox& GetPathBox() const { return *m_pathBox; }
    [[nodiscard]] CKvEditBox& GetNameBox() const { return *m_nameBox; }
    [[nodiscard]] CKvButton& GetConfirmButton() const { return *m_confirm; }
    [[nodiscard]] CKvButton& GetNewFolderButton() const { return *m_newFolder; }
    [[nodiscard]] CKvDropDown& GetFilters() const { return *m_filters; }
    [[nodiscard]] CKvSequenceThumbControl& GetFileList() const { return *m_fileList; }
    [[nodiscard]] const CKvString& GetStatusText() const { return m_status; }
    [[nodiscard]] const CKvString& GetDefaultExtension() const { return m_defaultExtension; }
    /// Whether a scan or the grouping runs, or one is pending.
    [[nodiscard]] bool IsScanning() const;

private:
    enum ETimer : std::int32_t { kRescanTimer = 1, kScanTimer = 2, kSequenceTimer = 3, kWriteTimer = 4 };

    void Layout();
    [[nodiscard]] CKvRect ViewRect() const;
    void UpdateDefaultExtension();
    void UpdateConfirmButton();
    void SetStatus(const CKvString& text);
    void OnPathBoxChanged();
    void OnFilterChanged();
    void OnNewFolder(const CKvString& name);
    /// The confirm, cancel and close paths.
    void Finish(std::int32_t code);
    /// One try of the write test; true when the target can be written.
    [[nodiscard]] bool TryWrite(const CKvString& path, CKvString& why) const;
    void Answer(std::int32_t code, const CKvString& path, const CKvString& secondText);
    void ShowBox(const CKvString& title, const CKvString& text, std::int32_t buttons);
    void BecomeModal();
    void RescanStep();
    void ScanStep();
    void SequenceStep();

    CKvEventTarget* m_owner;  // not owned
    SKvFileDialogRequest m_request;
    std::unique_ptr<CKvSettingsSection> m_settings;
    std::unique_ptr<CKvLabel> m_title;
    std::unique_ptr<CKvLabel> m_statusLabel;
    std::unique_ptr<CKvButton> m_refresh;
    std::unique_ptr<CKvButton> m_newFolder;
    std::unique_ptr<CKvButton> m_back;
    std::unique_ptr<CKvButton> m_forward;
    std::unique_ptr<CKvButton> m_up;
    std::unique_ptr<CKvButton> m_go;
    std::unique_ptr<CKvButton> m_confirm;
    std::unique_ptr<CKvButton> m_cancel;
    std::unique_ptr<CKvDesktopTree> m_tree;
    std::unique_ptr<CKvEditBox> m_pathBox;
    std::unique_ptr<CKvEditBox> m_nameBox;
    std::unique_ptr<CKvDropDown> m_filters;
    std::vector<CKvString> m_filterPatterns;  // of the drop-down's items
    std::unique_ptr<CKvProgressBar> m_progress;
    std::unique_ptr<CKvSequenceThumbControl> m_fileList;
    std::unique_ptr<CKvDirectoryScanJob> m_scan;
    std::vector<const CKvReelSequence*> m_entries;  // the scan's, as the sequencer reads them while it runs
    std::unique_ptr<CKvFrameSequencer> m_sequencer;
    CKvHistoryList m_history{false};
    CKvString m_scanPatterns;
    CKvString m_filterPatternsCurrent;
    CKvString m_defaultExtension;
    CKvString m_status;
    std::int32_t m_confirmCode = 0;
    bool m_scanArmed = false;
    bool m_scanHasResults = false;
    bool m_answered = false;
    // The write test of a confirmed save: the path being proved and the tries made.
    CKvString m_writePath;
    std::int32_t m_writeTries = 0;
    /// The keys held when a box of the dialog answered: their repeats and releases belong to the box.
    std::unique_ptr<DialogBox::CKvHeldKeys> m_heldKeys;
};
