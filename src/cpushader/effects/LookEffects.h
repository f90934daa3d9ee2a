#pragma once

#include "cpushader/ShaderBuilder.h"

// Looks: tone and colour, edges and relief, night vision, and the composite-video chroma limiters.

void BuildPosterize(CKvShaderBuilder& b);
void BuildPosterizeDither(CKvShaderBuilder& b);
void BuildInvert(CKvShaderBuilder& b);
void BuildSepia(CKvShaderBuilder& b);
void BuildTechnicolorTwoStrip(CKvShaderBuilder& b);
/// `fxTechnicolor(3strip)`: through the 3D table bound to unit 2.
void BuildTechnicolorThreeStrip(CKvShaderBuilder& b);
void BuildBlendColor(CKvShaderBuilder& b);
void BuildEdgeDetect(CKvShaderBuilder& b);
void BuildSketch(CKvShaderBuilder& b);
void BuildEdgeLines(CKvShaderBuilder& b);
void BuildEmbossFlat(CKvShaderBuilder& b);
void BuildEmbossLighting(CKvShaderBuilder& b);
void BuildScotopicNight(CKvShaderBuilder& b);
void BuildNightBleachPass1(CKvShaderBuilder& b);
void BuildNightBleachPass2(CKvShaderBuilder& b);
void BuildChromaLimitYIQ(CKvShaderBuilder& b);
void BuildChromaLimitYUV(CKvShaderBuilder& b);
