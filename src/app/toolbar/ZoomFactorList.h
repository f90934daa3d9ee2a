#pragma once

#include <vector>

#include "core/String.h"

/// The viewer's zoom steps that zooming in and out walks through, in the order of the zoom-steps preset file
/// (unsorted), or the built-in steps when the file is missing or holds no positive number. Past the last step
/// the zoom moves by whole numbers.
class CKvZoomFactorList {
public:
    /// The steps of the preset file at `path`; an empty path or an unreadable file gives the built-in steps.
    explicit CKvZoomFactorList(const CKvString& path);

    /// The first step above `zoom`, else `zoom` + 1 truncated to a whole number.
    [[nodiscard]] double NextZoomFactor(double zoom) const;
    /// `zoom` - 1 truncated when `zoom` is at least the last step + 1; else the last step below `zoom`, searched
    /// from the end, or the first step when none lies below.
    [[nodiscard]] double PreviousZoomFactor(double zoom) const;

    [[nodiscard]] const std::vector<double>& GetFactors() const { return m_factors; }

private:
    std::vector<double> m_factors;
};
