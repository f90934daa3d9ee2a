#pragma once

#include <atomic>
#include <cstdint>

/// The image-analysis worker of one eye. The display raises its frame serial each time it is about to draw a
/// new picture for that eye, so that whoever analyses the shown pictures knows when a newer one is there.
class CKvImageAnalysis {
public:
    /// The worker of the first eye (and of mono pictures).
    [[nodiscard]] static CKvImageAnalysis& FirstInstance();
    /// The worker of the second eye.
    [[nodiscard]] static CKvImageAnalysis& SecondInstance();

    [[nodiscard]] std::uint32_t GetFrameSerial() const { return m_frameSerial.load(std::memory_order_acquire); }
    void SetFrameSerial(std::uint32_t serial) { m_frameSerial.store(serial, std::memory_order_release); }

private:
    std::atomic<std::uint32_t> m_frameSerial{0};
};
