#include "media/reels/ReelSequence.h"

CKvReelSequence::CKvReelSequence(const CKvString& path) : m_path(path), m_mediaPath(path) {}

std::unique_ptr<CKvReelSequence> CKvReelSequence::Clone() const {
    auto copy = std::make_unique<CKvReelSequence>(*this);
    copy->m_mediaPath.Classify(m_path);
    return copy;
}

void CKvReelSequence::SetTimeCode(const CKvTimeCode& timeCode) {
    m_scannedTimeCode = timeCode;
    m_scannedFrames = static_cast<std::int32_t>(timeCode.ToFrames());
    m_hasScannedTimeCode = true;
}

void CKvReelSequence::SetRelativeTimeCode(const CKvTimeCode& timeCode) {
    m_relativeTimeCode = timeCode;
    m_relativeFrames = static_cast<std::int32_t>(timeCode.ToFrames());
    m_hasRelativeTimeCode = true;
}

void CKvReelSequence::SetFps(double fps) {
    // Each time code keeps its drop-frame flag: counted as non-drop, the labels of a drop-frame file would fall
    // two frames a minute out of step with the frames it counts.
    m_scannedTimeCode.SetFps(fps, m_scannedTimeCode.IsDropFrame());
    m_scannedFrames = static_cast<std::int32_t>(m_scannedTimeCode.ToFrames());
    m_relativeTimeCode.SetFps(fps, m_relativeTimeCode.IsDropFrame());
    m_relativeFrames = static_cast<std::int32_t>(m_relativeTimeCode.ToFrames());
}

void CKvReelSequence::ReverseTimeCodeFields() {
    const CKvTimeCode& old = m_scannedTimeCode;
    SetTimeCode(CKvTimeCode(old.GetFrames(), old.GetSeconds(), old.GetMinutes(), old.GetHours(), old.GetFps(),
                            old.IsDropFrame(), old.IsNegative()));
}
