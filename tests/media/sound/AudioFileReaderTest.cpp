#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/Settings.h"
#include "media/movie/MovieHostConnection.h"
#include "media/sound/AudioCache.h"
#include "media/sound/AudioFileReader.h"
#include "media/sound/SoundSource.h"
#include "support/FileBytes.h"
#include "support/Mutations.h"
#include "support/Shell.h"
#include "support/StagedProgram.h"
#include "support/TempFolder.h"

namespace {

/// The output of a command, or empty when it fails.
/// ffmpeg's own float decode of a file, interleaved.
std::vector<float> FfmpegSamples(const std::string& path) {
    const std::string bytes = Shell("ffmpeg -v error -i '" + path + "' -f f32le -acodec pcm_f32le -");
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

/// Every frame of the file through our reader, interleaved; empty when it does not open.
std::vector<float> OurSamples(CKvAudioFileReader& reader, const std::string& path, CKvString& error) {
    if (!reader.Open(CKvString(path)) || !reader.ReadHeader(error)) return {};
    const std::uint32_t channels = reader.GetChannelCount(), length = reader.GetLength();
    std::vector<std::vector<float>> rows(channels, std::vector<float>(length));
    std::vector<float*> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    if (!reader.Read(0, length, pointers.data(), error)) return {};
    std::vector<float> interleaved;
    for (std::uint32_t i = 0; i < length; ++i)
        for (std::uint32_t c = 0; c < channels; ++c) interleaved.push_back(rows[c][i]);
    return interleaved;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(char(v));
    return s;
}
std::string Le32(std::uint32_t v) {
    return Bytes({int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255), int(v >> 24)});
}
std::string Le16(std::uint32_t v) {
    return Bytes({int(v & 255), int(v >> 8 & 255)});
}
std::string Be32(std::uint32_t v) {
    return Bytes({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)});
}
std::string Be16(std::uint32_t v) {
    return Bytes({int(v >> 8 & 255), int(v & 255)});
}

/// A PCM WAV by hand: `dataBytes` stated in the data chunk's header, `payload` as it stands.
std::string HandWav(std::uint16_t bits, std::uint16_t channels, std::uint32_t dataBytes, const std::string& payload) {
    const std::uint16_t frameBytes = std::uint16_t(channels * bits / 8);
    std::string fmt = "fmt " + Le32(16) + Le16(1) + Le16(channels) + Le32(48000) + Le32(48000 * frameBytes) +
                      Le16(frameBytes) + Le16(bits);
    std::string body = "WAVE" + fmt + "data" + Le32(dataBytes) + payload;
    body.resize(std::max<std::size_t>(body.size(), 600), '\0');  // the cache probes 512 bytes
    return "RIFF" + Le32(std::uint32_t(body.size())) + body;
}

/// A 32-bit mono extensible WAV by hand whose sub-format starts with `subFormat` (1 integer PCM, 3 IEEE float).
std::string HandExtensibleWav(std::uint16_t subFormat) {
    const std::string guid = Le16(subFormat) + Bytes({0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
    std::string fmt = "fmt " + Le32(40) + Le16(0xFFFE) + Le16(1) + Le32(48000) + Le32(48000 * 4) + Le16(4) + Le16(32) +
                      Le16(22) + Le16(32) + Le32(4) + guid;
    std::string body = "WAVE" + fmt + "data" + Le32(4) + Le32(0x3F800000);
    body.resize(600, '\0');
    return "RIFF" + Le32(std::uint32_t(body.size())) + body;
}

/// An AIFF-C by hand with one "COMM" and one "SSND" chunk.
std::string HandAifc(const char* compression, std::uint16_t bits, const std::string& payload) {
    const std::string rate = Bytes({0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0});  // 48000 Hz
    const std::string comm = "COMM" + Be32(24) + Be16(1) + Be32(std::uint32_t(payload.size() * 8 / bits)) + Be16(bits) +
                             rate + compression + Bytes({0, 0});
    const std::string ssnd = "SSND" + Be32(std::uint32_t(8 + payload.size())) + Be32(0) + Be32(0) + payload;
    std::string body = "AIFC" + comm + ssnd;
    return "FORM" + Be32(std::uint32_t(body.size())) + body;
}

}  // namespace

TEST(AudioFileReader, ReadsWhatFfmpegWritesSampleForSample) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    // A tone on the left and noise at full scale on the right: every bit of a sample matters.
    const std::string source = folder.File("source.wav");
    ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i 'aevalsrc=0.9*sin(440*2*PI*t)|random(0)*2-1:s=44100:d=0.4' -c:a "
                       "pcm_f32le -y '" +
                       source + "' && echo ok")
                     .empty());
    // Our integer scale is 2^(n-1) - 1 where ffmpeg's is 2^(n-1): the reference is rescaled for it. Deep WAV
    // files keep their top 16 bits (the reference is cut to them), AIFF files 24; float WAV plays at half level.
    const struct {
        const char* name;
        const char* codec;
        double scale;
        float tolerance;
        bool aiff;
        bool top16 = false;
        bool aifc = false;
    } cases[] = {
        {"u8.wav", "pcm_u8", 128.0 / 127.0, 1e-6f, false},
        {"s16.wav", "pcm_s16le", 32768.0 / 32767.0, 1e-6f, false},
        {"s24.wav", "pcm_s24le", 32768.0 / 32767.0, 1e-7f, false, true},
        // ffmpeg's float of a 32-bit sample is rounded, which may carry it into the next 16-bit step.
        {"s32.wav", "pcm_s32le", 32768.0 / 32767.0, 1.0f / 32767 + 1e-7f, false, true},
        {"f32.wav", "pcm_f32le", 0.5, 0.0f, false},
        {"s16.aiff", "pcm_s16be", 32768.0 / 32767.0, 1e-6f, true},
        {"s24.aiff", "pcm_s24be", 8388608.0 / 8388607.0, 1e-6f, true},
        {"s32.aiff", "pcm_s32be", 8388608.0 / 8388607.0, 2.5e-7f, true},  // keeps 24 of the 32 bits
        {"s8.aiff", "pcm_s8", 128.0 / 127.0, 1e-6f, true},
        {"f32.aifc", "pcm_f32be", 1.0, 0.0f, true, false, true},  // AIFF-C "fl32", after a "FVER" chunk
    };
    for (const auto& c : cases) {
        const std::string path = folder.File(c.name);
        ASSERT_FALSE(
            Shell("ffmpeg -v error -i '" + source + "' -c:a " + c.codec + " -y '" + path + "' && echo ok").empty())
            << c.name;
        const std::vector<float> expected = FfmpegSamples(path);
        ASSERT_EQ(expected.size(), 2u * 17640) << c.name;
        std::unique_ptr<CKvAudioFileReader> reader;
        if (c.aifc)
            reader = std::make_unique<CKvAifcReader>();
        else if (c.aiff)
            reader = std::make_unique<CKvAiffReader>();
        else
            reader = std::make_unique<CKvWavReader>();
        CKvString error;
        const std::vector<float> ours = OurSamples(*reader, path, error);
        ASSERT_EQ(ours.size(), expected.size()) << c.name << ": " << error.GetText();
        EXPECT_EQ(reader->GetSampleRate(), 44100u) << c.name;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            if (std::fabs(ours[i] -
                          float((c.top16 ? std::floor(double(expected[i]) * 32768.0) / 32768.0 : double(expected[i])) *
                                c.scale)) > c.tolerance &&
                wrong++ < 3)
                ADD_FAILURE() << c.name << " sample " << i << ": " << ours[i] << " against " << expected[i];
        EXPECT_EQ(wrong, 0u) << c.name;
    }
}

TEST(AudioFileReader, AiffCompressedFloatIsUnscaled) {
    TempFolder folder;
    const std::string one = Be32(0x3F800000), minusHalf = Be32(0xBF000000);
    folder.WriteFile("f.aifc", HandAifc("fl32", 32, one + minusHalf));
    CKvAifcReader reader;
    CKvString error;
    EXPECT_EQ(OurSamples(reader, folder.File("f.aifc"), error), (std::vector<float>{1.0f, -0.5f})) << error.GetText();
    EXPECT_EQ(reader.GetSampleRate(), 48000u);
}

TEST(AudioFileReader, HeaderFaultsGiveTheirMessages) {
    TempFolder folder;
    const struct {
        const char* name;
        std::string bytes;
        bool aifc;
        const char* message;
    } cases[] = {
        {"other.aifc", HandAifc("ulaw", 16, Bytes({0, 0})), true, "Unsupported compression type."},
        {"float16.aifc", HandAifc("fl32", 16, Bytes({0, 0})), true, "Error reading file."},
        {"zero.wav", HandWav(16, 0, 2, Bytes({0, 0})), false, "Unsupported format."},
        {"bits12.wav", HandWav(12, 1, 2, Bytes({0, 0})), false, "Unsupported format."},
        {"extensible-other.wav", HandExtensibleWav(2), false, "Unsupported format."},
        {"nodata.wav",
         "RIFF" + Le32(40) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16) +
             "junk" + Le32(4) + std::string(4, '\0'),
         false, "'data' chunk not found."},
    };
    for (const auto& c : cases) {
        folder.WriteFile(c.name, c.bytes);
        std::unique_ptr<CKvAudioFileReader> reader;
        if (c.aifc)
            reader = std::make_unique<CKvAifcReader>();
        else
            reader = std::make_unique<CKvWavReader>();
        CKvString error;
        ASSERT_TRUE(reader->Open(CKvString(folder.File(c.name)))) << c.name;
        EXPECT_FALSE(reader->ReadHeader(error)) << c.name;
        EXPECT_STREQ(error.GetText(), c.message) << c.name;
    }
}

TEST(AudioFileReader, ExtensibleWavReadsAsItsPlainForm) {
    TempFolder folder;
    // The one sample's bits, 0x3F800000, are 1.0 as a float: integers keep their top 16 bits, floats half level.
    const struct {
        std::uint16_t subFormat;
        float expected;
    } cases[] = {{1, float(0x3F80 / 32767.0)}, {3, 0.5f}};
    for (const auto& c : cases) {
        folder.WriteFile("x.wav", HandExtensibleWav(c.subFormat));
        CKvWavReader reader;
        CKvString error;
        const std::vector<float> samples = OurSamples(reader, folder.File("x.wav"), error);
        ASSERT_EQ(samples.size(), 1u) << error.GetText();
        EXPECT_EQ(samples[0], c.expected) << c.subFormat;
    }
}

TEST(AudioFileReader, WavLengthEndsWithTheFileAndCountsThePadByte) {
    TempFolder folder;
    // 8-bit mono: 0x80 is silence, 0xFF full scale, 0x00 one step beyond it.
    const struct {
        const char* name;
        std::uint32_t stated;
        std::string payload;
        std::uint32_t length;
    } cases[] = {
        {"long.wav", 100000, Bytes({0x80, 0xFF, 0x00}), 8 + 600 - 44},  // up to the end of the file
        {"odd.wav", 3, Bytes({0x80, 0xFF, 0x00, 0x7F}), 4},             // 3 bytes and the pad byte
    };
    for (const auto& c : cases) {
        std::string wav = HandWav(8, 1, c.stated, c.payload);
        if (std::string(c.name) == "odd.wav") {
            // Close the file after the data and its pad byte so that the chunk's end lies inside it.
            wav = wav.substr(0, 44 + 4) + "junk" + Le32(600) + std::string(600, '\0');
            wav.replace(4, 4, Le32(std::uint32_t(wav.size() - 8)));
        }
        folder.WriteFile(c.name, wav);
        CKvWavReader reader;
        CKvString error;
        const std::vector<float> samples = OurSamples(reader, folder.File(c.name), error);
        ASSERT_EQ(reader.GetLength(), c.length) << c.name << ": " << error.GetText();
        EXPECT_EQ(samples[0], 0.0f);
        EXPECT_EQ(samples[1], 1.0f);
        EXPECT_FLOAT_EQ(samples[2], -128.0f / 127.0f);
    }
}

TEST(AudioFileReader, ProbeOrderPrefersWaveOverAvi) {
    std::string head = "RIFF" + Le32(1000) + "AVI LIST....WAVE";
    head.resize(512, '\0');
    const auto readers = MakeAudioFileReaders();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    ASSERT_TRUE(readers.front()->Probe(bytes));
    EXPECT_NE(dynamic_cast<CKvWavReader*>(readers.front().get()), nullptr);
    std::uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(AiffSampleRate(rate), 44100u);
}

TEST(AudioFileReader, SeededMutationsNeverCrash) {
    TempFolder folder;
    CKvAudioCache cache;
    std::string sixteen;
    for (int i = 0; i < 400; ++i) sixteen += Le16(std::uint32_t(i * 97));
    const std::string originals[] = {HandWav(16, 2, std::uint32_t(sixteen.size()), sixteen),
                                     HandAifc("NONE", 16, sixteen) + std::string(100, '\0'),
                                     HandAifc("fl32", 32, sixteen) + std::string(100, '\0')};
    std::mt19937 random(20261228);
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string& original = originals[round % 3];
        const std::string name = "m" + std::to_string(round) + (round % 3 ? ".aif" : ".wav");
        folder.WriteFile(name, Mutated(original, random, std::string("RIFFWAVEfmt dataFORMAIFCCOMMSSND\0\xff", 34)));
        const CKvString path(folder.File(name));
        std::uint32_t rate = 0, length = 0;
        if (!cache.ProbeFile(path, &rate, &length, nullptr)) continue;
        ++opened;
        CKvAudioFileReader* reader = cache.OpenReader(path);
        ASSERT_NE(reader, nullptr);
        const std::uint32_t channels = reader->GetChannelCount();
        cache.ReleaseReader(path);
        EXPECT_LE(channels, CKvAudioCache::kMaxChannels);
        CKvAudioBlock* block = cache.RequestAndWait(path, 0, 4096, channels);
        EXPECT_TRUE(block->IsLoaded());
        cache.ReleaseBlock(block);
    }
    EXPECT_GT(opened, 0);
}

TEST(AudioCache, TheWorkerEndsWhenIdleAndTheNextRequestStartsItAgain) {
    TempFolder folder;
    std::string samples;
    for (int i = 0; i < 2000; ++i) samples += Le16(std::uint32_t(i * 31));
    folder.WriteFile("a.wav", HandWav(16, 1, std::uint32_t(samples.size()), samples));
    const CKvString path(folder.File("a.wav"));
    CKvAudioCache cache(CKvAudioCache::kDefaultMemoryLimit, std::chrono::milliseconds(20));
    EXPECT_FALSE(cache.IsWorkerRunning()) << "no worker before the first request";
    for (std::int32_t index = 0; index < 2; ++index) {
        CKvAudioBlock* block = cache.RequestAndWait(path, index, 1000, 1);
        ASSERT_TRUE(block->IsLoaded()) << index;
        ASSERT_FALSE(block->IsFailed()) << index;
        // Sample 1000 × index + 1 of the ramp, read by the worker that this request started.
        EXPECT_NEAR(block->GetChannel(0)[1], float(std::int16_t((1000 * index + 1) * 31)) / 32768.0f, 1e-4);
        cache.ReleaseBlock(block);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (cache.IsWorkerRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(cache.IsWorkerRunning()) << "idle, the worker ends";
    }
}

TEST(AudioCache, EvictionPassesOverAHeldBlock) {
    TempFolder folder;
    std::string samples;
    for (int i = 0; i < 4000; ++i) samples += Le16(std::uint32_t(i * 17));
    folder.WriteFile("a.wav", HandWav(16, 1, std::uint32_t(samples.size()), samples));
    const CKvString path(folder.File("a.wav"));
    // Room for two blocks of 1000 floats. The oldest block stays held, as a mix holds the block it plays.
    CKvAudioCache cache(2 * 1000 * 4);
    CKvAudioBlock* held = cache.RequestAndWait(path, 0, 1000, 1);
    cache.ReleaseBlock(cache.RequestAndWait(path, 1, 1000, 1));
    CKvAudioBlock* next = cache.Request(path, 2, 1000, 1, true, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!next->IsLoaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(next->IsLoaded()) << "the unheld block 1 makes the room";
    EXPECT_EQ(cache.GetBytesLoaded(), 2u * 1000 * 4);
    EXPECT_NEAR(held->GetChannel(0)[5], float(std::int16_t(5 * 17)) / 32768.0f, 1e-6);  // still there
    cache.ReleaseBlock(next);
    cache.ReleaseBlock(held);
}

TEST(AudioFileReader, MovieSoundComesThroughTheMovieHost) {
    const std::string program = StagedProgram("MovieHost");
    if (program.empty()) GTEST_SKIP() << "MovieHost is not built";
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    CKvMovieHostConnection::SetProgramPath(program);
    TempFolder folder;
    // A sound-only QuickTime movie, and an AVI whose sound is interleaved with its pictures.
    const struct {
        const char* name;
        const char* pictures;
    } movies[] = {{"tone.mov", ""}, {"tone.avi", "-f lavfi -i testsrc=size=64x48:rate=25:d=0.5 -c:v mjpeg "}};
    for (const auto& m : movies) {
        const std::string movie = folder.File(m.name);
        ASSERT_FALSE(Shell("ffmpeg -v error -f lavfi -i "
                           "'aevalsrc=0.5*sin(440*2*PI*t)|0.25*sin(660*2*PI*t):s=48000:d=0.5' " +
                           std::string(m.pictures) + "-c:a pcm_s16le -y '" + movie + "' && echo ok")
                         .empty())
            << m.name;
        const std::vector<float> expected = FfmpegSamples(movie);
        ASSERT_EQ(expected.size(), 2u * 24000) << m.name;
        CKvAudioCache cache;
        std::uint32_t rate = 0, length = 0;
        ASSERT_TRUE(cache.ProbeFile(CKvString(movie), &rate, &length, nullptr)) << m.name;
        EXPECT_EQ(rate, 48000u) << m.name;
        EXPECT_EQ(length, 24000u) << m.name;
        // Blocks of 8192 frames; the last reaches past the end and ends in zeros.
        std::size_t wrong = 0, silent = 0;
        for (std::int32_t b = 0; b < 3; ++b) {
            CKvAudioBlock* block = cache.RequestAndWait(CKvString(movie), b, 8192, 2);
            ASSERT_FALSE(block->IsFailed()) << m.name << " block " << b;
            for (std::uint32_t i = 0; i < 8192; ++i) {
                const std::size_t frame = std::size_t(b) * 8192 + i;
                for (std::uint32_t c = 0; c < 2; ++c) {
                    const float sample = block->GetChannel(c)[i];
                    if (sample != (frame < 24000 ? expected[frame * 2 + c] : 0.0f)) ++wrong;
                    if (frame < 24000 && sample == 0.0f) ++silent;
                }
            }
            cache.ReleaseBlock(block);
        }
        EXPECT_EQ(wrong, 0u) << m.name;
        EXPECT_LT(silent, 4800u) << m.name << " reads as silence";  // a tenth: the tones cross zero often
    }
}

TEST(SoundSource, LoadsTheReelMetadataBesideTheFileOnEveryCall) {
    TempFolder folder;
    const std::string path = folder.File("take.wav");
    std::ofstream(path, std::ios::binary) << HandWav(16, 1, 400, std::string(400, '\1'));
    CreateAudioCache();
    auto source = MakeRef<CKvSoundSource>();
    ASSERT_TRUE(source->Open(CKvString(path)));
    ASSERT_NE(source->GetMetadata(), nullptr);
    EXPECT_FALSE(source->IsMetadataLoaded());
    EXPECT_FALSE(source->LoadMetadata());  // no reel file yet
    {
        CKvSettings reel(CKvString(path + ".reel"), CKvString("MetaData"), true);
        reel.Set(CKvString("Scene"), CKvString("12B"));
        ASSERT_TRUE(reel.Save(false));
    }
    EXPECT_EQ(source->GetMetadata()->GetString(CKvString("Scene"), CKvString()), "");  // not read until asked
    ASSERT_TRUE(source->LoadMetadata());
    EXPECT_EQ(source->GetMetadata()->GetString(CKvString("Scene"), CKvString()), "12B");
    {
        CKvSettings reel(CKvString(path + ".reel"), CKvString("MetaData"), true);
        reel.Set(CKvString("Scene"), CKvString("14"));
        ASSERT_TRUE(reel.Save(false));
    }
    ASSERT_TRUE(source->LoadMetadata());
    EXPECT_EQ(source->GetMetadata()->GetString(CKvString("Scene"), CKvString()), "14");
    DestroyAudioCache();

    auto placeholder = CKvSoundSource::MakePlaceholder(CKvString(path), 100);
    EXPECT_TRUE(placeholder->IsMetadataLoaded());
    EXPECT_FALSE(placeholder->LoadMetadata());
}

TEST(AudioCache, IdleReadersCloseLeastRecentlyUsedFirstAndHeldOnesStay) {
    TempFolder folder;
    std::vector<CKvString> paths;
    for (int i = 0; i < 13; ++i) {
        folder.WriteFile("f" + std::to_string(i) + ".wav", HandWav(16, 1, 4, Le16(1000) + Le16(2000)));
        paths.emplace_back(folder.File("f" + std::to_string(i) + ".wav"));
    }
    CKvAudioCache cache;
    // Ten idle readers; file 0 is used again, so file 1 is now the least recently used.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(cache.ProbeFile(paths[i], nullptr, nullptr, nullptr)) << i;
    ASSERT_TRUE(cache.ProbeFile(paths[0], nullptr, nullptr, nullptr));
    EXPECT_EQ(cache.GetOpenReaderCount(), 10u);
    CKvAudioFileReader* eleventh = nullptr;
    ASSERT_TRUE(cache.ProbeFile(paths[10], nullptr, nullptr, &eleventh));
    EXPECT_EQ(cache.GetOpenReaderCount(), 10u);
    // With both files gone from the disk, file 0 still answers from its open reader; file 1 was closed.
    std::remove(paths[0].GetText());
    std::remove(paths[1].GetText());
    EXPECT_TRUE(cache.ProbeFile(paths[0], nullptr, nullptr, nullptr));
    EXPECT_FALSE(cache.ProbeFile(paths[1], nullptr, nullptr, nullptr));
    cache.ReleaseReader(paths[10]);

    // Ten readers in use: an eleventh opens beside them and none closes.
    CKvAudioCache busy;
    for (int i = 2; i < 12; ++i) ASSERT_NE(busy.OpenReader(paths[i]), nullptr) << i;
    ASSERT_NE(busy.OpenReader(paths[12]), nullptr);
    EXPECT_EQ(busy.GetOpenReaderCount(), 11u);
    for (int i = 2; i < 13; ++i) busy.ReleaseReader(paths[i]);
}

TEST(AudioCache, BlocksPastTheEndAreSilentAndShortOrUnknownFilesDoNotOpen) {
    TempFolder folder;
    folder.WriteFile("a.wav", HandWav(16, 1, 4, Le16(1000) + Le16(2000)));
    folder.WriteFile("short.wav", HandWav(16, 1, 4, Le16(1000) + Le16(2000)).substr(0, 511));
    folder.WriteFile("noise.wav", std::string(600, 'x'));
    // A worker kept for a minute without work: however slowly a loaded machine comes to look, it is still there.
    CKvAudioCache cache(CKvAudioCache::kDefaultMemoryLimit, std::chrono::minutes(1));
    const CKvString path(folder.File("a.wav"));
    std::uint32_t rate = 0, length = 0;
    ASSERT_TRUE(cache.ProbeFile(path, &rate, &length, nullptr));
    EXPECT_EQ(rate, 48000u);
    CKvAudioBlock* far = cache.RequestAndWait(path, 7, 1000, 1);
    ASSERT_TRUE(far->IsLoaded());
    EXPECT_FALSE(far->IsFailed());
    EXPECT_TRUE(std::all_of(far->GetChannel(0), far->GetChannel(0) + 1000, [](float v) { return v == 0.0f; }));
    cache.ReleaseBlock(far);
    // The worker goes by its name among the process's threads.
    bool named = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        named = named || name == "AudioCache";
    }
    EXPECT_TRUE(named);
    for (const char* name : {"short.wav", "noise.wav", "missing.wav"}) {
        EXPECT_FALSE(cache.ProbeFile(CKvString(folder.File(name)), nullptr, nullptr, nullptr)) << name;
        CKvAudioBlock* block = cache.RequestAndWait(CKvString(folder.File(name)), 0, 1000, 1);
        EXPECT_TRUE(block->IsLoaded() && block->IsFailed()) << name;
        cache.ReleaseBlock(block);
    }
}

// A movie's sound opens in the movie host, which may take seconds; meanwhile the blocks of a file that plays
// still load.
TEST(AudioCache, ASlowMovieSoundOpenHoldsUpNoOtherFilesBlocks) {
    CKvMovieHostConnection::SetProgramPath(TINTARA_STANDIN_MOVIE_HOST);
    CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get());  // no child of another program stays
    TempFolder folder;
    std::string samples;
    for (int i = 0; i < 4000; ++i) samples += Le16(std::uint32_t(i * 13));
    folder.WriteFile("playing.wav", HandWav(16, 1, std::uint32_t(samples.size()), samples));
    // The stand-in movie host's description of a movie; the word at offset 0 makes it a movie to the probe.
    std::string movie = "moov\nsamples 30000\nopen-waits-for " + folder.File("slow.go") + "\n";
    movie.resize(600, '\n');
    folder.WriteFile("slow.mov", movie);
    const CKvString playing(folder.File("playing.wav")), slow(folder.File("slow.mov"));
    CKvAudioCache cache;
    ASSERT_TRUE(cache.ProbeFile(playing, nullptr, nullptr, nullptr));
    bool opened = false;
    std::atomic<bool> openEnded{false};
    std::thread opener([&] {
        opened = cache.ProbeFile(slow, nullptr, nullptr, nullptr);
        openEnded = true;
    });
    // The open stays under way until the test lets it answer, however slow the machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (folder.ReadFile("slow.mov.log").find(" open-waits") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CKvAudioBlock* block = cache.RequestAndWait(playing, 1, 1000, 1);
    // The block came while the movie's open still waited for its answer, not after it.
    const bool loadedDuringTheOpen = !openEnded;
    folder.WriteFile("slow.go", "go");
    ASSERT_TRUE(block->IsLoaded() && !block->IsFailed());
    EXPECT_NEAR(block->GetChannel(0)[2], float(std::int16_t(1002 * 13)) / 32768.0f, 1e-4);
    cache.ReleaseBlock(block);
    EXPECT_TRUE(loadedDuringTheOpen);
    opener.join();
    EXPECT_TRUE(opened);
    CKvMovieHostConnection::Replace(CKvMovieHostConnection::Get());
    CKvMovieHostConnection::SetProgramPath(std::string());
}
