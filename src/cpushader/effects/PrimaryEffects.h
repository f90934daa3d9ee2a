#pragma once

#include "cpushader/ShaderBuilder.h"

// Corrections of each pixel by a closed formula, over the whole picture, by tonal range, or inside an HLS key.

void BuildGain(CKvShaderBuilder& b);
void BuildGamma(CKvShaderBuilder& b);
void BuildContrast(CKvShaderBuilder& b);
/// `colorspace`: a 3x4 colour matrix.
void BuildColourMatrix(CKvShaderBuilder& b);
void BuildSlopeOffsetPower(CKvShaderBuilder& b);
void BuildBleachBypass(CKvShaderBuilder& b);
void BuildPowerRemap(CKvShaderBuilder& b);
void BuildPowerRemap2(CKvShaderBuilder& b);
void BuildContrastLowMidHigh(CKvShaderBuilder& b);
void BuildGainLowMidHigh(CKvShaderBuilder& b);
void BuildContrastQualified(CKvShaderBuilder& b);
void BuildGainQualified(CKvShaderBuilder& b);
