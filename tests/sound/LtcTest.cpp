#include <gtest/gtest.h>
#include <ltc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/Ltc.h"

namespace {

constexpr std::uint32_t kRate = 48000;

CKvAudioBuffer MonoBuffer(std::uint32_t bits, void* data, std::uint32_t frames) {
    CKvAudioBuffer buffer;
    buffer.bitsPerSample = bits;
    buffer.sampleRate = kRate;
    buffer.channelCount = 1;
    buffer.frameCount = frames;
    buffer.channelData = {data};
    return buffer;
}

LTC_TV_STANDARD StandardFor(int fps) {
    return fps == 24 ? LTC_TV_FILM_24 : fps == 25 ? LTC_TV_625_50 : LTC_TV_525_60;
}

}  // namespace

TEST(Ltc, FrameBitsKeepAnEvenCountOfOnes) {
    const auto zero = LtcFrameBits(CKvTimeCode(0, 0, 0, 0, 24.0));
    EXPECT_EQ(std::count(zero.begin(), zero.end(), 1), 14);
    EXPECT_EQ(zero[27], 1);
    const auto other = LtcFrameBits(CKvTimeCode(23, 59, 59, 29, 30.0, true));
    EXPECT_EQ(std::count(other.begin(), other.end(), 1) % 2, 0);
    EXPECT_EQ(other[10], 1);
}

TEST(Ltc, LibltcDecodesOurSignal) {
    for (const int fps : {24, 25, 30}) {
        CKvLtcGenerator generator;
        generator.SetTimeCode(CKvTimeCode(1, 0, 0, 0, double(fps)));
        LTCDecoder* decoder = ltc_decoder_create(int(kRate / fps), 32);
        std::vector<std::int16_t> block(1000);
        std::vector<int> frames;
        // Four seconds in blocks that do not line up with the frames.
        for (std::uint64_t at = 0; at < 4 * kRate; at += block.size()) {
            CKvAudioBuffer buffer = MonoBuffer(16, block.data(), std::uint32_t(block.size()));
            generator.RenderAudio(buffer, double(at) / kRate, 1.0, true);
            ltc_decoder_write_s16(decoder, block.data(), block.size(), ltc_off_t(at));
            for (LTCFrameExt frame; ltc_decoder_read(decoder, &frame);) {
                SMPTETimecode time;
                ltc_frame_to_time(&time, &frame.ltc, 0);
                frames.push_back(((time.hours * 60 + time.mins) * 60 + time.secs) * fps + time.frame);
            }
        }
        ltc_decoder_free(decoder);
        ASSERT_GE(frames.size(), std::size_t(4 * fps - 2)) << fps;
        const int start = 3600 * fps;
        EXPECT_LE(frames.front(), start + 1) << fps;
        for (std::size_t i = 1; i < frames.size(); ++i) ASSERT_EQ(frames[i], frames[i - 1] + 1) << fps << " at " << i;
    }
}

TEST(Ltc, WeDecodeLibltcsSignal) {
    for (const int fps : {24, 25, 30}) {
        LTCEncoder* encoder = ltc_encoder_create(kRate, fps, StandardFor(fps), 0);
        SMPTETimecode start{};
        start.hours = 10;
        start.mins = 59;
        start.secs = 58;
        ltc_encoder_set_timecode(encoder, &start);
        CKvLtcReader reader;
        EXPECT_FALSE(reader.HasDecoded());
        std::vector<ltcsnd_sample_t> samples(4096);
        std::uint64_t at = 0;
        for (int f = 0; f < 3 * fps; ++f) {
            ltc_encoder_encode_frame(encoder);
            const int n = ltc_encoder_copy_buffer(encoder, samples.data());
            CKvAudioBuffer buffer = MonoBuffer(8, samples.data(), std::uint32_t(n));
            reader.Decode(buffer, at);
            at += std::uint64_t(n);
            ltc_encoder_inc_timecode(encoder);
        }
        ltc_encoder_free(encoder);
        const std::vector<CKvTimeCode> decoded = reader.TakeDecoded();
        ASSERT_GE(decoded.size(), std::size_t(3 * fps - 3)) << fps;
        EXPECT_EQ(reader.GetState(), CKvLtcReader::EState::Good);
        // Frames in order across 10:59:59 into 11:00:00, each at the rate that the signal's pace gives.
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            EXPECT_EQ(decoded[i].GetFps(), double(fps));
            if (i > 0) {
                ASSERT_EQ(decoded[i].ToFrames(), decoded[i - 1].ToFrames() + 1) << fps << " at " << i;
            }
        }
        EXPECT_TRUE(std::any_of(decoded.begin(), decoded.end(), [](const CKvTimeCode& t) {
            return t.Format() == "11:00:00:00";
        })) << fps;
        EXPECT_TRUE(reader.IsForward());
        EXPECT_TRUE(reader.IsMoving());
        // The last frame read is the one before the last sent, which no edge ends; its time code is taken at the
        // start of its sync word, the last 16 of its 80 bits.
        EXPECT_TRUE(reader.HasDecoded());
        const std::uint64_t frame = kRate / std::uint64_t(fps);
        EXPECT_EQ(reader.GetLastTimeCodeSample(), at - frame - frame * 16 / 80) << fps;
        // A second after the end of the signal the prediction is a second past the last frame read.
        const std::int64_t ahead = reader.TimeCodeAt(at + kRate).ToFrames() - reader.GetLastTimeCode().ToFrames();
        EXPECT_GE(ahead, fps);
        EXPECT_LE(ahead, fps + 1);
    }
}

TEST(Ltc, HeldGeneratorRepeatsItsFrameAndReverseCountsDown) {
    CKvLtcGenerator generator;
    generator.SetTimeCode(CKvTimeCode(0, 0, 10, 0, 25.0));
    generator.SetHoldTimeCode(CKvTimeCode(0, 0, 10, 5, 25.0));
    CKvLtcReader reader;
    std::vector<std::int16_t> block(960);
    for (std::uint64_t at = 0; at < 2 * kRate; at += block.size()) {
        CKvAudioBuffer buffer = MonoBuffer(16, block.data(), std::uint32_t(block.size()));
        generator.RenderAudio(buffer, double(at) / kRate, 1.0, true);
        reader.Decode(buffer, at);
    }
    const auto held = reader.TakeDecoded();
    ASSERT_GE(held.size(), 40u);
    EXPECT_EQ(held.back().Format(), "00:00:10:05");
    EXPECT_FALSE(reader.IsMoving());

    generator.SetHoldTimeCode(CKvTimeCode());  // released
    CKvLtcReader backward;
    double position = 2.0;
    for (std::uint64_t at = 0; at < kRate; at += block.size()) {
        CKvAudioBuffer buffer = MonoBuffer(16, block.data(), std::uint32_t(block.size()));
        generator.RenderAudio(buffer, position, -1.0, true);
        position -= double(block.size()) / kRate;
        backward.Decode(buffer, at);
    }
    const auto down = backward.TakeDecoded();
    ASSERT_GE(down.size(), 20u);
    for (std::size_t i = 1; i < down.size(); ++i) ASSERT_EQ(down[i].ToFrames(), down[i - 1].ToFrames() - 1) << i;
}

TEST(Ltc, AGapInTheCountDecodesNoFrameAcrossIt) {
    // Four seconds of libltc's 25 fps signal, of which the device loses from 100 samples to over 3 frames at one
    // place; the count jumps over the loss, as the recorder numbers what follows an overrun.
    LTCEncoder* encoder = ltc_encoder_create(kRate, 25, LTC_TV_625_50, 0);
    SMPTETimecode start{};
    start.hours = 2;
    ltc_encoder_set_timecode(encoder, &start);
    std::vector<ltcsnd_sample_t> signal;
    for (int f = 0; f < 100; ++f) {
        ltc_encoder_encode_frame(encoder);
        std::vector<ltcsnd_sample_t> samples(4096);
        samples.resize(std::size_t(ltc_encoder_copy_buffer(encoder, samples.data())));
        signal.insert(signal.end(), samples.begin(), samples.end());
        ltc_encoder_inc_timecode(encoder);
    }
    ltc_encoder_free(encoder);
    constexpr std::size_t kBlock = 1000;
    for (std::size_t lost = 100; lost < 6000; lost += 53) {
        for (std::size_t gapBlock = 20; gapBlock < 24; ++gapBlock) {
            CKvLtcReader reader;
            std::size_t blocks = 0;
            for (std::size_t at = 0; at + kBlock <= signal.size(); at += kBlock) {
                if (++blocks == gapBlock) at += lost;
                if (at + kBlock > signal.size()) break;
                reader.Decode(MonoBuffer(8, signal.data() + at, kBlock), at);
            }
            // Frames before and after the gap, each at the signal's rate and later than the one before.
            const std::vector<CKvTimeCode> decoded = reader.TakeDecoded();
            ASSERT_GE(decoded.size(), 80u) << lost << " lost at block " << gapBlock;
            for (std::size_t i = 1; i < decoded.size(); ++i) {
                ASSERT_TRUE(decoded[i].GetFps() == 25.0 && decoded[i].ToFrames() > decoded[i - 1].ToFrames())
                    << decoded[i].Format().Str() << " at " << decoded[i].GetFps() << " fps after " << lost
                    << " lost at block " << gapBlock;
            }
            // A count that starts again makes the frames read before meaningless.
            std::vector<std::int16_t> silence(kBlock);
            reader.Decode(MonoBuffer(16, silence.data(), kBlock), 0);
            ASSERT_FALSE(reader.HasDecoded());
        }
    }
}

TEST(Ltc, DropFrameLabelsSkipTheFirstTwoFramesOfAMinuteBothWays) {
    // 29.97 fps across 00:00:59;29 into 00:01:00;02, written by us and read by libltc, then the other way round.
    const auto followsOn = [](const std::vector<std::string>& labels) {
        const auto at = std::find(labels.begin(), labels.end(), "00:00:59:29");
        return at != labels.end() && at + 1 != labels.end() && at[1] == "00:01:00:02";
    };
    CKvLtcGenerator generator;
    generator.SetTimeCode(CKvTimeCode(0, 0, 59, 20, 30000.0 / 1001, true));
    LTCDecoder* decoder = ltc_decoder_create(int(kRate * 1001 / 30000), 32);
    std::vector<std::int16_t> block(1000);
    std::vector<std::string> heard;
    for (std::uint64_t at = 0; at < kRate; at += block.size()) {
        CKvAudioBuffer buffer = MonoBuffer(16, block.data(), std::uint32_t(block.size()));
        generator.RenderAudio(buffer, double(at) / kRate, 1.0, true);
        ltc_decoder_write_s16(decoder, block.data(), block.size(), ltc_off_t(at));
        for (LTCFrameExt frame; ltc_decoder_read(decoder, &frame);) {
            EXPECT_EQ(frame.ltc.dfbit, 1u);
            SMPTETimecode time;
            ltc_frame_to_time(&time, &frame.ltc, 0);
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", time.hours, time.mins, time.secs, time.frame);
            heard.emplace_back(text);
        }
    }
    ltc_decoder_free(decoder);
    EXPECT_TRUE(followsOn(heard));

    LTCEncoder* encoder = ltc_encoder_create(kRate, 30000.0 / 1001, LTC_TV_525_60, 0);
    SMPTETimecode start{};
    start.secs = 59;
    start.frame = 20;
    ltc_encoder_set_timecode(encoder, &start);
    LTCFrame frame;
    ltc_encoder_get_frame(encoder, &frame);
    frame.dfbit = 1;  // libltc counts with drop-frame labels once the frame says so
    ltc_encoder_set_frame(encoder, &frame);
    CKvLtcReader reader;
    std::vector<ltcsnd_sample_t> samples(4096);
    std::uint64_t at = 0;
    for (int f = 0; f < 30; ++f) {
        ltc_encoder_encode_frame(encoder);
        const int n = ltc_encoder_copy_buffer(encoder, samples.data());
        reader.Decode(MonoBuffer(8, samples.data(), std::uint32_t(n)), at);
        at += std::uint64_t(n);
        ltc_encoder_inc_timecode(encoder);
    }
    ltc_encoder_free(encoder);
    std::vector<std::string> read;
    for (const CKvTimeCode& t : reader.TakeDecoded()) {
        EXPECT_TRUE(t.IsDropFrame()) << t.Format().Str();
        EXPECT_EQ(t.GetFps(), 30.0);
        read.emplace_back(t.Format(0).Str());
    }
    EXPECT_TRUE(followsOn(read));
}

TEST(Ltc, ReaderStatesForWeakNoisyAndSyncLessSignals) {
    using EState = CKvLtcReader::EState;
    // Runs of alternating strong levels with the given lengths, and `weak` zeros (weak, at level 1) after them.
    const auto signal = [](std::vector<std::uint32_t> runs, std::size_t weak = 0) {
        std::vector<std::int16_t> samples;
        for (std::size_t r = 0; r < runs.size(); ++r) samples.insert(samples.end(), runs[r], r % 2 ? 10000 : -10000);
        samples.insert(samples.end(), weak, 0);
        return samples;
    };
    const auto decode = [](CKvLtcReader& reader, std::vector<std::int16_t> samples, std::uint64_t& at) {
        reader.Decode(MonoBuffer(16, samples.data(), std::uint32_t(samples.size())), at);
        at += samples.size();
        return reader.GetState();
    };
    // Every run but the last, which the next block may go on, is a bit: here a 0, and no sync word comes.
    const std::vector<std::uint32_t> bits320(321, 20), bits321(322, 20);
    {
        CKvLtcReader reader;
        std::uint64_t at = 0;
        EXPECT_EQ(decode(reader, signal(bits320), at), EState::NoSignal);  // as it started: the bits are kept
        CKvLtcReader more;
        at = 0;
        EXPECT_EQ(decode(more, signal(bits321), at), EState::NoSyncWord);
    }
    for (const auto& [weak, state] : {std::pair{64u, EState::NoSyncWord}, std::pair{65u, EState::NoSignal}}) {
        CKvLtcReader reader;
        std::uint64_t at = 0;
        ASSERT_EQ(decode(reader, signal(bits321), at), EState::NoSyncWord);
        EXPECT_EQ(decode(reader, signal(std::vector<std::uint32_t>(8, 20), weak), at), state)
            << weak << " weak samples";
    }
    // Four strong runs need at least 16 samples; fewer runs, or fewer samples, are noise.
    const struct {
        std::vector<std::uint32_t> runs;
        bool noise;
    } blocks[] = {{{4, 4, 4, 4, 1}, false}, {{4, 4, 4, 1}, true}, {{4, 4, 3, 3, 1}, true}};
    for (const auto& [runs, noise] : blocks) {
        CKvLtcReader reader;
        std::uint64_t at = 0;
        EXPECT_EQ(decode(reader, signal(runs), at) == EState::TooMuchNoise, noise) << runs.size() << " runs";
    }
}
