#pragma once

#include <cstdint>
#include <memory>

class CKvFrameBuffer;

/// Measures how much the picture changes from one frame of a run to the next.
class IKvSceneChangeDetector {
public:
    virtual ~IKvSceneChangeDetector() = default;
    [[nodiscard]] virtual bool Allocate(std::uint32_t frameCount) = 0;
    virtual void Detect(const CKvFrameBuffer& frame) = 0;
    [[nodiscard]] virtual double GetMaximum() const = 0;
    [[nodiscard]] virtual double GetMeasure(std::uint32_t index) const = 0;
};

/// The scene-change measure of a run of frames fed in index order: for every frame after the first, the distance
/// between its regional colour histogram and its predecessor's (4 × 4 tiles, each a 16 × 16 × 16 cell RGB
/// histogram). Every one of the 65,536 bins adds (a − b)² / (a + b)², so the measure lies between 0 and 65,536:
/// near 0 where the picture only moves, up to 2 per tile whose colours all change at a cut.
class CKvSceneChangeData : public IKvSceneChangeDetector {
public:
    static constexpr std::uint32_t kTiles = 16;
    static constexpr std::uint32_t kBins = kTiles * 4096;

    CKvSceneChangeData() = default;
    ~CKvSceneChangeData() override = default;

    /// Starts a run of `frameCount` frames; false (frame count 0) when memory runs out.
    [[nodiscard]] bool Allocate(std::uint32_t frameCount) override;
    /// Consumes the next frame of the run; frames past the frame count are ignored.
    void Detect(const CKvFrameBuffer& frame) override;
    /// The largest measure since `Allocate`; 0 after `Clear`.
    [[nodiscard]] double GetMaximum() const override { return m_maximum; }
    /// Index 0 gives the maximum of the run (frame 0 has no predecessor); past the frame count 0.
    [[nodiscard]] double GetMeasure(std::uint32_t index) const override;
    void Clear();

    /// Bins one frame into `block` (kBins counters), the histogram that `Detect` compares. Exposed for tests.
    static void ComputeHistogram(const CKvFrameBuffer& frame, std::uint32_t* block);

private:
    std::unique_ptr<double[]> m_measures;  // element 0 is never written
    double m_maximum = 0.0;
    std::uint32_t m_frameCount = 0;
    std::uint32_t m_measured = 0;
    std::unique_ptr<std::uint32_t[]> m_previous;  // histogram of the last frame consumed
    std::unique_ptr<std::uint32_t[]> m_work;      // histogram of the frame being measured; swapped after each
};
