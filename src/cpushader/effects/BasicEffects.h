#pragma once

#include "cpushader/ShaderBuilder.h"

/// `passThrough`: the input unchanged, alpha included.
void BuildPassThrough(CKvShaderBuilder& b);
/// `alphaFromColor`: the colour kept, alpha = sat(dot4(c, desatCoeffs)).
void BuildAlphaFromColor(CKvShaderBuilder& b);
/// `Korvex.BadTexture`: red with pink ramps in every other 32-pixel cell, drawn where a texture failed to load.
void BuildBadTexture(CKvShaderBuilder& b);
/// `fxScreenKey`: the key of a green or blue screen, as transparency, as a preview or packed into the colour.
void BuildScreenKey(CKvShaderBuilder& b);
/// `fxScreenKeyMatte`: the key read back from the packed form as grey.
void BuildScreenKeyMatte(CKvShaderBuilder& b);
/// `Korvex.LUT.1D`, `Korvex.LUT.3D`, `Korvex.LUT.1D3D`: the tables bound to units 1 (and 2).
void BuildLut1D(CKvShaderBuilder& b);
void BuildLut3D(CKvShaderBuilder& b);
void BuildLut1D3D(CKvShaderBuilder& b);
