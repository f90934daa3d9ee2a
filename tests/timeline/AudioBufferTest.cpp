#include <gtest/gtest.h>

#include <cstdint>

#include "timeline/mix/AudioBuffer.h"

TEST(AudioBuffer, ChannelBlocksFollowTheLayout) {
    std::int16_t block[3 * 4] = {};
    CKvAudioBuffer interleaved;
    interleaved.channelCount = 3;
    interleaved.SetChannelData(0, block);
    interleaved.SetChannelData(1, block + 1);  // only block 0 counts
    for (std::uint32_t c = 0; c < 5; ++c) EXPECT_EQ(interleaved.GetChannelData(c), block) << c;

    // One block: each channel a frame count of samples after the one before, moving with the count.
    CKvAudioBuffer planarBlock;
    planarBlock.layout = CKvAudioBuffer::kPlanarBlock;
    planarBlock.channelCount = 3;
    planarBlock.frameCount = 4;
    planarBlock.SetChannelData(0, block);
    EXPECT_EQ(planarBlock.GetChannelData(1), block + 4);
    EXPECT_EQ(planarBlock.GetChannelData(2), block + 8);
    planarBlock.SetFrameCount(2);
    EXPECT_EQ(planarBlock.GetChannelData(2), block + 4);
    EXPECT_EQ(planarBlock.GetChannelData(7), block + 4);  // past the last: the last

    std::int32_t rows[2][4] = {};
    CKvAudioBuffer planar;
    planar.layout = CKvAudioBuffer::kPlanar;
    planar.bitsPerSample = 24;
    planar.channelCount = 2;
    EXPECT_EQ(planar.GetChannelData(0), nullptr);
    planar.SetChannelData(1, rows[1]);
    planar.SetChannelData(0, rows[0]);
    planar.SetChannelData(2, block);  // no such channel
    EXPECT_EQ(planar.GetChannelData(0), rows[0]);
    EXPECT_EQ(planar.GetChannelData(1), rows[1]);
    EXPECT_EQ(planar.GetChannelData(2), rows[1]);
    EXPECT_EQ(planar.GetBytesPerSample(), 4u);
}
