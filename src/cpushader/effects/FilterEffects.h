#pragma once

#include "cpushader/ShaderBuilder.h"

// Weighted sums of neighbouring texels: separable and 3x3 filters, glow, bloom, and the thin-line softening.

void BuildFilterRows9(CKvShaderBuilder& b);
void BuildFilterColumns9(CKvShaderBuilder& b);
void BuildFilter3x3(CKvShaderBuilder& b);
/// `filterColumns9Qualified`: the vertical pass of the blur, kept to the HLS key of the run's input.
void BuildFilterColumns9Qualified(CKvShaderBuilder& b);
void BuildGlowPass1(CKvShaderBuilder& b);
void BuildGlowPass2(CKvShaderBuilder& b);
void BuildBloomPass1(CKvShaderBuilder& b);
void BuildBloomPass2(CKvShaderBuilder& b);
void BuildThinLinePass1H(CKvShaderBuilder& b);
void BuildThinLinePass1V(CKvShaderBuilder& b);
void BuildThinLinePass2H(CKvShaderBuilder& b);
void BuildThinLinePass2V(CKvShaderBuilder& b);
