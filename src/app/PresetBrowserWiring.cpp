#include "app/PresetBrowserWiring.h"

#include <algorithm>
#include <array>
#include <string>

#include "compositing/CompositingEngine.h"
#include "compositing/SoftwareCompositingEngine.h"
#include "composition/Composition.h"
#include "composition/CompositionSnapshot.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "grading/Grading.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ScaleSpec.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/browsers/presets/MasksBrowser.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/LookHolder.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"

CKvPresetBrowserWiring::CKvPresetBrowserWiring(CKvPlaybackEngine* engine, CKvTimelineEditor* timelineEditor,
                                               CKvGradingPanelFrame& gradingPanel)
    : m_engine(engine),
      m_timelineEditor(timelineEditor),
      m_gradingPanel(gradingPanel),
      m_looks(&gradingPanel.GetLooksBrowser()),
      m_masks(&gradingPanel.GetMasksBrowser()) {
    m_looks->SetHost(this);
    m_masks->SetHost(this);
}

CKvPresetBrowserWiring::~CKvPresetBrowserWiring() {
    // A preview of a preset ends before the preset goes; the browsers stay with their tabs, without a host.
    if (m_looks->GetSelectedIndex() >= 0) m_looks->Deselect();
    if (m_masks->GetSelectedIndex() >= 0) m_masks->Deselect();
    m_looks->SetHost(nullptr);
    m_masks->SetHost(nullptr);
}

CKvPresetBrowser* CKvPresetBrowserWiring::Fitting() const {
    if (m_gradingPanel.IsMaskEditorBusy()) return m_masks;
    if (m_gradingPanel.IsLookEditorShown()) return m_looks;
    return nullptr;
}

CKvPresetBrowser* CKvPresetBrowserWiring::Active() const {
    const CKvEventQueue* queue = m_looks->GetQueue();
    if (queue && queue->GetFocus() == m_looks) return m_looks;
    if (queue && queue->GetFocus() == m_masks) return m_masks;
    return Fitting();
}

void CKvPresetBrowserWiring::Activate() {
    CKvPresetBrowser* browser = Fitting();
    if (!browser) return;
    browser->ApplyCurrent();
    if (CKvEventQueue* queue = browser->GetQueue()) queue->SetFocus(browser);
}

bool CKvPresetBrowserWiring::RunAction(const CKvString& name) {
    const bool next = name.EqualsNoCase("User_Interface.NextPreset");
    if (name.EqualsNoCase("User_Interface.ActivatePresetBrowser")) {
        Activate();
    } else if (name.EqualsNoCase("User_Interface.DeactivatePresetBrowser")) {
        if (CKvPresetBrowser* browser = Fitting()) browser->ReleaseFocus();
    } else if (next || name.EqualsNoCase("User_Interface.PreviousPreset")) {
        CKvPresetBrowser* browser = Fitting();
        const CKvEventQueue* queue = browser ? browser->GetQueue() : nullptr;
        if (browser && (!queue || queue->GetFocus() != browser)) Activate();
        if (CKvPresetBrowser* active = Active()) {
            if (next)
                active->NextItem();
            else
                active->PreviousItem();
        }
    } else if (name.EqualsNoCase("Preset_Browser.NextItem")) {
        if (CKvPresetBrowser* browser = Active()) browser->NextItem();
    } else if (name.EqualsNoCase("Preset_Browser.PreviousItem")) {
        if (CKvPresetBrowser* browser = Active()) browser->PreviousItem();
    } else if (name.EqualsNoCase("Preset_Browser.NextTab")) {
        if (CKvPresetBrowser* browser = Active()) browser->NextTab();
    } else if (name.EqualsNoCase("Preset_Browser.PreviousTab")) {
        if (CKvPresetBrowser* browser = Active()) browser->PreviousTab();
    } else {
        return false;
    }
    return true;
}

void CKvPresetBrowserWiring::SaveCustomOrders() {
    if (m_looks->IsShown()) m_looks->SaveCustomOrder();
    if (m_masks->IsShown()) m_masks->SaveCustomOrder();
}

void CKvPresetBrowserWiring::PreviewLook(CKvGrading* look, CKvMask* mask) {
    // The timeline shows the look on the selected clip until the preview is committed (Return, another clip
    // chosen) as one undo step, or ends with the selection.
    if (!m_timelineEditor) return;
    if (look)
        m_timelineEditor->StartGradingPreview(*look, mask);
    else
        m_timelineEditor->CancelPreview(0);
    if (m_redraw) m_redraw();
}

void CKvPresetBrowserWiring::PreviewMask(CKvMask* mask) {
    if (!m_timelineEditor) return;
    if (mask)
        m_timelineEditor->StartMaskPreview(*mask);
    else
        m_timelineEditor->CancelPreview(0);
    if (m_redraw) m_redraw();
}

void CKvPresetBrowserWiring::SaveSelectedGrading() {
    // As if the selected clip were dropped on the browser that keeps what it offers: a shot or grading clip its
    // look, a mask clip its mask, named after the clip.
    CKvClipView* view = m_timelineEditor ? m_timelineEditor->GetSelectedClipView() : nullptr;
    CKvClip* clip = view ? view->GetClip() : nullptr;
    if (!clip) return;
    const bool hasLook = dynamic_cast<CKvLookHolder*>(clip) != nullptr;
    if (!hasLook && !dynamic_cast<CKvMaskHolder*>(clip)) return;
    // A shot's mask is kept rather than its look while the mask editor holds it.
    const bool look = hasLook && !m_gradingPanel.IsMaskEditorBusy();
    if (m_gradingPanel.GetCurrentTab() != (look ? EKvGradingTab::Look : EKvGradingTab::Mask))
        m_gradingPanel.ShowEditor(look ? EKvGradingTab::Look : EKvGradingTab::Mask);
    CKvPresetBrowser& browser = look ? static_cast<CKvPresetBrowser&>(*m_looks) : *m_masks;
    (void)view->SaveAsPreset(browser);
}

std::unique_ptr<CKvFrameBuffer> CKvPresetBrowserWiring::RenderThumbnail(std::int32_t width, std::int32_t height) {
    return RenderCurrentPicture(width, height, false);
}

void CKvPresetBrowserWiring::ExportLook(CKvLookPreset& look) {
    if (m_exporter) m_exporter(look.GetGrading(), look.GetPath(), RenderCurrentPicture(0, 0, true));
}

bool CKvPresetBrowserWiring::OpenEditListWithLook(const CKvString& path, const CKvLookPreset& look, bool gradingsOnly) {
    return m_timelineEditor != nullptr &&
           m_timelineEditor->OpenTimelineView(path, &look.GetGrading(), gradingsOnly, look.GetBaseName());
}

std::unique_ptr<CKvImageBuffer> CKvPresetBrowserWiring::RenderCurrentPicture(std::int32_t width, std::int32_t height,
                                                                             bool ungraded) const {
    CKvComposition* composition = m_engine ? m_engine->GetComposition() : nullptr;
    CKvPlayhead* playhead = composition ? composition->GetCurrentPlayhead() : nullptr;
    if (!playhead) return nullptr;
    const std::unique_ptr<CKvCompositionSnapshot> snapshot = playhead->TakeSnapshot(false);
    if (!snapshot) return nullptr;
    CKvString string = snapshot->GetCompositionString(true, 0, true);
    if (string.IsEmpty()) return nullptr;
    // The source alone is the term before the first operator.
    if (const int bar = string.FindChar('|'); ungraded && bar > 0) string = string.Left(bar);
    CKvScaleSpec size;
    if (width > 0 && height > 0)
        (void)size.Parse(CKvString("fit W") + CKvString::FromUInt(width) + " H" + CKvString::FromUInt(height));
    CKvSoftwareCompositingEngine engine;
    try {
        snapshot->Prepare();
        return RenderComposition(engine, string, *snapshot,
                                 CKvRenderCompositionOptions{.size = width > 0 ? &size : nullptr});
    } catch (...) {
        return nullptr;  // no picture: the preset goes without one
    }
}
