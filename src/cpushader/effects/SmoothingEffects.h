#pragma once

#include "cpushader/ShaderBuilder.h"

// Edge-keeping smoothers: separable medians, Kuwahara filters and the directional noise reduction.

void BuildMedian3H(CKvShaderBuilder& b);
void BuildMedian3V(CKvShaderBuilder& b);
void BuildMedian5H(CKvShaderBuilder& b);
void BuildMedian5V(CKvShaderBuilder& b);
void BuildMedian7H(CKvShaderBuilder& b);
void BuildMedian7V(CKvShaderBuilder& b);
void BuildKuwahara5(CKvShaderBuilder& b);
void BuildKuwahara7(CKvShaderBuilder& b);
/// `fxNoiseReduction3`, and `SecondaryPass1`, the first pass of the secondary qualifier.
void BuildNoiseReduction3(CKvShaderBuilder& b);
void BuildNoiseReduction5(CKvShaderBuilder& b);

/// The directional average of unit 0 over the lines through the pixel (radius 1: the 3x3 lines, radius 2: the
/// 5x5 ones) that are flat by the threshold `maxDiff` (x for dark, y for bright lines); all four channels.
[[nodiscard]] CKvShaderValue DirectionalSmooth(CKvShaderBuilder& b, int radius, const CKvShaderValue& maxDiff);
