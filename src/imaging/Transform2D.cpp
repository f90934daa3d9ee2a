#include "imaging/Transform2D.h"

#include <cmath>

namespace {

// a ∘ b: b first, then a.
std::array<double, 6> Multiply(const std::array<double, 6>& a, const std::array<double, 6>& b) {
    return {a[0] * b[0] + a[1] * b[3], a[0] * b[1] + a[1] * b[4], a[0] * b[2] + a[1] * b[5] + a[2],
            a[3] * b[0] + a[4] * b[3], a[3] * b[1] + a[4] * b[4], a[3] * b[2] + a[4] * b[5] + a[5]};
}

}  // namespace

void CKvTransform2D::Append(const std::array<double, 6>& forward, const std::array<double, 6>& inverse) {
    m_forward = Multiply(forward, m_forward);
    m_inverse = Multiply(m_inverse, inverse);
    m_identity = false;
}

void CKvTransform2D::Translate(double x, double y) {
    if (std::fabs(x) < 1e-9 && std::fabs(y) < 1e-9) return;
    Append({1, 0, x, 0, 1, y}, {1, 0, -x, 0, 1, -y});
}

void CKvTransform2D::Scale(double x, double y) {
    if ((std::fabs(x - 1) < 1e-9 && std::fabs(y - 1) < 1e-9) || x == 0 || y == 0) return;
    Append({x, 0, 0, 0, y, 0}, {1 / x, 0, 0, 0, 1 / y, 0});
    m_scaleX *= x;
    m_scaleY *= y;
}

void CKvTransform2D::Rotate(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    Append({c, -s, 0, s, c, 0}, {c, s, 0, -s, c, 0});
    m_angle += radians;
}

void CKvTransform2D::Concatenate(const CKvTransform2D& other) {
    if (other.m_identity) return;
    Append(other.m_forward, other.m_inverse);
    m_scaleX *= other.m_scaleX;
    m_scaleY *= other.m_scaleY;
    m_angle += other.m_angle;
}

void CKvTransform2D::Apply(double x, double y, double& outX, double& outY) const {
    outX = m_forward[0] * x + m_forward[1] * y + m_forward[2];
    outY = m_forward[3] * x + m_forward[4] * y + m_forward[5];
}

void CKvTransform2D::ApplyInverse(double x, double y, double& outX, double& outY) const {
    outX = m_inverse[0] * x + m_inverse[1] * y + m_inverse[2];
    outY = m_inverse[3] * x + m_inverse[4] * y + m_inverse[5];
}
