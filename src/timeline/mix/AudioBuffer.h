#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One output buffer of the sound output: `frameCount` frames of the speaker channels `firstChannel` …
/// `firstChannel + channelCount - 1` of the named speaker layout. The blocks are borrowed from the sound output.
class CKvAudioBuffer {
public:
    /// All channels interleaved in block 0.
    static constexpr std::uint32_t kInterleaved = 0;

    std::uint32_t layout = kInterleaved;  ///< 0 interleaved, otherwise one block per channel
    std::uint32_t bitsPerSample = 16;     ///< 8, 16; any other count receives 32-bit samples
    bool signed8 = false;                 ///< 8-bit samples are signed (else offset by 128)
    std::uint32_t sampleRate = 48000;     ///< frames per second
    std::string speakerLayout;            ///< the layout's name; sources rebuild their pan tables when it changes
    std::uint32_t firstChannel = 0;
    std::uint32_t channelCount = 2;
    std::uint32_t frameCount = 0;
    std::vector<void*> channelData;  ///< one block per channel, or a single interleaved block

    [[nodiscard]] void* GetChannelData(std::uint32_t channel) const {
        return channel < channelData.size() ? channelData[channel] : nullptr;
    }
};
