#pragma once

#include "cpushader/ShaderBuilder.h"

// The processor forms of the grading's built-in layers, whose stages follow the run's options record and mode,
// and the floating window.

/// `Korvex.ColorSpace`: first LUT stage, input transfer curve (the mode), exposure, matrix, last LUT stage.
void BuildColourSpace(CKvShaderBuilder& b);
/// `Korvex.Primary`: saturation, gain, offset, gamma and post-saturation, by tonal range or for the whole picture.
void BuildPrimary(CKvShaderBuilder& b);
/// `Korvex.SimplePrimary`: pre-saturation, gain and offset, gamma, gain and offset, post-saturation.
void BuildSimplePrimary(CKvShaderBuilder& b);
void BuildGainOffset(CKvShaderBuilder& b);
/// `Korvex.StereoColorMatch`: one eye's gain and offset in l-alpha-beta space, in one or three tonal ranges.
void BuildStereoColourMatch(CKvShaderBuilder& b);
/// `FloatingWindow`: black outside two slanted edges with soft transitions.
void BuildFloatingWindow(CKvShaderBuilder& b);

/// Bytes of the options record of `Korvex.ColorSpace`.
enum EColourSpaceOption : int {
    kColourSpaceLastLut = 0,
    kColourSpaceMatrix = 1,
    kColourSpaceLast3D = 2,
    kColourSpaceLastShaper = 3,
    kColourSpaceFirstLut = 4,
    kColourSpaceFirst3D = 5,
    kColourSpaceFirstShaper = 6,
    kColourSpaceExposure = 7,
};
