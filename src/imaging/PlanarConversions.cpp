// Conversions of the planar image that change what the pixels mean while keeping the picture: sample type,
// colour model, arrangement, storage, constant fills and the re-mosaicking of colour planes. Every loop runs
// over whole rows; rows of other sample types go through one float work row.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/HalfFloat.h"
#include "imaging/PixelBlock.h"
#include "imaging/PlanarImage.h"
#include "imaging/RowKernel.h"
#include "imaging/SampleConvert.h"
#include "imaging/SampleIo.h"

namespace {

using S = EPlanarSample;
using M = EColourModel;

int Code(M model) {
    return static_cast<int>(model);
}

void ApplyMatrix(const CKvColourMatrix& m, float& c0, float& c1, float& c2) {
    const double in[3] = {c0, c1, c2};
    float out[3];
    for (int row = 0; row < 3; ++row) {
        out[row] =
            static_cast<float>(m.At(row, 0) * in[0] + m.At(row, 1) * in[1] + m.At(row, 2) * in[2] + m.At(row, 3));
    }
    c0 = out[0];
    c1 = out[1];
    c2 = out[2];
}

// One sample of value `v` (0..1 for the integer types) in the bytes of the sample type.
void EncodeConstant(S type, float v, std::uint8_t* out) {
    switch (type) {
        case S::UInt8:
            out[0] = static_cast<std::uint8_t>(sampleio::ClampUnit(v) * 255.0f);
            break;
        case S::Float:
            sampleio::StoreFloat(out, v, false);
            break;
        case S::Half:
            sampleio::Store(out, FloatToHalfNoDenormals(v), false);
            break;
        default:
            sampleio::Store(
                out, static_cast<std::uint16_t>(sampleio::ClampUnit(v) * static_cast<float>(SampleMaxValue(type))),
                false);
            break;
    }
}

void FillRow(std::uint8_t* row, std::uint64_t samples, std::uint32_t step, std::uint32_t sampleBytes,
             const std::uint8_t* value) {
    for (std::uint64_t i = 0; i < samples; ++i) std::memcpy(row + i * step * sampleBytes, value, sampleBytes);
}

}  // namespace

std::array<std::uint8_t, 4> CKvPlanarImage::PositionsOfChannels() const {
    std::array<std::uint8_t, 4> order, positions = {255, 255, 255, 255};
    const std::uint32_t count = ChannelArrangementOrder(m_arrangement, order);
    for (std::uint32_t p = 0; p < count; ++p) {
        if (order[p] < 4) positions[order[p]] = static_cast<std::uint8_t>(p);
    }
    return positions;
}

bool CKvPlanarImage::ConvertSampleType(EPlanarSample type) {
    if (type == m_sampleType) return true;
    if (type == S::None || static_cast<int>(type) > 11 || m_state != EState::Planes) return false;
    if (BytesPerSample(type) == m_bytesPerSample) {
        if (!MakePlanesUnique()) return false;
        for (std::uint32_t plane = 0; plane < m_planeCount; ++plane) {
            ConvertSampleRow(m_sampleType, GetPlaneData(plane), type, GetPlaneData(plane),
                             m_planeBytes / m_bytesPerSample);
        }
        m_sampleType = type;
        return true;
    }
    auto old = Reallocate(m_width, m_height, m_planar, type, m_model, m_arrangement, m_bottomUp, m_mirrored);
    if (!old) return false;
    for (std::uint32_t plane = 0; plane < m_planeCount; ++plane) {
        for (std::uint32_t row = 0; row < m_height; ++row) {
            ConvertSampleRow(old->m_sampleType, old->GetRow(plane, row), type, GetRow(plane, row), SamplesPerRow());
        }
    }
    return true;
}

bool CKvPlanarImage::ApplyMatrixRows(const CKvColourMatrix& matrix, bool keepFloat, bool toHls) {
    if (m_state != EState::Planes || m_channelCount < 3) return false;
    std::unique_ptr<CKvPlanarImage> old;
    if (keepFloat && m_sampleType != S::Float) {
        old = Reallocate(m_width, m_height, m_planar, S::Float, m_model, m_arrangement, m_bottomUp, m_mirrored);
        if (!old) return false;
    } else if (!MakePlanesUnique()) {
        return false;
    }
    const CKvPlanarImage& from = old ? *old : *this;
    const std::uint64_t samples = SamplesPerRow();
    std::vector<float> rows[3];
    for (auto& row : rows) row.resize(samples);
    const std::uint32_t planes = m_planar ? 3 : 1;
    const std::array<std::uint8_t, 4> at = m_planar ? std::array<std::uint8_t, 4>{0, 0, 0, 255} : PositionsOfChannels();
    for (std::uint32_t r = 0; r < m_height; ++r) {
        for (std::uint32_t p = 0; p < planes; ++p) {
            ConvertSampleRow(from.m_sampleType, from.GetRow(p, r), S::Float,
                             reinterpret_cast<std::uint8_t*>(rows[p].data()), samples);
        }
        for (std::uint32_t x = 0; x < m_width; ++x) {
            float* c0 = m_planar ? &rows[0][x] : &rows[0][4 * x + at[0]];
            float* c1 = m_planar ? &rows[1][x] : &rows[0][4 * x + at[1]];
            float* c2 = m_planar ? &rows[2][x] : &rows[0][4 * x + at[2]];
            if (toHls) {
                RgbToHls(*c0, *c1, *c2);
            } else {
                ApplyMatrix(matrix, *c0, *c1, *c2);
            }
        }
        for (std::uint32_t p = 0; p < planes; ++p) {
            ConvertSampleRow(S::Float, reinterpret_cast<const std::uint8_t*>(rows[p].data()), m_sampleType,
                             GetRow(p, r), samples);
        }
    }
    return true;
}

bool CKvPlanarImage::ApplyColourMatrix(const CKvColourMatrix& matrix, bool keepFloat) {
    return ApplyMatrixRows(matrix, keepFloat, false);
}

bool CKvPlanarImage::ApplyChannelMix(float w1, float w2, float w3, bool keepFloat) {
    CKvColourMatrix mix;
    mix.values = {w1, w2, w3, 0, w1, w2, w3, 0, w1, w2, w3, 0};
    return ApplyColourMatrix(mix, keepFloat);
}

bool CKvPlanarImage::ConvertColourModel(EColourModel target, bool keepFloat) {
    if (target == m_model) return true;
    if (target == M::None || m_state != EState::Planes) return false;
    const int current = Code(m_model), m = Code(target);
    if (!m_planar) {
        if (current >= 1 && current <= 5 && m == current + 5 && m_arrangement >= 1 && m_arrangement <= 6) {
            std::array<std::uint8_t, 4> order;
            ChannelArrangementOrder(m_arrangement, order);
            auto old = Reallocate(m_width, m_height, true, m_sampleType, target,
                                  ArrangementWithChannels(m_arrangement, 3), m_bottomUp, m_mirrored);
            if (!old) return false;
            const std::uint32_t bytes = m_bytesPerSample;
            for (std::uint32_t r = 0; r < m_height; ++r) {
                const std::uint8_t* in = old->GetRow(0, r);
                for (std::uint32_t k = 0; k < 3; ++k) {
                    std::uint8_t* out = GetRow(order[k], r);
                    for (std::uint32_t x = 0; x < m_width; ++x)
                        std::memcpy(out + x * bytes, in + (4 * x + k) * bytes, bytes);
                }
            }
            return true;
        }
        const bool toMatrix = current == 1 && m == 3, fromMatrix = current == 3 && m == 1;
        if (!toMatrix && !fromMatrix) return false;
        if (!ApplyColourMatrix(toMatrix ? m_toModel : m_fromModel, keepFloat)) return false;
        m_model = target;
        SetMasksFromModel();
        return true;
    }

    const bool rgbToMatrix = (current == 1 && m == 3) || (current == 6 && m == 8);
    const bool matrixToRgb = (current == 3 && m == 1) || (current == 8 && m == 6);
    const bool rgbToHls = (current == 1 && m == 2) || (current == 6 && m == 7);
    if (rgbToMatrix || matrixToRgb) {
        if (!ApplyColourMatrix(rgbToMatrix ? m_toModel : m_fromModel, keepFloat)) return false;
    } else if (rgbToHls) {
        if (!ApplyMatrixRows(m_fromModel, keepFloat, true)) return false;
    } else if (m_channelCount == 4 && m == current + 5) {
        m_planes[3].Reset();
        m_planeCount = 3;
    } else if (m_channelCount == 4 && m >= 11) {
        std::uint32_t keep = 0;
        if (m == 13 || m == 11) {
            for (std::uint32_t i = 0; i < 4; ++i) {
                if (m_channelOfInterest && (m_planeMasks[i] & m_channelOfInterest)) {
                    keep = i;
                    break;
                }
            }
        } else if (m == 14 || m == 12) {
            keep = (current == 1 || current == 2 || current == 6 || current == 7) ? 1 : 0;
        } else {
            keep = 3;
        }
        CKvRef<CKvSharedBuffer> kept = m_planes[keep], alpha = m_planes[3];
        for (auto& plane : m_planes) plane.Reset();
        m_planes[0] = kept;
        m_planeCount = 1;
        if (m == 11 || m == 12) {
            m_planes[1] = alpha;
            m_planeCount = 2;
        }
    } else if (m_channelCount == 3 && current == m + 5) {
        m_planeMasks[3] = channelmask::kAlpha;
        if (!AllocatePlane(3, channelmask::kAlpha, true)) {
            m_planeMasks[3] = 0;
            return false;
        }
        m_planeCount = 4;
    } else if (m_channelCount == 1 && current == 13 && m >= 1 && m <= 3) {
        m_planeMasks[3] = channelmask::kAlpha;
        if (!AllocatePlane(1, 0, false) || !AllocatePlane(2, 0, false) ||
            !AllocatePlane(3, channelmask::kAlpha, true)) {
            for (std::uint32_t i = 1; i < 4; ++i) m_planes[i].Reset();
            m_planeMasks[3] = 0;
            return false;
        }
        std::memcpy(GetPlaneData(1), GetPlaneData(0), m_planeBytes);
        std::memcpy(GetPlaneData(2), GetPlaneData(0), m_planeBytes);
        m_planeCount = 4;
    } else if (!((m_channelCount == 1 && m >= 13) || (m_channelCount == 2 && (m == 11 || m == 12)))) {
        return false;
    }
    m_channelCount = m_planeCount;
    m_model = target;
    m_arrangement = ArrangementWithChannels(m_arrangement, m_planeCount);
    SetMasksFromModel();
    return true;
}

bool CKvPlanarImage::SetPlanar(bool planar) {
    if (planar == m_planar) return true;
    if (m_state != EState::Planes) return false;
    const M model = InterleavedModel(m_model);
    const int oldModel = Code(m_model);
    std::uint32_t code = ArrangementWithChannels(m_arrangement, 4);
    if (!planar && oldModel >= 11) code = arrangement::kRgba;
    auto old = Reallocate(m_width, m_height, planar, m_sampleType, model, code, m_bottomUp, m_mirrored);
    if (!old) return false;
    std::array<std::uint8_t, 4> order;
    ChannelArrangementOrder(m_arrangement, order);
    const std::uint32_t bytes = m_bytesPerSample;
    if (planar) {
        for (std::uint32_t r = 0; r < m_height; ++r) {
            const std::uint8_t* in = old->GetRow(0, r);
            for (std::uint32_t k = 0; k < 4; ++k) {
                std::uint8_t* out = GetRow(order[k], r);
                for (std::uint32_t x = 0; x < m_width; ++x)
                    std::memcpy(out + x * bytes, in + (4 * x + k) * bytes, bytes);
            }
        }
        return true;
    }
    // The source of each position: an old plane, or a constant row (full value, or zero).
    std::uint8_t full[4] = {}, zero[4] = {};
    EncodeConstant(m_sampleType, 1.0f, full);
    const std::uint8_t* constant[4] = {nullptr, nullptr, nullptr, nullptr};
    int source[4] = {-1, -1, -1, -1};
    switch (oldModel) {
        case 11:
            source[0] = source[1] = source[2] = 0, source[3] = 1;
            break;
        case 13:
            source[0] = source[1] = source[2] = 0, constant[3] = full;
            break;
        case 12:
            constant[0] = constant[2] = zero, source[1] = 0, source[3] = 1;
            break;
        case 14:
            constant[0] = constant[2] = zero, source[1] = 0, constant[3] = full;
            break;
        case 15:
            constant[0] = constant[1] = constant[2] = zero, source[3] = 0;
            break;
        default:
            for (int k = 0; k < 4; ++k) {
                if (order[k] < old->m_planeCount) {
                    source[k] = order[k];
                } else {
                    constant[k] = full;
                }
            }
            break;
    }
    for (std::uint32_t r = 0; r < m_height; ++r) {
        std::uint8_t* out = GetRow(0, r);
        for (int k = 0; k < 4; ++k) {
            if (source[k] >= 0) {
                const std::uint8_t* in = old->GetRow(static_cast<std::uint32_t>(source[k]), r);
                for (std::uint32_t x = 0; x < m_width; ++x)
                    std::memcpy(out + (4 * x + k) * bytes, in + x * bytes, bytes);
            } else {
                FillRow(out + k * bytes, m_width, 4, bytes, constant[k] ? constant[k] : zero);
            }
        }
    }
    return true;
}

bool CKvPlanarImage::FillChannels(std::uint32_t mask, const std::array<float, 4>& values) {
    mask &= 15;
    if (mask == 0) return true;
    if (m_state != EState::Planes || !MakePlanesUnique()) return false;
    const std::array<std::uint8_t, 4> at = PositionsOfChannels();
    for (std::uint32_t c = 0; c < 4; ++c) {
        if (!(mask & (1u << c)) || c >= m_channelCount) continue;
        std::uint8_t value[4];
        EncodeConstant(m_sampleType, values[c], value);
        for (std::uint32_t r = 0; r < m_height; ++r) {
            if (m_planar) {
                FillRow(GetRow(c, r), m_width, 1, m_bytesPerSample, value);
            } else if (at[c] < 4) {
                FillRow(GetRow(0, r) + at[c] * m_bytesPerSample, m_width, 4, m_bytesPerSample, value);
            }
        }
    }
    return true;
}

bool CKvPlanarImage::ClearToDefault() {
    switch (m_channelCount) {
        case 1:
            return FillChannels(1, {m_model == M::Alpha ? 1.0f : 0.0f, 0, 0, 0});
        case 2:
            return FillChannels(3, {0, 1.0f, 0, 0});
        case 3:
            return FillChannels(7, {0, 0, 0, 0});
        default:
            return FillChannels(15, {0, 0, 0, 1.0f});
    }
}

bool CKvPlanarImage::SetChannelsFromMask(std::uint32_t mask) {
    if (m_state != EState::Planes) return false;
    // Full value of every type: all bits of the significant ones, 1.0 for float and half.
    std::array<float, 4> ones = {1, 1, 1, 1};
    return FillChannels(mask, ones);
}

bool CKvPlanarImage::ToBayerMosaic(EBayerPattern pattern, bool intoGreenPlane, bool acceptAlpha) {
    if (m_model == M::Grey || (m_model == M::GreyAlpha && !acceptAlpha)) {
        if (m_bayerPattern != EBayerPattern::None && pattern != EBayerPattern::None && m_bayerPattern != pattern) {
            return false;
        }
        m_bayerPattern = pattern;
        return true;
    }
    if (m_state != EState::Planes || !m_planar || m_bottomUp || m_mirrored) return false;
    if (!(m_model == M::Rgb || (acceptAlpha && m_model == M::Rgba))) return false;
    // Planes of the even rows (first, second colour) and of the odd rows: R 0, G 1, B 2.
    int even[2], odd[2];
    switch (pattern) {
        case EBayerPattern::Gbrg:
            even[0] = 1, even[1] = 2, odd[0] = 0, odd[1] = 1;
            break;
        case EBayerPattern::Bggr:
            even[0] = 2, even[1] = 1, odd[0] = 1, odd[1] = 0;
            break;
        case EBayerPattern::Rggb:
            even[0] = 0, even[1] = 1, odd[0] = 1, odd[1] = 2;
            break;
        case EBayerPattern::Grbg:
            even[0] = 1, even[1] = 0, odd[0] = 2, odd[1] = 1;
            break;
        default:
            return false;
    }
    if (!MakePlanesUnique()) return false;
    CKvRef<CKvSharedBuffer> output = intoGreenPlane ? m_planes[1] : pixelblock::Create(m_planeBytes);
    if (!output) return false;
    const std::uint32_t bytes = m_bytesPerSample;
    for (std::uint32_t r = 0; r < m_height; ++r) {
        const int* colours = (r & 1) ? odd : even;
        const std::uint8_t* first = GetRow(static_cast<std::uint32_t>(colours[0]), r);
        const std::uint8_t* second = GetRow(static_cast<std::uint32_t>(colours[1]), r);
        std::uint8_t* out = pixelblock::Data(*output) + static_cast<std::uint64_t>(r) * m_lineStride;
        for (std::uint32_t x = 0; x < m_width; ++x) {
            std::memmove(out + x * bytes, ((x & 1) ? second : first) + x * bytes, bytes);
        }
    }
    for (auto& plane : m_planes) plane.Reset();
    m_planes[0] = std::move(output);
    m_planeCount = m_channelCount = 1;
    m_model = M::Grey;
    m_arrangement = arrangement::kSingle;
    SetMasksFromModel();
    m_bayerPattern = pattern;
    return true;
}

bool CKvPlanarImage::ConvertFormat(EPlanarSample type, EColourModel model, std::uint32_t code, bool planar) {
    const int m = Code(model), current = Code(m_model);
    if ((!planar && m >= 6) || !IsValidArrangement(model, code)) return false;
    if (m_state != EState::Planes) return false;

    // Subsampled chroma to RGB: fill the chroma that odd pixels (and odd rows of 4:2:0) do not carry, then
    // the matrix to RGB, reordered into the target arrangement.
    if ((current == 4 || current == 5) && m == 1 && !m_planar && !planar &&
        (m_arrangement == 1 || m_arrangement == 3 || m_arrangement == 22 || m_arrangement == 24) &&
        !(current == 5 && m_sampleType == S::Float)) {
        std::unique_ptr<CKvPlanarImage> old;
        if (BytesPerSample(type) != m_bytesPerSample) {
            old = Reallocate(m_width, m_height, false, type, EColourModel::Rgba, code, m_bottomUp, m_mirrored);
            if (!old) return false;
        } else if (!MakePlanesUnique()) {
            return false;
        }
        const CKvPlanarImage& from = old ? *old : *this;
        const std::array<std::uint8_t, 4> at = from.PositionsOfChannels();
        const std::uint64_t samples = SamplesPerRow();
        std::vector<float> rows(samples * from.m_height);
        for (std::uint32_t r = 0; r < from.m_height; ++r) {
            float* row = rows.data() + r * samples;
            ConvertSampleRow(from.m_sampleType, from.GetRow(0, r), S::Float, reinterpret_cast<std::uint8_t*>(row),
                             samples);
            for (std::uint32_t x = 1; x < m_width; x += 2) {
                const std::uint32_t right = x + 1 < m_width ? x + 1 : x - 1;
                for (int c = 1; c <= 2; ++c)
                    row[4 * x + at[c]] = (row[4 * (x - 1) + at[c]] + row[4 * right + at[c]]) / 2;
            }
        }
        if (current == 5) {
            // Odd picture rows take the mean chroma of the rows above and below (an odd last row its upper one).
            for (std::uint32_t r = 1; r < from.m_height; r += 2) {
                const float* above = rows.data() + (r - 1) * samples;
                const float* below = r + 1 < from.m_height ? rows.data() + (r + 1) * samples : above;
                float* row = rows.data() + r * samples;
                for (std::uint32_t x = 0; x < m_width; ++x) {
                    for (int c = 1; c <= 2; ++c) row[4 * x + at[c]] = (above[4 * x + at[c]] + below[4 * x + at[c]]) / 2;
                }
            }
        }
        std::array<std::uint8_t, 4> order;
        ChannelArrangementOrder(code, order);
        std::vector<float> out(samples);
        for (std::uint32_t r = 0; r < from.m_height; ++r) {
            const float* row = rows.data() + r * samples;
            for (std::uint32_t x = 0; x < m_width; ++x) {
                float rgb[4] = {row[4 * x + at[0]], row[4 * x + at[1]], row[4 * x + at[2]], row[4 * x + at[3]]};
                ApplyMatrix(from.m_fromModel, rgb[0], rgb[1], rgb[2]);
                for (int q = 0; q < 4; ++q) out[4 * x + q] = rgb[order[q]];
            }
            ConvertSampleRow(S::Float, reinterpret_cast<const std::uint8_t*>(out.data()), type, GetRow(0, r), samples);
        }
        m_sampleType = type;
        m_model = EColourModel::Rgba;
        m_arrangement = code;
        SetMasksFromModel();
        return true;
    }

    const bool wider = BytesPerSample(type) > m_bytesPerSample;
    // A planar model to its interleaved counterpart.
    if (current >= 6 && !planar && model == InterleavedModel(m_model)) {
        if (!wider && !ConvertSampleType(type)) return false;
        const std::uint32_t swizzle = ArrangementSwizzle(ArrangementWithChannels(m_arrangement, 4), code);
        bool ok = true;
        if (current <= 10 && swizzle != 0 && swizzle <= 6) {
            ok = SetChannelArrangement(ArrangementWithChannels(code, 3)) && SetPlanar(false);
        } else if ((current == 11 || current == 13 || current == 15) && swizzle != 0 && swizzle <= 6) {
            ok = SetPlanar(false);
        } else {
            ok = SetPlanar(false) && SetChannelArrangement(code);
        }
        if (!ok) return false;
        return !wider || ConvertSampleType(type);
    }

    const auto storage = [&] {
        if (planar) return SetPlanar(true) && SetChannelArrangement(code);
        return SetChannelArrangement(ArrangementWithChannels(code, m_planar ? m_channelCount : 4)) &&
               SetPlanar(false) && SetChannelArrangement(code);
    };
    if (wider) return ConvertColourModel(model) && storage() && ConvertSampleType(type);
    const bool counterparts = std::abs(m - current) == 5;
    if (m > 10 || current > 10 || counterparts) {
        if (!ConvertSampleType(type) || !ConvertColourModel(model)) return false;
    } else if (!ConvertColourModel(model, type == S::Float) || !ConvertSampleType(type)) {
        return false;
    }
    return storage();
}

bool CKvPlanarImage::ApplyFloatKernel(std::shared_ptr<const CKvRowKernel> kernel, EColourModel model, bool keepFloat) {
    if (m_state != EState::Planes || !kernel) return false;
    const S type = m_sampleType;
    const std::uint32_t bytes = m_bytesPerSample;
    auto toFloat = std::make_shared<CKvRowKernel>(
        [type, bytes](std::uint8_t* destination, const std::uint8_t* source, std::uint64_t units) {
            ConvertSampleRow(type, source, S::Float, destination, units * 16 / bytes);
        },
        bytes, 4);
    auto fromFloat = std::make_shared<CKvRowKernel>(
        [type](std::uint8_t* destination, const std::uint8_t* source, std::uint64_t units) {
            ConvertSampleRow(S::Float, source, type, destination, units * 4);
        },
        4, bytes);
    if (keepFloat) {
        auto old =
            Reallocate(m_width, m_height, m_planar, S::Float, model,
                       ArrangementWithChannels(m_arrangement, ChannelCountOfModel(model)), m_bottomUp, m_mirrored);
        if (!old) return false;
        CKvRowKernelChain chain(this, old.get(), nullptr, 15);
        chain.AddStage(0, 1, type == S::Float ? nullptr : toFloat);
        chain.AddStage(0, 0, kernel);
        return chain.Run();
    }
    if (!MakePlanesUnique()) return false;
    CKvRowKernelChain chain(this, this, nullptr, 15);
    chain.AddStage(CKvRowKernelChain::kTemporaryA, 0, toFloat);
    chain.AddStage(CKvRowKernelChain::kTemporaryA, CKvRowKernelChain::kTemporaryA, kernel);
    chain.AddStage(0, CKvRowKernelChain::kTemporaryA, fromFloat);
    if (!chain.Run()) return false;
    m_model = model;
    SetMasksFromModel();
    return true;
}

CKvRowKernelChain::CKvRowKernelChain(CKvPlanarImage* image0, CKvPlanarImage* image1, CKvPlanarImage* image2,
                                     std::uint32_t planeMask)
    : m_images{image0, image1, image2} {
    const auto agree = [](const CKvPlanarImage* a, const CKvPlanarImage* b) {
        return a && b && a->GetState() == CKvPlanarImage::EState::Planes &&
               b->GetState() == CKvPlanarImage::EState::Planes && a->GetWidth() == b->GetWidth() &&
               a->GetHeight() == b->GetHeight() && a->IsPlanar() == b->IsPlanar() &&
               a->GetPlaneCount() == b->GetPlaneCount();
    };
    m_valid = agree(image0, image1) && (!image2 || agree(image0, image2));
    m_planeSelect = image0 && image0->IsPlanar() ? planeMask : 15;
}

bool CKvRowKernelChain::AddStage(int destination, int source, std::shared_ptr<const CKvRowKernel> kernel) {
    if (m_stageCount >= kMaxStages || destination < 0 || destination > 4 || source < 0 || source > 4 ||
        (destination < 3 && !m_images[destination]) || (source < 3 && !m_images[source])) {
        m_valid = false;
        return false;
    }
    // A missing kernel is a plain copy between rows of one size.
    if (!kernel) {
        kernel = std::make_shared<CKvRowKernel>([](std::uint8_t* d, const std::uint8_t* s, std::uint64_t units) {
            if (d != s) std::memmove(d, s, units * 16);
        });
    }
    m_stages[m_stageCount++] = Stage{destination, source, std::move(kernel)};
    return m_valid;
}

bool CKvRowKernelChain::Run() const {
    if (!m_valid) return false;
    const CKvPlanarImage& first = *m_images[0];
    // Row sizes in 16-byte units through the stages; the temporary rows hold the largest.
    std::uint64_t largest = 0;
    for (const auto* image : m_images) {
        if (image) largest = std::max<std::uint64_t>(largest, image->GetStrideUnits());
    }
    std::uint64_t units[5] = {};
    for (int i = 0; i < 3; ++i) units[i] = m_images[i] ? m_images[i]->GetStrideUnits() : 0;
    for (int s = 0; s < m_stageCount; ++s) {
        const std::uint64_t out = m_stages[s].kernel->ScaleToDestination(units[m_stages[s].source]);
        if (m_stages[s].destination >= 3) units[m_stages[s].destination] = out;
        largest = std::max(largest, out);
    }
    std::vector<std::uint8_t> temporary[2] = {std::vector<std::uint8_t>((largest + 16) * 16),
                                              std::vector<std::uint8_t>((largest + 16) * 16)};
    for (std::uint32_t plane = 0; plane < first.GetPlaneCount(); ++plane) {
        if (!(m_planeSelect & (1u << plane))) continue;
        for (std::uint32_t row = 0; row < first.GetHeight(); ++row) {
            std::uint64_t rowUnits[5];
            for (int i = 0; i < 3; ++i) rowUnits[i] = units[i];
            const auto pointer = [&](int index) -> std::uint8_t* {
                return index < 3 ? m_images[index]->GetRow(plane, row) : temporary[index - 3].data();
            };
            for (int s = 0; s < m_stageCount; ++s) {
                const Stage& stage = m_stages[s];
                const std::uint64_t in = rowUnits[stage.source];
                // Into an image row, never more than the row holds.
                const std::uint64_t limit =
                    stage.destination < 3 ? stage.kernel->ScaleToSource(units[stage.destination]) : in;
                (*stage.kernel)(pointer(stage.destination), pointer(stage.source), std::min(in, limit));
                if (stage.destination >= 3) rowUnits[stage.destination] = stage.kernel->ScaleToDestination(in);
            }
        }
    }
    return true;
}
