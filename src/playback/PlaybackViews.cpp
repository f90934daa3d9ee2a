// Stereo views, screen layouts, readout, fades and the view switches.

#include <algorithm>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "imaging/FrameBuffer.h"
#include "playback/PlaybackEngine.h"

namespace {

/// The display stereo mode of each eye view (normal and side by side keep the saved one).
std::uint32_t DisplayModeOfView(std::int32_t viewMode) {
    switch (viewMode) {
        case 2:
            return 8;  // difference matte
        case 3:
            return 6;  // blend
        case 4:
            return 12;  // left eye only
        case 5:
            return 13;  // right eye only
        default:
            return 0;
    }
}

}  // namespace

void CKvPlaybackEngine::SetEyeMode(std::int32_t mode) {
    if (m_viewMode == mode) return;
    SetSideBySideLayout(false);
    if (m_viewMode == 0 || m_viewMode == 1) m_savedDisplayStereoMode = m_display.GetStereoMode();
    (void)m_display.SetStereoMode(DisplayModeOfView(mode));
    m_viewMode = mode;
    m_dirty = true;
}

void CKvPlaybackEngine::SetStereoDifferenceMatte() {
    SetEyeMode(2);
}
void CKvPlaybackEngine::SetStereoBlend() {
    SetEyeMode(3);
}
void CKvPlaybackEngine::SetStereoLeftEyeOnly() {
    SetEyeMode(4);
}
void CKvPlaybackEngine::SetStereoRightEyeOnly() {
    SetEyeMode(5);
}

void CKvPlaybackEngine::SetStereoModeNormal() {
    SetSideBySideLayout(false);
    if (m_display.GetStereoMode() != m_savedDisplayStereoMode) (void)m_display.SetStereoMode(m_savedDisplayStereoMode);
    m_dirty = true;
    m_viewMode = 0;
}

void CKvPlaybackEngine::SetStereoSideBySide() {
    SetSideBySideLayout(true);
    if (m_display.GetStereoMode() != m_savedDisplayStereoMode) (void)m_display.SetStereoMode(m_savedDisplayStereoMode);
    m_dirty = true;
    m_viewMode = 1;
}

void CKvPlaybackEngine::SetStereoViewMode(std::int32_t mode) {
    switch (mode) {
        case 0:
            SetStereoModeNormal();
            break;
        case 1:
            SetStereoSideBySide();
            break;
        case 2:
            SetStereoDifferenceMatte();
            break;
        case 3:
            SetStereoBlend();
            break;
        case 4:
            SetStereoLeftEyeOnly();
            break;
        case 5:
            SetStereoRightEyeOnly();
            break;
        default:
            break;
    }
}

void CKvPlaybackEngine::ToggleSideBySide() {
    if (m_viewMode != 1) {
        m_rememberedViewMode = m_viewMode;
        SetStereoSideBySide();
    } else {
        SetStereoViewMode(m_rememberedViewMode);
    }
}

bool CKvPlaybackEngine::SetDisplayStereoMode(std::uint32_t mode) {
    // In the normal view the display takes the mode at once, and it is also the mode that the normal view and side
    // by side come back to.
    if (m_viewMode == 0) {
        if (!m_display.SetStereoMode(mode)) return false;
        m_savedDisplayStereoMode = mode;
        return true;
    }
    if (mode == m_savedDisplayStereoMode) return true;
    if (mode == 2 && !m_display.HasQuadBufferStereo()) return false;
    m_savedDisplayStereoMode = mode;
    return true;
}

void CKvPlaybackEngine::SetSideBySideLayout(bool on) {
    if (on == m_sideBySideInUse) return;
    m_sideBySideInUse = on;
    m_display.SetStereoForced(on);
    ApplyScreenLayout();
    if (!on) {
        m_viewZoom = m_savedViewZoom;
        m_viewPan = m_savedViewPan;
        m_display.ResetZoom();
        return;
    }
    // The zoom that fits both eyes side by side into the display area.
    m_savedViewZoom = m_viewZoom;
    m_savedViewPan = m_viewPan;
    CKvPlayhead* current = m_composition->GetCurrentPlayhead();
    if (!current) return;
    double widths[2] = {};
    double heights[2] = {};
    for (int eye = 0; eye < 2; ++eye) {
        CKvFrameBuffer* image = current->GetInputImage(current->GetCompositionString(false, eye, true));
        if (!image) return;
        widths[eye] = image->GetDisplayWidth();
        heights[eye] = image->GetDisplayHeight();
        const CKvString size = image->GetMetadata().GetString(CKvString("Internal.RenderSize"));
        if (size.EqualsNoCase("halfw")) widths[eye] /= 2;
        if (size.EqualsNoCase("halfh")) heights[eye] /= 2;
    }
    const CKvRect area = m_display.GetDisplayArea();
    const double zoomV = (area.bottom - area.top) / std::max(heights[0], heights[1]);
    const double zoomH = (area.right - area.left) / (widths[0] + widths[1]);
    const double zoom = std::min(zoomV, zoomH);
    if (zoom < m_viewZoom) {
        m_viewZoom = zoom;
        m_viewPan = 0;
        m_display.ResetZoom();
    }
}

void CKvPlaybackEngine::ApplyScreenLayout() {
    CKvScreenLayout& layout = GetActiveLayout();
    const std::int32_t current =
        m_composition ? m_composition->IndexOfPlayhead(m_composition->GetCurrentPlayhead()) : -1;
    if (m_sideBySideInUse) {
        m_sideBySideLayout.SetCellPlayhead(0, std::max(current, 0));
        m_sideBySideLayout.SetCellPlayhead(1, std::max(current, 0));
    } else if (m_composition) {
        layout.SetPlayheadCount(m_composition->GetPlayheadCount(), IsStillRequested() || m_stillShown != nullptr);
        layout.SetMasterPlayhead(current);
    }
    ShowScreenLayout();
}

void CKvPlaybackEngine::ShowScreenLayout() {
    CKvScreenLayout& layout = GetActiveLayout();
    m_display.SetLayout(&layout);
    m_display.SetChannelMatching(layout.GetMatchChannels() && layout.GetDynamicZoom() == 0);
    m_display.SetDynamicZoom(layout.GetDynamicZoom());
    if (layout.GetDynamicZoom() == 0) m_display.ResetZoom();
    InvalidateViewWindow();
    m_dirty = true;
}

void CKvPlaybackEngine::SetScreenLayout(std::unique_ptr<CKvScreenLayout> layout) {
    if (!layout || layout.get() == m_layouts[m_layoutIndex].get()) return;
    m_layouts[m_layoutIndex] = std::move(layout);
    ApplyScreenLayout();
}

void CKvPlaybackEngine::ReplaceLayouts(std::unique_ptr<CKvScreenLayout> current,
                                       std::unique_ptr<CKvScreenLayout> alternate) {
    if (current) m_layouts[m_layoutIndex] = std::move(current);
    if (alternate) m_layouts[1 - m_layoutIndex] = std::move(alternate);
    ApplyScreenLayout();
}

void CKvPlaybackEngine::CycleScreenLayouts() {
    m_layoutIndex = 1 - m_layoutIndex;
    ApplyScreenLayout();
}

void CKvPlaybackEngine::SetOutputFit(std::int32_t width, std::int32_t height) {
    m_framing->enabled = true;
    m_framing->fit = CKvFraming::EFit::Inside;
    m_framing->outputSize.SetWidth(width, false);
    m_framing->outputSize.SetHeight(height, false);
}

void CKvPlaybackEngine::SetViewZoom(double zoom, std::int64_t pan) {
    m_viewZoom = zoom;
    m_viewPan = pan;
    m_dirty = true;
}

void CKvPlaybackEngine::ToggleMirrorHorizontal() {
    m_mirrorHorizontal = !m_mirrorHorizontal;
    m_dirty = true;
}

void CKvPlaybackEngine::ToggleMirrorVertical() {
    m_mirrorVertical = !m_mirrorVertical;
    m_dirty = true;
}

namespace {

void SetSwitch(bool& member, bool on, CKvComposition& composition, CKvMutex& mutex, bool& dirty) {
    if (member == on) return;
    member = on;
    CKvMutexLock lock(&mutex);
    composition.InvalidatePlayheads();
    dirty = true;
}

}  // namespace

void CKvPlaybackEngine::SetGradingEnabled(bool on) {
    SetSwitch(m_gradingEnabled, on, *m_composition, m_positionMutex, m_dirty);
}

void CKvPlaybackEngine::SetGradingPanelEnabled(bool on) {
    SetSwitch(m_gradingPanelEnabled, on, *m_composition, m_positionMutex, m_dirty);
}

void CKvPlaybackEngine::SetStereoGeometryEnabled(bool on) {
    SetSwitch(m_stereoGeometryEnabled, on, *m_composition, m_positionMutex, m_dirty);
}

bool CKvPlaybackEngine::ReadoutDue() const {
    if (!m_readoutActive[0] && !m_readoutActive[1]) return false;
    switch (m_histogramMode) {
        case 0:
            return true;
        case 1:
            return m_state == EPlaybackState::Stopped;
        default:
            return m_readoutRequested;
    }
}

void CKvPlaybackEngine::SetHistogramUpdateMode(std::uint32_t mode) {
    mode = std::min<std::uint32_t>(mode, 2);
    if (mode == m_histogramMode) return;
    m_histogramMode = mode;
    m_display.SetReadout(mode == 2 ? m_readoutRequested : m_readoutActive[0] || m_readoutActive[1]);
    if (ReadoutDue()) m_dirty = true;
}

void CKvPlaybackEngine::SetReadoutActive(int client, bool active) {
    if (client < 0 || client > 1 || m_readoutActive[client] == active) return;
    m_readoutActive[client] = active;
    // The playhead adds its readout term only while one is due; the display takes it while any scope listens.
    if (m_histogramMode != 2) m_display.SetReadout(m_readoutActive[0] || m_readoutActive[1]);
    if (ReadoutDue()) m_dirty = true;
}

void CKvPlaybackEngine::SetReadoutRequest(bool on) {
    on = on && m_state == EPlaybackState::Stopped;
    if (on == m_readoutRequested) return;
    m_readoutRequested = on;
    if (on) {
        m_display.SetReadout(true);
        if (ReadoutDue()) m_dirty = true;
    } else if (m_histogramMode == 2) {
        m_display.SetReadout(false);
    }
}

void CKvPlaybackEngine::ReadoutConsumed() {
    if (m_histogramMode == 2) m_display.SetReadout(false);
}

void CKvPlaybackEngine::StartFade(double durationMs, bool out) {
    m_fadeRate = durationMs >= 1 ? static_cast<float>(1000.0 / durationMs) : 1000.0f;
    if (!out) m_fadeRate = -m_fadeRate;
    m_fadeClock = Now();
    m_dirty = true;
}
