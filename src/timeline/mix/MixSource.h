#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A block of decoded sound: `channels` planar rows of `blockSize` float samples.
struct SKvAudioBlock {
    std::uint32_t channels = 0;
    std::uint32_t blockSize = 0;
    std::vector<float> samples;  ///< channel c, frame i at c * blockSize + i

    [[nodiscard]] float At(std::uint32_t channel, std::uint32_t frame) const {
        return samples[std::size_t(channel) * blockSize + frame];
    }
};

/// One entry of a pan row: source channel to output speaker with a gain.
struct SKvPanEntry {
    std::uint32_t speaker = 0;
    float gain = 1;
};

/// What the mix needs of a sound source: its format, its pan table and its blocks.
class IKvMixSource {
public:
    virtual ~IKvMixSource() = default;

    [[nodiscard]] virtual double GetSampleRate() const = 0;
    [[nodiscard]] virtual std::uint32_t GetChannelCount() const = 0;
    /// Length in sample frames.
    [[nodiscard]] virtual std::int64_t GetLength() const = 0;
    [[nodiscard]] virtual std::uint32_t GetBlockSize() const = 0;
    /// A placeholder stands in for a file that could not be read; it is silent.
    [[nodiscard]] virtual bool IsPlaceholder() const = 0;
    /// One row per source channel, entries in rising speaker order, for the named output layout.
    [[nodiscard]] virtual const std::vector<std::vector<SKvPanEntry>>& GetPanTable(const std::string& layout) = 0;
    /// Blocks until the block is loaded; null when it cannot be (a read error, or the cache shuts down).
    [[nodiscard]] virtual std::shared_ptr<const SKvAudioBlock> RequestBlock(std::int64_t index) = 0;
    /// Queues the block for decoding without waiting; a smaller priority is more urgent. A source that decodes
    /// on request (a file in memory, a test tone) has nothing to queue.
    virtual void Prefetch(std::int64_t index, std::int64_t priority) {
        (void)index;
        (void)priority;
    }
};
