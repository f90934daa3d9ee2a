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

/// The program's side of the looks browser of the Look tab and the masks browser of the Mask tab. Alt+Down gives the
/// keyboard to the browser of the shown tab (the masks browser while the mask editor holds a mask) and applies its
/// selected preset again, Alt+Up takes the keyboard back. Selecting a look or mask previews it on the selected clip
/// (Return commits the preview as one undo step), Ctrl+P saves the selected clip's grading as a look (a mask
/// clip's mask as a mask) named after the clip, and a look's Export button opens the look export. Main thread only.
class CKvPresetBrowserWiring final : public IKvPresetBrowserHost {
public:
    /// Opens the look export for a look's grading and path with the current picture (may be null).
    using LookExporter =
        std::function<void(CKvGrading& grading, const CKvString& path, std::unique_ptr<CKvImageBuffer> picture)>;

    CKvPresetBrowserWiring(CKvPlaybackEngine* engine, CKvTimelineEditor* timelineEditor,
                           CKvGradingPanelFrame& gradingPanel);
    ~CKvPresetBrowserWiring() override;
    CKvPresetBrowserWiring(const CKvPresetBrowserWiring&) = delete;
    CKvPresetBrowserWiring& operator=(const CKvPresetBrowserWiring&) = delete;

    void SetLookExporter(LookExporter exporter) { m_exporter = std::move(exporter); }
    /// Draws the picture again after a look was applied.
    void SetRedraw(std::function<void()> redraw) { m_redraw = std::move(redraw); }

    /// Runs one of the browsers' actions by its qualified name; false for a name it does not know.
    bool RunAction(const CKvString& qualifiedName);
    /// Saves the selected clip's grading as a look in the looks browser, or a mask clip's mask (or any clip's
    /// while the mask editor holds its mask) in the masks browser, as a drop of the clip there does; that
    /// browser's tab shows.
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
    /// The browser that fits the shown tab: the masks browser while the mask editor holds a mask, else the
    /// looks browser while the Look tab shows; null on the other tabs.
    [[nodiscard]] CKvPresetBrowser* Fitting() const;
    /// The browser the keys act on: the one that holds the focus, else the one that fits the tab.
    [[nodiscard]] CKvPresetBrowser* Active() const;
    /// The fitting browser takes the keyboard and applies its selected preset again (its first with none).
    void Activate();
    /// The current picture of the master playhead through `grading` (null: as it plays), fitted into `width` x
    /// `height` (0: full size); null when there is none.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> RenderCurrentPicture(std::int32_t width, std::int32_t height,
                                                                       bool ungraded) const;

    CKvPlaybackEngine* m_engine;           // borrowed
    CKvTimelineEditor* m_timelineEditor;   // borrowed
    CKvGradingPanelFrame& m_gradingPanel;  // borrowed; outlives the wiring
    CKvLooksBrowser* m_looks = nullptr;    // the Look tab's
    CKvMasksBrowser* m_masks = nullptr;    // the Mask tab's
    LookExporter m_exporter;
    std::function<void()> m_redraw;
};
