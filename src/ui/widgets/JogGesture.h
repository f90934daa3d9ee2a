#pragma once

#include <cstdint>

#include "core/Point.h"

/// Turns a pointer circling around any point of the screen into a turning angle, like a jog wheel drawn in the
/// air. The centre is estimated from three positions at least 10 pixels apart and estimated again when the motion
/// leaves the circle; the angle swept around it accumulates in degrees (positive clockwise on the screen, whose y
/// grows downwards). The owner feeds every pointer position and takes whole steps once per tick. A plain value.
class CKvJogGesture {
public:
    /// `stepDegrees`: the angle of one step. `secondParameter` is kept for the owner and not used here.
    CKvJogGesture(double stepDegrees, double secondParameter);

    /// Forgets the circle and every angle.
    void Reset();
    void ResetTotal() { m_total = 0; }
    /// One pointer position, in screen pixels.
    void Track(const CKvPoint& position);
    /// The whole steps in the accumulated angle, truncated towards zero; the rest (with its sign) stays.
    [[nodiscard]] std::int32_t TakeSteps();
    /// The accumulated angle in degrees, which becomes 0.
    [[nodiscard]] double TakeAngle();

    [[nodiscard]] double GetAccumulated() const { return m_accumulated; }
    [[nodiscard]] double GetTotal() const { return m_total; }
    [[nodiscard]] bool IsClockwise() const { return m_clockwise; }
    [[nodiscard]] bool HasCentre() const { return m_centreValid; }
    [[nodiscard]] double GetCentreX() const { return m_centreX; }
    [[nodiscard]] double GetCentreY() const { return m_centreY; }
    [[nodiscard]] double GetSecondParameter() const { return m_secondParameter; }

private:
    /// Re-estimates the centre when the move from the newer point to `p` leaves the current circle.
    void TestCircle(const CKvPoint& p, std::int64_t squaredDistance);

    std::uint32_t m_points = 0;
    CKvPoint m_older;
    CKvPoint m_newer;
    CKvPoint m_last;
    double m_step;
    double m_secondParameter;
    bool m_clockwise = false;
    double m_accumulated = 0;  // degrees
    double m_total = 0;        // degrees since ResetTotal
    bool m_centreValid = false;
    double m_centreX = 0;
    double m_centreY = 0;
};
