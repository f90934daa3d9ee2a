#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "panels/editors/ClipEditor.h"
#include "ui/core/Window.h"

class CKvMaskEditor;
class CKvMasksBrowser;

/// The Mask tab's page: the mask editor with the masks browser under it, or beside it on a page too low for both
/// one above the other. The page stands for the editor on its tab: what the frame hands it goes to the editor.
/// Main thread only.
class CKvMaskPage final : public CKvWindow, public IKvClipEditor {
public:
    /// The mask editor's controls end this far below its top.
    static constexpr std::int32_t kEditorControlsHeight = 232;
    /// Beside the browser, the editor keeps the width that its controls need at their left-most place.
    static constexpr std::int32_t kEditorControlsWidth = 820;
    /// The browser's height under the editor: one row of thumbnails with their names.
    static constexpr std::int32_t kBrowserHeight = 184;

    struct SLayout {
        CKvRect editor;
        CKvRect browser;
    };
    /// Where the editor and the browser go on a page of `w` x `h`: the browser along the bottom when the editor
    /// keeps the height of its controls above it, else the browser right of the editor at the page's height.
    [[nodiscard]] static SLayout Layout(std::int32_t w, std::int32_t h);

    CKvMaskPage(CKvWindowContainer* parent, IKvClipEditorHost& host);
    ~CKvMaskPage() override;
    CKvMaskPage(const CKvMaskPage&) = delete;
    CKvMaskPage& operator=(const CKvMaskPage&) = delete;

    [[nodiscard]] CKvMaskEditor& GetEditor() const { return *m_editor; }
    [[nodiscard]] CKvMasksBrowser& GetBrowser() const { return *m_browser; }

    // IKvClipEditor: the mask editor's.
    [[nodiscard]] CKvWindow& GetEditorWindow() override { return *this; }
    void SetClip(CKvClip* clip) override;
    [[nodiscard]] bool IsAvailableFor(const CKvClip& clip) const override;
    [[nodiscard]] bool IsEdited() const override;
    void OnShown(bool shown) override;
    bool HandleViewerMouse(const CKvMouseEvent& event) override;
    void EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) override;
    void SetAutoKeyframe(bool on) override;
    void RecordKeyframe() override;
    void DeleteKeyframes() override;
    void DeleteAnimation() override;

    /// The editor shows and hides with the page, so that it is busy only while the page shows.
    void SetVisible(bool visible) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    CKvMaskEditor* m_editor = nullptr;     // a child
    CKvMasksBrowser* m_browser = nullptr;  // a child
};
