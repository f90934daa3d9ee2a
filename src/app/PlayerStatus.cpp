#include "app/PlayerStatus.h"

#include "compositing/CompositingEngine.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"

CKvStatusReadings CKvPlayerStatus::ReadStatus() {
    CKvStatusReadings readings;
    // The rate the player is set to, playing or not; the clock's rate beside it follows the shuttle and the rate
    // keys. What the display happened to redraw (a slider dragged while paused) is neither.
    readings.frameRate = m_engine.GetBaseFrameRate();
    readings.clockRate = m_engine.GetPlaybackRate();
    readings.playState = std::int32_t(m_engine.GetState());
    readings.skippedFrames = m_engine.GetFramesSkipped() > 0;
    readings.framesReady = m_framesReady;
    if (m_display == nullptr) return readings;
    if (m_display->IsSideBySide()) readings.split = EStatusSplit::SideBySide;
    if (m_display->IsOverUnder()) readings.split = EStatusSplit::AboveBelow;
    // The picture of the view that shows the current playhead.
    const CKvComposition* composition = m_engine.GetComposition();
    const CKvScreenLayout* layout = m_display->GetScreenLayout();
    if (composition == nullptr || layout == nullptr) return readings;
    const std::int32_t cell = layout->FindCell(composition->IndexOfPlayhead(composition->GetCurrentPlayhead()));
    if (cell < 0 || std::uint32_t(cell) >= m_display->GetViewCount()) return readings;
    // A gap or a solid colour shows a one-pixel stand-in, which the display fits as a full picture.
    const CKvSize size = m_display->GetViewImageSize(std::uint32_t(cell));
    if (size.width <= 0 || size.height <= 0) return readings;
    readings.hasPicture = true;
    readings.pictureWidth = size.width;
    readings.pictureHeight = size.height;
    return readings;
}

void CKvPlayerStatus::ReportDisplayUsage() {
    if (!m_usageReport || m_display == nullptr) return;
    // The engine is made by the display's first picture; the status bar never makes one.
    IKvCompositingEngine* compositing = m_display->PeekCompositingEngine();
    const std::uint32_t passes = compositing != nullptr ? compositing->TakePassCount() : 0;
    m_usageReport(passes, m_display->GetMemoryUsage());
}
