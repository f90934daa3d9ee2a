#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/Rect.h"
#include "core/SharedBuffer.h"
#include "core/SharedObject.h"
#include "imaging/ColourMatrix.h"
#include "imaging/FrameBuffer.h"
#include "imaging/PlanarFormat.h"

class CKvImageBuffer;
class CKvRowKernel;
struct CKvPixelImportSpec;

/// The decoders' working image: up to four planes of one channel each (planar) or one plane of interleaved
/// pixels with four sample positions. Planes are shared blocks, so images and image buffers can share pixels;
/// a writer first makes its planes unique. The record itself is a plain value used by one thread at a time.
///
/// Rows are aligned to 64 bytes (128 for float samples) and plane data to 32 bytes, so that row loops can work
/// in whole 16-byte units up to the end of a row.
class CKvPlanarImage {
public:
    enum class EState : std::int32_t { Empty = 0, Format = 1, Planes = 2 };
    /// How `Clone` treats the planes.
    enum class ECloneMode : std::int32_t { FormatOnly = 0, CopyPlanes = 1, SharePlanes = 2 };

    CKvPlanarImage();
    /// An empty image given this format; check `GetState` for the result.
    CKvPlanarImage(std::uint32_t width, std::uint32_t height, bool planar, EPlanarSample sampleType, EColourModel model,
                   std::uint32_t arrangement, bool bottomUp, bool mirrored);
    /// An empty image that then describes and shares the frame buffer's pixels (`AttachFrameBuffer`).
    explicit CKvPlanarImage(CKvFrameBuffer& buffer);
    CKvPlanarImage(const CKvPlanarImage&) = delete;
    CKvPlanarImage& operator=(const CKvPlanarImage&) = delete;
    ~CKvPlanarImage();

    /// Describes the pixels and derives the geometry; state Format, no planes. False (nothing changed) for a
    /// side of 0 or above 1048574, a zero code, an interleaved model of three channels or fewer, an
    /// arrangement that does not fit the model, or planes above 32 GiB in total.
    [[nodiscard]] bool SetFormat(std::uint32_t width, std::uint32_t height, bool planar, EPlanarSample sampleType,
                                 EColourModel model, std::uint32_t arrangement, bool bottomUp, bool mirrored);
    /// Releases the planes and clears everything; both matrices become identity.
    void Reset();
    /// Drops the planes; Planes becomes Format.
    EState Release();
    EState ReleasePlanes() { return Release(); }

    /// In state Format: a fresh plane per plane in use. On failure every plane is released.
    [[nodiscard]] bool AllocatePlanes();
    /// Creates plane `index` when missing; stores a non-zero mask; with `fill`, fills alpha planes with the full
    /// value and others with zeros.
    [[nodiscard]] bool AllocatePlane(std::uint32_t index, std::uint32_t mask, bool fill);
    /// In state Format: uses exactly `GetPlaneCount` caller blocks as planes without copying. Each must hold a
    /// plane after its data pointer, be less than 1.333 times a plane, and be 32-byte aligned.
    [[nodiscard]] bool AttachPlanes(CKvSharedBuffer* plane0, CKvSharedBuffer* plane1 = nullptr,
                                    CKvSharedBuffer* plane2 = nullptr, CKvSharedBuffer* plane3 = nullptr);
    /// Copies every plane that others share; false when a copy cannot be made.
    [[nodiscard]] bool MakePlanesUnique();
    /// The data of the first plane that carries a bit of `mask`; null outside state Planes.
    [[nodiscard]] std::uint8_t* GetChannelData(std::uint32_t mask) const;
    /// Zeroes the odd rows from the first odd row at or after `firstRow` to `lastRow` of one plane.
    void ClearOddRows(std::uint32_t plane, std::uint32_t firstRow, std::uint32_t lastRow);

    [[nodiscard]] bool SetBayerPattern(EBayerPattern pattern);
    [[nodiscard]] bool SetChannelOfInterest(std::uint32_t mask);
    /// `toModel` false: RGB to the matrix model; true: the model back to RGB.
    bool SetColourMatrix(const CKvColourMatrix& matrix, bool fromModel);
    [[nodiscard]] const CKvColourMatrix& GetColourMatrix(bool fromModel) const {
        return fromModel ? m_fromModel : m_toModel;
    }

    /// A new image with this format and attributes; null when copying planes runs out of memory.
    [[nodiscard]] std::unique_ptr<CKvPlanarImage> Clone(ECloneMode mode) const;
    /// Gives this image the new format with fresh planes and returns the previous contents (sharing the old
    /// planes) for the caller to convert from. Null, with the old format and planes back, on failure.
    [[nodiscard]] std::unique_ptr<CKvPlanarImage> Reallocate(std::uint32_t width, std::uint32_t height, bool planar,
                                                             EPlanarSample sampleType, EColourModel model,
                                                             std::uint32_t arrangement, bool bottomUp, bool mirrored);
    void Swap(CKvPlanarImage& other) noexcept;

    /// A new image buffer over plane 0 without copying, or null. Without `normalise`, only arrangements 1, 6
    /// and 33 and unmirrored images qualify; with it, the shared plane is first mirrored back and reordered to
    /// arrangement 1.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> ToFrameBuffer(bool normalise);
    /// Makes this empty image describe the frame buffer's pixels and share its block as plane 0.
    [[nodiscard]] bool AttachFrameBuffer(CKvFrameBuffer& buffer);
    /// In state Empty: attaches when the format allows, else takes a converted copy.
    [[nodiscard]] bool CopyFromFrameBuffer(CKvFrameBuffer& buffer);

    /// Converts the decoder's source rows into the planes (state Planes).
    [[nodiscard]] bool ImportPixels(const CKvPixelImportSpec& spec);

    // Conversions of what the pixels mean, keeping the picture.
    /// Sample type, colour model, arrangement and storage in one go; the last step of most decoders.
    [[nodiscard]] bool ConvertFormat(EPlanarSample sampleType, EColourModel model, std::uint32_t arrangement,
                                     bool planar);
    [[nodiscard]] bool ConvertSampleType(EPlanarSample sampleType);
    [[nodiscard]] bool ConvertColourModel(EColourModel model, bool keepFloat = false);
    /// The 3×4 matrix over the three colour channels (alpha passes); with `keepFloat` the image becomes float.
    [[nodiscard]] bool ApplyColourMatrix(const CKvColourMatrix& matrix, bool keepFloat = false);
    /// Every colour channel becomes w1 × c0 + w2 × c1 + w3 × c2.
    [[nodiscard]] bool ApplyChannelMix(float w1, float w2, float w3, bool keepFloat = false);
    /// Runs a kernel over float rows, whatever the sample type; the image takes `model`.
    [[nodiscard]] bool ApplyFloatKernel(std::shared_ptr<const CKvRowKernel> kernel, EColourModel model, bool keepFloat);
    /// Between one plane per channel and one interleaved plane.
    [[nodiscard]] bool SetPlanar(bool planar);
    /// Channel i (bit i of `mask`) takes values[i] (0..1 for the integer types).
    [[nodiscard]] bool FillChannels(std::uint32_t mask, const std::array<float, 4>& values);
    /// Colour channels 0, alpha 1.
    [[nodiscard]] bool ClearToDefault();
    /// The selected channels take their full value.
    [[nodiscard]] bool SetChannelsFromMask(std::uint32_t mask);
    /// Rebuilds a raw mosaic from separate colour planes.
    [[nodiscard]] bool ToBayerMosaic(EBayerPattern pattern, bool intoGreenPlane, bool acceptAlpha);

    /// Reorders interleaved pixels (or relabels planar ones) into `arrangement`.
    [[nodiscard]] bool SetChannelArrangement(std::uint32_t arrangement, bool relabelOnly = false);
    // Geometry. Filter kinds: 2 box (exact halving and doubling), 4 and 5 linear, others nearest.
    /// The image gets the new size: power-of-two steps by halving and doubling, otherwise halving as far as
    /// possible and resampling.
    [[nodiscard]] bool Resize(std::uint32_t width, std::uint32_t height, int reduceKind, int enlargeKind,
                              bool keepFloat = false);
    /// General resampling in 1/4096 pixel steps, horizontally by `horizontalKind`, vertically by `verticalKind`.
    [[nodiscard]] bool Resample(std::uint32_t width, std::uint32_t height, int horizontalKind, int verticalKind);
    /// 2:1 box reduction of the chosen sides; the result type may differ only when both are halved.
    [[nodiscard]] bool HalveSize(EPlanarSample resultType, bool halveWidth, bool halveHeight);
    /// 1:2 enlargement of both sides, new rows and columns 3/4 of the nearer source and 1/4 of the other.
    [[nodiscard]] bool DoubleSize(EPlanarSample resultType);
    /// Copies a rectangle (picture coordinates) into `destination` (null: this image) at (x, y).
    [[nodiscard]] bool CopyRect(const CKvRect& rect, CKvPlanarImage* destination, std::int32_t x, std::int32_t y);
    /// Centres the picture on a canvas of the new size, with opaque black margins.
    [[nodiscard]] bool ResizeCanvas(std::uint32_t width, std::uint32_t height);
    /// Re-lays the pixel stream into rows of a smaller size.
    [[nodiscard]] bool ShrinkInPlace(std::uint32_t width, std::uint32_t height);
    /// Into a destination that has a format but no planes.
    [[nodiscard]] bool CopyTo(CKvPlanarImage& destination, bool makeUnique, bool relabelOrientation);
    /// Copies into `destination` and scales to the destination's former size.
    [[nodiscard]] bool ScaleTo(int reduceKind, int enlargeKind, CKvPlanarImage* destination, bool makeUnique,
                               bool relabelOrientation);

    /// 0 nothing, 1 toggle the flag only, 2 move the pixels, 3 move the pixels and toggle the flag.
    [[nodiscard]] bool Flip(int vertical, int horizontal);

    [[nodiscard]] EState GetState() const { return m_state; }
    [[nodiscard]] std::uint32_t GetWidth() const { return m_width; }
    [[nodiscard]] std::uint32_t GetHeight() const { return m_height; }
    [[nodiscard]] bool IsPlanar() const { return m_planar; }
    [[nodiscard]] EPlanarSample GetSampleType() const { return m_sampleType; }
    [[nodiscard]] EColourModel GetColourModel() const { return m_model; }
    [[nodiscard]] std::uint32_t GetArrangement() const { return m_arrangement; }
    [[nodiscard]] bool IsBottomUp() const { return m_bottomUp; }
    [[nodiscard]] bool IsMirrored() const { return m_mirrored; }
    [[nodiscard]] std::uint32_t GetChannelCount() const { return m_channelCount; }
    [[nodiscard]] std::uint32_t GetPlaneCount() const { return m_planeCount; }
    [[nodiscard]] std::uint32_t GetBytesPerSample() const { return m_bytesPerSample; }
    [[nodiscard]] std::uint32_t GetBytesPerPixel() const { return m_bytesPerPixel; }
    [[nodiscard]] std::uint32_t GetLineStride() const { return m_lineStride; }
    [[nodiscard]] std::uint32_t GetRowBytes() const { return m_rowBytes; }
    [[nodiscard]] std::uint32_t GetStrideUnits() const { return m_lineStride / 16; }
    [[nodiscard]] std::uint64_t GetPlaneUnits() const { return m_planeBytes / 16; }
    [[nodiscard]] std::uint64_t GetPlaneBytes() const { return m_planeBytes; }
    [[nodiscard]] std::uint32_t GetPlaneMask(std::uint32_t plane) const { return m_planeMasks[plane & 3]; }
    [[nodiscard]] EBayerPattern GetBayerPattern() const { return m_bayerPattern; }
    [[nodiscard]] std::uint32_t GetChannelOfInterest() const { return m_channelOfInterest; }
    /// Data of plane `plane` (taken modulo 4); null when missing.
    [[nodiscard]] std::uint8_t* GetPlaneData(std::uint32_t plane) const;
    [[nodiscard]] CKvSharedBuffer* GetPlane(std::uint32_t plane) const { return m_planes[plane & 3].Get(); }
    /// Row `row` (in storage order) of plane `plane`.
    [[nodiscard]] std::uint8_t* GetRow(std::uint32_t plane, std::uint32_t row) const {
        return GetPlaneData(plane) + static_cast<std::uint64_t>(row) * m_lineStride;
    }

private:
    void SetMasksFromModel();
    /// Sample position of each model channel in an interleaved pixel (255 when absent).
    [[nodiscard]] std::array<std::uint8_t, 4> PositionsOfChannels() const;
    /// Samples per row of one plane.
    [[nodiscard]] std::uint64_t SamplesPerRow() const {
        return static_cast<std::uint64_t>(m_width) * (m_planar ? 1 : 4);
    }
    /// The planes of a new geometry, made before the image is touched, then attached with the attributes kept.
    /// Reduction by blending the two nearest power-of-two box reductions, resampled to `tw` × `th`.
    [[nodiscard]] bool MipBlend(std::uint32_t tw, std::uint32_t th);
    [[nodiscard]] bool AdoptResized(std::uint32_t width, std::uint32_t height, EPlanarSample type,
                                    std::array<CKvRef<CKvSharedBuffer>, 4>& planes);
    [[nodiscard]] bool ApplyMatrixRows(const CKvColourMatrix& matrix, bool keepFloat, bool toHls);

    std::array<CKvRef<CKvSharedBuffer>, 4> m_planes;
    std::array<std::uint32_t, 4> m_planeMasks{};
    EState m_state = EState::Empty;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_planar = false;
    EPlanarSample m_sampleType = EPlanarSample::None;
    EColourModel m_model = EColourModel::None;
    std::uint32_t m_arrangement = 0;
    bool m_bottomUp = false;
    bool m_mirrored = false;
    std::uint32_t m_channelCount = 0;
    std::uint32_t m_bytesPerSample = 0;
    std::uint32_t m_bytesPerPixel = 0;
    std::uint32_t m_lineStride = 0;
    std::uint32_t m_rowBytes = 0;
    std::uint32_t m_planeCount = 0;
    std::uint64_t m_planeBytes = 0;
    CKvColourMatrix m_toModel;
    CKvColourMatrix m_fromModel;
    EBayerPattern m_bayerPattern = EBayerPattern::None;
    std::uint32_t m_channelOfInterest = 0;
    /// One-shot: the next `SetFormat` keeps the matrices, Bayer pattern and channel of interest.
    bool m_keepAttributes = false;
};
