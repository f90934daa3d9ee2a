#pragma once

#include <cstdint>
#include <memory>

#include "core/SharedObject.h"
#include "core/String.h"
#include "ui/core/Window.h"

class CKvAsset;
class CKvButton;
class CKvCheckButton;
class CKvEditBox;
class CKvProgressDialog;
class CKvRasterImage;
class CKvScrollBar;
class CKvSlider;
class CKvTimelineReel;
class IKvFrameCache;
class IKvSceneCutEditor;

/// The scene changes of one reel: a bar graph of the per-frame measures with each frame's threshold marked on its
/// bar and the cuts highlighted, the picture of the current frame, and controls to step between frames and cuts,
/// to mark or unmark a cut by hand, to change the sensitivity without a rescan, to rescan, and to apply the cuts
/// to the selected clip (split it, or key it). The data is the reel's asset's; the window writes its
/// ".scenechanges" file after a scan and when it closes over changes made by hand or by the sensitivity.
///
/// A scan runs on the window's own thread behind a modal progress box; the thread touches only the asset and the
/// box's progress side, and reports by posting to the window. Everything else is the main thread's.
class CKvSceneChangeWindow final : public CKvWindow {
public:
    /// Pixels per frame in the graph.
    static constexpr std::int32_t kBarPitch = 6;
    /// The answers posted by the scan thread.
    static constexpr std::int32_t kScanDone = static_cast<std::int32_t>(0xD947F2E0u);
    static constexpr std::int32_t kScanFailed = static_cast<std::int32_t>(0xF21E896Bu);

    /// Hidden until `SetReel`. `editor` (may be null) is what Split cuts; `notify` (may be null) hears the
    /// message "RescanDone" when the Close button closes the window. All three are borrowed and must outlive it.
    CKvSceneChangeWindow(CKvWindowContainer* parent, const CKvRect& rect, IKvFrameCache& cache,
                         IKvSceneCutEditor* editor, CKvEventTarget* notify);
    ~CKvSceneChangeWindow() override;
    CKvSceneChangeWindow(const CKvSceneChangeWindow&) = delete;
    CKvSceneChangeWindow& operator=(const CKvSceneChangeWindow&) = delete;

    /// Shows the reel's scene changes, modal and centred on the display's view (null clears the reel and does
    /// nothing else). A reel without a ".scenechanges" file is scanned at once.
    void SetReel(CKvTimelineReel* reel);
    [[nodiscard]] CKvTimelineReel* GetReel() const { return m_reel.Get(); }
    /// Hides the window, writing changes that the file lacks, and frees the thresholds.
    void Close();

    bool OnEvent(CKvEvent& event) override;
    /// The capture taken away ends a drag over the graph.
    void ReleaseCapture() override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    // For the tests and the layout.
    [[nodiscard]] std::uint32_t GetCurrentFrame() const { return m_current; }
    void SelectFrame(std::uint32_t index);
    [[nodiscard]] bool IsScanning() const;
    [[nodiscard]] const CKvRect& GetGraphRect() const { return m_graph; }
    [[nodiscard]] const CKvRect& GetThumbnailRect() const { return m_thumbnail; }
    [[nodiscard]] CKvButton& GetRescanButton() const { return *m_rescan; }
    [[nodiscard]] CKvButton& GetSplitButton() const { return *m_split; }
    [[nodiscard]] CKvButton& GetKeyframesButton() const { return *m_keyframes; }
    [[nodiscard]] CKvButton& GetCloseButton() const { return *m_close; }
    [[nodiscard]] CKvButton& GetResetButton() const { return *m_reset; }
    [[nodiscard]] CKvButton& GetPreviousFrameButton() const { return *m_previousFrame; }
    [[nodiscard]] CKvButton& GetNextFrameButton() const { return *m_nextFrame; }
    [[nodiscard]] CKvButton& GetPreviousCutButton() const { return *m_previousCut; }
    [[nodiscard]] CKvButton& GetNextCutButton() const { return *m_nextCut; }
    [[nodiscard]] CKvCheckButton& GetCutBox() const { return *m_cutBox; }
    [[nodiscard]] CKvEditBox& GetFrameBox() const { return *m_frameBox; }
    [[nodiscard]] CKvSlider& GetSensitivity() const { return *m_sensitivity; }
    [[nodiscard]] CKvScrollBar& GetScrollBar() const { return *m_scrollBar; }
    [[nodiscard]] CKvProgressDialog& GetProgressDialog() const { return *m_progress; }

private:
    class CScanThread;

    [[nodiscard]] CKvAsset* Asset() const;
    [[nodiscard]] std::int32_t FrameCount() const;
    void UpdateCurrentFrame();
    void StartScan();
    void OnScanFinished();
    void OnButton(const CKvButton* source);
    void OnFrameTyped(const CKvString& text);
    void OnCutToggled(bool checked);
    void OnSensitivity(double value);
    void OnResult(std::int32_t code);
    bool OnMouse(const CKvMouseEvent& mouse);
    void ShowEditedByHand(bool edited);
    void AskToRescan();
    void SplitSelectedClip();
    /// Writes the file when the data changed since it was read or written; shows why when that fails.
    void SaveChanges();
    void ShowSaveError(bool afterScan);
    void PaintGraph(CKvPaintScope& scope);
    void PaintPicture(CKvPaintScope& scope);
    /// The current frame's picture from the frame cache, fitted into the picture rect; a timer looks again while
    /// the cache has not loaded it.
    void FetchPicture();

    IKvFrameCache& m_cache;
    IKvSceneCutEditor* m_editor;  // borrowed, may be null
    CKvEventTarget* m_notify;     // borrowed, may be null
    double m_frameRate = 24.0;
    CKvRef<CKvTimelineReel> m_reel;  // held, so that an undo that replaces the timeline cannot free it under us

    // In the window's child container, which deletes them with it; the progress box lies in the root container
    // and is the window's own.
    CKvButton* m_rescan = nullptr;
    CKvButton* m_close = nullptr;
    CKvButton* m_split = nullptr;
    CKvButton* m_keyframes = nullptr;
    CKvButton* m_reset = nullptr;
    CKvCheckButton* m_cutBox = nullptr;
    CKvScrollBar* m_scrollBar = nullptr;
    CKvButton* m_previousFrame = nullptr;
    CKvButton* m_nextFrame = nullptr;
    CKvButton* m_previousCut = nullptr;
    CKvButton* m_nextCut = nullptr;
    CKvEditBox* m_frameBox = nullptr;
    CKvSlider* m_sensitivity = nullptr;
    std::unique_ptr<CKvProgressDialog> m_progress;

    CKvRect m_graph;
    CKvRect m_thumbnail;
    std::uint32_t m_current = 0;
    bool m_dragging = false;
    bool m_unsaved = false;        // cuts or sensitivity changed since the file was read or written
    bool m_saveAfterScan = false;  // the error box's Retry rescans (after a scan) or only saves again (on close)

    std::unique_ptr<CKvRasterImage> m_picture;  // the current frame's, fitted into the picture rect
    std::int32_t m_pictureFrame = -1;           // the frame m_picture shows; -1 for none

    std::unique_ptr<CScanThread> m_thread;  // declared last: stopped and joined before the rest goes
};
