#pragma once

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "imaging/PlanarImage.h"

/// A planar image with planes whose bytes are all `fill`.
inline std::unique_ptr<CKvPlanarImage> MakePlanarImage(std::uint32_t width, std::uint32_t height, bool planar,
                                                       EPlanarSample type, EColourModel model,
                                                       std::uint32_t arrangement, int fill = 0) {
    auto image = std::make_unique<CKvPlanarImage>(width, height, planar, type, model, arrangement, false, false);
    EXPECT_TRUE(image->AllocatePlanes());
    for (std::uint32_t p = 0; p < image->GetPlaneCount(); ++p)
        std::memset(image->GetPlaneData(p), fill, image->GetPlaneBytes());
    return image;
}
