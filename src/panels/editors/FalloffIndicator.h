#pragma once

#include "ui/core/Window.h"

/// The small picture of a mask's falloff curve: coverage across the feather, from the feather's edge on the left
/// to the outline on the right, white on black. Main thread only.
class CKvFalloffIndicator final : public CKvWindow {
public:
    CKvFalloffIndicator(CKvWindowContainer* parent, const CKvRect& rect);

    void SetValues(double exponent, double weight);
    [[nodiscard]] double GetExponent() const { return m_exponent; }
    [[nodiscard]] double GetWeight() const { return m_weight; }

    /// The height of the curve at t (0 to 1 across the indicator), 0 to 1.
    [[nodiscard]] static double CurveAt(double t, double exponent, double weight);

    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    double m_exponent = 0;
    double m_weight = 0;
};
