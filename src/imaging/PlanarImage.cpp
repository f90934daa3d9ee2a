#include "imaging/PlanarImage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "imaging/ImageBuffer.h"
#include "imaging/PixelBlock.h"
#include "imaging/RowReversal.h"

namespace {

bool IsAligned32(const std::uint8_t* data) {
    return reinterpret_cast<std::uintptr_t>(data) % 32 == 0;
}

// Fills `bytes` with the sample value repeated.
void FillSamples(std::uint8_t* data, std::uint64_t bytes, EPlanarSample type, bool full) {
    if (!full) {
        std::memset(data, 0, bytes);
        return;
    }
    switch (type) {
        case EPlanarSample::UInt8:
            std::memset(data, 0xFF, bytes);
            break;
        case EPlanarSample::Float: {
            const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
            for (std::uint64_t i = 0; i + 4 <= bytes; i += 4) std::memcpy(data + i, &one, 4);
            break;
        }
        default: {
            const auto value = static_cast<std::uint16_t>(type == EPlanarSample::Half ? 0x3C00 : SampleMaxValue(type));
            for (std::uint64_t i = 0; i + 2 <= bytes; i += 2) std::memcpy(data + i, &value, 2);
            break;
        }
    }
}

// Reverses the first `count` pixels of `pixelBytes` each (at most 16) in a row.
void MirrorRow(std::uint8_t* row, std::uint32_t count, std::uint32_t pixelBytes) {
    (void)ReversePixels(row, count, pixelBytes);
}

// out[i] = in[gather[i]] for the four sample positions of every pixel of `count` pixels.
template <typename T>
void SwizzlePixels(std::uint8_t* data, std::uint64_t count, const std::array<std::uint8_t, 4>& gather) {
    auto* p = reinterpret_cast<T*>(data);
    for (std::uint64_t i = 0; i < count; ++i, p += 4) {
        const T in[4] = {p[0], p[1], p[2], p[3]};
        for (int k = 0; k < 4; ++k) p[k] = gather[k] < 4 ? in[gather[k]] : in[k];
    }
}

}  // namespace

CKvPlanarImage::CKvPlanarImage() = default;

CKvPlanarImage::CKvPlanarImage(std::uint32_t width, std::uint32_t height, bool planar, EPlanarSample sampleType,
                               EColourModel model, std::uint32_t arrangement, bool bottomUp, bool mirrored) {
    (void)SetFormat(width, height, planar, sampleType, model, arrangement, bottomUp, mirrored);
}

CKvPlanarImage::CKvPlanarImage(CKvFrameBuffer& buffer) {
    (void)AttachFrameBuffer(buffer);
}

CKvPlanarImage::~CKvPlanarImage() {
    Release();
}

bool CKvPlanarImage::SetFormat(std::uint32_t width, std::uint32_t height, bool planar, EPlanarSample sampleType,
                               EColourModel model, std::uint32_t arrangement, bool bottomUp, bool mirrored) {
    if (width == 0 || height == 0 || width > kMaxPlanarSide || height > kMaxPlanarSide) return false;
    if (sampleType < EPlanarSample::UInt8 || sampleType > EPlanarSample::Bits9 || model <= EColourModel::None ||
        arrangement == 0)
        return false;
    // Interleaved pixels hold four samples: only the four-channel models.
    if (!planar && model >= EColourModel::Rgb) return false;
    if (!IsValidArrangement(model, arrangement)) return false;

    if (m_state != EState::Empty) {
        if (m_keepAttributes) {
            m_keepAttributes = false;
            Release();
        } else {
            Reset();
        }
    }
    m_width = width;
    m_height = height;
    m_bottomUp = bottomUp;
    m_sampleType = sampleType;
    m_model = model;
    m_arrangement = arrangement;
    m_planar = planar;
    m_mirrored = mirrored;
    m_channelCount = ChannelCountOfModel(model);
    m_bytesPerSample = BytesPerSample(sampleType);
    m_bytesPerPixel = planar ? m_bytesPerSample : 4 * m_bytesPerSample;
    m_planeCount = planar ? m_channelCount : 1;
    m_rowBytes = width * m_bytesPerPixel;
    m_lineStride = PlaneLineStride(width, sampleType, planar);
    m_planeBytes = static_cast<std::uint64_t>(height) * m_lineStride;
    if (m_planeBytes * m_planeCount > kMaxPlanarBytes) return false;
    SetMasksFromModel();
    m_state = EState::Format;
    return true;
}

void CKvPlanarImage::SetMasksFromModel() {
    m_planeMasks = {0, 0, 0, 0};
    for (std::uint32_t c = 0; c < m_channelCount; ++c) {
        if (m_planar) {
            m_planeMasks[c] = ChannelMaskOf(m_model, c);
        } else {
            m_planeMasks[0] |= ChannelMaskOf(m_model, c);
        }
    }
}

void CKvPlanarImage::Reset() {
    CKvPlanarImage empty;
    Swap(empty);
}

CKvPlanarImage::EState CKvPlanarImage::Release() {
    for (auto& plane : m_planes) plane.Reset();
    if (m_state == EState::Planes) m_state = EState::Format;
    return m_state;
}

bool CKvPlanarImage::AllocatePlanes() {
    if (m_state != EState::Format) return false;
    for (std::uint32_t i = 0; i < m_planeCount; ++i) {
        if (!AllocatePlane(i, 0, false)) {
            Release();
            return false;
        }
    }
    m_state = EState::Planes;
    return true;
}

bool CKvPlanarImage::AllocatePlane(std::uint32_t index, std::uint32_t mask, bool fill) {
    if (index >= 4 || m_state == EState::Empty) return false;
    if (!m_planes[index]) {
        auto block = pixelblock::Create(m_planeBytes);
        if (!block || !IsAligned32(pixelblock::Data(*block))) return false;
        m_planes[index] = std::move(block);
    }
    if (mask != 0) m_planeMasks[index] = mask;
    if (fill) {
        const bool alpha = (m_planeMasks[index] & channelmask::kAlpha) != 0;
        FillSamples(pixelblock::Data(*m_planes[index]), m_planeBytes, m_sampleType, alpha);
    }
    return true;
}

bool CKvPlanarImage::AttachPlanes(CKvSharedBuffer* plane0, CKvSharedBuffer* plane1, CKvSharedBuffer* plane2,
                                  CKvSharedBuffer* plane3) {
    if (m_state != EState::Format) return false;
    CKvSharedBuffer* const given[4] = {plane0, plane1, plane2, plane3};
    for (std::uint32_t i = 0; i < 4; ++i) {
        CKvSharedBuffer* block = given[i];
        if ((i < m_planeCount) != (block != nullptr)) return false;
        if (!block) continue;
        if (pixelblock::Room(*block) < m_planeBytes) return false;
        if (static_cast<double>(block->GetCapacity()) >= 1.333 * static_cast<double>(m_planeBytes)) return false;
        if (!IsAligned32(pixelblock::Data(*block))) return false;
    }
    for (std::uint32_t i = 0; i < m_planeCount; ++i) m_planes[i] = CKvRef<CKvSharedBuffer>::Retain(given[i]);
    m_state = EState::Planes;
    return true;
}

bool CKvPlanarImage::MakePlanesUnique() {
    for (auto& plane : m_planes) {
        if (!plane || plane->GetRefCount() <= 1) continue;
        auto copy = pixelblock::Create(m_planeBytes);
        if (!copy) return false;
        std::memcpy(pixelblock::Data(*copy), pixelblock::Data(*plane), m_planeBytes);
        plane = std::move(copy);
    }
    return true;
}

std::uint8_t* CKvPlanarImage::GetPlaneData(std::uint32_t plane) const {
    const auto& block = m_planes[plane & 3];
    return block ? pixelblock::Data(*block) : nullptr;
}

std::uint8_t* CKvPlanarImage::GetChannelData(std::uint32_t mask) const {
    if (m_state != EState::Planes) return nullptr;
    for (std::uint32_t i = 0; i < m_planeCount; ++i) {
        if (m_planeMasks[i] & mask) return GetPlaneData(i);
    }
    return nullptr;
}

void CKvPlanarImage::ClearOddRows(std::uint32_t plane, std::uint32_t firstRow, std::uint32_t lastRow) {
    if (m_state != EState::Planes || plane >= m_planeCount) return;
    lastRow = std::min(lastRow, m_height - 1);
    for (std::uint32_t row = firstRow | 1; row <= lastRow; row += 2) std::memset(GetRow(plane, row), 0, m_lineStride);
}

bool CKvPlanarImage::SetBayerPattern(EBayerPattern pattern) {
    if (m_model != EColourModel::GreyAlpha && m_model != EColourModel::Grey) return false;
    m_bayerPattern = pattern;
    return true;
}

bool CKvPlanarImage::SetChannelOfInterest(std::uint32_t mask) {
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(m_channelCount, 4); ++i) {
        if (m_planeMasks[i] & mask) {
            m_channelOfInterest = mask;
            return true;
        }
    }
    return false;
}

bool CKvPlanarImage::SetColourMatrix(const CKvColourMatrix& matrix, bool fromModel) {
    (fromModel ? m_fromModel : m_toModel) = matrix;
    return true;
}

std::unique_ptr<CKvPlanarImage> CKvPlanarImage::Clone(ECloneMode mode) const {
    auto clone = std::make_unique<CKvPlanarImage>();
    if (m_state == EState::Empty) return clone;
    if (!clone->SetFormat(m_width, m_height, m_planar, m_sampleType, m_model, m_arrangement, m_bottomUp, m_mirrored)) {
        return nullptr;
    }
    clone->m_planeMasks = m_planeMasks;
    clone->m_toModel = m_toModel;
    clone->m_fromModel = m_fromModel;
    clone->m_bayerPattern = m_bayerPattern;
    clone->m_channelOfInterest = m_channelOfInterest;
    if (m_state != EState::Planes || mode == ECloneMode::FormatOnly) return clone;
    if (mode == ECloneMode::SharePlanes) {
        clone->m_planes = m_planes;
    } else {
        if (!clone->AllocatePlanes()) return nullptr;
        for (std::uint32_t i = 0; i < m_planeCount; ++i) {
            std::memcpy(clone->GetPlaneData(i), GetPlaneData(i), m_planeBytes);
        }
    }
    clone->m_state = EState::Planes;
    return clone;
}

std::unique_ptr<CKvPlanarImage> CKvPlanarImage::Reallocate(std::uint32_t width, std::uint32_t height, bool planar,
                                                           EPlanarSample sampleType, EColourModel model,
                                                           std::uint32_t arrangement, bool bottomUp, bool mirrored) {
    auto previous = Clone(ECloneMode::SharePlanes);
    if (!previous) return nullptr;
    m_keepAttributes = true;
    if (!SetFormat(width, height, planar, sampleType, model, arrangement, bottomUp, mirrored)) {
        m_keepAttributes = false;
        // A refusal in the first checks changed nothing; a later one left this image without its planes.
        if (m_state != previous->m_state || m_width != previous->m_width || m_sampleType != previous->m_sampleType) {
            Swap(*previous);
        }
        return nullptr;
    }
    if (!AllocatePlanes()) {
        Swap(*previous);
        return nullptr;
    }
    return previous;
}

void CKvPlanarImage::Swap(CKvPlanarImage& other) noexcept {
    if (&other == this) return;
    std::swap(m_planes, other.m_planes);
    std::swap(m_planeMasks, other.m_planeMasks);
    std::swap(m_state, other.m_state);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_planar, other.m_planar);
    std::swap(m_sampleType, other.m_sampleType);
    std::swap(m_model, other.m_model);
    std::swap(m_arrangement, other.m_arrangement);
    std::swap(m_bottomUp, other.m_bottomUp);
    std::swap(m_mirrored, other.m_mirrored);
    std::swap(m_channelCount, other.m_channelCount);
    std::swap(m_bytesPerSample, other.m_bytesPerSample);
    std::swap(m_bytesPerPixel, other.m_bytesPerPixel);
    std::swap(m_lineStride, other.m_lineStride);
    std::swap(m_rowBytes, other.m_rowBytes);
    std::swap(m_planeCount, other.m_planeCount);
    std::swap(m_planeBytes, other.m_planeBytes);
    std::swap(m_toModel, other.m_toModel);
    std::swap(m_fromModel, other.m_fromModel);
    std::swap(m_bayerPattern, other.m_bayerPattern);
    std::swap(m_channelOfInterest, other.m_channelOfInterest);
    std::swap(m_keepAttributes, other.m_keepAttributes);
}

bool CKvPlanarImage::SetChannelArrangement(std::uint32_t code, bool relabelOnly) {
    if (m_state == EState::Empty) return false;
    if (code == m_arrangement) return true;
    std::array<std::uint8_t, 4> order;
    const std::uint32_t count = ChannelArrangementOrder(code, order);
    if (m_planar) {
        if (count != m_channelCount) return false;
        m_arrangement = code;
        return true;
    }
    if (relabelOnly) {
        if (code < 1 || code > 24) return false;
        m_arrangement = code;
        return true;
    }
    const std::uint32_t swizzle = ArrangementSwizzle(m_arrangement, code);
    if (m_state != EState::Planes || swizzle == 0 || !MakePlanesUnique()) return false;
    std::array<std::uint8_t, 4> gather;
    ChannelArrangementOrder(swizzle, gather);
    for (std::uint32_t row = 0; row < m_height; ++row) {
        std::uint8_t* data = GetRow(0, row);
        switch (m_bytesPerSample) {
            case 1:
                SwizzlePixels<std::uint8_t>(data, m_width, gather);
                break;
            case 2:
                SwizzlePixels<std::uint16_t>(data, m_width, gather);
                break;
            default:
                SwizzlePixels<std::uint32_t>(data, m_width, gather);
                break;
        }
    }
    m_arrangement = code;
    return true;
}

bool CKvPlanarImage::Flip(int vertical, int horizontal) {
    if (vertical == 0 && horizontal == 0) return true;
    if (m_state == EState::Empty) return false;
    const bool moveRows = vertical >= 2, moveColumns = horizontal >= 2;
    if (moveRows || moveColumns) {
        if (m_state != EState::Planes || !MakePlanesUnique()) return false;
        for (std::uint32_t plane = 0; plane < m_planeCount; ++plane) {
            for (std::uint32_t j = 0; j < (m_height + 1) / 2; ++j) {
                std::uint8_t* top = GetRow(plane, j);
                std::uint8_t* bottom = GetRow(plane, m_height - 1 - j);
                if (moveColumns) {
                    MirrorRow(top, m_width, m_bytesPerPixel);
                    if (bottom != top) MirrorRow(bottom, m_width, m_bytesPerPixel);
                }
                if (moveRows && bottom != top) std::swap_ranges(top, top + m_lineStride, bottom);
            }
        }
    }
    if (vertical & 1) m_bottomUp = !m_bottomUp;
    if (horizontal & 1) m_mirrored = !m_mirrored;
    return true;
}

std::unique_ptr<CKvImageBuffer> CKvPlanarImage::ToFrameBuffer(bool normalise) {
    if (m_state != EState::Planes) return nullptr;
    if (m_planar && m_channelCount != 1) return nullptr;
    const bool standard = m_arrangement == arrangement::kRgba || m_arrangement == arrangement::kBgra ||
                          m_arrangement == arrangement::kSingle;
    if (!normalise && (!standard || m_mirrored)) return nullptr;
    const EPixelPrecision precision = PrecisionFromPlanarSampleType(m_sampleType);
    if (precision == EPixelPrecision::None) return nullptr;
    if (normalise) {
        if (m_mirrored && !Flip(0, 3)) return nullptr;
        if (!standard && !SetChannelArrangement(arrangement::kRgba)) return nullptr;
    }
    // The channel order is read after normalising: a reordered image is in RGBA order now.
    EChannelOrder order = EChannelOrder::None;
    if (!m_planar) order = m_arrangement == arrangement::kRgba ? EChannelOrder::Rgb : EChannelOrder::Bgr;
    const CKvPixelFormat format(m_planar ? EPixelLayout::Intensity : EPixelLayout::Rgba, precision, order, false,
                                !m_bottomUp, 0, m_lineStride);
    auto buffer = std::make_unique<CKvImageBuffer>(m_planes[0].Get(), m_width, m_height, format, 0);
    if (!buffer->GetData()) return nullptr;
    CKvFrameAttributes& attributes = buffer->Attributes();
    if (m_model == EColourModel::Matrix444Alpha) {
        attributes.hasColourMatrix = true;
        for (int i = 0; i < 12; ++i) attributes.colourMatrix[i] = static_cast<float>(m_fromModel.values[i]);
    } else if (m_model == EColourModel::Grey && m_bayerPattern != EBayerPattern::None) {
        attributes.isBayer = true;
        attributes.bayerPattern = m_bayerPattern;
        attributes.isRaw = true;
    }
    return buffer;
}

bool CKvPlanarImage::AttachFrameBuffer(CKvFrameBuffer& buffer) {
    const CKvFrameAttributes& attributes = buffer.Attributes();
    if (attributes.hasColourMatrix && attributes.colourMatrixMode != 0) return false;
    // Only an image buffer has a block to share; its pixels must start at the block's data pointer.
    if (!buffer.IsKindOf(CKvImageBuffer::TypeId())) return false;
    auto& image = static_cast<CKvImageBuffer&>(buffer);
    const CKvPixelFormat& format = image.GetFormat();
    const EPlanarSample type = PlanarSampleTypeFromPrecision(format.GetPrecision());
    if (type == EPlanarSample::None) return false;
    bool planar;
    EColourModel model;
    std::uint32_t code;
    if (format.GetLayout() == EPixelLayout::Intensity) {
        planar = true;
        model = EColourModel::Grey;
        code = arrangement::kSingle;
    } else if (format.GetLayout() == EPixelLayout::Rgba) {
        planar = false;
        model = attributes.hasColourMatrix ? EColourModel::Matrix444Alpha : EColourModel::Rgba;
        code = format.GetChannelOrder() == EChannelOrder::Rgb ? arrangement::kRgba : arrangement::kBgra;
    } else {
        return false;
    }
    if (format.IsBigEndian() && type != EPlanarSample::UInt8) return false;
    if (!SetFormat(image.GetWidth(), image.GetHeight(), planar, type, model, code, !format.IsTopToBottom(), false)) {
        return false;
    }
    if (planar && attributes.isBayer) m_bayerPattern = attributes.bayerPattern;
    if (!planar && attributes.hasColourMatrix) {
        for (int i = 0; i < 12; ++i) m_fromModel.values[i] = attributes.colourMatrix[i];
    }
    if (m_state != EState::Format) return false;
    CKvSharedBuffer* block = image.GetBlock();
    if (!block || image.GetDataOffset() != 0) return false;
    if (!PlanarImageFitsBuffer(*block, m_width, m_height, image.GetLineStride(), type, planar)) return false;
    return AttachPlanes(block);
}

bool CKvPlanarImage::CopyFromFrameBuffer(CKvFrameBuffer& buffer) {
    if (m_state != EState::Empty) return false;
    if (AttachFrameBuffer(buffer)) return true;
    // Not shareable as it lies: convert into a fresh buffer whose lines are planes.
    std::unique_ptr<CKvImageBuffer> view;
    CKvImageBuffer* source = nullptr;
    if (buffer.IsKindOf(CKvImageBuffer::TypeId())) {
        source = static_cast<CKvImageBuffer*>(&buffer);
    } else {
        view = std::make_unique<CKvImageBuffer>(buffer);
        source = view.get();
    }
    const CKvPixelFormat& from = source->GetFormat();
    EPixelPrecision precision = from.GetPrecision();
    if (precision == EPixelPrecision::Bits10 || precision == EPixelPrecision::Bits10Plus2) {
        precision = EPixelPrecision::Int16;
    }
    CKvPixelFormat format(from.IsIntensity() ? EPixelLayout::Intensity : EPixelLayout::Rgba, precision,
                          from.GetChannelOrder(), false, !from.IsTopToBottom());
    format.AlignStride(source->GetWidth());
    CKvImageBuffer converted;
    if (!converted.Allocate(source->GetWidth(), source->GetHeight(), format)) return false;
    if (!source->CopyPixelsTo(converted)) return false;
    Reset();
    return AttachFrameBuffer(converted);
}
