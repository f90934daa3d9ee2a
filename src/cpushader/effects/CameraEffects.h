#pragma once

#include "cpushader/ShaderBuilder.h"

// Camera material: Log C encoding of linear sensor values, raw white balance, de-Bayering at three qualities,
// the clean-up of de-Bayer artefacts, and the mosaic made back from a picture.

void BuildAlexaLogCRgb(CKvShaderBuilder& b);
void BuildAlexaLogCRgba(CKvShaderBuilder& b);
void BuildRawGain(CKvShaderBuilder& b);
void BuildDeBayerNone(CKvShaderBuilder& b);
void BuildLQDeBayerGRBG(CKvShaderBuilder& b);
void BuildLQDeBayerRGGB(CKvShaderBuilder& b);
void BuildLQDeBayerGBRG(CKvShaderBuilder& b);
void BuildLQDeBayerBGGR(CKvShaderBuilder& b);
void BuildSQDeBayerGRBG(CKvShaderBuilder& b);
void BuildSQDeBayerRGGB(CKvShaderBuilder& b);
void BuildSQDeBayerGBRG(CKvShaderBuilder& b);
void BuildSQDeBayerBGGR(CKvShaderBuilder& b);
/// High quality, pass 1: green where the column and row parities are equal (GC) or differ (CG).
void BuildHQDeBayerGC(CKvShaderBuilder& b);
void BuildHQDeBayerCG(CKvShaderBuilder& b);
/// High quality, pass 2: red on the sites whose row has the pass's own sense (RB) or the other one (BR).
void BuildHQDeBayerRB(CKvShaderBuilder& b);
void BuildHQDeBayerBR(CKvShaderBuilder& b);
void BuildArtifactRemoverPass1(CKvShaderBuilder& b);
void BuildArtifactRemoverPass2(CKvShaderBuilder& b);
void BuildBayerMosaicGRBG(CKvShaderBuilder& b);
