#include "ui/widgets/JogGesture.h"

#include <cmath>
#include <numbers>

namespace {

constexpr std::int64_t kMinimumMoveSquared = 100;  // 10 pixels
constexpr double kDegreesPerRadian = 57.29577951308232;
// The circle is believed only with a radius of 10 to 100 pixels.
constexpr double kLeastRadiusSquared = 100;
constexpr double kGreatestRadiusSquared = 10000;

}  // namespace

CKvJogGesture::CKvJogGesture(double stepDegrees, double secondParameter)
    : m_step(stepDegrees), m_secondParameter(secondParameter) {
    Reset();
}

void CKvJogGesture::Reset() {
    m_points = 0;
    m_accumulated = 0;
    m_total = 0;
    m_centreValid = false;
}

void CKvJogGesture::TestCircle(const CKvPoint& p, std::int64_t squaredDistance) {
    constexpr double pi = std::numbers::pi;
    bool estimate = !m_centreValid;
    if (m_centreValid) {
        // The move should run along the circle: at the newer point it leaves the radius at 90 degrees less half
        // the chord's angle. Much more than 45 degrees off that means the pointer circles somewhere else now.
        const double chord = std::sqrt(static_cast<double>(squaredDistance));
        const double radius = std::hypot(m_newer.x - m_centreX, m_newer.y - m_centreY);
        const double half = std::asin(chord / (2 * radius));
        double a = std::atan2(m_newer.y - m_centreY, m_newer.x - m_centreX) -
                   std::atan2(static_cast<double>(p.y - m_newer.y), static_cast<double>(p.x - m_newer.x));
        if (a > pi) {
            a -= 2 * pi;
        } else if (a < -pi) {
            a += 2 * pi;
        }
        const double deviation = m_clockwise ? a + (pi / 2 - half) : a - (pi / 2 - half);
        // A chord longer than the diameter gives no angle (NaN): the circle is wrong too.
        estimate = !(std::fabs(deviation) <= pi / 4);
    }
    if (!estimate) return;
    const double x1 = m_older.x, y1 = m_older.y, x2 = m_newer.x, y2 = m_newer.y, x3 = p.x, y3 = p.y;
    const double d = 2 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
    if (std::fabs(d) <= 1e-9) return;
    const double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
    const double cx = (s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / d;
    const double cy = (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / d;
    const double r2 = (x3 - cx) * (x3 - cx) + (y3 - cy) * (y3 - cy);
    if (r2 < kLeastRadiusSquared || r2 > kGreatestRadiusSquared) return;
    m_centreX = cx;
    m_centreY = cy;
    m_centreValid = true;
}

void CKvJogGesture::Track(const CKvPoint& p) {
    if (p == m_last) return;
    if (m_points == 0) {
        m_newer = p;
        m_points = 1;
        m_last = p;
        return;
    }
    const std::int64_t dx = p.x - m_newer.x;
    const std::int64_t dy = p.y - m_newer.y;
    const std::int64_t squared = dx * dx + dy * dy;
    const bool farEnough = squared >= kMinimumMoveSquared;
    if (m_points >= 2) {
        if (farEnough) TestCircle(p, squared);
        if (m_centreValid) {
            // Measured from the last position, so that small moves turn the wheel once a centre exists.
            double delta = (std::atan2(p.y - m_centreY, p.x - m_centreX) -
                            std::atan2(m_last.y - m_centreY, m_last.x - m_centreX)) *
                           kDegreesPerRadian;
            if (delta > 180) {
                delta -= 360;
            } else if (delta < -180) {
                delta += 360;
            }
            if (std::fabs(delta) > 1e-9) {
                m_accumulated += delta;
                m_total += delta;
                m_clockwise = delta > 0;
            }
        }
    }
    if (farEnough) {
        if (m_points < 2) ++m_points;
        m_older = m_newer;
        m_newer = p;
    }
    m_last = p;
}

std::int32_t CKvJogGesture::TakeSteps() {
    const auto steps = static_cast<std::int32_t>(m_accumulated / m_step);
    m_accumulated = std::fmod(m_accumulated, m_step);
    return steps;
}

double CKvJogGesture::TakeAngle() {
    const double angle = m_accumulated;
    m_accumulated = 0;
    return angle;
}
