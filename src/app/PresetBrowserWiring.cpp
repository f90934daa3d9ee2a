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

namespace {

constexpr std::int32_t kBrowserWidth = 1000;
constexpr std::int32_t kBrowserHeight = 200;

/// A floating window that holds one browser.
CKvWindow* MakeHolder(CKvWindowContainer& root, const char* name, std::int32_t top) {
    auto* holder =
        new CKvWindow(&root, {20, top, 20 + kBrowserWidth, top + kBrowserHeight}, {.visible = false}, CKvString(name));
    holder->SetMovable(true);
    holder->SetCloseButtonVisible(true, false);
    return holder;
}

}  // namespace

CKvPresetBrowserWiring::CKvPresetBrowserWiring(CKvWindowContainer& root, CKvPlaybackEngine* engine,
                                               CKvTimelineEditor* timelineEditor, CKvGradingPanelFrame* gradingPanel)
    : m_engine(engine), m_timelineEditor(timelineEditor), m_gradingPanel(gradingPanel) {
    m_looksHolder = MakeHolder(root, "LooksBrowserWindow", 60);
    m_masksHolder = MakeHolder(root, "MasksBrowserWindow", 60);
    m_looks = new CKvLooksBrowser(&m_looksHolder->GetChildren(), {0, 0, kBrowserWidth, kBrowserHeight}, this);
    m_masks = new CKvMasksBrowser(&m_masksHolder->GetChildren(), {0, 0, kBrowserWidth, kBrowserHeight}, this);
    m_looks->SetVisible(true);  // each shows with its holder
    m_masks->SetVisible(true);
}

CKvPresetBrowserWiring::~CKvPresetBrowserWiring() {
    // A preview of a preset ends before the preset goes.
    if (m_looks->GetSelectedIndex() >= 0) m_looks->Deselect();
    if (m_masks->GetSelectedIndex() >= 0) m_masks->Deselect();
    delete m_looksHolder;  // and the browser in it, which keeps its order
    delete m_masksHolder;
}

CKvPresetBrowser& CKvPresetBrowserWiring::Active() const {
    const CKvEventQueue* queue = m_looks->GetQueue();
    if (queue && queue->GetFocus() == m_masks) return *m_masks;
    if (queue && queue->GetFocus() == m_looks) return *m_looks;
    if (m_masksHolder->IsVisible() && !m_looksHolder->IsVisible()) return *m_masks;
    return *m_looks;
}

void CKvPresetBrowserWiring::Show(CKvPresetBrowser& browser, bool shown) {
    const bool looks = &browser == m_looks;
    CKvWindow* holder = looks ? m_looksHolder : m_masksHolder;
    if (shown && !holder->IsVisible()) {
        // The two browsers share one place: the one that fits the tab takes the other's window where it stood.
        CKvWindow* other = looks ? m_masksHolder : m_looksHolder;
        if (other->IsVisible()) {
            holder->SetGeometry(other->GetRect(), true);
            Show(looks ? static_cast<CKvPresetBrowser&>(*m_masks) : *m_looks, false);
        }
    }
    holder->SetVisible(shown);
    // The browser reads its folder when it shows and keeps the order when it hides.
    browser.OnVisibilityChanged(shown, false);
    if (shown) {
        holder->BringToFront();
        if (CKvEventQueue* queue = browser.GetQueue()) queue->SetFocus(&browser);
    }
}

bool CKvPresetBrowserWiring::RunAction(const CKvString& name) {
    const bool maskTab = m_gradingPanel && m_gradingPanel->GetCurrentTab() == EKvGradingTab::Mask;
    CKvPresetBrowser& fitting = maskTab ? static_cast<CKvPresetBrowser&>(*m_masks) : *m_looks;
    if (name.EqualsNoCase("User_Interface.ActivatePresetBrowser")) {
        Show(fitting, true);
        fitting.ApplyCurrent();
    } else if (name.EqualsNoCase("User_Interface.DeactivatePresetBrowser")) {
        Show(*m_looks, false);
        Show(*m_masks, false);
    } else if (name.EqualsNoCase("User_Interface.NextPreset") || name.EqualsNoCase("User_Interface.PreviousPreset")) {
        Show(fitting, true);
        if (name.EqualsNoCase("User_Interface.NextPreset"))
            fitting.NextItem();
        else
            fitting.PreviousItem();
    } else if (name.EqualsNoCase("Preset_Browser.NextItem")) {
        Active().NextItem();
    } else if (name.EqualsNoCase("Preset_Browser.PreviousItem")) {
        Active().PreviousItem();
    } else if (name.EqualsNoCase("Preset_Browser.NextTab")) {
        Active().NextTab();
    } else if (name.EqualsNoCase("Preset_Browser.PreviousTab")) {
        Active().PreviousTab();
    } else {
        return false;
    }
    return true;
}

void CKvPresetBrowserWiring::SaveCustomOrders() {
    if (m_looksHolder->IsVisible()) m_looks->SaveCustomOrder();
    if (m_masksHolder->IsVisible()) m_masks->SaveCustomOrder();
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
    const bool look = dynamic_cast<CKvLookHolder*>(clip) != nullptr;
    if (!look && !dynamic_cast<CKvMaskHolder*>(clip)) return;
    if (m_gradingPanel) m_gradingPanel->ShowEditor(look ? EKvGradingTab::Look : EKvGradingTab::Mask);
    CKvPresetBrowser& browser = look ? static_cast<CKvPresetBrowser&>(*m_looks) : *m_masks;
    Show(browser, true);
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
