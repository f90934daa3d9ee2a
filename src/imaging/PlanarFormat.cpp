#include "imaging/PlanarFormat.h"

#include "imaging/PixelBlock.h"

namespace {

// Channel at each position, per arrangement code 1 to 33; 255 marks an unused position.
constexpr std::uint8_t kX = arrangement::kUnused;
constexpr std::uint8_t kOrders[33][4] = {
    {0, 1, 2, 3},  {1, 0, 2, 3},  {0, 2, 1, 3},   {2, 0, 1, 3},   {1, 2, 0, 3},    {2, 1, 0, 3},  {0, 1, 3, 2},
    {1, 0, 3, 2},  {0, 3, 1, 2},  {3, 0, 1, 2},   {1, 3, 0, 2},   {3, 1, 0, 2},    {0, 2, 3, 1},  {2, 0, 3, 1},
    {0, 3, 2, 1},  {3, 0, 2, 1},  {2, 3, 0, 1},   {3, 2, 0, 1},   {1, 2, 3, 0},    {2, 1, 3, 0},  {1, 3, 2, 0},
    {3, 1, 2, 0},  {2, 3, 1, 0},  {3, 2, 1, 0},   {0, 1, 2, kX},  {1, 0, 2, kX},   {0, 2, 1, kX}, {2, 0, 1, kX},
    {1, 2, 0, kX}, {2, 1, 0, kX}, {0, 1, kX, kX}, {1, 0, kX, kX}, {0, kX, kX, kX},
};

std::uint32_t CountOfArrangement(std::uint32_t code) {
    if (code >= 1 && code <= 24) return 4;
    if (code >= 25 && code <= 30) return 3;
    if (code == 31 || code == 32) return 2;
    return code == 33 ? 1 : 0;
}

}  // namespace

std::uint32_t BytesPerSample(EPlanarSample type) {
    if (type == EPlanarSample::UInt8) return 1;
    return type == EPlanarSample::Float ? 4 : 2;
}

std::uint32_t SampleMaxValue(EPlanarSample type) {
    if (type == EPlanarSample::UInt8) return 255;
    // UInt16 (4) keeps 16 bits, and each type after it one bit fewer.
    return type >= EPlanarSample::UInt16 && type <= EPlanarSample::Bits9 ? 0xFFFFFu >> static_cast<std::int32_t>(type)
                                                                         : 0;
}

EPixelPrecision PrecisionFromPlanarSampleType(EPlanarSample type) {
    switch (type) {
        case EPlanarSample::UInt8:
            return EPixelPrecision::Bits8;
        case EPlanarSample::Float:
            return EPixelPrecision::Float;
        case EPlanarSample::Half:
            return EPixelPrecision::Half;
        case EPlanarSample::UInt16:
            return EPixelPrecision::Int16;
        default:
            return EPixelPrecision::None;
    }
}

EPlanarSample PlanarSampleTypeFromPrecision(EPixelPrecision precision) {
    switch (precision) {
        case EPixelPrecision::Bits8:
            return EPlanarSample::UInt8;
        case EPixelPrecision::Int16:
            return EPlanarSample::UInt16;
        case EPixelPrecision::Half:
            return EPlanarSample::Half;
        case EPixelPrecision::Float:
            return EPlanarSample::Float;
        default:
            return EPlanarSample::None;
    }
}

std::uint32_t ChannelCountOfModel(EColourModel model) {
    using M = EColourModel;
    if (model < M::Rgb) return 4;
    if (model <= M::Matrix420) return 3;
    return model <= M::Channel16Alpha ? 2 : 1;
}

std::uint32_t ChannelMaskOf(EColourModel model, std::uint32_t channel) {
    using namespace channelmask;
    static constexpr std::uint32_t kMasks[][4] = {
        {kRed, kGreen, kBlue, kAlpha},             // RGB
        {kHue, kLightness, kSaturation, kAlpha},   // the fixed model
        {kLuma, kChromaBlue, kChromaRed, kAlpha},  // the matrix models
    };
    const auto code = static_cast<std::int32_t>(model);
    if (code <= 0) return 0;
    if (code <= 10) {
        const int base = (code - 1) % 5;
        const int group = base == 0 ? 0 : base == 1 ? 1 : 2;
        if (code >= 6 && channel >= 3) return 0;
        return channel < 4 ? kMasks[group][channel] : 0;
    }
    switch (code) {
        case 11:
            return channel == 0 ? kGrey : channel == 1 ? kAlpha : 0;
        case 12:
            return channel == 0 ? kLightness : channel == 1 ? kAlpha : 0;
        case 13:
            return channel == 0 ? kGrey : 0;
        case 14:
            return channel == 0 ? kLightness : 0;
        default:
            return channel == 0 ? kAlpha : 0;
    }
}

std::uint32_t ChannelArrangementOrder(std::uint32_t code, std::array<std::uint8_t, 4>& order) {
    order = {kX, kX, kX, kX};
    if (code < 1 || code > 33) return 0;
    for (int i = 0; i < 4; ++i) order[i] = kOrders[code - 1][i];
    return CountOfArrangement(code);
}

std::uint32_t ArrangementFromOrder(const std::array<std::uint8_t, 4>& order, std::uint32_t count) {
    for (std::uint32_t code = 1; code <= 33; ++code) {
        if (CountOfArrangement(code) != count) continue;
        bool same = true;
        for (std::uint32_t i = 0; i < count; ++i) same = same && kOrders[code - 1][i] == order[i];
        if (same) return code;
    }
    return 0;
}

std::uint32_t ArrangementWithChannels(std::uint32_t code, std::uint32_t count) {
    std::array<std::uint8_t, 4> order;
    const std::uint32_t have = ChannelArrangementOrder(code, order);
    if (have == 0 || count == 0 || count > 4) return 0;
    std::array<std::uint8_t, 4> result = {kX, kX, kX, kX};
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < have; ++i) {
        if (order[i] < count) result[n++] = order[i];
    }
    for (std::uint8_t channel = 0; channel < count; ++channel) {
        bool present = false;
        for (std::uint32_t i = 0; i < n; ++i) present = present || result[i] == channel;
        if (!present) result[n++] = channel;
    }
    return ArrangementFromOrder(result, count);
}

std::uint32_t ArrangementSwizzle(std::uint32_t from, std::uint32_t to) {
    std::array<std::uint8_t, 4> source, target;
    const std::uint32_t count = ChannelArrangementOrder(from, source);
    if (count == 0 || ChannelArrangementOrder(to, target) != count) return 0;
    std::array<std::uint8_t, 4> gather = {kX, kX, kX, kX};
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint8_t j = 0; j < count; ++j) {
            if (source[j] == target[i]) gather[i] = j;
        }
    }
    return ArrangementFromOrder(gather, count);
}

bool IsValidArrangement(EColourModel model, std::uint32_t code) {
    using M = EColourModel;
    if (model <= M::None || code == 0) return false;
    // The arrangements of four, three, two and one channels, each for the models of as many channels.
    if (code < arrangement::kRgb) return model <= M::Matrix420Alpha;
    if (code <= arrangement::kBgr) return model >= M::Rgb && model <= M::Matrix420;
    if (code < arrangement::kSingle) return model == M::GreyAlpha || model == M::Channel16Alpha;
    return code == arrangement::kSingle && model >= M::Grey;
}

EColourModel InterleavedModel(EColourModel model) {
    const auto m = static_cast<std::int32_t>(model);
    if (m >= 1 && m <= 5) return model;
    if (m >= 6 && m <= 10) return static_cast<EColourModel>(m - 5);
    switch (m) {
        case 11:
            return EColourModel::Rgba;
        case 12:
            return EColourModel::HlsAlpha;
        case 13:
            return EColourModel::Matrix444Alpha;
        case 14:
            return EColourModel::Rgba;
        case 15:
            return EColourModel::HlsAlpha;
        case 16:
            return EColourModel::Rgba;
        default:
            return EColourModel::None;
    }
}

std::uint32_t PlaneLineStride(std::uint32_t width, EPlanarSample type, bool planar) {
    const std::uint64_t align = type == EPlanarSample::Float ? 128 : 64;
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * BytesPerSample(type) * (planar ? 1 : 4);
    const std::uint64_t stride = (bytes + align - 1) / align * align;
    return stride > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(stride);
}

std::uint64_t PlanarImageSize(std::uint32_t width, std::uint32_t height, EPlanarSample type, bool planar,
                              std::uint32_t* stride) {
    const std::uint32_t lineStride = PlaneLineStride(width, type, planar);
    if (stride) *stride = lineStride;
    if (width > kMaxPlanarSide || height > kMaxPlanarSide) return 0;
    const std::uint64_t size = static_cast<std::uint64_t>(height) * lineStride;
    return size > kMaxPlanarBytes ? 0 : size;
}

bool PlanarImageFitsBuffer(const CKvSharedBuffer& buffer, std::uint32_t width, std::uint32_t height,
                           std::uint32_t stride, EPlanarSample type, bool planar) {
    std::uint32_t expected = 0;
    const std::uint64_t size = PlanarImageSize(width, height, type, planar, &expected);
    return size != 0 && stride == expected && pixelblock::Room(buffer) >= size &&
           reinterpret_cast<std::uintptr_t>(pixelblock::Data(buffer)) % 32 == 0;
}
