#pragma once

#include <array>

#include "imaging/CropSpec.h"

/// A 2-D affine placement of a picture: the operations append in call order (each acts on the result of the
/// ones before), and the inverse is kept with the forward matrix. Matrices are row by row, [a b c; d e f]
/// mapping (x, y) to (a x + b y + c, d x + e y + f).
class CKvTransform2D {
public:
    CKvTransform2D() = default;

    void Reset() { *this = CKvTransform2D(); }
    /// Ignored when both offsets are below 1e-9.
    void Translate(double x, double y);
    /// Ignored when both factors are within 1e-9 of 1. Zero factors are refused (the inverse would not exist).
    void Scale(double x, double y);
    void Rotate(double radians);
    /// Appends `other`'s placement after this one's.
    void Concatenate(const CKvTransform2D& other);

    void Apply(double x, double y, double& outX, double& outY) const;
    void ApplyInverse(double x, double y, double& outX, double& outY) const;

    [[nodiscard]] const std::array<double, 6>& GetForward() const { return m_forward; }
    [[nodiscard]] const std::array<double, 6>& GetInverse() const { return m_inverse; }
    /// The product of the scale factors applied, per axis, and the sum of the rotations.
    [[nodiscard]] double GetScaleX() const { return m_scaleX; }
    [[nodiscard]] double GetScaleY() const { return m_scaleY; }
    [[nodiscard]] double GetAngle() const { return m_angle; }
    [[nodiscard]] bool IsIdentity() const { return m_identity; }
    [[nodiscard]] CKvCropSpec& GetCrop() { return m_crop; }
    [[nodiscard]] const CKvCropSpec& GetCrop() const { return m_crop; }

private:
    /// Appends the matrix and its inverse.
    void Append(const std::array<double, 6>& forward, const std::array<double, 6>& inverse);

    std::array<double, 6> m_forward{1, 0, 0, 0, 1, 0};
    std::array<double, 6> m_inverse{1, 0, 0, 0, 1, 0};
    double m_scaleX = 1.0, m_scaleY = 1.0, m_angle = 0.0;
    CKvCropSpec m_crop;
    bool m_identity = true;
};
