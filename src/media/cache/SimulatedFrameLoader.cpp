#include "media/cache/SimulatedFrameLoader.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "core/DateTime.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/ErrorFrame.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/LoaderThreadLimits.h"
#include "raster/RasterImage.h"

namespace {

class CKvSimulatedFrameTicket : public CKvFrameLoaderTicket {
public:
    CKvSimulatedFrameTicket(CKvSimulatedFrameLoader& loader, CKvFrameCacheEntry& entry,
                            std::unique_ptr<CKvRenderQuality> quality)
        : CKvFrameLoaderTicket(loader, entry, std::move(quality)), m_simulated(loader) {}

protected:
    bool ReadStage(CKvString& /*error*/) override {
        if (m_simulated.GetReadDelay() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_simulated.GetReadDelay()));
        return true;
    }

    void DecodeStage(CKvString& error) override {
        const auto width = static_cast<std::uint32_t>(std::max(m_simulated.GetWidth(), 1));
        const auto height = static_cast<std::uint32_t>(std::max(m_simulated.GetHeight(), 1));
        std::unique_ptr<CKvRasterImage> raster = CKvRasterImage::Create(width, height, 4, true);
        if (raster == nullptr) {
            error = "Failed to decode frame.";
            return;
        }
        raster->DrawTestPattern();
        // Each picture gets its own shade and caption place, drawn from a generator seeded with the ticket.
        std::minstd_rand random(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)));
        const auto shade = static_cast<std::uint32_t>(random() % 255);
        const std::int32_t right = m_simulated.GetWidth() - 10, bottom = m_simulated.GetHeight() - 10;
        raster->BlendFillRect({10, 10, right, bottom}, 100u << 24 | shade << 16 | shade << 8 | shade);
        const auto y = static_cast<std::int32_t>(random() % 50 + 20), x = static_cast<std::int32_t>(random() % 50 + 20);

        // The captions are drawn on the picture as the cache keeps it.
        CKvImageBuffer view(*raster);
        std::unique_ptr<CKvImageBuffer> image = view.ConvertCopy(view.GetFormat());
        if (image == nullptr) {
            error = "Failed to decode frame.";
            return;
        }
        if (IKvFramePainter* painter = GetFramePainter()) {
            constexpr std::uint32_t kBlack = 0xFF000000;
            painter->DrawText(*image, GetEntry().GetKey(), x, y, 14.0, kBlack);
            painter->DrawText(*image, error, 50, 300, 14.0, kBlack);
        }
        image->GetMetadata().Add("Src.FileFormat", "Simulated");
        SetResult(std::move(image));
    }

private:
    CKvSimulatedFrameLoader& m_simulated;  // the base holds the reference
};

}  // namespace

CKvSimulatedFrameLoader::CKvSimulatedFrameLoader(std::int32_t width, std::int32_t height, std::int32_t readDelayMs)
    : m_width(width), m_height(height), m_readDelayMs(readDelayMs) {
    AddTypeId<CKvSimulatedFrameLoader>();
    const std::int64_t now = CKvDateTime::Now().GetSeconds();
    SetFileTimes(now, now);
}

std::unique_ptr<CKvFrameLoaderTicket> CKvSimulatedFrameLoader::CreateTicket(CKvFrameCacheEntry& entry,
                                                                            std::unique_ptr<CKvRenderQuality> quality) {
    return std::make_unique<CKvSimulatedFrameTicket>(*this, entry, std::move(quality));
}

bool CKvSimulatedFrameLoader::CanStartTicket(const CKvFrameCacheEntry& /*entry*/) const {
    return GetPendingTickets() < static_cast<std::int32_t>(CKvLoaderThreadLimits::Instance().GetSingleFrame());
}
