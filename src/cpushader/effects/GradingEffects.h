#pragma once

#include "cpushader/ShaderBuilder.h"

// The grading colour effects: offsets, saturation with gain, contrast about a pivot and HLS shifts, over the
// whole picture, split into low, mid and high tones by luma, or inside an HLS key.

void BuildOffset(CKvShaderBuilder& b);
void BuildOffsetLowMidHigh(CKvShaderBuilder& b);
void BuildOffsetQualified(CKvShaderBuilder& b);
void BuildSaturationAndGain(CKvShaderBuilder& b);
void BuildSaturationAndGainLowMidHigh(CKvShaderBuilder& b);
void BuildSaturationAndGainQualified(CKvShaderBuilder& b);
void BuildHlsShift(CKvShaderBuilder& b);
void BuildHlsShiftLowMidHigh(CKvShaderBuilder& b);
void BuildHlsShiftQualified(CKvShaderBuilder& b);
void BuildGrading(CKvShaderBuilder& b);
void BuildGradingShiftFirst(CKvShaderBuilder& b);
void BuildGradingPivot(CKvShaderBuilder& b);
void BuildGradingUnkeyed(CKvShaderBuilder& b);
