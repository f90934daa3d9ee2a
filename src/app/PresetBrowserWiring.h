#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/String.h"
#include "panels/browsers/presets/PresetBrowser.h"

class CKvGradingPanelFrame;
class CKvImageBuffer;
class CKvLooksBrowser;
class CKvMasksBrowser;
class CKvPlaybackEngine;
class CKvTimelineEditor;
class CKvWindow;
class CKvWindowContainer;

/// The looks and masks browsers in the program: each in a small floating window over the picture, shown by
/// Alt+Down (the one that fits the grading panel's tab, in the place of the other) and hidden by Alt+Up. Selecting a
/// look or mask previews it on the selected clip (Return commits the preview as one undo step), Ctrl+P saves the
/// selected clip's grading as a look (a mask clip's mask as a mask) named after the clip, and a look's Export button
/// opens the look export. Main thread only.
class CKvPresetBrowserWiring final : public IKvPresetBrowserHost {
public:
    /// Opens the look export for a look's grading and path with the current picture (may be null).
    using LookExporter =
        std::function<void(CKvGrading& grading, const CKvString& path, std::unique_ptr<CKvImageBuffer> picture)>;

    CKvPresetBrowserWiring(CKvWindowContainer& root, CKvPlaybackEngine* engine, CKvTimelineEditor* timelineEditor,
                           CKvGradingPanelFrame* gradingPanel);
    ~CKvPresetBrowserWiring() override;
    CKvPresetBrowserWiring(const CKvPresetBrowserWiring&) = delete;
    CKvPresetBrowserWiring& operator=(const CKvPresetBrowserWiring&) = delete;

    void SetLookExporter(LookExporter exporter) { m_exporter = std::move(exporter); }
    /// Draws the picture again after a look was applied.
    void SetRedraw(std::function<void()> redraw) { m_redraw = std::move(redraw); }

    /// Runs one of the browsers' actions by its qualified name; false for a name it does not know.
    bool RunAction(const CKvString& qualifiedName);
    /// Saves the selected clip's grading as a look in the looks browser, or a mask clip's mask in the masks
    /// browser, as a drop of the clip there does; that browser shows.
    void SaveSelectedGrading();
    /// The autosave's moment: the shown browsers keep their order.
    void SaveCustomOrders();

    [[nodiscard]] CKvLooksBrowser& GetLooksBrowser() const { return *m_looks; }
    [[nodiscard]] CKvMasksBrowser& GetMasksBrowser() const { return *m_masks; }

    // IKvPresetBrowserHost
    void PreviewLook(CKvGrading* grading, CKvMask* mask) override;
    void PreviewMask(CKvMask* mask) override;
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> RenderThumbnail(std::int32_t width, std::int32_t height) override;
    [[nodiscard]] bool CanExportLook() const override { return m_exporter != nullptr; }
    void ExportLook(CKvLookPreset& look) override;
    bool OpenEditListWithLook(const CKvString& path, const CKvLookPreset& look, bool gradingsOnly) override;

private:
    /// The browser the keys act on: the one that holds the focus, else the shown one, else the looks browser.
    [[nodiscard]] CKvPresetBrowser& Active() const;
    void Show(CKvPresetBrowser& browser, bool shown);
    /// The current picture of the master playhead through `grading` (null: as it plays), fitted into `width` x
    /// `height` (0: full size); null when there is none.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> RenderCurrentPicture(std::int32_t width, std::int32_t height,
                                                                       bool ungraded) const;

    CKvPlaybackEngine* m_engine;           // borrowed
    CKvTimelineEditor* m_timelineEditor;   // borrowed
    CKvGradingPanelFrame* m_gradingPanel;  // borrowed
    CKvWindow* m_looksHolder = nullptr;    // the root container's
    CKvWindow* m_masksHolder = nullptr;    // the root container's
    CKvLooksBrowser* m_looks = nullptr;    // in its holder
    CKvMasksBrowser* m_masks = nullptr;    // in its holder
    LookExporter m_exporter;
    std::function<void()> m_redraw;
};
