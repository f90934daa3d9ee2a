#include "media/cache/FrameCacheEntry.h"

#include <algorithm>

#include "cpushader/DeBayer.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ImageResampler.h"
#include "media/cache/ErrorFrame.h"
#include "media/cache/FrameKey.h"

namespace {

/// `source` at another size in its own format: the area average of the pixels under each new pixel where it
/// shrinks, so that a proxy shows every source pixel; linear interpolation where it grows. Null when memory
/// runs out.
std::unique_ptr<CKvImageBuffer> Resample(CKvImageBuffer& source, std::uint32_t width, std::uint32_t height) {
    CKvPixelFormat format = source.GetFormat();
    format.SetBufferSize(0);
    format.AlignStride(width);
    auto output = CKvImageBuffer::Create(width, height, format);
    if (output == nullptr || !CKvImageResampler::Resample(nullptr, source, *output)) return nullptr;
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
            // A reader that shrank the picture as it decoded names the file's size.
            const CKvFrameAttributes& attributes = m_frame->Attributes();
            const bool reduced = attributes.fullWidth > m_frame->GetWidth() && attributes.fullHeight != 0;
            m_origWidth = reduced ? attributes.fullWidth : m_frame->GetDisplayWidth();
            m_origHeight = reduced ? attributes.fullHeight : m_frame->GetDisplayHeight();
        }
        return;
    }
    if (error.IsEmpty()) return;
    // A reel that is not loaded names itself in its key, at whatever quality the picture is asked for.
    CKvString base = m_key, quality;
    (void)SplitQualitySuffix(m_key, base, quality);
    const CKvString message = base.EndsWith("Reel not loaded", false) ? CKvString() : error;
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
    auto* image = static_cast<CKvImageBuffer*>(picture);
    // A raw mosaic cannot be resampled as pixels: it is developed first, at the quality that the new size calls
    // for. The entry's own picture is developed in place; another entry's mosaic stays as it is, and a developed
    // copy is scaled instead.
    std::unique_ptr<CKvImageBuffer> developed;
    if (image->Attributes().isBayer) {
        if (source == this) {
            if (!DeBayerInPlace(*image, &size, &image->GetMetadata())) return;
        } else {
            developed = DeBayerImage(*image, &size, &image->GetMetadata());
            if (developed == nullptr) return;
            image = developed.get();
        }
    }
    // A reader that shrank the picture as it decoded it made the size that the request gives the file: a size
    // in percent is of the file's, not of the shrunk picture's, whether the picture is the entry's own or that of
    // another entry of the frame that the cache resizes instead of loading it again.
    const CKvFrameAttributes& attributes = image->Attributes();
    const bool shrunk = developed == nullptr && attributes.fullWidth > image->GetWidth() &&
                        attributes.fullHeight != 0 && attributes.displayWidth == 0 && attributes.displayHeight == 0;
    std::uint32_t width = 0, height = 0;
    size.Apply(shrunk ? attributes.fullWidth : image->GetDisplayWidth(),
               shrunk ? attributes.fullHeight : image->GetDisplayHeight(), width, height);
    if (width == 0 || height == 0) return;

    std::unique_ptr<CKvImageBuffer> scaled;
    if (width == image->GetWidth() && height == image->GetHeight()) {
        if (source == this) return;
        // Another entry's picture is shared, copy on write; a developed copy is taken as it is.
        scaled = developed != nullptr ? std::move(developed) : std::make_unique<CKvImageBuffer>(*image);
    } else {
        scaled = Resample(*image, width, height);
        if (scaled == nullptr) return;
        CKvFrameBuffer::CopyAttributes(*scaled, *image, false);
        // Luma and chroma resample as any channels do, so a full-resolution colour matrix still applies; chroma
        // repeated over pairs is no longer.
        const CKvFrameAttributes& from = image->Attributes();
        if (from.hasColourMatrix && from.colourMatrixMode == 0) {
            scaled->Attributes().hasColourMatrix = true;
            scaled->Attributes().colourMatrix = from.colourMatrix;
        }
        scaled->Attributes().displayWidth = 0;
        scaled->Attributes().displayHeight = 0;
        // A shrunk picture scaled again still stands for the file, whose size stays its full size.
        scaled->Attributes().fullWidth = shrunk ? attributes.fullWidth : image->GetDisplayWidth();
        scaled->Attributes().fullHeight = shrunk ? attributes.fullHeight : image->GetDisplayHeight();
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
