#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Point.h"
#include "ui/core/Event.h"

/// Turns a tablet pen's presses, moves and releases into mouse events, with flick gestures: a stroke that ends
/// more than 80 pixels away along one axis and less than 40 along the other is a flick in that direction and no
/// button at all. A press is held back until the stroke shows what it is: its release, or more than 20 moves
/// with the pen down, which make it a drag.
class CKvPenInput {
public:
    /// A mouse event to post: kind, position and the pen's pressure.
    struct SPost {
        EMouseKind kind;
        CKvPoint at;
        double pressure;
        friend bool operator==(const SPost&, const SPost&) = default;
    };

    std::vector<SPost> Press(CKvPoint at, double pressure);
    std::vector<SPost> Move(CKvPoint at, double pressure);
    std::vector<SPost> Release(CKvPoint at, double pressure);

    /// The flick of a stroke from `from` to `to`, none for a tap or a stroke that is none.
    [[nodiscard]] static std::optional<EMouseKind> Flick(CKvPoint from, CKvPoint to);
    /// Where the pen last moved (a pending press does not count).
    [[nodiscard]] CKvPoint GetLastPosition() const { return m_last; }

    /// The pen came near the tablet: the cursor is the cross until it leaves.
    void EnterProximity() { m_inProximity = true; }
    /// The pen left the tablet: the windows hear it where it last moved.
    [[nodiscard]] SPost LeaveProximity();
    [[nodiscard]] bool IsInProximity() const { return m_inProximity; }

    static constexpr std::int32_t kFlickLength = 80;
    static constexpr std::int32_t kFlickWidth = 40;
    static constexpr std::int32_t kMovesBeforeDrag = 20;

private:
    std::optional<SPost> m_pendingPress;
    std::int32_t m_movesWhilePending = 0;
    CKvPoint m_last;
    bool m_inProximity = false;
};
