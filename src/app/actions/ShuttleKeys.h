#pragma once

#include <cstdint>

struct SKvActionContext;

/// What the J, K and L shuttle keys did with a key event.
enum class EKvShuttleKeyResult {
    NotMine,   // another key: the hotkey lookup takes it
    Handled,   // used up
    PassedOn,  // acted on, and the hotkey lookup takes it too (K)
};

/// The J, K and L keys of the viewer: K stops and holds; with K held, J and L step frames; stopped, they start
/// playing backward or forward; playing, the key of the direction speeds up by the base rate (half with Shift)
/// and the other slows down, between 1 and 3 times the base rate. The offset over the base rate lives in the
/// context, where Playback.PlayPause resets it.
class CKvShuttleKeys {
public:
    static constexpr std::uint32_t kKeyJ = 74, kKeyK = 75, kKeyL = 76;  // the host's key codes

    [[nodiscard]] EKvShuttleKeyResult Handle(SKvActionContext& context, std::uint32_t keyCode, bool pressed, bool shift,
                                             bool ctrl, bool alt);
    [[nodiscard]] bool IsHeld() const { return m_held; }

private:
    bool m_held = false;  // K is down
};
