#include "media/cache/ErrorFrame.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/Environment.h"
#include "core/File.h"
#include "core/SharedBuffer.h"
#include "core/settings/ObservableSettings.h"
#include "formats/ImageFileIO.h"
#include "media/cache/FrameKey.h"

namespace {

std::atomic<IKvFramePainter*> g_painter{nullptr};

const CKvPixelFormat kTemplateFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true);

struct Template {
    std::mutex mutex;
    std::unique_ptr<CKvImageBuffer> image;  // by mutex; loaded on first use and kept
    bool loaded = false;                    // by mutex
};

Template& TheTemplate() {
    static Template instance;
    return instance;
}

bool IsUsable(const CKvImageBuffer* image) {
    return image != nullptr && image->GetData() != nullptr && image->GetWidth() >= kErrorFrameMinWidth &&
           image->GetHeight() >= kErrorFrameMinHeight;
}

/// "ErrorFrame.tga" beside the user settings, in the template's format; null when missing or unreadable.
std::unique_ptr<CKvImageBuffer> LoadUserTemplate() {
    const CKvString path = CKvEnvironment::Instance().GetSettingsFolder() + "ErrorFrame.tga";
    CKvFile file;
    if (!file.Open(path, EFileAccess::Read, EFileDisposition::OpenExisting, false)) return nullptr;
    auto bytes = MakeRef<CKvSharedBuffer>();
    if (!bytes->ReadFromFile(file, 0, -1, 0, 64u << 20)) return nullptr;
    try {
        std::unique_ptr<CKvImageBuffer> image =
            CKvImageFileIO::Instance().Read(*bytes, path, CKvRenderQuality(), false);
        if (image == nullptr || !image->ConvertInPlace(kTemplateFormat)) return nullptr;
        return image;
    } catch (...) {
        return nullptr;  // a garbled file: the next source stands in
    }
}

/// The look when no picture is available: a dark red field inside a lighter red frame, 480 by 270.
std::unique_ptr<CKvImageBuffer> GenerateTemplate() {
    constexpr std::uint32_t width = 480, height = 270, border = 6;
    auto image = CKvImageBuffer::Create(width, height, kTemplateFormat);
    if (image == nullptr) return nullptr;
    std::uint8_t* const* rows = image->GetWritableRows();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* pixel = rows[y];
        const bool edgeRow = y < border || y >= height - border;
        for (std::uint32_t x = 0; x < width; ++x, pixel += 4) {
            const bool edge = edgeRow || x < border || x >= width - border;
            pixel[0] = edge ? 40 : 16;   // blue
            pixel[1] = edge ? 40 : 16;   // green
            pixel[2] = edge ? 200 : 72;  // red
            pixel[3] = 255;
        }
    }
    return image;
}

}  // namespace

void SetFramePainter(IKvFramePainter* painter) {
    g_painter.store(painter, std::memory_order_release);
}

IKvFramePainter* GetFramePainter() {
    return g_painter.load(std::memory_order_acquire);
}

void ResetErrorFrameTemplate() {
    Template& shared = TheTemplate();
    const std::lock_guard lock(shared.mutex);
    shared.image.reset();
    shared.loaded = false;
}

std::unique_ptr<CKvImageBuffer> CreateErrorFrame(const CKvString& key, const CKvString& message) {
    IKvFramePainter* painter = GetFramePainter();
    std::unique_ptr<CKvImageBuffer> frame;
    {
        Template& shared = TheTemplate();
        const std::lock_guard lock(shared.mutex);
        if (!shared.loaded || shared.image == nullptr) {
            shared.image = LoadUserTemplate();
            if (!IsUsable(shared.image.get())) shared.image.reset();  // too small: the next source stands in
            if (shared.image == nullptr && painter != nullptr) {
                shared.image = painter->GetLoadingErrorImage();
                if (shared.image != nullptr && !shared.image->ConvertInPlace(kTemplateFormat)) shared.image.reset();
            }
            if (shared.image == nullptr || shared.image->GetData() == nullptr) shared.image = GenerateTemplate();
            if (shared.image == nullptr) return nullptr;
            shared.loaded = true;
        }
        // A private copy: the caption is drawn into it outside the lock.
        frame = shared.image->ConvertCopy(kTemplateFormat);
    }
    if (frame == nullptr) return nullptr;
    if (painter != nullptr &&
        CKvEnvironment::Instance().GetUserSettings().GetBool("System.Loader.ErrorFrameText", true)) {
        constexpr std::uint32_t kWhite = 0xFFFFFFFF;
        painter->DrawText(*frame, ErrorFrameCaption(key), 20, 20, 14.0, kWhite);
        painter->DrawText(*frame, message, 20, 50, 14.0, kWhite);
    }
    frame->Attributes().isErrorFrame = true;
    return frame;
}
