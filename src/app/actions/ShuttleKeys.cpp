#include "app/actions/ShuttleKeys.h"

#include <algorithm>

#include "app/actions/ActionContext.h"
#include "playback/PlaybackEngine.h"

namespace {

// The offset over the base rate stays within 0 to 48 frames per second.
constexpr double kMaxOffset = 48;

}  // namespace

EKvShuttleKeyResult CKvShuttleKeys::Handle(SKvActionContext& context, std::uint32_t keyCode, bool pressed, bool shift,
                                           bool ctrl, bool alt) {
    CKvPlaybackEngine* engine = context.engine;
    if (keyCode == kKeyK) {
        if (engine == nullptr) return EKvShuttleKeyResult::Handled;
        if (pressed) {
            engine->Stop();
            m_held = true;
            context.shuttleKeyRateOffset = 0;
            engine->SetPlaybackRate(engine->GetBaseFrameRate());
        } else {
            m_held = false;
        }
        return EKvShuttleKeyResult::PassedOn;
    }
    if (keyCode == kKeyL && (alt || ctrl)) return EKvShuttleKeyResult::NotMine;
    if (keyCode != kKeyJ && keyCode != kKeyL) return EKvShuttleKeyResult::NotMine;
    if (!pressed || engine == nullptr) return EKvShuttleKeyResult::Handled;

    const bool forwardKey = keyCode == kKeyL;
    const double base = engine->GetBaseFrameRate();
    const double step = shift ? base / 2 : base;
    const EPlaybackState state = engine->GetState();
    if (m_held) {
        forwardKey ? engine->StepForward() : engine->StepBackward();
    } else if (state == EPlaybackState::Stopped) {
        forwardKey ? engine->PlayForward() : engine->PlayBackward();
    } else if (state == EPlaybackState::PlayingForward || state == EPlaybackState::PlayingBackward) {
        const bool accelerate = forwardKey == (state == EPlaybackState::PlayingForward);
        if (!accelerate && context.shuttleKeyRateOffset == 0) {
            engine->Stop();
            return EKvShuttleKeyResult::Handled;
        }
        double& offset = context.shuttleKeyRateOffset;
        offset = std::clamp(offset + (accelerate ? step : -step), 0.0, kMaxOffset);
        const double rate = std::clamp(base + offset, base, 3 * base);
        if (rate != engine->GetPlaybackRate()) engine->SetPlaybackRate(rate);
    }
    return EKvShuttleKeyResult::Handled;
}
