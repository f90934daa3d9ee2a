#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"

class CKvImageBuffer;
class CKvMetadata;
class CKvPlanarImage;
class CKvScaleSpec;

/// How finely a raw mosaic is interpolated, from the size it will be shown at: below 1/2.5 of the mosaic in both
/// directions the bilinear "LQ" pass, below 1/1.5 the gradient-corrected "SQ" pass, else the adaptive "HQ" pair;
/// `artifactRemoval` says whether the artefact passes may follow (not below 1/1.1).
struct CKvDeBayerQuality {
    const char* prefix = "HQ";
    bool artifactRemoval = true;
};
[[nodiscard]] CKvDeBayerQuality ChooseDeBayerQuality(const CKvScaleSpec* shownAt, std::uint32_t width,
                                                     std::uint32_t height);

/// The machine's passes for a pattern (1 GBRG, 2 BGGR, 3 RGGB, 4 GRBG; any other "DeBayerNONE") at a quality:
/// one name for "LQ" and "SQ" ("LQDeBayerRGGB"), the pair for "HQ" ("HQDeBayerCG", "HQDeBayerRB"). Returns the
/// count.
std::uint32_t DeBayerPasses(std::int32_t pattern, const char* prefix, CKvString names[2]);

/// The white-balance gains of the metadata: "Internal.UseClipBayerWB" picks the clip's "Internal.Clip.BayerWB."
/// over the file's "Internal.Format.BayerWB.", each of "Red", "Green1", "Green2", "Blue" 1 when missing.
struct CKvBayerGains {
    double red = 1, green1 = 1, green2 = 1, blue = 1;
    bool redGiven = false;  ///< the chosen family names a red gain
};
[[nodiscard]] CKvBayerGains ReadBayerGains(const CKvMetadata& metadata);

/// The gains as "gain4" of a cell in picture order, top line first: false when all four are within 1e-9 of 1.
[[nodiscard]] bool BayerWhiteBalance(const CKvMetadata& metadata, std::int32_t pattern, double gain4[4]);

/// The mosaic of a Bayer buffer interpolated into a new RGBA 32-bit float buffer, top to bottom, with the
/// source's attributes but not its raw block; white balance from `metadata` first; the quality by the size the
/// frame will be shown at (`shownAt`, null: full quality). The pattern code names the picture's top-left cell;
/// the machine reads a bottom-up buffer upright, so the code holds for either row order. Logs "CPU deBayer (" and
/// the passes. Null, the source unchanged, for a buffer without the Bayer flag or when a run fails.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> DeBayerImage(const CKvImageBuffer& mosaic, const CKvScaleSpec* shownAt,
                                                           const CKvMetadata* metadata);
/// The same in place: true at once for a buffer that is not a mosaic; false (unchanged) when it fails.
[[nodiscard]] bool DeBayerInPlace(CKvImageBuffer& buffer, const CKvScaleSpec* shownAt, const CKvMetadata* metadata);

/// Encodes an undecoded ALEXA frame (the Log C flag) to Log C in place, with the exposure index and colour
/// temperature of its metadata ("Asset.Alexa.ISO" and "Asset.Alexa.CCT" when "Asset.Alexa.UseCustomSettings",
/// else "Src.Alexa.ISO" (400) and "Src.Alexa.CCT" (4300)); the RGB form also balances the white and divides by
/// 20 with `prescale`. True at once for a frame without the flag, which is cleared on success.
[[nodiscard]] bool ApplyAlexaLogC(CKvImageBuffer& buffer, bool prescale, bool rgba);

/// How a decoder wants its planar mosaic de-Bayered.
struct CKvPlanarDeBayerOptions {
    const CKvScaleSpec* shownAt = nullptr;  ///< the size the frame will be shown at; null: full quality
    bool halfResolution = false;            ///< one colour pixel per 2x2 cell, without the machine
    bool keepPlanar = false;                ///< deliver planar RGB rather than interleaved RGBA
    bool halfSize = false;                  ///< deliver half width and height
    bool noArtifactRemoval = false;
};

/// Turns a one-channel grey planar mosaic into colour in place (a grey image without a pattern becomes float
/// RGBA). False for other colour models or when a step fails; the white balance may then already be applied.
[[nodiscard]] bool DeBayerPlanar(CKvPlanarImage& image, const CKvPlanarDeBayerOptions* options,
                                 const CKvMetadata* metadata);
