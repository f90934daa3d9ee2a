#pragma once

#include "cpushader/ShaderBuilder.h"

// The secondary correction's chain after its smoothing pass (`SecondaryPass1`, the directional smoother): the
// qualifier key, the horizontal key blur, and the vertical key blur with the grade.

void BuildSecondaryKeyPass(CKvShaderBuilder& b);
void BuildSecondaryBlurPass(CKvShaderBuilder& b);
void BuildSecondaryGradePass(CKvShaderBuilder& b);
