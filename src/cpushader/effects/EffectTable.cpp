#include <iterator>

#include "cpushader/EffectCatalogue.h"
#include "cpushader/effects/BasicEffects.h"
#include "cpushader/effects/BuiltInEffects.h"
#include "cpushader/effects/CameraEffects.h"
#include "cpushader/effects/FilterEffects.h"
#include "cpushader/effects/GradingEffects.h"
#include "cpushader/effects/LookEffects.h"
#include "cpushader/effects/PrimaryEffects.h"
#include "cpushader/effects/SecondaryEffects.h"
#include "cpushader/effects/SmoothingEffects.h"

namespace {

// One row per effect; names exactly as compositions, the shader library and the raw-image code write them.
constexpr CKvCpuEffect kEffects[] = {
    // Secondary correction chain.
    {"SecondaryPass1", BuildNoiseReduction3},
    {"SecondaryKeyPass", BuildSecondaryKeyPass},
    {"SecondaryBlurPass", BuildSecondaryBlurPass},
    {"SecondaryGradePass", BuildSecondaryGradePass},
    // Tables.
    {"Korvex.LUT.1D", BuildLut1D},
    {"Korvex.LUT.3D", BuildLut3D},
    {"Korvex.LUT.1D3D", BuildLut1D3D},
    // Keys, utilities.
    {"fxScreenKeyMatte", BuildScreenKeyMatte},
    {"fxScreenKey", BuildScreenKey},
    {"alphaFromColor", BuildAlphaFromColor},
    {"Korvex.BadTexture", BuildBadTexture},
    {"passThrough", BuildPassThrough},
    // Convolution, glow and bloom.
    {"fxGlowPass1", BuildGlowPass1},
    {"fxGlowPass2", BuildGlowPass2},
    {"fxBloomPass1", BuildBloomPass1},
    {"fxBloomPass2", BuildBloomPass2},
    {"filter3x3", BuildFilter3x3},
    {"filterRows9", BuildFilterRows9},
    {"filterColumns9", BuildFilterColumns9},
    // Smoothing.
    {"fxNoiseReduction3", BuildNoiseReduction3},
    {"fxNoiseReduction5", BuildNoiseReduction5},
    {"median3H", BuildMedian3H},
    {"median3V", BuildMedian3V},
    {"median5H", BuildMedian5H},
    {"median5V", BuildMedian5V},
    {"median7H", BuildMedian7H},
    {"median7V", BuildMedian7V},
    {"fxKuwahara5", BuildKuwahara5},
    {"fxKuwahara7", BuildKuwahara7},
    // Thin lines.
    {"fxThinLinePass2H", BuildThinLinePass2H},
    {"fxThinLinePass2V", BuildThinLinePass2V},
    {"fxThinLinePass1H", BuildThinLinePass1H},
    {"fxThinLinePass1V", BuildThinLinePass1V},
    // Looks.
    {"fxPosterizeDither", BuildPosterizeDither},
    {"fxPosterize", BuildPosterize},
    {"fxInvert", BuildInvert},
    {"fxSepia", BuildSepia},
    {"fxTechnicolorTwoStrip", BuildTechnicolorTwoStrip},
    {"fxTechnicolor(3strip)", BuildTechnicolorThreeStrip},
    {"fxBlendColor", BuildBlendColor},
    {"fxEdgeDetect", BuildEdgeDetect},
    {"fxSketch", BuildSketch},
    {"fxEdgeLines", BuildEdgeLines},
    {"fxEmbossFlat", BuildEmbossFlat},
    {"fxEmbossLighting", BuildEmbossLighting},
    {"fxScotopicNight", BuildScotopicNight},
    {"fxNightBleachPass1", BuildNightBleachPass1},
    {"fxNightBleachPass2", BuildNightBleachPass2},
    {"fxChromaLimitYIQ", BuildChromaLimitYIQ},
    {"fxChromaLimitYUV", BuildChromaLimitYUV},
    // Primary corrections.
    {"slopeOffsetPower", BuildSlopeOffsetPower},
    {"bleachBypass", BuildBleachBypass},
    {"powerRemap", BuildPowerRemap},
    {"powerRemap2", BuildPowerRemap2},
    {"colorspace", BuildColourMatrix},
    {"contrast", BuildContrast},
    {"gain", BuildGain},
    {"gamma", BuildGamma},
    // Tonal ranges and keyed corrections.
    {"contrastLowMidHigh", BuildContrastLowMidHigh},
    {"contrastQualified", BuildContrastQualified},
    {"gainLowMidHigh", BuildGainLowMidHigh},
    {"gainQualified", BuildGainQualified},
    {"filterColumns9Qualified", BuildFilterColumns9Qualified},
    // Grading colour.
    {"grading", BuildGrading},
    {"gradingShiftFirst", BuildGradingShiftFirst},
    {"gradingPivot", BuildGradingPivot},
    {"hlsShift", BuildHlsShift},
    {"hlsShiftLowMidHigh", BuildHlsShiftLowMidHigh},
    {"hlsShiftQualified", BuildHlsShiftQualified},
    {"Offset", BuildOffset},
    {"OffsetLowMidHigh", BuildOffsetLowMidHigh},
    {"OffsetQualified", BuildOffsetQualified},
    {"saturationAndGain", BuildSaturationAndGain},
    {"saturationAndGainLowMidHigh", BuildSaturationAndGainLowMidHigh},
    {"saturationAndGainQualified", BuildSaturationAndGainQualified},
    {"gradingUnkeyed", BuildGradingUnkeyed},
    // Camera material.
    {"AlexaLogC.RGB", BuildAlexaLogCRgb},
    {"AlexaLogC.RGBA", BuildAlexaLogCRgba},
    {"BayerMosaicGRBG", BuildBayerMosaicGRBG},
    {"RAWGain", BuildRawGain},
    {"LQDeBayerGRBG", BuildLQDeBayerGRBG},
    {"LQDeBayerRGGB", BuildLQDeBayerRGGB},
    {"LQDeBayerGBRG", BuildLQDeBayerGBRG},
    {"LQDeBayerBGGR", BuildLQDeBayerBGGR},
    {"SQDeBayerGRBG", BuildSQDeBayerGRBG},
    {"SQDeBayerRGGB", BuildSQDeBayerRGGB},
    {"SQDeBayerGBRG", BuildSQDeBayerGBRG},
    {"SQDeBayerBGGR", BuildSQDeBayerBGGR},
    {"HQDeBayerGC", BuildHQDeBayerGC},
    {"HQDeBayerCG", BuildHQDeBayerCG},
    {"HQDeBayerRB", BuildHQDeBayerRB},
    {"HQDeBayerBR", BuildHQDeBayerBR},
    {"DeBayerNONE", BuildDeBayerNone},
    {"ArtifactRemoverPass1", BuildArtifactRemoverPass1},
    {"ArtifactRemoverPass2", BuildArtifactRemoverPass2},
    // Built-in layers.
    {"FloatingWindow", BuildFloatingWindow},
    {"Korvex.ColorSpace", BuildColourSpace},
    {"Korvex.Primary", BuildPrimary},
    {"Korvex.SimplePrimary", BuildSimplePrimary},
    {"Korvex.GainOffset", BuildGainOffset},
    {"Korvex.StereoColorMatch", BuildStereoColourMatch},
};

static_assert(std::size(kEffects) == 101, "the catalogue has 101 effects");

}  // namespace

std::span<const CKvCpuEffect> CpuEffectTable() {
    return kEffects;
}
