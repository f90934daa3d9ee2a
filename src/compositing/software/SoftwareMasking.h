#pragma once

#include <cstdint>
#include <vector>

#include "compositing/software/WorkingPicture.h"

class CKvMask;

/// The sum of the masks' coverage at the pixel centres of a picture of the size (0 outside every mask).
[[nodiscard]] std::vector<float> MaskCoverage(const std::vector<CKvMask*>& masks, std::int32_t width,
                                              std::int32_t height);

/// The masks' weights at the pixel centres of a picture of the size, as the screen draws masks as geometry: the
/// triangles of every mask (`CKvMaskGeometry`) over a background of 0 (1 with `inverted`), where overlapping
/// shapes keep the larger coverage; with `inverted` a weight is one minus the coverage.
[[nodiscard]] std::vector<float> MaskWeightsByGeometry(const std::vector<CKvMask*>& masks, std::int32_t width,
                                                       std::int32_t height, bool inverted);

/// Mixes `result` over `input` by opacity, the input's alpha (alpha mode 1, or one minus it for 2) and the
/// mask weight (inverted for mask mode 2), in all four channels: the composite step.
void Composite(const CKvWorkingPicture& input, CKvWorkingPicture& result, float opacity, std::uint32_t alphaMode,
               const float* mask, bool invertMask);
