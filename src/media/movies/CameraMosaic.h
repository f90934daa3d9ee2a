#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "imaging/FrameBuffer.h"
#include "imaging/PixelImport.h"

class CKvImageBuffer;
class CKvMetadata;
class CKvRenderQuality;

/// How the raw sensor samples of one camera image lie, and how the request wants them.
struct CKvMosaicRequest {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bottomUp = false;
    /// The samples' type in the image: the request's choice for the file's depth.
    EPlanarSample nativeType = EPlanarSample::UInt8;
    /// The import of the rows; `data` and `rowBytes` set, the rest as the file needs.
    CKvPixelImportSpec import;
    /// Bytes that the rows may read.
    std::uint64_t available = 0;
    EBayerPattern pattern = EBayerPattern::Rggb;
    /// No mosaic: the samples are grey as they stand (converted, never de-Bayered).
    bool noBayer = false;
    /// Keep the mosaic (or grey) as it is rather than developed to red-green-blue.
    bool nonRgbAllowed = false;
};

/// Builds the frame of a raw camera image: imports the rows into a planar mosaic, de-Bayers it on this thread
/// unless the native form is asked (at half size for a draft at a reduced level), converts it to the sample type
/// that the request chooses and marks its source window. Null with "Error decoding file", "Error allocating
/// memory" or "Error debayering image" in `error`.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> DevelopMosaic(const CKvMosaicRequest& mosaic,
                                                            const CKvRenderQuality& quality,
                                                            const CKvMetadata* metadata, CKvString& error);
