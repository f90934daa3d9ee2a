#include "timeline/mix/TimelineAudioMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

/// A source held in memory: `channels` rows computed by `sample(channel, frame)`.
class CMemorySource : public IKvMixSource {
public:
    CMemorySource(std::uint32_t channels, std::int64_t length, double rate, std::uint32_t blockSize,
                  std::function<float(std::uint32_t, std::int64_t)> sample)
        : m_channels(channels), m_length(length), m_rate(rate), m_blockSize(blockSize), m_sample(std::move(sample)) {
        for (std::uint32_t c = 0; c < channels; ++c) m_pan.push_back({{c, 1.0f}});
    }

    double GetSampleRate() const override { return m_rate; }
    std::uint32_t GetChannelCount() const override { return m_channels; }
    std::int64_t GetLength() const override { return m_length; }
    std::uint32_t GetBlockSize() const override { return m_blockSize; }
    bool IsPlaceholder() const override { return placeholder; }
    const std::vector<std::vector<SKvPanEntry>>& GetPanTable(const std::string&) override { return m_pan; }
    std::shared_ptr<const SKvAudioBlock> RequestBlock(std::int64_t index) override {
        ++requests;
        if (index == failingBlock) return nullptr;
        auto block = std::make_shared<SKvAudioBlock>();
        block->channels = m_channels;
        block->blockSize = m_blockSize;
        block->samples.resize(std::size_t(m_channels) * m_blockSize);
        for (std::uint32_t c = 0; c < m_channels; ++c) {
            for (std::uint32_t i = 0; i < m_blockSize; ++i) {
                const std::int64_t frame = index * m_blockSize + i;
                block->samples[std::size_t(c) * m_blockSize + i] = frame < m_length ? m_sample(c, frame) : 0.0f;
            }
        }
        return block;
    }

    void SetPan(std::vector<std::vector<SKvPanEntry>> pan) { m_pan = std::move(pan); }

    bool placeholder = false;
    std::int64_t failingBlock = -1;
    int requests = 0;

private:
    std::uint32_t m_channels;
    std::int64_t m_length;
    double m_rate;
    std::uint32_t m_blockSize;
    std::function<float(std::uint32_t, std::int64_t)> m_sample;
    std::vector<std::vector<SKvPanEntry>> m_pan;
};

CKvAudioBuffer MakeBuffer(std::uint32_t channels, std::uint32_t frames, std::uint32_t rate, std::uint32_t bits = 32) {
    CKvAudioBuffer buffer;
    buffer.layout = 1;
    buffer.bitsPerSample = bits;
    buffer.sampleRate = rate;
    buffer.speakerLayout = "test";
    buffer.channelCount = channels;
    buffer.frameCount = frames;
    return buffer;
}

std::vector<SKvMixTrack> OneClip(SKvMixClip clip, EKvClipKind kind = EKvClipKind::Sound) {
    return {SKvMixTrack{kind, true, {clip}}};
}

float Ramp(std::uint32_t, std::int64_t frame) {
    return float(frame) * 1e-5f;
}

}  // namespace

TEST(TimelineAudioMix, MonoSourceIsCopiedToBothSpeakersWithTheirPanGains) {
    CMemorySource source(1, 100000, 48000, 1024, Ramp);
    source.SetPan({{{0, 0.5f}, {1, 0.25f}}});
    SKvMixClip clip{0, 250, 25, 25, 0, 0, 0, &source};
    CKvTimelineAudioMix mix;
    auto buffer = MakeBuffer(2, 2000, 48000);
    // 0.5 s in: source frame 24000 falls in block 23, so the step crosses blocks 23 and 24.
    mix.Render(OneClip(clip), buffer, 0.5, 1.0);
    for (std::uint32_t m = 0; m < 2000; ++m) {
        ASSERT_EQ(mix.GetMixRows()[0][m], Ramp(0, 24000 + m) * 0.5f) << m;
        ASSERT_EQ(mix.GetMixRows()[1][m], Ramp(0, 24000 + m) * 0.25f) << m;
    }
}

TEST(TimelineAudioMix, ResamplesLinearlyByTheRatioOfRatesAndFrameRates) {
    // Linear interpolation of a ramp gives the ramp at the fractional position, so the expected value is the
    // source position itself: (time × fps − zero) / srcFps × srcRate + m × step.
    struct Case {
        const char* name;
        double fps, srcFps, srcRate, speed;
        std::uint32_t outRate;
        double time;
        std::int32_t sourceOffset;
    };
    const Case cases[] = {
        {"48 kHz into 44.1 kHz", 25, 25, 48000, 1.0, 44100, 1.0, 0},
        {"24 fps shot on a 25 fps timeline", 25, 24, 48000, 1.0, 48000, 1.0, 3},
        {"both, at double speed", 25, 24, 48000, 2.0, 44100, 1.0, -5},
        {"reverse play", 25, 25, 44100, -1.0, 48000, 2.0, 0},
    };
    for (const auto& c : cases) {
        CMemorySource source(1, 400000, c.srcRate, 4096, Ramp);
        SKvMixClip clip{0, 1000, c.fps, c.srcFps, 0, c.sourceOffset, 0, &source};
        CKvTimelineAudioMix mix;
        auto buffer = MakeBuffer(1, 1000, c.outRate);
        mix.Render(OneClip(clip, EKvClipKind::Shot), buffer, c.time, c.speed);
        const double step = c.speed * c.fps * c.srcRate / (c.outRate * c.srcFps);
        const double start = (c.time * c.fps - c.sourceOffset) / c.srcFps * c.srcRate;
        for (std::uint32_t m = 0; m < 1000; m += 37) {
            EXPECT_NEAR(mix.GetMixRows()[0][m], (start + m * step) * 1e-5, 1e-6) << c.name << " frame " << m;
        }
    }
}

TEST(TimelineAudioMix, ResultDoesNotDependOnTheBufferSize) {
    // Two clips with rates that differ from the timeline's: the position where one buffer ends must be where the
    // next begins, whatever the size of the buffers.
    CMemorySource a(2, 200000, 48000, 1000,
                    [](std::uint32_t c, std::int64_t f) { return float(std::sin(double(f) * (0.01 + 0.003 * c))); });
    CMemorySource b(1, 200000, 44100, 777, [](std::uint32_t, std::int64_t f) { return float(std::cos(f * 0.02)); });
    b.SetPan({{{0, 0.5f}, {1, 0.5f}}});
    std::vector<SKvMixTrack> tracks = {
        {EKvClipKind::Shot, true, {SKvMixClip{10, 40, 25, 24, -6, -100, 0, &a}}},
        {EKvClipKind::Sound, true, {SKvMixClip{20, 30, 25, 25, 0, 3, 0.5, &b}}},
    };
    const std::uint32_t total = 88200;  // two seconds at 44.1 kHz
    const double startTime = 0.3;
    auto renderIn = [&](std::uint32_t size) {
        std::vector<std::vector<float>> out(2);
        CKvTimelineAudioMix mix;
        for (std::uint32_t done = 0; done < total; done += size) {
            auto buffer = MakeBuffer(2, std::min(size, total - done), 44100);
            mix.Render(tracks, buffer, startTime + double(done) / 44100, 1.0);
            for (int k = 0; k < 2; ++k) {
                out[k].insert(out[k].end(), mix.GetMixRows()[k].begin(), mix.GetMixRows()[k].end());
            }
        }
        return out;
    };
    const auto whole = renderIn(total);
    for (std::uint32_t size : {512u, 441u, 1000u}) {
        const auto pieces = renderIn(size);
        double worst = 0;
        for (int k = 0; k < 2; ++k) {
            for (std::uint32_t m = 0; m < total; ++m)
                worst = std::max(worst, double(std::fabs(whole[k][m] - pieces[k][m])));
        }
        EXPECT_LT(worst, 1e-4) << "buffers of " << size;
    }
}

TEST(TimelineAudioMix, SilentWhereTheSoundHasNotBegunOrHasEnded) {
    // The sound begins 10 frames (0.4 s) after the clip; its last source frame (19999) is never read, since
    // interpolation needs the frame after.
    CMemorySource source(1, 20000, 48000, 512, [](std::uint32_t, std::int64_t) { return 0.25f; });
    SKvMixClip clip{0, 100, 25, 25, 0, 10, 0, &source};
    CKvTimelineAudioMix mix;
    auto buffer = MakeBuffer(1, 48000, 48000);
    mix.Render(OneClip(clip), buffer, 0.0, 1.0);
    const auto& row = mix.GetMixRows()[0];
    EXPECT_EQ(row[19199], 0.0f);
    EXPECT_EQ(row[19200], 0.25f);
    EXPECT_EQ(row[19200 + 19998], 0.25f);
    EXPECT_EQ(row[19200 + 19999], 0.0f);  // i + 1 would be the source's length
}

TEST(TimelineAudioMix, ClipsThatCannotSoundAreSkipped) {
    struct Case {
        const char* name;
        std::function<void(CMemorySource&, SKvMixTrack&)> spoil;
    };
    const Case cases[] = {
        {"placeholder", [](CMemorySource& s, SKvMixTrack&) { s.placeholder = true; }},
        {"track muted", [](CMemorySource&, SKvMixTrack& t) { t.audible = false; }},
        {"grading track", [](CMemorySource&, SKvMixTrack& t) { t.kind = EKvClipKind::Grading; }},
        {"no speaker in range",
         [](CMemorySource& s, SKvMixTrack&) {
             s.SetPan({{{5, 1.0f}}});
         }},
        {"first block fails", [](CMemorySource& s, SKvMixTrack&) { s.failingBlock = 0; }},
        {"clip after the buffer", [](CMemorySource&, SKvMixTrack& t) { t.clips[0].position = 30; }},
    };
    for (const auto& c : cases) {
        CMemorySource source(1, 100000, 48000, 1 << 16, [](std::uint32_t, std::int64_t) { return 0.5f; });
        SKvMixTrack track{EKvClipKind::Sound, true, {SKvMixClip{0, 100, 25, 25, 0, 0, 0, &source}}};
        c.spoil(source, track);
        CKvTimelineAudioMix mix;
        auto buffer = MakeBuffer(2, 48000, 48000);
        mix.Render({track}, buffer, 0.0, 1.0);
        for (const auto& row : mix.GetMixRows()) {
            EXPECT_EQ(*std::max_element(row.begin(), row.end()), 0.0f) << c.name;
        }
    }
}

TEST(TimelineAudioMix, ABlockThatFailsStopsTheClipThere) {
    CMemorySource source(1, 100000, 48000, 1000, [](std::uint32_t, std::int64_t) { return 0.5f; });
    source.failingBlock = 3;
    CKvTimelineAudioMix mix;
    auto buffer = MakeBuffer(1, 5000, 48000);
    mix.Render(OneClip(SKvMixClip{0, 100, 25, 25, 0, 0, 0, &source}), buffer, 0.0, 1.0);
    EXPECT_EQ(mix.GetMixRows()[0][2998], 0.5f);
    EXPECT_EQ(mix.GetMixRows()[0][2999], 0.0f);  // frame 3000 is in the failed block
    EXPECT_EQ(mix.GetMixRows()[0][4000], 0.0f);
}

TEST(TimelineAudioMix, MixesSourcesOfMoreThanSixtyFourChannels) {
    const std::uint32_t channels = 70;
    CMemorySource source(channels, 10000, 48000, 256, [](std::uint32_t c, std::int64_t) { return float(c) / 128; });
    CKvTimelineAudioMix mix;
    auto buffer = MakeBuffer(channels, 600, 48000);
    buffer.firstChannel = 2;  // carries speakers 2 … 71: the source's channels 0 and 1 fall outside
    mix.Render(OneClip(SKvMixClip{0, 100, 25, 25, 0, 0, 0, &source}), buffer, 0.0, 1.0);
    for (std::uint32_t k = 0; k + 2 < channels; ++k) EXPECT_EQ(mix.GetMixRows()[k][599], float(k + 2) / 128) << k;
    EXPECT_EQ(mix.GetMixRows()[channels - 1][599], 0.0f);
}

TEST(TimelineAudioMix, ScalarConversionClampsAndTruncates) {
    // Three frames are fewer than any kernel's step, so the rule alone converts them.
    const std::vector<std::vector<float>> rows = {{1.5f, -1.5f, 0.5f}};
    std::int8_t s8[3];
    std::uint8_t u8[3];
    std::int16_t s16[3];
    std::int32_t s32[3];
    auto convert = [&](void* out, std::uint32_t bits, bool signed8) {
        auto buffer = MakeBuffer(1, 3, 48000, bits);
        buffer.layout = CKvAudioBuffer::kInterleaved;
        buffer.signed8 = signed8;
        buffer.channelData = {out};
        KvConvertMixToBuffer(rows, buffer);
    };
    convert(s8, 8, true);
    convert(u8, 8, false);
    convert(s16, 16, false);
    convert(s32, 24, false);  // 24-bit buffers receive 32-bit samples
    EXPECT_EQ((std::vector<int>{s8[0], s8[1], s8[2]}), (std::vector<int>{127, -127, 63}));
    EXPECT_EQ((std::vector<int>{u8[0], u8[1], u8[2]}), (std::vector<int>{255, 1, 191}));
    EXPECT_EQ((std::vector<int>{s16[0], s16[1], s16[2]}), (std::vector<int>{32767, -32767, 16383}));
    EXPECT_EQ((std::vector<std::int64_t>{s32[0], s32[1], s32[2]}),
              (std::vector<std::int64_t>{2147483647, -2147483647, 1073741823}));
}

TEST(TimelineAudioMix, InterleavesEveryChannelInItsSlot) {
    // Five channels have no kernel: every sample truncates. Stereo goes through the kernel for its first 8
    // frames (rounding 0.5 × 32767 to 16384) and through the rule for the last 2.
    for (std::uint32_t channels : {5u, 2u}) {
        const std::uint32_t frames = 10;
        std::vector<std::vector<float>> rows(channels, std::vector<float>(frames));
        for (std::uint32_t k = 0; k < channels; ++k) {
            for (std::uint32_t n = 0; n < frames; ++n) rows[k][n] = k == 0 ? 0.5f : -float(k * 1000 + n) / 32767;
        }
        std::vector<std::int16_t> out(channels * frames);
        auto buffer = MakeBuffer(channels, frames, 48000, 16);
        buffer.layout = CKvAudioBuffer::kInterleaved;
        buffer.channelData = {out.data()};
        KvConvertMixToBuffer(rows, buffer);
        for (std::uint32_t n = 0; n < frames; ++n) {
            const bool kernel = channels == 2 && n < 8;
            EXPECT_EQ(out[n * channels], kernel ? 16384 : 16383) << channels << " frame " << n;
            for (std::uint32_t k = 1; k < channels; ++k) {
                EXPECT_NEAR(out[n * channels + k], -int(k * 1000 + n), 1) << channels << " frame " << n;
            }
        }
    }
}
