#pragma once

#include <cstdint>
#include <memory>

#include "media/cache/FrameLoader.h"
#include "media/cache/LoadTicket.h"

/// A frame source that invents its frames: every key yields a generated test picture of a fixed size after an
/// optional delay, captioned with the key. A cache made with simulation on uses it as its default loader.
class CKvSimulatedFrameLoader : public CKvFrameLoader {
public:
    /// Pictures of `width` by `height` pixels; each read stage sleeps `readDelayMs` milliseconds.
    CKvSimulatedFrameLoader(std::int32_t width, std::int32_t height, std::int32_t readDelayMs);

    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> CreateTicket(
        CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality) override;
    [[nodiscard]] int GetCompression() const override { return 0; }
    [[nodiscard]] bool CanStartTicket(const CKvFrameCacheEntry& entry) const override;

    [[nodiscard]] std::int32_t GetWidth() const { return m_width; }
    [[nodiscard]] std::int32_t GetHeight() const { return m_height; }
    [[nodiscard]] std::int32_t GetReadDelay() const { return m_readDelayMs; }

protected:
    ~CKvSimulatedFrameLoader() override = default;

private:
    const std::int32_t m_width;
    const std::int32_t m_height;
    const std::int32_t m_readDelayMs;
};
