#include "app/PlayerStatus.h"

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "imaging/FrameBuffer.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"

CKvStatusReadings CKvPlayerStatus::ReadStatus() {
    CKvStatusReadings readings;
    readings.clockRate = m_engine.GetPlaybackRate();
    readings.playState = std::int32_t(m_engine.GetState());
    readings.skippedFrames = m_engine.GetFramesSkipped() > 0;
    readings.framesReady = m_framesReady;
    if (m_display == nullptr) return readings;
    readings.frameRate = m_display->GetPictureRate();
    if (m_display->IsSideBySide()) readings.split = EStatusSplit::SideBySide;
    if (m_display->IsOverUnder()) readings.split = EStatusSplit::AboveBelow;
    // The picture of the view that shows the current playhead.
    const CKvComposition* composition = m_engine.GetComposition();
    const CKvScreenLayout* layout = m_display->GetScreenLayout();
    if (composition == nullptr || layout == nullptr) return readings;
    const std::int32_t cell = layout->FindCell(composition->IndexOfPlayhead(composition->GetCurrentPlayhead()));
    if (cell < 0 || std::uint32_t(cell) >= m_display->GetViewCount()) return readings;
    const CKvDisplayBlitter::View& view = m_display->GetView(std::uint32_t(cell));
    if (view.image == nullptr || m_display->IsPlaceholder(view.image)) return readings;
    readings.hasPicture = true;
    readings.pictureWidth = std::int32_t(view.image->GetWidth());
    readings.pictureHeight = std::int32_t(view.image->GetHeight());
    return readings;
}
