#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <ltc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "JackFixtures.h"
#include "LogLines.h"
#include "sound/Ltc.h"
#include "sound/SoundRecorder.h"
#include "sound/SoundSubsystem.h"
#include "support/TempFolder.h"
#include "timeline/clips/AudioSource.h"
#include "timeline/mix/AudioBuffer.h"

namespace {

// The ramp repeats every kPeriod samples; sample n holds (n mod kPeriod) + 1 on the left and its negative on the
// right, so that each recorded sample says which source sample it was.
constexpr int kPeriod = 20000;

class CRampSource : public IKvAudioSource {
public:
    void RenderAudio(CKvAudioBuffer& buffer, double startTime, double speed, bool) override {
        (void)speed;
        const long long first = std::llround(startTime * buffer.sampleRate);
        for (std::uint32_t i = 0; i < buffer.frameCount; ++i) {
            const int value = int((first + i) % kPeriod) + 1;
            if (buffer.bitsPerSample == 16) {
                auto* out = static_cast<std::int16_t*>(buffer.GetChannelData(0));
                out[i * buffer.channelCount] = std::int16_t(value);
                out[i * buffer.channelCount + 1] = std::int16_t(-value);
            } else {
                static_cast<std::int32_t*>(buffer.GetChannelData(0))[i] = value << 16;
                static_cast<std::int32_t*>(buffer.GetChannelData(1))[i] = -(value << 16);
            }
        }
        blocks++;
    }
    std::atomic<int> blocks{0};
};

/// Checks a recording: its non-silent samples continue the ramp one by one (nothing repeated or skipped at a
/// block border), the right channel mirrors the left, and once silence follows the sound it stays. A period that
/// the server found late (`xruns`) is played on without its sound, so as many forward skips of whole periods of
/// the server's size are allowed: a starved machine, a sanitizer build, loses them; nothing else may.
void ExpectRamp(const std::vector<float>& left, const std::vector<float>& right, float scale, std::size_t atLeast,
                int xruns) {
    constexpr int kServerPeriod = 1024;  // the test server's frames a period
    std::size_t sounding = 0, breaks = 0, first = left.size(), last = 0;
    int previous = 0, skips = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const int value = int(std::lround(left[i] * scale));
        if (value == 0) continue;
        first = std::min(first, i);
        last = i;
        ++sounding;
        if (int(std::lround(-right[i] * scale)) != value) ++breaks;
        const int expected = previous % kPeriod + 1;
        const int skipped = (value - expected + kPeriod) % kPeriod;
        const bool lostPeriods = skipped > 0 && skipped % kServerPeriod == 0 && skips < xruns;
        if (previous && value != expected) {
            if (lostPeriods) {
                ++skips;
            } else if (breaks++ < 5) {
                ADD_FAILURE() << "sample " << i << " is " << value << " after " << previous << " (" << xruns
                              << " late periods)";
            }
        }
        previous = value;
    }
    EXPECT_GE(sounding, atLeast);
    EXPECT_EQ(breaks, 0u);
    EXPECT_EQ(last - first + 1, sounding) << "silence inside the sound";
}

}  // namespace

void JackScenario() {
    JackServer server;
    RequireServer(server);
    SKvSoundConfig config;
    config.kind = ESoundDriverKind::Jack;
    config.mixingRate = 48000;
    CRampSource source;
    {
        CKvSoundSubsystem sound(config);
        CKvString error;
        ASSERT_TRUE(sound.AttachTimeline(&source, &error)) << error.GetText();
        ASSERT_TRUE(server.Connect("Tintara"));
        Wait(0.2);
        // Attached but not started: silence, and the source is not asked.
        EXPECT_EQ(source.blocks.load(), 0);
        const auto [silentLeft, silentRight] = server.TakeBoth();
        for (const auto* channel : {&silentLeft, &silentRight})
            for (float s : *channel) ASSERT_EQ(s, 0.0f);
        sound.SetPosition(0.5);
        sound.Start();
        EXPECT_TRUE(server.WaitForSound(24000, 10.0));
        sound.StopAfter(0);
        const int blocks = source.blocks;
        Wait(0.2);
        EXPECT_EQ(source.blocks.load(), blocks) << "rendered after the stop";
        const auto [left, right] = server.TakeBoth();
        ExpectRamp(left, right, 32768.0f, 20000, server.XRuns());
        EXPECT_EQ(left.back(), 0.0f);
        // The first sound is the sample at the position set: 0.5 s at 48 kHz.
        for (float s : left)
            if (s != 0) {
                EXPECT_EQ(std::lround(s * 32768.0f), 24000 % kPeriod + 1);
                break;
            }
        // The server goes away: the caller keeps going.
        server.Kill();
        sound.Start();
        sound.SetPosition(1.0);
        (void)sound.GetPosition();
        sound.StopAfter(0);
    }
}

/// Where each of the client's ports goes.
std::vector<std::string> Connections(const char* client, int ports) {
    std::vector<std::string> targets;
    jack_status_t status{};
    jack_client_t* look = jack_client_open("looker", JackNoStartServer, &status);
    if (!look) return targets;
    for (int p = 1; p <= ports; ++p) {
        const std::string name = std::string(client) + ":out_" + std::to_string(p);
        const char** to = jack_port_get_all_connections(look, jack_port_by_name(look, name.c_str()));
        targets.push_back(to && to[0] ? to[0] : "");
        jack_free(to);
    }
    jack_client_close(look);
    return targets;
}

void JackChannelScenario() {
    JackServer server(6);
    RequireServer(server);
    CRampSource source;
    const struct {
        const char* layout;
        std::int32_t skip;
        std::vector<std::string> targets;
        const char* used;
    } cases[] = {
        {"stereo", 2, {"system:playback_3", "system:playback_4"}, "stereo"},
        // Three channels are left after the skip: the 5.1 layout falls back to three.
        {"5.1", 3, {"system:playback_4", "system:playback_5", "system:playback_6"}, "2.1"},
    };
    for (const auto& c : cases) {
        SKvSoundConfig config;
        config.kind = ESoundDriverKind::Jack;
        config.layouts = {c.layout};
        config.skipChannels = c.skip;
        CKvSoundSubsystem sound(config);
        CKvString error;
        ASSERT_TRUE(sound.AttachTimeline(&source, &error)) << error.GetText();
        EXPECT_EQ(Connections("Tintara", int(c.targets.size()) + 1), [&] {
            auto expected = c.targets;
            expected.push_back("");  // no further port
            return expected;
        }()) << c.layout;
        EXPECT_EQ(sound.GetLayout(0).GetName(), c.used);
    }
    // Another group than the server's one: nothing to play on, and the attach fails.
    SKvSoundConfig config;
    config.kind = ESoundDriverKind::Jack;
    config.channelGroup = 1;
    CKvSoundSubsystem sound(config);
    CKvString error;
    EXPECT_FALSE(sound.AttachTimeline(&source, &error));
    EXPECT_EQ(std::string(error.GetText()), "Failed to initialize sound player");
}

// ALSA's default device as a JACK client of the server's first `ports` playback ports that takes 16-bit samples
// and nothing else: the channels and the rate are the server's.
std::string FixedAlsaDevice(int ports) {
    std::string text = "pcm.jackraw { type jack playback_ports {";
    for (int p = 0; p < ports; ++p) text += " " + std::to_string(p) + " system:playback_" + std::to_string(p + 1);
    return text + " } }\npcm.!default { type lfloat slave { pcm \"jackraw\" format FLOAT } }\n";
}

void AlsaFallbackScenario() {
    CRampSource source;
    {
        // One device at a time: a 5.1 request on a stereo device drops a channel at a time down to stereo.
        TempFolder folder;
        JackServer server;
        RequireServer(server);
        UseAlsaConfiguration(folder, FixedAlsaDevice(2));
        SKvSoundConfig config;
        config.kind = ESoundDriverKind::Alsa;
        config.mixingRate = 48000;
        config.layouts = {"5.1"};
        LogLines log;
        SetSoundLogger(&log);
        CKvSoundSubsystem sound(config);
        CKvString error;
        EXPECT_TRUE(sound.AttachTimeline(&source, &error)) << error.GetText();
        EXPECT_EQ(log.Count("Device 0: desired format not supported by hardware"), 4);
        EXPECT_EQ(sound.GetLayout(0).GetName(), "stereo");
        EXPECT_TRUE(sound.AttachTimeline(nullptr));
        // A second device of this kind does not open beside the first.
        config.devices = {0, 0};
        CKvSoundSubsystem two(config);
        EXPECT_FALSE(two.AttachTimeline(&source, &error));
        SetSoundLogger(nullptr);
    }
    {
        // Several devices at once; a stereo request on a mono device at 44.1 kHz takes the first usual format.
        TempFolder folder;
        JackServer server(2, 44100);
        RequireServer(server);
        UseAlsaConfiguration(folder, FixedAlsaDevice(1));
        SKvSoundConfig config;
        config.kind = ESoundDriverKind::AlsaMulti;
        config.mixingRate = 48000;
        config.devices = {0, 0};
        LogLines log;
        SetSoundLogger(&log);
        CKvSoundSubsystem sound(config);
        CKvString error;
        EXPECT_TRUE(sound.AttachTimeline(&source, &error)) << error.GetText();
        EXPECT_EQ(log.Count("format not supported, trying default format:"), 2);
        EXPECT_EQ(log.Count("1 channel(s), 44100 Hz, 16 bits per sample"), 2);
        EXPECT_EQ(log.Count("Device 0 ready"), 2);
        EXPECT_EQ(sound.GetLayout(0).GetName(), "mono");
        EXPECT_EQ(sound.GetLayout(1).GetName(), "mono");
        SetSoundLogger(nullptr);
    }
}

void AlsaScenario(ESoundDriverKind kind) {
    TempFolder folder;
    JackServer server;
    RequireServer(server);
    // ALSA's default device becomes the JACK plug-in's.
    UseAlsaConfiguration(folder, "pcm.!default { type plug slave.pcm \"jack\" }\n");
    // ALSA's configuration also names the user's file; the one above comes last and wins.
    SKvSoundConfig config;
    config.kind = kind;
    config.mixingRate = 48000;
    config.bitsPerSample = 16;
    CRampSource source;
    {
        CKvSoundSubsystem sound(config);
        CKvString error;
        ASSERT_TRUE(sound.AttachTimeline(&source, &error)) << error.GetText();
        sound.Start();
        // The plug-in names its client after the program and its process.
        ASSERT_TRUE(server.Connect("^.*\\.P\\." + std::to_string(getpid()) + "\\."));
        (void)server.TakeBoth();
        EXPECT_TRUE(server.WaitForSound(24000, 10.0));
        const auto [playing, playingRight] = server.TakeBoth();
        sound.StopAfter(0);
        const int blocks = source.blocks;
        Wait(0.3);
        EXPECT_EQ(source.blocks.load(), blocks) << "rendered after the stop";
        ExpectRamp(playing, playingRight, 32768.0f, 20000, server.XRuns());
        const auto after = server.Take(0);
        ASSERT_GT(after.size(), 4800u);
        for (std::size_t i = after.size() - 4800; i < after.size(); ++i) ASSERT_EQ(after[i], 0.0f) << i;
        server.Kill();
        sound.Start();
        Wait(0.1);
        (void)sound.GetPosition();
        sound.StopAfter(0);
        EXPECT_TRUE(sound.AttachTimeline(nullptr));
    }
}

/// A JACK server that libltc's time code plays into, and ALSA's capture device "ltcin" that takes it.
struct LtcCapture {
    LtcCapture() {
        RequireServer(server);
        if (!source.IsUp()) std::exit(3);
        UseAlsaConfiguration(folder,
                             "pcm.ltcjack { type jack capture_ports { 0 \"ltcsource:out_1\" } }\n"
                             "pcm.ltcin { type plug slave.pcm \"ltcjack\" }\n");
    }
    TempFolder folder;
    JackServer server;
    LtcSource source;  // after the server, which it connects to
};

void CaptureScenario() {
    LtcCapture capture;
    CKvSoundRecorder recorder;
    ASSERT_TRUE(recorder.Open(48000, false, "ltcin"));
    CKvLtcReader reader;
    KvListenLtc(recorder, reader);
    recorder.Start();
    // The code plays in real time and a starved machine hands it over late: wait for frames, not for a time.
    std::vector<CKvTimeCode> decoded;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Wait(1.5);
    for (;;) {
        const std::vector<CKvTimeCode> more = reader.TakeDecoded();
        decoded.insert(decoded.end(), more.begin(), more.end());
        if (decoded.size() >= 20 || std::chrono::steady_clock::now() > deadline) break;
        Wait(0.1);
    }
    const std::uint64_t now = recorder.GetSamplePosition();
    const CKvTimeCode predicted = reader.TimeCodeAt(now);
    recorder.Stop();
    const std::vector<CKvTimeCode> rest = reader.TakeDecoded();
    decoded.insert(decoded.end(), rest.begin(), rest.end());
    ASSERT_GE(decoded.size(), 20u);
    EXPECT_EQ(decoded.front().GetHours(), 2u);
    // Frame after frame. A starved machine may lose a block of sound on its way through the server (the source
    // plays on): a skip of a few frames forward is allowed twice, never a repeat or a step back.
    int skips = 0;
    for (std::size_t i = 1; i < decoded.size(); ++i) {
        const std::int64_t step = decoded[i].ToFrames() - decoded[i - 1].ToFrames();
        ASSERT_GE(step, 1) << i;
        ASSERT_LE(step, 6) << i;
        if (step > 1) ++skips;
    }
    EXPECT_LE(skips, 2);
    EXPECT_EQ(decoded.back().GetFps(), 25.0);
    // The capture's position lies within a couple of frames of the last one read.
    EXPECT_LE(std::llabs(predicted.ToFrames() - decoded.back().ToFrames()), 3);
}

void OverrunScenario() {
    LtcCapture capture;
    CKvSoundRecorder recorder;
    recorder.SetMaxPositionErrors(2);
    ASSERT_TRUE(recorder.Open(48000, false, "ltcin"));
    CKvLtcReader reader;
    KvListenLtc(recorder, reader);
    // The first blocks keep the capture thread away for longer than the device holds: it overruns.
    std::atomic<int> stalls{0};
    std::atomic<std::uint64_t> lowestAfterStalls{~std::uint64_t(0)};
    recorder.AddListener([&](const CKvAudioBuffer&, std::uint64_t first) {
        if (stalls < 2) {
            ++stalls;
            Wait(0.5);
        } else {
            lowestAfterStalls = std::min(lowestAfterStalls.load(), first);
        }
    });
    recorder.Start();
    // The position never goes back, however the device loses its samples.
    std::uint64_t position = 0, wentBackFrom = 0, wentBackTo = 0;
    const auto waitWatching = [&](double seconds) {
        for (int i = 0; i < int(seconds / 0.01); ++i) {
            const std::uint64_t now = recorder.GetSamplePosition();
            if (now < position && wentBackFrom == 0) std::tie(wentBackFrom, wentBackTo) = std::pair(position, now);
            position = now;
            Wait(0.01);
        }
    };
    for (int i = 0; i < 100 && (recorder.GetRestartCount() == 0 || stalls < 2); ++i) waitWatching(0.05);
    waitWatching(0.3);
    EXPECT_EQ(recorder.GetRestartCount(), 1u);
    EXPECT_EQ(wentBackFrom, 0u) << "the position went back to " << wentBackTo;
    // Neither the overruns nor the restart start the count again: what follows is numbered by the clock, a
    // second of stalls on.
    EXPECT_GE(lowestAfterStalls.load(), 40000u);
    (void)reader.TakeDecoded();
    waitWatching(1.0);
    const std::uint64_t now = recorder.GetSamplePosition();
    const CKvTimeCode predicted = reader.TimeCodeAt(now);
    recorder.Stop();
    // Decoding goes on after the restart, and the position still says where the time code is.
    const std::vector<CKvTimeCode> decoded = reader.TakeDecoded();
    ASSERT_GE(decoded.size(), 10u);
    EXPECT_LE(std::llabs(predicted.ToFrames() - decoded.back().ToFrames()), 3);
}

// Each scenario runs in a process of its own: JACK's client library keeps state of a server that went away.
TEST(SoundOutput, JackPlaysTheSourceWithoutRepeatsAndStopsToSilence) {
    RunApart(&JackScenario);
}

TEST(SoundOutput, JackPortsGoToTheChannelsThatTheSettingsChoose) {
    RunApart(&JackChannelScenario);
}

TEST(SoundOutput, AlsaCaptureFeedsTheTimeCodeReader) {
    RunApart(&CaptureScenario);
}

TEST(SoundOutput, OverrunsCountAsPositionErrorsAndRestartTheCaptureAtTheLimitWithoutLosingTheCount) {
    RunApart(&OverrunScenario);
}

TEST(SoundOutput, AlsaThroughJackPlaysTheSourceWithoutRepeatsAndStopsToSilence) {
    RunApart([] { AlsaScenario(ESoundDriverKind::Alsa); });
    RunApart([] { AlsaScenario(ESoundDriverKind::AlsaMulti); });
}

TEST(SoundOutput, AlsaDevicesThatRefuseTheFormatFallBack) {
    RunApart(&AlsaFallbackScenario);
}

TEST(SoundOutput, WithoutADeviceTheClockRuns) {
    SKvSoundConfig config;  // kind 0
    CRampSource source;
    CKvSoundSubsystem sound(config);
    ASSERT_TRUE(sound.AttachTimeline(&source));
    sound.SetPosition(2.0);
    sound.SetSpeed(2.0);
    sound.Start();
    Wait(0.1);
    sound.StopAfter(0);
    const double at = sound.GetPosition();
    EXPECT_GT(at, 2.1);
    Wait(0.05);
    EXPECT_EQ(sound.GetPosition(), at);
    EXPECT_EQ(source.blocks.load(), 0);
}
