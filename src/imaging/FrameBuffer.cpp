#include "imaging/FrameBuffer.h"

#include "core/Environment.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

std::uint64_t NextSerialNumber() {
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t ScaleSide(std::uint32_t side, double factor) {
    const double scaled = std::floor(static_cast<double>(side) * factor + 0.5);
    if (!(scaled > 0.0)) return 0;
    return scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(scaled);
}

}  // namespace

CKvFrameBuffer::CKvFrameBuffer() : m_serialNumber(NextSerialNumber()) {
    AddTypeId<CKvFrameBuffer>();
}

CKvFrameBuffer::~CKvFrameBuffer() = default;

std::uint64_t CKvFrameBuffer::GetImageBytes() const {
    return static_cast<std::uint64_t>(GetLineStride()) * GetHeight();
}

std::uint32_t CKvFrameBuffer::GetDisplayWidth() const {
    const std::uint32_t width = m_attributes.displayWidth ? m_attributes.displayWidth : GetWidth();
    return ScaleSide(width, m_attributes.pixelAspectX);
}

std::uint32_t CKvFrameBuffer::GetDisplayHeight() const {
    const std::uint32_t height = m_attributes.displayHeight ? m_attributes.displayHeight : GetHeight();
    return ScaleSide(height, m_attributes.pixelAspectY);
}

void CKvFrameBuffer::UpdateAspectRatio() {
    m_attributes.hasPixelAspect = false;
    m_attributes.pixelAspectX = 1.0;
    m_attributes.pixelAspectY = 1.0;
    const CKvString text = m_metadata.GetString("Internal.AspectRatioCorrection");
    const char* start = text.GetText();
    char* end = nullptr;
    const double x = std::strtod(start, &end);
    if (end == start || *end != ':') return;
    const char* second = end + 1;
    const double y = std::strtod(second, &end);
    if (end == second || !(x > 0.0) || !(y > 0.0) || !std::isfinite(x) || !std::isfinite(y)) return;
    m_attributes.pixelAspectX = x;
    m_attributes.pixelAspectY = y;
    m_attributes.hasPixelAspect = true;
}

std::array<std::array<double, 4>, 3> KvYCbCrToRgbMatrix(double kr, double kb, bool videoRange, std::uint32_t bits) {
    const double maxCode = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
    const double step = std::ldexp(1.0, static_cast<int>(bits) - 8);  // one 8-bit code at this depth
    // Y' = yScale v + yOffset and C = cScale v + cOffset, for v = code / maxCode.
    const double yScale = videoRange ? maxCode / (219.0 * step) : 1.0;
    const double yOffset = videoRange ? -16.0 / 219.0 : 0.0;
    const double cScale = videoRange ? maxCode / (224.0 * step) : 1.0;
    const double cOffset = videoRange ? -128.0 / 224.0 : -128.0 * step / maxCode;
    const double kg = 1.0 - kr - kb;
    const double crToR = 2.0 * (1.0 - kr), cbToB = 2.0 * (1.0 - kb);
    const double cbToG = -cbToB * kb / kg, crToG = -crToR * kr / kg;
    return {{{yScale, 0.0, crToR * cScale, yOffset + crToR * cOffset},
             {yScale, cbToG * cScale, crToG * cScale, yOffset + (cbToG + crToG) * cOffset},
             {yScale, cbToB * cScale, 0.0, yOffset + cbToB * cOffset}}};
}

void CKvFrameBuffer::SetYCbCrMatrix() {
    SetYCbCrMatrix(CKvEnvironment::Instance().CreateYuvToRgbMatrix());
}

void CKvFrameBuffer::SetYCbCrMatrix(const std::array<std::array<double, 4>, 3>& matrix) {
    m_attributes.hasColourMatrix = true;
    m_attributes.colourMatrixMode = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            m_attributes.colourMatrix[4 * row + column] = static_cast<float>(matrix[row][column]);
        }
    }
}

void CKvFrameBuffer::CopyAttributes(CKvFrameBuffer& destination, const CKvFrameBuffer& source, bool withRaw) {
    if (&destination == &source) return;
    CKvFrameAttributes& to = destination.m_attributes;
    const CKvFrameAttributes& from = source.m_attributes;
    if (withRaw) {
        to.hasColourMatrix = from.hasColourMatrix;
        to.colourMatrixMode = from.colourMatrixMode;
        to.colourMatrix = from.colourMatrix;
        to.isBayer = from.isBayer;
        to.bayerPattern = from.bayerPattern;
        to.isRaw = from.isRaw;
        to.isLogC = from.isLogC;
        to.chromaLayout = from.chromaLayout;
        to.repeatedChroma = from.repeatedChroma;
    }
    to.hasSourceWindow = from.hasSourceWindow;
    for (int i = 0; i < 4; ++i) to.sourceWindow[i] = from.sourceWindow[i];
    to.hasPixelAspect = from.hasPixelAspect;
    to.pixelAspectX = from.pixelAspectX;
    to.pixelAspectY = from.pixelAspectY;
    to.isErrorFrame = from.isErrorFrame;
    to.displayWidth = from.displayWidth;
    to.displayHeight = from.displayHeight;
    to.fullWidth = from.fullWidth;
    to.fullHeight = from.fullHeight;
    to.displayScaleX = from.displayScaleX;
    to.displayScaleY = from.displayScaleY;
    destination.m_metadata.Merge(source.m_metadata, true);
    destination.m_pipeline.Clear();
    destination.m_pipeline.InsertCopyOf(source.m_pipeline);
}

void CKvFrameBuffer::SwapBase(CKvFrameBuffer& other) noexcept {
    if (this == &other) return;
    std::swap(m_attributes, other.m_attributes);
    CKvMetadata held(m_metadata);
    m_metadata = other.m_metadata;
    other.m_metadata = held;
    m_pipeline.Swap(other.m_pipeline);
    std::swap(m_serialNumber, other.m_serialNumber);
    // Both objects now show a state neither had before.
    Touch();
    other.Touch();
}
