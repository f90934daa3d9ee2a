#include "media/cache/FrameCacheEntry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "media/cache/ErrorFrame.h"
#include "media/cache/FrameKey.h"

namespace {

/// Bilinear resampling through float rows into a new buffer of `source`'s format; null when memory runs out.
/// Sample centres map onto each other, so that halving averages pixel pairs.
std::unique_ptr<CKvImageBuffer> Resample(const CKvImageBuffer& source, std::uint32_t width, std::uint32_t height) {
    CKvPixelFormat format = source.GetFormat();
    format.SetBufferSize(0);
    format.AlignStride(width);
    auto output = CKvImageBuffer::Create(width, height, format);
    if (output == nullptr) return nullptr;
    const std::uint32_t sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();
    std::vector<float> upper(std::size_t{sourceWidth} * 4), lower(upper.size()), row(std::size_t{width} * 4);
    std::vector<std::uint32_t> x0(width);
    std::vector<float> fx(width);
    const double scaleX = double(sourceWidth) / width, scaleY = double(sourceHeight) / height;
    for (std::uint32_t x = 0; x < width; ++x) {
        const double at = std::clamp((x + 0.5) * scaleX - 0.5, 0.0, double(sourceWidth - 1));
        x0[x] = static_cast<std::uint32_t>(at);
        fx[x] = static_cast<float>(at - x0[x]);
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const double at = std::clamp((y + 0.5) * scaleY - 0.5, 0.0, double(sourceHeight - 1));
        const auto y0 = static_cast<std::uint32_t>(at);
        const auto fy = static_cast<float>(at - y0);
        source.ReadRowRgbaF(y0, 0, sourceWidth, upper.data());
        source.ReadRowRgbaF(std::min(y0 + 1, sourceHeight - 1), 0, sourceWidth, lower.data());
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t left = std::size_t{x0[x]} * 4,
                              right = std::size_t{std::min(x0[x] + 1, sourceWidth - 1)} * 4;
            for (int c = 0; c < 4; ++c) {
                const float top = upper[left + c] + (upper[right + c] - upper[left + c]) * fx[x];
                const float bottom = lower[left + c] + (lower[right + c] - lower[left + c]) * fx[x];
                row[std::size_t{x} * 4 + c] = top + (bottom - top) * fy;
            }
        }
        if (!output->WriteRowRgbaF(y, 0, width, row.data(), true)) return nullptr;
    }
    return output;
}

}  // namespace

CKvFrameCacheEntry::CKvFrameCacheEntry(const CKvString& key, std::int32_t priority, std::uint64_t stamp,
                                       const CKvMetadata* metadata)
    : m_key(key), m_stamp(stamp), m_priority(priority), m_rightEye(IsRightEyeKey(key)) {
    if (metadata != nullptr) m_metadata = *metadata;
}

CKvFrameCacheEntry::~CKvFrameCacheEntry() {
    UnregisterLoadOverhead();
}

void CKvFrameCacheEntry::SetFrame(std::unique_ptr<CKvFrameBuffer> frame, const CKvString& error) {
    m_frame = std::move(frame);
    m_error = error;
    if (m_frame != nullptr) {
        if (m_origWidth == 0) {
            m_origWidth = m_frame->GetDisplayWidth();
            m_origHeight = m_frame->GetDisplayHeight();
        }
        return;
    }
    if (error.IsEmpty()) return;
    const CKvString message = m_key.EndsWith("Reel not loaded", false) ? CKvString() : error;
    m_frame = CreateErrorFrame(m_key, message);
}

void CKvFrameCacheEntry::ScaleFrom(const CKvScaleSpec& size, CKvFrameCacheEntry* source) {
    if (source == nullptr) source = this;
    if (source != this) {
        m_origWidth = source->m_origWidth;
        m_origHeight = source->m_origHeight;
    }
    CKvFrameBuffer* picture = source->m_frame.get();
    if (picture == nullptr || !picture->IsKindOf<CKvImageBuffer>()) return;
    // A raw mosaic cannot be resampled as pixels, and no de-Bayer is available to this layer: it stays as it is.
    if (picture->Attributes().isBayer) return;
    auto& image = static_cast<CKvImageBuffer&>(*picture);
    std::uint32_t width = 0, height = 0;
    size.Apply(image.GetDisplayWidth(), image.GetDisplayHeight(), width, height);
    if (width == 0 || height == 0) return;

    std::unique_ptr<CKvImageBuffer> scaled;
    if (width == image.GetWidth() && height == image.GetHeight()) {
        if (source == this) return;
        scaled = std::make_unique<CKvImageBuffer>(image);  // shares the pixels, copy on write
    } else {
        scaled = Resample(image, width, height);
        if (scaled == nullptr) return;
        CKvFrameBuffer::CopyAttributes(*scaled, image, false);
        // Luma and chroma resample as any channels do, so a full-resolution colour matrix still applies; chroma
        // repeated over pairs is no longer.
        const CKvFrameAttributes& from = image.Attributes();
        if (from.hasColourMatrix && from.colourMatrixMode == 0) {
            scaled->Attributes().hasColourMatrix = true;
            scaled->Attributes().colourMatrix = from.colourMatrix;
        }
        scaled->Attributes().displayWidth = 0;
        scaled->Attributes().displayHeight = 0;
        scaled->Attributes().fullWidth = image.GetDisplayWidth();
        scaled->Attributes().fullHeight = image.GetDisplayHeight();
    }
    m_frame = std::move(scaled);
}

void CKvFrameCacheEntry::UpdatePriority(std::int32_t priority, std::uint64_t stamp) {
    if (m_stamp < stamp) {
        m_priority = priority;
    } else if (priority != m_priority) {
        m_priority =
            (priority >= 0 && m_priority >= 0) ? std::min(priority, m_priority) : std::max(priority, m_priority);
    }
    m_stamp = stamp;
}

std::uint64_t CKvFrameCacheEntry::GetBufferBytes() const {
    return m_frame != nullptr ? m_frame->GetBufferCapacity() : 0;
}

void CKvFrameCacheEntry::RegisterLoadOverhead() {
    if (!m_overheadNode) m_overheadNode = CKvMemoryManager::Instance().AddWatcher(&m_loadOverhead);
}

void CKvFrameCacheEntry::UnregisterLoadOverhead() {
    if (m_overheadNode) CKvMemoryManager::Instance().RemoveWatcher(*m_overheadNode);
    m_overheadNode.reset();
}

bool CKvFrameCacheEntry::IsMoreImportant(const CKvFrameCacheEntry& other) const {
    if (m_stamp != other.m_stamp) return m_stamp > other.m_stamp;
    if (m_priority != other.m_priority) {
        if (m_priority >= 0 && other.m_priority >= 0) return m_priority < other.m_priority;
        return m_priority > other.m_priority;
    }
    return !m_rightEye && other.m_rightEye;
}

int CKvFrameCacheEntry::CompareImportance(const CKvFrameCacheEntry& a, const CKvFrameCacheEntry& b) {
    if (a.IsMoreImportant(b)) return -1;
    return b.IsMoreImportant(a) ? 1 : 0;
}
