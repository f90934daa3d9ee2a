#include "panels/editors/MaskPage.h"

#include <algorithm>

#include "panels/browsers/presets/MasksBrowser.h"
#include "panels/editors/MaskEditor.h"
#include "panels/editors/SunkenFrame.h"

CKvMaskPage::SLayout CKvMaskPage::Layout(std::int32_t w, std::int32_t h) {
    const std::int32_t editorBottom = h - kBrowserHeight - 17;
    if (editorBottom - 9 >= kEditorControlsHeight)
        return {.editor = {9, 9, std::max(10, w - 10), editorBottom},
                .browser = {8, h - kBrowserHeight - 8, std::max(9, w - 8), h - 8}};
    // Too low for both: the controls keep their height at the left, the looks of the folder fill the rest.
    const std::int32_t bottom = std::max(10, h - 8);
    const std::int32_t editorRight = std::clamp(kEditorControlsWidth, 10, std::max(10, w - 10));
    return {.editor = {9, 9, editorRight, bottom},
            .browser = {editorRight + 8, 9, std::max(editorRight + 9, w - 8), bottom}};
}

CKvMaskPage::CKvMaskPage(CKvWindowContainer* parent, IKvClipEditorHost& host)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = true, .noSurface = false}, CKvString("MaskPage")) {
    SetBackground(0xFF1C1C1Cu);
    m_editor = new CKvMaskEditor(&GetChildren(), host);
    // The program's preset host (previews, thumbnails) is given when the program wires its browsers.
    m_browser = new CKvMasksBrowser(&GetChildren(), {0, 0, 1, 1}, nullptr);
    m_browser->SetVisible(true);
}

CKvMaskPage::~CKvMaskPage() {
    // The editor goes first: it lets go of the viewer's overlay and stops its tracking while the page stands.
    delete m_editor;
    delete m_browser;
}

void CKvMaskPage::SetClip(CKvClip* clip) {
    m_editor->SetClip(clip);
}

bool CKvMaskPage::IsAvailableFor(const CKvClip& clip) const {
    return m_editor->IsAvailableFor(clip);
}

bool CKvMaskPage::IsEdited() const {
    return m_editor->IsEdited();
}

void CKvMaskPage::OnShown(bool shown) {
    m_editor->OnShown(shown);
}

bool CKvMaskPage::HandleViewerMouse(const CKvMouseEvent& event) {
    return m_editor->HandleViewerMouse(event);
}

void CKvMaskPage::EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) {
    m_editor->EditFromControlPanel(operation, x, y, flag);
}

void CKvMaskPage::SetAutoKeyframe(bool on) {
    m_editor->SetAutoKeyframe(on);
}

void CKvMaskPage::RecordKeyframe() {
    m_editor->RecordKeyframe();
}

void CKvMaskPage::DeleteKeyframes() {
    m_editor->DeleteKeyframes();
}

void CKvMaskPage::DeleteAnimation() {
    m_editor->DeleteAnimation();
}

void CKvMaskPage::SetVisible(bool visible) {
    m_editor->SetVisible(visible);
    CKvWindow::SetVisible(visible);
}

void CKvMaskPage::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const SLayout layout = Layout(Width(), Height());
    m_editor->SetGeometry(layout.editor, true);
    m_browser->SetGeometry(layout.browser, true);
    Invalidate();
}

void CKvMaskPage::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    // A sunken frame around the editor.
    const CKvRect& e = m_editor->GetRect();
    DrawSunkenFrame(scope, {e.left - 1, e.top - 2, e.right + 1, e.bottom + 1});
}
