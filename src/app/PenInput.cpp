#include "app/PenInput.h"

#include <cstdlib>

std::optional<EMouseKind> CKvPenInput::Flick(CKvPoint from, CKvPoint to) {
    const std::int32_t dx = to.x - from.x;
    const std::int32_t dy = to.y - from.y;
    if (std::abs(dx) > kFlickLength && std::abs(dy) < kFlickWidth)
        return dx > 0 ? EMouseKind::FlickRight : EMouseKind::FlickLeft;
    if (std::abs(dy) > kFlickLength && std::abs(dx) < kFlickWidth)
        return dy > 0 ? EMouseKind::FlickDown : EMouseKind::FlickUp;
    return std::nullopt;
}

std::vector<CKvPenInput::SPost> CKvPenInput::Press(CKvPoint at, double pressure) {
    m_pendingPress = SPost{EMouseKind::LeftPress, at, pressure};
    m_movesWhilePending = 0;
    return {};
}

std::vector<CKvPenInput::SPost> CKvPenInput::Move(CKvPoint at, double pressure) {
    if (m_pendingPress) {
        if (++m_movesWhilePending <= kMovesBeforeDrag) return {};
        const SPost press = *m_pendingPress;
        m_pendingPress.reset();
        return {press};
    }
    m_last = at;
    return {SPost{EMouseKind::Move, at, pressure}};
}

std::vector<CKvPenInput::SPost> CKvPenInput::Release(CKvPoint at, double pressure) {
    std::vector<SPost> posts;
    if (m_pendingPress) {
        const SPost press = *m_pendingPress;
        m_pendingPress.reset();
        if (const std::optional<EMouseKind> flick = Flick(press.at, at)) return {SPost{*flick, at, pressure}};
        posts.push_back(press);
    }
    posts.push_back(SPost{EMouseKind::LeftRelease, at, pressure});
    return posts;
}

CKvPenInput::SPost CKvPenInput::LeaveProximity() {
    m_inProximity = false;
    return SPost{EMouseKind::ProximityLeave, m_last, 0.0};
}
