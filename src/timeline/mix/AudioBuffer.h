#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

/// One output buffer of the sound output: `frameCount` frames of the speaker channels `firstChannel` …
/// `firstChannel + channelCount - 1` of the named speaker layout. The blocks are borrowed from whoever made the
/// buffer (a device, a capture, a file writer); the buffer owns only its list of pointers.
class CKvAudioBuffer {
public:
    /// All channels interleaved in block 0.
    static constexpr std::uint32_t kInterleaved = 0;
    /// One block, the channels one after another, each `frameCount` samples long: the pointers follow block 0.
    static constexpr std::uint32_t kPlanarBlock = 1;
    /// One block of its own per channel.
    static constexpr std::uint32_t kPlanar = 2;

    std::uint32_t layout = kInterleaved;  ///< kInterleaved, kPlanarBlock or kPlanar
    std::uint32_t bitsPerSample = 16;     ///< 8, 16; any other count receives 32-bit samples
    bool signed8 = false;                 ///< 8-bit samples are signed (else offset by 128)
    std::uint32_t sampleRate = 48000;     ///< frames per second
    std::string speakerLayout;            ///< the layout's name; sources rebuild their pan tables when it changes
    std::uint32_t firstChannel = 0;
    std::uint32_t channelCount = 2;
    std::uint32_t frameCount = 0;
    std::vector<void*> channelData;  ///< one block per channel, or a single interleaved block

    /// Bytes of one sample as the mix writes it: 1, 2, or 4 for every width above 16 bits.
    [[nodiscard]] std::uint32_t GetBytesPerSample() const {
        return bitsPerSample <= 8 ? 1 : bitsPerSample <= 16 ? 2 : 4;
    }

    /// Interleaved: the one block, whatever the channel. Planar: the channel's block, a channel past the last
    /// giving the last one's. Null while nothing is set.
    [[nodiscard]] void* GetChannelData(std::uint32_t channel) const {
        if (channelData.empty()) return nullptr;
        if (layout == kInterleaved) return channelData.front();
        return channelData[std::min<std::size_t>(channel, channelData.size() - 1)];
    }

    /// Planar: the block of a channel below the count (others are ignored). Interleaved and planar in one
    /// block: block 0 only, from which the planar block's channels follow.
    void SetChannelData(std::uint32_t channel, void* data) {
        if (layout == kPlanar) {
            if (channel >= channelCount) return;
            if (channelData.size() < channelCount) channelData.resize(channelCount, nullptr);
            channelData[channel] = data;
            return;
        }
        if (channel != 0) return;
        channelData.assign(1, data);
        if (layout == kPlanarBlock) FollowFirstBlock();
    }

    /// A planar block's channels move with the count.
    void SetFrameCount(std::uint32_t count) {
        frameCount = count;
        if (layout == kPlanarBlock && !channelData.empty()) FollowFirstBlock();
    }

private:
    void FollowFirstBlock() {
        auto* first = static_cast<std::uint8_t*>(channelData.front());
        channelData.resize(channelCount);
        const std::size_t stride = std::size_t(frameCount) * GetBytesPerSample();
        for (std::uint32_t k = 1; k < channelCount; ++k) channelData[k] = first ? first + k * stride : nullptr;
    }
};
