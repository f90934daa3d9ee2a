#pragma once

#include <array>

/// A 3-vector of doubles.
struct CKvVector3 {
    double x = 0, y = 0, z = 0;
};

/// A 4×4 matrix of doubles stored by columns: element (row r, column c) at index 4c + r. A colour or point is
/// transformed as the column vector (x, y, z, 1).
class CKvMatrix4 {
public:
    CKvMatrix4() { SetIdentity(); }

    void SetIdentity();
    [[nodiscard]] double& At(int row, int column) { return m_values[4 * column + row]; }
    [[nodiscard]] double At(int row, int column) const { return m_values[4 * column + row]; }
    [[nodiscard]] const std::array<double, 16>& Values() const { return m_values; }

    /// Inverts in place by cofactors; false (unchanged) when the absolute determinant is not above 1e-9.
    [[nodiscard]] bool Invert();
    /// The first three elements of the fourth column; with `clear` they become 0.
    [[nodiscard]] CKvVector3 TakeTranslation(bool clear = false);
    /// An identity with this translation column.
    void SetTranslation(const CKvVector3& translation);
    /// b × a: `a` applied first.
    [[nodiscard]] static CKvMatrix4 Product(const CKvMatrix4& a, const CKvMatrix4& b);
    /// The lengths of the first three columns (their first three elements); with `normalise`, each of those
    /// columns is divided by its length when that is above 1e-9.
    [[nodiscard]] CKvVector3 DecomposeScale(bool normalise);
    [[nodiscard]] CKvVector3 Transform(const CKvVector3& point) const;

private:
    std::array<double, 16> m_values{};
};

/// The angle between two vectors in radians; 0 when either is zero.
[[nodiscard]] double AngleBetweenVectors(const CKvVector3& a, const CKvVector3& b);
