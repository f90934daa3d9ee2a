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

namespace {

/// Seven colour bars over the upper two thirds and a grey ramp below, in 8-bit BGRA.
void DrawTestPattern(CKvImageBuffer& image) {
    static constexpr std::uint8_t kBars[7][3] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                                                 {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};  // blue, green, red
    const std::uint32_t width = image.GetWidth(), height = image.GetHeight();
    std::uint8_t* const* rows = image.GetWritableRows();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* pixel = rows[y];
        const bool bars = y < height * 2 / 3;
        for (std::uint32_t x = 0; x < width; ++x, pixel += 4) {
            if (bars) {
                const std::uint8_t* bar = kBars[std::min<std::uint32_t>(x * 7 / width, 6)];
                pixel[0] = bar[0], pixel[1] = bar[1], pixel[2] = bar[2];
            } else {
                pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1u));
            }
            pixel[3] = 255;
        }
    }
}

/// Mixes a grey of `level` with opacity alpha / 255 over the rectangle, clipped to the picture.
void BlendRect(CKvImageBuffer& image, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
               std::uint8_t level, std::uint8_t alpha) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min<std::int32_t>(right, static_cast<std::int32_t>(image.GetWidth()));
    bottom = std::min<std::int32_t>(bottom, static_cast<std::int32_t>(image.GetHeight()));
    std::uint8_t* const* rows = image.GetWritableRows();
    for (std::int32_t y = top; y < bottom; ++y) {
        std::uint8_t* pixel = rows[y] + std::size_t(left) * 4;
        for (std::int32_t x = left; x < right; ++x, pixel += 4)
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<std::uint8_t>((pixel[c] * (255 - alpha) + level * alpha + 127) / 255);
    }
}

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
        const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true);
        auto image = CKvImageBuffer::Create(static_cast<std::uint32_t>(std::max(m_simulated.GetWidth(), 1)),
                                            static_cast<std::uint32_t>(std::max(m_simulated.GetHeight(), 1)), format);
        if (image == nullptr) {
            error = "Failed to decode frame.";
            return;
        }
        DrawTestPattern(*image);
        // Each picture gets its own shade and caption place, drawn from a generator seeded with the ticket.
        std::minstd_rand random(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)));
        const auto shade = static_cast<std::uint8_t>(random() % 255);
        BlendRect(*image, 10, 10, m_simulated.GetWidth() - 10, m_simulated.GetHeight() - 10, shade, 100);
        const auto y = static_cast<std::int32_t>(random() % 50 + 20), x = static_cast<std::int32_t>(random() % 50 + 20);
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
