#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/Rect.h"
#include "core/SharedDataHolder.h"
#include "core/SharedResource.h"
#include "imaging/CropSpec.h"
#include "imaging/ScaleSpec.h"

class CKvTransform2D;
class CKvXMLReader;

/// A picture size in pixels.
struct CKvPictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const CKvPictureSize&, const CKvPictureSize&) = default;
};

/// How a rendered picture is framed on its way out: a crop of the source, a resample of the crop, a pixel
/// aspect, an output size and how the picture fits into it. While disabled every size passes through unchanged.
/// Passed by value: whoever asks for its shared data gets a fresh copy.
class CKvFraming : public IKvSharedDataHolder, public CKvSharedResource {
public:
    enum class EFit : std::uint32_t {
        Crop = 0,     ///< no scaling: centred, cut or padded
        Inside = 1,   ///< the smaller of the two factors
        Outside = 2,  ///< the larger factor, filling the output
        Stretch = 3,  ///< each axis on its own
    };

    CKvFraming() { AddTypeId<CKvFraming>(); }
    CKvFraming(const CKvFraming& other) : IKvSharedDataHolder(other), CKvSharedResource(other) { Assign(other); }
    CKvFraming& operator=(const CKvFraming& other) {
        Assign(other);
        return *this;
    }
    void Assign(const CKvFraming& other);

    /// A new framing with the same values.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override;
    /// Copies the values of the framing given; false for anything else.
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;
    [[nodiscard]] std::uint64_t GetMemoryUse() const override { return 224; }

    /// Crops nothing, resamples by the identity, square pixels (within 1e-9); fit, output and enable aside.
    [[nodiscard]] bool IsIdentity() const;
    /// Crop, then resample; the size itself while disabled.
    [[nodiscard]] CKvPictureSize GetResampledSize(CKvPictureSize source) const;
    [[nodiscard]] CKvPictureSize GetOutputSize(CKvPictureSize size) const;
    /// floor(|w ax| + 0.5) by floor(|h ay| + 0.5) with the given aspect, or the framing's own while enabled.
    [[nodiscard]] CKvPictureSize ApplyPixelAspect(CKvPictureSize size, const double* aspect = nullptr) const;
    /// The scale factors x and y that fit the resampled picture into the output.
    void GetFitScale(CKvPictureSize resampled, CKvPictureSize output, double& x, double& y) const;

    struct Layout {
        CKvRect canvas;
        CKvRect scaledSource;
        CKvRect outputWindow;
    };
    [[nodiscard]] Layout ComputeLayout(CKvPictureSize source, CKvPictureSize resampled, CKvPictureSize output) const;
    /// Appends the crop's centring and the resample's scale (while enabled), then the pixel aspect.
    void ApplyToTransform(CKvPictureSize source, CKvTransform2D& transform, const double* aspect = nullptr) const;

    /// The "framing" element at the indent.
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads the element whose start tag was just read; null with a report when a value does not parse.
    [[nodiscard]] static CKvRef<CKvFraming> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error);

    CKvCropSpec crop;
    CKvScaleSpec resample;
    double pixelAspectX = 1.0;
    double pixelAspectY = 1.0;
    EFit fit = EFit::Crop;
    CKvScaleSpec outputSize;
    bool enabled = false;

protected:
    ~CKvFraming() override = default;
};
