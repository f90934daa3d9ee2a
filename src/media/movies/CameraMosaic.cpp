#include "media/movies/CameraMosaic.h"

#include "cpushader/DeBayer.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarImage.h"
#include "imaging/RenderQuality.h"

std::unique_ptr<CKvImageBuffer> DevelopMosaic(const CKvMosaicRequest& mosaic, const CKvRenderQuality& quality,
                                              const CKvMetadata* metadata, CKvString& error) {
    // Without the native form the mosaic is developed in floats (8 bits for a draft).
    const EPlanarSample working =
        mosaic.nonRgbAllowed ? mosaic.nativeType : (quality.IsDraft() ? EPlanarSample::UInt8 : EPlanarSample::Float);
    const EPlanarSample final = quality.ChoosePrecision(working);
    const EColourModel model = mosaic.noBayer ? EColourModel::Channel16 : EColourModel::Grey;

    if (std::uint64_t{mosaic.import.rowBytes} * mosaic.height > mosaic.available) {
        error = "Error decoding file";
        return nullptr;
    }
    CKvPlanarImage image;
    if (!image.SetFormat(mosaic.width, mosaic.height, true, working, model, arrangement::kSingle, mosaic.bottomUp,
                         false) ||
        !image.AllocatePlanes() || !image.ImportPixels(mosaic.import)) {
        error = "Error allocating memory";
        return nullptr;
    }

    bool halfSize = false;
    if (mosaic.noBayer) {
        if (!image.ConvertColourModel(EColourModel::Grey) ||
            !image.ConvertFormat(final, EColourModel::Rgba, arrangement::kRgba, false)) {
            error = "Error decoding file";
            return nullptr;
        }
    } else {
        if (!image.SetBayerPattern(mosaic.pattern)) {
            error = "Error decoding file";
            return nullptr;
        }
        if (!mosaic.nonRgbAllowed) {
            CKvPlanarDeBayerOptions options;
            options.shownAt = &quality.GetSize();
            halfSize = quality.IsDraft() && quality.GetLevel() > 0;
            options.halfSize = halfSize;
            if (!DeBayerPlanar(image, &options, metadata)) {
                error = "Error debayering image";
                return nullptr;
            }
        }
        if (!image.ConvertSampleType(final)) {
            error = "Error decoding file";
            return nullptr;
        }
    }
    std::unique_ptr<CKvImageBuffer> frame = image.ToFrameBuffer(true);
    if (frame == nullptr) {
        error = "Error decoding file";
        return nullptr;
    }
    CKvFrameAttributes& attributes = frame->Attributes();
    attributes.hasSourceWindow = true;
    if (halfSize) {
        // Developed at half size for a draft: the frame carries its source's size, so that the cache does not
        // take it for the full picture and the display can lay it out at that size.
        attributes.fullWidth = mosaic.width;
        attributes.fullHeight = mosaic.height;
        attributes.sourceWindow[0] = static_cast<std::int32_t>(mosaic.width);
        attributes.sourceWindow[1] = static_cast<std::int32_t>(mosaic.height);
        attributes.sourceWindow[2] = static_cast<std::int32_t>(mosaic.width);
        attributes.sourceWindow[3] = static_cast<std::int32_t>(mosaic.height);
    }
    return frame;
}
