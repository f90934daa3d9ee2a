#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"

class CKvFrameBuffer;
class CKvWalkEffect;

/// What the walk puts in front of a raw mosaic: the white-balance gains of the four sites of a 2x2 cell in
/// memory order (x first line left, y first line right, z second line left, w second line right) and the
/// pattern codes to de-Bayer with (1 GBRG, 2 BGGR, 3 RGGB, 4 GRBG, anything else none).
struct CKvBayerTerms {
    /// The frame's metadata names a red gain: the gains apply ("Internal.UseClipBayerWB" chooses the clip's
    /// "Internal.Clip.BayerWB." family over the file's "Internal.Format.BayerWB.", each gain 1 when missing).
    bool gainsPresent = false;
    std::array<double, 4> gain4{1, 1, 1, 1};
    /// The frame's code: used after the raw-gain pass, which draws the frame upright.
    std::int32_t storedPattern = 0;
    /// The code as the stored rows lie: a bottom-up frame of even height swaps 1 with 3 and 2 with 4.
    std::int32_t memoryPattern = 0;
};

[[nodiscard]] CKvBayerTerms BayerTermsFor(const CKvFrameBuffer& frame);
/// The frame's lines, as stored, hold the lines of its 2x2 cells the other way round: bottom-up at an even height.
[[nodiscard]] bool LinesSwapCellRows(const CKvFrameBuffer& frame);
/// "*debayerGBRG", "*debayerBGGR", "*debayerRGGB", "*debayerGRBG", or "*debayerNONE".
[[nodiscard]] CKvString DeBayerTerm(std::int32_t pattern);
/// "Application.OpenGLBlitter.DeBayerAlgorithm" of the user settings, 3 when unset.
[[nodiscard]] int ReadDeBayerAlgorithmSetting();
/// Sets the locals of the "*alexalogc" effect from the frame's metadata: the Log C curve of its exposure index,
/// the white-balance matrix of its colour temperature and "invPreGain".
void SetLogCLocals(CKvWalkEffect& effect, const CKvFrameBuffer& frame);
